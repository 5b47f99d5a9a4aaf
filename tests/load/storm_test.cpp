// The exam's first minute as bench/start runs it: one worker's start from the press to the first
// question (zv-worker --storm), and its raw baseline (--storm --raw), each on a data directory
// made by code. Each leaves what a real start leaves: one attempt row for the examinee, its
// record with the questions drawn and the lease held, and the wait in its statistics.
#include "loadkit/workstations_kit.h"
#include "support/fixture.h"
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

TEST(Storm, EngineAndRawStartsLeaveOneAttemptWithItsChoiceAndLease) {
    for (const bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "raw" : "engine");
        support::Env env;
        const loadkit::LoadData data = loadkit::fill(env.data, 1, 5);
        const QString exe = support::buildPath(QStringLiteral("bench/zv-worker"));
        ASSERT_TRUE(QFileInfo(exe).isExecutable()) << exe.toStdString();
        const QString stats = env.tmp.path() + QStringLiteral("/stats.txt");
        QStringList args{"--dir",      data.d.dir,
                         "--account",  data.d.account,
                         "--password", data.d.password,
                         "--user",     QString::number(data.users[0]),
                         "--scenario", QString::number(data.scenarioid),
                         "--computer", QStringLiteral("РМ-7"),
                         "--stats",    stats,
                         "--storm"};
        if (raw) args << "--raw";
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(exe, args);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0);

        QFile f(stats);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        EXPECT_TRUE(text.contains("\ng ") || text.startsWith("g ")) << text.toStdString();
        EXPECT_TRUE(text.contains("errors 0")) << text.toStdString();

        const auto attempts =
            loadkit::query(data.d.dir + "/test32.mdb",
                           "select oprosid, prerivan, ncomputer from oprosi where polsovatelid=?", {data.users[0]});
        ASSERT_EQ(attempts.size(), 1);
        EXPECT_EQ(attempts[0][1].toInt(), 0);
        EXPECT_EQ(attempts[0][2].toString(), QStringLiteral("РМ-7"));
        const auto own =
            loadkit::query(data.d.dir + "/otveti.mdb",
                           "select questions, computer, seconds from zorvet_attempt where oprosid=?", {attempts[0][0]});
        ASSERT_EQ(own.size(), 1);
        EXPECT_EQ(own[0][0].toString().split(QLatin1Char(',')).size(), 5);
        EXPECT_EQ(own[0][1].toString(), QStringLiteral("РМ-7"));
        EXPECT_EQ(own[0][2].toLongLong(), 0);
    }
}
