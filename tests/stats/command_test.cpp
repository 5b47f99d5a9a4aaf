// zorvet-db stats: the figures as JSON for programs and as tables for a spreadsheet.
#include "stats_fixture.h"
#include "support/printers.h"
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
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
    EXPECT_EQ(q2.value("empty").toObject().value("discrimination_index").toString(),
              QStringLiteral("все получили за вопрос одну и ту же оценку"));
    EXPECT_EQ(test.value("empty").toObject().value("kurtosis").toString(),
              QStringLiteral("нужны хотя бы четыре попытки"));
    EXPECT_FALSE(test.value("empty").toObject().contains("mean"));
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

int count(const QString& text, const QString& what) { return int(text.count(what)); }

// The report: one file with its charts inside, one bar of each figure per question, the weak
// question flagged, the options under each question, nothing that runs, A4 print.
TEST(StatsCommand, HtmlReport) {
    support::Env env;
    Set s = small();
    // A third question, typed, and a fourth that no attempt showed.
    s.questions << Q{3, {{0, true}}} << Q{1, {{0, true}, {0, false}}};
    const char* typed[] = {"Москва", "Москва", "москва <b>"};
    for (int a = 0; a < 3; ++a) {
        s.attempts[a].shown << 2;
        Answer t;
        t.q = 2;
        t.itog = a < 2 ? itog::Right : itog::Wrong;
        t.x = a < 2;
        t.text = QString::fromUtf8(typed[a]);
        s.attempts[a].answers << t;
    }
    const Written w = write(env, s);
    const QString file = env.tmp.path() + QStringLiteral("/отчёт.html");
    const ToolRun r =
        tool(env, {"stats", env.dataDir(), "--test", QString::number(w.test), "--format", "html", "--output", file});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString html = QString::fromUtf8(support::readFile(file));
    EXPECT_TRUE(html.startsWith(QStringLiteral("<!DOCTYPE html>")));
    EXPECT_EQ(count(html, QStringLiteral("<script")), 0);
    EXPECT_EQ(count(html, QStringLiteral("<link")), 0);  // nothing fetched: style and charts inline
    EXPECT_FALSE(html.contains(QRegularExpression(QStringLiteral("src=|href=\\s*\"http"))));
    EXPECT_TRUE(html.contains(QStringLiteral("size: A4")));
    EXPECT_FALSE(html.contains(QStringLiteral("nan"), Qt::CaseInsensitive));
    EXPECT_FALSE(html.contains(QStringLiteral("inf<"), Qt::CaseInsensitive));
    // Two charts: the totals' ten bands and, per question, facility and efficiency.
    EXPECT_EQ(count(html, QStringLiteral("<svg")), 2);
    EXPECT_EQ(count(html, QStringLiteral("class=\"bar band\"")), 10);
    EXPECT_EQ(count(html, QStringLiteral("class=\"bar facility")), 4);
    EXPECT_EQ(count(html, QStringLiteral("class=\"bar efficiency")), 4);
    // The question nobody was shown has empty bars, and says why.
    EXPECT_TRUE(
        html.contains(QStringLiteral("Вопрос 4, лёгкость: нет данных (вопрос не был показан ни в одной попытке)")))
        << html.toStdString();
    // Flagged weak: question 2, which everyone got right, and questions 1 and 3, which the
    // examinees who did better elsewhere got wrong (a negative efficiency); not question 4.
    EXPECT_EQ(count(html, QStringLiteral("class=\"question-row weak\"")), 3);
    EXPECT_EQ(count(html, QStringLiteral("class=\"question-row\"")), 1);
    // The options under each question (the one never shown too), the typed texts escaped.
    EXPECT_EQ(count(html, QStringLiteral("<table class=\"options\">")), 4);
    EXPECT_TRUE(html.contains(QStringLiteral("москва &lt;b&gt;")));
    EXPECT_FALSE(html.contains(QStringLiteral("москва <b>")));
    // A sentence on what a figure means.
    EXPECT_TRUE(html.contains(QStringLiteral("В среднем тестируемые набрали")));
}

// The workbook as a spreadsheet reads it: a sheet per table, the figures as numbers.
TEST(StatsCommand, XlsxReadBackByLibreOffice) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) GTEST_SKIP() << "LibreOffice is not installed";
    support::Env env;
    const Written w = write(env, small());
    const QString xlsx = env.tmp.path() + QStringLiteral("/stats.xlsx");
    const ToolRun r =
        tool(env, {"stats", env.dataDir(), "--test", QString::number(w.test), "--format", "xlsx", "--output", xlsx});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString dir = env.tmp.path() + QStringLiteral("/lo");
    QDir().mkpath(dir);
    QProcess lo;
    lo.setWorkingDirectory(env.tmp.path());
    // Its own profile; every sheet (-1) as CSV in UTF-8 (76) with ";" (59) and quotes (34).
    lo.start(soffice,
             {QStringLiteral("-env:UserInstallation=file://") + env.tmp.path() + QStringLiteral("/lo-profile"),
              "--headless", "--convert-to",
              "csv:Text - txt - csv (StarCalc):59,34,76,1,,0,false,true,false,false,false,-1", "--outdir", dir, xlsx});
    ASSERT_TRUE(lo.waitForFinished(180000));
    const auto sheet = [&](const QString& name) {
        const QString path = dir + QStringLiteral("/stats-") + name + QStringLiteral(".csv");
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString() << lo.readAllStandardError().toStdString();
        return QString::fromUtf8(support::readFile(path)).split(u'\n', Qt::SkipEmptyParts);
    };
    const QStringList test = sheet(QStringLiteral("Тест")), questions = sheet(QStringLiteral("Вопросы")),
                      options = sheet(QStringLiteral("Варианты"));
    ASSERT_EQ(test.size(), 2);
    EXPECT_TRUE(test[0].startsWith(QStringLiteral("Тест;Попыток;Среднее, %"))) << test[0].toStdString();
    // Numbers come back as numbers, rounded to two decimals: 250/3 = 83.33.
    EXPECT_TRUE(test[1].startsWith(QStringLiteral("Тест;3;83.33;100;"))) << test[1].toStdString();
    ASSERT_EQ(questions.size(), 3);
    EXPECT_TRUE(questions[1].startsWith(QStringLiteral("1;Вопрос 1;один ответ;3;66.67;")))
        << questions[1].toStdString();
    EXPECT_EQ(options.size(), 6);
}

// The README's commands, as written there, from a directory of their own: the demo with its past
// exam, and that exam's report.
TEST(StatsCommand, TheReadmeDemoReport) {
    const QString readme = QString::fromUtf8(support::readFile(qEnvironmentVariable("ZV_SOURCE_DIR") + "/README.md"));
    QStringList commands;
    for (const QString& line : readme.split(u'\n'))
        if (line.startsWith(QStringLiteral("build/zorvet-db demo stats-demo")) ||
            line.startsWith(QStringLiteral("build/zorvet-db stats stats-demo")))
            commands << line;
    ASSERT_EQ(commands.size(), 2) << "README: the demo's statistics";
    QTemporaryDir tmp;
    QDir().mkpath(tmp.path() + QStringLiteral("/build"));
    QFile::link(support::buildPath(QStringLiteral("zorvet-db")), tmp.path() + QStringLiteral("/build/zorvet-db"));
    for (const QString& c : commands) {
        QProcess p;
        p.setWorkingDirectory(tmp.path());
        p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), c});
        ASSERT_TRUE(p.waitForFinished(120000));
        ASSERT_EQ(p.exitCode(), 0) << c.toStdString() << p.readAllStandardError().toStdString();
        if (c.contains(QStringLiteral(" demo ")))
            EXPECT_TRUE(p.readAllStandardOutput().contains("history\t14\t")) << "the past exam is test 14";
    }
    const QString html = QString::fromUtf8(support::readFile(tmp.path() + QStringLiteral("/stats-demo/report.html")));
    EXPECT_TRUE(html.contains(QStringLiteral("Учтено попыток: 40. Вопросов показано: 8.")));
    EXPECT_EQ(count(html, QStringLiteral("class=\"bar facility")), 8);
    // The chart the README shows: question 1 (facility 100) and question 5 (guessed) weak.
    EXPECT_EQ(count(html, QStringLiteral("class=\"question-row weak\"")), 2);
}

}  // namespace
