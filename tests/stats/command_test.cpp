// zorvet-db stats: the figures as JSON for programs and as tables for a spreadsheet.
#include "stats_fixture.h"
#include "support/printers.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

using namespace statstest;

struct ToolRun {
    int code = -1;
    QByteArray out;
    QString err;
};

ToolRun tool(support::Env& env, QStringList args) {
    args << QStringLiteral("--account") << env.options.account << QStringLiteral("--password") << env.options.password;
    QProcess p;
    p.start(support::buildPath(QStringLiteral("zorvet-db")), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            QString::fromUtf8(p.readAllStandardError())};
}

Answer answer(int q, bool right, int alnum) {
    Answer a;
    a.q = q;
    a.itog = right ? itog::Right : itog::Wrong;
    a.x = right;
    a.al = QVector<int>(9, 0);
    a.al[alnum - 1] = 1;
    return a;
}

// Three attempts of two one-answer questions; the second question everyone got right.
Set small() {
    Set s;
    s.questions = {{1, {{0, true}, {0, false}}}, {1, {{0, true}, {0, false}, {0, false}}}};
    const bool first[] = {true, false, true};
    for (int a = 0; a < 3; ++a) {
        Att at;
        at.user = a;
        at.shown = {0, 1};
        at.answers = {answer(0, first[a], first[a] ? 1 : 2), answer(1, true, 1)};
        s.attempts << at;
    }
    return s;
}

TEST(StatsCommand, JsonForPrograms) {
    support::Env env;
    const Written w = write(env, small());
    const ToolRun r = tool(env, {"stats", env.dataDir(), "--test", QString::number(w.test)});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains("nan")) << r.out.toStdString();
    QJsonParseError e;
    const QJsonObject doc = QJsonDocument::fromJson(r.out, &e).object();
    ASSERT_EQ(e.error, QJsonParseError::NoError) << r.out.toStdString();
    const QJsonObject test = doc.value("test").toObject();
    for (const char* k :
         {"attempts", "mean", "median", "sd", "skewness", "kurtosis", "cic", "error_ratio", "standard_error"})
        EXPECT_TRUE(test.contains(QLatin1String(k))) << k;
    EXPECT_EQ(test.value("attempts").toInt(), 3);
    // Totals 2, 1, 2 of 2: 100, 50, 100 %; unrounded.
    EXPECT_DOUBLE_EQ(test.value("mean").toDouble(), 250.0 / 3);
    EXPECT_TRUE(test.value("kurtosis").isNull());  // three attempts: no kurtosis
    const QJsonArray qs = doc.value("questions").toArray();
    ASSERT_EQ(qs.size(), 2);
    const QJsonObject q1 = qs[0].toObject(), q2 = qs[1].toObject();
    for (const char* k : {"question", "text", "kind", "attempts", "facility", "sd", "random_guess", "intended_weight",
                          "effective_weight", "discrimination_index", "discriminative_efficiency"})
        EXPECT_TRUE(q1.contains(QLatin1String(k))) << k;
    EXPECT_EQ(q1.value("question").toInteger(), w.voprosid[0]);
    EXPECT_EQ(q1.value("text").toString(), QStringLiteral("Вопрос 1"));
    EXPECT_EQ(q1.value("kind").toInt(), 1);
    EXPECT_DOUBLE_EQ(q1.value("facility").toDouble(), 200.0 / 3);
    // Everyone right: facility 100, no discrimination (V = 0), flagged weak.
    EXPECT_DOUBLE_EQ(q2.value("facility").toDouble(), 100);
    EXPECT_TRUE(q2.value("discrimination_index").isNull());
    EXPECT_TRUE(q2.value("discriminative_efficiency").isNull());
    EXPECT_TRUE(q2.value("weak").toBool());
    // One of three, and two options of the first question.
    const QJsonArray opts = doc.value("options").toArray();
    ASSERT_EQ(opts.size(), 5);
    EXPECT_EQ(opts[0].toObject().value("count").toInt(), 2);
    EXPECT_TRUE(opts[0].toObject().value("right").toBool());
}

TEST(StatsCommand, CsvTablesAndUsage) {
    support::Env env;
    const Written w = write(env, small());
    const QString id = QString::number(w.test);
    const ToolRun q = tool(env, {"stats", env.dataDir(), "--test", id, "--format", "csv"});
    ASSERT_EQ(q.code, 0) << q.err.toStdString();
    const QStringList lines =
        QString::fromUtf8(q.out).remove(QChar(0xFEFF)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("№;Вопрос;Вид ответа;Попыток;Лёгкость, %")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("1;Вопрос 1;один ответ;3;66,67;"))) << lines[1].toStdString();
    const ToolRun t = tool(env, {"stats", env.dataDir(), "--test", id, "--format", "csv", "--table", "test"});
    ASSERT_EQ(t.code, 0) << t.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(t.out).contains(QStringLiteral(";3;83,33;100,00;"))) << t.out.toStdString();
    // Bad usage: 2 and the usage; a test that does not exist: 1.
    for (const QStringList& bad :
         {QStringList{"stats", env.dataDir()}, QStringList{"stats", env.dataDir(), "--test", id, "--format", "pdf"},
          QStringList{"stats", env.dataDir(), "--test", id, "--table", "people", "--format", "csv"},
          QStringList{"stats", env.dataDir(), "--test", id, "--format", "xlsx"}})
        EXPECT_EQ(tool(env, bad).code, 2) << bad.join(u' ').toStdString();
    const ToolRun missing = tool(env, {"stats", env.dataDir(), "--test", "999"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("no test 999"))) << missing.err.toStdString();
}

}  // namespace
