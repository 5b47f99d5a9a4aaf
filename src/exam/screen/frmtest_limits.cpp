// The test screen's time limits: the whole-test countdown (tmrtestscen, every 5 s, shown on
// lbllimscen, red in its last minute) and the per-question countdown (tmrtestvopr, every second,
// shown on lbllimvopr while the question has a limit of its own), their ticks and their
// expiries. Both panels are as wide as their widest text. The arithmetic is in limits.
//
// Both count elapsed time on the services' monotonic clock. A tick that arrives while an expiry
// of the same countdown is being handled (its message box open, a retry pause running) does not
// handle it again; a whole-test expiry that falls while an answer is being recorded (the
// recording button or the per-question expiry) is left to the next tick, 5 seconds later, so
// the screen is never torn down under a recording; a per-question expiry acts only on the
// question whose countdown ran out.
#include "exam/rules/judging.h"
#include "exam/rules/limits.h"
#include "exam/rules/recording.h"
#include "exam/rules/scoring.h"
#include "exam/screen/attemptcontext.h"
#include "exam/screen/frmtest.h"
#include "startup/variable.h"
#include "store/codes.h"
#include "store/retry.h"
#include "ui/announce.h"
#include "ui/timer.h"

#include <QAction>
#include <QLabel>
#include <QTime>
#include <optional>

void frmtest::setupConduct() {
    tmrtestscen_ = new platform::Timer(*s_.clock, this, QStringLiteral("tmrtestscen"));
    tmrtestvopr_ = new platform::Timer(*s_.clock, this, QStringLiteral("tmrtestvopr"));
    tmrlease_ = new platform::Timer(*s_.clock, this, QStringLiteral("tmrlease"));
    tmrextended_ = new platform::Timer(*s_.clock, this, QStringLiteral("tmrextended"));
    on(tmrextended_, &platform::Timer::timeout, [this] {
        tmrextended_->setInterval(0);
        lblextended->hide();
    });
    on(tmrlease_, &platform::Timer::timeout, [this] { tmrlease_Timer(); });
    on(tmrtestscen_, &platform::Timer::timeout, [this] { tmrtestscen_Timer(); });
    on(tmrtestvopr_, &platform::Timer::timeout, [this] { tmrtestvopr_Timer(); });
    on(mnutestexit, &QAction::triggered, [this] { mnutestexit_Click(); });
    // F2 anywhere on the screen: the time left and the question's position.
    auto* timeNow = new QAction(this);
    timeNow->setObjectName(QStringLiteral("acttimenow"));
    timeNow->setShortcut(Qt::Key_F2);
    timeNow->setShortcutContext(Qt::WindowShortcut);
    addAction(timeNow);
    on(timeNow, &QAction::triggered, [this] { sayTimeNow(); });
}

// ---- the announcement line, the warnings, the time on demand ---------------------------------

void frmtest::announce(const QString& text) {
    if (!announcer_ || text.isEmpty()) return;
    announcer_->announce(text);
}

void frmtest::sayTimeNow() {
    if (!loaded_ || st_.nvopr < 1 || leaving_) return;
    std::optional<qint64> scen, vopr;
    if (params_.limscen)
        scen = qMax<qint64>(
            0, exam::limits::secondsLeft(variable::vartimescensec, timenachscenMs_, s_.clock->elapsedMs()));
    if (flaglimvopr_ == 1)
        vopr = qMax<qint64>(0, exam::limits::secondsLeft(QTime(0, 0, 0).secsTo(st_.cur.timevopr), timenachvoprMs_,
                                                         s_.clock->elapsedMs()));
    announce(exam::limits::timeNow(scen, vopr, st_.nindex, st_.nvopr));
}

// ---- whole-test countdown --------------------------------------------------------------------

// A countdown panel as wide and tall as its widest text: it keeps the right edge of its design
// place and grows to the left (the row left of the number strip is free), never past the left
// margin; the row below the question keeps it there.
void frmtest::fitCountdown(QLabel* l, const QString& widest) {
    for (auto& b : bottom_) {
        if (b.first != l) continue;
        const QFontMetrics fm = l->fontMetrics();
        const int chrome = 2 * l->frameWidth() + 2 * l->margin() + fm.averageCharWidth();
        const int needW = qMax(fm.horizontalAdvance(widest), fm.horizontalAdvance(l->text())) + chrome;
        const int needH = qMax(fm.height() + 2 * l->frameWidth() + 2 * l->margin(), l->sizeHint().height());
        QRect g = b.second;
        const int right = g.right();
        const int margin = twips::toPixels(120, scale_.x);
        if (needW > g.width()) g.setLeft(qMax(margin, right + 1 - needW));
        if (needW > g.width()) g.setWidth(needW);  // wider than the room: past the right edge
        if (needH > g.height()) g.setHeight(needH);
        b.second = g;
        l->setGeometry(g);
        layoutBottom();
        return;
    }
}

// The time left of the whole test, red in its last minute.
void frmtest::showScenLeft() {
    lbllimscen->setText(exam::limits::scenCaption(*s_.formats, ostalosscen_));
    QPalette pal = lbllimscen->palette();
    pal.setColor(QPalette::WindowText, ostalosscen_ <= 60 ? QColor(255, 0, 0) : palette().color(QPalette::WindowText));
    lbllimscen->setPalette(pal);
}

void frmtest::timertestscen() {
    if (params_.limscen) {
        timenachscenMs_ = s_.clock->elapsedMs();
        ostalosscen_ = variable::vartimescensec;
        showScenLeft();
        // Whole for every limit up to 99:59:59 (and for a longer one from its start).
        fitCountdown(lbllimscen, exam::limits::scenCaption(*s_.formats, 99 * 3600 + 59 * 60 + 59));
        tmrtestscen_->setInterval(5000);
        lbllimscen->show();
        scenMarks_.start(ostalosscen_);
    } else {
        scenMarks_.stop();
        tmrtestscen_->setInterval(0);
        lbllimscen->hide();
    }
}

void frmtest::tmrtestscen_Timer() {
    if (!tmrtestscen_->running() || leaving_ || unloaded_) return;
    ostalosscen_ = exam::limits::secondsLeft(variable::vartimescensec, timenachscenMs_, s_.clock->elapsedMs());
    showScenLeft();
    if (const qint64 mark = scenMarks_.look(ostalosscen_); mark != 0 && timeWarnings_ && ostalosscen_ > 0)
        announce(exam::limits::scenWarning(mark));
    if (ostalosscen_ > 0) {
        // The time charged is kept at every tick: a workstation killed loses at most one tick.
        storeCharge();
        return;
    }
    if (scenExpiring_) return;           // this expiry is being handled already
    if (busy_ || voprExpiring_) return;  // an answer is being recorded: the next tick expires
    scenExpiry();
}

void frmtest::scenExpiry() {
    scenExpiring_ = true;
    QPointer<frmtest> self(this);
    // The status 2 and the results, graded as at a normal end, in one transaction.
    const std::optional<bool> done = score(&exam::Scorer::recresultatlimit);
    if (!done) return;  // the screen is gone, or has been left with its lease lost
    if (!*done) {
        // Cancel in the retry box: the tick ends here; the time left is still not positive, so
        // the next tick runs the whole expiry again.
        scenExpiring_ = false;
        return;
    }
    s_.messages->ok(exam::limits::kMsgScenExpired);
    if (!self) return;
    variable::varprerivan = prerivan::TimeOut;
    leaveForResults();
}

// ---- per-question countdown ------------------------------------------------------------------

void frmtest::timertestvopros() {
    timenachvoprMs_ = s_.clock->elapsedMs();
    ++voprRun_;
    // A question without a limit of its own is not limited.
    if (params_.limvopr && st_.cur.timevopr.isValid()) {
        ostalosvopr_ = QTime(0, 0, 0).secsTo(st_.cur.timevopr);
        lbllimvopr->setText(exam::limits::voprCaption(ostalosvopr_));
        tmrtestvopr_->setInterval(1000);
        flaglimvopr_ = 1;
        voprMarks_.start(ostalosvopr_);
        // The examinee sees the seconds left of the question's own limit.
        fitCountdown(lbllimvopr, exam::limits::voprCaption(86399));
        lbllimvopr->show();
    } else {
        voprMarks_.stop();
        tmrtestvopr_->setInterval(0);
        flaglimvopr_ = 0;
        lbllimvopr->hide();
    }
}

void frmtest::tmrtestvoprstop() {
    flaglimvopr_ = 0;
    ++voprRun_;
    if (tmrtestvopr_) tmrtestvopr_->setInterval(0);
}

void frmtest::tmrtestvopr_Timer() {
    if (flaglimvopr_ != 1 || leaving_ || unloaded_) return;
    const qint64 limit = QTime(0, 0, 0).secsTo(st_.cur.timevopr);
    ostalosvopr_ = exam::limits::secondsLeft(limit, timenachvoprMs_, s_.clock->elapsedMs());
    lbllimvopr->setText(exam::limits::voprCaption(ostalosvopr_));
    if (const qint64 mark = voprMarks_.look(ostalosvopr_); mark != 0 && timeWarnings_ && ostalosvopr_ > 0)
        announce(exam::limits::voprWarning(mark));
    if (ostalosvopr_ > 0) return;
    // Not a second time while this expiry is handled; not while the whole test expires or an
    // answer is being recorded (the next tick, a second later, expires the question then).
    if (voprExpiring_ || scenExpiring_ || busy_) return;
    voprExpiry();
}

void frmtest::voprExpiry() {
    voprExpiring_ = true;
    busy_ = true;  // no recording button meanwhile; a whole-test expiry waits for the next tick
    QPointer<frmtest> self(this);
    auto release = [this, &self] {
        if (!self) return;
        voprExpiring_ = false;
        busy_ = false;
    };
    const int run = voprRun_;
    const int position = st_.nindex;
    const qint64 voprosid = st_.cur.nvoprosid;

    s_.messages->ok(exam::limits::kMsgVoprExpired);
    if (!self) return;
    // The screen is going, or the countdown that ran out is no longer the question's on screen.
    if (leaving_ || unloaded_ || !rec_ || run != voprRun_ || st_.nindex != position || st_.cur.nvoprosid != voprosid) {
        release();
        return;
    }
    nitog_ = itog::QuestionTimeOut;
    tmrtestvoprstop();
    bool recorded = false;
    std::optional<store::lease::LeaseLost> lost;
    try {
        if (st_.masotvet(position) == 1) {
            recorded = rec_->recupdlimvoprotvet();
        } else {
            store::RetryGuard g(store::RetryKind::Reporting, s_);
            recorded = g.step([this] { rec_->recnewlimvoprotvet(); });
        }
    } catch (const store::lease::LeaseLost& l) {
        lost = l;
    }
    if (!self) return;
    if (lost) {
        release();
        leaseLost(*lost);
        return;
    }
    if (st_.masotvet(position) != 1) {
        if (recorded) {
            st_.masotvet(position) = 1;
            ++st_.notvet;
            markStrip(position);
        }
    }
    if (!self) return;
    if (recorded) {
        rec_->kolneprav(itog::QuestionTimeOut);
        // Under the rating by squares the question's credit is now none.
        if (params_.tipcon == tipcon::RatingSquares) {
            exam::Verdict none;
            none.valid = true;
            none.nitog = itog::QuestionTimeOut;
            exam::setSquaresCredit(st_, position, none, variable::varball, variable::varnpravilnepol);
        }
    }
    indikator(itog::QuestionTimeOut);
    if (!self) return;
    release();
    if (leaving_ || unloaded_) return;
    if (st_.notvet == st_.nvopr) {
        finishAttempt();
        return;
    }
    nextvopros();
}
