// The display of a question: Main and the layout procedures of the test screen; the answer
// controls of each kind are its answer panel's (answerpanels.h).
#include "exam/rules/automaton.h"
#include "exam/rules/judging.h"
#include "exam/rules/kinds.h"
#include "exam/rules/loading.h"
#include "exam/screen/answerpanels.h"
#include "exam/screen/frmtest.h"
#include "exam/screen/strip.h"
#include "exam/screen/twips.h"
#include "platform/error.h"
#include "startup/variable.h"
#include "store/codes.h"
#include "store/engine.h"
#include "store/pictures.h"
#include "ui/objectcontainer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>

int frmtest::screenWidthForLayout() const {
    if (s_.screenWidth > 0) return s_.screenWidth;
    const QScreen* sc = QGuiApplication::primaryScreen();
    return sc ? sc->geometry().width() : 0;
}

// ---- layout procedures -----------------------------------------------------------------------

namespace {

// The design's width in twips; its height is that of its lowest control plus the margin.
constexpr int kDesignWidth = 9600;
constexpr int kDesignMargin = 120;

// The application's style with the marks of the option buttons and check boxes as large as the
// screen's fonts make their texts.
class Indicators final : public QProxyStyle {
public:
    double factor = 1.0;
    int pixelMetric(PixelMetric m, const QStyleOption* o, const QWidget* w) const override {
        const int base = QProxyStyle::pixelMetric(m, o, w);
        switch (m) {
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight: return qRound(base * factor);
        default: return base;
        }
    }
};

QRect scaled(const QRect& g, double kx, double ky) {
    return QRect(twips::toPixels(g.x() * 15, kx), twips::toPixels(g.y() * 15, ky), twips::toPixels(g.width() * 15, kx),
                 twips::toPixels(g.height() * 15, ky));
}

}  // namespace

twips::Scale frmtest::displayScale() const {
    // The design's height: its lowest shown control (the number strip only when it is shown), at
    // the design's own size.
    int low = 0;
    for (const auto& b : bottom_)
        if (b.first != fgdlift || params_.naprav) low = qMax(low, b.second.bottom() + 1);
    const double designHeight = twips::toTwips(low, scale_.y) + kDesignMargin;
    // The window's free area: the screen's, less the window manager's frame, the menu bar and a
    // vertical scroll bar's room (a long question scrolls, never sideways).
    const QScreen* sc = screen() ? screen() : QGuiApplication::primaryScreen();
    const QSize free = sc ? sc->availableGeometry().size() : QSize(800, 600);
    const QSize frame = frameGeometry().size() - geometry().size();
    const int w = free.width() - frame.width() - style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int h = free.height() - frame.height() - menuBar()->sizeHint().height();
    twips::Scale k;
    k.x = qMax(1.0, w * 15.0 / kDesignWidth);
    k.y = qMax(1.0, h * 15.0 / designHeight);
    k.font = qMin(k.x, k.y);
    // A screen of 800 pixels (12000 twips) has every control at least 1.25 times larger; its
    // height may be less than the design's at that size, so the rows close up to fit it.
    if (screenWidthForLayout() == 800) {
        k.x = qMax(k.x, 1.25);
        k.font = qMax(k.font, 1.25);
    }
    return k;
}

int frmtest::mediaHeight() const {
    // Three fifths of the question's room above the row below it: the question's text and its
    // answer keep the rest.
    int rowTop = INT_MAX;
    for (const auto& b : bottom_) rowTop = qMin(rowTop, b.second.top());
    return qMax(1, (rowTop - twips::toPixels(120, scale_.y)) * 3 / 5);
}

void frmtest::resolution() {
    // Every control of the screen enlarged by the display's factors: left and width, top and
    // height, and the font size, each once.
    if (scaled_) return;
    scaled_ = true;
    applyScale(fittedScale());
}

twips::Scale frmtest::fittedScale() {
    // The menu bar's font grows with the others (the hint in it says what to do), and the bar
    // with it: the factors are found again for the room it leaves, until they hold (the margin
    // below the row takes what a last pixel of difference leaves).
    if (menuFont_.pointSizeF() <= 0) menuFont_ = menuBar()->font();
    auto menuAt = [this](double factor) {
        QFont f = menuFont_;
        if (f.pointSizeF() > 0) f.setPointSizeF(f.pointSizeF() * factor);
        menuBar()->setFont(f);
        // The menu's items in the same size as its title (a popup does not take the bar's font).
        for (QMenu* m : menuBar()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) m->setFont(f);
    };
    twips::Scale k = displayScale();
    for (int i = 0; i < 3; ++i) {
        menuAt(k.font);
        const twips::Scale again = displayScale();
        if (again == k) break;
        k = again;
    }
    menuAt(k.font);
    return k;
}

void frmtest::applyScale(const twips::Scale& to) {
    // From the factors in force to the new ones (the design's own size before the first).
    const twips::Scale k{to.x / scale_.x, to.y / scale_.y, to.font / scale_.font};
    for (const auto& b : bottom_) b.first->setGeometry(b.second);  // undo the row's shift first
    // Only the screen's own controls: the direct children of the question area and the panels'
    // controls, not the panels themselves nor the inner parts of lists, the strip or the container.
    QList<QWidget*> all;
    for (QWidget* w : pole_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!qobject_cast<exam::AnswerPanel*>(w)) all << w;
    for (exam::AnswerPanel* p : panels_->all()) all += p->scaledControls();
    for (QWidget* w : all) w->setGeometry(scaled(w->geometry(), k.x, k.y));
    // Fonts: a control takes its font from the nearest of itself and its parents that sets one, so
    // each font set on the question area or inside it is enlarged, from the sizes they had before
    // any was changed (a list inside an answer strip is enlarged with the area, not once more).
    QList<QPair<QWidget*, QFont>> fonts;
    for (QWidget* w : pole_->findChildren<QWidget*>())
        if (w->testAttribute(Qt::WA_SetFont)) fonts.append({w, w->font()});
    fonts.append({pole_, pole_->font()});
    for (auto& [w, f] : fonts) {
        if (f.pointSizeF() <= 0) continue;
        f.setPointSizeF(f.pointSizeF() * k.font);
        w->setFont(f);
    }
    // A button of the row lower than its enlarged caption needs grows upwards (the question above
    // keeps clear of the row).
    for (const auto& b : bottom_)
        if (auto* button = qobject_cast<QPushButton*>(b.first)) {
            QRect g = button->geometry();
            if (button->minimumSizeHint().height() > g.height())
                g.setTop(g.bottom() + 1 - button->minimumSizeHint().height());
            button->setGeometry(g);
        }
    // The labels that follow their texts follow them in the new fonts.
    for (QLabel* l : pole_->findChildren<QLabel*>())
        if (twips::autoSized(l) && !l->isHidden()) twips::autoSize(l);
    // The marks of the option buttons and check boxes grow with the fonts.
    auto* marks = findChild<Indicators*>(QString(), Qt::FindDirectChildrenOnly);
    if (!marks) {
        marks = new Indicators;
        marks->setParent(this);
    }
    marks->factor = to.font;
    for (QAbstractButton* b : pole_->findChildren<QAbstractButton*>())
        if (qobject_cast<QRadioButton*>(b) || qobject_cast<QCheckBox*>(b)) b->setStyle(marks);
    // A picture shown keeps its proportions.
    if (!Imagevopros->pixmap().isNull() && k.font != 1.0) {
        const QPixmap pm = Imagevopros->pixmap();
        const QSize s = (QSizeF(pm.size()) * k.font).toSize();
        Imagevopros->setPixmap(pm.scaled(s, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        Imagevopros->resize(Imagevopros->pixmap().size());
    }
    scale_ = to;
    twips::setScale(pole_, to);
    OLEvopros->setScale(to.font);
    for (auto& b : bottom_) b.second = b.first->geometry();
    // The strip's cells for the new size, its marks kept.
    if (fgdlift->columnCount() > 0) {
        buildStrip();
        if (fgdlift->columnCount() > st_.nindex && st_.nindex >= 1) {
            fgdlift->setCurrentCell(0, st_.nindex);
            exam::strip::markShown(fgdlift, st_.nindex);
        }
        describeStrip();
    }
    layoutBottom();
}

void frmtest::resizeEvent(QResizeEvent* e) {
    platform::Screen::resizeEvent(e);
    // A window manager that frames the maximised window leaves it less room than the screen's
    // free area: the layout follows the room the window has.
    if (!scaled_ || leaving_) return;
    const twips::Scale k = displayScale();
    // (A pixel of the menu bar's height moves the factors by less than this.)
    auto differs = [](double a, double b) { return std::abs(a - b) > 0.01 * b; };
    if (differs(k.x, scale_.x) || differs(k.y, scale_.y) || differs(k.font, scale_.font)) applyScale(fittedScale());
}

void frmtest::koordinat() {
    for (exam::AnswerPanel* p : panels_->all()) p->fixEdges();
}

void frmtest::Fratip_Visible_False() {
    for (exam::AnswerPanel* p : panels_->all()) p->hideControls();
}

void frmtest::Fratip_Enabled_False() {
    for (exam::AnswerPanel* p : panels_->all()) p->disableControls();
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
    shownOnce_ = true;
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
    exam::strip::markShown(fgdlift, st_.nindex);
    // 2-3. The question's working state: kind, id, options, right answers, a fresh option order.
    exam::fillQuestionState(params_, st_, *s_.rnd, *s_.clock);
    if (review_) keepOrder();
    const exam::Question& q = st_.questionAt(st_.nindex);
    const int t = q.tipvopros;
    // The keyboard was on an answer control of the question before (hidden or changed now) or
    // nowhere: the new question's answer takes it.
    QWidget* had = focusWidget();
    bool answerHadIt = !had || !had->isVisibleTo(this) || !had->isEnabled();
    for (exam::AnswerPanel* p : panels_->all()) answerHadIt = answerHadIt || p->isAncestorOf(had);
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
    exam::AnswerPanel* panel = panels_->panel(st_.cur.tipotvet);
    if (panel) mnupodskazka->setText(panel->hint());
    // 7. Picture, document or medium above it.
    if (t == 0) {
        twips::setLeft(Lblvopros, 120);
        twips::setTop(Lblvopros, 120);
    } else if (t == 1) {
        twips::setLeft(OLEvopros, 120);
        twips::setTop(OLEvopros, 120);
        twips::setLeft(Lblvopros, 120);
        OLEvopros->show();  // its loading note shows at once
        step([&] { showComplex(q.linkvopros); });
        Lblvopros->move(Lblvopros->x(), OLEvopros->y() + OLEvopros->height());
    } else if (t == 2) {
        twips::setLeft(Imagevopros, 120);
        twips::setTop(Imagevopros, 120);
        twips::setLeft(Lblvopros, 120);
        step([&] { showPicture(); });
        Lblvopros->move(Lblvopros->x(),
                        Imagevopros->y() + (Imagevopros->pixmap().isNull() ? 0 : Imagevopros->height()));
        Imagevopros->setVisible(!Imagevopros->pixmap().isNull());
    }
    // 8. Just below the text.
    st_.cur.ntopotvet = twips::top(Lblvopros) + twips::height(Lblvopros);
    // 9. (The position is shown with the text.) 10. The answer area of the kind.
    if (exam::AnswerPanel* p = panel) {
        step([this, p] {
            p->present(st_);
            const int places = p->placesWarned();
            if (places > 0 && st_.cur.nalotvet > places) tooManyOptions(places, st_.cur.nalotvet);
        });
        if (review_) showRecorded();
    }
    shownAnswer_ = readAnswer();
    layoutBottom();
    describeStrip();
    if (answerHadIt && panel) {
        // Where the panel put it (the recording button, the typed answer's box), else at the
        // answer's first control.
        QWidget* f = focusWidget();
        const bool placed = f && f->isVisibleTo(this) && f->isEnabled() && (f == cmdrecnext || panel->isAncestorOf(f));
        if (!placed)
            if (QWidget* first = panel->firstControl()) first->setFocus(Qt::OtherFocusReason);
    }
    area_->verticalScrollBar()->setValue(0);
    // A question that cannot be answered says so; its recording counts it wrong.
    const QString reason = exam::unanswerable(st_.cur);
    if (!reason.isEmpty()) {
        QPointer<frmtest> self(this);
        s_.messages->ok(exam::kMsgUnanswerable.arg(reason));
        if (!self) return;
    }
    // 11. The question's countdown.
    timertestvopros();
    // 12. The automaton's clock.
    autShown();
    // 13. The moment of display.
    exam::noteShown(st_.cur, *s_.clock);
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
    // Its own size at the screen's scale; a picture wider than the window or taller than the room
    // above the answer is scaled down to fit it.
    platform::enlargeOnClick(Imagevopros, image);  // a click shows it full
    const int room =
        qMax(Lblvopros->width(), area_->viewport()->width() - Imagevopros->x() - twips::toPixels(120, scale_.x));
    const QSize wanted = (QSizeF(image.size()) * scale_.font).toSize().boundedTo(QSize(room, mediaHeight()));
    if (wanted != image.size()) image = image.scaled(wanted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    Imagevopros->setPixmap(QPixmap::fromImage(image));
    Imagevopros->resize(image.size());
    // Its name for a screen reader: the alternative text the question bank gave, or a plain one.
    // A text that cannot be read leaves the plain name: the picture shows all the same.
    QString alt;
    try {
        alt = store::pictures::altText(*db2_, st_.cur.nvoprosid);
    } catch (const platform::Error&) {}
    Imagevopros->setAccessibleName(store::pictures::accessibleName(alt));
}

void frmtest::showComplex(const QString& linkvopros) {
    const QString path = variable::varpathpicture + QLatin1Char('/') + linkvopros;
    OLEvopros->setAvailableWidth(Lblvopros->width());
    OLEvopros->setAvailableHeight(mediaHeight());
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

// The same answer as the question's kind reads it.
bool sameAnswer(int kind, const exam::AnswerInput& a, const exam::AnswerInput& b) {
    if (const exam::KindRules* k = exam::kindRules(kind)) return k->same(a, b);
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
    exam::AnswerPanel* p = panels_->panel(st_.cur.tipotvet);
    if (!p) return;
    p->showAnswer(*it);
}

void frmtest::noteRecorded(int position, const exam::AnswerInput& in) {
    recorded_.insert(position, in);
    shownAnswer_ = in;
}

bool frmtest::mayLeaveQuestion() {
    if (!review_ || !rec_ || st_.nvopr < 1) return true;
    if (sameAnswer(st_.cur.tipotvet, readAnswer(), shownAnswer_)) return true;
    QPointer<frmtest> self(this);
    const bool leave = s_.messages->yesNo(kMsgNotRecorded) == platform::Choice::Yes;
    if (!self) return false;
    // Staying: the strip keeps marking the question on screen.
    if (!leave && fgdlift->columnCount() > st_.nindex) fgdlift->setCurrentCell(0, st_.nindex);
    return leave;
}
