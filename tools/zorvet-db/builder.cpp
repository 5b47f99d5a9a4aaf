#include "zorvet-db/builder.h"
#include "platform/error.h"
#include "startup/clszorvconf.h"
#include "startup/installation.h"
#include "startup/scrambler.h"
#include "startup/textcodec.h"
#include "store/datadir.h"
#include "store/permissions.h"
#include "store/server.h"
#include "store/servermodule.h"
#include "store/workgroup.h"
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <cmath>
#include <sodium.h>
#include <sqlite3.h>

namespace builder {

namespace {

// Builder errors carry number 0; a refused login in install() uses its own number instead.
platform::Error builderError(const QString& text) { return platform::Error(0, text); }

QString randomLetters(int n, const char* alphabet) {
    // Repeated initialisation is harmless: sodium_init() returns 1 when already done and a
    // negative value only on failure.
    if (sodium_init() < 0) throw builderError(QStringLiteral("Не удалось запустить генератор случайных чисел"));
    const auto size = uint32_t(std::strlen(alphabet));
    QString out;
    // randombytes_uniform() gives an index below size with equal odds for each letter, which a
    // plain remainder would not.
    for (int i = 0; i < n; ++i) out.append(QChar(alphabet[randombytes_uniform(size)]));
    return out;
}

// The file of dir whose name, upper-cased, is name (the directory's own spelling wins).
QString fileIn(const QString& dir, const QString& upperName) {
    // Needed where file names are case-sensitive: "Test32.mdb" is found for TEST32.MDB.
    const QDir d(dir);
    for (const QString& f : d.entryList(QDir::Files | QDir::Hidden))
        if (f.toUpper() == upperName) return d.absoluteFilePath(f);
    // Nothing matched, so the lower-case path is returned although no such file exists; callers
    // find that out when they test or open it.
    return d.absoluteFilePath(upperName.toLower());
}

}  // namespace

QString generateAccount() { return randomLetters(11, "abcdefghijklmnopqrstuvwxyz"); }

// The alphabet leaves out l, I, O, 0 and 1, which are easily confused when a password is copied by
// hand.
QString generatePassword() { return randomLetters(16, "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789"); }

// Letters only, because install() refuses a key with anything else in it.
QString generateKey() { return randomLetters(8, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"); }

// The result lies between -16777215 and -1. It is never 0, which install() takes as a request to
// generate one.
int generateStart() {
    if (sodium_init() < 0) throw builderError(QStringLiteral("Не удалось запустить генератор случайных чисел"));
    // Whole numbers up to 2^24 are exact as a single, which the seeding reads the argument as.
    return -int(1 + randombytes_uniform(16777215u));
}

DataDir create(const QString& dir, const QString& account, const QString& password, const QString& journal) {
    DataDir d;
    d.dir = QFileInfo(dir).absoluteFilePath();
    d.account = account.isEmpty() ? generateAccount() : account;
    d.password = password.isEmpty() ? generatePassword() : password;
    d.removed = store::createDataFiles(d.dir, d.account, d.password, journal);
    d.permissionNote = store::protectDataDirectory(d.dir);
    return d;
}

// Touches nothing on disk; wrong paths or credentials show up only in install() or Writer.
DataDir open(const QString& dir, const QString& account, const QString& password) {
    DataDir d;
    d.dir = QFileInfo(dir).absoluteFilePath();
    d.account = account;
    d.password = password;
    return d;
}

void install(const QString& exeDir, const DataDir& d, QString key, int start, const QString& server) {
    const QString dir = QFileInfo(d.dir).absoluteFilePath();
    const QString workgroup = fileIn(dir, QStringLiteral("VELMOR32.MDW"));
    if (!server.isEmpty()) {
        if (d.account.isEmpty()) throw builderError(QStringLiteral("Для сервера укажите учетную запись (--account)"));
        store::serverModule().checkLogin(store::ServerLogin{server, d.account, d.password});
    } else if (!QFileInfo(workgroup).isFile())
        throw builderError(QStringLiteral("В каталоге ") + dir + QStringLiteral(" нет файла VELMOR32.MDW"));

    QString account = d.account;
    if (server.isEmpty() && account.isEmpty()) {
        const QStringList accounts = store::accountNames(workgroup);
        if (accounts.size() != 1)
            throw builderError(QStringLiteral("В файле ") + workgroup + QStringLiteral(" учетных записей: ") +
                               QString::number(accounts.size()) + QStringLiteral("; укажите нужную (--account)"));
        account = accounts.first();
    }
    if (server.isEmpty() && !store::verifyAccount(workgroup, account, d.password))
        throw platform::Error(
            3029, QStringLiteral("Файл ") + workgroup + QStringLiteral(" не принимает эту учетную запись или пароль"));

    if (key.isEmpty()) key = generateKey();
    for (QChar c : key)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            throw builderError(QStringLiteral("Ключ должен состоять из латинских букв: ") + key);
    if (start == 0) start = generateStart();
    if (start > 0) throw builderError(QStringLiteral("Начальный аргумент должен быть отрицательным числом"));

    bool representable = true;
    textcodec::toCp1251(d.password, &representable);
    if (!representable) throw builderError(QStringLiteral("Пароль содержит знаки вне кодовой страницы Windows-1251"));
    const QString stored = scrambler::scramble(key, start, d.password);
    if (scrambler::descramble(key, start, stored) != d.password)
        throw builderError(QStringLiteral("Пароль не удалось записать в хранимой форме"));

    store::makeDirectoryPath(exeDir);
    const QString exe = QFileInfo(exeDir).absoluteFilePath();

    Clszorvconf conf;
    conf.setdsn(fileIn(dir, QStringLiteral("TEST32.MDB")));
    conf.setdsn1(fileIn(dir, QStringLiteral("OTVETI.MDB")));
    conf.setdsn2(fileIn(dir, QStringLiteral("VOPRPICI.MDB")));
    conf.setpathpicture(dir);
    conf.setsystemdatabase(workgroup);
    conf.setpasswordbase(stored);
    QString error;
    if (!conf.savetofile(exe + QStringLiteral("/zorvconf.ini"), &error))
        throw builderError(QStringLiteral("Не удалось записать ") + exe + QStringLiteral("/zorvconf.ini: ") + error);

    // The print, locale, password and kiosk settings of an earlier installation stay.
    const QString instPath = exe + QStringLiteral("/zorvinst.ini");
    Installation inst;
    Installation earlier;
    if (earlier.read(instPath)) {
        inst.printPdfDir = earlier.printPdfDir;
        inst.locale = earlier.locale;
        inst.kiosk = earlier.kiosk;
        inst.passwordStorage = earlier.passwordStorage;
    }
    inst.scrambleKey = key;
    inst.startArgument = start;
    inst.account = account;
    inst.server = server;
    if (!inst.write(instPath, &error)) throw builderError(error);
}

// ---------------------------------------------------------------------------------------------
// Writer

struct Writer::Impl {
    DataDir d;
    // Null until opened, which lets a constructor that fails halfway close all three without
    // asking which were reached.
    sqlite3* test = nullptr;
    sqlite3* otveti = nullptr;
    sqlite3* voprpici = nullptr;
    QHash<QString, qint64> nextId;  // "table.column" -> next key
    // Zero here and in the next field means not looked up yet; batch() puts both back to zero
    // after a rollback.
    int generalDiscipline = 0;
    qint64 emptySootvet = 0;  // the right-column row of options that have none

    // Maps the short names used by the public methods to connections; an unknown name throws
    // rather than returning null.
    sqlite3* db(const QString& file) {
        if (file == u"test") return test;
        if (file == u"otveti") return otveti;
        if (file == u"voprpici") return voprpici;
        throw builderError(QStringLiteral("Неизвестный файл: ") + file);
    }
};

namespace {

// Without the create flag a missing database is an error, where SQLite would otherwise make a new
// empty file.
sqlite3* openDb(const QString& path) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails, to carry the message; it
        // still has to be closed. A null one means there was no memory for it.
        const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("нет памяти");
        sqlite3_close(db);
        throw builderError(QStringLiteral("Не удалось открыть ") + path + QStringLiteral(": ") + msg);
    }
    // Waits up to ten seconds for a lock held by another connection before reporting the database
    // as busy.
    sqlite3_busy_timeout(db, 10000);
    // Building is not a workstation's recording: a power cut while building loses the build.
    sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    return db;
}

// Reads the connection's latest error, so no other call on db may come between the failure and
// this one.
[[noreturn]] void fail(sqlite3* db, const QString& what) {
    throw builderError(what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(db)));
}

// Chooses the SQLite storage class from the variant's type; i counts from 1. An invalid or null
// variant is stored as NULL, while an empty string is stored as empty text.
void bind(sqlite3* db, sqlite3_stmt* st, int i, const QVariant& v) {
    int rc = SQLITE_OK;
    if (!v.isValid() || v.isNull()) {
        rc = sqlite3_bind_null(st, i);
    } else {
        switch (v.typeId()) {
        case QMetaType::Bool: rc = sqlite3_bind_int(st, i, v.toBool() ? 1 : 0); break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::Short: rc = sqlite3_bind_int64(st, i, v.toLongLong()); break;
        case QMetaType::Float: rc = sqlite3_bind_double(st, i, double(v.toFloat())); break;
        case QMetaType::Double: rc = sqlite3_bind_double(st, i, v.toDouble()); break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            // SQLITE_TRANSIENT makes SQLite take its own copy. The local byte array is gone before
            // the statement is stepped, so a borrowed pointer would dangle.
            rc = sqlite3_bind_blob(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            // Dates, times and whatever else has no case above go in as text, in the formats of
            // storeText().
            const QByteArray t = storeText(v).toUtf8();
            rc = sqlite3_bind_text(st, i, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    if (rc != SQLITE_OK) fail(db, QStringLiteral("Значение не связано"));
}

// Steps the statement once. A returned row counts as success and is dropped, so queries whose
// result matters belong in select().
void run(sqlite3* db, const QString& sql, const QVariantList& params) {
    sqlite3_stmt* st = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK) fail(db, sql);
    for (int i = 0; i < params.size(); ++i) bind(db, st, i + 1, params[i]);
    const int rc = sqlite3_step(st);
    // Finalized before the test so that a failed step releases its statement too; the connection
    // still holds the step's message for fail().
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) fail(db, sql);
}

}  // namespace

// The date formats run from year to second with leading zeros, so comparing them as text gives
// their order in time. Milliseconds are dropped.
QString storeText(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default: return v.toString();
    }
}

Writer::Writer(const DataDir& d) : p_(std::make_unique<Impl>()) {
    p_->d = d;
    // A destructor does not run for an object whose constructor threw, so the connections opened
    // so far are closed here; closing a null one does nothing.
    try {
        p_->test = openDb(fileIn(d.dir, QStringLiteral("TEST32.MDB")));
        p_->otveti = openDb(fileIn(d.dir, QStringLiteral("OTVETI.MDB")));
        p_->voprpici = openDb(fileIn(d.dir, QStringLiteral("VOPRPICI.MDB")));
    } catch (...) {
        sqlite3_close(p_->test);
        sqlite3_close(p_->otveti);
        sqlite3_close(p_->voprpici);
        throw;
    }
}

Writer::~Writer() {
    sqlite3_close_v2(p_->test);
    sqlite3_close_v2(p_->otveti);
    sqlite3_close_v2(p_->voprpici);
}

// Asks the database for the maximum once per column, then counts in memory: with a maximum of 7 it
// returns 8, then 9 without a query. Rows that get their keys by another route after that first
// call are not noticed.
qint64 Writer::nextKey(const QString& file, const QString& table, const QString& column) {
    const QString k = file + u'.' + table + u'.' + column;
    auto it = p_->nextId.find(k);
    if (it == p_->nextId.end()) {
        // Names cannot be bound as parameters, so they are put into the SQL text and must come
        // from code, not from data.
        const auto rows = select(file, QStringLiteral("SELECT max(%1) FROM %2").arg(column, table));
        // max() over an empty table gives one row holding NULL, which reads as 0, so the first key
        // is 1.
        const qint64 maxId = rows.isEmpty() || rows[0].isEmpty() ? 0 : rows[0][0].toLongLong();
        it = p_->nextId.insert(k, maxId + 1);
    }
    return it.value()++;
}

// Column names go into the statement text and values are bound, in the same order. The result is
// SQLite's rowid; the methods below ignore it and use the id they took from nextKey().
qint64 Writer::insert(const QString& file, const QString& table, const Row& values) {
    QStringList cols, marks;
    QVariantList params;
    for (const auto& [c, v] : values) {
        cols << c;
        marks << QStringLiteral("?");
        params << v;
    }
    sqlite3* db = p_->db(file);
    run(db,
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table, cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
        params);
    return sqlite3_last_insert_rowid(db);
}

// May hold several statements separated by semicolons, but no parameters.
void Writer::exec(const QString& file, const QString& sql) {
    sqlite3* db = p_->db(file);
    char* msg = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &msg) != SQLITE_OK) {
        // The message is allocated by SQLite, so it is copied and freed before the throw.
        const QString m = QString::fromUtf8(msg ? msg : "");
        sqlite3_free(msg);
        throw builderError(sql + QStringLiteral(": ") + m);
    }
}

// Runs a single statement with bound values; unlike the form above, text after the first statement
// is not executed.
void Writer::exec(const QString& file, const QString& sql, const QVariantList& params) {
    run(p_->db(file), sql, params);
}

QVector<QVector<QVariant>> Writer::select(const QString& file, const QString& sql, const QVariantList& params) {
    // The hook runs before every query, including those that nextKey() and question() make on
    // their own.
    if (beforeRead) beforeRead();
    sqlite3* db = p_->db(file);
    sqlite3_stmt* st = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK) fail(db, sql);
    for (int i = 0; i < params.size(); ++i) bind(db, st, i + 1, params[i]);
    QVector<QVector<QVariant>> rows;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        QVector<QVariant> row;
        const int n = sqlite3_column_count(st);
        for (int i = 0; i < n; ++i) {
            switch (sqlite3_column_type(st, i)) {
            case SQLITE_INTEGER: row << QVariant(qint64(sqlite3_column_int64(st, i))); break;
            case SQLITE_FLOAT: row << QVariant(sqlite3_column_double(st, i)); break;
            case SQLITE_TEXT:
                // The byte length is passed along, so text with a zero character inside is not cut
                // short.
                row << QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                                  sqlite3_column_bytes(st, i)));
                break;
            case SQLITE_BLOB:
                row << QVariant(
                    QByteArray(static_cast<const char*>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i)));
                break;
            // NULL becomes an invalid variant. question() relies on that to tell "no such row"
            // from a real id.
            default: row << QVariant(); break;
            }
        }
        rows << row;
    }
    sqlite3_finalize(st);
    // The loop also ends on an error such as a busy database; without this test a partial result
    // would look complete.
    if (rc != SQLITE_DONE) fail(db, sql);
    return rows;
}

// Runs fn inside one transaction on each database. Calls cannot be nested, since SQLite refuses
// BEGIN within a transaction. IMMEDIATE takes the write lock at the start, so a conflict with
// another writer shows before fn has done any work.
void Writer::batch(const std::function<void()>& fn) {
    exec(QStringLiteral("test"), QStringLiteral("BEGIN IMMEDIATE"));
    exec(QStringLiteral("otveti"), QStringLiteral("BEGIN IMMEDIATE"));
    exec(QStringLiteral("voprpici"), QStringLiteral("BEGIN IMMEDIATE"));
    try {
        fn();
    } catch (...) {
        // Called directly, with the results ignored, so that a failing rollback cannot replace the
        // exception being passed on.
        sqlite3_exec(p_->test, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_exec(p_->otveti, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_exec(p_->voprpici, "ROLLBACK", nullptr, nullptr, nullptr);
        // The cached keys and row ids may belong to rows that have just vanished. Kept, they would
        // leave gaps in the numbering or make later rows point at nothing.
        p_->nextId.clear();
        p_->emptySootvet = 0;
        p_->generalDiscipline = 0;
        throw;
    }
    exec(QStringLiteral("test"), QStringLiteral("COMMIT"));
    exec(QStringLiteral("otveti"), QStringLiteral("COMMIT"));
    exec(QStringLiteral("voprpici"), QStringLiteral("COMMIT"));
}

int Writer::group(const QString& name) {
    const int id = int(nextKey(QStringLiteral("test"), QStringLiteral("groupi"), QStringLiteral("groupid")));
    insert(QStringLiteral("test"), QStringLiteral("groupi"),
           {{QStringLiteral("groupid"), id}, {QStringLiteral("groupname"), name}});
    return id;
}

// nullParol separates "no password recorded" (NULL) from an empty password; when it is set, parol
// is ignored.
int Writer::user(int groupid, const QString& family, const QString& name, const QString& otche, const QString& parol,
                 bool nullParol) {
    const int id = int(nextKey(QStringLiteral("test"), QStringLiteral("polsovateli"), QStringLiteral("polsovatelid")));
    insert(QStringLiteral("test"), QStringLiteral("polsovateli"),
           {{QStringLiteral("polsovatelid"), id},
            {QStringLiteral("family"), family},
            {QStringLiteral("name"), name},
            {QStringLiteral("otche"), otche},
            {QStringLiteral("groupid"), groupid},
            {QStringLiteral("parol"), nullParol ? QVariant() : QVariant(parol)}});
    return id;
}

int Writer::discipline(const QString& name) {
    const int id = int(nextKey(QStringLiteral("test"), QStringLiteral("disciplini"), QStringLiteral("disciplinaid")));
    insert(QStringLiteral("test"), QStringLiteral("disciplini"),
           {{QStringLiteral("disciplinaid"), id}, {QStringLiteral("disciplina"), name}});
    return id;
}

// A discipline id of 0 means the shared general one, unless nullDisciplina asks for NULL in the
// column.
int Writer::test(const TestSpec& t) {
    int disc = t.disciplinaid;
    if (disc == 0 && !t.nullDisciplina) {
        // Created when first needed and reused by later tests of this Writer.
        if (p_->generalDiscipline == 0) p_->generalDiscipline = discipline(QStringLiteral("Общая"));
        disc = p_->generalDiscipline;
    }
    const int id = int(nextKey(QStringLiteral("test"), QStringLiteral("scenarii"), QStringLiteral("scenarioid")));
    Row r{{QStringLiteral("scenarioid"), id},
          {QStringLiteral("scenario"), t.scenario},
          {QStringLiteral("scenauthor"), t.scenauthor},
          {QStringLiteral("disciplinaid"), t.nullDisciplina ? QVariant() : QVariant(disc)},
          {QStringLiteral("scencomment"), t.scencomment},
          {QStringLiteral("datesozd"), t.datesozd},
          {QStringLiteral("tipnum"), t.tipnum},
          {QStringLiteral("numvop"), t.numvop},
          {QStringLiteral("numproc"), t.numproc},
          {QStringLiteral("porvoprosov"), t.porvoprosov},
          {QStringLiteral("tipcon"), t.tipcon},
          {QStringLiteral("criteria3"), t.criteria3},
          {QStringLiteral("criteria4"), t.criteria4},
          {QStringLiteral("criteria5"), t.criteria5},
          {QStringLiteral("criteriazachet"), t.criteriazachet},
          {QStringLiteral("naprav"), t.naprav},
          {QStringLiteral("indik"), t.indik},
          {QStringLiteral("limvopr"), t.limvopr},
          {QStringLiteral("limscen"), t.limscen},
          {QStringLiteral("timescen"), t.timescen},
          {QStringLiteral("prevent2"), t.prevent2},
          {QStringLiteral("msgcaption"), t.msgcaption}};
    // The columns are numbered from 1 and the arrays from 0, so element 0 goes to msgzagolovok1
    // and element 4 to msgzagolovok5.
    for (int i = 0; i < 5; ++i) r.append({QStringLiteral("msgzagolovok%1").arg(i + 1), t.msgzagolovok[i]});
    for (int i = 0; i < 5; ++i) r.append({QStringLiteral("msgraiting%1").arg(i + 1), t.msgraiting[i]});
    insert(QStringLiteral("test"), QStringLiteral("scenarii"), r);
    return id;
}

void Writer::right(int scenarioid, int groupid, const QDateTime& date1, const QDateTime& date2) {
    insert(QStringLiteral("test"), QStringLiteral("prava_scen"),
           {{QStringLiteral("scenarioid"), scenarioid},
            {QStringLiteral("groupid"), groupid},
            {QStringLiteral("date1"), date1},
            {QStringLiteral("date2"), date2}});
}

// Writes the question, then for each option its text, its right-column row and last the link row
// that joins the three ids. It is several inserts, so a caller who wants all or nothing runs it
// inside batch().
int Writer::question(int scenarioid, const QuestionSpec& q) {
    const QString T = QStringLiteral("test");
    const int id = int(nextKey(T, QStringLiteral("voprosi"), QStringLiteral("voprosid")));
    int numvopr = q.numvopr;
    // Zero asks for the next free number within this test: after questions 1 to 4 it is 5, and in
    // a test without questions the NULL maximum reads as 0 and gives 1.
    if (numvopr == 0) {
        const auto rows =
            select(T, QStringLiteral("SELECT max(numvopr) FROM voprosi WHERE scenarioid = ?"), {scenarioid});
        numvopr = int((rows.isEmpty() ? 0 : rows[0][0].toLongLong()) + 1);
    }
    insert(T, QStringLiteral("voprosi"),
           {{QStringLiteral("voprosid"), id},
            {QStringLiteral("scenarioid"), scenarioid},
            {QStringLiteral("vopros"), q.vopros},
            {QStringLiteral("numvopr"), numvopr},
            {QStringLiteral("pometka"), q.pometka},
            {QStringLiteral("tipotvet"), q.tipotvet},
            {QStringLiteral("tipvopros"), q.tipvopros},
            {QStringLiteral("linkvopros"), q.linkvopros.isEmpty() ? QVariant() : QVariant(q.linkvopros)},
            {QStringLiteral("timevopr"), q.timevopr}});
    for (const OptionSpec& o : q.options) {
        const int aid = int(nextKey(T, QStringLiteral("alotveti"), QStringLiteral("alotvetid")));
        insert(T, QStringLiteral("alotveti"),
               {{QStringLiteral("alotvetid"), aid},
                {QStringLiteral("alotvet"), o.alotvet},
                {QStringLiteral("alnum"), o.alnum}});
        // The option query joins every option with its right-column row, so an option without
        // one points at an empty row, as the administration program's databases do.
        QVariant sid;
        // Both conditions must hold. An empty right text with a number of its own still gets a
        // separate row, since the number would be lost in the shared one.
        if (o.sootvet.isEmpty() && o.sonum == 0) {
            if (p_->emptySootvet == 0) {
                // Reuses a suitable row already in the database, with NULL and empty text treated
                // alike. min() returns one row even when nothing matches, hence the isValid()
                // test.
                const auto rows = select(
                    T, QStringLiteral(
                           "SELECT min(sootvetid) FROM sootveti WHERE sonum = 0 AND coalesce(sootvet, '') = ''"));
                if (!rows.isEmpty() && rows[0][0].isValid()) {
                    p_->emptySootvet = rows[0][0].toLongLong();
                } else {
                    p_->emptySootvet = nextKey(T, QStringLiteral("sootveti"), QStringLiteral("sootvetid"));
                    insert(T, QStringLiteral("sootveti"),
                           {{QStringLiteral("sootvetid"), p_->emptySootvet},
                            {QStringLiteral("sootvet"), QString()},
                            {QStringLiteral("sonum"), 0}});
                }
            }
            sid = p_->emptySootvet;
        } else {
            const int s = int(nextKey(T, QStringLiteral("sootveti"), QStringLiteral("sootvetid")));
            insert(T, QStringLiteral("sootveti"),
                   {{QStringLiteral("sootvetid"), s},
                    {QStringLiteral("sootvet"), o.sootvet},
                    {QStringLiteral("sonum"), o.sonum}});
            sid = s;
        }
        // Correctness, order and block belong to the link, not to the option's text row.
        insert(T, QStringLiteral("vopr_alotveti"),
               {{QStringLiteral("voprosid"), id},
                {QStringLiteral("alotvetid"), aid},
                {QStringLiteral("sootvetid"), sid},
                {QStringLiteral("pravilnost"), o.pravilnost},
                {QStringLiteral("pornomer"), o.pornomer},
                {QStringLiteral("blok"), o.blok}});
    }
    return id;
}

// Pictures live in a database of their own, tied to the question only by its id, so the question
// is stored first to obtain voprosid.
void Writer::picture(int voprosid, const QByteArray& bytes) {
    insert(QStringLiteral("voprpici"), QStringLiteral("voprpici"),
           {{QStringLiteral("voprosid"), voprosid}, {QStringLiteral("voprpic"), bytes}});
}

void Writer::limit(int scenarioid, int polsovatelid, int limitvopros) {
    insert(QStringLiteral("test"), QStringLiteral("limiti"),
           {{QStringLiteral("scenarioid"), scenarioid},
            {QStringLiteral("polsovatelid"), polsovatelid},
            {QStringLiteral("limitvopros"), limitvopros}});
}

OptionSpec option(const QString& text, int alnum, bool right, int pornomer) {
    OptionSpec o;
    o.alotvet = text;
    o.alnum = alnum;
    o.pravilnost = right;
    o.pornomer = pornomer;
    return o;
}

// With an empty rightText and sonum 0 the option is stored as one without a right column and
// shares the empty row.
OptionSpec pairOption(const QString& left, int alnum, const QString& rightText, int sonum, bool right) {
    OptionSpec o = option(left, alnum, right);
    o.sootvet = rightText;
    o.sonum = sonum;
    return o;
}

// The options are taken by value and moved, so a caller passing a temporary pays for no copy.
QuestionSpec question(int tipotvet, const QString& text, QVector<OptionSpec> options) {
    QuestionSpec q;
    q.tipotvet = tipotvet;
    q.vopros = text;
    q.options = std::move(options);
    return q;
}

// Quick filler questions: yesNo(3) gives three, numbered 1 to 3 in their text, each with "да" as
// the right answer. Zero or a negative n gives an empty list.
QVector<QuestionSpec> yesNo(int n) {
    QVector<QuestionSpec> qs;
    for (int i = 1; i <= n; ++i)
        qs << question(1, QStringLiteral("Вопрос %1").arg(i),
                       {option(QStringLiteral("да"), 1, true, 1), option(QStringLiteral("нет"), 2, false, 0)});
    return qs;
}

}  // namespace builder
