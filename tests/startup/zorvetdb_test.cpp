// The data-directory tool zorvet-db (run as a program) and the builder's store format.
#include "startup/scrambler.h"
#include "store/codes.h"
#include "support/fixture.h"
#include "zorvet-db/builder.h"
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Tests the zorvet-db program from outside and the builder code from inside. tool starts the built
// program with arguments and optional input and packs exit status, output and errors into a
// ToolRun, which the tests read through lines and field. The account and password printed by
// create feed the later install and sql calls in the same temporary directory. The last test calls
// builder::Writer directly and reads the rows back with plain SQL, to pin the stored form of
// dates, times, flags and nulls.
struct ToolRun {
    int code = -1;
    QString out, err;
    QStringList lines() const { return out.split(u'\n', Qt::SkipEmptyParts); }
    // The value of a "name<TAB>value" line of the output.
    QString field(const QString& name) const {
        // The first matching line wins. For "account" the cut is at 7 + 1 = 8 characters, past the
        // name and the tab. An absent name gives an empty string, which the demo test relies on.
        for (const QString& l : lines())
            if (l.startsWith(name + u'\t')) return l.mid(name.size() + 1);
        return {};
    }
};

ToolRun tool(const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(support::buildPath(QStringLiteral("zorvet-db")), args);
    EXPECT_TRUE(p.waitForStarted(10000)) << support::buildPath(QStringLiteral("zorvet-db")).toStdString();
    p.write(input);
    // Signals the end of the input; a command that reads the password from standard input could
    // otherwise wait for more.
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    ToolRun r;
    // A crashed process has no meaningful exit code, so it is recorded as -1, a status no test
    // here expects.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QMap<QString, QString> iniValues(const QString& path) {
    QMap<QString, QString> m;
    // Only the first "=" separates: a line A=b=c gives the key A and the value b=c, so a scrambled
    // password may contain the sign.
    for (const QString& l :
         QString::fromUtf8(support::readFile(path)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        m.insert(l.section(u'=', 0, 0), l.section(u'=', 1));
    return m;
}

TEST(ZorvetDb, ScrambleAndDescrambleRoundTrip) {
    for (const QString& password :
         {QStringLiteral("secret"), QStringLiteral("Пароль-1"), QStringLiteral("ёжик в тумане")}) {
        const ToolRun s = tool({"scramble", "--key", "Qwertyui", "--start", "-1234", password});
        ASSERT_EQ(s.code, 0) << s.err.toStdString();
        const QString stored = s.out.trimmed();
        // The program has to give the same text as the library function; a round trip alone would
        // also pass if both commands shared a mistake.
        EXPECT_EQ(stored, scrambler::scramble(QStringLiteral("Qwertyui"), -1234, password));
        const ToolRun d = tool({"descramble", "--key", "Qwertyui", "--start", "-1234", stored});
        ASSERT_EQ(d.code, 0);
        EXPECT_EQ(d.out, password + u'\n');
    }
    // A text the scrambler cannot take gives status 1, while a start argument that is not negative
    // and an unknown command give status 2.
    EXPECT_EQ(tool({"scramble", "--key", "Qwertyui", "--start", "-1", "日本"}).code, 1);
    EXPECT_EQ(tool({"scramble", "--key", "Qwertyui", "--start", "5", "x"}).code, 2);
    EXPECT_EQ(tool({"frobnicate"}).code, 2);
}

TEST(ZorvetDb, CreateInstallAndSql) {
    QTemporaryDir tmp;
    // The data directory has a Cyrillic name, so its path carries non-ASCII text through the
    // arguments and the ini files. The test makes neither directory; that is left to the tool.
    const QString dir = tmp.path() + "/данные", exe = tmp.path() + "/exe";
    const ToolRun c = tool({"create", dir, "--journal", "delete"});
    ASSERT_EQ(c.code, 0) << c.err.toStdString();
    const QString account = c.field("account"), password = c.field("password");
    EXPECT_TRUE(QRegularExpression("^[a-z]{11}$").match(account).hasMatch()) << account.toStdString();
    EXPECT_GE(password.size(), 12);
    for (const char* f : {"test32.mdb", "otveti.mdb", "voprpici.mdb", "velmor32.mdw"})
        EXPECT_TRUE(QFileInfo::exists(dir + "/" + f)) << f;

    // A password the workgroup file refuses is an error, and nothing is written.
    const ToolRun bad = tool({"install", exe, dir, "--password", "wrong"});
    EXPECT_EQ(bad.code, 1);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("3029"))) << bad.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(exe + "/zorvconf.ini"));

    // The password from the standard input; key and start generated.
    const ToolRun inst = tool({"install", exe, dir}, (password + "\n").toUtf8());
    ASSERT_EQ(inst.code, 0) << inst.err.toStdString();
    const auto conf = iniValues(exe + "/zorvconf.ini");
    // keys() comes sorted from the QMap, so the list is alphabetical whatever the order in the
    // file, and an extra or missing key fails.
    EXPECT_EQ(conf.keys(), (QStringList{"DSN", "DSN1", "DSN2", "PASSWORDBASE", "PATHPICTURE", "SYSTEMDATABASE"}));
    EXPECT_EQ(conf["DSN"], dir + "/test32.mdb");
    EXPECT_EQ(conf["DSN1"], dir + "/otveti.mdb");
    EXPECT_EQ(conf["DSN2"], dir + "/voprpici.mdb");
    EXPECT_EQ(conf["PATHPICTURE"], dir);
    EXPECT_EQ(conf["SYSTEMDATABASE"], dir + "/velmor32.mdw");
    const auto settings = iniValues(exe + "/zorvinst.ini");
    EXPECT_TRUE(QRegularExpression("^[A-Za-z]{8}$").match(settings["SCRAMBLEKEY"]).hasMatch());
    EXPECT_LT(settings["SEEDSTART"].toInt(), 0);
    EXPECT_EQ(settings["ACCOUNT"], account);
    // Ties the two files together: key and start from zorvinst.ini have to turn PASSWORDBASE from
    // zorvconf.ini back into the password that create printed.
    EXPECT_EQ(scrambler::descramble(settings["SCRAMBLEKEY"], settings["SEEDSTART"].toInt(), conf["PASSWORDBASE"]),
              password);

    // sql signs on with the installation that names this workgroup file, or with --password.
    const ToolRun q =
        tool({"sql", dir + "/test32.mdb", "select prerivan, text from prertext where prerivan >= ? order by prerivan",
              "3", "--exedir", exe});
    ASSERT_EQ(q.code, 0) << q.err.toStdString();
    ASSERT_GE(q.lines().size(), 3);
    EXPECT_EQ(q.lines()[0], QStringLiteral("prerivan\ttext"));
    EXPECT_TRUE(q.lines()[1].startsWith(QStringLiteral("3\t")));
    EXPECT_TRUE(q.lines()[2].startsWith(QStringLiteral("4\t")));

    // The value holds a quote, a semicolon and two dashes. It goes in through the ? and so must
    // arrive unchanged as data, which the select afterwards confirms.
    const ToolRun ins = tool({"sql", dir + "/test32.mdb", "insert into groupi (groupid, groupname) values (7, ?)",
                              "O'Brien; --", "--password", password});
    ASSERT_EQ(ins.code, 0) << ins.err.toStdString();
    EXPECT_EQ(ins.lines(), (QStringList{"changed", "1"}));
    const ToolRun back =
        tool({"sql", dir + "/test32.mdb", "select groupname from groupi where groupid = 7", "--password", password});
    EXPECT_EQ(back.lines().value(1), QStringLiteral("O'Brien; --"));

    // Engine errors: number and text, exit status 1.
    const QRegularExpression engineError("^Ошибка \\d+ : .+");
    const ToolRun wrong = tool({"sql", dir + "/test32.mdb", "select * from groupi", "--password", "nope"});
    EXPECT_EQ(wrong.code, 1);
    EXPECT_TRUE(wrong.err.startsWith(QStringLiteral("Ошибка 3029 : "))) << wrong.err.toStdString();
    const ToolRun syntax = tool({"sql", dir + "/test32.mdb", "select from where", "--password", password});
    EXPECT_EQ(syntax.code, 1);
    EXPECT_TRUE(engineError.match(syntax.err).hasMatch()) << syntax.err.toStdString();
}

TEST(ZorvetDb, DemoHasGroupsExamineesAndEveryAnswerKindOpenNow) {
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/demo";
    const ToolRun d = tool({"demo", dir, "--account", "demoaccount", "--password", "демо-пароль"});
    ASSERT_EQ(d.code, 0) << d.err.toStdString();
    EXPECT_TRUE(d.field("password").isEmpty());  // a given password is not printed
    // Runs one statement on the demo data and returns the rows without the header line. A failed
    // call is reported with its statement but does not stop the test.
    auto sql = [&](const QString& statement, const QStringList& values = {}) {
        QStringList args{"sql", dir + "/test32.mdb", statement};
        args << values << QStringList{"--password", "демо-пароль"};
        const ToolRun r = tool(args);
        EXPECT_EQ(r.code, 0) << statement.toStdString() << ": " << r.err.toStdString();
        return r.lines().mid(1);
    };
    EXPECT_TRUE(sql("select groupname from groupi").contains(QStringLiteral("гости")));
    const QStringList perGroup = sql("select groupid, count (*) from polsovateli group by groupid");
    EXPECT_GE(perGroup.size(), 3);
    for (int kind = 1; kind <= 5; ++kind)
        EXPECT_NE(sql("select count (*) from voprosi where tipotvet = ?", {QString::number(kind)}).value(0), "0")
            << kind;

    // Every option of every test reaches the test screen through its option query, which joins
    // each option with its right-column row.
    const QStringList tests = sql("select scenarioid from scenarii");
    ASSERT_GE(tests.size(), 5);
    for (const QString& id : tests) {
        const QString all =
            sql("select count (*) from vopr_alotveti, voprosi where voprosi.voprosid=vopr_alotveti.voprosid "
                "and voprosi.scenarioID=" +
                id)
                .value(0);
        // The inner joins drop an option without its alotveti or sootveti row, and pometka=True
        // drops unmarked questions. With 20 options and one such loss the query gives 19 rows, the
        // sizes differ and loaded becomes "differs", which fails the comparison.
        const QString loaded =
            sql("select vopr_alotveti.voprosid, alotveti.alotvet, sootveti.sootvet, alotveti.alnum, sootveti.sonum, "
                "vopr_alotveti.pornomer, vopr_alotveti.blok, vopr_alotveti.pravilnost from vopr_alotveti , voprosi , "
                "alotveti, sootveti where alotveti.alotvetid=vopr_alotveti.alotvetid and "
                "sootveti.sootvetid=vopr_alotveti.sootvetid and  voprosi.voprosid=vopr_alotveti.voprosid  and "
                "voprosi.scenarioID=" +
                id + " and voprosi.pometka=True order by voprosi.voprosid, alotveti.alnum")
                        .size() == all.toInt()
                ? all
                : QStringLiteral("differs");
        EXPECT_EQ(loaded, all) << "test " << id.toStdString();
    }
    // Every test is open to every group now.
    const QString groups = sql("select count (*) from groupi").value(0);
    const QString open = sql("select count (*) from prava_scen where date1 <= Now and date2 >= Now").value(0);
    // One right for each pair of group and test: 3 groups and 5 tests, for instance, need 15 rows
    // whose period holds the present moment.
    EXPECT_EQ(open.toInt(), groups.toInt() * tests.size());
}

TEST(Builder, RowsAreWrittenInTheStoreFormat) {
    support::Env env;
    builder::Writer& w = env.w();
    builder::TestSpec t;
    t.scenario = QStringLiteral("Формат");
    t.datesozd = QDate(2026, 1, 15);
    t.timescen = QTime(0, 45, 0);
    t.naprav = true;
    t.nullDisciplina = true;
    const int sid = w.test(t);
    const int gid = w.group(QStringLiteral("гости"));
    w.right(sid, gid, QDateTime(QDate(2026, 12, 21), QTime(9, 5, 7)), QDateTime(QDate(2027, 12, 22), QTime(10, 0, 0)));
    const int uid = w.user(gid, QStringLiteral("Гость"), {}, {}, {}, true);
    builder::QuestionSpec q =
        builder::question(1, QStringLiteral("?"), {builder::option(QStringLiteral("да"), 1, true, 2)});
    q.timevopr = QTime(0, 0, 10);
    const int qid = w.question(sid, q);

    // typeof shows the storage class SQLite used, which the value alone would hide: dates have to
    // be text and flags integers, here 1 for naprav.
    const auto s = w.select("test",
                            "select datesozd, typeof(datesozd), timescen, naprav, typeof(naprav), indik, disciplinaid "
                            "from scenarii where scenarioid = ?",
                            {sid});
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s[0][0].toString(), QStringLiteral("2026-01-15"));
    EXPECT_EQ(s[0][1].toString(), QStringLiteral("text"));
    EXPECT_EQ(s[0][2].toString(), QStringLiteral("00:45:00"));
    EXPECT_EQ(s[0][3].toLongLong(), 1);
    EXPECT_EQ(s[0][4].toString(), QStringLiteral("integer"));
    EXPECT_EQ(s[0][5].toLongLong(), 0);
    // An invalid QVariant stands for NULL, as asked for with nullDisciplina; 0 or an empty text
    // would be valid.
    EXPECT_FALSE(s[0][6].isValid());
    const auto r = w.select("test", "select date1, date2 from prava_scen");
    // Single-digit hours and minutes are padded with zeros, 9:05:07 to 09:05:07, so that comparing
    // the texts also orders the moments.
    EXPECT_EQ(r[0][0].toString(), QStringLiteral("2026-12-21 09:05:07"));
    EXPECT_EQ(r[0][1].toString(), QStringLiteral("2027-12-22 10:00:00"));
    EXPECT_FALSE(w.select("test", "select parol from polsovateli where polsovatelid = ?", {uid})[0][0].isValid());
    const auto v = w.select("test", "select timevopr, pometka, numvopr from voprosi where voprosid = ?", {qid});
    EXPECT_EQ(v[0][0].toString(), QStringLiteral("00:00:10"));
    EXPECT_EQ(v[0][1].toLongLong(), 1);
    EXPECT_EQ(v[0][2].toLongLong(), 1);
    // Attempts get their key from the store.
    const qint64 oprosid = w.insert("test", "oprosi",
                                    {{"scenarioid", sid},
                                     {"polsovatelid", uid},
                                     {"datebegin", QDate(2026, 12, 22)},
                                     {"timebegin", QTime(10, 0, 0)},
                                     {"prerivan", prerivan::InProgress},
                                     {"procent", 66.66667f}});
    const auto o = w.select("test", "select datebegin, timebegin, procent from oprosi where oprosid = ?", {oprosid});
    EXPECT_EQ(o[0][0].toString(), QStringLiteral("2026-12-22"));
    EXPECT_EQ(o[0][1].toString(), QStringLiteral("10:00:00"));
    // A float widened to double keeps its own rounding, so the expected value goes through float
    // as well; the double 66.66667 would not be equal.
    EXPECT_EQ(o[0][2].toDouble(), double(66.66667f));
}

}  // namespace
