// The display of a question: Main and the layout procedures of the test screen.
#include "engine/rules/judging.h"
#include "engine/rules/loading.h"
#include "engine/screen/frmtest.h"
#include "platform/error.h"
#include "startup/variable.h"
#include "store/engine.h"
#include "ui/objectcontainer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>

using platform::tw;

namespace {
int gScreenWidthOverride = 0;

const QString kHint[6] = {QString(),
                          QStringLiteral("(выберите один ответ)"),
                          QStringLiteral("(выберите несколько ответов)"),
                          QStringLiteral("(введите ответ)"),
                          QStringLiteral("(установите соответствие)"),
                          QStringLiteral("(установите последовательность)")};
}  // namespace

// ---- twips helpers ---------------------------------------------------------------------------

int frmtest::leftTw(const QWidget* w) { return w->x() * 15; }
int frmtest::topTw(const QWidget* w) { return w->y() * 15; }
int frmtest::widthTw(const QWidget* w) { return w->width() * 15; }
int frmtest::heightTw(const QWidget* w) { return w->height() * 15; }
void frmtest::setLeftTw(QWidget* w, int twips) { w->move(tw(twips), w->y()); }
void frmtest::setTopTw(QWidget* w, int twips) { w->move(w->x(), tw(twips)); }
void frmtest::setWidthTw(QWidget* w, int twips) { w->resize(tw(twips), w->height()); }

void frmtest::autoSize(QLabel* l) {
    const int lineHeight = l->fontMetrics().height() + 2 * l->margin() + 2 * l->frameWidth();
    int h = l->wordWrap() ? l->heightForWidth(l->width()) : l->sizeHint().height();
    if (l->text().isEmpty() || h < lineHeight) h = lineHeight;
    if (!l->wordWrap()) {
        // One line: the width follows the text, never narrower than designed.
        l->resize(qMax(l->width(), l->sizeHint().width()), h);
        return;
    }
    l->resize(l->width(), h);
}

void frmtest::setScreenWidthForLayout(int px) { gScreenWidthOverride = px; }

int frmtest::screenWidthForLayout() {
    if (gScreenWidthOverride > 0) return gScreenWidthOverride;
    const QScreen* sc = QGuiApplication::primaryScreen();
    return sc ? sc->geometry().width() : 0;
}

// ---- layout procedures -----------------------------------------------------------------------

void frmtest::resolution() {
    // The design fits 9600 twips; a screen of 800 pixels (12000 twips) gets every control 1.25
    // times larger: left, top, width, height and font size.
    if (screenWidthForLayout() != 800 || scale_ != 1.0) return;
    scale_ = 1.25;
    for (const auto& b : bottom_) b.first->setGeometry(b.second);  // undo the row's shift first
    const QList<QWidget*> all = pole_->findChildren<QWidget*>();
    for (QWidget* w : all) {
        // Only the screen's own controls: direct children of the question area and of the two
        // answer strips, not the inner parts of combo boxes, the strip or the container.
        QWidget* p = w->parentWidget();
        if (p != pole_ && p != Pictip4 && p != Pictip5) continue;
        const QRect g = w->geometry();
        w->setGeometry(qRound(g.x() * scale_), qRound(g.y() * scale_), qRound(g.width() * scale_),
                       qRound(g.height() * scale_));
        QFont f = w->font();
        if (f.pointSizeF() > 0) {
            f.setPointSizeF(f.pointSizeF() * scale_);
            w->setFont(f);
        }
    }
    for (auto& b : bottom_) b.second = b.first->geometry();
    layoutBottom();
}

void frmtest::koordinat() {
    // Fixed left edges and widths of the answer texts; applied after resolution, unscaled.
    for (QLabel* l : Lbltip1alotvet) l->setGeometry(tw(420), l->y(), tw(8985), l->height());
    for (QLabel* l : lbltip2alotvet) l->setGeometry(tw(420), l->y(), tw(8985), l->height());
    for (QLabel* l : lbltip4almetka) setLeftTw(l, 120);
    for (QLabel* l : lbltip4alotvet) l->setGeometry(tw(420), l->y(), tw(3345), l->height());
    for (QLabel* l : lbltip4sometka) setLeftTw(l, 3930);
    for (QLabel* l : lbltip4soot) l->setGeometry(tw(4350), l->y(), tw(5025), l->height());
    for (QLabel* l : lbltip5almetka) setLeftTw(l, 120);
    for (QLabel* l : lbltip5alotvet) l->setGeometry(tw(420), l->y(), tw(8955), l->height());
}

void frmtest::Fratip_Visible_False() {
    for (int i = 0; i < 8; ++i) {
        Opt1[i]->hide();
        Lbltip1alotvet[i]->hide();
    }
    for (int i = 0; i < 9; ++i) {
        Chk1[i]->hide();
        lbltip2alotvet[i]->hide();
    }
    lbltip3vvedite->hide();
    txttip3otvet->hide();
    Pictip4->hide();
    for (int i = 0; i < 5; ++i) {
        lbltip4alotvet[i]->hide();
        lbltip4almetka[i]->hide();
        lbltip4otvet[i]->hide();
        Cbotip4otvet[i]->hide();
    }
    for (int i = 0; i < 6; ++i) {
        lbltip4soot[i]->hide();
        lbltip4sometka[i]->hide();
    }
    Pictip5->hide();
    for (int i = 0; i < 9; ++i) {
        lbltip5almetka[i]->hide();
        lbltip5alotvet[i]->hide();
        lbltip5otvet[i]->hide();
        cbotip5otvet[i]->hide();
        lbltip5otvet[i]->setText(QStringLiteral(" ,"));
    }
}

void frmtest::Fratip_Enabled_False() {
    for (int i = 0; i < 8; ++i) {
        Opt1[i]->setEnabled(false);
        Lbltip1alotvet[i]->setEnabled(false);
    }
    for (int i = 0; i < 9; ++i) {
        Chk1[i]->setEnabled(false);
        lbltip2alotvet[i]->setEnabled(false);
    }
    lbltip3vvedite->setEnabled(false);
    txttip3otvet->setEnabled(false);
    Pictip4->setEnabled(false);
    for (QComboBox* c : Cbotip4otvet) c->setEnabled(false);
    Pictip5->setEnabled(false);
    for (QComboBox* c : cbotip5otvet) c->setEnabled(false);
}

// ---- Main ------------------------------------------------------------------------------------

void frmtest::tooManyOptions(int shown, int wanted) {
    s_.messages->ok(QStringLiteral("Вопрос содержит больше вариантов (%1), чем может быть показано на экране (%2). "
                                   "Показаны первые %2.")
                        .arg(wanted)
                        .arg(shown));
}

void frmtest::Main() {
    if (st_.nvopr < 1 || st_.nindex < 1 || st_.nindex > st_.nvopr) return;
    // Each step reports its own failure and the display goes on with the next one.
    auto step = [this](const std::function<void()>& fn) {
        try {
            fn();
        } catch (const platform::Error& e) {
            s_.messages->ok(e.text());
        } catch (const std::exception& e) {
            s_.messages->ok(QString::fromLocal8Bit(e.what()));
        }
    };

    // 1. The strip follows the position.
    if (fgdlift->columnCount() > st_.nindex) fgdlift->setCurrentCell(0, st_.nindex);
    // 2-3. The question's working state: kind, id, options, right answers, a fresh option order.
    engine::fillQuestionState(params_, st_, *s_.rnd, *s_.clock);
    const engine::Question& q = st_.questionAt(st_.nindex);
    const int t = q.tipvopros;
    // 4. No verdict yet.
    nitog_ = 0;
    // 5. A clean area.
    Fratip_Visible_False();
    Fratip_Enabled_False();
    OLEvopros->clearObject();
    OLEvopros->hide();
    Imagevopros->hide();
    Imagevopros->clear();
    // 6. The text.
    Lblvopros->setText(q.vopros);
    autoSize(Lblvopros);
    // 7. Picture, document or medium above it.
    if (t == 0) {
        setLeftTw(Lblvopros, 120);
        setTopTw(Lblvopros, 120);
    } else if (t == 1) {
        OLEvopros->move(tw(120), tw(120));
        setLeftTw(Lblvopros, 120);
        step([&] { showComplex(q.linkvopros); });
        Lblvopros->move(Lblvopros->x(), OLEvopros->y() + OLEvopros->height());
        OLEvopros->show();
    } else if (t == 2) {
        Imagevopros->move(tw(120), tw(120));
        setLeftTw(Lblvopros, 120);
        step([&] { showPicture(); });
        Lblvopros->move(Lblvopros->x(),
                        Imagevopros->y() + (Imagevopros->pixmap().isNull() ? 0 : Imagevopros->height()));
        Imagevopros->setVisible(!Imagevopros->pixmap().isNull());
    }
    // 8. Just below the text.
    st_.cur.ntopotvet = topTw(Lblvopros) + heightTw(Lblvopros);
    // 9. Which position.
    lblindvopros->setText(QStringLiteral("вопрос № %1 из %2").arg(st_.nindex).arg(st_.nvopr));
    autoSize(lblindvopros);
    // 10. The hint and the answer area of the kind.
    const int kind = st_.cur.tipotvet;
    if (kind >= 1 && kind <= 5) {
        mnupodskazka->setText(kHint[kind]);
        switch (kind) {
        case 1: step([this] { showKind1(); }); break;
        case 2: step([this] { showKind2(); }); break;
        case 3: step([this] { showKind3(); }); break;
        case 4: step([this] { showKind4(); }); break;
        case 5: step([this] { showKind5(); }); break;
        }
    }
    layoutBottom();
    area_->verticalScrollBar()->setValue(0);
    // A question that cannot be answered says so; its recording counts it wrong.
    const QString reason = engine::unanswerable(st_.cur);
    if (!reason.isEmpty()) {
        QPointer<frmtest> self(this);
        s_.messages->ok(engine::kMsgUnanswerable.arg(reason));
        if (!self) return;
    }
    // 11. The question's countdown.
    timertestvopros();
    // 12. The automaton's clock.
    autShown();
    // 13. The moment of display.
    engine::noteShown(st_.cur, *s_.clock);
}

void frmtest::showPicture() {
    // The picture's bytes are loaded from memory, never through a file.
    auto rs = db2_->OpenRecordset(QStringLiteral("select voprpici.voprpic from voprpici where voprpici.voprosid=") +
                                      QString::number(st_.cur.nvoprosid),
                                  store::dbOpenSnapshot, store::dbReadOnly);
    const QByteArray bytes = rs->Fields(QStringLiteral("voprpic")).toByteArray();
    rs->Close();
    QImage image;
    if (bytes.isEmpty() || !image.loadFromData(bytes))
        throw platform::Error(481, QStringLiteral("Недопустимый рисунок: рисунок вопроса не удалось загрузить."));
    // Natural size; a picture wider than the window is scaled down to fit it.
    const int room = qMax(Lblvopros->width(), area_->viewport()->width() - Imagevopros->x() - tw(120));
    if (image.width() > room) image = image.scaledToWidth(room, Qt::SmoothTransformation);
    Imagevopros->setPixmap(QPixmap::fromImage(image));
    Imagevopros->resize(image.size());
}

void frmtest::showComplex(const QString& linkvopros) {
    const QString path = variable::varpathpicture + QLatin1Char('/') + linkvopros;
    OLEvopros->setAvailableWidth(Lblvopros->width());
    QString error;
    bool ok;
    // Documents are converted read-only and shown; anything else is created from the file, a
    // medium being playable in place.
    if (path.right(3).toUpper() == QLatin1String("DOC") || platform::isDocumentName(path))
        ok = OLEvopros->showDocument(path, &error);
    else
        ok = OLEvopros->createFromFile(path, platform::isMediumName(path), &error);
    if (!ok) {
        OLEvopros->clearObject();
        throw platform::Error(0, error.isEmpty() ? QStringLiteral("Не удалось показать файл: %1").arg(path) : error);
    }
}

void frmtest::showKind1() {
    engine::QuestionState& c = st_.cur;
    for (int i = 0; i < 8; ++i) {
        Lbltip1alotvet[i]->setText(QString());
        Opt1[i]->setAutoExclusive(false);
        Opt1[i]->setChecked(false);
        Opt1[i]->setAutoExclusive(true);
    }
    const int n = qMin(c.nalotvet, 8);
    int y = c.ntopotvet + 200;
    for (int k = 1; k <= n; ++k) {
        QLabel* l = Lbltip1alotvet[k - 1];
        l->setText(c.masaltext(c.masalrnd(k)));
        if (k > 1) y = topTw(Lbltip1alotvet[k - 2]) + heightTw(Lbltip1alotvet[k - 2]) + 150;
        setTopTw(Opt1[k - 1], y);
        setTopTw(l, y);
        autoSize(l);
        for (QWidget* w : {static_cast<QWidget*>(Opt1[k - 1]), static_cast<QWidget*>(l)}) {
            w->show();
            w->setEnabled(true);
        }
    }
    cmdrecnext->setFocus();
    if (c.nalotvet > 8) tooManyOptions(8, c.nalotvet);
}

void frmtest::showKind2() {
    engine::QuestionState& c = st_.cur;
    for (int i = 0; i < 9; ++i) {
        lbltip2alotvet[i]->setText(QString());
        Chk1[i]->setChecked(false);
    }
    const int n = qMin(c.nalotvet, 9);
    int y = c.ntopotvet + 200;
    for (int k = 1; k <= n; ++k) {
        QLabel* l = lbltip2alotvet[k - 1];
        l->setText(c.masaltext(c.masalrnd(k)));
        if (k > 1) y = topTw(lbltip2alotvet[k - 2]) + heightTw(lbltip2alotvet[k - 2]) + 150;
        setTopTw(Chk1[k - 1], y);
        setTopTw(l, y);
        autoSize(l);
        for (QWidget* w : {static_cast<QWidget*>(Chk1[k - 1]), static_cast<QWidget*>(l)}) {
            w->show();
            w->setEnabled(true);
        }
    }
}

void frmtest::showKind3() {
    setTopTw(lbltip3vvedite, st_.cur.ntopotvet + 300);
    autoSize(lbltip3vvedite);
    setTopTw(txttip3otvet, topTw(lbltip3vvedite) + heightTw(lbltip3vvedite));
    txttip3otvet->clear();
    for (QWidget* w : {static_cast<QWidget*>(lbltip3vvedite), static_cast<QWidget*>(txttip3otvet)}) {
        w->setEnabled(true);
        w->show();
    }
    txttip3otvet->setFocus();
}

void frmtest::showKind4() {
    engine::QuestionState& c = st_.cur;
    for (QLabel* l : lbltip4alotvet) l->setText(QString());
    for (QLabel* l : lbltip4soot) l->setText(QString());
    const int nal = qMin(c.nalotvet, 5);
    const int nso = qMin(c.nsootvet, 6);
    const int top = c.ntopotvet + 300;
    for (int k = 1; k <= nal; ++k) {
        QLabel* p = lbltip4alotvet[k - 1];
        p->setText(c.masaltext(c.masalrnd(k)));
        if (k == 1) {
            setTopTw(p, top);
            setTopTw(lbltip4almetka[0], top);
        }
        p->show();
        autoSize(p);
        lbltip4almetka[k - 1]->show();
        Cbotip4otvet[k - 1]->show();
        lbltip4otvet[k - 1]->show();
    }
    for (int k = 1; k <= nso; ++k) {
        QLabel* p = lbltip4soot[k - 1];
        p->setText(c.massoottext(c.massootrnd(k)));
        if (k == 1) {
            setTopTw(p, top);
            setTopTw(lbltip4sometka[0], top);
        }
        p->show();
        autoSize(p);
        lbltip4sometka[k - 1]->show();
    }
    for (QComboBox* cb : Cbotip4otvet) cb->clear();
    for (int k = 1; k <= nal; ++k) {
        QComboBox* cb = Cbotip4otvet[k - 1];
        for (int j = 0; j <= nso; ++j) cb->addItem(st_.masbukva[j]);
        cb->setCurrentIndex(0);
        cb->setEnabled(true);
    }
    for (int k = 2; k <= nal; ++k) {
        const int y = topTw(lbltip4alotvet[k - 2]) + heightTw(lbltip4alotvet[k - 2]) + 200;
        setTopTw(lbltip4alotvet[k - 1], y);
        setTopTw(lbltip4almetka[k - 1], y);
    }
    if (nal >= 1)
        setTopTw(Pictip4, topTw(lbltip4alotvet[nal - 1]) + heightTw(lbltip4alotvet[nal - 1]) + 200);
    else
        setTopTw(Pictip4, top);
    for (int k = 2; k <= nso; ++k) {
        const int y = topTw(lbltip4soot[k - 2]) + heightTw(lbltip4soot[k - 2]) + 200;
        setTopTw(lbltip4soot[k - 1], y);
        setTopTw(lbltip4sometka[k - 1], y);
    }
    if (nso >= 1) {
        const int below = topTw(lbltip4soot[nso - 1]) + heightTw(lbltip4soot[nso - 1]) + 200;
        if (below > topTw(Pictip4)) setTopTw(Pictip4, below);
    }
    Pictip4->setEnabled(true);
    Pictip4->show();
    if (c.nalotvet > 5) tooManyOptions(5, c.nalotvet);
}

void frmtest::showKind5() {
    engine::QuestionState& c = st_.cur;
    const int n = qMin(c.nalotvet, 9);
    for (QLabel* l : lbltip5alotvet) l->setText(QString());
    for (int k = 1; k <= n; ++k) {
        QLabel* l = lbltip5alotvet[k - 1];
        l->setText(c.masaltext(c.masalrnd(k)));
        const int y = k == 1 ? c.ntopotvet + 300 : topTw(lbltip5alotvet[k - 2]) + heightTw(lbltip5alotvet[k - 2]) + 200;
        setTopTw(l, y);
        setTopTw(lbltip5almetka[k - 1], y);
        autoSize(l);
        l->show();
        lbltip5almetka[k - 1]->show();
        lbltip5otvet[k - 1]->show();
        cbotip5otvet[k - 1]->show();
    }
    if (n >= 1) {
        lbltip5otvet[n - 1]->setText(QStringLiteral(" ."));
        setTopTw(Pictip5, topTw(lbltip5alotvet[n - 1]) + heightTw(lbltip5alotvet[n - 1]) + 300);
    } else {
        setTopTw(Pictip5, c.ntopotvet + 300);
    }
    for (QComboBox* cb : cbotip5otvet) cb->clear();
    for (int k = 1; k <= n; ++k) {
        QComboBox* cb = cbotip5otvet[k - 1];
        cb->addItem(QString());
        for (int j = 1; j <= n; ++j) cb->addItem(QString::number(j));
        cb->setCurrentIndex(0);
        cb->setEnabled(true);
    }
    Pictip5->setEnabled(true);
    Pictip5->show();
}
