// Examinees, groups and access rights into a data directory, and the list of its tests.
#include "platform/error.h"
#include "startup/textcodec.h"
#include "store/codes.h"
#include "store/engine.h"
#include "store/schema.h"
#include "zorvet-db/admin.h"
#include <QHash>

namespace admin {

namespace {

// Gives the first column of the first row, or an invalid QVariant when no row matches. Callers use
// both cases: isValid() tells a missing group, and toLongLong() turns an invalid or null value
// into 0.
QVariant first(store::Database& db, const QString& sql, const QVariantList& params = {}) {
    auto rs = db.OpenRecordset(sql, store::dbOpenSnapshot, 0, params);
    return rs->atEOF() ? QVariant() : rs->Fields(0);
}

// On an empty table max() is null, which reads as 0, so the first key is 1. With keys 1, 2 and 7
// the next is 8: gaps are not filled. The key is not reserved, so the insert has to follow before
// the next call for the same table.
qint64 nextKey(store::Database& db, const QString& table, const QString& column) {
    return first(db, QStringLiteral("select max(%1) from %2").arg(column, table)).toLongLong() + 1;
}

// Fields of one CSV line; quotes may hold the separator and "" stands for a quote.
QStringList fields(const QString& line, QChar sep) {
    QStringList out;
    QString cur;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            // Two quotes in a row inside a quoted run give one, and the second is stepped over. So
            // "Smith ""Jr""" becomes Smith "Jr", and the last single quote ends the run.
            if (c == u'"' && i + 1 < line.size() && line[i + 1] == u'"') {
                cur += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                cur += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == sep) {
            // Trimming comes after the quotes are gone, so blanks at the ends of a quoted field
            // are lost too.
            out << cur.trimmed();
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last field has no separator after it and is added here. A line that ends in a separator
    // therefore gets an empty last field, which counts in the size checks of readRoster.
    out << cur.trimmed();
    return out;
}

// One semicolon outside quotes settles it, however many commas there are: Petrov;Ivan;;A,B is
// split at semicolons. A doubled quote flips the flag twice and so leaves it as it was. A line
// with neither sign gets the comma.
QChar separatorOf(const QString& line) {
    int semi = 0, comma = 0;
    bool quoted = false;
    for (QChar c : line) {
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && c == u';')
            ++semi;
        else if (!quoted && c == u',')
            ++comma;
    }
    return semi > 0 ? QChar(u';') : QChar(u',');
}

// Sets version to itself, and just where it is negative, so no value changes. importRoster runs it
// as the first statement of its transaction, ahead of the reads of groups and highest keys on
// which its inserts depend.
void lockFor(store::Database& db) {
    db.Execute(QStringLiteral("update zorvet_meta set version = version where version < 0"));
}

const QString kGuests = QStringLiteral("гости");

}  // namespace

// The first bad line throws, so the caller gets the whole roster or nothing. Errors carry number 0
// and no name, which makes bank::Error::message() show the line alone.
QVector<RosterLine> readRoster(const QByteArray& content) {
    int mixed = 0;
    const std::optional<QString> text = textcodec::decodeImport(content, &mixed);
    if (!text) throw bank::Error(0, QString(), mixed, bank::mixedEncoding());
    const QStringList lines = textcodec::splitLines(*text);
    QVector<RosterLine> out;
    QChar sep;
    bool firstLine = true;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed().isEmpty()) continue;
        // The separator is chosen once, from the first line that is not blank, even if that is the
        // heading. A null QChar means it is not chosen yet.
        if (sep.isNull()) sep = separatorOf(lines[i]);
        const QStringList f = fields(lines[i], sep);
        // Only the first non-blank line can be a heading. The flag is cleared before the test, so
        // a later examinee called "Surname" is kept. The heading is passed over before the field
        // count is checked and may have fewer than four columns.
        if (firstLine) {
            firstLine = false;
            const QString head = f.value(0).toLower();
            if (head == u"фамилия" || head == u"surname" || head == u"family" || head == u"last name") continue;
        }
        // Empty fields count: Petrov;Ivan;;A1 has four, with an empty patronymic. Blank lines were
        // skipped but still counted in i, so i + 1 is the line's place in the file.
        if (f.size() < 4)
            throw bank::Error(
                0, QString(), i + 1,
                QStringLiteral("%1 fields found; surname, first name, patronymic and group expected (then a password)")
                    .arg(f.size()));
        RosterLine r;
        r.line = i + 1;
        r.family = f[0];
        r.name = f[1];
        r.otche = f[2];
        r.group = f[3];
        r.password = f.value(4);
        r.hasPassword = !r.password.isEmpty();
        // A sixth column that is there but empty means 0 and makes importRoster remove the stored
        // extra time. A line with five columns or fewer leaves hasExtra unset, and the stored
        // value stays.
        if (f.size() >= 6) {
            const QString extra = f[5].trimmed();
            bool ok = true;
            // ok starts as true because an empty column never reaches toInt. "25" passes; "25%",
            // "12.5" and "301" are refused.
            r.extraPercent = extra.isEmpty() ? 0 : extra.toInt(&ok);
            if (!ok || r.extraPercent < 0 || r.extraPercent > 300)
                throw bank::Error(
                    0, QString(), i + 1,
                    QStringLiteral("the extra time (the sixth column) is not a whole per cent from 0 to 300"));
            r.hasExtra = true;
        }
        if (r.family.isEmpty()) throw bank::Error(0, QString(), r.line, QStringLiteral("the surname is empty"));
        if (r.group.isEmpty()) throw bank::Error(0, QString(), r.line, QStringLiteral("the group is empty"));
        out << r;
    }
    return out;
}

// The whole import is one transaction: groups, then examinees line by line, then the guest group.
// A failure at any point undoes all of it and goes on to the caller, so the counts in the result
// are returned only after a commit.
RosterResult importRoster(Data& d, const QVector<RosterLine>& lines, passwords::Storage storage) {
    store::Database& db = *d.test;
    RosterResult res;
    d.ws->BeginTrans();
    try {
        lockFor(db);
        QHash<QString, qint64> groups;
        {
            auto rs = db.OpenRecordset(QStringLiteral("select groupid, groupname from groupi"), store::dbOpenSnapshot);
            for (; !rs->atEOF(); rs->MoveNext()) groups.insert(rs->Fields(1).toString(), rs->Fields(0).toLongLong());
        }
        // Finds a group by its exact name or makes it. The new id goes into the hash at once, so
        // later lines with the same name reuse it and the group is counted once in res.
        auto groupId = [&](const QString& name) {
            auto it = groups.find(name);
            if (it != groups.end()) return it.value();
            const qint64 id = nextKey(db, QStringLiteral("groupi"), QStringLiteral("groupid"));
            db.Execute(QStringLiteral("insert into groupi (groupid, groupname) values (?, ?)"), 0, {id, name});
            groups.insert(name, id);
            ++res.groupsMade;
            res.groups << name;
            return id;
        };
        bool plannedTable = false;
        for (const RosterLine& l : lines) {
            const qint64 gid = groupId(l.group);
            QVariant existing;
            {
                // An examinee is known by group, surname, first name and patronymic together, so
                // the same person in another group becomes a new row. The names are compared as
                // QString, where a null in the table equals an empty field. The first match ends
                // the loop.
                auto rs = db.OpenRecordset(
                    QStringLiteral(
                        "select polsovatelid, name, otche from polsovateli where groupid = ? and family = ?"),
                    store::dbOpenSnapshot, 0, {gid, l.family});
                for (; !rs->atEOF() && !existing.isValid(); rs->MoveNext())
                    if (rs->Fields(1).toString() == l.name && rs->Fields(2).toString() == l.otche)
                        existing = rs->Fields(0);
            }
            if (existing.isValid()) {
                // Without a password in the roster the stored one stays. The line still counts as
                // updated, even when nothing was written.
                if (l.hasPassword)
                    db.Execute(QStringLiteral("update polsovateli set parol = ? where polsovatelid = ?"), 0,
                               {passwords::storedForm(l.password, storage), existing});
                ++res.updated;
            } else {
                const qint64 id = nextKey(db, QStringLiteral("polsovateli"), QStringLiteral("polsovatelid"));
                db.Execute(QStringLiteral("insert into polsovateli (polsovatelid, family, name, otche, groupid, parol) "
                                          "values (?, ?, ?, ?, ?, ?)"),
                           0, {id, l.family, l.name, l.otche, gid, passwords::storedForm(l.password, storage)});
                existing = id;
                ++res.added;
            }
            if (l.hasExtra) {
                // The table for extra time is created at most once in an import, and only when
                // some line has the sixth column.
                if (!plannedTable) {
                    db.Execute(store::schema::plannedExtraDdl());
                    plannedTable = true;
                }
                // Deleting first leaves one row at most for an examinee. With 25 the old row gives
                // way to a new one; with 0 the old row goes and none is added.
                db.Execute(QStringLiteral("delete from zorvet_examinee where polsovatelid = ?"), 0, {existing});
                if (l.extraPercent > 0)
                    db.Execute(QStringLiteral("insert into zorvet_examinee (polsovatelid, extrapercent) values (?, ?)"),
                               0, {existing, l.extraPercent});
            }
        }
        // The sign-in screen sends visitors to the group "гости": it is there, with someone in it.
        const qint64 guests = groupId(kGuests);
        // This is done on every import, even with an empty roster. If a line has already put
        // someone in the group, no guest is added; otherwise the guest counts in res.added.
        if (!first(db, QStringLiteral("select count(*) from polsovateli where groupid = ?"), {guests}).toLongLong()) {
            const qint64 id = nextKey(db, QStringLiteral("polsovateli"), QStringLiteral("polsovatelid"));
            db.Execute(QStringLiteral("insert into polsovateli (polsovatelid, family, name, otche, groupid, parol) "
                                      "values (?, ?, ?, ?, ?, ?)"),
                       0, {id, QStringLiteral("Гость"), QString(), QString(), guests, QString()});
            ++res.added;
        }
        d.ws->CommitTrans();
    } catch (...) {
        d.ws->Rollback();
        throw;
    }
    return res;
}

// All three checks come before the insert, so a refused grant writes nothing. Equal begin and end
// are accepted. An existing right for the same test and group is not looked for.
void grant(Data& d, qint64 scenarioid, const QString& group, const QDateTime& from, const QDateTime& to) {
    store::Database& db = *d.test;
    if (!first(db, QStringLiteral("select count(*) from scenarii where scenarioid = ?"), {scenarioid}).toLongLong())
        throw platform::Error(0, QStringLiteral("there is no test %1").arg(scenarioid));
    const QVariant gid = first(db, QStringLiteral("select groupid from groupi where groupname = ?"), {group});
    if (!gid.isValid()) throw platform::Error(0, QStringLiteral("there is no group «%1»").arg(group));
    if (from > to) throw platform::Error(0, QStringLiteral("the right would end before it begins"));
    db.Execute(QStringLiteral("insert into prava_scen (scenarioid, groupid, date1, date2) values (?, ?, ?, ?)"), 0,
               {scenarioid, gid, from, to});
}

// The value is the index into names, so the order of the texts must follow the numbering of the
// constants. Other values come out as digits. The parameter does not hide the scope tipcon, since
// a name before :: is looked up only among scopes and types.
QString assessmentName(int tipcon) {
    static const char* names[] = {"Оценка", "Зачет/Незачет", "Рейтинг", "Рейт.-полож.ответы", "Рейт.-квадрат"};
    return tipcon >= tipcon::Mark && tipcon <= tipcon::RatingSquares ? QString::fromUtf8(names[tipcon])
                                                                     : QString::number(tipcon);
}

// Works in three passes: tests, then their questions, then the rights. The hash keeps positions in
// out rather than pointers, because appending may move the elements.
QVector<TestLine> listTests(Data& d, const platform::SystemFormats& f) {
    store::Database& db = *d.test;
    QVector<TestLine> out;
    QHash<qint64, int> at;
    {
        auto rs = db.OpenRecordset(
            QStringLiteral("select scenarii.scenarioid, scenarii.scenario, scenarii.tipcon, scenarii.disciplinaid "
                           "from scenarii order by scenarii.scenarioid"),
            store::dbOpenSnapshot);
        for (; !rs->atEOF(); rs->MoveNext()) {
            TestLine t;
            t.id = rs->Fields(0).toLongLong();
            t.title = rs->Fields(1).toString();
            t.assessment = assessmentName(rs->Fields(2).toInt());
            t.discipline =
                first(db, QStringLiteral("select disciplina from disciplini where disciplinaid = ?"), {rs->Fields(3)})
                    .toString();
            at.insert(t.id, int(out.size()));
            out << t;
        }
    }
    {
        auto rs = db.OpenRecordset(QStringLiteral("select scenarioid, tipotvet, pometka from voprosi"),
                                   store::dbOpenSnapshot);
        for (; !rs->atEOF(); rs->MoveNext()) {
            auto it = at.find(rs->Fields(0).toLongLong());
            if (it == at.end()) continue;
            TestLine& t = out[it.value()];
            ++t.all;
            // t.all counts every question of the test; marked and kinds count only those with
            // pometka set. A marked question whose type is out of range is in marked but in no
            // kind.
            if (!rs->Fields(2).toBool()) continue;
            ++t.marked;
            const int k = rs->Fields(1).toInt();
            if (k >= 1 && k <= tipotvet::Count) ++t.kinds[k];
        }
    }
    {
        // The join leaves out rights whose group no longer exists. Rows come by starting date and
        // are appended in turn, so each test's list is in that order too.
        auto rs = db.OpenRecordset(
            QStringLiteral("select prava_scen.scenarioid, groupi.groupname, prava_scen.date1, prava_scen.date2 "
                           "from prava_scen, groupi where prava_scen.groupid = groupi.groupid "
                           "order by prava_scen.date1"),
            store::dbOpenSnapshot);
        for (; !rs->atEOF(); rs->MoveNext()) {
            auto it = at.find(rs->Fields(0).toLongLong());
            if (it == at.end()) continue;
            auto when = [&](const QVariant& v) {
                const QDateTime dt = v.toDateTime();
                return f.date(dt.date()) + u' ' + dt.time().toString(QStringLiteral("H:mm"));
            };
            out[it.value()].rights
                << QStringLiteral("%1 %2 – %3").arg(rs->Fields(1).toString(), when(rs->Fields(2)), when(rs->Fields(3)));
        }
    }
    return out;
}

// Tries the patterns in turn, so both 05.03.2024 09:07 and 5.3.2024 9:07 are read, with or without
// seconds. When none fits, the result is an invalid QDateTime. ok is written in either case and
// must not be null.
QDateTime parseDateTime(const QString& s, bool* ok) {
    for (const char* fmt : {"dd.MM.yyyy HH:mm", "d.M.yyyy H:mm", "dd.MM.yyyy HH:mm:ss", "d.M.yyyy H:mm:ss"}) {
        const QDateTime dt = QDateTime::fromString(s.trimmed(), QString::fromLatin1(fmt));
        if (dt.isValid()) {
            *ok = true;
            return dt;
        }
    }
    *ok = false;
    return {};
}

// Works as parseDateTime does, for a date alone. A text with a time after the date is refused,
// because the pattern must cover the whole trimmed text.
QDate parseDate(const QString& s, bool* ok) {
    for (const char* fmt : {"dd.MM.yyyy", "d.M.yyyy"}) {
        const QDate d = QDate::fromString(s.trimmed(), QString::fromLatin1(fmt));
        if (d.isValid()) {
            *ok = true;
            return d;
        }
    }
    *ok = false;
    return {};
}

}  // namespace admin
