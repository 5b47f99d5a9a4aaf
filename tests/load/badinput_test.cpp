// The bad-input catalogue: configuration files, stored passwords, data files, question data and
// typed texts that are wrong in every way an installation meets, each driven through the real
// start-up and screens. Every row: the program does not crash, what the examinee sees says what
// is wrong (or the input simply works), and the answers recorded before are all still there.
//
// With ZV_ENGINE=server the catalogue runs on the database server: the program works there
// through the engine, the rows' own data goes there (the administration side's statements over
// libpq, or rows made in the data files and copied over), and the checks read the server. A
// few rows damage the data files themselves and mean nothing where the data lives on a server:
// they run on SQLite only, each naming why.
#include "faultvfs.h"
#include "loadkit/workstations_kit.h"
#include "platform/documents_lo.h"
#include "platform/wav.h"
#include "startup/clszorvconf.h"
#include "startup/installation.h"
#include "startup/startup.h"
#include "startup/textcodec.h"
#include "startup/variable.h"
#include "store/codes.h"
#include "store/engine.h"
#include "store/serveradmin.h"
#include "support/fixture.h"
#include "ui/objectcontainer.h"
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <functional>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <optional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

using builder::OptionSpec;
using builder::question;
using builder::QuestionSpec;
using platform::ScreenId;

// Written by the World constructor and looked up again by signIn(), so both must use this one
// constant.
const QString kGroup = QStringLiteral("Группа 1");
const QString kPassword = QStringLiteral("секрет");
// Mixes both kinds of quotes, semicolons and a comment mark. It has no spaces at its ends, which
// the typed-answer row relies on when it adds some and expects them to be cut off.
const QString kSqlText = QStringLiteral("x'); DROP TABLE otveti; -- \"; delete from oprosi; '' or 1=1");

// Москва is the right option. Rows pick it by its text through answer(), so they do not depend on
// where the screen puts it.
QuestionSpec capital() {
    return question(
        1, QStringLiteral("Столица России?"),
        {builder::option(QStringLiteral("Казань"), 1, false), builder::option(QStringLiteral("Москва"), 2, true, 2),
         builder::option(QStringLiteral("Омск"), 3, false)});
}

// One row's world: a data directory with a group, an examinee, a test of one question, and an
// earlier finished attempt with its answer records (which no row may lose).
struct World {
    support::Env env;
    int groupid = 0, userid = 0, sid = 0, earlier = 0;
    // The earlier attempt's records as read at the end of the constructor, compared again after
    // the row has run.
    QVector<QVector<QVariant>> earlierRecords;

    // Fills the data files, installs, and takes the snapshot last. records() reads wherever the
    // program keeps its data, so on a server the snapshot can be taken only after the installation
    // is in place.
    World() {
        builder::Writer w(env.data);
        groupid = w.group(kGroup);
        userid =
            w.user(groupid, QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("Иванович"), kPassword);
        builder::TestSpec t;
        t.scenario = QStringLiteral("Проверочный тест");
        t.numvop = 1;
        sid = w.test(t);
        // The right runs from a day before the test clock's now to a day after it, so the test is
        // open to the group.
        w.right(sid, groupid, env.clock.now().addDays(-1), env.clock.now().addDays(1));
        w.question(sid, capital());
        // The totals agree with the records below: of v = 1, 2, 3 the odd ones are right, which
        // makes 2 right out of 3.
        earlier = int(w.insert(QStringLiteral("test"), QStringLiteral("oprosi"),
                               {{QStringLiteral("scenarioid"), sid},
                                {QStringLiteral("polsovatelid"), userid},
                                {QStringLiteral("prerivan"), prerivan::Finished},
                                {QStringLiteral("datebegin"), QDate(2026, 12, 1)},
                                {QStringLiteral("timebegin"), QTime(9, 0, 0)},
                                {QStringLiteral("ncomputer"), QStringLiteral("РМ-1")},
                                {QStringLiteral("npravil"), 2},
                                {QStringLiteral("nvopr"), 3}}));
        // Gives questions 901 to 903 with times of 11 to 13 seconds, so a swapped or altered
        // record shows in the comparison. The quote and comment mark in the text would expose a
        // statement that pasted it in unquoted.
        for (int v = 1; v <= 3; ++v)
            w.insert(QStringLiteral("otveti"), QStringLiteral("otveti"),
                     {{QStringLiteral("oprosid"), earlier},
                      {QStringLiteral("voprosid"), 900 + v},
                      {QStringLiteral("itog"), v % 2 ? itog::Right : itog::Wrong},
                      {QStringLiteral("reserv"), v},
                      {QStringLiteral("timeotvet"), QTime(0, 0, 10 + v)},
                      {QStringLiteral("textotvet"), QStringLiteral("ответ %1'; --").arg(v)},
                      {QStringLiteral("al1"), 1}});
        env.install();
        earlierRecords = records();
    }

    // Static, because the row table asks it where no World is at hand, and so does the loop before
    // it makes one.
    static bool onServer() { return servertest::serverEngine(); }
    // Only "test" has a schema named differently, test32; the other names serve as they are.
    static QString schemaOf(const QString& file) {
        return file == QLatin1String("test") ? QStringLiteral("test32") : file;
    }
    // A name other than "test" and "otveti" ends up at voprpici, so a misspelt one is not reported
    // here.
    QString filePath(const QString& file) const {
        return file == QLatin1String("test")     ? env.data.test32()
               : file == QLatin1String("otveti") ? env.data.otveti()
                                                 : env.data.voprpici();
    }

    // A statement of the administration side on one of the databases ("test", "otveti",
    // "voprpici"), with values bound to its "?": on the data file, or on the server the program
    // works on.
    void exec(const QString& file, const QString& sql, const QVariantList& params = {}) {
        if (!onServer()) {
            builder::Writer(env.data).exec(file, sql, params);
            return;
        }
        // The last argument says that no rows are expected, which also decides which result status
        // counts as success.
        serverRows(file, sql, params, false);
    }
    // Rows as text (NULL an invalid QVariant) where the program keeps them.
    QVector<QVector<QVariant>> query(const QString& file, const QString& sql) {
        if (!onServer()) return loadkit::query(filePath(file), sql);
        return serverRows(file, sql, {}, true);
    }
    // Runs one statement on the server over a connection of its own, closed before returning, so
    // no lock or setting outlives the call. An error is recorded as a test failure and gives an
    // empty result; it does not stop the row.
    QVector<QVector<QVariant>> serverRows(const QString& file, QString sql, const QVariantList& params, bool rows) {
        // Turns the "?" marks into numbered ones from left to right: "a = ? AND b = ?" becomes "a
        // = $1 AND b = $2". A question mark inside a quoted text would be replaced too, so
        // statements must keep such text in the bound values.
        for (int k = 1; sql.contains(QLatin1Char('?')); ++k)
            sql.replace(sql.indexOf(QLatin1Char('?')), 1, QLatin1Char('$') + QString::number(k));
        PGconn* c = PQconnectdb(env.server->admin().toUtf8().constData());
        // With the schema on the search path, the unqualified table names written for the data
        // files work on the server as well.
        const QByteArray path = "SET search_path TO " + schemaOf(file).toUtf8();
        PQclear(PQexec(c, path.constData()));
        QVector<QByteArray> values;
        QVector<const char*> ptrs;
        for (const QVariant& v : params) values << v.toString().toUtf8();
        // The pointers lead into the byte arrays in `values`, which must therefore stay alive and
        // unchanged until the statement has run.
        for (const QByteArray& v : values) ptrs << v.constData();
        // Values go as text and the null type list leaves their types to the server, so a number
        // may be bound to an integer column without a cast.
        PGresult* r =
            PQexecParams(c, sql.toUtf8().constData(), int(ptrs.size()), nullptr, ptrs.data(), nullptr, nullptr, 0);
        QVector<QVector<QVariant>> out;
        if (PQresultStatus(r) != (rows ? PGRES_TUPLES_OK : PGRES_COMMAND_OK))
            ADD_FAILURE() << sql.toStdString() << ": " << PQresultErrorMessage(r);
        for (int i = 0; rows && i < PQntuples(r); ++i) {
            QVector<QVariant> row;
            // NULL becomes an invalid QVariant and an empty string a valid one, so a comparison
            // tells the two apart.
            for (int j = 0; j < PQnfields(r); ++j)
                row << (PQgetisnull(r, i, j) ? QVariant() : QVariant(QString::fromUtf8(PQgetvalue(r, i, j))));
            out << row;
        }
        PQclear(r);
        PQfinish(c);
        return out;
    }
    // Rows made in the data files by `write` (the test support's builder writes SQLite files),
    // then, on the server, the server's rows replaced by the files'.
    void writeRows(const std::function<void(builder::Writer&)>& write) {
        // On a server its present rows are first brought into the files, so that what `write` adds
        // goes on top of them and survives the copy back.
        if (onServer()) store::copyServerToDirectory(env.server->admin(), env.data.dir, true);
        {
            // The inner block ends the writer before the files are read for the copy below.
            builder::Writer w(env.data);
            write(w);
        }
        if (!onServer()) return;
        // Collects schema-qualified names such as test32.oprosi from the three files. SQLite's own
        // tables and those beginning with zorvet_m are left out, so the latter are not emptied on
        // the server.
        QStringList tables;
        for (const QString& file : {QStringLiteral("test"), QStringLiteral("otveti"), QStringLiteral("voprpici")})
            for (const auto& t :
                 loadkit::query(filePath(file), QStringLiteral("SELECT name FROM sqlite_master WHERE "
                                                               "type = 'table' AND name NOT LIKE "
                                                               "'sqlite_%' AND name NOT LIKE 'zorvet_m%'")))
                tables << schemaOf(file) + QLatin1Char('.') + t[0].toString();
        // One statement empties the whole list, since PostgreSQL refuses to truncate a table that
        // another one refers to unless both are named together. Without this step the copy would
        // meet the rows that are already there.
        servertest::adminExec(env.server->admin(), QStringLiteral("TRUNCATE ") + tables.join(QStringLiteral(", ")));
        store::copyDirectoryToServer(env.data.dir, env.server->admin());
    }

    // Sorted by question, so two readings compare equal whatever order the rows are stored in.
    QVector<QVector<QVariant>> records() {
        return query(QStringLiteral("otveti"),
                     QStringLiteral("SELECT voprosid, itog, reserv, timeotvet, textotvet, al1 FROM otveti "
                                    "WHERE oprosid = %1 ORDER BY voprosid")
                         .arg(earlier));
    }

    // Start-up as a fresh program: configuration, file checks, sign-on, the first screen.
    StartResult startProgram() {
        // Engine and global variables are put back first, because all rows share one process and
        // some start the program twice. What an earlier start left would otherwise hide a setting
        // that this one fails to read.
        store::DBEngine::instance().reset();
        variable::reset();
        const StartResult r = startup(env.s, env.readFiles());
        support::flushDeletes();
        return r;
    }
    // Empty when no screen is open, so callers can compare the name without testing for null.
    QString screen() { return env.nav.current() ? env.nav.current()->objectName() : QString(); }

    // The sign-in screen, with the examinee chosen and `password` typed, and "Вход" pressed.
    void signIn(const QString& password) {
        // Drives the sign-in screen through its own widgets. The ASSERT leaves only this function
        // when another screen is in front; the row then goes on, and its own expectations report
        // the rest.
        QWidget* w = env.nav.current();
        ASSERT_TRUE(w && w->objectName() == QStringLiteral("frmname2")) << screen().toStdString();
        auto* g = env.child<QComboBox>(w, QStringLiteral("dbcnamgroup"));
        g->setCurrentIndex(g->findText(kGroup));
        // Setting the index from code does not emit activated(), which Qt keeps for a choice made
        // by the user, so it is emitted by hand here and for the name below.
        emit g->activated(g->currentIndex());
        auto* n = env.child<QComboBox>(w, QStringLiteral("dbcnamname"));
        // The World puts a single examinee in the group, so the first entry is the one wanted.
        n->setCurrentIndex(0);
        emit n->activated(0);
        env.child<QLineEdit>(w, QStringLiteral("txtpass"))->setText(password);
        env.child<QPushButton>(w, QStringLiteral("cmdbegin"))->click();
        support::flushDeletes();
    }

    // A test of the given questions and an attempt of it, with the context as attempt creation
    // leaves it; then the test screen.
    QWidget* openTest(const QVector<QuestionSpec>& qs, const QVector<QByteArray>& pictures = {}) {
        // Skips sign-in and the menu: it writes the test and an attempt in progress, sets the
        // global variables to match, and opens the test screen last. Ids are known only once the
        // rows are written, so the order cannot change.
        builder::TestSpec t;
        t.scenario = QStringLiteral("Тест с данными");
        t.numvop = int(qs.size());
        t.naprav = true;
        int id = 0;
        const QDateTime now = env.clock.now();
        // writeRows() calls this before it returns, so the ids captured by reference are set when
        // they are used below.
        writeRows([&](builder::Writer& w) {
            id = w.test(t);
            int n = 0;
            for (QuestionSpec q : qs) {
                // Numbers follow the list's order and replace those in the specs, so passing
                // capital() twice gives questions 1 and 2 and not two numbered 1.
                q.numvopr = ++n;
                const int vid = w.question(id, q);
                // Pictures pair with questions by position: question 1 takes pictures[0]. A
                // shorter list leaves the later questions without one.
                if (n <= pictures.size()) w.picture(vid, pictures[n - 1]);
            }
            variable::varopros = int(w.insert(QStringLiteral("test"), QStringLiteral("oprosi"),
                                              {{QStringLiteral("scenarioid"), id},
                                               {QStringLiteral("polsovatelid"), userid},
                                               {QStringLiteral("prerivan"), prerivan::InProgress},
                                               {QStringLiteral("datebegin"), now.date()},
                                               {QStringLiteral("timebegin"), now.time()},
                                               {QStringLiteral("scentipcon"), tipcon::Mark},
                                               {QStringLiteral("ncomputer"), env.s.computerName}}));
        });
        using namespace variable;
        // These must name the rows just written, with the attempt id already set inside the
        // callback.
        varpolsovatelid = userid;
        varscenarioid = id;
        varscenario = t.scenario;
        vartipcon = tipcon::Mark;
        varnaprav = true;
        varnumvop = t.numvop;
        varcriteria = t.criteria3;
        setTimescenSeconds(0);
        QWidget* s = env.nav.open(ScreenId::frmtest);
        support::flushDeletes();
        return s;
    }
    // Counts the answers stored for an attempt, on the data file or the server; a query without a
    // result reads as 0.
    int recordsOf(int opros) {
        return query(QStringLiteral("otveti"),
                     QStringLiteral("SELECT count(*) FROM otveti WHERE oprosid = %1").arg(opros))
            .value(0)
            .value(0)
            .toInt();
    }
    // Chooses the option showing `text` on the test screen and presses "Запись ответа".
    void answer(QWidget* w, const QString& text) {
        // Label and button share an index, so the button beside the matching text is the one
        // checked. If no label matches, nothing is chosen and the record button is pressed all the
        // same.
        for (int i = 0; i < 8; ++i)
            if (env.child<QLabel>(w, QStringLiteral("Lbltip1alotvet_%1").arg(i))->text() == text)
                env.child<QRadioButton>(w, QStringLiteral("Opt1_%1").arg(i))->setChecked(true);
        env.child<QPushButton>(w, QStringLiteral("cmdrecnext"))->click();
        support::flushDeletes();
    }

    // The disk that holds the answers full (on), or with space again (off): the store's write
    // fails as a full disk makes it fail, on the data file or on the server.
    void diskFull(bool on) {
        // On SQLite the fault is injected below the engine: writes to otveti.mdb return
        // SQLITE_FULL until the faults are cleared.
        if (!onServer()) {
            if (on)
                faultvfs::fail(faultvfs::Op::Write, QStringLiteral("otveti.mdb"), SQLITE_FULL);
            else
                faultvfs::clear();
            return;
        }
        // On the server a trigger raises the disk_full error before a row is inserted or updated.
        // Switching off drops what switching on created, so the two calls must come in pairs.
        servertest::adminExec(
            env.server->admin(),
            on ? QStringLiteral("CREATE FUNCTION otveti.zt_full() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                "RAISE EXCEPTION 'could not extend file: No space left on device' USING ERRCODE = "
                                "'disk_full'; END $$; CREATE TRIGGER zt_full BEFORE INSERT OR UPDATE ON otveti.otveti "
                                "FOR EACH ROW EXECUTE FUNCTION otveti.zt_full()")
               : QStringLiteral("DROP TRIGGER zt_full ON otveti.otveti; DROP FUNCTION otveti.zt_full()"));
    }

    // Rewrites a line KEY=... of zorvconf.ini or zorvinst.ini.
    void setLine(const QString& file, const QString& key, const QString& value) {
        // Splits at CR LF and joins the same way, so the other lines keep their bytes. The "="
        // belongs to the match: "DSN" changes "DSN=" and leaves "DSN1=" and "DSN2=" alone. A key
        // that is not in the file changes nothing.
        QStringList lines = QString::fromUtf8(support::readFile(file)).split(QStringLiteral("\r\n"));
        for (QString& l : lines)
            if (l.startsWith(key + QLatin1Char('='))) l = key + QLatin1Char('=') + value;
        support::writeFile(file, lines.join(QStringLiteral("\r\n")).toUtf8());
    }
};

// Makes a directory and its files unwritable for as long as it lives (root ignores the mode
// bits, so the files are made immutable instead).
class ReadOnly {
public:
    // Files are locked before their directory, and the destructor goes the other way round. The
    // list is kept so that the same files are unlocked again; subdirectories are not in it.
    explicit ReadOnly(const QString& dir) : dir_(dir) {
        files_ = QDir(dir).entryList(QDir::Files);
        for (const QString& f : files_) set(dir_ + QLatin1Char('/') + f, true, false);
        set(dir_, true, true);
    }
    ~ReadOnly() {
        set(dir_, false, true);
        for (const QString& f : files_) set(dir_ + QLatin1Char('/') + f, false, false);
    }
    // False as soon as one change failed, for instance where the file system knows no immutable
    // flag. The row must ask before it relies on the directory being locked.
    bool ok() const { return ok_; }

private:
    void set(const QString& path, bool on, bool dir) {
        const QByteArray p = path.toLocal8Bit();
        if (geteuid() != 0) {
            // The call stands before ok_, so a path is still attempted after an earlier failure,
            // and one failure stays remembered. Directories keep their execute bit, 0555, so their
            // files can still be reached.
            ok_ = ::chmod(p.constData(), on ? (dir ? 0555 : 0444) : (dir ? 0755 : 0644)) == 0 && ok_;
            return;
        }
        // Gives "chattr +i" to lock and "chattr -i" to unlock; the immutable flag binds root too.
        const QString cmd = QStringLiteral("chattr %1i '%2' 2>/dev/null").arg(on ? '+' : '-').arg(path);
        ok_ = std::system(cmd.toLocal8Bit().constData()) == 0 && ok_;
    }
    QString dir_;
    QStringList files_;
    bool ok_ = true;
};

// The test clock with a fault of the row's own: the first reading of the wall clock after
// `fault` is set runs it once.
class FaultClock final : public platform::Clock {
public:
    // Keeps a reference, so the wrapped clock must outlive this one.
    explicit FaultClock(platform::TestClock& clock) : clock_(clock) {}
    QDateTime now() const override {
        // The exchange empties `fault` before the call, so a clock reading made by the fault
        // itself does not start it again. An empty `fault` afterwards also tells the row that it
        // has fired.
        if (fault) std::exchange(fault, nullptr)();
        return clock_.now();
    }
    qint64 elapsedMs() const override { return clock_.elapsedMs(); }
    bool isReal() const override { return false; }
    // Mutable because now() is const and has to clear it.
    mutable std::function<void()> fault;

private:
    platform::TestClock& clock_;
};

// Lets Qt events run in short turns until the condition holds or the time is up. The condition is
// asked once more at the end, so one met during the last turn still counts.
bool runEventsUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// One entry of the table: how to spoil the input and what must then be seen. Entries are written
// by position, so the order of the members is part of the format.
struct Row {
    const char* group;
    const char* name;
    // Arranges the bad input and drives the program; checks of its own go here.
    std::function<void(World&)> run;
    // A text that what the examinee was shown must contain; empty: nothing is shown.
    QString shown;
    // The screen in front afterwards (empty: not looked at).
    QString screen;
    // Set for a row that damages the data files themselves: why it means nothing on a server
    // (it runs on SQLite only).
    const char* sqliteOnly = nullptr;
    // What is shown and the screen in front on a server, where they differ: the data-directory
    // dialog belongs to the data files, and a refused login names the server.
    struct Expect {
        // Both texts are replaced together: an empty screen here means that the screen is not
        // looked at on a server, even if the row names one for the data files.
        QString shown, screen;
    };
    std::optional<Expect> onServer = std::nullopt;
};

QString shownText(World& w) { return w.env.messages.shown.join(QStringLiteral(" | ")); }

// Works through a table of rows. Each row that is not skipped gets a World of its own, spoils
// something and drives the program, and then the loop compares messages, front screen and earlier
// answers with what the row and the constructor promised.
TEST(BadInput, EveryRowGivesAClearMessageAndLosesNothing) {
    // Comes before the first World, because SQLite settles which file layer a connection uses when
    // the connection is opened.
    faultvfs::install();
    const Row rows[] = {
        // ---- configuration file ----
        {"configuration",
         "no \"=\" on any line",
         [](World& w) {
             // The names are there but no "=" follows, so no line sets a value. With the data
             // files this leads to the directory dialog without a message; on a server the program
             // reports the missing DSN.
             support::writeFile(Clszorvconf::filePath(),
                                "DSN " + w.env.data.test32().toUtf8() + "\r\nDSN1\r\nSYSTEMDATABASE\r\n");
             EXPECT_EQ(w.startProgram(),
                       World::onServer() ? StartResult::ServerUnavailable : StartResult::DataDirectoryDialog);
         },
         {},
         QStringLiteral("Frmpath"),
         nullptr,
         Row::Expect{QStringLiteral("не задано значение параметра DSN."), {}}},
        {"configuration",
         "one data file's setting left empty",
         [](World& w) {
             // The other settings stay right, so the message expected on a server has to name DSN2
             // in particular.
             w.setLine(Clszorvconf::filePath(), QStringLiteral("DSN2"), QString());
             EXPECT_EQ(w.startProgram(),
                       World::onServer() ? StartResult::ServerUnavailable : StartResult::DataDirectoryDialog);
         },
         {},
         QStringLiteral("Frmpath"),
         nullptr,
         Row::Expect{QStringLiteral("не задано значение параметра DSN2."), {}}},
        {"configuration",
         "binary garbage",
         [](World& w) {
             QByteArray junk;
             // The bytes begin 7, 138, 13. As 131 is odd, the sequence passes through all 256
             // values before it repeats, 16 times in 4096 bytes, so zeros and control characters
             // are among them.
             for (int i = 0; i < 4096; ++i) junk += char((i * 131 + 7) & 0xFF);
             support::writeFile(Clszorvconf::filePath(), junk);
             // No text: said so, and the program ends before the data-directory dialog could
             // write over it.
             EXPECT_EQ(w.startProgram(), StartResult::UnreadableConfiguration);
             EXPECT_TRUE(w.env.nav.ended);
             // Compared byte by byte, since a rewritten file would have lost whatever could still
             // be recovered from it.
             EXPECT_EQ(support::readFile(Clszorvconf::filePath()), junk);
         },
         QStringLiteral("не удалось прочитать: это не текст в кодировке UTF-8, UTF-16 или Windows-1251"),
         {}},
        {"configuration",
         "UTF-16 with its byte-order mark (an editor's \"Unicode\"), either byte order",
         [](World& w) {
             // Read once before the loop, because the first pass overwrites the file with its own
             // encoding.
             const QByteArray text = support::readFile(Clszorvconf::filePath());
             for (bool le : {true, false}) {
                 QByteArray unicode = le ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
                 for (QChar c : QString::fromUtf8(text)) {
                     // For "D", U+0044, the little-endian pass writes 44 00 and the other 00 44,
                     // in line with the mark put at the front.
                     const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
                     unicode.append(le ? lo : hi).append(le ? hi : lo);
                 }
                 support::writeFile(Clszorvconf::filePath(), unicode);
                 EXPECT_EQ(w.startProgram(), StartResult::SignIn) << le;
                 w.signIn(kPassword);
                 // Only the first pass closes its screens, so that the second starts afresh. The
                 // second leaves the menu open for the screen check after the row.
                 if (le) {
                     ASSERT_EQ(w.screen(), QStringLiteral("frmmenu"));
                     w.env.closeScreens();
                 }
             }
         },
         {},
         QStringLiteral("frmmenu")},
        {"configuration",
         "UTF-16 without its byte-order mark",
         [](World& w) {
             QByteArray unicode;
             // A zero after each byte gives little-endian UTF-16 for ASCII text, with nothing at
             // the front to announce it.
             for (char c : support::readFile(Clszorvconf::filePath())) unicode.append(c).append('\0');
             support::writeFile(Clszorvconf::filePath(), unicode);
             EXPECT_EQ(w.startProgram(), StartResult::UnreadableConfiguration);
             EXPECT_TRUE(w.env.nav.ended);
             // Nothing wrote over the file: its stored password is still there to be saved properly.
             EXPECT_EQ(support::readFile(Clszorvconf::filePath()), unicode);
         },
         QStringLiteral("не удалось прочитать: это не текст в кодировке UTF-8, UTF-16 или Windows-1251"),
         {}},
        {"configuration",
         "a line of 1 MB among the right ones",
         [](World& w) {
             QByteArray text = support::readFile(Clszorvconf::filePath());
             // The long line, 1,048,576 characters after "REM=", goes first, so the reader has to
             // get past it before it meets a real setting.
             text = "REM=" + QByteArray(1 << 20, 'x') + "\r\n" + text;
             support::writeFile(Clszorvconf::filePath(), text);
             EXPECT_EQ(w.startProgram(), StartResult::SignIn);
         },
         {},
         QStringLiteral("frmname2")},
        {"configuration",
         "a 1 MB path",
         [](World& w) {
             w.setLine(Clszorvconf::filePath(), QStringLiteral("DSN"), QString(1 << 20, QLatin1Char('x')));
             EXPECT_EQ(w.startProgram(),
                       World::onServer() ? StartResult::ServerUnavailable : StartResult::DataDirectoryDialog);
             // a message of a sensible length, naming what it cannot find
             EXPECT_LT(shownText(w).size(), 500);
         },
         {},
         QStringLiteral("Frmpath"),
         nullptr,
         Row::Expect{QStringLiteral("Не удается найти файл 'xxxxxxxx"), {}}},
        {"configuration",
         "Windows-1251 text naming a Cyrillic directory",
         [](World& w) {
             // The same data directory under a Cyrillic name.
             const QString cyr = w.env.tmp.path() + QStringLiteral("/Данные тестирования");
             ASSERT_TRUE(QDir().rename(w.env.data.dir, cyr));
             QString text = QString::fromUtf8(support::readFile(Clszorvconf::filePath()));
             text.replace(w.env.data.dir, cyr);
             bool ok = false;
             // toCp1251() reports through `ok` whether the text could be converted, and the row
             // stops if it could not.
             support::writeFile(Clszorvconf::filePath(), textcodec::toCp1251(text, &ok));
             ASSERT_TRUE(ok);
             EXPECT_EQ(w.startProgram(), StartResult::SignIn);
             // The path must come back in its Cyrillic form, which shows that the file was decoded
             // as Windows-1251 and not merely opened.
             EXPECT_EQ(variable::vardsn, cyr + QStringLiteral("/test32.mdb"));
             w.signIn(kPassword);
             // The old name has to return before the row ends, because the check of the earlier
             // answers opens the files under their original path.
             ASSERT_TRUE(QDir().rename(cyr, w.env.data.dir));
         },
         {},
         QStringLiteral("frmmenu")},
        {"configuration",
         "line ends of a lone CR",
         [](World& w) {
             QByteArray text = support::readFile(Clszorvconf::filePath());
             text.replace("\r\n", "\r");
             support::writeFile(Clszorvconf::filePath(), text);
             EXPECT_EQ(w.startProgram(), StartResult::SignIn);
             w.signIn(kPassword);
         },
         {},
         QStringLiteral("frmmenu")},

        // ---- stored engine password ----
        {"stored password",
         "empty",
         [](World& w) {
             // The line stays and only its value goes, so this tests an empty password and not a
             // missing setting.
             w.setLine(Clszorvconf::filePath(), QStringLiteral("PASSWORDBASE"), QString());
             w.startProgram();
         },
         QStringLiteral("Ошибка 3029 : "),
         {},
         nullptr,
         Row::Expect{QStringLiteral("': Недопустимое имя учетной записи или пароль."), {}}},
        {"stored password",
         "characters outside the scrambler's range",
         [](World& w) {
             // Combines a control character, a tab, Cyrillic letters and braces in one value; the
             // outcome must be the same refusal as for any wrong password.
             w.setLine(Clszorvconf::filePath(), QStringLiteral("PASSWORDBASE"), QStringLiteral("~\x01пароль\t|{}"));
             w.startProgram();
         },
         QStringLiteral("Ошибка 3029 : "),
         {},
         nullptr,
         Row::Expect{QStringLiteral("': Недопустимое имя учетной записи или пароль."), {}}},
        {"stored password",
         "one character too short",
         [](World& w) {
             // The value is fetched with the program's own reader, so the row shortens whatever
             // this installation really stored.
             const QString stored = [&] {
                 Clszorvconf c;
                 c.readfromfile();
                 return c.passwordbase();
             }();
             w.setLine(Clszorvconf::filePath(), QStringLiteral("PASSWORDBASE"), stored.left(stored.size() - 1));
             w.startProgram();
         },
         QStringLiteral("Ошибка 3029 : "),
         {},
         nullptr,
         Row::Expect{QStringLiteral("': Недопустимое имя учетной записи или пароль."), {}}},
        {"stored password",
         "4000 characters",
         [](World& w) {
             w.setLine(Clszorvconf::filePath(), QStringLiteral("PASSWORDBASE"), QString(4000, QLatin1Char('K')));
             w.startProgram();
         },
         QStringLiteral("Ошибка 3029 : "),
         {},
         nullptr,
         Row::Expect{QStringLiteral("': Недопустимое имя учетной записи или пароль."), {}}},

        // ---- data files ----
        {"data file",
         "TEST32.MDB empty",
         [](World& w) {
             // SQLite accepts a file of no length as a new, empty database, so the error expected
             // here cannot come from opening the file alone.
             support::writeFile(w.env.data.test32(), QByteArray());
             w.startProgram();
         },
         QStringLiteral("Ошибка 3343 : "),
         {},
         "on a server the data lives in its schemas, and the file is never opened"},
        {"data file",
         "TEST32.MDB truncated",
         [](World& w) {
             // The first third keeps the file's header, so it still looks like a database while
             // later pages are gone. Only the beginning of the error text is expected, without a
             // number.
             QByteArray b = support::readFile(w.env.data.test32());
             support::writeFile(w.env.data.test32(), b.left(b.size() / 3));
             w.startProgram();
         },
         QStringLiteral("Ошибка "),
         {},
         "on a server the data lives in its schemas, and the file is never opened"},
        {"data file",
         "TEST32.MDB is not a database",
         [](World& w) {
             support::writeFile(w.env.data.test32(),
                                QByteArray("Это текстовый файл, а не база данных.\r\n").repeated(50));
             w.startProgram();
         },
         QStringLiteral("Ошибка 3343 : "),
         {},
         "on a server the data lives in its schemas, and the file is never opened"},
        {"data file",
         "a table the sign-in reads is missing",
         [](World& w) {
             // Goes through exec(), so the table disappears from the data file or from the
             // server's schema and the row runs on both.
             w.exec(QStringLiteral("test"), QStringLiteral("DROP TABLE groupi"));
             w.startProgram();
         },
         QStringLiteral("Ошибка "),
         {}},
        {"data file",
         "a column the sign-in reads is missing",
         [](World& w) {
             w.exec(QStringLiteral("test"), QStringLiteral("ALTER TABLE polsovateli DROP COLUMN parol"));
             w.startProgram();
             // The missing column may be noticed at start-up or only when the password is checked.
             // Signing in just when that screen appeared covers both.
             if (w.screen() == QStringLiteral("frmname2")) w.signIn(kPassword);
         },
         QStringLiteral("Ошибка "),
         {}},
        {"data file",
         "the data directory is read-only",
         [](World& w) {
             // Lives to the end of this function, so the directory is writable again before the
             // loop's later checks and the World's clean-up.
             ReadOnly ro(w.env.data.dir);
             ASSERT_TRUE(ro.ok());
             w.startProgram();
         },
         QStringLiteral("Ошибка "),
         {},
         "on a server nothing is written into the data directory"},
        {"data file",
         "the disk is full while an answer is recorded",
         [](World& w) {
             // The failed write is put to the examinee as a retry question. Cancel turns it down,
             // since a retry would meet the same full disk.
             w.env.messages.defaultChoice = platform::Choice::Cancel;
             QWidget* t = w.openTest({capital(), capital()});
             ASSERT_EQ(w.screen(), QStringLiteral("frmtest"));
             w.diskFull(true);
             w.answer(t, QStringLiteral("Москва"));
             // Lifted straight after the press, so that the answers given further down meet a disk
             // with space.
             w.diskFull(false);
             EXPECT_EQ(w.recordsOf(variable::varopros), 0);
             EXPECT_TRUE(
                 shownText(w).contains(QStringLiteral("retry: Недостаточно системных ресурсов: диск заполнен.")))
                 << shownText(w).toStdString();
             // Space again: the question is still open, and its answer is recorded once.
             w.env.messages.clear();
             // Both questions offer the same right option, so the same call serves for each. The
             // loop stops at two records or when the test screen has closed, and two presses are
             // its limit.
             for (int k = 0; k < 2 && w.recordsOf(variable::varopros) < 2 && w.screen() == QStringLiteral("frmtest");
                  ++k)
                 w.answer(w.env.nav.current(), QStringLiteral("Москва"));
             // Exactly two: fewer would mean a lost answer, more that the failed attempt had been
             // stored after all.
             EXPECT_EQ(w.recordsOf(variable::varopros), 2);
             if (!World::onServer())
                 for (const QString& f : {w.env.data.test32(), w.env.data.otveti()})
                     EXPECT_EQ(loadkit::integrity(f), "ok");
         },
         {},
         {}},

        {"data file",
         "another connection's lock outlives the retries while a test loads",
         [](World& w) {
             // The lock comes once the lease is taken and the marked questions are read: loading
             // reads the clock then, to seed its draw. Another connection holds the test's file
             // (on the server its options' table) and the engine waits 20 ms for it.
             FaultClock clock(w.env.clock);
             // The session now points at a local object, so the World's clock must be put back
             // before this function ends.
             w.env.s.clock = &clock;
             auto& engine = store::DBEngine::instance();
             const int busy = engine.busyTimeoutMs();
             engine.setBusyTimeoutMs(20);
             sqlite3* holder = nullptr;
             PGconn* pg = nullptr;
             if (!World::onServer()) {
                 // A rollback journal: a writer's lock keeps readers out (a WAL file never does).
                 engine.closeKeptConnections();
                 EXPECT_EQ(loadkit::query(w.env.data.test32(), QStringLiteral("PRAGMA journal_mode=DELETE")),
                           QVector<QVector<QVariant>>{{QStringLiteral("delete")}});
                 // Only armed here; the lock is taken when the program next reads the clock, in
                 // the middle of opening the test.
                 clock.fault = [&] {
                     sqlite3_open(w.env.data.test32().toUtf8().constData(), &holder);
                     EXPECT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
                 };
             } else {
                 clock.fault = [&] {
                     pg = PQconnectdb(w.env.server->admin().toUtf8().constData());
                     // The transaction is left open on purpose, as the table lock lasts until the
                     // connection is closed below.
                     PQclear(PQexec(pg, "BEGIN; LOCK TABLE test32.vopr_alotveti IN ACCESS EXCLUSIVE MODE"));
                 };
             }
             w.openTest({capital(), capital()});
             // An empty `fault` means that the lock was really taken. It is noted now and asserted
             // after the clean-up, so a failed assertion cannot leave the lock or the local clock
             // behind.
             const bool faulted = !clock.fault;
             if (holder) sqlite3_close(holder);  // its transaction rolled back
             if (pg) PQfinish(pg);
             engine.setBusyTimeoutMs(busy);
             w.env.s.clock = &w.env.clock;
             ASSERT_TRUE(faulted);
             EXPECT_EQ(w.screen(), QStringLiteral("frmmenu"));
             // Open and resumable: nothing ended, the lease let go.
             const int opros = variable::varopros;
             // Still 0 is the state of an attempt in progress, so the failed opening has not ended
             // it.
             EXPECT_EQ(w.query(QStringLiteral("test"),
                               QStringLiteral("SELECT prerivan FROM oprosi WHERE oprosid = %1").arg(opros)),
                       QVector<QVector<QVariant>>{{QStringLiteral("0")}});
             // SQLite answers 1 and PostgreSQL a word beginning with t, hence the first letter in
             // lower case. Without a row the text is empty and the check fails, so the row must
             // exist and its computer be cleared.
             EXPECT_EQ(
                 w.query(QStringLiteral("otveti"),
                         QStringLiteral("SELECT computer IS NULL FROM zorvet_attempt WHERE oprosid = %1").arg(opros))
                     .value(0)
                     .value(0)
                     .toString()
                     .left(1)
                     .toLower(),
                 World::onServer() ? QStringLiteral("t") : QStringLiteral("1"))
                 << "the lease was taken and let go";
             EXPECT_EQ(variable::varprerivan, prerivan::InProgress);
             // The lock gone, the attempt goes on where it was.
             QWidget* t = w.env.nav.open(ScreenId::frmtest);
             support::flushDeletes();
             ASSERT_EQ(w.screen(), QStringLiteral("frmtest"));
             // Opened straight from the screen list and not with openTest(), which would have made
             // a new test and a new attempt.
             w.answer(t, QStringLiteral("Москва"));
             EXPECT_EQ(w.recordsOf(opros), 1);
         },
         QStringLiteral("Тест не удалось открыть: Ошибка 3218 : Не удается обновить; в настоящее время "
                        "заблокировано. Попробуйте продолжить его позже."),
         {}},

        // ---- question data ----
        {"question data",
         "a picture that is no image",
         [](World& w) {
             QuestionSpec q = capital();
             q.tipvopros = 2;
             // The data begins like a GIF, so a look at the signature would accept it; it is the
             // decoding that has to fail and be reported.
             w.openTest({q}, {QByteArray("GIF89a, но на самом деле нет").repeated(20)});
             EXPECT_EQ(w.screen(), QStringLiteral("frmtest"));
         },
         QStringLiteral("рисунок"),
         {}},
        {"question data",
         "a document that is missing",
         [](World& w) {
             // The program's own document service: it names the file that is missing.
             platform::LibreOfficeDocuments documents;
             // A local object stands in for the World's document service, so the screens are
             // closed and the pointer is put back before it goes out of scope.
             w.env.s.documents = &documents;
             QuestionSpec q = capital();
             q.tipvopros = 1;
             q.linkvopros = QStringLiteral("нет такого.doc");
             QWidget* t = w.openTest({q});
             EXPECT_EQ(w.screen(), QStringLiteral("frmtest"));
             w.answer(t, QStringLiteral("Москва"));  // the rest of the question works
             EXPECT_EQ(w.recordsOf(variable::varopros), 1);
             w.env.closeScreens();
             w.env.s.documents = &w.env.documents;
         },
         QStringLiteral("файл не найден: "),
         {}},
        {"question data",
         "a medium that cannot play",
         [](World& w) {
             // The length 16 is given because the zero bytes would otherwise end the text early.
             // The filler supplies the format chunk's size, 0x7f7f7f7f, which is far more than the
             // 300 bytes that follow.
             support::writeFile(w.env.data.dir + QStringLiteral("/звук.wav"),
                                QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16) + QByteArray(300, '\x7f'));
             QuestionSpec q = capital();
             q.tipvopros = 1;
             q.linkvopros = QStringLiteral("звук.wav");
             QWidget* t = w.openTest({q});
             ASSERT_EQ(w.screen(), QStringLiteral("frmtest"));
             auto* ole = w.env.child<platform::ObjectContainer>(t, QStringLiteral("OLEvopros"));
             // The playing error arrives through the event loop, so events are run for up to ten
             // seconds until it does.
             ASSERT_TRUE(runEventsUntil([&] { return !ole->mediumError().isEmpty(); }, 10000));
             auto* status = t->findChild<QLabel*>(QStringLiteral("lblmediastatus"));
             ASSERT_TRUE(status);
             EXPECT_TRUE(status->text().contains(QStringLiteral("Не удалось воспроизвести")))
                 << status->text().toStdString();
             w.answer(t, QStringLiteral("Москва"));  // the question can still be answered
             EXPECT_EQ(w.recordsOf(variable::varopros), 1);
         },
         {},
         {}},
        {"question data",
         "more options than the screen has buttons",
         [](World& w) {
             QVector<OptionSpec> many;
             // Nine options against the eight slots, 0 to 7, that the test screen offers.
             for (int a = 1; a <= 9; ++a) many << builder::option(QStringLiteral("Вариант %1").arg(a), a, a == 1);
             w.openTest({question(1, QStringLiteral("Девять вариантов"), many)});
             EXPECT_EQ(w.screen(), QStringLiteral("frmtest"));
         },
         QStringLiteral("больше вариантов"),
         {}},
        {"question data",
         "an option numbered above 9",
         [](World& w) {
             QuestionSpec q = capital();
             // Joins the three ordinary options, so there is room on the screen and it is the
             // number 12 alone that is out of range.
             q.options << builder::option(QStringLiteral("Лишний"), 12, false);
             QWidget* t = w.openTest({q});
             ASSERT_EQ(w.screen(), QStringLiteral("frmtest"));
             // The option must be left out without a message, while the others can still be
             // answered.
             for (int i = 0; i < 8; ++i)
                 EXPECT_NE(w.env.child<QLabel>(t, QStringLiteral("Lbltip1alotvet_%1").arg(i))->text(),
                           QStringLiteral("Лишний"));
             w.answer(t, QStringLiteral("Москва"));
             EXPECT_EQ(w.recordsOf(variable::varopros), 1);
         },
         {},
         {}},

        // ---- typed texts ----
        {"typed text",
         "a typed answer full of quotes, semicolons and SQL",
         [](World& w) {
             QWidget* t = w.openTest({question(3, QStringLiteral("Введите что угодно."),
                                               {builder::option(QStringLiteral("Москва"), 1, true)})});
             ASSERT_EQ(w.screen(), QStringLiteral("frmtest"));
             // The two spaces on either side must be gone when the answer is stored, and
             // everything between them must be unchanged.
             w.env.child<QLineEdit>(t, QStringLiteral("txttip3otvet"))
                 ->setText(QStringLiteral("  ") + kSqlText + QStringLiteral("  "));
             w.env.child<QPushButton>(t, QStringLiteral("cmdrecnext"))->click();
             support::flushDeletes();
             const auto r = w.query(
                 QStringLiteral("otveti"),
                 QStringLiteral("SELECT textotvet, itog FROM otveti WHERE oprosid = %1").arg(variable::varopros));
             ASSERT_EQ(r.size(), 1);
             EXPECT_EQ(r[0][0].toString(), kSqlText);
             // The text is not the expected Москва, so the answer counts as wrong, whatever SQL it
             // contains.
             EXPECT_EQ(r[0][1].toInt(), 0);
         },
         {},
         {}},
        {"typed text", "a sign-in password full of quotes and SQL",
         [](World& w) {
             ASSERT_EQ(w.startProgram(), StartResult::SignIn);
             // Pasted into a statement, this text would make its condition true; compared as a
             // value it is just a wrong password.
             w.signIn(QStringLiteral("' or '1'='1'; --"));
         },
         QStringLiteral("Пароль неверен"), QStringLiteral("frmname2")},
        {"typed text",
         "an examinee whose password is full of quotes and SQL",
         [](World& w) {
             // The text is bound and not written into the statement, so the stored password is
             // exactly what is typed below.
             w.exec(QStringLiteral("test"), QStringLiteral("UPDATE polsovateli SET parol = ? WHERE polsovatelid = ?"),
                    {kSqlText, w.userid});
             ASSERT_EQ(w.startProgram(), StartResult::SignIn);
             w.signIn(kSqlText);
         },
         {},
         QStringLiteral("frmmenu")},
    };

    for (const Row& row : rows) {
        // Names the row in each failure reported from here on, including those from inside its
        // function.
        SCOPED_TRACE(std::string(row.group) + ": " + row.name);
        if (row.sqliteOnly && World::onServer()) {
            std::printf("SQLite only: %s: %s (%s)\n", row.group, row.name, row.sqliteOnly);
            continue;
        }
        // Made after the skip above and destroyed at the end of the turn, so rows share no files,
        // attempts or messages.
        World w;
        // A thrown error is recorded as the row's failure, and the checks below and the remaining
        // rows still run.
        try {
            row.run(w);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "an error got past the screens: " << e.what();
        }
        // A row left early by a failed ASSERT may not have lifted its own fault, which would then
        // hit the checks below and the next World.
        faultvfs::clear();
        const QString seen = shownText(w);
        // The separate expectation applies only on a server and only where the row has one;
        // otherwise both modes share the same texts.
        const bool server = World::onServer() && row.onServer;
        const QString& shown = server ? row.onServer->shown : row.shown;
        const QString& screen = server ? row.onServer->screen : row.screen;
        // Where no message is expected, a text beginning with a retry question is still let
        // through, as the disk-full row produces one and checks it itself.
        if (shown.isEmpty())
            EXPECT_TRUE(seen.isEmpty() || seen.startsWith(QStringLiteral("retry: "))) << seen.left(500).toStdString();
        else
            EXPECT_TRUE(seen.contains(shown)) << seen.left(500).toStdString();
        if (!screen.isEmpty()) EXPECT_EQ(w.screen(), screen);
        // Prints what was shown on each row that ran when the variable is set, cut to 300
        // characters; it changes no result.
        if (qEnvironmentVariableIsSet("ZV_SHOW_BADINPUT"))
            std::printf("%s: %s -> [%s] %s\n", row.group, row.name, qPrintable(w.screen()), qPrintable(seen.left(300)));
        // The screens close before the records are compared, so whatever closing them does to the
        // data is covered too.
        w.env.closeScreens();
        EXPECT_EQ(w.records(), w.earlierRecords) << "an answer recorded before was lost";
    }
}

}  // namespace
