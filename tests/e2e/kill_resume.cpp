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
#include "engine/frmtest_support.h"
#include "store/engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTableWidget>
#include <QThread>
#include <map>
#include <random>

using namespace ft;

#if defined(__SANITIZE_ADDRESS__)
constexpr int kSettleMs = 1500;
#else
constexpr int kSettleMs = 300;
#endif

namespace {

constexpr int kQuestions = 20;   // marked questions of the test
constexpr int kAsked = 14;       // asked in an attempt
constexpr int kKills = 5;
constexpr unsigned kSeed = 20261222;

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
            zorvet.waitForFinished(5000);
        }
    }

    // A virtual display of our own: the first free number from a random start.
    bool startDisplay(const QString& xvfbPath) {
        std::mt19937 pick(unsigned(QCoreApplication::applicationPid()));
        const int base = 300 + int(pick() % 400);
        for (int n = base; n < base + 40; ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) ||
                QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
                continue;
            xvfb.setProcessChannelMode(QProcess::MergedChannels);
            xvfb.start(xvfbPath, {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                                  QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!xvfb.waitForStarted(5000)) continue;
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 5000 && xvfb.state() == QProcess::Running &&
                   !QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
                QThread::msleep(50);
            if (xvfb.state() == QProcess::Running && QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) {
                display = QStringLiteral(":%1").arg(n);
                return true;
            }
            xvfb.kill();
            xvfb.waitForFinished(2000);
        }
        return false;
    }

    QString xdotool(const QStringList& args) {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("DISPLAY"), display);
        p.setProcessEnvironment(e);
        p.start(xdotoolPath, args);
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // The newest window whose name matches the pattern, waited for; 0 when none came.
    QString window(const QString& pattern, int ms = 90000) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            const QStringList ids = xdotool({QStringLiteral("search"), QStringLiteral("--name"), pattern})
                                        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            if (!ids.isEmpty()) {
                // The window exists once it is shown; its activation (lists filled, focus set)
                // follows. Give it that moment before keys are sent, longer under sanitizers.
                QThread::msleep(kSettleMs);
                return ids.last();
            }
            if (zorvet.state() == QProcess::NotRunning) return {};
            QThread::msleep(100);
        }
        return {};
    }
    // Focus the window, then the keys (xdotool's key names) or a text.
    void keys(const QString& id, const QStringList& names) {
        xdotool({QStringLiteral("windowfocus"), id});
        QThread::msleep(200);
        xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")} + names);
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
        ASSERT_TRUE(zorvet.waitForStarted(10000));
    }
    QString programOutput() {
        QString out = QString::fromUtf8(zorvet.readAll());
        if (zorvet.state() == QProcess::NotRunning)
            out += QStringLiteral("\n(the program ended: status %1, %2)").arg(zorvet.exitCode()).arg(zorvet.errorString());
        return out;
    }

    // The answer records of the attempt: voprosid -> itog (a second record of a question fails).
    std::map<int, int> answers(int opros) {
        std::map<int, int> out;
        for (const auto& r : env.w().select(QStringLiteral("otveti"),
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
    for (int i = 1; i <= kQuestions; ++i) {
        QuestionSpec q = question(1, QStringLiteral("Вопрос %1").arg(i), {opt("да", 1, true, 1), opt("нет", 2, false, 0)});
        q.numvopr = i;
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

    std::mt19937 rng(kSeed);
    std::uniform_int_distribution<int> moment(500, 6000);
    int opros = 0;
    std::map<int, int> kept;
    QString questions;          // the attempt's kept choice
    qint64 charged = 0;         // the time charged after the last kill
    auto own = [&](int id) {
        const auto r = env.w().select(QStringLiteral("otveti"),
                                      QStringLiteral("SELECT questions, seconds FROM zorvet_attempt WHERE oprosid = ?"), {id});
        return r.isEmpty() ? QVector<QVariant>{QVariant(), QVariant()} : r[0];
    };
    for (int round = 0; round < kKills; ++round) {
        SCOPED_TRACE(round);
        startProgram(program);
        // Sign in: the first group and surname are chosen; the password, then Enter.
        const QString signin = window(QStringLiteral("^РЕГИСТРАЦИЯ"));
        ASSERT_FALSE(signin.isEmpty()) << programOutput().toStdString();
        keys(signin, {QStringLiteral("Tab"), QStringLiteral("Tab")});
        typeText(QStringLiteral("abc"));
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        // The menu: a new test the first time, the interrupted one after.
        const QString menu = window(QStringLiteral("^ОСНОВНОЕ МЕНЮ"));
        ASSERT_FALSE(menu.isEmpty()) << programOutput().toStdString();
        if (round == 0) {
            keys(menu, {QStringLiteral("space")});
        } else {
            keys(menu, {QStringLiteral("Tab"), QStringLiteral("space")});
            const QString list = window(QStringLiteral("^Продолжение тестирования"));
            ASSERT_FALSE(list.isEmpty()) << programOutput().toStdString();
            keys(list, {QStringLiteral("Return")});
        }
        // The automaton starts the test (the first time) and answers.
        ASSERT_FALSE(window(QStringLiteral("^ТЕСТ - ")).isEmpty()) << programOutput().toStdString();
        const int wait = moment(rng);
        QThread::msleep(wait);
        const auto rows = attempts();
        ASSERT_EQ(rows.size(), 1) << "one attempt, continued each time";
        opros = rows[0][0].toInt();
        const std::map<int, int> before = answers(opros);
        ASSERT_EQ(zorvet.state(), QProcess::Running) << programOutput().toStdString();
        zorvet.kill();
        ASSERT_TRUE(zorvet.waitForFinished(5000));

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
        for (const auto& [v, itog] : after) EXPECT_TRUE(questions.split(QLatin1Char(',')).contains(QString::number(v))) << v;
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
    for (const auto& [v, itog] : final_) right += itog == 1;
    for (const auto& [v, itog] : kept) EXPECT_EQ(final_.at(v), itog) << "question " << v;
    variable::varopros = opros;
    EXPECT_EQ(attempt("prerivan nvopr npravil"), QStringLiteral("prerivan=1 nvopr=%1 npravil=%2").arg(kAsked).arg(right));
    EXPECT_GE(own(opros)[1].toLongLong(), charged);
}

} // namespace
