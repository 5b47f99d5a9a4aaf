/*
 * Builds the data for a load test of an examination program and afterwards checks the stored
 * answers against what the workstations logged. fill() writes a group, its users and one test with
 * generated questions; selectTest() and resume() put a test or an unfinished attempt into the
 * shared names of namespace variable. Answers travel as one-line text records: logLine() writes
 * them, readLog() sorts them by prefix, and checkAnswers() compares the last logged values of each
 * record with its row in otveti. The checks read SQLite directly through Conn and query(), not
 * through store::Database. The order of log lines matters, because a tried change counts as
 * settled only when an answer for the same record follows it.
 */
#include "loadkit/workstations_kit.h"
#include "choice/attempt.h"
#include "startup/variable.h"
#include "store/codes.h"
#include "store/engine.h"
#include <QDateTime>
#include <QFile>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <sqlite3.h>
#include <stdexcept>

namespace loadkit {

namespace {

// Question n (1-based) of the load test: the answer kinds in turn.
builder::QuestionSpec question(int n) {
    builder::QuestionSpec q;
    // The kinds are numbered from 1, so n = 1 gives kind 1 and n = Count + 1 comes round to kind 1
    // again.
    q.tipotvet = (n - 1) % tipotvet::Count + 1;
    q.numvopr = n;
    const QString no = QString::number(n);
    switch (q.tipotvet) {
    case tipotvet::One:
        q.vopros = QStringLiteral("Вопрос %1: сколько будет %2 + 2?").arg(no).arg(n);
        // Option 1 reads n + 2, the right sum, and carries 2; option 4 carries -1 and the two
        // between carry 0. For n = 1 the options read 3, 4, 5, 6.
        for (int a = 1; a <= 4; ++a)
            q.options << builder::option(QString::number(n + 1 + a), a, a == 1, a == 1 ? 2 : (a == 4 ? -1 : 0));
        break;
    case tipotvet::Several:
        q.vopros = QStringLiteral("Вопрос %1: отметьте чётные числа.").arg(no);
        // The right options depend on the parity of n: with n = 2 the options read 3 to 7, so 4
        // and 6 are right with 1 each, and 3, 5 and 7 carry -1.
        for (int a = 1; a <= 5; ++a)
            q.options << builder::option(QString::number(n + a), a, (n + a) % 2 == 0, (n + a) % 2 == 0 ? 1 : -1);
        break;
    case tipotvet::Typed:
        q.vopros = QStringLiteral("Вопрос %1: назовите столицу России.").arg(no);
        q.options << builder::option(QStringLiteral("Москва"), 1, true)
                  << builder::option(QStringLiteral("г. Москва"), 2, true);
        break;
    case tipotvet::Matching:
        q.vopros = QStringLiteral("Вопрос %1: установите соответствие стран и столиц.").arg(no);
        // The last pair repeats left item 1 with a fourth right-hand item and is marked wrong, so
        // there are three left items but four right ones to choose from.
        q.options << builder::pairOption(QStringLiteral("Франция"), 1, QStringLiteral("Париж"), 1, true)
                  << builder::pairOption(QStringLiteral("Италия"), 2, QStringLiteral("Рим"), 2, true)
                  << builder::pairOption(QStringLiteral("Испания"), 3, QStringLiteral("Мадрид"), 3, true)
                  << builder::pairOption(QStringLiteral("Франция"), 1, QStringLiteral("Берлин"), 4, false);
        break;
    default: {  // tipotvet::Ordering
        q.vopros = QStringLiteral("Вопрос %1: расположите числа по возрастанию.").arg(no);
        // places[a - 1] is the position of option a in the right order, and its text is ten times
        // that: the options read 30, 10, 40, 20 with places 3, 1, 4, 2.
        const int places[4] = {3, 1, 4, 2};
        for (int a = 1; a <= 4; ++a) {
            builder::OptionSpec o = builder::option(QString::number(places[a - 1] * 10), a, true, places[a - 1]);
            q.options << o;
        }
        break;
    }
    }
    return q;
}

// Log fields are separated by single spaces, so an empty value needs a visible mark. A value that
// is itself "-" would come back from undash() as empty, and one with a space would shift the
// fields after it.
QString dash(const QString& s) { return s.isEmpty() ? QStringLiteral("-") : s; }
QString undash(const QString& s) { return s == QLatin1String("-") ? QString() : s; }

// Read-write, so that the first look after a crash rolls a hot journal back (a read-only
// connection cannot); the checks themselves only read.
struct Conn {
    sqlite3* db = nullptr;
    explicit Conn(const QString& path, bool readOnly = false) {
        const QByteArray p = path.toUtf8();
        const int rc =
            sqlite3_open_v2(p.constData(), &db, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, nullptr);
        if (rc != SQLITE_OK) {
            // The message is copied before the close because it belongs to the connection. The
            // close has to be done here, as a destructor does not run for an object whose
            // constructor throws.
            const std::string m = sqlite3_errmsg(db);
            sqlite3_close_v2(db);
            db = nullptr;
            throw std::runtime_error("cannot open " + path.toStdString() + ": " + m);
        }
        // Another process may hold a lock on the file; SQLite then retries for up to 10 seconds
        // before it reports busy.
        sqlite3_busy_timeout(db, 10000);
    }
    ~Conn() { sqlite3_close_v2(db); }
};

// Copies one cell of the current row, so the result outlives the next step or reset of the
// statement. NULL becomes an invalid QVariant, which lets callers tell it from 0 and from an empty
// string.
QVariant column(sqlite3_stmt* st, int c) {
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_INTEGER: return QVariant(qint64(sqlite3_column_int64(st, c)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(st, c));
    case SQLITE_NULL: return QVariant();
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c)));
    default: return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c))));
    }
}

QString cellText(const QVariant& v) { return v.isValid() ? v.toString() : QString(); }

// Turns "h:m:s" text into seconds: "00:01:30" gives 90. NULL gives -1 and text without exactly
// three parts gives -2; checkAnswers() compares only with expected times of 0 or more, so both
// show up as a difference.
qint64 secondsOf(const QVariant& timeotvet) {
    if (!timeotvet.isValid()) return -1;
    const QStringList p = timeotvet.toString().split(QLatin1Char(':'));
    if (p.size() != 3) return -2;
    return p[0].toLongLong() * 3600 + p[1].toLongLong() * 60 + p[2].toLongLong();
}

}  // namespace

// The order follows the identifiers: the group comes before the users that carry its id, and the
// test before its questions and the right that refer to it.
LoadData fill(const builder::DataDir& d, int users, int questions) {
    LoadData r;
    r.d = d;
    builder::Writer w(d);
    w.batch([&] {
        r.groupid = w.group(QStringLiteral("Поток нагрузки"));
        // Numbers are padded to three digits, so the names run from Испытуемый-001 and sort in
        // numeric order up to 999.
        for (int i = 1; i <= users; ++i)
            r.users << w.user(r.groupid, QStringLiteral("Испытуемый-%1").arg(i, 3, 10, QLatin1Char('0')),
                              QStringLiteral("Иван"), QStringLiteral("Петрович"), QStringLiteral("п%1").arg(i));
        builder::TestSpec t;
        t.scenario = QStringLiteral("Нагрузочный тест");
        t.numvop = questions;
        t.tipcon = tipcon::Mark;
        r.scenario = t.scenario;
        r.scenarioid = w.test(t);
        for (int n = 1; n <= questions; ++n) w.question(r.scenarioid, question(n));
        // The clock is read once and the right runs from a day earlier to two days later, so a run
        // that passes midnight stays inside the period.
        const QDateTime now = QDateTime::currentDateTime();
        w.right(r.scenarioid, r.groupid, now.addDays(-1), now.addDays(2));
    });
    return r;
}

LoadData make(const QString& dir, const QString& journal, int users, int questions) {
    return fill(builder::create(dir, {}, {}, journal), users, questions);
}

// Writes 15 fields: opros, vopros, itog, reserv, timeotvet, al1 to al9 and the text. Attempt 12,
// question 3, itog 2, 45 seconds and al1 = 1 give "12 3 2 - 45 1 - - - - - - - - -". A negative
// time means that none was recorded and is written as "-".
QString logLine(const Expected& e) {
    QStringList f;
    f << QString::number(e.opros) << QString::number(e.vopros) << QString::number(e.itog) << dash(e.reserv)
      << (e.timeotvet < 0 ? QStringLiteral("-") : QString::number(e.timeotvet));
    for (int i = 1; i <= 9; ++i) f << dash(e.al[i]);
    // The leading "t" keeps an empty text ("t") apart from no text ("-"). Percent-encoding removes
    // spaces and line breaks, which would otherwise split the field or the line.
    f << (e.hasText ? QStringLiteral("t") + QString::fromLatin1(QUrl::toPercentEncoding(e.text)) : QStringLiteral("-"));
    return f.join(QLatin1Char(' '));
}

// Reverses logLine(), so the two must change together. With a wrong field count e is left
// untouched; after a later failure it is already reset and partly filled, so callers should use it
// only when the result is true.
bool parseLogLine(const QString& line, Expected& e) {
    const QStringList f = line.split(QLatin1Char(' '));
    if (f.size() != 15) return false;
    bool ok1 = false, ok2 = false, ok3 = false;
    e = Expected();
    e.opros = f[0].toInt(&ok1);
    e.vopros = f[1].toInt(&ok2);
    e.itog = f[2].toInt(&ok3);
    if (!ok1 || !ok2 || !ok3) return false;
    e.reserv = undash(f[3]);
    e.timeotvet = f[4] == QLatin1String("-") ? -1 : f[4].toLongLong();
    // Fields 0 to 4 come before the al values, so al[1] is f[5] and al[9] is f[13]; f[14] is the
    // text.
    for (int i = 1; i <= 9; ++i) e.al[i] = undash(f[4 + i]);
    if (f[14] != QLatin1String("-")) {
        if (!f[14].startsWith(QLatin1Char('t'))) return false;
        e.hasText = true;
        e.text = QUrl::fromPercentEncoding(f[14].mid(1).toLatin1());
    }
    return true;
}

// Loads the settings of one test into namespace variable, replacing those of the test selected
// before. Throws if the test does not exist, before any of them is changed.
void selectTest(store::Database& db, int scenarioid) {
    using namespace variable;
    auto rs = db.OpenRecordset(
        QStringLiteral(
            "select scenarii.scenario, scenarii.tipnum, scenarii.numvop, "
            "scenarii.numproc, scenarii.tipcon, scenarii.criteria3, "
            "scenarii.criteriazachet, scenarii.prevent2, scenarii.limscen, scenarii.timescen from scenarii where "
            "scenarii.scenarioid=") +
            QString::number(scenarioid),
        store::dbOpenSnapshot, store::dbReadOnly);
    if (rs->atEOF()) throw platform::Error(0, QStringLiteral("Тест %1 не найден").arg(scenarioid));
    varscenarioid = scenarioid;
    varscenario = rs->Fields(QStringLiteral("scenario")).toString();
    const int tipnum = rs->Fields(QStringLiteral("tipnum")).toInt();
    const int tipcon = rs->Fields(QStringLiteral("tipcon")).toInt();
    varscennvopros = attempt::markedQuestions(db, scenarioid);
    // With tipnum 1 the number of questions is a percentage of the marked ones, rounded half up:
    // 50 percent of 7 is 3.5 and gives 4. Otherwise numvop is taken as it stands. Both depend on
    // varscennvopros being set first, since the result is then capped at it.
    varnumvop =
        tipnum == 1
            ? int(std::floor(double(varscennvopros) * rs->Fields(QStringLiteral("numproc")).toDouble() / 100.0 + 0.5))
            : rs->Fields(QStringLiteral("numvop")).toInt();
    if (varnumvop > varscennvopros) varnumvop = varscennvopros;
    // The local variable tipcon does not hide tipcon::PassFail, because a name before :: is looked
    // up only among namespaces, types and templates.
    varcriteria = tipcon == tipcon::PassFail ? rs->Fields(QStringLiteral("criteriazachet")).toInt()
                                             : rs->Fields(QStringLiteral("criteria3")).toInt();
    varprevent2 = rs->Fields(QStringLiteral("prevent2")).toBool();
    // The whole-test limit as the catalogue reads it (the kit's own tests have none).
    varlimscen = rs->Fields(QStringLiteral("limscen")).toBool();
    // The limit is stored as a time of day and counted from midnight: 01:30:00 gives 5400 seconds.
    // A switched-off or invalid limit gives 0.
    const QTime limit = rs->Fields(QStringLiteral("timescen")).toTime();
    setTimescenSeconds(varlimscen && limit.isValid() ? QTime(0, 0).secsTo(limit) : 0);
}

// Returns pairs of (oprosid, scenarioid), ordered by test name; resume() takes the same two
// numbers in the opposite order. Attempts with prerivan 0 are listed as well as those with 3, and
// 0 is what resume() writes, so an attempt left at 0 by a killed workstation can be picked up
// again.
QVector<QPair<int, int>> resumable(store::Database& db, int polsovatelid) {
    auto rs = db.OpenRecordset(
        QStringLiteral("select  scenarii.scenario, scenarii.scenarioid, oprosi.oprosid, oprosi.datebegin, "
                       "oprosi.timebegin from scenarii , polsovateli , oprosi   where polsovateli.polsovatelid=") +
            QString::number(polsovatelid) +
            QStringLiteral(
                " and oprosi.polsovatelid=polsovateli.polsovatelid and oprosi.scenarioid=scenarii.scenarioid "
                "and (oprosi.prerivan=3 or oprosi.prerivan=0) order by scenarii.scenario"),
        store::dbOpenDynaset, store::dbSeeChanges);
    QVector<QPair<int, int>> out;
    for (; !rs->atEOF(); rs->MoveNext())
        out.append({rs->Fields(QStringLiteral("oprosid")).toInt(), rs->Fields(QStringLiteral("scenarioid")).toInt()});
    return out;
}

void resume(store::Database& db, int scenarioid, int opros) {
    using namespace variable;
    // This has to come first: it sets varnumvop, which pointsBounds() is given below.
    selectTest(db, scenarioid);
    attempt::readSwitches(db, scenarioid);
    attempt::pointsBounds(db, scenarioid, vartipcon, varnumvop);
    varball = 0;
    varnpravilnepol = 0;
    varopros = opros;
    db.Execute(QStringLiteral("update oprosi set oprosi.prerivan=0  where oprosi.oprosid=") + QString::number(varopros),
               store::dbSeeChanges);
    varprerivan = prerivan::InProgress;
}

// The prefixes here are matched literally in readLog(), which also cuts them off by fixed lengths,
// so a changed prefix needs both places changed.
QString tryLine(const Expected& e) { return QStringLiteral("#try ") + logLine(e); }

QString resumedLine(int opros) { return QStringLiteral("#resumed %1").arg(opros); }
QString interruptedLine(int opros) { return QStringLiteral("#interrupted %1").arg(opros); }

QString scoreBeginLine(int opros) { return QStringLiteral("#score %1").arg(opros); }
QString scoreDoneLine(int opros, int np) { return QStringLiteral("#scored %1 %2").arg(opros).arg(np); }

// Reads a workstation's log back into separate lists. A file that cannot be opened gives an empty
// log, the same as an empty file, so a caller that needs the difference must check for the file
// itself.
WorkerLog readLog(const QString& path) {
    WorkerLog log;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return log;
    const QByteArray all = f.readAll();
    const QList<QByteArray> lines = all.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines[i]);
        // A log that ends in a newline yields one empty last piece; skipping it before the
        // completeness test keeps it from being counted as a bad line.
        if (line.isEmpty()) continue;
        // A line without its newline is one the writer did not finish.
        const bool complete = i + 1 < lines.size();
        if (!complete) {
            ++log.badLines;
            continue;
        }
        // The space after the word matters: without it "#scored 5 1" would match here too.
        if (line.startsWith(QLatin1String("#score "))) {
            log.scoreBegun << line.mid(7).toInt();
        } else if (line.startsWith(QLatin1String("#scored "))) {
            const QStringList p = line.mid(8).split(QLatin1Char(' '));
            log.scored.insert(p.value(0).toInt(), p.value(1).toInt());
        } else if (line.startsWith(QLatin1String("#resumed "))) {
            log.resumed << line.mid(9).toInt();
        } else if (line.startsWith(QLatin1String("#interrupted "))) {
            log.interrupted << line.mid(13).toInt();
        } else if (line.startsWith(QLatin1String("#try "))) {
            Expected e;
            if (parseLogLine(line.mid(5), e)) {
                // Stores how many answers came before this try, which is its place among them. For
                // the lines "A", "#try B", "B" the value is 1, so checkAnswers() takes the try
                // just before answers[1].
                log.tries << int(log.answers.size());
                log.tried << e;
            } else {
                ++log.badLines;
            }
        } else {
            // A line with an unknown # prefix ends up here too; its first field is not a number,
            // so it is counted as bad.
            Expected e;
            if (parseLogLine(line, e))
                log.answers << e;
            else
                ++log.badLines;
        }
    }
    return log;
}

// The logs must be given in the order in which they were written wherever they share a record,
// since a later answer replaces an earlier one. A record that was only tried and has no logged
// answer is not looked up.
AnswerCheck checkAnswers(const QString& otvetiPath, const QVector<WorkerLog>& logs) {
    AnswerCheck c;
    // The last logged values of each record, and the changes tried after them whose calls never
    // returned: a workstation killed after one such commit resumes the attempt and may be killed
    // again while trying the next change, so any of them may be the one stored.
    QHash<QPair<int, int>, Expected> last;
    QHash<QPair<int, int>, QVector<Expected>> pending;
    for (const WorkerLog& l : logs) {
        int t = 0;
        // Runs one round past the last answer to collect the tries that follow it. For try 1,
        // answer 1, try 2 the first round adds try 1 and the answer removes it; the extra round
        // leaves try 2 pending, so a stored 1 or 2 is accepted.
        for (int i = 0; i <= l.answers.size(); ++i) {
            for (; t < l.tries.size() && l.tries[t] == i; ++t)
                pending[{l.tried[t].opros, l.tried[t].vopros}] << l.tried[t];
            if (i == l.answers.size()) break;
            const Expected& e = l.answers[i];
            ++c.logged;
            pending.remove({e.opros, e.vopros});
            auto it = last.find({e.opros, e.vopros});
            if (it == last.end()) {
                last.insert({e.opros, e.vopros}, e);
            } else {
                // An update keeps the time of the first answer.
                Expected n = e;
                if (n.timeotvet < 0) n.timeotvet = it->timeotvet;
                *it = n;
            }
        }
    }
    c.distinct = int(last.size());

    // Counts pairs, not surplus rows: a record stored three times adds 1. Attempts numbered
    // kRawBase and above are left out of this count.
    const auto dups =
        query(otvetiPath, QStringLiteral("SELECT oprosid, voprosid, count(*) FROM otveti WHERE oprosid < %1 "
                                         "GROUP BY oprosid, voprosid HAVING count(*) > 1")
                              .arg(kRawBase));
    c.duplicated = int(dups.size());
    for (int i = 0; i < dups.size() && c.examples.size() < 5; ++i)
        c.examples << QStringLiteral("record (%1, %2) stored %3 times")
                          .arg(dups[i][0].toInt())
                          .arg(dups[i][1].toInt())
                          .arg(dups[i][2].toInt());

    Conn conn(otvetiPath);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(conn.db,
                           "SELECT itog, reserv, timeotvet, textotvet, al1, al2, al3, al4, al5, al6, al7, al8, al9 "
                           "FROM otveti WHERE oprosid = ?1 AND voprosid = ?2",
                           -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("cannot read the answer records: ") + sqlite3_errmsg(conn.db));
    // One prepared statement serves all records. It must be reset before the next bind, and the
    // cells are copied into row before that because the reset ends access to them.
    for (auto it = last.cbegin(); it != last.cend(); ++it) {
        const Expected& e = *it;
        sqlite3_bind_int(st, 1, e.opros);
        sqlite3_bind_int(st, 2, e.vopros);
        QVector<QVariant> row;
        const int rc = sqlite3_step(st);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            const std::string m = sqlite3_errmsg(conn.db);
            sqlite3_finalize(st);
            throw std::runtime_error(
                QStringLiteral("cannot read the record (%1, %2): ").arg(e.opros).arg(e.vopros).toStdString() + m);
        }
        if (rc == SQLITE_ROW)
            for (int k = 0; k < 13; ++k) row << column(st, k);
        sqlite3_reset(st);
        // An empty row means that the query found no record, since a found one always has 13
        // cells.
        if (row.isEmpty()) {
            ++c.missing;
            if (c.examples.size() < 5)
                c.examples << QStringLiteral("logged answer (%1, %2) has no record").arg(e.opros).arg(e.vopros);
            continue;
        }
        // The cells of row follow the SELECT list: 0 itog, 1 reserv, 2 timeotvet, 3 textotvet,
        // then al1 to al9 at 4 to 12, hence row[3 + i].
        auto differences = [&](const Expected& x) {
            QStringList diff;
            // A NULL itog converts to 0, so validity is tested as well; otherwise it would pass
            // for a stored 0.
            if (row[0].toInt() != x.itog || !row[0].isValid())
                diff << QStringLiteral("itog %1≠%2").arg(cellText(row[0])).arg(x.itog);
            if (cellText(row[1]) != x.reserv)
                diff << QStringLiteral("reserv '%1'≠'%2'").arg(cellText(row[1]), x.reserv);
            if (x.timeotvet >= 0 && secondsOf(row[2]) != x.timeotvet)
                diff << QStringLiteral("timeotvet '%1'≠%2 s").arg(cellText(row[2])).arg(x.timeotvet);
            if (x.hasText && cellText(row[3]) != x.text)
                diff << QStringLiteral("textotvet '%1'≠'%2'").arg(cellText(row[3]), x.text);
            // With no text expected the cell must be NULL; even an empty string counts as a
            // difference. For reserv and the al fields NULL and empty are equal.
            if (!x.hasText && row[3].isValid())
                diff << QStringLiteral("textotvet '%1' not expected").arg(cellText(row[3]));
            for (int i = 1; i <= 9; ++i)
                if (cellText(row[3 + i]) != x.al[i])
                    diff << QStringLiteral("al%1 '%2'≠'%3'").arg(i).arg(cellText(row[3 + i]), x.al[i]);
            return diff;
        };
        QStringList diff = differences(e);
        const auto p = pending.constFind(it.key());
        // A row that differs from the last logged answer is still right if it equals one of the
        // pending tries in full; a mix of old and new values is not accepted. Each try is copied
        // because a missing time is filled in from the last answer. If none fits, the report shows
        // the differences from the logged answer.
        if (!diff.isEmpty() && p != pending.constEnd())
            for (Expected n : *p) {
                if (n.timeotvet < 0) n.timeotvet = e.timeotvet;
                if (differences(n).isEmpty()) diff.clear();
            }
        if (!diff.isEmpty()) {
            ++c.wrongValues;
            if (c.examples.size() < 5)
                c.examples << QStringLiteral("record (%1, %2): %3")
                                  .arg(e.opros)
                                  .arg(e.vopros)
                                  .arg(diff.join(QStringLiteral(", ")));
        }
    }
    sqlite3_finalize(st);
    return c;
}

// SQLite answers with the single row "ok" for an intact database and otherwise with a row for each
// problem, so callers can compare the result with "ok".
QString integrity(const QString& path) {
    const auto rows = query(path, QStringLiteral("PRAGMA integrity_check"));
    QStringList out;
    for (const auto& r : rows) out << r.value(0).toString();
    return out.join(QLatin1Char('\n'));
}

// Runs one statement and returns its rows, throwing if it cannot be prepared or does not run to
// the end. Parameters are bound by position: invalid values as NULL, int and qint64 as integers,
// and everything else, doubles included, as text.
QVector<QVector<QVariant>> query(const QString& path, const QString& sql, const QVariantList& params) {
    Conn conn(path);
    sqlite3_stmt* st = nullptr;
    const QByteArray s = sql.toUtf8();
    if (sqlite3_prepare_v2(conn.db, s.constData(), -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("bad query: ") + sqlite3_errmsg(conn.db));
    // SQLITE_STATIC tells SQLite not to copy the text, so the encoded bytes must live until the
    // statement is finalized. Growth of the vector moves the QByteArray objects but not the bytes
    // they point to.
    QVector<QByteArray> keep;
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params[i];
        if (!v.isValid())
            sqlite3_bind_null(st, i + 1);
        else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
            sqlite3_bind_int64(st, i + 1, v.toLongLong());
        else {
            keep << v.toString().toUtf8();
            sqlite3_bind_text(st, i + 1, keep.last().constData(), int(keep.last().size()), SQLITE_STATIC);
        }
    }
    QVector<QVector<QVariant>> rows;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        QVector<QVariant> r;
        for (int c = 0; c < sqlite3_column_count(st); ++c) r << column(st, c);
        rows << r;
    }
    sqlite3_finalize(st);
    // The text is taken from the saved rc, so it does not depend on the state of the connection
    // after the finalize.
    if (rc != SQLITE_DONE) throw std::runtime_error(std::string("query failed: ") + sqlite3_errstr(rc));
    return rows;
}

// Nearest-rank percentile of values already sorted in ascending order; the result is always one of
// them, without interpolation. For 10 values and p = 95 the rank is ceil(9.5) = 10, so index 9.
// The clamp turns p = 0, which gives index -1, into the first value; an empty list gives 0.
double percentile(const QVector<double>& sorted, double p) {
    if (sorted.isEmpty()) return 0;
    const double rank = std::ceil(p / 100.0 * double(sorted.size()));
    const int i = std::clamp(int(rank) - 1, 0, int(sorted.size()) - 1);
    return sorted[i];
}

}  // namespace loadkit
