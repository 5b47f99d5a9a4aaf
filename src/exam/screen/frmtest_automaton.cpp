// The test automaton on the test screen: the timer tmraut, started at the end of every display
// of a question while the mode is on, and its step, which answers the question on screen after
// a random pause and presses the recording button like an examinee (rules in automaton.h).
//
// A step belongs to the question that was on screen when it began. Its waits let events run (the
// countdowns, the examinee's clicks, further ticks of tmraut): a tick during a step starts no
// second step, and a step whose question was left meanwhile (its time ran out, the examinee moved
// on, the screen is going) ends without touching the question now shown. The waits count
// elapsed time on the services' clock, so a wait across midnight ends after its length.
#include "exam/rules/automaton.h"
#include "exam/screen/answerpanels.h"
#include "exam/screen/frmtest.h"
#include "startup/variable.h"
#include "ui/timer.h"

#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>

void frmtest::setupAutomaton() {
    tmraut_ = new platform::Timer(*s_.clock, this, QStringLiteral("tmraut"));
    on(tmraut_, &platform::Timer::timeout, [this] { tmraut_Timer(); });
    // The note that the automaton answers, in the menu bar's right corner, off the question area.
    auto* note = new QLabel(QStringLiteral("Тест выполняется автоматически"), this);
    note->setObjectName(QStringLiteral("lblautomat"));
    note->setAccessibleName(note->text());
    note->setContentsMargins(8, 0, 8, 0);
    QFont f = note->font();
    f.setBold(true);
    note->setFont(f);
    menuBar()->setCornerWidget(note, Qt::TopRightCorner);
    note->hide();
}

void frmtest::autShown() {
    ++autGeneration_;
    if (QWidget* note = menuBar()->cornerWidget(Qt::TopRightCorner)) note->setVisible(variable::varaut);
    if (variable::varaut) tmraut_->setInterval(1000);
}

void frmtest::tmraut_Timer() {
    // Not during another step, nor while an answer or an expiry is being recorded (the verdict
    // display and the message boxes let ticks in): the timer runs on and the next tick tries.
    if (!variable::varaut || autStepping_ || busy_ || voprExpiring_ || scenExpiring_ || leaving_ || unloaded_ || !rec_)
        return;
    if (st_.nindex < 1 || st_.nindex > st_.nvopr) return;
    autStepping_ = true;
    QPointer<frmtest> self(this);
    struct Release {
        QPointer<frmtest> self;
        ~Release() {
            if (self) self->autStepping_ = false;
        }
    } release{self};

    const int generation = autGeneration_;
    const int position = st_.nindex;
    const qint64 voprosid = st_.cur.nvoprosid;
    // Still the same display of the same question, and the screen still taking answers.
    auto stillHere = [&] {
        return self && !leaving_ && !unloaded_ && rec_ && generation == autGeneration_ && st_.nindex == position &&
               st_.cur.nvoprosid == voprosid;
    };

    // 1-3. The pause, drawn afresh from the timer's seed.
    s_.rnd->reseedFromTimer(s_.clock->timerSeconds());
    const int pause = exam::automaton::pauseSeconds(params_.auttimevopr1, params_.auttimevopr2, *s_.rnd);
    s_.pump->wait(qint64(pause) * 1000);
    if (!stillHere()) return;

    // 4. The answer into the controls, and its log entry.
    QStringList& log = variable::varautotvet;
    while (log.size() < position) log << QString();
    const exam::automaton::Answer a = exam::automaton::choose(st_.cur, st_.masbukva, log[position - 1], *s_.rnd);
    exam::AnswerPanel* panel = panels_->panel(a.tipotvet);
    log[position - 1] = panel ? panel->take(a) : a.entry;

    // 5. One more second.
    s_.pump->wait(1000);
    if (!stillHere()) return;
    // 6. The recording button, as an examinee presses it. Should its answer be refused, the
    // automaton stops at this question; the next display starts it again.
    tmraut_->setInterval(0);
    cmdrecnext->click();
}
