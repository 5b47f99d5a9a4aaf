// The real program killed in the middle of an attempt. The workstation (build/zorvet) runs in a
// virtual X display on a data directory made by code; the examinee signs in with the keyboard
// (xdotool), the test is one the automaton starts and answers by itself, and the program is
// killed (SIGKILL) at random moments, then started again and the attempt continued through the
// resumption screen. After every kill the attempt is listed for resumption with every answer
// that had been recorded, none lost and none twice, with the questions (a shuffled part of the
// test) chosen at its first loading and a time charged that never goes back; at the end it is
// continued here, in the process, as a workstation of the same computer would, and its result
// counts every answer.
//
// Needs Xvfb and xdotool; without them the test is skipped.
#include "choice/frmscenold.h"
#include "exam/frmtest_support.h"
#include "store/codes.h"
#include "store/engine.h"
#include "store/servermodule.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTableWidget>
#include <QThread>
#include <csignal>
#include <map>
#include <random>

using namespace ft;

namespace {

constexpr int kQuestions = 20;  // marked questions of the test
constexpr int kAsked = 14;      // asked in an attempt
constexpr int kKills = 5;
constexpr unsigned kSeed = 20261222;
// The bound of every wait for the program or the display: generous, since a loaded machine (or a
// sanitizer build) may be many times slower; a wait ends as soon as its condition holds.
constexpr int kWaitMs = 90000;

class Kill : public ft::Screen {
public:
    QString xdotoolPath, display;
    QProcess xvfb;
    QProcess zorvet;

    void TearDown() override {
        stopProgram();
        if (xvfb.state() != QProcess::NotRunning) {
            xvfb.terminate();
            if (!xvfb.waitForFinished(3000)) {
                xvfb.kill();
                xvfb.waitForFinished(3000);
            }
        }
        ft::Screen::TearDown();
    }
    void stopProgram() {
        if (zorvet.state() != QProcess::NotRunning) {
            zorvet.kill();
            zorvet.waitForFinished(kWaitMs);
        }
    }

    // A virtual display of our own: the first number from a random start that our server gets.
    // The server takes a number by creating its lock file, which names it; a server that finds
    // the number taken ends. So the display is ours once the lock names our server and its
    // socket is there, never one that another test's server (starting at the same moment on the
    // same number) holds. It never resets: a server resets when its last client leaves (here,
    // each time the program is killed) and drops a client that connects meanwhile.
    bool startDisplay(const QString& xvfbPath) {
        std::mt19937 pick(unsigned(QCoreApplication::applicationPid()));
        const int base = 300 + int(pick() % 400);
        for (int n = base; n < base + 40; ++n) {
            const QString lock = QStringLiteral("/tmp/.X%1-lock").arg(n);
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
            if (QFile::exists(lock) || QFile::exists(socket)) continue;
            // Its notes are not read: a full pipe would stop the server.
            xvfb.setStandardOutputFile(QProcess::nullDevice());
            xvfb.setStandardErrorFile(QProcess::nullDevice());
            xvfb.start(xvfbPath, {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                                  QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                  QStringLiteral("-noreset")});
            if (!xvfb.waitForStarted(kWaitMs)) continue;
            const auto ours = [&] {
                QFile f(lock);
                return f.open(QIODevice::ReadOnly) && f.readAll().trimmed().toLongLong() == xvfb.processId();
            };
            QElapsedTimer t;
            t.start();
            // Polled: the wait returns at once when the server ends (the number was taken).
            while (t.elapsed() < kWaitMs && !xvfb.waitForFinished(50) && !(ours() && QFile::exists(socket))) {}
            if (xvfb.state() == QProcess::Running && ours() && QFile::exists(socket)) {
                display = QStringLiteral(":%1").arg(n);
                return true;
            }
            xvfb.kill();
            xvfb.waitForFinished(kWaitMs);
        }
        return false;
    }

    QString xdotool(const QStringList& args) {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("DISPLAY"), display);
        p.setProcessEnvironment(e);
        p.start(xdotoolPath, args);
        if (!p.waitForFinished(kWaitMs)) {
            p.kill();
            p.waitForFinished(kWaitMs);
        }
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // The newest window whose name matches the pattern once it is on the screen (mapped: an X
    // window exists, and carries its name, before it can take the keyboard); empty when none
    // came or the program ended. The screen's activation (lists filled, focus placed) runs
    // before the program reads its input again, so keys sent from here on find it done.
    QString window(const QString& pattern) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < kWaitMs) {
            const QStringList ids =
                xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern})
                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            if (!ids.isEmpty()) return ids.last();
            if (zorvet.waitForFinished(100) || zorvet.state() == QProcess::NotRunning) return {};
        }
        return {};
    }
    // The keyboard given to the window, and kept there: true once the server says it has it.
    bool focus(const QString& id) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < kWaitMs) {
            xdotool({QStringLiteral("windowfocus"), id});
            if (xdotool({QStringLiteral("getwindowfocus")}) == id) return true;
            if (zorvet.waitForFinished(100) || zorvet.state() == QProcess::NotRunning) return false;
        }
        return false;
    }
    // Focus the window, then the keys (xdotool's key names).
    bool keys(const QString& id, const QStringList& names) {
        if (!focus(id)) return false;
        xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")} + names);
        return true;
    }
    // The program stopped (SIGSTOP) where it stands: true once the system says it is stopped.
    bool freeze() {
        const qint64 pid = zorvet.processId();
        if (pid <= 0 || ::kill(pid_t(pid), SIGSTOP) != 0) return false;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < kWaitMs) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly)) return false;
            // "pid (name) state ...": the state follows the name's closing parenthesis.
            const QByteArray line = stat.readAll();
            const qsizetype at = line.lastIndexOf(") ");
            if (at >= 0 && at + 2 < line.size() && (line[at + 2] == 'T' || line[at + 2] == 't')) return true;
            QThread::msleep(10);
        }
        return false;
    }
    void typeText(const QString& text) {
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
    }

    void startProgram(const QString& program) {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("DISPLAY"), display);
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        zorvet.setProcessEnvironment(e);
        zorvet.setProcessChannelMode(QProcess::MergedChannels);
        zorvet.setWorkingDirectory(env.exeDir());
        zorvet.start(program, {});
        ASSERT_TRUE(zorvet.waitForStarted(kWaitMs));
    }
    QString programOutput() {
        QString out = QString::fromUtf8(zorvet.readAll());
        if (zorvet.state() == QProcess::NotRunning)
            out +=
                QStringLiteral("\n(the program ended: status %1, %2)").arg(zorvet.exitCode()).arg(zorvet.errorString());
        if (xvfb.waitForFinished(0) || xvfb.state() == QProcess::NotRunning)
            out += QStringLiteral("\n(the display server ended: status %1)").arg(xvfb.exitCode());
        return out;
    }

    // The answer records of the attempt: voprosid -> itog (a second record of a question fails).
    std::map<int, int> answers(int opros) {
        std::map<int, int> out;
        for (const auto& r :
             env.w().select(QStringLiteral("otveti"),
                            QStringLiteral("SELECT voprosid, itog FROM otveti WHERE oprosid = ?"), {opros})) {
            const int v = r[0].toInt();
            EXPECT_EQ(out.count(v), 0u) << "a second record of question " << v;
            out[v] = r[1].isValid() ? r[1].toInt() : -1;
        }
        return out;
    }
    QVector<QVector<QVariant>> attempts() {
        return env.w().select(QStringLiteral("test"), QStringLiteral("SELECT oprosid, prerivan FROM oprosi"));
    }
    // The attempts the resumption screen offers the examinee, read through the engine.
    QVector<int> listed() {
        auto db = store::DBEngine::instance().Workspaces(0).OpenDatabase(variable::vardsn);
        auto rs = db->OpenRecordset(resumption::listSql(uid), store::dbOpenDynaset, store::dbSeeChanges);
        QVector<int> out;
        for (; !rs->atEOF(); rs->MoveNext()) out << rs->Fields(QStringLiteral("oprosid")).toInt();
        rs.reset();
        db->Close();
        return out;
    }
};

TEST_F(Kill, KilledAtRandomMomentsTheAttemptKeepsEveryRecordedAnswer) {
    const QString xvfbPath = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    xdotoolPath = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xvfbPath.isEmpty() || xdotoolPath.isEmpty()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    const QString built = support::buildPath(QStringLiteral("zorvet"));
    ASSERT_TRUE(QFile::exists(built)) << built.toStdString();
    ASSERT_TRUE(startDisplay(xvfbPath)) << "no virtual display";

    // The data: one examinee with a password, one test of yes/no questions that the automaton
    // starts at once (its moment has passed) and answers with pauses of 0 to 1 second.
    const QDateTime now = QDateTime::currentDateTime();
    TestSpec t;
    t.scenario = QStringLiteral("Тест до отказа");
    t.numvop = kAsked;
    t.porvoprosov = 1;
    t.msgzagolovok[0] = QStringLiteral("Велта");
    t.msgzagolovok[1] = env.formats.date(now.date().addDays(-1)) + QLatin1Char(' ') + env.formats.time(now.time());
    t.msgzagolovok[2] = QStringLiteral("00:00:00");
    t.msgzagolovok[3] = QStringLiteral("00:00:01");
    sid = env.w().test(t);
    int numvopr = 0;
    for (QuestionSpec q : yesNo(kQuestions)) {
        q.numvopr = ++numvopr;
        vids << env.w().question(sid, q);
    }
    const int gid = env.w().group(QStringLiteral("Группа 1"));
    uid = env.w().user(gid, QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("Иванович"),
                       QStringLiteral("abc"));
    env.w().right(sid, gid, now.addDays(-1), now.addDays(1));
    env.install();
    const QString program = env.exeDir() + QStringLiteral("/zorvet");
    ASSERT_TRUE(QFile::copy(built, program));
    QFile::setPermissions(program, QFile::permissions(built));
    // the server backend's module goes with the program (it is loaded from beside it)
    const QString module = store::serverModuleName();
    ASSERT_TRUE(QFile::copy(support::buildPath(module), env.exeDir() + u'/' + module));

    std::mt19937 rng(kSeed);
    std::uniform_int_distribution<int> moment(500, 6000);
    int opros = 0;
    std::map<int, int> kept;
    QString questions;   // the attempt's kept choice
    qint64 charged = 0;  // the time charged after the last kill
    auto own = [&](int id) {
        const auto r =
            env.w().select(QStringLiteral("otveti"),
                           QStringLiteral("SELECT questions, seconds FROM zorvet_attempt WHERE oprosid = ?"), {id});
        return r.isEmpty() ? QVector<QVariant>{QVariant(), QVariant()} : r[0];
    };
    for (int round = 0; round < kKills; ++round) {
        SCOPED_TRACE(round);
        startProgram(program);
        // Sign in: the first group and surname are chosen; the password, then Enter.
        const QString signin = window(QStringLiteral("^РЕГИСТРАЦИЯ"));
        ASSERT_FALSE(signin.isEmpty()) << programOutput().toStdString();
        ASSERT_TRUE(keys(signin, {QStringLiteral("Tab"), QStringLiteral("Tab")})) << programOutput().toStdString();
        typeText(QStringLiteral("abc"));
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        // The menu: a new test the first time, the interrupted one after.
        const QString menu = window(QStringLiteral("^ОСНОВНОЕ МЕНЮ"));
        ASSERT_FALSE(menu.isEmpty()) << programOutput().toStdString();
        if (round == 0) {
            ASSERT_TRUE(keys(menu, {QStringLiteral("space")})) << programOutput().toStdString();
        } else {
            ASSERT_TRUE(keys(menu, {QStringLiteral("Tab"), QStringLiteral("space")})) << programOutput().toStdString();
            const QString list = window(QStringLiteral("^Продолжение тестирования"));
            ASSERT_FALSE(list.isEmpty()) << programOutput().toStdString();
            ASSERT_TRUE(keys(list, {QStringLiteral("Return")})) << programOutput().toStdString();
        }
        // The automaton starts the test (the first time) and answers.
        ASSERT_FALSE(window(QStringLiteral("^ТЕСТ - ")).isEmpty()) << programOutput().toStdString();
        const int wait = moment(rng);
        QThread::msleep(wait);
        // Stopped at that moment, then read, then killed: what is read is all the program had
        // written when it stopped, however long this process waits for a processor meanwhile.
        ASSERT_EQ(zorvet.state(), QProcess::Running) << programOutput().toStdString();
        ASSERT_TRUE(freeze()) << "the program did not stop";
        const auto rows = attempts();
        ASSERT_EQ(rows.size(), 1) << "one attempt, continued each time";
        opros = rows[0][0].toInt();
        const std::map<int, int> before = answers(opros);
        zorvet.kill();
        ASSERT_TRUE(zorvet.waitForFinished(kWaitMs));

        // Listed for resumption, every answer recorded before the kill still there, once.
        const std::map<int, int> after = answers(opros);
        EXPECT_EQ(attempts()[0][1].toInt(), 0) << "status";
        EXPECT_EQ(listed(), QVector<int>{opros});
        for (const auto& [v, itog] : kept) EXPECT_EQ(after.count(v) ? after.at(v) : -2, itog) << "question " << v;
        for (const auto& [v, itog] : before) EXPECT_EQ(after.count(v) ? after.at(v) : -2, itog) << "question " << v;
        EXPECT_LE(after.size(), before.size() + 1) << "at most the answer in flight at the kill";
        ASSERT_LT(int(after.size()), kAsked) << "the attempt ended before the kill; wait less";
        // The same questions every time, the answered ones among them; the time charged grows
        // by the time the screen was open, less at most what fell after the last charge.
        const QVector<QVariant> kept_ = own(opros);
        if (round == 0) questions = kept_[0].toString();
        EXPECT_EQ(kept_[0].toString(), questions);
        EXPECT_EQ(questions.split(QLatin1Char(',')).size(), kAsked);
        for (const auto& [v, itog] : after)
            EXPECT_TRUE(questions.split(QLatin1Char(',')).contains(QString::number(v))) << v;
        const qint64 now_ = kept_[1].toLongLong();
        EXPECT_GE(now_, charged) << "the time charged went back";
        EXPECT_GE(now_, charged + wait / 1000 - 6) << "round " << round << " after " << wait << " ms";
        charged = now_;
        std::printf("round %d: killed after %d ms with %zu answers recorded\n", round, wait, after.size());
        kept = after;
    }
    EXPECT_GT(kept.size(), 0u) << "the automaton answered nothing before the kills";

    // Continued here, as a workstation of the program's computer: the killed program holds
    // nothing any more. Positions 1..n are the recorded answers, the rest answered now.
    variable::varpolsovatelid = uid;
    variable::varcomputername = platform::hostComputerName();
    QWidget* list = env.nav.open(platform::ScreenId::frmscenold);
    ASSERT_TRUE(list);
    c<QPushButton>(list, "cmdscenold")->click();
    support::flushDeletes();
    auto* w = qobject_cast<frmtest*>(env.nav.current());
    ASSERT_TRUE(w);
    EXPECT_EQ(w->state().notvet, int(kept.size()));
    EXPECT_EQ(label(w, "lblindvopros")->text(), QStringLiteral("вопрос № %1 из %2").arg(kept.size() + 1).arg(kAsked));
    QStringList shown;
    for (int p = 1; p <= w->state().nvopr; ++p) shown << QString::number(w->state().questionAt(p).voprosid);
    EXPECT_EQ(shown.join(QLatin1Char(',')), questions);
    while (env.nav.current() == w) {
        pick(w, QStringLiteral("да"));
        press(w);
    }
    const std::map<int, int> final_ = answers(opros);
    EXPECT_EQ(int(final_.size()), kAsked);
    int right = 0;
    for (const auto& [v, itog] : final_) right += itog == itog::Right;
    for (const auto& [v, itog] : kept) EXPECT_EQ(final_.at(v), itog) << "question " << v;
    variable::varopros = opros;
    EXPECT_EQ(attempt("prerivan nvopr npravil"),
              QStringLiteral("prerivan=1 nvopr=%1 npravil=%2").arg(kAsked).arg(right));
    EXPECT_GE(own(opros)[1].toLongLong(), charged);
}

}  // namespace
