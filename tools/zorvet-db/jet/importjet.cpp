/*
 * Copies the rows of three Jet database files into a newly built data directory or, through one,
 * into a new server database. importJet reads the files whole, matches the schema's tables and
 * columns with the Jet ones into plans, and only then builds a directory and lets writeRows fill
 * it through the store engine. The plans point into the sources, so these must stay unchanged
 * until the rows are written. Pictures lose a recognised OLE wrapping on the way. The work is done
 * in a temporary place and delivered once the row counts agree; failures travel as exceptions,
 * which importJet turns into a message and exit status 1.
 */
#include "zorvet-db/jet/importjet.h"
#include "platform/clock.h"
#include "platform/formats.h"
#include "store/engine.h"
#include "store/permissions.h"
#include "store/schema.h"
#include "store/servermodule.h"
#include "zorvet-db/builder.h"
#include "zorvet-db/jet/jetread.h"
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTime>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace jetimport {

namespace {

// Derives from nothing, so importJet must catch it by name; a handler for std::exception would let
// it pass.
struct Failure {
    QString text;
};
[[noreturn]] void fail(const QString& text) { throw Failure{text}; }

// Our tables and their declared column types, from the schema's own statements.
struct OurTable {
    QString name;
    // Runs parallel to types: types[i] belongs to columns[i].
    QStringList columns;
    QStringList types;  // INTEGER, YESNO, DATE, TIME, DATETIME, TEXT, SINGLE, BLOB
};

// Gets the names by cutting each CREATE TABLE text at its first "(" and last ")" and splitting
// what lies between at commas. This holds only while no column definition contains a comma itself.
// From "CREATE TABLE IF NOT EXISTS t (a INTEGER PRIMARY KEY, b Text)" come the columns a and b
// with the types INTEGER and TEXT.
QVector<OurTable> tablesOf(const QStringList& ddl) {
    QVector<OurTable> out;
    for (const QString& s : ddl) {
        const QString head = QStringLiteral("CREATE TABLE IF NOT EXISTS ");
        // Other statements, such as those that make an index, are passed over.
        if (!s.startsWith(head)) continue;
        const int open = s.indexOf(u'('), close = s.lastIndexOf(u')');
        OurTable t;
        t.name = s.mid(head.size(), open - head.size()).trimmed();
        // Tables with this prefix are left out of the plan, so a Jet file without them is not
        // refused.
        if (t.name.startsWith(QStringLiteral("zorvet_"))) continue;
        for (const QString& part : s.mid(open + 1, close - open - 1).split(u',')) {
            const QStringList words = part.simplified().split(u' ');
            if (words.size() < 2) continue;
            t.columns << words[0];
            // Capitals, because fits and convert compare the type with capital names exactly.
            t.types << words[1].toUpper();
        }
        out.append(t);
    }
    return out;
}

bool isWhole(int jet) { return jet == jettype::Byte || jet == jettype::Int || jet == jettype::Long; }

// Which Jet column types go into which of ours.
bool fits(int jet, const QString& ours) {
    // Only whole-number columns go into INTEGER: a Single, Double or Currency column is refused
    // rather than stripped of its fractions.
    if (ours == u"INTEGER") return isWhole(jet);
    if (ours == u"TEXT") return jet == jettype::Text || jet == jettype::Memo;
    if (ours == u"YESNO") return jet == jettype::Bool || isWhole(jet);
    if (ours == u"DATE" || ours == u"TIME" || ours == u"DATETIME") return jet == jettype::DateTime;
    if (ours == u"SINGLE")
        return jet == jettype::Single || jet == jettype::Double || isWhole(jet) || jet == jettype::Money;
    if (ours == u"BLOB") return jet == jettype::Ole || jet == jettype::Binary;
    // A type word not listed above accepts nothing, so a new column type in the schema stops the
    // import until it is added here and in convert.
    return false;
}

// *cut is set when a part of the value has no room in our column (a date beside a time of day,
// a time of day beside a date).
QVariant convert(const QVariant& v, int jet, const QString& ours, bool* cut) {
    // A Jet null stays an invalid QVariant, whatever our type is.
    if (!v.isValid()) return QVariant();
    if (ours == u"YESNO") return jet == jettype::Bool ? v.toBool() : v.toLongLong() != 0;  // Jet's true is -1
    if (ours == u"INTEGER") return v.toLongLong();
    // Rounds to single precision and widens again, so a Double of 0.1 is stored as about
    // 0.100000001.
    if (ours == u"SINGLE") return double(float(v.toDouble()));
    if (ours == u"DATE" || ours == u"TIME" || ours == u"DATETIME") {
        QDate d;
        QTime t;
        splitDateNumber(v.toDouble(), &d, &t);
        // 36526.5 is noon on 1 January 2000: a DATE column keeps the day, and *cut reports the
        // lost noon.
        if (ours == u"DATE") {
            *cut = t != QTime(0, 0);
            return d;
        }
        // A bare time of day stands on day zero, 30 December 1899, so 0.75 gives 18:00 with
        // nothing cut, while 36526.75 gives 18:00 with *cut set.
        if (ours == u"TIME") {
            *cut = d != QDate(1899, 12, 30);
            return t;
        }
        return QDateTime(d, t);
    }
    return v;  // TEXT QString, BLOB QByteArray
}

// Compares without regard to case, since the old files may be named Test32.mdb or TEST32.MDB on a
// file system that tells them apart. upperName must already be in capitals. Gives an empty string
// when nothing matches.
QString fileIn(const QString& dir, const QString& upperName) {
    for (const QString& f : QDir(dir).entryList(QDir::Files | QDir::Hidden))
        if (f.toUpper() == upperName) return QDir(dir).absoluteFilePath(f);
    return {};
}

// The length is passed in because some of the marks contain NUL bytes, where strlen would stop
// early. The size test comes first so that memcmp stays inside the array.
bool startsWith(const QByteArray& b, const char* magic, int n) {
    return b.size() >= n && std::memcmp(b.constData(), magic, n) == 0;
}

// Gives 0 when the four bytes do not all lie inside the array. Callers that read a length check
// the range afterwards: with 10 bytes and at = 8 they get 0, and 8 + 4 + 0 > 10 then turns the
// value down.
quint32 le32(const QByteArray& b, qint64 at) {
    if (at < 0 || at + 4 > b.size()) return 0;
    const auto* p = reinterpret_cast<const uchar*>(b.constData()) + at;
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}
quint16 le16(const QByteArray& b, qint64 at) {
    if (at < 0 || at + 2 > b.size()) return 0;
    const auto* p = reinterpret_cast<const uchar*>(b.constData()) + at;
    return quint16(p[0] | (p[1] << 8));
}

// A picture file's bytes: BMP (cut to its own size), JPEG, PNG, GIF, TIFF, a placeable metafile.
bool pictureBytes(QByteArray* data) {
    if (startsWith(*data, "BM", 2)) {
        const quint32 size = le32(*data, 2);
        // Bytes after the bitmap are dropped by the size in its own header: 1100 bytes that
        // declare 1078 are cut to 1078. A size under 54 (the 14-byte file header and the 40-byte
        // info header) or beyond the data is not believed, and the data stays uncut.
        if (size >= 54 && size <= quint32(data->size())) data->truncate(int(size));
        return true;
    }
    return startsWith(*data, "\xff\xd8\xff", 3) || startsWith(*data, "\x89PNG", 4) || startsWith(*data, "GIF8", 4) ||
           startsWith(*data, "II*\0", 4) || startsWith(*data, "MM\0*", 4) || startsWith(*data, "\xd7\xcd\xc6\x9a", 4);
}

// Narrower than pictureBytes: TIFF and metafiles are missing, so a packaged file of those kinds is
// kept in its wrapper.
bool isImage(const QByteArray& b) {
    return startsWith(b, "BM", 2) || startsWith(b, "\xff\xd8\xff", 3) || startsWith(b, "\x89PNG", 4) ||
           startsWith(b, "GIF8", 4);
}

// The file that the Object Packager embedded (its native data): a signature, the label and the
// original path (each ended by NUL), two words (the second 3: an embedded file, not a link), the
// temporary path with its length, then the file's size and bytes. "" when it is not that.
QByteArray packagedFile(const QByteArray& native) {
    // Starts behind the two-byte signature. With the label "a.bmp" and the path "C:\a.bmp", at
    // goes from 2 to 8 and then to 17; the two words stand at 17 and 19, and the temporary path's
    // length at 21.
    qint64 at = 2;
    for (int i = 0; i < 2; ++i) {
        const qsizetype nul = native.indexOf('\0', at);
        if (nul < 0) return {};
        at = nul + 1;
    }
    if (le16(native, at + 2) != 3) return {};
    at += 4;
    const quint32 tempLen = le32(native, at);
    // The sum is made in 64 bits, so a huge declared length cannot wrap round and pass the test.
    if (at + 4 + qint64(tempLen) > native.size()) return {};
    at += 4 + tempLen;
    const quint32 size = le32(native, at);
    if (at + 4 + qint64(size) > native.size()) return {};
    return native.mid(at + 4, qsizetype(size));
}

}  // namespace

QByteArray unwrapOlePicture(const QByteArray& value, QString* kind) {
    kind->clear();
    // A wrapper starts with this signature and has at least 20 bytes of fixed header, which the
    // fields read below need.
    if (le16(value, 0) != 0x1c15 || value.size() < 20) return value;  // no wrapper: the bare file
    const int headerSize = le16(value, 2);
    const int classLen = le16(value, 10), classOff = le16(value, 14);
    // The class name's place and length come from the header; a closing NUL is removed so that the
    // comparison with "Package" works. *kind is set from here on, so each early return below hands
    // back the whole value together with its class.
    QByteArray className = value.mid(classOff, classLen);
    if (className.endsWith('\0')) className.chop(1);
    *kind = QString::fromLatin1(className.isEmpty() ? QByteArray("?") : className);
    // The embedded OLE 1.0 object: version, format 2, class, topic, item, then the native data.
    qint64 at = headerSize;
    if (headerSize < 20 || le32(value, at + 4) != 2) return value;
    at += 8;
    // Class, topic and item are each a four-byte length and that many bytes. With a 20-byte
    // header, at begins at 28; a class of 7 bytes moves it to 39, an empty topic to 43 and an
    // empty item to 47, where the size of the native data stands.
    for (int i = 0; i < 3; ++i) {
        const quint32 n = le32(value, at);
        if (at + 4 + qint64(n) > value.size()) return value;
        at += 4 + n;
    }
    const quint32 size = le32(value, at);
    if (at + 4 + qint64(size) > value.size()) return value;
    QByteArray data = value.mid(at + 4, int(size));
    // A file put in with the Object Packager: an image by its own bytes, whatever its name says.
    if (className == "Package") {
        data = packagedFile(data);
        if (!isImage(data)) return value;
    }
    // Only now is the object known to hold a picture, so *kind is emptied; the caller reads an
    // empty kind as "unwrapped or never wrapped".
    if (!pictureBytes(&data)) return value;
    kind->clear();
    return data;
}

namespace {

// One Jet file with the tables our schema expects in it. The order of the sources must match the
// files array in writeRows, because the same index is used for both.
struct Source {
    QString upperName;  // TEST32.MDB ...
    QVector<OurTable> tables;
    JetFile jet;
};

struct Plan {
    OurTable ours;
    // Points into the Source's own JetFile and is not owned here.
    const JetTable* jet = nullptr;
    QVector<int> from;  // per column of ours: the Jet column, or -1
    // Parallel to from and to ours.columns; 0 where the Jet table lacks the column.
    QVector<int> jetTypes;
};

// Writes the planned rows into the directory through the engine; returns rows written per table.
QVector<qint64> writeRows(const builder::DataDir& d, const QVector<Source>& sources,
                          const QVector<QVector<Plan>>& plans, QStringList* notes) {
    // Static, so that the pointers given to the shared engine stay good after this function
    // returns.
    static platform::SystemClock clock;
    static platform::SystemFormats formats;
    store::DBEngine& engine = store::DBEngine::instance();
    engine.reset();
    engine.setClock(&clock);
    engine.setFormats(&formats);
    engine.setSystemDB(d.velmor32());
    engine.setDefaultUser(d.account);
    engine.setDefaultPassword(d.password);
    store::Workspace& ws = engine.Workspaces(0);
    // Same order as the sources in importJet: dbs[s] takes the rows of sources[s].
    const QString files[3] = {d.test32(), d.otveti(), d.voprpici()};
    QVector<std::shared_ptr<store::Database>> dbs;
    for (const QString& f : files) dbs.append(ws.OpenDatabase(f));

    QVector<qint64> written;
    // One transaction spans the rows of all the tables; an exception on the way leaves before
    // CommitTrans.
    ws.BeginTrans();
    for (int s = 0; s < sources.size(); ++s) {
        for (const Plan& p : plans[s]) {
            store::Database& db = *dbs[s];
            // The status texts that create filled give way to the file's own rows.
            if (p.ours.name == u"prertext") db.Execute(QStringLiteral("DELETE FROM prertext"));
            // Columns the Jet table lacks are left out of the statement. The loop that fills
            // values skips the same ones, so each "?" meets its own value.
            QStringList names, marks;
            for (int c = 0; c < p.ours.columns.size(); ++c)
                if (p.from[c] >= 0) {
                    names << p.ours.columns[c];
                    marks << QStringLiteral("?");
                }
            qint64 n = 0;
            // When no column matches, nothing is written and n stays 0; the count check in
            // importJet then refuses the table if it had rows.
            if (!names.isEmpty()) {
                const QString sql =
                    QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                        .arg(p.ours.name, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
                // Counts per column, so that a thousand cut values give one note instead of a
                // thousand.
                QVector<int> cuts(p.ours.columns.size(), 0);
                const qsizetype voprosid = p.ours.columns.indexOf(QStringLiteral("voprosid"));
                for (int r = 0; r < p.jet->rows.size(); ++r) {
                    const QVariantList& row = p.jet->rows[r];
                    QVariantList values;
                    for (int c = 0; c < p.ours.columns.size(); ++c) {
                        if (p.from[c] < 0) continue;
                        bool cut = false;
                        QVariant v = convert(row.value(p.from[c]), p.jetTypes[c], p.ours.types[c], &cut);
                        if (cut) ++cuts[c];
                        // Unwrapping goes by the Jet type, not ours: a Jet Binary column that
                        // lands in a BLOB keeps its bytes as they are.
                        if (p.jetTypes[c] == jettype::Ole && v.isValid()) {
                            QString kind;
                            v = unwrapOlePicture(v.toByteArray(), &kind);
                            if (!kind.isEmpty())
                                *notes << QStringLiteral(
                                              "%1, row %2: an OLE object of class \"%3\" holds no picture we know; "
                                              "kept whole")
                                              .arg(p.ours.name)
                                              .arg(r + 1)
                                              .arg(kind);
                            // A question's picture goes once through the image reader the test
                            // screen uses: one it cannot show is named by its question.
                            if (p.ours.name == u"voprpici" && p.ours.columns[c] == u"voprpic" &&
                                !QImage().loadFromData(v.toByteArray()))
                                *notes << QStringLiteral(
                                              "voprpici, question %1: the workstation cannot show its picture (%2); "
                                              "replace it in the new directory")
                                              .arg(voprosid >= 0 && p.from[voprosid] >= 0
                                                       ? row.value(p.from[voprosid]).toString()
                                                       : QString::number(r + 1))
                                              .arg(kind.isEmpty()
                                                       ? QStringLiteral("no image it reads")
                                                       : QStringLiteral("an OLE object of class \"%1\"").arg(kind));
                        }
                        values << v;
                    }
                    n += db.Execute(sql, 0, values);
                }
                for (int c = 0; c < cuts.size(); ++c)
                    if (cuts[c] > 0)
                        *notes << QStringLiteral("%1, column %2: %3 of its values held %4; only the %5 is kept")
                                      .arg(p.ours.name, p.ours.columns[c])
                                      .arg(cuts[c])
                                      .arg(p.ours.types[c] == u"DATE" ? QStringLiteral("a time of day beside the date")
                                                                      : QStringLiteral("a date beside the time"),
                                           p.ours.types[c] == u"DATE" ? QStringLiteral("date")
                                                                      : QStringLiteral("time of day"));
            }
            // One entry per plan, in the order of sources and then plans; importJet pairs them up
            // by walking the same order.
            written.append(n);
        }
    }
    ws.CommitTrans();

    // The attempt counter continues after the highest id and after the old engine's own counter.
    for (int s = 0; s < sources.size(); ++s)
        for (const Plan& p : plans[s])
            if (p.ours.name == u"oprosi" && p.jet->nextAutoNumber > 1) {
                try {
                    // A Jet counter of 500 is passed on as 499, so ids that were used once and
                    // later deleted are not given out again.
                    dbs[s]->continueKeysAfter(QStringLiteral("oprosi"), p.jet->nextAutoNumber - 1);
                } catch (const platform::Error& e) {
                    fail(QStringLiteral("the attempt counter cannot be set: ") + e.text());
                }
            }
    // The databases are closed and released before the caller moves or copies the directory they
    // lie in.
    for (auto& db : dbs) db->Close();
    dbs.clear();
    engine.reset();
    return written;
}

}  // namespace

int importJet(const JetImportOptions& o, QTextStream& out, QTextStream& err) {
    const bool toServer = !o.server.isEmpty();
    const QString target = toServer ? QString() : QFileInfo(o.dir).absoluteFilePath();
    try {
        if (!QFileInfo(o.jetDir).isDir()) fail(o.jetDir + QStringLiteral(" is no directory"));
        // An existing target is accepted only as a directory with nothing in it, hidden entries
        // included.
        if (!toServer && QFileInfo::exists(target) &&
            !(QFileInfo(target).isDir() &&
              QDir(target).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)))
            fail(target + QStringLiteral(" already exists; import-jet makes a new data directory"));

        QVector<Source> sources = {
            {store::schema::kTestFile, tablesOf(store::schema::testDatabaseDdl()), {}},
            {store::schema::kAnswersFile, tablesOf(store::schema::answersDatabaseDdl()), {}},
            {store::schema::kPicturesFile, tablesOf(store::schema::picturesDatabaseDdl()), {}},
        };
        // Read everything first: a file or table that cannot be read stops before anything is made.
        for (Source& s : sources) {
            const QString path = fileIn(o.jetDir, s.upperName);
            if (path.isEmpty()) fail(QStringLiteral("%1 has no %2").arg(o.jetDir, s.upperName));
            try {
                s.jet = readJetFile(path);
            } catch (const ReadError& e) {
                fail(QString::fromUtf8(e.what()));
            }
        }

        QStringList notes;
        QVector<QVector<Plan>> plans(sources.size());
        for (int si = 0; si < sources.size(); ++si) {
            const Source& s = sources[si];
            for (const OurTable& t : s.tables) {
                Plan p;
                p.ours = t;
                p.jet = s.jet.table(t.name);
                // A missing table stops the import, while a missing column only leaves a note and
                // an empty column.
                if (!p.jet) fail(QStringLiteral("%1 has no table %2").arg(s.upperName, t.name));
                QVector<bool> used(p.jet->columns.size(), false);
                for (int c = 0; c < t.columns.size(); ++c) {
                    int found = -1;
                    for (int j = 0; j < p.jet->columns.size(); ++j)
                        if (p.jet->columns[j].name.compare(t.columns[c], Qt::CaseInsensitive) == 0) found = j;
                    p.from.append(found);
                    p.jetTypes.append(found >= 0 ? p.jet->columns[found].type : 0);
                    if (found < 0) {
                        notes << QStringLiteral("%1, table %2: no column %3; it stays empty")
                                     .arg(s.upperName, t.name, t.columns[c]);
                        continue;
                    }
                    used[found] = true;
                    // Types are checked on the column, not on its values, so an unfit column stops
                    // the import even when the table is empty.
                    if (!fits(p.jetTypes[c], t.types[c]))
                        fail(QStringLiteral("%1, table %2, column %3: a Jet %4 column cannot go into our %5 column")
                                 .arg(s.upperName, t.name, p.jet->columns[found].name, jettype::name(p.jetTypes[c]),
                                      t.types[c]));
                }
                for (int j = 0; j < used.size(); ++j)
                    if (!used[j])
                        notes << QStringLiteral("%1, table %2: column %3 (%4) is not ours and is left out")
                                     .arg(s.upperName, t.name, p.jet->columns[j].name,
                                          jettype::name(p.jet->columns[j].type));
                plans[si].append(p);
            }
            // The reverse look: tables in the file that the schema does not know are reported, so
            // the administrator sees what stays behind.
            for (const JetTable& jt : s.jet.tables) {
                bool known = false;
                for (const OurTable& t : s.tables) known = known || t.name.compare(jt.name, Qt::CaseInsensitive) == 0;
                if (!known)
                    notes << QStringLiteral("%1: table %2 is not ours and is left out").arg(s.upperName, jt.name);
            }
        }

        // Make the directory beside its final place and move it there only when all is written
        // (for a server: a directory of the moment, copied to the server when all is written).
        const QString parent = toServer ? QDir::tempPath() : QFileInfo(target).absolutePath();
        if (!store::makeDirectoryPath(parent)) fail(QStringLiteral("cannot make ") + parent);
        // For the target /srv/new this is /srv/.new.import- and six random characters. Lying
        // beside the target keeps the later rename within one directory's file system.
        // QTemporaryDir removes it when the try block is left, on success as on failure.
        QTemporaryDir work(parent + QStringLiteral("/.") +
                           (toServer ? QStringLiteral("zorvet") : QFileInfo(target).fileName()) +
                           QStringLiteral(".import-XXXXXX"));
        if (!work.isValid()) fail(QStringLiteral("cannot make a directory in ") + parent);
        // A subdirectory, so that it can be renamed away while the temporary directory around it
        // remains to be removed.
        const QString staging = work.path() + QStringLiteral("/data");
        builder::DataDir d = builder::create(staging, o.account, o.password, o.journal);
        QVector<qint64> written = writeRows(d, sources, plans, &notes);

        QStringList counts;
        // Steps through written in the order in which writeRows appended to it.
        int k = 0;
        for (int si = 0; si < sources.size(); ++si)
            for (const Plan& p : plans[si]) {
                const qint64 read = p.jet->rows.size(), wrote = written.value(k++);
                counts << QStringLiteral("%1\tread %2\twritten %3").arg(p.ours.name).arg(read).arg(wrote);
                // Checked before delivery, so a table with lost rows never reaches the target or
                // the server.
                if (read != wrote)
                    fail(QStringLiteral("table %1: %2 rows read but %3 written").arg(p.ours.name).arg(read).arg(wrote));
            }

        if (toServer) {
            // the schemas and their rows in one transaction: on any failure the server keeps nothing
            store::serverModule().createServerDatabase(o.server, d.account, d.password, staging, {});
        } else {
            // Done before the rename, so the directory does not appear under its final name
            // unprotected.
            store::protectDataDirectory(staging);
            // The rename needs a free name, so the empty directory accepted above is removed
            // first. rmdir takes only an empty one; if something has been put there since, it
            // stays and the rename fails.
            if (QFileInfo::exists(target)) QDir().rmdir(target);
            if (!QDir().rename(staging, target)) fail(QStringLiteral("cannot move the new directory to ") + target);
            d.dir = target;
            out << "directory\t" << target << "\n";
        }

        out << "account\t" << d.account << "\n";
        if (!o.passwordGiven) out << "password\t" << d.password << "\n";
        // Notes and counts are printed only here, after delivery; a failed run shows just its
        // error.
        for (const QString& n : notes) out << "note\t" << n << "\n";
        for (const QString& c : counts) out << c << "\n";
        out << Qt::flush;
        if (!o.passwordGiven) err << "The password is printed only this once; install needs it.\n" << Qt::flush;
        return 0;
    } catch (const Failure& f) {
        // The locals of the try block are gone by now, and the temporary directory with them.
        err << "zorvet-db import-jet: " << f.text << "\nNothing was made.\n" << Qt::flush;
    } catch (const platform::Error& e) {
        err << "zorvet-db import-jet: ";
        if (e.number() != 0) err << "Ошибка " << e.number() << " : ";
        err << e.text() << "\nNothing was made.\n" << Qt::flush;
    } catch (const std::exception& e) {
        err << "zorvet-db import-jet: " << e.what() << "\nNothing was made.\n" << Qt::flush;
    }
    // A failure inside writeRows skips its own closing steps, so the shared engine is reset here.
    store::DBEngine::instance().reset();
    return 1;
}

}  // namespace jetimport
