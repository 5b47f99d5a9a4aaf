// The administration commands' parsing, sign-on and printing.
#include "zorvet-db/admin_cli.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/formats.h"
#include "startup/clszorvconf.h"
#include "startup/installation.h"
#include "startup/scrambler.h"
#include "stats/gather.h"
#include "stats/report.h"
#include "stats/tables.h"
#include "store/codes.h"
#include "store/engine.h"
#include "store/workgroup.h"
#include "zorvet-db/admin.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTextStream>

namespace admin {

const char* const kUsage =
    "  zorvet-db import DIR FILE [--test TITLE] [--discipline NAME] [--tipcon KIND] [--numvop N]\n"
    "                   [--limscen H:MM] [--criteria C3/C4/C5[/PASS]] [SIGN-ON]\n"
    "  zorvet-db roster DIR FILE.csv [SIGN-ON]\n"
    "  zorvet-db grant DIR --test ID --group NAME --from \"DD.MM.YYYY HH:MM\" --to \"DD.MM.YYYY HH:MM\" [SIGN-ON]\n"
    "  zorvet-db tests DIR [SIGN-ON]\n"
    "  zorvet-db results DIR [--test ID] [--group NAME] [--from DATE] [--to DATE] [--format csv|xlsx]\n"
    "                    [--answers] [--output FILE] [SIGN-ON]\n"
    "  zorvet-db stats DIR --test ID [--all-attempts] [--from DATE] [--to DATE] [--group NAME]\n"
    "                  [--format json|csv|xlsx|html] [--table test|questions|options] [--output FILE] [SIGN-ON]\n"
    "  SIGN-ON: [--account NAME] [--password P] [--exedir DIR]\n"
    "  On a database server: --server CONNINFO in place of DIR (an administrator's login, who may\n"
    "  write the tests; the workstations' own login may not).\n"
    "\n"
    "import   puts a question bank (Moodle XML or GIFT, found from the content) in as tests: one\n"
    "         per category (named after its last part) unless --test names one. All questions\n"
    "         marked, random order, assessment by mark 50/70/85 unless the options say\n"
    "         otherwise (--tipcon mark|pass|rating|positive|squares or 0..4). Prints the tests\n"
    "         made, the questions of each kind, what was skipped or dropped. A file with an\n"
    "         error changes nothing.\n"
    "roster   puts groups and examinees in from a CSV file (UTF-8 or Windows-1251, \",\" or \";\"):\n"
    "         surname, first name, patronymic, group, password (optional).\n"
    "grant    opens a test to a group for a time.\n"
    "tests    lists the tests with their ids, kinds, question counts and rights.\n"
    "results  one row per attempt (or, with --answers, per answer) as CSV on the standard\n"
    "         output or into --output, or as an .xlsx workbook (--format xlsx needs --output).\n"
    "stats    the test's item statistics (facility, discrimination, internal consistency) over\n"
    "         its ended attempts, the first of each examinee unless --all-attempts: JSON for\n"
    "         programs, a CSV table (--table, by default questions), an .xlsx workbook, or\n"
    "         the report to read and print (html: one file, its charts inside).\n"
    "The commands sign on to the VELMOR32.MDW of DIR as the sql command does.\n";

QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}
QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

namespace {

struct Usage {
    QString text;
};

struct Args {
    QStringList positional;
    QMap<QString, QString> options;
    QStringList flags;
    bool has(const QString& k) const { return options.contains(k); }
    QString value(const QString& k) const { return options.value(k); }
};

const QStringList kSignOn{QStringLiteral("account"), QStringLiteral("password"), QStringLiteral("exedir"),
                          QStringLiteral("server")};

Args parse(const QStringList& argv, QStringList known, const QStringList& flags = {}) {
    known += kSignOn;
    Args a;
    bool end = false;
    for (int i = 0; i < argv.size(); ++i) {
        const QString& s = argv[i];
        if (!end && s == u"--") {
            end = true;
        } else if (!end && s.startsWith(u"--")) {
            const QString name = s.mid(2);
            if (flags.contains(name)) {
                a.flags << name;
                continue;
            }
            if (!known.contains(name)) throw Usage{QStringLiteral("unknown option ") + s};
            if (i + 1 >= argv.size()) throw Usage{QStringLiteral("option ") + s + QStringLiteral(" needs a value")};
            a.options.insert(name, argv[++i]);
        } else {
            a.positional << s;
        }
    }
    // On a server the commands name no directory: its place stays empty.
    if (a.has(QStringLiteral("server"))) a.positional.prepend(QString());
    return a;
}

QString fileIn(const QString& dir, const QString& upperName) {
    const QDir d(dir);
    for (const QString& f : d.entryList(QDir::Files | QDir::Hidden))
        if (f.toUpper() == upperName) return d.absoluteFilePath(f);
    return {};
}

// Signs the engine on to DIR's workgroup file: --account (default: the installation's, or the
// only account) with --password, or with the password of the installation in --exedir (default:
// the directory of zorvet-db) when it names that workgroup file. Then opens the databases.
Data signOnAndOpen(const QString& dirArg, const Args& a) {
    static platform::SystemClock clock;
    static platform::SystemFormats formats;
    store::DBEngine& engine = store::DBEngine::instance();
    engine.setClock(&clock);
    engine.setFormats(&formats);
    if (a.has(QStringLiteral("server"))) {
        // The server's login: --account and --password, the installation's when it names this
        // server, or else the connection string's own.
        QString account = a.value(QStringLiteral("account")), password = a.value(QStringLiteral("password"));
        if (!a.has(QStringLiteral("password"))) {
            const QString exeDir = a.has(QStringLiteral("exedir"))
                                       ? QFileInfo(a.value(QStringLiteral("exedir"))).absoluteFilePath()
                                       : Clszorvconf::directoryFor(QCoreApplication::applicationDirPath());
            Installation inst;
            Clszorvconf::setDirectory(exeDir);
            Clszorvconf c;
            if (inst.read(exeDir + QStringLiteral("/zorvinst.ini")) &&
                inst.server == a.value(QStringLiteral("server")) && c.readfromfile()) {
                if (account.isEmpty()) account = inst.account;
                password = scrambler::descramble(inst.scrambleKey, inst.startArgument, c.passwordbase());
            }
        }
        engine.setServer(a.value(QStringLiteral("server")));
        engine.setDefaultUser(account);
        engine.setDefaultPassword(password);
        return open(QString());  // the schemas test32, otveti, voprpici
    }
    engine.setServer(QString());
    const QString dir = QFileInfo(dirArg).absoluteFilePath();
    const QString workgroup = fileIn(dir, QStringLiteral("VELMOR32.MDW"));
    if (workgroup.isEmpty()) throw platform::Error(0, QStringLiteral("No VELMOR32.MDW in ") + dir);
    QString account = a.value(QStringLiteral("account"));
    QString password = a.value(QStringLiteral("password"));
    if (!a.has(QStringLiteral("password"))) {
        const QString exeDir = a.has(QStringLiteral("exedir"))
                                   ? QFileInfo(a.value(QStringLiteral("exedir"))).absoluteFilePath()
                                   : Clszorvconf::directoryFor(QCoreApplication::applicationDirPath());
        const QString conf = exeDir + QStringLiteral("/zorvconf.ini");
        if (!QFileInfo(conf).isFile())
            throw platform::Error(0, QStringLiteral("No password: give --password (no ") + conf + u')');
        Clszorvconf::setDirectory(exeDir);
        Clszorvconf c;
        c.readfromfile();
        Installation inst;
        QString error;
        if (!inst.read(&error))
            throw platform::Error(0, QStringLiteral("No password: give --password (") + error + u')');
        if (QFileInfo(c.systemdatabase()).canonicalFilePath() != QFileInfo(workgroup).canonicalFilePath())
            throw platform::Error(0, QStringLiteral("No password: give --password (") + conf +
                                         QStringLiteral(" names another workgroup file)"));
        if (account.isEmpty())
            account = inst.account;
        else if (inst.account != account)
            throw platform::Error(
                0, QStringLiteral("No password: give --password (the installation signs on as another account)"));
        password = scrambler::descramble(inst.scrambleKey, inst.startArgument, c.passwordbase());
    }
    if (account.isEmpty()) {
        const QStringList accounts = store::accountNames(workgroup);
        if (accounts.size() != 1)
            throw platform::Error(
                0, QStringLiteral("%1 has %2 accounts; name one with --account").arg(workgroup).arg(accounts.size()));
        account = accounts.first();
    }
    engine.setSystemDB(workgroup);
    engine.setDefaultUser(account);
    engine.setDefaultPassword(password);
    return open(dir);
}

int tipconOf(const QString& s) {
    static const QMap<QString, int> words{{"mark", tipcon::Mark},
                                          {"pass", tipcon::PassFail},
                                          {"rating", tipcon::Rating},
                                          {"positive", tipcon::RatingPositive},
                                          {"squares", tipcon::RatingSquares}};
    if (words.contains(s)) return words.value(s);
    bool ok = false;
    const int v = s.toInt(&ok);
    if (!ok || v < tipcon::Mark || v > tipcon::RatingSquares)
        throw Usage{QStringLiteral("--tipcon must be mark, pass, rating, positive, squares or 0..4")};
    return v;
}

int cmdImport(const QStringList& argv) {
    const Args a = parse(argv, {"test", "discipline", "tipcon", "numvop", "limscen", "criteria"});
    if (a.positional.size() != 2) throw Usage{QStringLiteral("DIR and FILE expected")};
    ImportOptions o;
    o.test = a.value(QStringLiteral("test"));
    if (a.has(QStringLiteral("discipline"))) o.discipline = a.value(QStringLiteral("discipline"));
    if (a.has(QStringLiteral("tipcon"))) o.tipcon = tipconOf(a.value(QStringLiteral("tipcon")));
    if (a.has(QStringLiteral("numvop"))) {
        bool ok = false;
        o.numvop = a.value(QStringLiteral("numvop")).toInt(&ok);
        if (!ok || o.numvop < 1) throw Usage{QStringLiteral("--numvop must be a whole number above 0")};
    }
    if (a.has(QStringLiteral("limscen"))) {
        const QString v = a.value(QStringLiteral("limscen"));
        o.limscen = QTime::fromString(v, QStringLiteral("H:mm"));
        if (!o.limscen.isValid()) o.limscen = QTime::fromString(v, QStringLiteral("H:mm:ss"));
        if (!o.limscen.isValid() || o.limscen == QTime(0, 0))
            throw Usage{QStringLiteral("--limscen must be a duration H:MM or H:MM:SS")};
    }
    if (a.has(QStringLiteral("criteria"))) {
        const QStringList c = a.value(QStringLiteral("criteria")).split(u'/');
        QVector<int> v;
        for (const QString& s : c) {
            bool ok = false;
            const int n = s.toInt(&ok);
            if (!ok || n < 0 || n > 100) v.clear(), v << -1;
            v << n;
        }
        if ((c.size() != 3 && c.size() != 4) || v.contains(-1) || v[0] > v[1] || v[1] > v[2])
            throw Usage{QStringLiteral("--criteria must be C3/C4/C5 or C3/C4/C5/PASS, percentages rising")};
        o.criteria3 = v[0];
        o.criteria4 = v[1];
        o.criteria5 = v[2];
        o.criteriazachet = c.size() == 4 ? v[3] : v[0];
    }
    const QString file = a.positional[1];
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw platform::Error(0, QStringLiteral("cannot read ") + file + QStringLiteral(": ") + f.errorString());
    const QByteArray content = f.readAll();
    o.fallbackTitle = QFileInfo(file).completeBaseName();
    o.comment = QStringLiteral("Импорт из ") + QFileInfo(file).fileName();
    // The whole file is read and checked before the data directory is touched.
    bank::Bank b;
    try {
        b = bank::readAny(content);
    } catch (const bank::Error& e) {
        err() << "zorvet-db: " << file << ": " << e.message() << "\nNothing was imported.\n" << Qt::flush;
        return 1;
    }
    Data d = signOnAndOpen(a.positional[0], a);
    const QVector<MadeTest> made = importBank(d, b, o);
    out() << "format\t" << b.format << "\n";
    for (const MadeTest& t : made) {
        out() << "test\t" << t.id << "\t" << t.title << "\t" << t.questions() << " questions (kind 1: " << t.kinds[1]
              << ", kind 2: " << t.kinds[2] << ", kind 3: " << t.kinds[3] << ", kind 4: " << t.kinds[4]
              << ", kind 5: " << t.kinds[5] << "; pictures: " << t.pictures << ")\n";
    }
    for (const bank::Report& r : b.reports) out() << r.line_() << "\n";
    out() << "summary\t" << b.summary() << "\n" << Qt::flush;
    return 0;
}

// The installation's choice of how examinee passwords are stored (as typed unless it says so).
passwords::Storage passwordStorage(const Args& a) {
    const QString exeDir = a.has(QStringLiteral("exedir"))
                               ? QFileInfo(a.value(QStringLiteral("exedir"))).absoluteFilePath()
                               : Clszorvconf::directoryFor(QCoreApplication::applicationDirPath());
    Installation inst;
    return inst.read(exeDir + QStringLiteral("/zorvinst.ini")) ? inst.passwordStorage : passwords::Storage::Plain;
}

int cmdRoster(const QStringList& argv) {
    const Args a = parse(argv, {});
    if (a.positional.size() != 2) throw Usage{QStringLiteral("DIR and FILE.csv expected")};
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
    const RosterResult r = importRoster(d, lines, passwordStorage(a));
    out() << "groups made\t" << r.groupsMade;
    if (!r.groups.isEmpty()) out() << "\t" << r.groups.join(QStringLiteral(", "));
    out() << "\nexaminees added\t" << r.added << "\nexaminees updated\t" << r.updated << "\n" << Qt::flush;
    return 0;
}

QDateTime dateTimeOption(const Args& a, const QString& name) {
    bool ok = false;
    const QDateTime dt = parseDateTime(a.value(name), &ok);
    if (!ok) throw Usage{QStringLiteral("--%1 must be \"DD.MM.YYYY HH:MM\"").arg(name)};
    return dt;
}

qint64 idOption(const Args& a) {
    bool ok = false;
    const qint64 id = a.value(QStringLiteral("test")).toLongLong(&ok);
    if (!ok || id <= 0) throw Usage{QStringLiteral("--test must be a test's id (see zorvet-db tests)")};
    return id;
}

int cmdGrant(const QStringList& argv) {
    const Args a = parse(argv, {"test", "group", "from", "to"});
    if (a.positional.size() != 1) throw Usage{QStringLiteral("DIR expected")};
    for (const char* o : {"test", "group", "from", "to"})
        if (!a.has(QString::fromLatin1(o))) throw Usage{QStringLiteral("--%1 is needed").arg(QLatin1String(o))};
    const qint64 id = idOption(a);
    const QDateTime from = dateTimeOption(a, QStringLiteral("from")), to = dateTimeOption(a, QStringLiteral("to"));
    Data d = signOnAndOpen(a.positional[0], a);
    grant(d, id, a.value(QStringLiteral("group")), from, to);
    out() << "granted\t" << id << "\t" << a.value(QStringLiteral("group")) << "\t" << a.value(QStringLiteral("from"))
          << " – " << a.value(QStringLiteral("to")) << "\n"
          << Qt::flush;
    return 0;
}

int cmdTests(const QStringList& argv) {
    const Args a = parse(argv, {});
    if (a.positional.size() != 1) throw Usage{QStringLiteral("DIR expected")};
    Data d = signOnAndOpen(a.positional[0], a);
    const platform::SystemFormats f;
    out() << "id\ttest\tdiscipline\tassessment\tquestions\tkinds\trights\n";
    for (const TestLine& t : listTests(d, f))
        out() << t.id << "\t" << t.title << "\t" << t.discipline << "\t" << t.assessment << "\t" << t.marked << " of "
              << t.all << "\t"
              << QStringLiteral("1: %1, 2: %2, 3: %3, 4: %4, 5: %5")
                     .arg(t.kinds[1])
                     .arg(t.kinds[2])
                     .arg(t.kinds[3])
                     .arg(t.kinds[4])
                     .arg(t.kinds[5])
              << "\t" << (t.rights.isEmpty() ? QStringLiteral("none") : t.rights.join(QStringLiteral("; "))) << "\n";
    out() << Qt::flush;
    return 0;
}

int cmdResults(const QStringList& argv) {
    const Args a = parse(argv, {"test", "group", "from", "to", "format", "output"}, {"answers"});
    if (a.positional.size() != 1) throw Usage{QStringLiteral("DIR expected")};
    ResultFilter f;
    if (a.has(QStringLiteral("test"))) f.test = idOption(a);
    f.group = a.value(QStringLiteral("group"));
    for (const char* o : {"from", "to"}) {
        if (!a.has(QString::fromLatin1(o))) continue;
        bool ok = false;
        const QDate day = parseDate(a.value(QString::fromLatin1(o)), &ok);
        if (!ok) throw Usage{QStringLiteral("--%1 must be DD.MM.YYYY").arg(QLatin1String(o))};
        (QByteArray(o) == "from" ? f.from : f.to) = day;
    }
    const QString format = a.has(QStringLiteral("format")) ? a.value(QStringLiteral("format")) : QStringLiteral("csv");
    if (format != u"csv" && format != u"xlsx") throw Usage{QStringLiteral("--format must be csv or xlsx")};
    const QString output = a.has(QStringLiteral("output")) ? a.value(QStringLiteral("output")) : QStringLiteral("-");
    if (format == u"xlsx" && output == u"-") throw Usage{QStringLiteral("--format xlsx needs --output FILE")};
    const bool withAnswers = a.flags.contains(QStringLiteral("answers"));
    Data d = signOnAndOpen(a.positional[0], a);
    int nul = 0;
    if (format == u"csv") {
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
    if (output != u"-") out() << "written\t" << QFileInfo(output).absoluteFilePath() << "\n" << Qt::flush;
    return 0;
}

// The statistics' table as the results' writers take it.
Table asTable(const stats::Table& t) { return Table{t.header, t.rows, t.numeric}; }

int cmdStats(const QStringList& argv) {
    const Args a = parse(argv, {"test", "group", "from", "to", "format", "table", "output"}, {"all-attempts"});
    if (a.positional.size() != 1) throw Usage{QStringLiteral("DIR expected")};
    if (!a.has(QStringLiteral("test"))) throw Usage{QStringLiteral("--test is needed")};
    stats::Filter f;
    f.test = idOption(a);
    f.group = a.value(QStringLiteral("group"));
    f.allAttempts = a.flags.contains(QStringLiteral("all-attempts"));
    for (const char* o : {"from", "to"}) {
        if (!a.has(QString::fromLatin1(o))) continue;
        bool ok = false;
        const QDate day = parseDate(a.value(QString::fromLatin1(o)), &ok);
        if (!ok) throw Usage{QStringLiteral("--%1 must be DD.MM.YYYY").arg(QLatin1String(o))};
        (QByteArray(o) == "from" ? f.from : f.to) = day;
    }
    const QString format = a.has(QStringLiteral("format")) ? a.value(QStringLiteral("format")) : QStringLiteral("json");
    if (format != u"json" && format != u"csv" && format != u"xlsx" && format != u"html")
        throw Usage{QStringLiteral("--format must be json, csv, xlsx or html")};
    const QString output = a.has(QStringLiteral("output")) ? a.value(QStringLiteral("output")) : QStringLiteral("-");
    if (format == u"xlsx" && output == u"-") throw Usage{QStringLiteral("--format xlsx needs --output FILE")};
    static const QMap<QString, stats::TableKind> tables{{"test", stats::TableKind::Test},
                                                        {"questions", stats::TableKind::Questions},
                                                        {"options", stats::TableKind::Options}};
    const QString tableName =
        a.has(QStringLiteral("table")) ? a.value(QStringLiteral("table")) : QStringLiteral("questions");
    if (!tables.contains(tableName)) throw Usage{QStringLiteral("--table must be test, questions or options")};
    if (a.has(QStringLiteral("table")) && format != u"csv")
        throw Usage{QStringLiteral("--table goes with --format csv")};
    Data d = signOnAndOpen(a.positional[0], a);
    const stats::Report r = stats::gather(*d.test, *d.answers, f);
    if (format == u"json" || format == u"html") {
        const QByteArray bytes = format == u"json" ? stats::toJson(r) : stats::htmlReport(r);
        if (output == u"-") {
            QFile o;
            if (!o.open(stdout, QIODevice::WriteOnly) || o.write(bytes) != bytes.size())
                throw platform::Error(0, QStringLiteral("cannot write the output"));
            return 0;
        }
        QFile o(output);
        if (!o.open(QIODevice::WriteOnly | QIODevice::Truncate) || o.write(bytes) != bytes.size() || !o.flush())
            throw platform::Error(0, QStringLiteral("cannot write ") + output + QStringLiteral(": ") + o.errorString());
    } else if (format == u"csv") {
        writeCsv(output, asTable(stats::table(r, tables.value(tableName))));
    } else {
        QVector<QPair<QString, Table>> sheets;
        for (stats::TableKind k : {stats::TableKind::Test, stats::TableKind::Questions, stats::TableKind::Options})
            sheets.append({stats::tableName(k), asTable(stats::table(r, k))});
        writeXlsx(output, sheets);
    }
    if (output != u"-") out() << "written\t" << QFileInfo(output).absoluteFilePath() << "\n" << Qt::flush;
    return 0;
}

}  // namespace

bool runCommand(const QString& cmd, const QStringList& args, int* status) {
    static const QStringList mine{"import", "roster", "grant", "tests", "results", "stats"};
    if (!mine.contains(cmd)) return false;
    try {
        if (cmd == u"import")
            *status = cmdImport(args);
        else if (cmd == u"roster")
            *status = cmdRoster(args);
        else if (cmd == u"grant")
            *status = cmdGrant(args);
        else if (cmd == u"tests")
            *status = cmdTests(args);
        else if (cmd == u"stats")
            *status = cmdStats(args);
        else
            *status = cmdResults(args);
    } catch (const Usage& u) {
        err() << "zorvet-db " << cmd << ": " << u.text << "\n\nUsage:\n" << kUsage << Qt::flush;
        *status = 2;
    } catch (const bank::Error& e) {
        err() << "zorvet-db " << cmd << ": " << e.message() << "\nNothing was changed.\n" << Qt::flush;
        *status = 1;
    } catch (const platform::Error& e) {
        if (e.number() != 0)
            err() << e.message() << "\n";
        else
            err() << "zorvet-db " << cmd << ": " << e.text() << "\n";
        if (cmd != u"tests" && cmd != u"results" && cmd != u"stats") err() << "Nothing was changed.\n";
        err() << Qt::flush;
        *status = 1;
    } catch (const std::exception& e) {
        err() << "zorvet-db " << cmd << ": " << e.what() << "\n" << Qt::flush;
        *status = 1;
    }
    return true;
}

}  // namespace admin
