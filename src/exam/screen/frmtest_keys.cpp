// The test screen with the keyboard alone and as a screen reader reads it: the mnemonics of the
// menu and the recording button, Tab over the visible controls in reading order, the number strip
// moved along by the keys, Enter on a focused button, and the names and descriptions of the
// screen's own controls (the answer panels name theirs, answerpanels.cpp).
#include "exam/screen/answerpanels.h"
#include "exam/screen/frmtest.h"
#include "ui/look.h"
#include "ui/objectcontainer.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <algorithm>
#include <functional>

namespace {

// Hands the key presses and the loss of focus of one control to the screen.
class Keys final : public QObject {
public:
    Keys(QObject* parent, std::function<bool(QKeyEvent*)> key, std::function<void()> focusOut)
        : QObject(parent), key_(std::move(key)), focusOut_(std::move(focusOut)) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::KeyPress && key_(static_cast<QKeyEvent*>(e))) return true;
        if (e->type() == QEvent::FocusOut) focusOut_();
        return QObject::eventFilter(o, e);
    }

private:
    std::function<bool(QKeyEvent*)> key_;
    std::function<void()> focusOut_;
};

}  // namespace

void frmtest::setupKeys() {
    // Mnemonics: Alt and the underlined letter; the captions read as before.
    if (auto* m = menuBar()->findChild<QMenu*>(QStringLiteral("mnutesttest"))) m->setTitle(QStringLiteral("&Тест"));
    mnutestexit->setText(QStringLiteral("&Прервать тест"));
    cmdrecnext->setText(QStringLiteral("&Запись ответа"));

    // Only the controls take the focus, not the area that scrolls them (it brings the focused
    // control into view by itself).
    area_->setFocusPolicy(Qt::NoFocus);
    // The recording button alone is the default button and alone carries its mark: "<" and ">"
    // press on Enter when they have the focus (keyPressEvent) without becoming default buttons.
    cmdprevious->setAutoDefault(false);
    Cmdnext->setAutoDefault(false);

    // The strip: Left and Right step along the numbers, Home and End go to the first and the
    // last, Enter shows the chosen question as a click on it does. The fixed "№" is never chosen.
    // Left without Enter, the strip marks the question on screen again.
    fgdlift->installEventFilter(new Keys(
        fgdlift, [this](QKeyEvent* e) { return stripKey(e); },
        [this] {
            if (fgdlift->columnCount() > st_.nindex && st_.nindex >= 1) fgdlift->setCurrentCell(0, st_.nindex);
        }));

    platform::look::described(cmdrecnext, QStringLiteral("Записать ответ на вопрос и перейти к следующему"));
    platform::look::described(cmdprevious, QStringLiteral("Предыдущий вопрос"));
    platform::look::described(Cmdnext, QStringLiteral("Следующий вопрос"));
    platform::look::described(fgdlift,
                              QStringLiteral("Номера вопросов теста: стрелки влево и вправо, Home и End выбирают "
                                             "номер, Enter показывает выбранный вопрос; F2 сообщает оставшееся "
                                             "время и номер вопроса"),
                              QStringLiteral("Номера вопросов"));
    Lblvopros->setAccessibleDescription(QStringLiteral("Текст вопроса"));
    lblindvopros->setAccessibleDescription(QStringLiteral("Номер вопроса на экране"));
    lbllimscen->setAccessibleDescription(QStringLiteral("Время, оставшееся на весь тест"));
    lbllimvopr->setAccessibleDescription(QStringLiteral("Время, оставшееся на вопрос"));
    lblindikator->setAccessibleDescription(QStringLiteral("Верен ли записанный ответ"));
}

bool frmtest::stripKey(QKeyEvent* e) {
    if (e->modifiers() & ~(Qt::KeypadModifier)) return false;
    const int last = st_.nvopr;
    if (last < 1) return false;
    const int at = qBound(1, fgdlift->currentColumn(), last);
    int to = 0;
    switch (e->key()) {
    case Qt::Key_Left: to = qMax(1, at - 1); break;
    case Qt::Key_Right: to = qMin(last, at + 1); break;
    case Qt::Key_Home: to = 1; break;
    case Qt::Key_End: to = last; break;
    case Qt::Key_Return:
    case Qt::Key_Enter: guard([this, at] { stripChosen(at); }); return true;
    default: return false;
    }
    fgdlift->setCurrentCell(0, to);
    fgdlift->scrollToItem(fgdlift->item(0, to));
    return true;
}

void frmtest::stripChosen(int column) {
    // The fixed first column ("№") is never a position.
    if (column < 1 || column > st_.nvopr) return;
    if (column != st_.nindex && !mayLeaveQuestion()) return;
    st_.nindex = column;
    Main();
}

void frmtest::describeStrip() {
    for (int p = 1; p <= st_.nvopr && p < fgdlift->columnCount(); ++p) {
        QTableWidgetItem* it = fgdlift->item(0, p);
        if (!it) continue;
        QString state = st_.masotvet(p) == 1 ? QStringLiteral("ответ записан") : QStringLiteral("ответа нет");
        if (p == st_.nindex) state = QStringLiteral("на экране, ") + state;
        it->setData(Qt::AccessibleTextRole, QStringLiteral("Вопрос %1").arg(p));
        it->setData(Qt::AccessibleDescriptionRole, state);
    }
}

void frmtest::orderTabs(bool again) {
    // The visible controls that take the focus, in reading order: line by line from the top (a
    // control whose top lies above the lowest edge of the line so far joins that line), each
    // line from the left. Hidden controls are never in the way: Tab passes over them. The option
    // buttons of a one-answer question are one stop of Tab (the one that holds the focus or the
    // choice, the arrows move within them) and stand in the chain together in their order.
    struct Place {
        QWidget* w;
        QRect r;
    };
    // The parts of a document or medium just shown appear once the events queued by their
    // layouts have run: the chain is made again then.
    if (again && OLEvopros->isVisible())
        QMetaObject::invokeMethod(
            this, [this] { orderTabs(false); }, Qt::QueuedConnection);
    const QList<QWidget*> all = pole_->findChildren<QWidget*>();
    QList<Place> places;
    for (QWidget* w : all) {
        if (w->focusPolicy() == Qt::NoFocus || w->focusProxy() || !w->isVisibleTo(this) || !w->isEnabled()) continue;
        places.append({w, QRect(w->mapTo(pole_, QPoint(0, 0)), w->size())});
    }
    std::stable_sort(places.begin(), places.end(),
                     [](const Place& a, const Place& b) { return a.r.top() < b.r.top(); });
    QList<QList<Place>> lines;
    int lineBottom = INT_MIN;
    for (const Place& p : places) {
        if (lines.isEmpty() || p.r.top() > lineBottom) {
            lines.append(QList<Place>());
            lineBottom = p.r.bottom();
        }
        lines.last().append(p);
        lineBottom = qMax(lineBottom, p.r.bottom());
    }
    QWidget* previous = nullptr;
    for (QList<Place>& line : lines) {
        std::stable_sort(line.begin(), line.end(),
                         [](const Place& a, const Place& b) { return a.r.left() < b.r.left(); });
        for (const Place& p : line) {
            if (previous) QWidget::setTabOrder(previous, p.w);
            previous = p.w;
        }
    }
}
