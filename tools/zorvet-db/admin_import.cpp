// Question banks into a data directory, through the engine.
#include "platform/error.h"
#include "store/engine.h"
#include "store/errors.h"
#include "store/pictures.h"
#include "store/schema.h"
#include "zorvet-db/admin.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSysInfo>
#include <QUuid>
#include <cerrno>
#include <csignal>

namespace admin {

namespace {

// Opens the three databases of a data directory and turns a parsed question bank into tests in
// them. open finds the files and puts all three databases in one workspace; importBank then does
// its work in a single transaction of that workspace. It groups the questions, writes a test row
// for each group, then the group's questions, options and links, and puts pictures into their own
// database. New row numbers come from a shared key counter, which is right only while the write
// lock is held, so the lock has to come before the first key.
QString fileIn(const QString& dir, const QString& upperName) {
    const QDir d(dir);
    // Names are compared in upper case, so test32.mdb, Test32.mdb and TEST32.MDB are all found
    // where the file system tells them apart. Hidden files count too.
    for (const QString& f : d.entryList(QDir::Files | QDir::Hidden))
        if (f.toUpper() == upperName) return d.absoluteFilePath(f);
    // With no match the lower-case path is handed on, so it is the opening of the database that
    // deals with a missing file.
    return d.absoluteFilePath(upperName.toLower());
}

// Gives 0 both for no row and for a null, as max() yields on an empty table. Callers therefore
// read 0 as "not found", which holds as long as real ids start at 1.
qint64 scalar(store::Database& db, const QString& sql, const QVariantList& params = {}) {
    auto rs = db.OpenRecordset(sql, store::dbOpenSnapshot, 0, params);
    if (rs->atEOF()) return 0;
    return rs->Fields(0).toLongLong();
}

// Keys counted on from the largest one in the table (read once the write lock is held).
struct Keys {
    store::Database& db;
    QHash<QString, qint64> next;
    // The table is asked once per column and the count goes on in memory: with a largest id of 41
    // the first call returns 42 and keeps 43 for the next. An empty table starts at 1. The names
    // go into the SQL text, so pass only fixed ones.
    qint64 take(const QString& table, const QString& column) {
        const QString k = table + u'.' + column;
        auto it = next.find(k);
        if (it == next.end())
            it = next.insert(k, scalar(db, QStringLiteral("select max(%1) from %2").arg(column, table)) + 1);
        return it.value()++;
    }
};

// The title of each category's test: the category's last part, or more of its path while that
// is taken (by a test already there or one made now), then a number.
QString freeTitle(const QString& path, const QString& fallback, QSet<QString>& taken) {
    // The large level count asks for the whole path, and its non-empty parts give the depth. Depth
    // 0 means there is no usable category, and the fallback title is taken instead.
    const int depth = int(bank::categoryTitle(path, 1000).split(u'/', Qt::SkipEmptyParts).size());
    QString title;
    for (int levels = 1; levels <= qMax(1, depth); ++levels) {
        title = depth == 0 ? fallback : bank::categoryTitle(path, levels);
        if (!taken.contains(title)) break;
    }
    const QString base = title;
    // Reached with a free title, the loop does nothing. If "Algebra" and "Algebra (2)" are taken,
    // n goes from 2 to 3 and the result is "Algebra (3)". The number is always put on base, so
    // suffixes do not pile up.
    for (int n = 2; taken.contains(title); ++n) title = QStringLiteral("%1 (%2)").arg(base).arg(n);
    taken.insert(title);
    return title;
}

// The pictures an import commits before its questions carry its mark (store/schema.h,
// zorvet_import) until the questions are committed too; a mark left by an import that no longer
// runs is swept by the next command that opens the directory.
void ensureMarks(store::Database& pics) {
    try {
        pics.TableDefs(QStringLiteral("zorvet_import"));
    } catch (const platform::Error& e) {
        if (e.number() != store::err::ItemNotFound) throw;
        pics.Execute(store::schema::importMarkDdl());
    }
}

// Whether the process that made a mark may still run: on another machine it cannot be told, so
// it may.
bool mayRun(const QString& host, qint64 pid) {
    if (host != QSysInfo::machineHostName()) return true;
    if (pid <= 0) return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// The marks of imports that no longer run: a picture whose question was committed keeps only its
// question (the mark goes); one whose question never came is taken out with its mark.
void sweepMarks(Data& d) {
    QVector<qint64> dead;
    try {
        auto rs = d.pictures->OpenRecordset(QStringLiteral("select voprosid, host, pid from zorvet_import"),
                                            store::dbOpenSnapshot);
        for (; !rs->atEOF(); rs->MoveNext())
            if (!mayRun(rs->Fields(1).toString(), rs->Fields(2).toLongLong())) dead << rs->Fields(0).toLongLong();
    } catch (const platform::Error& e) {
        if (e.number() == store::err::TableNotFound) return;  // a directory made before the marks
        throw;
    }
    if (dead.isEmpty()) return;
    d.ws->BeginTrans();
    try {
        for (qint64 vid : std::as_const(dead)) {
            if (scalar(*d.test, QStringLiteral("select count(*) from voprosi where voprosid = ?"), {vid}) == 0) {
                d.pictures->Execute(QStringLiteral("delete from voprpici where voprosid = ?"), 0, {vid});
                store::pictures::setAltText(*d.pictures, vid, QString());
            }
            d.pictures->Execute(QStringLiteral("delete from zorvet_import where voprosid = ?"), 0, {vid});
        }
        d.ws->CommitTrans();
    } catch (...) {
        d.ws->Rollback();
        throw;
    }
}

// After a failed import: the picture database commits first, so when the test database failed
// after it, the pictures (and their marks and texts) come out again. A question row without its
// picture cannot be left, since the test database commits last.
void cleanUp(Data& d, const QVector<MadeTest>& made, const QVector<qint64>& pictureIds) {
    if (pictureIds.isEmpty() || made.isEmpty()) return;
    const bool testCommitted =
        scalar(*d.test, QStringLiteral("select count(*) from scenarii where scenarioid = ?"), {made.first().id}) > 0;
    if (testCommitted) return;
    for (qint64 vid : pictureIds) {
        d.pictures->Execute(QStringLiteral("delete from voprpici where voprosid = ?"), 0, {vid});
        d.pictures->Execute(QStringLiteral("delete from zorvet_import where voprosid = ?"), 0, {vid});
        store::pictures::setAltText(*d.pictures, vid, QString());
    }
}

}  // namespace

Data open(const QString& dir) {
    Data d;
    store::Workspace& ws = store::DBEngine::instance().Workspaces(0);
    d.ws = &ws;
    d.pictures = ws.OpenDatabase(fileIn(dir, QStringLiteral("VOPRPICI.MDB")));
    d.test = ws.OpenDatabase(fileIn(dir, QStringLiteral("TEST32.MDB")));
    d.answers = ws.OpenDatabase(fileIn(dir, QStringLiteral("OTVETI.MDB")));
    sweepMarks(d);
    return d;
}

QVector<MadeTest> importBank(Data& d, const bank::Bank& b, const ImportOptions& o) {
    if (b.questions.isEmpty())
        throw platform::Error(0, QStringLiteral("the file holds no question that can be imported"));
    store::Database& db = *d.test;
    store::Database& pics = *d.pictures;
    QVector<MadeTest> made;
    QVector<qint64> pictureIds;
    QVector<qint64> optionIds;
    const QString importId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (std::any_of(b.questions.begin(), b.questions.end(),
                    [](const bank::Question& q) { return !q.picture.isEmpty(); }))
        ensureMarks(pics);

    d.ws->BeginTrans();
    try {
        // The write lock first: the keys below are read while no one else can add rows.
        db.Execute(QStringLiteral("update zorvet_meta set version = version where version < 0"));
        Keys keys{db, {}};

        qint64 disciplina =
            scalar(db, QStringLiteral("select disciplinaid from disciplini where disciplina = ?"), {o.discipline});
        if (disciplina == 0) {
            disciplina = keys.take(QStringLiteral("disciplini"), QStringLiteral("disciplinaid"));
            db.Execute(QStringLiteral("insert into disciplini (disciplinaid, disciplina) values (?, ?)"), 0,
                       {disciplina, o.discipline});
        }
        // Options without a right-column item point at an empty one, as the option query joins them.
        qint64 emptyRight = scalar(
            db,
            QStringLiteral("select min(sootvetid) from sootveti where sonum = 0 and (sootvet is null or sootvet = ?)"),
            {QString()});
        if (emptyRight == 0) {
            emptyRight = keys.take(QStringLiteral("sootveti"), QStringLiteral("sootvetid"));
            db.Execute(QStringLiteral("insert into sootveti (sootvetid, sootvet, sonum) values (?, ?, ?)"), 0,
                       {emptyRight, QString(), 0});
        }

        QSet<QString> taken;
        {
            auto rs = db.OpenRecordset(QStringLiteral("select scenario from scenarii"), store::dbOpenSnapshot);
            for (; !rs->atEOF(); rs->MoveNext()) taken.insert(rs->Fields(0).toString());
        }
        // The questions grouped into tests, in the order met.
        QStringList order;
        QHash<QString, QVector<const bank::Question*>> groups;
        for (const bank::Question& q : b.questions) {
            const QString key = o.test.isEmpty() ? q.category : QString();
            if (!groups.contains(key)) order << key;
            groups[key] << &q;
        }
        for (const QString& key : order) {
            const auto& qs = groups[key];
            MadeTest t;
            t.title = o.test.isEmpty() ? freeTitle(key, o.fallbackTitle, taken) : o.test;
            taken.insert(t.title);
            t.id = keys.take(QStringLiteral("scenarii"), QStringLiteral("scenarioid"));
            const int numvop = o.numvop > 0 ? qMin(o.numvop, int(qs.size())) : int(qs.size());
            db.Execute(
                QStringLiteral(
                    "insert into scenarii (scenarioid, scenario, scenauthor, disciplinaid, scencomment, datesozd, "
                    "tipnum, numvop, numproc, porvoprosov, tipcon, criteria3, criteria4, criteria5, criteriazachet, "
                    "naprav, indik, limvopr, limscen, timescen, prevent2, msgcaption, msgzagolovok1, msgzagolovok2, "
                    "msgzagolovok3, msgzagolovok4, msgzagolovok5, msgraiting1, msgraiting2, msgraiting3, "
                    "msgraiting4, msgraiting5) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                0,
                {t.id,
                 t.title,
                 QString(),
                 disciplina,
                 o.comment,
                 o.created.isValid() ? o.created : QDate::currentDate(),
                 0,
                 numvop,
                 100,
                 1,
                 o.tipcon,
                 o.criteria3,
                 o.criteria4,
                 o.criteria5,
                 o.criteriazachet,
                 true,
                 false,
                 false,
                 o.limscen.isValid(),
                 o.limscen.isValid() ? o.limscen : QTime(0, 0, 0),
                 false,
                 QString(),
                 QString(),
                 QString(),
                 QString(),
                 QString(),
                 QString(),
                 QString(),
                 QString(),
                 QString(),
                 QString(),
                 QString()});
            int numvopr = 0;
            for (const bank::Question* q : qs) {
                const qint64 vid = keys.take(QStringLiteral("voprosi"), QStringLiteral("voprosid"));
                db.Execute(
                    QStringLiteral(
                        "insert into voprosi (voprosid, scenarioid, vopros, numvopr, pometka, tipotvet, tipvopros, "
                        "linkvopros, timevopr) values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    0,
                    {vid, t.id, q->text, ++numvopr, true, q->kind, q->picture.isEmpty() ? 0 : 2, QVariant(),
                     QTime(0, 0, 0)});
                // Matching: the right column once, each item under its number.
                QVector<qint64> column;
                for (int k = 0; k < q->rightColumn.size(); ++k) {
                    const qint64 s = keys.take(QStringLiteral("sootveti"), QStringLiteral("sootvetid"));
                    db.Execute(QStringLiteral("insert into sootveti (sootvetid, sootvet, sonum) values (?, ?, ?)"), 0,
                               {s, q->rightColumn[k], k + 1});
                    column << s;
                }
                QSet<int> matched;
                for (int i = 0; i < q->items.size(); ++i) {
                    const bank::Item& it = q->items[i];
                    const qint64 aid = keys.take(QStringLiteral("alotveti"), QStringLiteral("alotvetid"));
                    optionIds << aid;
                    db.Execute(QStringLiteral("insert into alotveti (alotvetid, alotvet, alnum) values (?, ?, ?)"), 0,
                               {aid, it.text, i + 1});
                    const qint64 sid = q->kind == tipotvet::Matching ? column.value(it.match - 1) : emptyRight;
                    if (q->kind == tipotvet::Matching) matched.insert(it.match);
                    db.Execute(
                        QStringLiteral(
                            "insert into vopr_alotveti (voprosid, alotvetid, sootvetid, pravilnost, pornomer, blok) "
                            "values (?, ?, ?, ?, ?, ?)"),
                        0, {vid, aid, sid, it.right, it.points, 0});
                }
                // A right-column item that no left item has (a distractor) rides on the first left
                // item, not right, so that the screen lists it.
                for (int k = 0; k < column.size(); ++k) {
                    if (matched.contains(k + 1)) continue;
                    db.Execute(
                        QStringLiteral(
                            "insert into vopr_alotveti (voprosid, alotvetid, sootvetid, pravilnost, pornomer, blok) "
                            "values (?, ?, ?, ?, ?, ?)"),
                        0, {vid, optionIds[optionIds.size() - q->items.size()], column[k], false, 0, 0});
                }
                ++t.kinds[q->kind];
                if (!q->picture.isEmpty()) {
                    // A row of an earlier import that died between its two commits goes first.
                    pics.Execute(QStringLiteral("delete from voprpici where voprosid = ?"), 0, {vid});
                    pics.Execute(QStringLiteral("delete from zorvet_import where voprosid = ?"), 0, {vid});
                    pics.Execute(QStringLiteral("insert into voprpici (voprosid, voprpic) values (?, ?)"), 0,
                                 {vid, q->picture});
                    pics.Execute(
                        QStringLiteral("insert into zorvet_import (voprosid, importid, host, pid) values (?, ?, ?, ?)"),
                        0, {vid, importId, QSysInfo::machineHostName(), qint64(QCoreApplication::applicationPid())});
                    store::pictures::setAltText(pics, vid, q->pictureAlt);
                    pictureIds << vid;
                    ++t.pictures;
                }
            }
            made << t;
        }
        d.ws->CommitTrans();
    } catch (...) {
        d.ws->Rollback();
        cleanUp(d, made, pictureIds);
        throw;
    }
    // Both files committed: the marks go (a kill before this leaves them to the sweep, which
    // finds the questions and keeps the pictures).
    if (!pictureIds.isEmpty())
        pics.Execute(QStringLiteral("delete from zorvet_import where importid = ?"), 0, {importId});
    return made;
}

}  // namespace admin
