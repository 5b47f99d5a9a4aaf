// Interruption of the attempt: the menu command "Прервать тест" and closing the test window both
// run the close handler, which marks the attempt interrupted (unless it ended another way). After
// the menu command the main menu follows; after the window was closed the program ends.
#include "exam/rules/interruption.h"
#include "exam/rules/recording.h"
#include "exam/screen/frmtest.h"
#include "startup/variable.h"
#include "ui/objectcontainer.h"
#include "ui/timer.h"

#include <QApplication>
#include <QCloseEvent>

void frmtest::queryUnload() {
    if (unloaded_) return;
    unloaded_ = true;
    tmrtestscen_->setInterval(0);
    tmrlease_->setInterval(0);
    tmrtestvoprstop();
    // Never loaded, or the whole-test expiry is recording the ending: nothing to mark.
    if (!db_ || !db1_ || scenExpiring_) return;
    exam::interruption::Outcome o;
    try {
        o = exam::interruption::queryUnload(s_, *db_, *db1_, params_, variable::varprerivan, st_,
                                            [this] { chargeIn(true); });
    } catch (const store::lease::LeaseLost&) {
        // Another workstation continues the attempt: it is not this one's to mark.
        leased_ = false;
        return;
    }
    if (!o.error.isEmpty()) s_.messages->ok(exam::interruption::kMsgNotRecorded + QStringLiteral("\n") + o.error);
}

void frmtest::mnutestexit_Click() {
    // Not while an answer or an expiry is being recorded (their boxes and pauses hold the screen).
    if (leaving_ || unloaded_ || busy_ || scenExpiring_) return;
    QPointer<frmtest> self(this);
    // A slip of the mouse must not end the test: the examinee says so first.
    const platform::Choice c = s_.messages->yesNo(exam::interruption::kAskInterrupt);
    if (!self || c != platform::Choice::Yes || leaving_ || unloaded_ || busy_ || scenExpiring_) return;
    queryUnload();
    if (!self) return;
    leaving_ = true;
    leaveTo(platform::ScreenId::frmmenu);
}

void frmtest::closeEvent(QCloseEvent* e) {
    // The program closes the screen only after it has decided where to go (leaving_); any other
    // close is the examinee closing the window, who is asked first: "Нет" goes back to the question.
    const bool byExaminee = !leaving_;
    if (byExaminee && loaded_ && !unloaded_) {
        // Not while an answer or an expiry is being recorded (its box or pause is open).
        if (busy_ || scenExpiring_ || voprExpiring_) {
            e->ignore();
            return;
        }
        QPointer<frmtest> self(this);
        const platform::Choice c = s_.messages->yesNo(exam::interruption::kAskCloseWindow);
        if (!self) return;
        // No, or the attempt ended another way while the question was open.
        if (c != platform::Choice::Yes || leaving_ || unloaded_ || busy_ || scenExpiring_ || voprExpiring_) {
            e->ignore();
            return;
        }
    }
    OLEvopros->clearObject();
    queryUnload();
    platform::Screen::closeEvent(e);
    if (!byExaminee) return;
    leaving_ = true;
    // No other screen is loaded: the program ends, now that the row is written.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible() && qobject_cast<platform::Screen*>(w)) return;
    s_.nav->endProgram();
}
