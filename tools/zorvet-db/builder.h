#pragma once
// Makes data directories and fills them as the administration program would: groups, examinees,
// tests, questions, options, pictures, rights. Used by zorvet-db, by the demo and by test fixtures.
// Rows are written straight into the SQLite files in the store format (no engine sign-on).
#include "store/codes.h"
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

struct sqlite3;

namespace builder {

struct DataDir {
    QString dir;
    QString account;
    QString password;
    QStringList removed;     // create: leftovers of deleted data files that were removed
    QString permissionNote;  // create: what could not be done about the directory's owner (or empty)
    QString test32() const { return dir + "/test32.mdb"; }
    QString otveti() const { return dir + "/otveti.mdb"; }
    QString voprpici() const { return dir + "/voprpici.mdb"; }
    QString velmor32() const { return dir + "/velmor32.mdw"; }
};

// Creates dir (if needed) and the four files with the schema, prertext and one engine account.
// An empty account or password is generated (11 lower-case letters; a random password).
// journal: "wal" (local disk) or "delete" (shared over the network). Throws platform::Error.
DataDir create(const QString& dir, const QString& account = {}, const QString& password = {},
               const QString& journal = QStringLiteral("wal"));

// An existing data directory with the account and password to use (no check made).
DataDir open(const QString& dir, const QString& account = {}, const QString& password = {});

// Writes zorvconf.ini and zorvinst.ini into exeDir for the data directory: the engine password
// scrambled with key/start (generated when empty/0). An empty d.account means the only account
// of the workgroup file. Throws platform::Error when the workgroup file refuses account/password
// (number 3029), when the key is not Latin letters, the start is positive, or a file cannot be
// written. The print and locale settings of an earlier zorvinst.ini stay.
// With a server (a connection string without the password), the account and password are its
// login, checked by connecting (3029 when refused); d.dir is then the directory of the questions'
// documents and media, and SERVER= names the server in zorvinst.ini.
void install(const QString& exeDir, const DataDir& d, QString key = {}, int start = 0, const QString& server = {});

// Generated installation values: an account of 11 lower-case Latin letters, a password of 16
// letters and digits, a key of 8 Latin letters, a negative start argument (-1 .. -16777215).
QString generateAccount();
QString generatePassword();
QString generateKey();
int generateStart();

// A value in the store format's text form: QDate 'YYYY-MM-DD', QTime 'HH:MM:SS', QDateTime
// 'YYYY-MM-DD HH:MM:SS', bool 1/0; anything else as its text.
QString storeText(const QVariant& v);

// Column name and value. Values are stored as the store format says: QDate, QTime, QDateTime
// as their text forms, bool as 1/0, integers as integers, float/double as reals, QByteArray as
// a blob, an invalid QVariant as NULL.
using Row = QList<QPair<QString, QVariant>>;

struct TestSpec {
    QString scenario = QStringLiteral("Тест");
    QString scenauthor;
    int disciplinaid = 0;  // 0: a discipline "Общая" is made on first use
    QString scencomment;
    QDate datesozd = QDate(2026, 1, 15);
    int tipnum = 0, numvop = 10, numproc = 100, porvoprosov = 0;
    int tipcon = tipcon::Mark, criteria3 = 50, criteria4 = 70, criteria5 = 85, criteriazachet = 60;
    bool naprav = false, indik = false, limvopr = false, limscen = false, prevent2 = false;
    QTime timescen = QTime(0, 0, 0);
    QString msgcaption;
    QString msgzagolovok[5];
    QString msgraiting[5];
    bool nullDisciplina = false;  // store disciplinaid as empty
};

struct OptionSpec {
    QString alotvet;
    int alnum = 1;
    bool pravilnost = false;
    int pornomer = 0;
    QString sootvet;  // matching: right-column text
    int sonum = 0;    // matching: right-column number
    int blok = 0;
};

struct QuestionSpec {
    QString vopros;
    int tipotvet = tipotvet::One;
    int numvopr = 0;  // 0: next number
    bool pometka = true;
    int tipvopros = 0;  // 0 text, 1 complex (linkvopros), 2 picture
    QString linkvopros;
    QTime timevopr = QTime(0, 0, 0);
    QVector<OptionSpec> options;
};

// An option row: its text, number, whether it is right, and its points.
OptionSpec option(const QString& text, int alnum, bool right, int pornomer = 0);
// A matching option: left item alnum paired with the right-column item sonum.
OptionSpec pairOption(const QString& left, int alnum, const QString& rightText, int sonum, bool right);
// A question of answer kind tipotvet with its text and options (marked, numbered in turn).
QuestionSpec question(int tipotvet, const QString& text, QVector<OptionSpec> options);
// n single-answer questions "Вопрос 1".."Вопрос n", each "да" (right, 1 point) or "нет".
QVector<QuestionSpec> yesNo(int n);

class Writer {
public:
    explicit Writer(const DataDir& d);
    ~Writer();
    int group(const QString& name);
    int user(int groupid, const QString& family, const QString& name, const QString& otche, const QString& parol,
             bool nullParol = false);
    int discipline(const QString& name);
    int test(const TestSpec& t);
    void right(int scenarioid, int groupid, const QDateTime& date1, const QDateTime& date2);
    int question(int scenarioid, const QuestionSpec& q);
    void picture(int voprosid, const QByteArray& bytes);
    void limit(int scenarioid, int polsovatelid, int limitvopros);
    // Any statement on one of the files ("test", "otveti", "voprpici"), for what the above lacks.
    void exec(const QString& file, const QString& sql);
    // One statement with values bound to its "?" in order (converted as for insert()).
    void exec(const QString& file, const QString& sql, const QVariantList& params);
    // Inserts one row into table of file; returns the row's rowid (oprosi.oprosid for attempts).
    qint64 insert(const QString& file, const QString& table, const Row& values);
    // Raw SQLite rows: qint64, double, QString, QByteArray, or an invalid QVariant for NULL.
    QVector<QVector<QVariant>> select(const QString& file, const QString& sql, const QVariantList& params = {});
    // Called before each select (tests on a database server bring the files up to date with it).
    std::function<void()> beforeRead;
    // The next free key of table.column (max + 1 on first use, then counted here).
    qint64 nextKey(const QString& file, const QString& table, const QString& column);
    // Runs fn inside one transaction on each of the three files (fast bulk filling).
    void batch(const std::function<void()>& fn);

private:
    struct Impl;
    std::unique_ptr<Impl> p_;
};

}  // namespace builder
