// The administration commands (the rows of the "Admin" section of the command table,
// commands.cpp): their arguments checked and their results printed over admin.h.
#include "platform/error.h"
#include "platform/formats.h"
#include "startup/installation.h"
#include "stats/gather.h"
#include "stats/report.h"
#include "stats/tables.h"
#include "store/codes.h"
#include "zorvet-db/admin.h"
#include "zorvet-db/commands.h"
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTextStream>

namespace cli {

using namespace admin;

namespace {

// Signs on (cli::signOn) to DIR's workgroup file, or to the server of --server, and opens the
// databases.
Data signOnAndOpen(const QString& dirArg, const Args& a) {
    // With --server the DIR argument is not read here, although the commands still require it
    // among their positional arguments. The empty workgroup and the empty directory stand for the
    // server's case in signOn and open.
    if (a.has(QStringLiteral("server"))) {
        signOn(a, QString());
        return open(QString());  // the schemas test32, otveti, voprpici
    }
    const QString dir = QFileInfo(dirArg).absoluteFilePath();
    // The workgroup file is needed before any database can be opened, so a DIR without one ends
    // here with an error naming the directory instead of a failed sign-on.
    const QString workgroup = fileIn(dir, QStringLiteral("VELMOR32.MDW"));
    if (workgroup.isEmpty()) throw platform::Error(0, QStringLiteral("No VELMOR32.MDW in ") + dir);
    // Sign-on comes before open, because open works through the engine's default workspace and
    // expects it to be signed on already.
    signOn(a, workgroup);
    return open(dir);
}

// Turns the value of --tipcon into its code: first as one of the words, matched exactly and in
// lower case, then as a number. "pass" gives tipcon::PassFail; "Pass" is not in the map, fails
// toInt as well and ends in the usage error.
int tipconOf(const QString& s) {
    static const QMap<QString, int> words{{"mark", tipcon::Mark},
                                          {"pass", tipcon::PassFail},
                                          {"rating", tipcon::Rating},
                                          {"positive", tipcon::RatingPositive},
                                          {"squares", tipcon::RatingSquares}};
    if (words.contains(s)) return words.value(s);
    bool ok = false;
    const int v = s.toInt(&ok);
    // ok has to be tested besides the range: toInt returns 0 for text that is no number, and 0 is
    // itself an accepted code.
    if (!ok || v < tipcon::Mark || v > tipcon::RatingSquares)
        throw UsageError{QStringLiteral("--tipcon must be mark, pass, rating, positive, squares or 0..4")};
    return v;
}

// The installation's choice of how examinee passwords are stored (as typed unless it says so).
passwords::Storage passwordStorage(const Args& a) {
    // read runs before passwordStorage is looked at, since the condition of ?: is evaluated first.
    // When it returns false, the passwords are stored as typed.
    Installation inst;
    return inst.read(installationDirectory(a) + QStringLiteral("/zorvinst.ini")) ? inst.passwordStorage
                                                                                 : passwords::Storage::Plain;
}

// Reads one option as a date with time and names that option in the usage error. runGrant checks
// that the option is present before calling this, so the message is about its form.
QDateTime dateTimeOption(const Args& a, const QString& name) {
    bool ok = false;
    const QDateTime dt = parseDateTime(a.value(name), &ok);
    if (!ok) throw UsageError{QStringLiteral("--%1 must be \"DD.MM.YYYY HH:MM\"").arg(name)};
    return dt;
}

// Takes --test as a positive id. Zero is refused on purpose: in ResultFilter a test of 0 means any
// test, so letting "--test 0" through would widen a results run to the whole directory.
qint64 idOption(const Args& a) {
    bool ok = false;
    const qint64 id = a.value(QStringLiteral("test")).toLongLong(&ok);
    if (!ok || id <= 0) throw UsageError{QStringLiteral("--test must be a test's id (see zorvet-db tests)")};
    return id;
}

// The count of marked questions of each kind, "1: a, 2: b, ...".
QString kindCounts(const TestLine& t) {
    QStringList kinds;
    // Kinds are numbered from 1, so kinds[0] stays out of the text. A kind without questions is
    // still listed, as "2: 0", which keeps the positions the same for every test.
    for (int k = 1; k <= tipotvet::Count; ++k) kinds << QStringLiteral("%1: %2").arg(k).arg(t.kinds[k]);
    return kinds.join(QStringLiteral(", "));
}

// The statistics' table as the results' writers take it.
Table asTable(const stats::Table& t) { return Table{t.header, t.rows, t.numeric}; }

}  // namespace

// Checks the options, reads and parses the bank, and signs on after that, so a wrong option or a
// damaged bank never reaches the databases. Usage and platform errors are thrown to the caller; a
// bank that cannot be parsed is reported here and returns 1.
int runImport(const Args& a) {
    if (a.positional.size() != 2) throw UsageError{QStringLiteral("DIR and FILE expected")};
    ImportOptions o;
    o.test = a.value(QStringLiteral("test"));
    if (a.has(QStringLiteral("discipline"))) o.discipline = a.value(QStringLiteral("discipline"));
    if (a.has(QStringLiteral("tipcon"))) o.tipcon = tipconOf(a.value(QStringLiteral("tipcon")));
    // An explicit 0 is refused although ImportOptions uses 0 for "all questions"; to ask all of
    // them the option is left out.
    if (a.has(QStringLiteral("numvop"))) {
        bool ok = false;
        o.numvop = a.value(QStringLiteral("numvop")).toInt(&ok);
        if (!ok || o.numvop < 1) throw UsageError{QStringLiteral("--numvop must be a whole number above 0")};
    }
    if (a.has(QStringLiteral("limscen"))) {
        const QString v = a.value(QStringLiteral("limscen"));
        // The duration is held as a time of day, so it must be below 24 hours: "1:30" is an hour
        // and a half, and "0:45:30" fails the first pattern and is taken by the second. Midnight
        // is refused below, as it would be a limit of no length, while an invalid QTime means no
        // limit.
        o.limscen = QTime::fromString(v, QStringLiteral("H:mm"));
        if (!o.limscen.isValid()) o.limscen = QTime::fromString(v, QStringLiteral("H:mm:ss"));
        if (!o.limscen.isValid() || o.limscen == QTime(0, 0))
            throw UsageError{QStringLiteral("--limscen must be a duration H:MM or H:MM:SS")};
    }
    if (a.has(QStringLiteral("criteria"))) {
        const QStringList c = a.value(QStringLiteral("criteria")).split(u'/');
        QVector<int> v;
        for (const QString& s : c) {
            bool ok = false;
            const int n = s.toInt(&ok);
            // A part that is no number from 0 to 100 empties v and leaves -1 as a mark that stays
            // to the end of the loop. For "50/x/85" v goes from [50] to [-1, 0] and then [-1, 0,
            // 85], and the check below finds the -1.
            if (!ok || n < 0 || n > 100) v.clear(), v << -1;
            v << n;
        }
        // The order of these tests matters. After a bad part v can be shorter than c ("50/70/x"
        // leaves [-1, 0]), so the -1 must be found before v[2] is read. Equal neighbours pass, as
        // in 50/50/85. The fourth number is held to 0..100 but not compared with the others.
        if ((c.size() != 3 && c.size() != 4) || v.contains(-1) || v[0] > v[1] || v[1] > v[2])
            throw UsageError{QStringLiteral("--criteria must be C3/C4/C5 or C3/C4/C5/PASS, percentages rising")};
        o.criteria3 = v[0];
        o.criteria4 = v[1];
        o.criteria5 = v[2];
        // Without a fourth part the pass mark equals the lowest bound: "50/70/85" gives 50,
        // "50/70/85/60" gives 60.
        o.criteriazachet = c.size() == 4 ? v[3] : v[0];
    }
    const QString file = a.positional[1];
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw platform::Error(0, QStringLiteral("cannot read ") + file + QStringLiteral(": ") + f.errorString());
    const QByteArray content = f.readAll();
    // completeBaseName drops just the last suffix, so "physics.part1.txt" gives the title
    // "physics.part1".
    o.fallbackTitle = QFileInfo(file).completeBaseName();
    o.comment = QStringLiteral("Импорт из ") + QFileInfo(file).fileName();
    // The whole file is read and checked before the data directory is touched.
    bank::Bank b;
    try {
        // The parser gets the bytes alone, so the file's name and suffix have no say in how the
        // bank is read; the format found is printed after the import.
        b = bank::readAny(content);
    } catch (const bank::Error& e) {
        err() << "zorvet-db: " << file << ": " << e.message() << "\nNothing was imported.\n" << Qt::flush;
        return 1;
    }
    Data d = signOnAndOpen(a.positional[0], a);
    // Printing starts after importBank has returned. If it throws, no "test" line appears for
    // tests that were not kept.
    const QVector<MadeTest> made = importBank(d, b, o);
    out() << "format\t" << b.format << "\n";
    for (const MadeTest& t : made) {
        QStringList kinds;
        for (int k = 1; k <= tipotvet::Count; ++k) kinds << QStringLiteral("kind %1: %2").arg(k).arg(t.kinds[k]);
        out() << "test\t" << t.id << "\t" << t.title << "\t" << t.questions() << " questions ("
              << kinds.join(QStringLiteral(", ")) << "; pictures: " << t.pictures << ")\n";
    }
    for (const bank::Report& r : b.reports) out() << r.line_() << "\n";
    out() << "summary\t" << b.summary() << "\n" << Qt::flush;
    return 0;
}

// Follows the order of runImport: the roster is parsed in full before signing on, so the message
// "Nothing was changed" holds for every parse error. A bad line returns 1.
int runRoster(const Args& a) {
    if (a.positional.size() != 2) throw UsageError{QStringLiteral("DIR and FILE.csv expected")};
    const QString file = a.positional[1];
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw platform::Error(0, QStringLiteral("cannot read ") + file + QStringLiteral(": ") + f.errorString());
    QVector<RosterLine> lines;
    try {
        lines = readRoster(f.readAll());
    } catch (const bank::Error& e) {
        err() << "zorvet-db: " << file << ": " << e.message() << "\nNothing was changed.\n" << Qt::flush;
        return 1;
    }
    Data d = signOnAndOpen(a.positional[0], a);
    // The storage choice comes from the installation's file, not from DIR, and applies to all the
    // passwords of this roster.
    const RosterResult r = importRoster(d, lines, passwordStorage(a));
    out() << "groups made\t" << r.groupsMade;
    // The names form a third column that is present only when groups were made.
    if (!r.groups.isEmpty()) out() << "\t" << r.groups.join(QStringLiteral(", "));
    out() << "\nexaminees added\t" << r.added << "\nexaminees updated\t" << r.updated << "\n" << Qt::flush;
    return 0;
}

// All four options are mandatory. Their presence is checked first, so a forgotten one is reported
// as needed and not as badly written. That the test and group exist, and that from is not after
// to, is left to grant, which throws once the databases are open.
int runGrant(const Args& a) {
    if (a.positional.size() != 1) throw UsageError{QStringLiteral("DIR expected")};
    for (const char* o : {"test", "group", "from", "to"})
        if (!a.has(QString::fromLatin1(o))) throw UsageError{QStringLiteral("--%1 is needed").arg(QLatin1String(o))};
    const qint64 id = idOption(a);
    const QDateTime from = dateTimeOption(a, QStringLiteral("from")), to = dateTimeOption(a, QStringLiteral("to"));
    Data d = signOnAndOpen(a.positional[0], a);
    grant(d, id, a.value(QStringLiteral("group")), from, to);
    // The period is echoed as it was typed, not as it was parsed.
    out() << "granted\t" << id << "\t" << a.value(QStringLiteral("group")) << "\t" << a.value(QStringLiteral("from"))
          << " – " << a.value(QStringLiteral("to")) << "\n"
          << Qt::flush;
    return 0;
}

int runTests(const Args& a) {
    if (a.positional.size() != 1) throw UsageError{QStringLiteral("DIR expected")};
    Data d = signOnAndOpen(a.positional[0], a);
    const platform::SystemFormats f;
    out() << "id\ttest\tdiscipline\tassessment\tquestions\tkinds\trights\n";
    // The questions column reads "marked of all", so "18 of 20" means that two questions of the
    // test are not marked.
    for (const TestLine& t : listTests(d, f))
        out() << t.id << "\t" << t.title << "\t" << t.discipline << "\t" << t.assessment << "\t" << t.marked << " of "
              << t.all << "\t" << kindCounts(t) << "\t"
              << (t.rights.isEmpty() ? QStringLiteral("none") : t.rights.join(QStringLiteral("; "))) << "\n";
    out() << Qt::flush;
    return 0;
}

// Checks the filter and the output options before signing on, then writes the table in the chosen
// format. Each of --test, --group, --from and --to narrows the result; a filter left at its
// default does not restrict it.
int runResults(const Args& a) {
    if (a.positional.size() != 1) throw UsageError{QStringLiteral("DIR expected")};
    ResultFilter f;
    if (a.has(QStringLiteral("test"))) f.test = idOption(a);
    f.group = a.value(QStringLiteral("group"));
    for (const char* o : {"from", "to"}) {
        // A bound that was not given stays an invalid QDate, which the filter takes as open on
        // that side.
        if (!a.has(QString::fromLatin1(o))) continue;
        bool ok = false;
        const QDate day = parseDate(a.value(QString::fromLatin1(o)), &ok);
        if (!ok) throw UsageError{QStringLiteral("--%1 must be DD.MM.YYYY").arg(QLatin1String(o))};
        (QByteArray(o) == "from" ? f.from : f.to) = day;
    }
    const QString format = a.has(QStringLiteral("format")) ? a.value(QStringLiteral("format")) : QStringLiteral("csv");
    if (format != u"csv" && format != u"xlsx") throw UsageError{QStringLiteral("--format must be csv or xlsx")};
    const QString output = a.has(QStringLiteral("output")) ? a.value(QStringLiteral("output")) : QStringLiteral("-");
    // A workbook is written to a named file only, and "-" stands for the standard output, which is
    // also the default. The check therefore catches a missing --output too.
    if (format == u"xlsx" && output == u"-") throw UsageError{QStringLiteral("--format xlsx needs --output FILE")};
    const bool withAnswers = a.flags.contains(QStringLiteral("answers"));
    Data d = signOnAndOpen(a.positional[0], a);
    int nul = 0;
    if (format == u"csv") {
        // A CSV file holds one table, so --answers replaces the attempts here. In a workbook it
        // adds a second sheet after them.
        const Table t = withAnswers ? answers(d, f) : attempts(d, f);
        nul = t.nulReplaced;
        writeCsv(output, t);
    } else {
        QVector<QPair<QString, Table>> sheets{{QStringLiteral("Попытки"), attempts(d, f)}};
        if (withAnswers) sheets.append({QStringLiteral("Ответы"), answers(d, f)});
        for (const auto& sheet : sheets) nul += sheet.second.nulReplaced;
        writeXlsx(output, sheets);
    }
    // On the standard error: the standard output may be the table itself.
    if (nul > 0)
        err() << "note\t" << nul
              << " texts held the character NUL, which a spreadsheet cuts a text at; it is written as "
              << QChar(kNulSign) << "\n"
              << Qt::flush;
    // Left out when the table went to the standard output, where this line would end up as an
    // extra row of it.
    if (output != u"-") out() << "written\t" << QFileInfo(output).absoluteFilePath() << "\n" << Qt::flush;
    return 0;
}

// Computes the statistics of one test; unlike in runResults, --test is mandatory. One report is
// gathered and then written as JSON, HTML, a single CSV table or a workbook of all three tables.
int runStats(const Args& a) {
    if (a.positional.size() != 1) throw UsageError{QStringLiteral("DIR expected")};
    if (!a.has(QStringLiteral("test"))) throw UsageError{QStringLiteral("--test is needed")};
    stats::Filter f;
    f.test = idOption(a);
    f.group = a.value(QStringLiteral("group"));
    f.allAttempts = a.flag(QStringLiteral("all-attempts"));
    for (const char* o : {"from", "to"}) {
        if (!a.has(QString::fromLatin1(o))) continue;
        bool ok = false;
        const QDate day = parseDate(a.value(QString::fromLatin1(o)), &ok);
        if (!ok) throw UsageError{QStringLiteral("--%1 must be DD.MM.YYYY").arg(QLatin1String(o))};
        (QByteArray(o) == "from" ? f.from : f.to) = day;
    }
    const QString format = a.has(QStringLiteral("format")) ? a.value(QStringLiteral("format")) : QStringLiteral("json");
    if (format != u"json" && format != u"csv" && format != u"xlsx" && format != u"html")
        throw UsageError{QStringLiteral("--format must be json, csv, xlsx or html")};
    const QString output = a.has(QStringLiteral("output")) ? a.value(QStringLiteral("output")) : QStringLiteral("-");
    if (format == u"xlsx" && output == u"-") throw UsageError{QStringLiteral("--format xlsx needs --output FILE")};
    static const QMap<QString, stats::TableKind> tables{{"test", stats::TableKind::Test},
                                                        {"questions", stats::TableKind::Questions},
                                                        {"options", stats::TableKind::Options}};
    const QString tableName =
        a.has(QStringLiteral("table")) ? a.value(QStringLiteral("table")) : QStringLiteral("questions");
    if (!tables.contains(tableName)) throw UsageError{QStringLiteral("--table must be test, questions or options")};
    // The default format is json, so --table given without --format csv is refused instead of
    // being ignored.
    if (a.has(QStringLiteral("table")) && format != u"csv")
        throw UsageError{QStringLiteral("--table goes with --format csv")};
    Data d = signOnAndOpen(a.positional[0], a);
    const stats::Report r = stats::gather(*d.test, *d.answers, f);
    if (format == u"json" || format == u"html") {
        const QByteArray bytes = format == u"json" ? stats::toJson(r) : stats::htmlReport(r);
        if (output == u"-") {
            // The finished bytes go out through a QFile opened on stdout, not through the text
            // stream of out(), which is meant for text and not for a ready byte array.
            QFile o;
            if (!o.open(stdout, QIODevice::WriteOnly) || o.write(bytes) != bytes.size())
                throw platform::Error(0, QStringLiteral("cannot write the output"));
            return 0;
        }
        QFile o(output);
        // QFile buffers what it is given, so a full disk may show only at flush; without that test
        // the command could report a file as written that is not complete.
        if (!o.open(QIODevice::WriteOnly | QIODevice::Truncate) || o.write(bytes) != bytes.size() || !o.flush())
            throw platform::Error(0, QStringLiteral("cannot write ") + output + QStringLiteral(": ") + o.errorString());
    } else if (format == u"csv") {
        // asTable carries over the header, the rows and the numeric flags; the notes stay empty.
        writeCsv(output, asTable(stats::table(r, tables.value(tableName))));
    } else {
        QVector<QPair<QString, Table>> sheets;
        // The order of this list is the order of the sheets in the workbook.
        for (stats::TableKind k : {stats::TableKind::Test, stats::TableKind::Questions, stats::TableKind::Options})
            sheets.append({stats::tableName(k), asTable(stats::table(r, k))});
        writeXlsx(output, sheets);
    }
    if (output != u"-") out() << "written\t" << QFileInfo(output).absoluteFilePath() << "\n" << Qt::flush;
    return 0;
}

}  // namespace cli
