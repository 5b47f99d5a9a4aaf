// The display of a question: Main and the layout procedures of the test screen; the answer
// controls of each kind are its answer panel's (answerpanels.h).
#include "engine/rules/automaton.h"
#include "engine/rules/judging.h"
#include "engine/rules/loading.h"
#include "engine/screen/answerpanels.h"
#include "engine/screen/frmtest.h"
#include "engine/screen/twips.h"
#include "platform/error.h"
#include "startup/variable.h"
#include "store/codes.h"
#include "store/engine.h"
#include "ui/objectcontainer.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>

using platform::tw;

int frmtest::screenWidthForLayout() const {
    if (s_.screenWidth > 0) return s_.screenWidth;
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
    // Only the screen's own controls: the direct children of the question area and the panels'
    // controls, not the panels themselves nor the inner parts of lists, the strip or the container.
    QList<QWidget*> all;
    for (QWidget* w : pole_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!qobject_cast<engine::AnswerPanel*>(w)) all << w;
    for (engine::AnswerPanel* p : panels_->all()) all += p->scaledControls();
    for (QWidget* w : all) {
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
    for (engine::AnswerPanel* p : panels_->all()) p->fixEdges();
}

void frmtest::Fratip_Visible_False() {
    for (engine::AnswerPanel* p : panels_->all()) p->hideControls();
}

void frmtest::Fratip_Enabled_False() {
    for (engine::AnswerPanel* p : panels_->all()) p->disableControls();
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
    if (review_) keepOrder();
    const engine::Question& q = st_.questionAt(st_.nindex);
    const int t = q.tipvopros;
    // 4. No verdict yet.
    nitog_ = itog::Wrong;
    // 5. A clean area.
    Fratip_Visible_False();
    Fratip_Enabled_False();
    OLEvopros->clearObject();
    OLEvopros->hide();
    Imagevopros->hide();
    Imagevopros->clear();
    // 6. The text, the position and the hint, before anything that takes time to load, so that
    // the new question's own texts stand from the start.
    Lblvopros->setText(q.vopros);
    twips::autoSize(Lblvopros);
    lblindvopros->setText(QStringLiteral("вопрос № %1 из %2").arg(st_.nindex).arg(st_.nvopr));
    twips::autoSize(lblindvopros);
    engine::AnswerPanel* panel = panels_->panel(st_.cur.tipotvet);
    if (panel) mnupodskazka->setText(panel->hint());
    // 7. Picture, document or medium above it.
    if (t == 0) {
        twips::setLeft(Lblvopros, 120);
        twips::setTop(Lblvopros, 120);
    } else if (t == 1) {
        OLEvopros->move(tw(120), tw(120));
        twips::setLeft(Lblvopros, 120);
        OLEvopros->show();  // its loading note shows at once
        step([&] { showComplex(q.linkvopros); });
        Lblvopros->move(Lblvopros->x(), OLEvopros->y() + OLEvopros->height());
    } else if (t == 2) {
        Imagevopros->move(tw(120), tw(120));
        twips::setLeft(Lblvopros, 120);
        step([&] { showPicture(); });
        Lblvopros->move(Lblvopros->x(),
                        Imagevopros->y() + (Imagevopros->pixmap().isNull() ? 0 : Imagevopros->height()));
        Imagevopros->setVisible(!Imagevopros->pixmap().isNull());
    }
    // 8. Just below the text.
    st_.cur.ntopotvet = twips::top(Lblvopros) + twips::height(Lblvopros);
    // 9. (The position is shown with the text.) 10. The answer area of the kind.
    if (engine::AnswerPanel* p = panel) {
        step([this, p] {
            p->present(st_);
            const int places = p->placesWarned();
            if (places > 0 && st_.cur.nalotvet > places) tooManyOptions(places, st_.cur.nalotvet);
        });
        if (review_) showRecorded();
    }
    shownAnswer_ = readAnswer();
    layoutBottom();
    orderTabs();
    describeStrip();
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
    platform::enlargeOnClick(Imagevopros, image);  // a click shows it full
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

// ---- the review presentation -----------------------------------------------------------------

namespace {

bool sameAnswer(const engine::AnswerInput& a, const engine::AnswerInput& b) {
    return a.chosenSlot == b.chosenSlot && a.ticked == b.ticked && a.typed == b.typed && a.boxes == b.boxes;
}

}  // namespace

void frmtest::keepOrder() {
    const auto kept = order_.constFind(st_.nindex);
    if (kept == order_.constEnd()) {
        order_.insert(st_.nindex, {st_.cur.masalrnd, st_.cur.massootrnd});
        return;
    }
    // The same question at the same position: the drawn order gives way to the first one.
    if (kept->options.size() == st_.cur.masalrnd.size()) st_.cur.masalrnd = kept->options;
    if (kept->rows.size() == st_.cur.massootrnd.size()) st_.cur.massootrnd = kept->rows;
}

void frmtest::showRecorded() {
    const auto it = recorded_.constFind(st_.nindex);
    if (it == recorded_.constEnd()) return;
    engine::AnswerPanel* p = panels_->panel(st_.cur.tipotvet);
    if (!p) return;
    const engine::AnswerInput& in = *it;
    switch (st_.cur.tipotvet) {
    case 1:
    case 2:
    case 3: {
        engine::automaton::Answer a;
        a.tipotvet = st_.cur.tipotvet;
        a.slot = in.chosenSlot;
        for (int k = 1; k <= in.ticked.size(); ++k)
            if (in.ticked[k - 1]) a.ticked << k;
        a.typed = in.typed;
        p->take(a);
        break;
    }
    case 4:
    case 5: {
        // The lists are editable: the text recorded goes back into the box as it stood.
        const QString name = st_.cur.tipotvet == 4 ? QStringLiteral("Cbotip4otvet") : QStringLiteral("cbotip5otvet");
        for (int k = 1; k <= in.boxes.size(); ++k)
            if (auto* cb = p->findChild<QComboBox*>(twips::indexed(name, k - 1))) {
                const int i = cb->findText(in.boxes[k - 1]);
                if (i >= 0)
                    cb->setCurrentIndex(i);
                else
                    cb->setEditText(in.boxes[k - 1]);
            }
        break;
    }
    default: break;
    }
}

void frmtest::noteRecorded(int position, const engine::AnswerInput& in) {
    recorded_.insert(position, in);
    shownAnswer_ = in;
}

bool frmtest::mayLeaveQuestion() {
    if (!review_ || !rec_ || st_.nvopr < 1) return true;
    if (sameAnswer(readAnswer(), shownAnswer_)) return true;
    QPointer<frmtest> self(this);
    const bool leave = s_.messages->yesNo(kMsgNotRecorded) == platform::Choice::Yes;
    if (!self) return false;
    // Staying: the strip keeps marking the question on screen.
    if (!leave && fgdlift->columnCount() > st_.nindex) fgdlift->setCurrentCell(0, st_.nindex);
    return leave;
}
