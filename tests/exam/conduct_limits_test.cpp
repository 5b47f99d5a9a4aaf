// The time limits of the test screen, driven by the test clock and the timers' ticks: the
// whole-test expiry (its statements, message and results, the retry box, a tick during its own
// handling, a tick while an answer is being recorded), the per-question countdown and expiry
// (caption, record, strip, next question, the last open question), limits across midnight and a
// change of the computer's clock, long limits, and limits not in force.
#include "exam/frmtest_support.h"
#include "exam/rules/limits.h"
#include "exam/rules_common.h"
#include "startup/installation.h"
#include "store/codes.h"
#include "ui/announce.h"
#include "ui/timer.h"

#include <QAction>
#include <QFile>
#include <QTableWidget>
#include <sqlite3.h>

using namespace ft;

namespace {

const QString kScenExpired = exam::limits::kMsgScenExpired;
const QString kVoprExpired = exam::limits::kMsgVoprExpired;

// n yes-or-no questions, each with the time limit timevopr.
QVector<QuestionSpec> timedYesNo(int n, QTime timevopr) {
    QVector<QuestionSpec> qs = builder::yesNo(n);
    for (QuestionSpec& q : qs) q.timevopr = timevopr;
    return qs;
}

TestSpec wholeLimit(QTime limit, int tipcon = tipcon::Mark) {
    TestSpec t;
    t.scenario = QStringLiteral("Тест на время");
    t.tipcon = tipcon;
    t.limscen = true;
    t.timescen = limit;
    return t;
}

TestSpec questionLimit(bool naprav = false) {
    TestSpec t;
    t.scenario = QStringLiteral("Вопросы на время");
    t.limvopr = true;
    t.naprav = naprav;
    return t;
}

// Another workstation holding the write lock of a file.
struct Locker {
    sqlite3* db = nullptr;
    explicit Locker(const QString& path) {
        sqlite3_open(path.toUtf8().constData(), &db);
        EXPECT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    void release() {
        if (db) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            db = nullptr;
        }
    }
    ~Locker() { release(); }
};

class Limits : public ft::Screen {
public:
    platform::Timer* scen(frmtest* w) { return c<platform::Timer>(w, "tmrtestscen"); }
    platform::Timer* vopr(frmtest* w) { return c<platform::Timer>(w, "tmrtestvopr"); }
    // One tick of a timer after its interval has passed.
    void tickScen(frmtest* w) {
        env.clock.advance(5000);
        scen(w)->fire();
        support::flushDeletes();
    }
    void tickVopr(frmtest* w) {
        env.clock.advance(1000);
        vopr(w)->fire();
        support::flushDeletes();
    }
    QString shown(frmtest* w) { return label(w, "lblindvopros")->text(); }
    QString onResults() { return env.nav.current() ? env.nav.current()->objectName() : QStringLiteral("<none>"); }
    int count(const QString& box) { return int(env.messages.shown.count(box)); }
};

TEST_F(Limits, WholeTestLimitExpiresAtTheTwelfthTickAndShowsTheResults) {
    start(wholeLimit(QTime(0, 1, 0)), yesNo(3));
    QPointer<frmtest> w = open();
    ASSERT_TRUE(w);
    EXPECT_TRUE(label(w, "lbllimscen")->isVisible());
    EXPECT_EQ(label(w, "lbllimscen")->text(), QStringLiteral("до конца теста: 0:01:00"));
    EXPECT_EQ(scen(w)->interval(), 5000);
    for (int i = 1; i <= 11; ++i) {
        tickScen(w);
        ASSERT_TRUE(w) << "tick " << i;
        EXPECT_EQ(label(w, "lbllimscen")->text(),
                  QStringLiteral("до конца теста: ") + env.formats.timeFromSeconds(60 - 5 * i));
    }
    EXPECT_TRUE(env.messages.shown.isEmpty());
    EXPECT_EQ(attempt("prerivan"), QStringLiteral("prerivan=0"));
    tickScen(w);
    EXPECT_EQ(env.messages.shown, QStringList{kScenExpired});
    EXPECT_EQ(variable::varprerivan, prerivan::TimeOut);
    EXPECT_EQ(attempt("prerivan nvopr npravil procent ocenka timeend"),
              QStringLiteral("prerivan=2 nvopr=3 npravil=0 procent=0 ocenka=2 timeend=10:01:00"));
    EXPECT_FALSE(w);
    EXPECT_EQ(onResults(), QStringLiteral("frmresultat"));
}

TEST_F(Limits, WholeTestExpiryGradesWhatWasRecordedByKind) {
    struct Case {
        int tipcon;
        int right, wrong;  // answered before the limit (of 4 questions)
        QString keys, row;
    } cases[] = {
        {0, 2, 1, "prerivan nvopr npravil procent ocenka", "prerivan=2 nvopr=4 npravil=2 procent=50 ocenka=3"},
        // 75 per cent of all four questions is the pass threshold itself.
        {1, 3, 0, "prerivan npravil procent zachet", "prerivan=2 npravil=3 procent=75 zachet=Зачет"},
        {2, 1, 0, "prerivan npravil procent ocenka", "prerivan=2 npravil=1 procent=25 ocenka=1"},
        {4, 2, 1, "prerivan nvopr nvoprreal npravil npravilnepol procent ocenka",
         "prerivan=2 nvopr=4 nvoprreal=3 npravil=2 npravilnepol=0 procent=50 ocenka=3"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.tipcon);
        env.closeScreens();
        env.messages.clear();
        TestSpec t = wholeLimit(QTime(0, 1, 0), k.tipcon);
        t.criteriazachet = 75;
        start(t, yesNo(4), 0, 4);
        QPointer<frmtest> w = open();
        ASSERT_TRUE(w);
        for (int i = 0; i < k.right + k.wrong; ++i) {
            pick(w, i < k.right ? QStringLiteral("да") : QStringLiteral("нет"));
            press(w);
        }
        for (int i = 0; i < 12 && w; ++i) tickScen(w);
        EXPECT_FALSE(w);
        EXPECT_EQ(attempt(k.keys), k.row);
    }
}

// A rating is graded by its points however it ends, and its results say how many: the points,
// not the count of right answers, are in npravil and in "У Вас N баллов".
TEST_F(Limits, ARatingIsGradedByItsPointsAtTheEndAndAtTheTimeLimit) {
    struct Case {
        const char* name;
        int tipcon;
        QVector<int> right, wrong;  // points of the two options of each question, in order
        int answered;               // the first questions answered, the first `rights` of them right
        int rights;
        qint64 ballmin, ballmax;
        bool byTime;  // the whole-test time runs out after the answers
        QString row, caption;
    } cases[] = {
        {"rating 2+2+2-1-1",
         2,
         {2, 2, 2, 2, 2},
         {-1, -1, -1, -1, -1},
         5,
         3,
         -5,
         10,
         false,
         "prerivan=1 npravil=4 procent=60 ocenka=3",
         "У Вас 4 баллов, 60,0 процентов."},
        {"positive rating 2+2+2-1-1",
         3,
         {2, 2, 2, 2, 2},
         {-1, -1, -1, -1, -1},
         5,
         3,
         0,
         10,
         false,
         "prerivan=1 npravil=4 procent=40 ocenka=1",
         "У Вас 4 баллов, 40,0 процентов."},
        // 10 of 0..11 points when the time runs out: 90.9 per cent and the mark 5, as at a normal
        // end (five right answers of six would be 83.3 per cent and the mark 4).
        {"rating, 10 of 11 points by the time limit",
         2,
         {2, 2, 2, 2, 2, 1},
         {0, 0, 0, 0, 0, 0},
         5,
         5,
         0,
         11,
         true,
         "prerivan=2 npravil=10 procent=90.90909 ocenka=5",
         "У Вас 10 баллов, 90,9 процентов."},
        {"positive rating, 10 of 11 points by the time limit",
         3,
         {2, 2, 2, 2, 2, 1},
         {0, 0, 0, 0, 0, 0},
         5,
         5,
         0,
         11,
         true,
         "prerivan=2 npravil=10 procent=90.90909 ocenka=5",
         "У Вас 10 баллов, 90,9 процентов."},
        {"rating 10 of 11 points at the end",
         2,
         {2, 2, 2, 2, 2, 1},
         {0, 0, 0, 0, 0, 0},
         6,
         5,
         0,
         11,
         false,
         "prerivan=1 npravil=10 procent=90.90909 ocenka=5",
         "У Вас 10 баллов, 90,9 процентов."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        env.closeScreens();
        env.messages.clear();
        TestSpec t = wholeLimit(QTime(0, 1, 0), k.tipcon);
        QVector<QuestionSpec> qs;
        for (int i = 0; i < k.right.size(); ++i)
            qs << question(1, QStringLiteral("Вопрос %1").arg(i + 1),
                           {option("да", 1, true, k.right[i]), option("нет", 2, false, k.wrong[i])});
        start(t, qs, k.ballmin, k.ballmax);
        QPointer<frmtest> w = open();
        ASSERT_TRUE(w);
        for (int i = 0; i < k.answered; ++i) {
            ASSERT_TRUE(w);
            pick(w, i < k.rights ? QStringLiteral("да") : QStringLiteral("нет"));
            press(w);
        }
        if (k.byTime)
            for (int i = 0; i < 12 && w; ++i) tickScen(w);
        EXPECT_FALSE(w);
        EXPECT_EQ(attempt("prerivan npravil procent ocenka"), k.row);
        ASSERT_EQ(onResults(), QStringLiteral("frmresultat"));
        EXPECT_EQ(label(env.nav.current(), "lblmsgcaption")->text(), k.caption);
        EXPECT_TRUE(label(env.nav.current(), "lblmsgcaption")->isVisible());
    }
}

TEST_F(Limits, CancelInTheRetryBoxEndsTheTickAndTheNextTickExpiresAgain) {
    rules::BusyTimeout busy(20);
    start(wholeLimit(QTime(0, 0, 5)), yesNo(2));
    QPointer<frmtest> w = open();
    ASSERT_TRUE(w);
    env.messages.answers = {platform::Choice::Cancel};
    {
        Locker other(env.data.test32());
        tickScen(w);
    }
    ASSERT_TRUE(w) << "the screen stays after Cancel";
    // Every failure is reported, the sixth in a row adds the Retry/Cancel box.
    ASSERT_EQ(env.messages.shown.size(), 7);
    EXPECT_TRUE(env.messages.shown[0].startsWith(QStringLiteral("Ошибка 32")));
    EXPECT_TRUE(env.messages.shown[6].startsWith(QStringLiteral("retry: ")));
    EXPECT_EQ(attempt("prerivan"), QStringLiteral("prerivan=0"));
    EXPECT_EQ(variable::varprerivan, prerivan::InProgress);
    env.messages.clear();
    tickScen(w);
    EXPECT_EQ(env.messages.shown, QStringList{kScenExpired});
    EXPECT_FALSE(w);
    EXPECT_EQ(attempt("prerivan nvopr ocenka"), QStringLiteral("prerivan=2 nvopr=2 ocenka=2"));
}

TEST_F(Limits, TicksDuringAnExpiryOrARecordingDoNotHandleItTwice) {
    start(wholeLimit(QTime(0, 0, 10)), yesNo(3));
    QPointer<frmtest> w = open();
    ASSERT_TRUE(w);
    // A tick while the recording button's message is open (an answer being handled) leaves the
    // expiry to the next tick.
    env.messages.onBox = [&](const QString& text) {
        if (text == QStringLiteral("Ответ не дан")) {
            env.clock.advance(10000);
            scen(w)->fire();
        }
    };
    press(w);
    ASSERT_TRUE(w);
    EXPECT_EQ(env.messages.shown, QStringList{QStringLiteral("Ответ не дан")});
    EXPECT_EQ(attempt("prerivan"), QStringLiteral("prerivan=0"));
    // Ticks while the expiry's own message is open change nothing.
    env.messages.onBox = [&](const QString& text) {
        if (text == kScenExpired && w) {
            env.clock.advance(5000);
            scen(w)->fire();
            scen(w)->fire();
        }
    };
    tickScen(w);
    EXPECT_EQ(count(kScenExpired), 1);
    EXPECT_FALSE(w);
    EXPECT_EQ(attempt("prerivan nvopr"), QStringLiteral("prerivan=2 nvopr=3"));
}

TEST_F(Limits, ResumedAttemptWhoseRecordedTimesExceedTheLimitExpiresAtTheFirstTick) {
    start(wholeLimit(QTime(0, 1, 0)), yesNo(3));
    env.w().insert(QStringLiteral("otveti"), QStringLiteral("otveti"),
                   {{"oprosid", variable::varopros},
                    {"voprosid", vids[0]},
                    {"itog", itog::Right},
                    {"timeotvet", QTime(0, 1, 30)}});
    QPointer<frmtest> w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(label(w, "lbllimscen")->text(), QStringLiteral("до конца теста: 0:00:00")) << "nothing negative";
    tickScen(w);
    EXPECT_FALSE(w);
    EXPECT_EQ(attempt("prerivan nvopr npravil procent"),
              QStringLiteral("prerivan=2 nvopr=3 npravil=1 procent=33.33333"));
}

TEST_F(Limits, LongWholeTestLimitsAreShownAndKept) {
    start(wholeLimit(QTime(10, 0, 0)), yesNo(2));
    QPointer<frmtest> w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(label(w, "lbllimscen")->text(), QStringLiteral("до конца теста: 10:00:00"));
    tickScen(w);
    EXPECT_EQ(label(w, "lbllimscen")->text(), QStringLiteral("до конца теста: 9:59:55"));
    env.closeScreens();
    // A limit of more than a day keeps its hours.
    start(wholeLimit(QTime(1, 0, 0)), yesNo(2));
    variable::setTimescenSeconds(30 * 3600);
    w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(label(w, "lbllimscen")->text(), QStringLiteral("до конца теста: 30:00:00"));
    env.clock.advance(29 * 3600 * 1000LL);
    scen(w)->fire();
    ASSERT_TRUE(w);
    EXPECT_EQ(label(w, "lbllimscen")->text(), QStringLiteral("до конца теста: 1:00:00"));
}

// The whole text of a countdown within its panel, and the panel clear of the number strip.
void expectWhole(QLabel* l, QWidget* strip) {
    const int room = l->contentsRect().width() - 2 * l->margin();
    EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), room)
        << l->objectName().toStdString() << ": " << l->text().toStdString();
    EXPECT_LE(l->fontMetrics().height(), l->contentsRect().height()) << l->objectName().toStdString();
    EXPECT_FALSE(l->geometry().intersects(strip->geometry())) << l->objectName().toStdString();
}

TEST_F(Limits, CountdownsAreShownWholeAndTheLastMinuteInRed) {
    for (const int width : {1280, 800}) {
        SCOPED_TRACE(width);
        env.closeScreens();
        env.s.screenWidth = width;
        TestSpec t = wholeLimit(QTime(0, 0, 0));
        t.limvopr = true;
        t.naprav = true;  // the number strip is shown beside the panels
        start(t, timedYesNo(2, QTime(23, 59, 59)));
        variable::setTimescenSeconds(99 * 3600 + 59 * 60 + 59);
        QPointer<frmtest> w = open();
        ASSERT_TRUE(w);
        QLabel* scenLeft = label(w, "lbllimscen");
        QLabel* voprLeft = label(w, "lbllimvopr");
        QWidget* strip = c<QTableWidget>(w, "fgdlift");
        EXPECT_EQ(scenLeft->text(), QStringLiteral("до конца теста: 99:59:59"));
        EXPECT_EQ(voprLeft->text(), QStringLiteral("осталось: 86399 с."));
        EXPECT_TRUE(voprLeft->isVisible());
        expectWhole(scenLeft, strip);
        expectWhole(voprLeft, strip);
        const QColor normal = scenLeft->palette().color(QPalette::WindowText);
        EXPECT_NE(normal, QColor(255, 0, 0));
        // Down to the last minute: red from 60 seconds left.
        env.clock.advance((99 * 3600 + 58 * 60 + 54) * 1000LL);
        scen(w)->fire();
        ASSERT_TRUE(w);
        EXPECT_EQ(scenLeft->text(), QStringLiteral("до конца теста: 0:01:05"));
        EXPECT_EQ(scenLeft->palette().color(QPalette::WindowText), normal);
        tickScen(w);
        ASSERT_TRUE(w);
        EXPECT_EQ(scenLeft->text(), QStringLiteral("до конца теста: 0:01:00"));
        EXPECT_EQ(scenLeft->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        expectWhole(scenLeft, strip);
    }
    env.s.screenWidth = 1280;
}

TEST_F(Limits, PerQuestionLimitExpiresAndTheNextQuestionGetsAFreshCountdown) {
    start(questionLimit(true), timedYesNo(3, QTime(0, 0, 10)));
    QPointer<frmtest> w = open();
    ASSERT_TRUE(w);
    QLabel* lim = label(w, "lbllimvopr");
    EXPECT_TRUE(lim->isVisible()) << "the examinee sees the seconds left";
    EXPECT_FALSE(label(w, "lbllimscen")->isVisible());
    EXPECT_EQ(lim->text(), QStringLiteral("осталось: 10 с."));
    EXPECT_EQ(vopr(w)->interval(), 1000);
    tickVopr(w);
    EXPECT_EQ(lim->text(), QStringLiteral("осталось: 9 с."));
    for (int i = 2; i <= 9; ++i) tickVopr(w);
    EXPECT_EQ(lim->text(), QStringLiteral("осталось: 1 с."));
    EXPECT_TRUE(env.messages.shown.isEmpty());
    EXPECT_EQ(record(0), QStringLiteral("none"));
    tickVopr(w);
    ASSERT_TRUE(w);
    EXPECT_EQ(env.messages.shown, QStringList{kVoprExpired});
    EXPECT_EQ(record(0), QStringLiteral("itog=2 reserv=null"));
    auto* strip = c<QTableWidget>(w, "fgdlift");
    EXPECT_TRUE(strip->item(0, 1)->data(exam::strip::kAnsweredRole).toBool());
    EXPECT_EQ(w->state().notvet, 1);
    EXPECT_EQ(w->nitog(), 0) << "the next question's verdict is fresh";
    EXPECT_EQ(shown(w), QStringLiteral("вопрос № 2 из 3"));
    EXPECT_EQ(lim->text(), QStringLiteral("осталось: 10 с."));
    EXPECT_EQ(vopr(w)->interval(), 1000);
    tickVopr(w);
    EXPECT_EQ(lim->text(), QStringLiteral("осталось: 9 с."));

    // Returning to the expired question restarts its countdown; expiring again turns its record
    // into an expired one without a second record.
    c<QPushButton>(w, "cmdprevious")->click();
    EXPECT_EQ(lim->text(), QStringLiteral("осталось: 10 с."));
    pick(w, QStringLiteral("да"));
    press(w);
    EXPECT_EQ(record(0), QStringLiteral("itog=1 reserv=1 al1=1 al2=0 al3=0 al4=0 al5=0 al6=0 al7=0 al8=0 al9=0"));
    c<QPushButton>(w, "cmdprevious")->click();
    for (int i = 0; i < 10; ++i) tickVopr(w);
    EXPECT_EQ(record(0), QStringLiteral("itog=2 reserv=1 al1=0 al2=0 al3=0 al4=0 al5=0 al6=0 al7=0 al8=0 al9=0"));
    EXPECT_EQ(records(), 1);
    EXPECT_EQ(w->state().notvet, 1);
    EXPECT_EQ(shown(w), QStringLiteral("вопрос № 2 из 3"));
}

TEST_F(Limits, ExpiryOfTheLastOpenQuestionScoresTheAttempt) {
    start(questionLimit(), timedYesNo(2, QTime(0, 0, 5)));
    QPointer<frmtest> w = open();
    ASSERT_TRUE(w);
    pick(w, QStringLiteral("да"));
    press(w);
    EXPECT_EQ(shown(w), QStringLiteral("вопрос № 2 из 2"));
    for (int i = 0; i < 5 && w; ++i) tickVopr(w);
    EXPECT_FALSE(w);
    EXPECT_EQ(env.messages.shown, QStringList{kVoprExpired});
    EXPECT_EQ(record(1), QStringLiteral("itog=2 reserv=null"));
    EXPECT_EQ(attempt("prerivan nvopr npravil procent ocenka"),
              QStringLiteral("prerivan=1 nvopr=2 npravil=1 procent=50 ocenka=3"));
    EXPECT_EQ(onResults(), QStringLiteral("frmresultat"));
}

TEST_F(Limits, PerQuestionExpiryIsHandledOnceAndOnlyForTheQuestionItTimed) {
    TestSpec t = questionLimit(true);
    t.indik = true;  // the verdict display lets ticks in as well
    start(t, timedYesNo(3, QTime(0, 0, 2)));
    QPointer<frmtest> w = open();
    ASSERT_TRUE(w);
    env.messages.onBox = [&](const QString& text) {
        if (text == kVoprExpired && w) {
            for (int i = 0; i < 3; ++i) tickVopr(w);
        }
    };
    tickVopr(w);
    tickVopr(w);
    EXPECT_EQ(count(kVoprExpired), 1);
    EXPECT_EQ(records(), 1);
    EXPECT_EQ(shown(w), QStringLiteral("вопрос № 2 из 3"));

    // The question moves on while the box is open (another timer of the screen): nothing is
    // recorded for the question now on screen, and its countdown runs on.
    env.messages.clear();
    env.messages.onBox = [&](const QString& text) {
        if (text == kVoprExpired && w) w->nextvopros();
    };
    tickVopr(w);
    tickVopr(w);
    EXPECT_EQ(count(kVoprExpired), 1);
    EXPECT_EQ(records(), 1);
    EXPECT_EQ(record(2), QStringLiteral("none"));
    EXPECT_EQ(shown(w), QStringLiteral("вопрос № 3 из 3"));
    EXPECT_EQ(vopr(w)->interval(), 1000);
    EXPECT_EQ(label(w, "lbllimvopr")->text(), QStringLiteral("осталось: 2 с."));
}

TEST_F(Limits, CountdownsAcrossMidnightAndAChangeOfTheComputersClock) {
    // The clock of this Env starts at 10:00; move it to just before midnight.
    env.clock.setNow(QDateTime(QDate(2026, 12, 22), QTime(23, 59, 40)));
    TestSpec t = wholeLimit(QTime(0, 1, 0));
    t.limvopr = true;
    start(t, timedYesNo(3, QTime(0, 0, 30)));
    QPointer<frmtest> w = open();
    ASSERT_TRUE(w);
    // Twenty seconds into the question it is past midnight; the computer's clock is then set
    // back an hour and forward two: neither countdown notices.
    for (int i = 0; i < 20; ++i) tickVopr(w);
    EXPECT_EQ(env.clock.now().time(), QTime(0, 0, 0));
    EXPECT_EQ(label(w, "lbllimvopr")->text(), QStringLiteral("осталось: 10 с."));
    env.clock.setNow(env.clock.now().addSecs(-3600));
    tickVopr(w);
    EXPECT_EQ(label(w, "lbllimvopr")->text(), QStringLiteral("осталось: 9 с."));
    scen(w)->fire();
    EXPECT_EQ(label(w, "lbllimscen")->text(), QStringLiteral("до конца теста: 0:00:39"));
    env.clock.setNow(env.clock.now().addSecs(7200));
    scen(w)->fire();
    EXPECT_EQ(label(w, "lbllimscen")->text(), QStringLiteral("до конца теста: 0:00:39"));
    EXPECT_TRUE(env.messages.shown.isEmpty());
    // The first question times out at 30 seconds, the whole test at 60.
    for (int i = 0; i < 9; ++i) tickVopr(w);
    EXPECT_EQ(env.messages.shown, QStringList{kVoprExpired});
    env.messages.clear();
    for (int i = 0; i < 6 && w; ++i) tickScen(w);
    EXPECT_FALSE(w);
    EXPECT_EQ(env.messages.shown, QStringList{kScenExpired});
    EXPECT_EQ(attempt("prerivan nvopr npravil"), QStringLiteral("prerivan=2 nvopr=3 npravil=0"));
}

TEST_F(Limits, LimitsNotInForceNeverExpire) {
    TestSpec t;
    t.scenario = QStringLiteral("Без лимитов");
    start(t, yesNo(2));
    QPointer<frmtest> w = open();
    ASSERT_TRUE(w);
    EXPECT_FALSE(label(w, "lbllimscen")->isVisible());
    EXPECT_EQ(scen(w)->interval(), 0);
    EXPECT_EQ(vopr(w)->interval(), 0);
    env.clock.advance(24LL * 3600 * 1000);
    scen(w)->fire();
    vopr(w)->fire();
    EXPECT_TRUE(w);
    EXPECT_TRUE(env.messages.shown.isEmpty());
    EXPECT_EQ(records(), 0);
}

}  // namespace

namespace {

// The time warnings and F2, through the announcement line: what was said, in order.
class Warnings : public Limits {
public:
    QStringList said(frmtest* w) { return w->announcer()->said(); }
    QLabel* line(frmtest* w) { return label(w, "lblannounce"); }
    void f2(frmtest* w) { c<QAction>(w, "acttimenow")->trigger(); }
    // An attempt of 3 questions under the whole-test limit, resumed with 4:57 already spent on its
    // first answer: 10:03 left when it opens.
    QPointer<frmtest> resumedWith1003Left(QTime limit = QTime(0, 15, 0)) {
        start(wholeLimit(limit), yesNo(3));
        env.w().insert(QStringLiteral("otveti"), QStringLiteral("otveti"),
                       {{"oprosid", variable::varopros},
                        {"voprosid", vids[0]},
                        {"itog", itog::Right},
                        {"timeotvet", QTime(0, 4, 57)}});
        return open();
    }
};

TEST_F(Warnings, TenAndFiveMinutesOfAResumedAttemptAreSaidAndShownForTenSeconds) {
    QPointer<frmtest> w = resumedWith1003Left();
    ASSERT_TRUE(w);
    EXPECT_EQ(label(w, "lbllimscen")->text(), QStringLiteral("до конца теста: 0:10:03"));
    EXPECT_FALSE(line(w)->isVisible());
    EXPECT_TRUE(platform::isAlert(line(w)));
    // The key is named where the keyboard moves among the questions.
    EXPECT_TRUE(
        c<QWidget>(w, "fgdlift")->accessibleDescription().contains(QStringLiteral("F2 сообщает оставшееся время")));
    // F2: the time left and the position (the first question is answered: the second shows).
    f2(w);
    EXPECT_EQ(said(w), QStringList{QStringLiteral("До конца теста осталось 10 минут 3 секунды. Вопрос 2 из 3.")});
    EXPECT_EQ(line(w)->text(), said(w).last()) << "the screen reader gets what is shown";
    EXPECT_TRUE(line(w)->isVisible());

    tickScen(w);  // 9:58
    ASSERT_TRUE(w);
    EXPECT_EQ(said(w).mid(1), QStringList{QStringLiteral("Осталось 10 минут")});
    EXPECT_TRUE(line(w)->isVisible());
    EXPECT_EQ(line(w)->text(), QStringLiteral("Осталось 10 минут"));
    // Shown for 10 seconds.
    auto* hide = c<platform::Timer>(w, "tmrannounce");
    EXPECT_EQ(hide->interval(), 10000);
    env.clock.advance(10000);
    hide->fire();
    EXPECT_FALSE(line(w)->isVisible());

    // Every tick down to 5:00 (the 10-minute mark is not said again), then the 5-minute one.
    int ticks = 1;
    while (said(w).size() < 3 && ticks < 200) {
        tickScen(w);
        ++ticks;
        ASSERT_TRUE(w);
    }
    EXPECT_EQ(said(w).mid(1), (QStringList{QStringLiteral("Осталось 10 минут"), QStringLiteral("Осталось 5 минут")}));
    EXPECT_EQ(label(w, "lbllimscen")->text(), QStringLiteral("до конца теста: 0:04:58"));
    EXPECT_TRUE(env.messages.shown.isEmpty()) << "no box stops the examinee";
    for (int i = 0; i < 20; ++i) tickScen(w);
    ASSERT_TRUE(w);
    EXPECT_EQ(said(w).size(), 3) << "nothing more";
}

TEST_F(Warnings, TheInstallationTurnsThemOff) {
    for (const char* line : {"", "TIMEWARNINGS=1\r\n", "TIMEWARNINGS=0\r\n"}) {
        SCOPED_TRACE(line);
        env.closeScreens();
        env.install();
        QFile f(Installation::filePath());
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(line);
        f.close();
        env.readFiles();
        QPointer<frmtest> w = resumedWith1003Left(QTime(0, 15, 0));
        ASSERT_TRUE(w);
        tickScen(w);
        EXPECT_EQ(said(w), std::strcmp(line, "TIMEWARNINGS=0\r\n") == 0
                               ? QStringList()
                               : QStringList{QStringLiteral("Осталось 10 минут")});
    }
}

TEST_F(Warnings, ALimitShorterThanAMarkAndTheSettingOff) {
    struct Case {
        QTime limit;
        bool on;
        QStringList said;
    } cases[] = {
        {QTime(0, 7, 0), true, {QStringLiteral("Осталось 5 минут")}},
        {QTime(0, 4, 0), true, {}},
        {QTime(0, 12, 0), false, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.limit.toString().toStdString());
        env.closeScreens();
        start(wholeLimit(k.limit), yesNo(2));
        QPointer<frmtest> w = open();
        ASSERT_TRUE(w);
        w->setTimeWarnings(k.on);
        // Every tick until 10 seconds are left.
        for (int i = 0; i < (QTime(0, 0).secsTo(k.limit) - 10) / 5; ++i) tickScen(w);
        ASSERT_TRUE(w);
        EXPECT_EQ(said(w), k.said);
        // F2 answers whether the warnings are on or not.
        f2(w);
        EXPECT_TRUE(said(w).last().startsWith(QStringLiteral("До конца теста осталось ")));
    }
}

TEST_F(Warnings, ThirtySecondsOfAQuestionsOwnLimit) {
    TestSpec t = questionLimit(true);
    start(t, {timedYesNo(1, QTime(0, 0, 45))[0], timedYesNo(1, QTime(0, 0, 20))[0], timedYesNo(1, QTime(0, 0, 45))[0]});
    QPointer<frmtest> w = open();
    ASSERT_TRUE(w);
    for (int i = 0; i < 14; ++i) tickVopr(w);
    EXPECT_EQ(said(w), QStringList());
    f2(w);
    EXPECT_EQ(said(w), QStringList{QStringLiteral("На вопрос осталось 31 секунда. Вопрос 1 из 3.")});
    tickVopr(w);
    EXPECT_EQ(said(w).mid(1), QStringList{QStringLiteral("На вопрос осталось 30 секунд")});
    EXPECT_EQ(line(w)->text(), said(w).last());
    // A question of 20 seconds gets no warning at 30; the next fresh countdown gets its own.
    pick(w, QStringLiteral("да"));
    press(w);
    for (int i = 0; i < 19; ++i) tickVopr(w);
    EXPECT_EQ(said(w).size(), 2);
    pick(w, QStringLiteral("да"));
    press(w);
    EXPECT_EQ(shown(w), QStringLiteral("вопрос № 3 из 3"));
    for (int i = 0; i < 15; ++i) tickVopr(w);
    EXPECT_EQ(said(w).mid(2), QStringList{QStringLiteral("На вопрос осталось 30 секунд")});
}

}  // namespace
