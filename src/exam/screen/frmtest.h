#pragma once
// The test screen: one attempt of one examinee at one test. Loading (activate), the display of a
// question (Main, frmtest_presentation.cpp), the recording button (obrabotka) and the moves
// between questions. The rules live in loading, judging, recording and scoring; the answer
// controls of each kind are an answer panel (answerpanels.h); this class composes them with the
// question, the number strip, the countdowns and the recording button, and calls the rules.
//
// Coordinates: the system places its controls in twips; the procedures here keep doing so, through
// the twips helpers (twips.h), which apply the screen's scale. The question area is a scroll area
// whose content holds every control at its design place, enlarged to the display (resolution);
// when a question is taller than the design, the row of the recording button, the number strip
// and the indicators moves down below it.
#include "exam/rules/attempt.h"
#include "exam/rules/judging.h"
#include "exam/rules/limits.h"
#include "exam/rules/state.h"
#include "exam/screen/twips.h"
#include "store/codes.h"
#include "store/lease.h"
#include "ui/screen.h"
#include <QColor>
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QVector>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QPushButton;
class QScrollArea;
class QTableWidget;

namespace platform {
class Announcer;
class ObjectContainer;
class Timer;
}
namespace store {
class Database;
class Workspace;
}

namespace exam {
class AnswerPanels;
class Recorder;
class Scorer;
struct AnswerInput;
}

// The verdict's colours ("Верно", "Неверно").
inline const QColor kRightColour{0x00, 0x6b, 0x1f};
inline const QColor kWrongColour{0xb0, 0x00, 0x00};

// The message when the test screen cannot load its attempt; the reason follows it.
inline const QString kMsgCannotLoad = QStringLiteral("Тест не может быть проведён, попытка закрыта.");
// The message when loading met an error that may pass (a lock, a file or server out of reach, a
// read error): the attempt stays open; %1 is the reason.
inline const QString kMsgCannotOpenNow = QStringLiteral("Тест не удалось открыть: %1 Попробуйте продолжить его позже.");

// The review presentation's question when the examinee leaves a question whose answer was
// changed but not recorded.
inline const QString kMsgNotRecorded = QStringLiteral("Ответ не записан. Перейти к другому вопросу?");

class frmtest : public platform::Screen {
    Q_OBJECT
public:
    bool scalesItself() const override { return true; }  // the display's room, by its own layout
    // review: the review presentation of the installation (PRESENTATION=review).
    explicit frmtest(platform::Services& s, bool review = false, QWidget* parent = nullptr);
    ~frmtest() override;

    // Loading of the attempt: databases, question set, strip, first open question.
    void activate() override;

    // Shows the question at nindex (frmtest_presentation.cpp).
    void Main();
    // Layout procedures (frmtest_presentation.cpp); the last three over every answer panel.
    void resolution();
    void koordinat();
    void Fratip_Visible_False();
    void Fratip_Enabled_False();

    // The recording button: validate, judge, record, verdict, then the next question, early
    // termination or the end of the attempt.
    void obrabotka();
    // The verdict display for nitog (1 right; 0 or 2 wrong); nothing when varindik is off.
    void indikator(int nitog);
    // The invalid-answer message of the question's kind.
    void msgotvet(const QString& message);
    // Moves of the examinee.
    void nextvopros();
    void previousvopros();

    // Countdown hooks. timertestscen shows lbllimscen under the whole-test limit and hides it
    // otherwise; timertestvopros notes the start of the question's countdown and sets its
    // caption; tmrtestvoprstop stops it. The ticking itself lives with the time limits.
    void timertestscen();
    void timertestvopros();
    void tmrtestvoprstop();
    // The ticks of the two countdowns and their expiries (frmtest_limits.cpp).
    void tmrtestscen_Timer();
    void tmrtestvopr_Timer();
    platform::Timer* tmrtestscen() const { return tmrtestscen_; }
    platform::Timer* tmrtestvopr() const { return tmrtestvopr_; }
    // "Прервать тест": the attempt is marked interrupted, then the main menu (frmtest_interrupt.cpp).
    void mnutestexit_Click();
    // The test automaton's step on tmraut (frmtest_automaton.cpp).
    void tmraut_Timer();
    platform::Timer* tmraut() const { return tmraut_; }
    // The lease's renewal on tmrlease (every few seconds while the screen is open).
    void tmrlease_Timer();
    platform::Timer* tmrlease() const { return tmrlease_; }
    // Hides the line about an extension of the console's (lblextended) after its time.
    platform::Timer* tmrextended() const { return tmrextended_; }
    // The time charged to the attempt now: what was charged before this screen plus every
    // second it has been open.
    qint64 chargedSeconds() const;

    // The announcement line (lblannounce, ui/announce.h): text shown on the screen for 10 s and
    // given to the screen reader as it appears, the same text again announced again. The time
    // warnings and the time on demand go through it, and so does whatever else the examinee must
    // be told without a box (a note of the proctor).
    void announce(const QString& text);
    platform::Announcer* announcer() const { return announcer_; }
    // The warnings at the countdowns' marks (exam::limits::kScenMarks, kVoprMarks): on unless
    // the installation turns them off (TIMEWARNINGS=0).
    void setTimeWarnings(bool on) { timeWarnings_ = on; }
    bool timeWarnings() const { return timeWarnings_; }
    // F2 (the action acttimenow): the time left and the question's position, announced.
    void sayTimeNow();

    // The attempt's fixed parameters (read at activation) and its state (tests, the automaton).
    const exam::AttemptParams& params() const { return params_; }
    exam::AttemptState& state() { return st_; }
    const exam::AttemptState& state() const { return st_; }
    int nitog() const { return nitog_; }
    bool reviewPresentation() const { return review_; }
    // The factors that resolution applied: the design enlarged to the display the screen opens
    // on (1.25 at least on an 800-pixel screen).
    const twips::Scale& scale() const { return scale_; }
    // The factors for the display: the design (9600 twips wide, as high as its controls) filling
    // the window's free area below the menu bar in both directions, never made smaller; the fonts
    // grow with the smaller of the two.
    twips::Scale displayScale() const;
    // The screen width resolution looks at: the services' screenWidth, or the primary screen's.
    int screenWidthForLayout() const;

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // frmtest_layout.cpp
    void buildControls();
    void connectHandlers();
    // Keeps the row below the question free of it and sizes the scroll area's content.
    void layoutBottom();

    // frmtest_presentation.cpp
    // The controls enlarged (or made smaller) from the factors in force to `to`.
    void applyScale(const twips::Scale& to);
    // The display's factors, the menu bar's font enlarged with them.
    twips::Scale fittedScale();
    QFont menuFont_;  // the menu bar's font at the design's size
    void showPicture();
    // The most height a picture, document or medium above the question's text takes, in pixels.
    int mediaHeight() const;
    void showComplex(const QString& linkvopros);
    void tooManyOptions(int shown, int wanted);
    // The review presentation: the option order of the position's first display, kept at the
    // first display and put back at every later one; the answer recorded at the position put
    // into the controls; what was recorded noted; whether the examinee may leave the question
    // (asked when its controls hold another answer than when it was shown).
    void keepOrder();
    void showRecorded();
    void noteRecorded(int position, const exam::AnswerInput& in);
    bool mayLeaveQuestion();
    struct OptionOrder {
        exam::Arr1<int> options;  // masalrnd
        exam::Arr1<int> rows;     // massootrnd
    };
    bool review_ = false;
    QHash<int, OptionOrder> order_;           // by position
    QHash<int, exam::AnswerInput> recorded_;  // by position: the answer last recorded here
    exam::AnswerInput shownAnswer_;           // the controls' answer as the question was shown

    // frmtest_keys.cpp: mnemonics, names, the strip's keys; the focus chain in reading order over
    // the visible controls; the strip cells' names and states; a number chosen in the strip (a
    // click or Enter) shown as the Part's moves show it.
    void setupKeys();
    void orderTabs(bool again = true);
    void describeStrip();
    bool stripKey(QKeyEvent* e);
    void stripChosen(int column);

    // frmtest.cpp
    void buildStrip();
    void markStrip(int position);
    exam::AnswerInput readAnswer() const;
    // Loading failed: an unusable test (exam::Unusable) closes the row, any other error leaves it
    // open and lets the lease go; the menu follows either way.
    void cannotLoad(const std::exception& e);
    void finishAttempt();  // every question answered: score, results
    // One of the scorer's endings, the time charged in its transaction: whether it was done (false
    // after Cancel in the retry box); nothing when the screen is gone or its lease turned out
    // lost (the screen has then been left).
    std::optional<bool> score(bool (exam::Scorer::*ending)());
    void leaveForResults();  // close the databases, open the results, close this screen
    // Leaves for the screen id: the object emptied, the recorder and the databases closed first.
    void leaveTo(platform::ScreenId id);
    void closeDatabases();

    // The attempt's lease and the time charged (store/lease.h).
    bool takeLease();             // false: another workstation holds the attempt (the screen goes)
    void chargeIn(bool release);  // the time charged, in the open transaction; throws LeaseLost
    void storeCharge();           // the time charged on its own (a tick, a renewal); quiet
    void leaseLost(const store::lease::LeaseLost& lost);
    void leaveWithoutMarking(const QString& message);
    // The proctor's console (exam/rules/proctoring.h): what the screen shows, stored with each
    // renewal and answer; an extension applied to the whole-test countdown and told on
    // lblextended; the console's end, done as the time-out does (the next renewal does it when
    // an answer or an expiry is being handled).
    store::lease::Progress progress() const;
    void extendBy(qint64 seconds);
    void consoleEnd();
    qint64 extraApplied_ = 0;                    // the console's extra time in the countdown
    bool endRequested_ = false;                  // the record asked for the end as the screen took the lease
    std::optional<store::lease::Row> leaseRow_;  // the record as the lease was taken on it
    bool shownOnce_ = false;                     // a question has been shown
    bool answering_ = false;                     // an answer is being recorded (its transaction charges)
    platform::Timer* tmrextended_ = nullptr;
    store::lease::Holder self_;
    bool leased_ = false;     // this screen holds the attempt's lease
    qint64 chargedBase_ = 0;  // charged before this screen
    qint64 openedMs_ = 0;     // elapsed clock when this screen began to count
    platform::Timer* tmrlease_ = nullptr;

    exam::AttemptParams params_;  // read from the global context at activation
    exam::AttemptState st_;
    int nitog_ = itog::Wrong;
    twips::Scale scale_;
    bool scaled_ = false;
    bool loaded_ = false;
    bool busy_ = false;  // obrabotka runs (a retry pause lets events in)
    bool leaving_ = false;

    store::Workspace* ws_ = nullptr;
    std::shared_ptr<store::Database> db_, db1_, db2_;
    std::unique_ptr<exam::Recorder> rec_;

    // Controls.
    QScrollArea* area_ = nullptr;
    QWidget* pole_ = nullptr;  // the content: every control below lives on it
    QLabel* Lblvopros = nullptr;
    QLabel* Imagevopros = nullptr;
    platform::ObjectContainer* OLEvopros = nullptr;
    QLabel* lblindvopros = nullptr;
    std::unique_ptr<exam::AnswerPanels> panels_;  // one per answer kind, on pole_
    QTableWidget* fgdlift = nullptr;
    QPushButton* cmdprevious = nullptr;
    QPushButton* Cmdnext = nullptr;
    QPushButton* cmdrecnext = nullptr;
    QLabel* lblindikator = nullptr;
    QLabel* lbllimscen = nullptr;
    QLabel* lbllimvopr = nullptr;
    QLabel* lblextended = nullptr;
    QLabel* lblannounce = nullptr;
    platform::Announcer* announcer_ = nullptr;
    bool timeWarnings_ = true;
    exam::limits::MarkWatch scenMarks_{exam::limits::kScenMarks};
    exam::limits::MarkWatch voprMarks_{exam::limits::kVoprMarks};
    QAction* mnuprobel = nullptr;
    QAction* mnupodskazka = nullptr;
    QAction* mnutestexit = nullptr;

    // The number strip's width (twips): the line below the recording button.
    static constexpr int kStripWidth = 9375;
    // The bottom row (button, strip, indicators) at its place after resolution.
    QVector<QPair<QWidget*, QRect>> bottom_;

    // Time limits and interruption (frmtest_limits.cpp, frmtest_interrupt.cpp).
    void setupConduct();  // the two countdown timers and the menu command
    void scenExpiry();    // whole-test expiry (from the tick)
    void showScenLeft();  // lbllimscen: the time left, red in the last minute
    void fitCountdown(QLabel* l, const QString& widest);
    void voprExpiry();   // per-question expiry (from the tick)
    void queryUnload();  // marks the attempt interrupted unless it ended another way
    platform::Timer* tmrtestscen_ = nullptr;
    platform::Timer* tmrtestvopr_ = nullptr;
    qint64 timenachscenMs_ = 0;  // elapsed-clock start of the whole-test countdown
    qint64 timenachvoprMs_ = 0;  // elapsed-clock start of the question's countdown
    qint64 ostalosscen_ = 0;
    qint64 ostalosvopr_ = 0;
    int flaglimvopr_ = 0;
    int voprRun_ = 0;            // grows at every start and stop of the question's countdown
    bool scenExpiring_ = false;  // the whole-test expiry is being handled
    bool voprExpiring_ = false;  // the per-question expiry is being handled
    bool unloaded_ = false;      // the close handler ran

    // The test automaton (frmtest_automaton.cpp).
    void setupAutomaton();  // the timer tmraut
    void autShown();        // end of a display: a new step generation; tmraut at 1000 ms under varaut
    platform::Timer* tmraut_ = nullptr;
    int autGeneration_ = 0;     // grows at every display of a question
    bool autStepping_ = false;  // a step runs (its waits let ticks in)
};
