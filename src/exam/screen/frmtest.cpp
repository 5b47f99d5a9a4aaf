// The test screen: loading, the recording button, the verdict, moves between questions and the
// end of the attempt. The display of a question is in frmtest_presentation.cpp, the controls in
// frmtest_layout.cpp and the answer panels (answerpanels.cpp).
#include "exam/screen/frmtest.h"
#include "exam/rules/judging.h"
#include "exam/rules/limits.h"
#include "exam/rules/loading.h"
#include "exam/rules/proctoring.h"
#include "exam/rules/recording.h"
#include "exam/rules/scoring.h"
#include "exam/screen/answerpanels.h"
#include "exam/screen/attemptcontext.h"
#include "exam/screen/strip.h"
#include "startup/variable.h"
#include "store/codes.h"
#include "store/engine.h"
#include "store/retry.h"
#include "store/schema.h"
#include "ui/announce.h"
#include "ui/objectcontainer.h"
#include "ui/timer.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <optional>

namespace {

// The second press of a double-click on the recording button is no second answer: the first
// click has recorded and shown the next question, which the second press must not judge.
class SinglePresses final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override {
        return e->type() == QEvent::MouseButtonDblClick || QObject::eventFilter(o, e);
    }
};

}  // namespace

frmtest::frmtest(platform::Services& s, bool review, QWidget* parent)
    : platform::Screen(s, QStringLiteral("frmtest"), parent), review_(review) {
    setWindowTitle(QStringLiteral("ТЕСТ"));
    buildControls();
    connectHandlers();
    // Maximised; the screen's size as well, for a desktop without a window manager to do it.
    if (const QScreen* sc = QGuiApplication::primaryScreen()) resize(sc->availableGeometry().size());
    setWindowState(Qt::WindowMaximized);
}

frmtest::~frmtest() {
    rec_.reset();
    closeDatabases();
}

void frmtest::connectHandlers() {
    on(cmdrecnext, &QPushButton::clicked, [this] { obrabotka(); });
    cmdrecnext->installEventFilter(new SinglePresses(cmdrecnext));
    on(cmdprevious, &QPushButton::clicked, [this] { previousvopros(); });
    on(Cmdnext, &QPushButton::clicked, [this] { nextvopros(); });
    connect(fgdlift, &QTableWidget::cellClicked, this,
            [this](int, int column) { guard([this, column] { stripChosen(column); }); });
    // Choosing an entry in the open list of a box, or an option by its text, moves the focus to
    // the recording button; so does the display of a one-answer question.
    for (exam::AnswerPanel* p : panels_->all())
        connect(p, &exam::AnswerPanel::toRecordButton, cmdrecnext, [this] { cmdrecnext->setFocus(); });
    // The countdown timers and "Прервать тест" (frmtest_limits.cpp).
    setupConduct();
    // The test automaton's timer (frmtest_automaton.cpp).
    setupAutomaton();
    // The keyboard and the screen reader (frmtest_keys.cpp).
    setupKeys();
}

// ---- loading ---------------------------------------------------------------------------------

void frmtest::activate() {
    if (loaded_) return;
    loaded_ = true;
    // The attempt's fixed parameters, once: the rules take them from here on (the layout's
    // height depends on whether the number strip is shown).
    params_ = exam::paramsFromContext();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    resolution();
    QApplication::restoreOverrideCursor();
    ws_ = &store::DBEngine::instance().Workspaces(0);
    setWindowTitle(QStringLiteral("ТЕСТ - ") + params_.scenario);
    openedMs_ = s_.clock->elapsedMs();
    try {
        db_ = ws_->OpenDatabase(variable::vardsn);
        db1_ = ws_->OpenDatabase(variable::vardsn1);
        db2_ = ws_->OpenDatabase(variable::vardsn2, false, true);
    } catch (const std::exception& e) {
        cannotLoad(e);
        return;
    }
    // One workstation at a time runs an attempt: this one takes its lease before it reads it.
    if (!takeLease()) return;
    try {
        // The examinee's planned extra time: every limit of the attempt, from its start.
        params_.plannedPercent = exam::limits::plannedPercent(*db_, params_.polsovatelid);
        if (params_.limscen && params_.plannedPercent > 0)
            variable::setTimescenSeconds(exam::limits::planned(variable::vartimescensec, params_.plannedPercent));
        exam::Running run = exam::runningInContext();
        chargedBase_ =
            exam::loadAttempt(s_, *db_, *db1_, params_, run, st_, leaseRow_ ? &*leaseRow_ : nullptr).chargedSeconds;
    } catch (const std::exception& e) {
        cannotLoad(e);
        return;
    }
    // The time left of the whole test shrinks by what earlier sessions were charged and grows by
    // the extra time the proctor's console gave.
    if (!params_.limscen) extraApplied_ = 0;
    if (chargedBase_ != 0 || extraApplied_ != 0)
        variable::setTimescenSeconds(variable::vartimescensec - chargedBase_ + extraApplied_);
    // Under the automaton a fresh log, one empty entry per position (also for an attempt that is
    // scored at once below, so no earlier attempt's answers are printed for this one).
    if (variable::varaut) variable::varautotvet = QStringList(st_.nvopr, QString());
    rec_ = std::make_unique<exam::Recorder>(s_, *ws_, *db1_, params_, st_);
    rec_->onAnswered = [this](int position) {
        markStrip(position);
        describeStrip();
    };
    rec_->inTransaction = [this] {
        // The answer being recorded counts among those stored with it.
        answering_ = true;
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{answering_};
        chargeIn(false);
    };
    tmrlease_->setInterval(store::lease::kRenewMs);
    if (endRequested_) {
        // The console asked for the end while no workstation held the attempt: it ends now.
        consoleEnd();
        return;
    }

    Fratip_Visible_False();
    Fratip_Enabled_False();
    fgdlift->hide();
    lblindikator->hide();
    cmdprevious->setVisible(params_.naprav);
    Cmdnext->setVisible(params_.naprav);
    koordinat();
    buildStrip();
    fgdlift->setVisible(params_.naprav);

    const int first = exam::firstOpenPosition(st_, 1);
    if (first == 0) {
        // A resumed attempt whose every question already has its answer record: nothing is
        // left to ask, so it is scored now and the results follow.
        finishAttempt();
        return;
    }
    st_.nindex = first;
    timertestscen();
    Main();
}

void frmtest::cannotLoad(const std::exception& e) {
    QString reason;
    if (auto* pe = dynamic_cast<const platform::Error*>(&e))
        reason = pe->number() == 0 ? pe->text() : pe->message();
    else
        reason = QString::fromLocal8Bit(e.what());
    QPointer<frmtest> self(this);
    rec_.reset();
    if (!dynamic_cast<const exam::Unusable*>(&e)) {
        // An error that may pass (a lock that outlived the retries, a file or the server out of
        // reach, a read error): the attempt stays open and resumable with what it has recorded;
        // the lease is let go, so that this or another workstation can continue it at once.
        if (leased_ && db1_) {
            try {
                store::lease::letGo(*db1_, params_.opros, self_);
            } catch (const platform::Error&) {
                // Out of reach too: the lease lapses by itself.
            } catch (const store::lease::LeaseLost&) {}
        }
        leased_ = false;
        closeDatabases();
        variable::varprerivan = prerivan::InProgress;
        leaving_ = true;
        unloaded_ = true;  // nothing to mark: the attempt stays as it was
        s_.messages->ok(kMsgCannotOpenNow.arg(reason));
        if (!self) return;
        leaveTo(platform::ScreenId::frmmenu);
        return;
    }
    // The test cannot be given as it stands (no marked question, points that do not fit, a
    // question that cannot be read as data): its row is closed as ended with nothing scored, so
    // that it is never offered again, and the examinee is back in the menu with the reason. No
    // row is ever deleted.
    closeDatabases();
    bool closed = false;
    if (params_.opros != 0) {
        store::RetryGuard g(store::RetryKind::Quiet, s_);
        closed = g.step([opros = params_.opros] {
            auto db = store::DBEngine::instance().Workspaces(0).OpenDatabase(variable::vardsn);
            db->Execute(exam::sql::closeUnloadable(opros), store::dbSeeChanges);
            db->Close();
        });
        if (!self) return;
    }
    if (closed) variable::varprerivan = prerivan::EndedEarly;
    s_.messages->ok(kMsgCannotLoad + QLatin1Char('\n') + reason);
    if (!self) return;
    leaving_ = true;
    unloaded_ = true;  // nothing to mark: the row is closed (or, when that failed, stays open)
    leaveTo(platform::ScreenId::frmmenu);
}

void frmtest::buildStrip() {
    // The strip has the line below the recording button to itself: its cells are those of the
    // design (400 twips, "№" 250) while they fit that line, and narrower down to their widest
    // number when they do not.
    exam::strip::fill(fgdlift, st_.nvopr, twips::toPixels(kStripWidth, scale_.x), twips::toPixels(400, scale_.x),
                      twips::toPixels(250, scale_.x));
    for (int p = 1; p <= st_.nvopr; ++p)
        if (st_.masotvet(p) == 1) markStrip(p);
}

void frmtest::markStrip(int position) { exam::strip::markAnswered(fgdlift, position); }

// ---- the recording button --------------------------------------------------------------------

exam::AnswerInput frmtest::readAnswer() const {
    const exam::AnswerPanel* p = panels_->panel(st_.cur.tipotvet);
    return p ? p->read(st_.cur) : exam::AnswerInput();
}

void frmtest::msgotvet(const QString& message) {
    lbllimvopr->setText(QStringLiteral("время идет ..."));
    s_.messages->ok(message);
}

void frmtest::obrabotka() {
    if (!rec_ || busy_ || leaving_ || st_.nvopr < 1) return;
    busy_ = true;
    struct Release {
        QPointer<frmtest> self;
        ~Release() {
            if (self) self->busy_ = false;
        }
    } release{this};
    QPointer<frmtest> self(this);

    // 1. The time spent, in whole seconds on the elapsed clock (also across midnight).
    const qint64 timedlit = exam::secondsSpent(st_.cur.shownElapsedMs, s_.clock->elapsedMs());
    // 2. Take, validate and judge.
    const exam::AnswerInput in = readAnswer();
    const exam::Verdict v = exam::judge(st_, in);
    std::optional<store::lease::LeaseLost> lost;
    if (!v.valid) {
        msgotvet(v.message);
        return;
    }
    nitog_ = v.nitog;
    const int position = st_.nindex;
    // 4-5. Stop the question's countdown, record.
    tmrtestvoprstop();
    try {
        rec_->record(v, timedlit);
    } catch (const store::lease::LeaseLost& l) {
        lost = l;
    }
    if (!self || leaving_) return;
    if (lost) {
        leaseLost(*lost);
        return;
    }
    if (review_) noteRecorded(position, in);
    // 3. Rating by squares: the answer's credit; an answer given again replaces the credit of
    // the earlier one, so a question counts once.
    if (params_.tipcon == tipcon::RatingSquares)
        exam::setSquaresCredit(st_, position, v, variable::varball, variable::varnpravilnepol);
    // 6. Verdict.
    indikator(nitog_);
    if (!self || leaving_) return;
    // 7. Every question has its answer record: the attempt is scored.
    if (st_.notvet == st_.nvopr) {
        finishAttempt();
        return;
    }
    // 8. Early termination when a failing result can no longer be avoided.
    if (params_.prevent2) {
        const exam::EarlyDecision d = exam::earlyTermination(params_.tipcon, st_.nvopr, st_.nneprav, st_.notvet,
                                                             variable::varball, params_.criteria);
        if (d.end) {
            variable::varprerivan = prerivan::EndedEarly;
            if (!score(&exam::Scorer::recresultatprevent).has_value()) return;
            s_.messages->ok(d.message);
            if (!self) return;
            leaveForResults();
            return;
        }
    }
    // 9. The next open position.
    const int p = exam::firstOpenPosition(st_, st_.nindex);
    if (p == 0) return;
    st_.nindex = p;
    Main();
}

void frmtest::indikator(int nitog) {
    if (!params_.indik) return;
    QPalette pal = lblindikator->palette();
    if (nitog == itog::Right) {
        lblindikator->setText(QStringLiteral("Верно"));
        // A dark green and a dark red: both above 4.5:1 on the screen's grey (5.9 and 6.4).
        pal.setColor(QPalette::WindowText, kRightColour);
    } else {
        lblindikator->setText(QStringLiteral("Неверно"));
        pal.setColor(QPalette::WindowText, kWrongColour);
    }
    lblindikator->setPalette(pal);
    // Shown anew and given to the screen reader. The screen stays enabled, so that the focus
    // stays where it is: the wait takes no input instead.
    platform::showAlert(lblindikator, lblindikator->text());
    QPointer<frmtest> self(this);
    s_.pump->wait(2000, platform::Input::Blocked);
    if (!self) return;
    lblindikator->hide();
}

std::optional<bool> frmtest::score(bool (exam::Scorer::*ending)()) {
    QPointer<frmtest> self(this);
    std::optional<store::lease::LeaseLost> lost;
    bool done = false;
    try {
        exam::Running run = exam::runningInContext();
        exam::Scorer sc(s_, *ws_, *db_, *db1_, params_, run, st_);
        sc.inTransaction = [this] { chargeIn(true); };
        done = (sc.*ending)();
    } catch (const store::lease::LeaseLost& l) {
        lost = l;
    }
    if (!self) return std::nullopt;
    if (lost) {
        leaseLost(*lost);
        return std::nullopt;
    }
    return done;
}

void frmtest::finishAttempt() {
    if (!score(&exam::Scorer::recresultat).has_value()) return;
    leaveForResults();
}

void frmtest::closeDatabases() {
    if (db_) db_->Close();
    if (db1_) db1_->Close();
    if (db2_) db2_->Close();
    db_.reset();
    db1_.reset();
    db2_.reset();
}

void frmtest::leaveForResults() {
    if (leaving_) return;
    leaving_ = true;
    leaveTo(platform::ScreenId::frmresultat);
}

void frmtest::leaveTo(platform::ScreenId id) {
    OLEvopros->clearObject();
    rec_.reset();
    closeDatabases();
    leaveFor(id);
}

// ---- the attempt's lease and the time charged -------------------------------------------------

bool frmtest::takeLease() {
    self_ = store::lease::thisWorkstation(params_.computername);
    store::RetryGuard g(store::RetryKind::Quiet, s_);
    bool taken = false;
    QString holder;
    QPointer<frmtest> self(this);
    const bool done = g.step([&] {
        store::lease::ensureTable(*db1_);
        const store::lease::Row r = store::lease::read(*db1_, params_.opros);
        holder = r.holder.computer;
        switch (store::lease::judge(*db1_, params_.opros, r, self_, s_.clock->elapsedMs())) {
        case store::lease::LeaseState::Mine: taken = true; break;
        case store::lease::LeaseState::Free: taken = store::lease::take(*db1_, params_.opros, r, self_); break;
        case store::lease::LeaseState::Held: taken = false; break;
        }
        extraApplied_ = r.extraSeconds;
        endRequested_ = r.endRequest != store::lease::EndRequest::None;
        leaseRow_ = r;
        if (!taken && holder.isEmpty()) holder = store::lease::read(*db1_, params_.opros).holder.computer;
    });
    if (!self) return false;
    if (done && taken) {
        leased_ = true;
        return true;
    }
    // Cancelled in the retry box, or another running workstation holds the attempt: nothing is
    // marked, the attempt stays as it is.
    leaveWithoutMarking(done ? store::lease::msgHeldElsewhere(holder) : QString());
    return false;
}

qint64 frmtest::chargedSeconds() const {
    return chargedBase_ + exam::limits::elapsedSeconds(openedMs_, s_.clock->elapsedMs());
}

store::lease::Progress frmtest::progress() const {
    store::lease::Progress p;
    p.shown = shownOnce_ ? st_.nindex : 0;
    p.answered = st_.notvet + (answering_ && st_.masotvet(st_.nindex) != 1 ? 1 : 0);
    if (params_.limscen)
        p.secondsLeft = qMax<qint64>(
            0, exam::limits::secondsLeft(variable::vartimescensec, timenachscenMs_, s_.clock->elapsedMs()));
    p.renewedAt = s_.clock->now().toString(Qt::ISODate);
    return p;
}

void frmtest::chargeIn(bool release) {
    if (!leased_ || !db1_) return;
    if (release) {
        store::lease::release(*db1_, params_.opros, self_, chargedSeconds(), progress());
        leased_ = false;
    } else {
        store::lease::charge(*db1_, params_.opros, self_, chargedSeconds(), progress());
    }
}

void frmtest::storeCharge() {
    // Not inside a write of the screen's own (a retry pause lets the ticks in): that write charges.
    if (!leased_ || leaving_ || unloaded_ || !db1_ || ws_->inTransaction()) return;
    try {
        chargeIn(false);
    } catch (const store::lease::LeaseLost& l) {
        leaseLost(l);
    } catch (const platform::Error&) {
        // Busy or failing now: the next tick or answer charges the time again.
    }
}

void frmtest::tmrlease_Timer() {
    // The renewal: the lease and what is shown, then what the proctor's console asks.
    if (!leased_ || leaving_ || unloaded_ || !db1_ || ws_->inTransaction()) return;
    exam::proctoring::Command c;
    try {
        c = exam::proctoring::renew(*db1_, params_.opros, self_, chargedSeconds(), progress(), extraApplied_);
    } catch (const store::lease::LeaseLost& l) {
        leaseLost(l);
        return;
    } catch (const platform::Error&) {
        return;  // busy or failing now: the next renewal tries again
    }
    if (c.addSeconds > 0) {
        extraApplied_ += c.addSeconds;
        if (params_.limscen) extendBy(c.addSeconds);
    }
    if (c.end) consoleEnd();
}

void frmtest::extendBy(qint64 seconds) {
    variable::setTimescenSeconds(variable::vartimescensec + seconds);
    ostalosscen_ = exam::limits::secondsLeft(variable::vartimescensec, timenachscenMs_, s_.clock->elapsedMs());
    showScenLeft();
    // An alert: shown anew and given to the screen reader as it appears.
    platform::showAlert(lblextended, exam::proctoring::extendedLine(seconds));
    lblextended->setAccessibleName(lblextended->text());
    lblextended->adjustSize();
    tmrextended_->setInterval(int(exam::proctoring::kExtendedLineMs));
}

void frmtest::consoleEnd() {
    // As the whole-test expiry: not while an answer or an expiry is being handled (the next
    // renewal, a few seconds later, ends it then).
    if (leaving_ || unloaded_ || scenExpiring_ || voprExpiring_ || busy_) return;
    scenExpiring_ = true;
    QPointer<frmtest> self(this);
    const std::optional<bool> done = score(&exam::Scorer::recresultatlimit);
    if (!done) return;
    if (!*done) {
        scenExpiring_ = false;
        return;
    }
    s_.messages->ok(exam::proctoring::kMsgEndedByProctor);
    if (!self) return;
    variable::varprerivan = prerivan::TimeOut;
    leaveForResults();
}

void frmtest::leaseLost(const store::lease::LeaseLost& lost) {
    leased_ = false;
    variable::varprerivan = prerivan::InProgress;
    leaveWithoutMarking(lost.byConsole ? store::lease::msgEndedByConsole() : store::lease::msgLeaseLost(lost.computer));
}

void frmtest::leaveWithoutMarking(const QString& message) {
    if (leaving_) return;
    leaving_ = true;
    unloaded_ = true;  // the attempt is another workstation's (or untouched): nothing to mark
    tmrtestscen_->setInterval(0);
    tmrlease_->setInterval(0);
    tmrtestvoprstop();
    QPointer<frmtest> self(this);
    if (!message.isEmpty()) s_.messages->ok(message);
    if (!self) return;
    leaveTo(platform::ScreenId::frmmenu);
}

// ---- moves -----------------------------------------------------------------------------------

void frmtest::previousvopros() {
    if (st_.nvopr < 1) return;
    if (!mayLeaveQuestion()) return;
    if (st_.nindex > 1) --st_.nindex;
    Main();
}

void frmtest::nextvopros() {
    if (st_.nvopr < 1) return;
    if (!mayLeaveQuestion()) return;
    if (st_.nindex < st_.nvopr) {
        ++st_.nindex;
    } else {
        // From the last position: the first one without an answer record; none left, stay.
        const int p = exam::firstOpenPosition(st_, 1);
        if (p == 0) return;
        st_.nindex = p;
    }
    Main();
}

// The countdowns are in frmtest_limits.cpp.

// ---- events ----------------------------------------------------------------------------------

// closeEvent (the close handler that records an interruption) is in frmtest_interrupt.cpp.

void frmtest::keyPressEvent(QKeyEvent* e) {
    // cmdrecnext is the default button: Enter anywhere on the screen presses it, except on
    // another focused button, which Enter presses instead.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && isEnabled()) {
        auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        QPushButton* b = focused && focused->window() == this ? focused : cmdrecnext;
        if (b->isVisible() && b->isEnabled()) {
            b->click();
            e->accept();
            return;
        }
    }
    platform::Screen::keyPressEvent(e);
}
