// What an attempt keeps across interruptions, and who may run it: the questions and order of its
// first loading, the time charged for every second its test screen was open, and the lease by
// which one workstation at a time runs it. Driven through the resumption screen and the test
// screen; the other workstation is a second process (the load kit's worker holding the lease).
#include "choice/frmscenold.h"
#include "exam/frmtest_support.h"
#include "store/codes.h"
#include "store/engine.h"
#include "store/lease.h"
#include "ui/timer.h"

#include <QAction>
#include <QFileInfo>
#include <QTableWidget>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

using namespace ft;
using platform::ScreenId;

namespace {

class Keeps : public ft::Screen {
public:
    QString current() { return env.nav.current() ? env.nav.current()->objectName() : QStringLiteral("<none>"); }
    // The questions the test screen shows, by position.
    static QVector<qint64> shown(frmtest* w) {
        QVector<qint64> out;
        for (int p = 1; p <= w->state().nvopr; ++p) out << w->state().questionAt(p).voprosid;
        return out;
    }
    void interrupt(frmtest* w) {
        w->findChild<QAction*>(QStringLiteral("mnutestexit"))->trigger();
        support::flushDeletes();
        ASSERT_EQ(current(), QStringLiteral("frmmenu"));
    }
    // The resumption screen, the attempt's row chosen, "Продолжить тест".
    void continueAttempt(qint64 opros) {
        env.closeScreens();
        variable::varpolsovatelid = uid;
        QWidget* list = env.nav.open(ScreenId::frmscenold);
        ASSERT_TRUE(list);
        clickContinue(opros);
    }
    void clickContinue(qint64 opros) {
        QWidget* list = env.nav.current();
        ASSERT_EQ(current(), QStringLiteral("frmscenold"));
        auto* g = c<QTableWidget>(list, "Dbgscenold");
        for (int r = 0; r < g->rowCount(); ++r)
            if (g->item(r, 2)->text() == QString::number(opros)) g->setCurrentCell(r, 0);
        c<QPushButton>(list, "cmdscenold")->click();
        support::flushDeletes();
    }
    QString holderShown(qint64 opros) {
        auto* g = c<QTableWidget>(env.nav.current(), "Dbgscenold");
        for (int r = 0; r < g->rowCount(); ++r)
            if (g->item(r, 2)->text() == QString::number(opros)) return g->item(r, 5)->text();
        return QStringLiteral("<not listed>");
    }
    QVector<QVariant> own(qint64 opros) {
        if (env.w()
                .select(QStringLiteral("otveti"),
                        QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'zorvet_attempt'"))[0][0]
                .toInt() == 0)
            return QVector<QVariant>(5);
        const auto r =
            env.w().select(QStringLiteral("otveti"),
                           QStringLiteral("SELECT questions, seconds, computer, process, renewal FROM zorvet_attempt "
                                          "WHERE oprosid = ?"),
                           {opros});
        return r.isEmpty() ? QVector<QVariant>(5) : r[0];
    }
    int status(qint64 opros) {
        return env.w()
            .select(QStringLiteral("test"), QStringLiteral("SELECT prerivan FROM oprosi WHERE oprosid = ?"),
                    {opros})[0][0]
            .toInt();
    }
    int records(qint64 opros) {
        return env.w()
            .select(QStringLiteral("otveti"), QStringLiteral("SELECT count(*) FROM otveti WHERE oprosid = ?"),
                    {opros})[0][0]
            .toInt();
    }
};

// Five resumptions of an attempt of 2 of 6 questions in random order show the same questions in
// the same order; the one answered keeps its place.
TEST_F(Keeps, EveryResumptionShowsTheQuestionsOfTheFirstLoading) {
    TestSpec t;
    t.numvop = 2;
    t.porvoprosov = 1;
    t.naprav = true;
    const qint64 opros = start(t, yesNo(6));
    frmtest* w = open();
    ASSERT_TRUE(w);
    const QVector<qint64> first = shown(w);
    ASSERT_EQ(first.size(), 2);
    interrupt(w);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        env.clock.advance(1000 + 777 * i);  // a new seed for the generator each time
        continueAttempt(opros);
        auto* again = qobject_cast<frmtest*>(env.nav.current());
        ASSERT_TRUE(again) << current().toStdString();
        EXPECT_EQ(shown(again), first);
        if (i == 1) {
            // The question at position 2 answered: it stays at position 2, the first shown is 1.
            again->state().nindex = 2;
            again->Main();
            pick(again, QStringLiteral("да"));
            press(again);
        }
        if (i >= 1) {
            EXPECT_EQ(again->state().masotvet.vec(), (QVector<int>{0, 1}));
            if (i > 1) EXPECT_EQ(label(again, "lblindvopros")->text(), QStringLiteral("вопрос № 1 из 2"));
        }
        if (env.nav.current() == again) interrupt(again);
    }
    EXPECT_EQ(records(opros), 1);
}

// The whole-test limit counts every second the screen was open: 40 s on an unanswered question,
// then an interruption, and the continuation has 40 s less. The figure is kept at each tick too.
TEST_F(Keeps, TimeOnAnUnansweredQuestionIsCharged) {
    TestSpec t;
    t.limscen = true;
    t.timescen = QTime(0, 45, 0);
    const qint64 opros = start(t, yesNo(3));
    frmtest* w = open();
    ASSERT_TRUE(w);
    for (int i = 0; i < 8; ++i) {  // 40 s, ticking as the countdown does
        env.clock.advance(5000);
        w->tmrtestscen()->fire();
    }
    EXPECT_NEAR(own(opros)[1].toLongLong(), 40, 5) << "kept at the ticks";
    interrupt(w);
    EXPECT_NEAR(own(opros)[1].toLongLong(), 40, 5);
    env.clock.advance(600000);  // away from the screen: not charged
    continueAttempt(opros);
    auto* again = qobject_cast<frmtest*>(env.nav.current());
    ASSERT_TRUE(again) << current().toStdString();
    EXPECT_NEAR(variable::vartimescensec, 45 * 60 - 40, 5);
    const QString caption = label(again, "lbllimscen")->text();
    const QTime left = QTime::fromString(caption.section(QLatin1Char(' '), -1), QStringLiteral("H:mm:ss"));
    EXPECT_NEAR(QTime(0, 0).secsTo(left), 45 * 60 - 40, 5) << caption.toStdString();
    // Answered after 20 s more: the time charged keeps growing with the answer.
    env.clock.advance(20000);
    pick(again, QStringLiteral("да"));
    press(again);
    EXPECT_NEAR(own(opros)[1].toLongLong(), 60, 5);
}

// One workstation at a time: a second process holds the attempt's lease, renewing it. The
// resumption screen names its computer and refuses to continue, until the lease has lapsed: at
// once when the holder was a process of this computer that is gone; after 30 s of this
// workstation's clock without a renewal otherwise.
TEST_F(Keeps, AnAttemptHeldByAnotherWorkstationIsNotContinued) {
    const QString exe = support::buildPath(QStringLiteral("bench/zv-worker"));
    ASSERT_TRUE(QFileInfo(exe).isExecutable()) << exe.toStdString();
    struct Case {
        const char* name;
        const char* computer;  // the holder's computer
        bool kill;             // the holder killed (else stopped: alive, but renewing no more)
        qint64 lapseMs;        // this workstation's clock then moves on by so much
        bool waitFirst;        // the lapse needs the full 30 s of this clock
    } cases[] = {
        {"same computer, holder gone", "ТЕСТПК", true, 0, false},
        {"same computer, holder stopped", "ТЕСТПК", false, 31000, true},
        {"other computer, holder gone", "ДРУГОЙ-ПК", true, 31000, true},
    };
    TestSpec t;
    t.scenario = QStringLiteral("Занятый тест");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        env.closeScreens();
        const qint64 opros = start(t, yesNo(2));
        env.w().exec(QStringLiteral("test"), QStringLiteral("UPDATE oprosi SET prerivan = ? WHERE oprosid = ?"),
                     {prerivan::Interrupted, opros});
        std::vector<QByteArray> argv = {
            exe.toLocal8Bit(),         "--dir",      env.data.dir.toLocal8Bit(), "--account",
            env.data.account.toUtf8(), "--password", env.data.password.toUtf8(), "--computer",
            QByteArray(k.computer),    "--hold",     QByteArray::number(opros)};
        std::vector<char*> args;
        for (QByteArray& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        pid_t holder = 0;
        ASSERT_EQ(posix_spawn(&holder, args[0], nullptr, nullptr, args.data(), environ), 0);
        struct Reap {
            pid_t& pid;
            ~Reap() {
                if (pid > 0) {
                    kill(pid, SIGKILL);
                    waitpid(pid, nullptr, 0);
                }
            }
        } reap{holder};
        // The holder has taken the lease and renews it.
        qint64 seen = -1;
        for (int i = 0; i < 400 && seen < 2; ++i) {
            QThread::msleep(25);
            const auto row = own(opros);
            if (row[3].toLongLong() == holder) seen = row[4].toLongLong();
        }
        ASSERT_GE(seen, 2) << "the holder did not take the lease";

        env.messages.shown.clear();
        variable::varpolsovatelid = uid;
        ASSERT_TRUE(env.nav.open(ScreenId::frmscenold));
        EXPECT_EQ(holderShown(opros), QString::fromUtf8(k.computer));
        clickContinue(opros);
        EXPECT_EQ(current(), QStringLiteral("frmscenold"));
        EXPECT_EQ(env.messages.shown, QStringList{store::lease::msgHeldElsewhere(QString::fromUtf8(k.computer))});
        EXPECT_EQ(status(opros), prerivan::Interrupted);

        if (k.kill) {
            kill(holder, SIGKILL);
            waitpid(holder, nullptr, 0);
            holder = 0;
        } else {
            kill(holder, SIGSTOP);
        }
        if (k.waitFirst) {
            // Its last renewal is seen now; 29 s of this clock later it still holds.
            clickContinue(opros);
            EXPECT_EQ(current(), QStringLiteral("frmscenold"));
            env.clock.advance(29000);
            clickContinue(opros);
            EXPECT_EQ(current(), QStringLiteral("frmscenold"));
            env.clock.advance(k.lapseMs - 29000);
        }
        env.messages.shown.clear();
        clickContinue(opros);
        auto* w = qobject_cast<frmtest*>(env.nav.current());
        ASSERT_TRUE(w) << current().toStdString() << " " << env.messages.shown.join(" | ").toStdString();
        EXPECT_TRUE(env.messages.shown.isEmpty());
        EXPECT_EQ(status(opros), prerivan::InProgress);
        EXPECT_EQ(own(opros)[3].toLongLong(), qint64(getpid()));
        EXPECT_EQ(own(opros)[2].toString(), QStringLiteral("ТЕСТПК"));
    }
}

// A workstation whose attempt another one took over records nothing more into it: its answer is
// refused with a message, the attempt is not marked by it, and each question keeps one record.
TEST_F(Keeps, ATakenOverAttemptGetsNoSecondRecord) {
    TestSpec t;
    t.naprav = true;
    const qint64 opros = start(t, yesNo(3));
    frmtest* w = open();
    ASSERT_TRUE(w);
    pick(w, QStringLiteral("да"));
    press(w);
    ASSERT_EQ(records(opros), 1);
    // Another workstation, seeing the lease lapse, takes the attempt and answers question 2.
    {
        auto db1 = store::DBEngine::instance().Workspaces(0).OpenDatabase(env.data.otveti());
        const store::lease::Row r = store::lease::read(*db1, opros);
        ASSERT_TRUE(store::lease::take(*db1, opros, r, {QStringLiteral("ДРУГОЙ-ПК"), 1}));
        db1->Close();
    }
    const qint64 second = w->state().cur.nvoprosid;
    env.w().insert(QStringLiteral("otveti"), QStringLiteral("otveti"),
                   {{"oprosid", opros}, {"voprosid", second}, {"itog", itog::Right}});
    env.messages.shown.clear();
    pick(w, QStringLiteral("нет"));
    press(w);
    EXPECT_EQ(env.messages.shown, QStringList{store::lease::msgLeaseLost(QStringLiteral("ДРУГОЙ-ПК"))});
    EXPECT_EQ(current(), QStringLiteral("frmmenu"));
    EXPECT_EQ(env.w()
                  .select(QStringLiteral("otveti"),
                          QStringLiteral("SELECT count(*) FROM otveti WHERE oprosid = ? AND voprosid = ?"),
                          {opros, second})[0][0]
                  .toInt(),
              1);
    EXPECT_EQ(records(opros), 2);
    EXPECT_EQ(status(opros), prerivan::InProgress);
    EXPECT_EQ(own(opros)[2].toString(), QStringLiteral("ДРУГОЙ-ПК"));
}

}  // namespace
