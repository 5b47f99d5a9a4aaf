// The automaton's start check on the catalogue (timer tmrautscen, armed every second by
// scenproperties for a test that carries the marker): once the test's start moment has passed,
// the highlighted test starts exactly as by "Начать тестирование".
#include "choice/frmscen2.h"
#include "startup/startup.h"
#include "startup/variable.h"
#include "ui/timer.h"
#include <QPointer>

void frmscen2::tmrautscen_Timer() {
    if (leaving_ || !variable::varaut || !tmrautscen_->running()) return;
    nowupdate(*s_.clock);
    // Whole seconds from now to the start moment; negative once it has passed. A moment that
    // could not be read never comes.
    if (!autnowbegin_.isValid() || variable::varnow.secsTo(autnowbegin_) >= 0) return;
    // The start may wait in the retry box or its pause, and ticks come meanwhile: the timer is
    // off while it runs, so one tick starts one attempt.
    tmrautscen_->setInterval(0);
    QPointer<frmscen2> self(this);
    struct Rearm {
        QPointer<frmscen2> self;
        ~Rearm() {
            // The catalogue stays (the examinee cancelled, the test vanished): the check goes on
            // while the highlighted test is still an automaton test, and a selection made
            // meanwhile has armed or stopped the timer itself.
            if (self && !self->leaving_ && !self->autRefused_ && variable::varaut && !self->tmrautscen_->running())
                self->tmrautscen_->setInterval(1000);
        }
    } rearm{self};
    cmdscenario_Click();
}
