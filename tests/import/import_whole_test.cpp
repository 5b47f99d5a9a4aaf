// An import is all or nothing across the question database and the picture database, and the
// command names what is wrong in a file and changes nothing.
#include "import/banks.h"
#include "load/faultvfs.h"
#include "platform/error.h"
#include "support/fixture.h"
#include "tool.h"
#include "zorvet-db/admin.h"
#include <QProcess>
#include <QRandomGenerator>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Every row of the tables an import writes, as text: equal texts, equal databases.
QString contents(support::Env& env) {
    // Each row becomes the table's name, a colon, its values each closed by "|", and a newline, so
    // a value that moved to another column, row or table changes the text. ORDER BY 1 sorts by the
    // first column, so the texts don't hang on the order in which SQLite happens to return rows.
    QString s;
    for (const char* t : {"disciplini", "scenarii", "voprosi", "alotveti", "sootveti", "vopr_alotveti"})
        for (const auto& row : env.w().select(QStringLiteral("test"),
                                              QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(QLatin1String(t)))) {
            s += QLatin1String(t) + u':';
            for (const QVariant& v : row) s += v.toString() + u'|';
            s += u'\n';
        }
    // The pictures sit in a database of their own and enter by question and length, which keeps
    // the image bytes out of a failure message.
    for (const auto& row : env.w().select(QStringLiteral("voprpici"),
                                          QStringLiteral("SELECT voprosid, length(voprpic) FROM voprpici ORDER BY 1")))
        s += QStringLiteral("voprpici:%1|%2\n").arg(row[0].toString(), row[1].toString());
    return s;
}

// Goes through the admin calls directly, without the command. The handle d lives only for this
// call, and an exception from opening, reading or importing passes straight to the caller.
QVector<admin::MadeTest> import(support::Env& env, const QByteArray& content) {
    admin::Data d = admin::open(env.dataDir());
    admin::ImportOptions o;
    o.fallbackTitle = QStringLiteral("Банк");
    return admin::importBank(d, bank::readAny(content), o);
}

// One test already there, so that "unchanged" means more than "empty".
void earlierTest(support::Env& env) {
    // The title is one that banks::moodleXml() also brings, so a later import has to find another
    // name for its own "Столицы".
    builder::TestSpec t;
    t.scenario = QStringLiteral("Столицы");
    const int id = env.w().test(t);
    builder::QuestionSpec q;
    q.vopros = QStringLiteral("Прежний вопрос");
    q.tipvopros = 2;
    q.options = {builder::option(QStringLiteral("да"), 1, true)};
    // The picture hangs on the id that question() returns. It gives voprpici its one row, which
    // the trigger below counts on: count(*) is already 1 when the first imported picture arrives.
    env.w().picture(env.w().question(id, q), banks::picturePng());
}

TEST(ImportWhole, AFailingWriteInEitherDatabaseLeavesBothUnchanged) {
    // Each round has its own environment, and the string serves three times: it picks the trigger,
    // names the database for DROP TRIGGER and labels a failure.
    for (const char* file : {"test", "voprpici"}) {
        support::Env env;
        earlierTest(env);
        const QString before = contents(env);
        // The seventh option row, or the first new picture, fails.
        if (QByteArray(file) == "test")
            env.w().exec(
                QStringLiteral("test"),
                QStringLiteral(
                    "CREATE TRIGGER fail BEFORE INSERT ON vopr_alotveti WHEN "
                    "(SELECT count(*) FROM vopr_alotveti) >= 7 BEGIN SELECT RAISE(ABORT, 'disk says no'); END"));
        else
            env.w().exec(QStringLiteral("voprpici"),
                         QStringLiteral(
                             "CREATE TRIGGER fail BEFORE INSERT ON voprpici WHEN (SELECT count(*) FROM voprpici) >= 1 "
                             "BEGIN SELECT RAISE(ABORT, 'disk says no'); END"));
        // RAISE(ABORT) undoes just the failing statement and leaves the transaction open, so rows
        // written before it would stay if the import didn't roll them back itself.
        EXPECT_THROW(import(env, banks::moodleXml()), platform::Error) << file;
        // Both databases are compared whichever one failed: a refused picture must also leave no
        // question rows behind.
        EXPECT_EQ(contents(env), before) << file;
        // Without the fault the same import goes through, and its titles step aside.
        env.w().exec(QString::fromLatin1(file), QStringLiteral("DROP TRIGGER fail"));
        // The same bytes now import, which shows that the exception above came from the trigger
        // and not from reading the bank.
        const auto made = import(env, banks::moodleXml());
        // An ASSERT, because made[0] below would be out of range on an empty result.
        ASSERT_EQ(made.size(), 8);
        EXPECT_EQ(made[0].title, QStringLiteral("География/Столицы"));
        EXPECT_EQ(made[0].pictures, 1);
        // Guards the comparison above: if contents() missed what an import writes, "unchanged"
        // would prove nothing.
        EXPECT_NE(contents(env), before);
    }
}

// The picture database commits first; when the question database's commit then fails, the
// pictures are taken out again.
TEST(ImportWhole, ACommitThatFailsAfterThePicturesCommittedTakesThemOut) {
    // SQLite picks the VFS when a connection opens, so the fault layer goes in before the fixture
    // opens its databases.
    faultvfs::install();
    support::Env env;
    earlierTest(env);
    const QString before = contents(env);
    // Set after earlierTest(), whose own commits must succeed. It names the write-ahead log of the
    // question database alone, so the picture database can still commit.
    faultvfs::fail(faultvfs::Op::Sync, QStringLiteral("test32.mdb-wal"), SQLITE_IOERR_FSYNC);
    EXPECT_THROW(import(env, banks::moodleXml()), platform::Error);
    const int faults = faultvfs::faults();
    faultvfs::clear();
    // Without this, an exception for some other reason would pass for the failed sync.
    EXPECT_GT(faults, 0);
    EXPECT_EQ(contents(env), before);
}

// A bank of questions that each carry a picture (and its alternative text), so that the picture
// database has many rows to commit before the question database.
QByteArray picturedBank(int questions) {
    QString x = QStringLiteral("<?xml version=\"1.0\"?>\n<quiz>\n");
    const QString pic = QString::fromLatin1(banks::picturePng().toBase64());
    for (int i = 1; i <= questions; ++i)
        x += QStringLiteral(
                 "<question type=\"truefalse\"><name><text>В%1</text></name><questiontext format=\"html\">"
                 "<text><![CDATA[Верно %1? <img src=\"@@PLUGINFILE@@/p%1.png\" alt=\"Схема %1\">]]></text>"
                 "<file name=\"p%1.png\" encoding=\"base64\">%2</file></questiontext>"
                 "<answer fraction=\"100\"><text>true</text></answer><answer fraction=\"0\"><text>false"
                 "</text></answer></question>\n")
                 .arg(i)
                 .arg(pic);
    return (x + QStringLiteral("</quiz>\n")).toUtf8();
}

QString marksAndTexts(support::Env& env) {
    QString s;
    for (const char* t : {"zorvet_import", "zorvet_picture"})
        for (const auto& row : env.w().select(QStringLiteral("voprpici"),
                                              QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(QLatin1String(t)))) {
            s += QLatin1String(t) + u':';
            for (const QVariant& v : row) s += v.toString() + u'|';
            s += u'\n';
        }
    return s;
}

// An import killed at any moment (here: right after its k-th write to either file, the process
// ending at once as if killed) leaves both files as they were or wholly imported once the next
// command has opened the directory: no picture without its question, no mark left.
TEST(ImportWhole, KilledAtAnyMomentLeavesBothFilesAsTheyWereOrWhollyImported) {
    faultvfs::install();
    const QByteArray content = picturedBank(6);
    // The whole import's contents, and how many writes it makes.
    QString whole;
    int writes = 0;
    {
        support::Env env;
        earlierTest(env);
        faultvfs::count(faultvfs::Op::Write, QStringLiteral(".mdb"));
        import(env, content);
        writes = faultvfs::calls();
        faultvfs::clear();
        whole = contents(env);
        EXPECT_EQ(marksAndTexts(env).count(QStringLiteral("zorvet_import:")), 0);
        EXPECT_EQ(marksAndTexts(env).count(QStringLiteral("zorvet_picture:")), 6);
    }
    ASSERT_GT(writes, 10);
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator rnd(seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << writes << " writes");
    int untouched = 0, imported = 0, leftOver = 0;
    for (int kill = 0; kill < 16; ++kill) {
        const int k = 1 + int(rnd.bounded(quint32(writes)));
        support::Env env;
        earlierTest(env);
        const QString before = contents(env);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            faultvfs::crashAfter(faultvfs::Op::Write, QStringLiteral(".mdb"), k);
            try {
                import(env, content);
            } catch (...) {
                ::_exit(3);
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 77) << "write " << k << " of " << writes;
        // Left as the kill left it: marks stand when the pictures committed and the questions
        // did not (or the marks' own removal did not).
        if (marksAndTexts(env).contains(QStringLiteral("zorvet_import:"))) ++leftOver;
        admin::open(env.dataDir());  // the next command sweeps
        const QString after = contents(env);
        EXPECT_TRUE(after == before || after == whole) << "killed after write " << k << ":\n" << after.toStdString();
        const QString own = marksAndTexts(env);
        EXPECT_FALSE(own.contains(QStringLiteral("zorvet_import:"))) << "write " << k << ": " << own.toStdString();
        EXPECT_EQ(own.count(QStringLiteral("zorvet_picture:")), after == whole ? 6 : 0) << own.toStdString();
        (after == before ? untouched : imported)++;
    }
    std::printf("kills: %d left the files untouched, %d wholly imported, %d left marks to sweep\n", untouched, imported,
                leftOver);
}

using importtest::tool;
using importtest::ToolRun;

TEST(ImportWhole, TheCommandPrintsWhatItMadeAndAWrongFileChangesNothing) {
    support::Env env;
    const QString xml = env.tmp.path() + QStringLiteral("/bank.xml");
    support::writeFile(xml, banks::moodleXml());
    const QStringList signOn{QStringLiteral("--account"), env.options.account, QStringLiteral("--password"),
                             env.options.password};

    ToolRun r = tool(QStringList{"import", env.dataDir(), xml, "--tipcon", "rating", "--numvop", "1", "--limscen",
                                 "0:30", "--criteria", "40/60/80/55", "--discipline", "География"} +
                     signOn);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.value(0), QStringLiteral("format\tmoodle-xml"));
    EXPECT_EQ(
        lines.value(1),
        QStringLiteral(
            "test\t1\tСтолицы\t1 questions (kind 1: 1, kind 2: 0, kind 3: 0, kind 4: 0, kind 5: 0; pictures: 1)"));
    EXPECT_EQ(lines.filter(QStringLiteral("skipped\t")).size(), 4);
    EXPECT_EQ(lines.last(), QStringLiteral("summary\t8 questions taken, 4 skipped (of them cloze: 1)"));
    EXPECT_EQ(lines.filter(QStringLiteral("dropped\t")).size(), 3);
    EXPECT_EQ(env.w()
                  .select(QStringLiteral("test"),
                          QStringLiteral(
                              "SELECT tipcon, numvop, porvoprosov, limscen, timescen, criteria3, criteria4, criteria5, "
                              "criteriazachet, disciplina FROM scenarii JOIN disciplini USING (disciplinaid) "
                              "WHERE scenarioid = 1"))
                  .value(0),
              (QVector<QVariant>{qint64(2), qint64(1), qint64(1), qint64(1), QStringLiteral("00:30:00"), qint64(40),
                                 qint64(60), qint64(80), qint64(55), QStringLiteral("География")}));

    // One test of every question with --test; the titles of the second import step aside.
    r = tool(QStringList{"import", env.dataDir(), xml, "--test", "Всё вместе"} + signOn);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral(
        "test\t9\tВсё вместе\t8 questions (kind 1: 2, kind 2: 1, kind 3: 3, kind 4: 1, kind 5: 1; pictures: 1)")))
        << r.out.toStdString();
    r = tool(QStringList{"import", env.dataDir(), xml} + signOn);
    ASSERT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.contains(QStringLiteral("\tГеография/Столицы\t")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("\tIota/Kappa\t")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("\tLambda/Kappa (2)\t")));

    // A file with an error in its last question: named, and nothing written.
    const QString before = contents(env);
    const QString gift = env.tmp.path() + QStringLiteral("/bank.gift");
    support::writeFile(gift, (banks::gift() + QStringLiteral("\n::Сломанный::Вопрос {=да ~нет\n")).toUtf8());
    r = tool(QStringList{"import", env.dataDir(), gift} + signOn);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(
        r.err.contains(QStringLiteral("question 12 «Сломанный», line 52: an answer block without its closing \"}\"")))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Nothing was imported.")));
    EXPECT_EQ(contents(env), before);
    // Bad usage and a refused password.
    EXPECT_EQ(tool(QStringList{"import", env.dataDir(), xml, "--tipcon", "lots"} + signOn).code, 2);
    r = tool({"import", env.dataDir(), xml, "--password", "нет"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Ошибка 3029"))) << r.err.toStdString();
    EXPECT_EQ(contents(env), before);
}

}  // namespace
