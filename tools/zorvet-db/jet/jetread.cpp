// libmdb's header first, with glib before it (its header wraps what it includes in extern "C"),
// so that glib's names never meet Qt's keyword macros.
#include <glib.h>
#include <iconv.h>
#include <mdbtools.h>
#include <stdio.h>

#include "startup/textcodec.h"
#include "zorvet-db/jet/jetread.h"
#include <QDataStream>
#include <QDate>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTime>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace jetimport {

namespace jettype {
// Used in messages only. An unlisted type is shown in hexadecimal with at least two digits: 15
// becomes "type 0x0f".
QString name(int type) {
    switch (type) {
    case Bool: return QStringLiteral("Yes/No");
    case Byte: return QStringLiteral("Byte");
    case Int: return QStringLiteral("Integer");
    case Long: return QStringLiteral("Long");
    case Money: return QStringLiteral("Currency");
    case Single: return QStringLiteral("Single");
    case Double: return QStringLiteral("Double");
    case DateTime: return QStringLiteral("Date/Time");
    case Binary: return QStringLiteral("Binary");
    case Text: return QStringLiteral("Text");
    case Ole: return QStringLiteral("OLE Object");
    case Memo: return QStringLiteral("Memo");
    default: return QStringLiteral("type 0x%1").arg(type, 2, 16, QChar(u'0'));
    }
}
}  // namespace jettype

// The pointer leads into tables and is good only while that vector is neither changed nor
// destroyed; nullptr when no name matches.
const JetTable* JetFile::table(const QString& name) const {
    for (const JetTable& t : tables)
        if (t.name.compare(name, Qt::CaseInsensitive) == 0) return &t;
    return nullptr;
}

// The whole part counts days from 30 December 1899, and the fraction is the time of day, taken
// without its sign. 36526.75 is 1 January 2000, 18:00; -1.25 is 29 December 1899, 06:00, not 18:00
// of the day before.
void splitDateNumber(double value, QDate* date, QTime* time) {
    double whole = std::trunc(value);
    qint64 secs = std::llround(std::fabs(value - whole) * 86400.0);
    // Rounding to seconds can fill up the day: 36526.999999 gives 86400 seconds, which becomes
    // 00:00 on 2 January 2000. Without the carry, addSecs would wrap to midnight of the wrong day.
    if (secs >= 86400) {
        secs -= 86400;
        whole += 1;
    }
    *date = QDate(1899, 12, 30).addDays(qint64(whole));
    *time = QTime(0, 0).addSecs(int(secs));
}

namespace {

// Put together byte by byte, low byte first, so neither the host's byte order nor the alignment of
// p matters.
quint16 u16(const uchar* p) { return quint16(p[0] | (p[1] << 8)); }
quint32 u32(const uchar* p) {
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

// The two high bits of a row's slot are flags and the low 13 bits its offset in the page: 0x4f9c
// is a pointer row that starts at 0x0f9c, byte 3996.
constexpr quint16 kDeletedRow = 0x8000;
constexpr quint16 kPointerRow = 0x4000;
constexpr quint16 kOffsetMask = 0x1fff;

[[noreturn]] void fail(const QString& text) { throw ReadError(text.toStdString()); }

// The file's pages, read on their own (beside libmdb's page buffer).
class Pages {
public:
    // Opens the file and settles version and page size from its header; each way of refusing it
    // throws ReadError before a data page is read.
    Pages(const QString& path, const QString& label) : label_(label) {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0)
            fail(label_ + QStringLiteral(": cannot be opened (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
        const off_t size = ::lseek(fd_, 0, SEEK_END);
        uchar head[0x18] = {};
        // The smallest header must be there, and its first byte, the type of page 0, must be 0.
        if (size < off_t(sizeof head) || ::pread(fd_, head, sizeof head, 0) != ssize_t(sizeof head) || head[0] != 0)
            fail(label_ + QStringLiteral(": not a Jet database file"));
        const quint32 version = u32(head + 0x14);
        // Version word 0 means the Jet 3 layout with 2048-byte pages; any other value is read with
        // the Jet 4 layout and 4096-byte pages.
        version_ = version == 0 ? 3 : 4;
        size_ = version == 0 ? 2048 : 4096;
        if (size % size_ != 0)
            fail(label_ +
                 QStringLiteral(": %1 bytes is not a whole number of %2-byte pages; the file is cut short or damaged")
                     .arg(qint64(size))
                     .arg(size_));
        // The format addresses at most 1 GiB (Jet 3) or 2 GiB (Jet 4): a larger file is refused from
        // its size before a page is read.
        const off_t most = version_ == 3 ? off_t(1) << 30 : off_t(1) << 31;
        if (size > most)
            fail(label_ + QStringLiteral(": %1 bytes is more than a Jet %2 file can hold (%3 bytes); it is no Jet "
                                         "database file or it is damaged")
                              .arg(qint64(size))
                              .arg(version_)
                              .arg(qint64(most)));
        count_ = quint32(size / size_);
        buf_.resize(size_);
    }
    ~Pages() {
        if (fd_ >= 0) ::close(fd_);
    }
    int version() const { return version_; }
    int pageSize() const { return size_; }
    quint32 count() const { return count_; }
    // Where a data page keeps its row count; the two-byte slots follow directly behind it.
    int rowCountOffset() const { return version_ == 3 ? 8 : 12; }

    // Page p, or nullptr past the end.
    const uchar* page(quint32 p) {
        // The returned pointer leads into a buffer of a single page, so it shows other bytes as
        // soon as a different page is asked for. Callers copy what they need or fetch the page
        // again.
        if (p >= count_) return nullptr;
        if (cur_ != p) {
            if (::pread(fd_, buf_.data(), size_, off_t(p) * size_) != ssize_t(size_))
                fail(label_ + QStringLiteral(": page %1 cannot be read").arg(p));
            cur_ = p;
        }
        return reinterpret_cast<const uchar*>(buf_.constData());
    }

    // The bytes of row r of data page p (its slot flags in *flags); fails when the slot lies
    // outside the page.
    QByteArray row(quint32 p, int r, quint16* flags, const QString& what) {
        // The page type is tested first, because p often comes from a pointer inside the file. The
        // result is a copy and survives later page reads.
        const uchar* pg = page(p);
        if (!pg || pg[0] != 0x01)
            fail(label_ + QStringLiteral(": %1 points to page %2, which is no data page").arg(what).arg(p));
        const int rows = u16(pg + rowCountOffset());
        if (r < 0 || r >= rows)
            fail(label_ +
                 QStringLiteral(": %1 points to row %2 of page %3, which has %4").arg(what).arg(r).arg(p).arg(rows));
        int start = 0, end = 0;
        bounds(pg, r, &start, &end, flags);
        // A row may not begin inside the slot table, run past the page or be empty. With 3 rows in
        // Jet 4 the slots end at 12 + 2 + 6 = 20, so the first allowed start is 20.
        if (start < rowCountOffset() + 2 + 2 * rows || end > size_ || start >= end)
            fail(label_ + QStringLiteral(": row %1 of page %2 lies outside its page").arg(r).arg(p));
        return QByteArray(reinterpret_cast<const char*>(pg) + start, end - start);
    }

    // Rows are stacked from the end of the page downwards, so a row ends where the one before it
    // begins. With slots 4000 and 3900 in a 4096-byte page, row 0 is 4000 to 4096 and row 1 is
    // 3900 to 4000. Nothing is checked here; the callers that read the bytes test the range.
    void bounds(const uchar* pg, int r, int* start, int* end, quint16* flags) const {
        const int at = rowCountOffset() + 2 + 2 * r;
        const quint16 slot = u16(pg + at);
        if (flags) *flags = slot;
        *start = slot & kOffsetMask;
        *end = r == 0 ? size_ : (u16(pg + at - 2) & kOffsetMask);
    }

private:
    QString label_;
    int fd_ = -1;
    int version_ = 4;
    int size_ = 4096;
    quint32 count_ = 0;
    // Starts as a number no page can have: the size limit keeps the count at 524288 pages or
    // fewer.
    quint32 cur_ = quint32(-1);
    QByteArray buf_;
};

// Jet 3 text is one byte per character in code page 1251; Jet 4 text is UCS-2, either plain or
// compressed behind the mark ff fe.
QString decodeText(const uchar* p, int n, int version) {
    if (version == 3) return textcodec::fromCp1251(QByteArray(reinterpret_cast<const char*>(p), n));
    QString s;
    if (n >= 2 && p[0] == 0xff && p[1] == 0xfe) {
        // Compressed: one byte per character, a zero byte switching to and from UCS-2.
        bool narrow = true;
        for (int i = 2; i < n;) {
            // After the mark, the bytes 41 42 00 10 04 00 43 give "AB", then the wide character
            // U+0410, then "C". The switching zeros produce no character.
            if (p[i] == 0) {
                narrow = !narrow;
                ++i;
            } else if (narrow) {
                s.append(QChar(p[i]));
                ++i;
            } else {
                // Half a wide character at the end is dropped instead of read past the end.
                if (i + 1 >= n) break;
                s.append(QChar(u16(p + i)));
                i += 2;
            }
        }
        return s;
    }
    s.reserve(n / 2);
    // Stops before an odd last byte for the same reason.
    for (int i = 0; i + 1 < n; i += 2) s.append(QChar(u16(p + i)));
    return s;
}

// A long value from the 12 bytes (and what follows them inline) that stand in the row.
QByteArray longValue(Pages& pages, const uchar* field, int size, const QString& where) {
    if (size < 12) fail(where + QStringLiteral(": the long value's header is cut short"));
    // The low 30 bits are the length and the top two the way of storage: 0x80000010 means 16 bytes
    // kept in the row itself.
    const quint32 head = u32(field);
    const qint64 length = head & 0x3fffffff;
    const quint32 kind = head & 0xc0000000u;
    if (kind == 0x80000000u) {
        if (size - 12 < length)
            fail(where +
                 QStringLiteral(": the long value kept in its row is shorter than its declared %1 bytes").arg(length));
        return QByteArray(reinterpret_cast<const char*>(field) + 12, int(length));
    }
    // Page number in the upper 24 bits, row in the lowest 8: 0x00012305 is row 5 of page 0x123.
    quint32 pointer = u32(field + 4);
    // Pages::row accepts any data page; this also asks for the "LVAL" mark, so a bad pointer
    // cannot bring in the rows of a table.
    auto lvalPage = [&](quint32 p) {
        const uchar* pg = pages.page(p);
        if (!pg || pg[0] != 0x01 || std::memcmp(pg + 4, "LVAL", 4) != 0)
            fail(where + QStringLiteral(": its long value points to page %1, which is no long-value page").arg(p));
    };
    // The whole value lies in one record on a long-value page. The record may be longer than the
    // value, and the rest is cut off.
    if (kind == 0x40000000u) {
        lvalPage(pointer >> 8);
        const QByteArray data = pages.row(pointer >> 8, int(pointer & 0xff), nullptr, where);
        if (data.size() < length)
            fail(where +
                 QStringLiteral(": the long value gives %1 of its declared %2 bytes").arg(data.size()).arg(length));
        return data.left(int(length));
    }
    if (kind != 0) fail(where + QStringLiteral(": the long value's header is of no known kind"));
    // A chain of records, each beginning with the pointer to the next.
    QByteArray data;
    // Pointers already followed; one that returns would otherwise keep the loop running.
    QSet<quint32> seen;
    while (pointer != 0) {
        if (seen.contains(pointer)) fail(where + QStringLiteral(": the long value's chain of pages runs in a circle"));
        seen.insert(pointer);
        lvalPage(pointer >> 8);
        const QByteArray rec = pages.row(pointer >> 8, int(pointer & 0xff), nullptr, where);
        if (rec.size() < 4) fail(where + QStringLiteral(": a piece of the long value is cut short"));
        pointer = u32(reinterpret_cast<const uchar*>(rec.constData()));
        data.append(rec.mid(4));
        // More bytes than declared is already an error, so the rest of the chain is not read; the
        // comparison below reports it. A zero pointer ends the chain in the normal way.
        if (data.size() > length) break;
    }
    if (data.size() != length)
        fail(where +
             QStringLiteral(": the long value's chain gives %1 of its declared %2 bytes").arg(data.size()).arg(length));
    return data;
}

// Turns a fixed-width field into a number, after need has made sure that the field has all the
// bytes. A type not listed comes back as its raw bytes.
QVariant fixedValue(int type, const uchar* p, int size, const QString& where) {
    auto need = [&](int n) {
        if (size < n) fail(where + QStringLiteral(": the value is cut short"));
    };
    switch (type) {
    case jettype::Byte: need(1); return qint64(p[0]);
    // The step through qint16 keeps the sign: 0xffff becomes -1, not 65535. Byte above has no sign
    // and gives 0 to 255.
    case jettype::Int: need(2); return qint64(qint16(u16(p)));
    case jettype::Long: need(4); return qint64(qint32(u32(p)));
    // Currency is a whole number of ten-thousandths: 123400 stands for 12.34.
    case jettype::Money: {
        need(8);
        qint64 v;
        std::memcpy(&v, p, 8);
        return double(v) / 10000.0;
    }
    case jettype::Single: {
        need(4);
        float f;
        std::memcpy(&f, p, 4);
        return QVariant(f);
    }
    // A date stays the number it is stored as; splitDateNumber takes it apart when the rows are
    // converted.
    case jettype::Double:
    case jettype::DateTime: {
        need(8);
        double d;
        std::memcpy(&d, p, 8);
        return QVariant(d);
    }
    default: return QByteArray(reinterpret_cast<const char*>(p), size);
    }
}

// Closes libmdb's handle on every way out, exceptions included, since fail may throw at any point
// of the reading.
struct Handle {
    MdbHandle* mdb = nullptr;
    ~Handle() {
        if (mdb) mdb_close(mdb);
    }
};

// Frees the table definition in the same way; inside readTable it goes before the handle, which
// the caller holds.
struct TableDef {
    MdbTableDef* t = nullptr;
    ~TableDef() {
        if (t) mdb_free_tabledef(t);
    }
};

}  // namespace

// The live rows of one table: its data pages walked by us, each row cracked by libmdb.
JetTable readTable(Pages& pages, MdbHandle* mdb, MdbCatalogEntry* entry,
                   const std::map<quint32, QVector<quint32>>& owned, const QString& label, int version) {
    const QString name = QString::fromUtf8(entry->object_name);
    const QString where = label + QStringLiteral(", table ") + name;
    const quint32 tdefPage = quint32(entry->table_pg);
    const int pageSize = pages.pageSize();
    {
        // Page type 2 is a table definition. It is tested before libmdb is given the page, so a
        // damaged entry ends in a clear message.
        const uchar* pg = pages.page(tdefPage);
        if (!pg || pg[0] != 0x02) fail(where + QStringLiteral(": its definition (page %1) is damaged").arg(tdefPage));
    }
    TableDef td;
    td.t = mdb_read_table(entry);
    if (!td.t) fail(where + QStringLiteral(": its definition cannot be read"));
    if (!mdb_read_columns(td.t)) fail(where + QStringLiteral(": its columns cannot be read"));
    MdbTableDef* t = td.t;
    JetTable out;
    out.name = name;
    // Kept for the comparison at the end, which shows whether rows were lost or counted twice.
    out.declaredRows = t->num_rows;
    {
        const uchar* pg = pages.page(tdefPage);
        // The counter is read straight from the definition page, whose layout differs by version:
        // byte 16 in Jet 3, byte 20 in Jet 4.
        out.nextAutoNumber = qint32(u32(pg + (version == 3 ? 16 : 20)));
    }
    const int ncols = int(t->num_cols);
    for (int c = 0; c < ncols; ++c) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(t->columns, c));
        out.columns.append({QString::fromUtf8(col->name), col->col_type});
    }

    // A table that owns no data page gets an empty list; it then passes only if its definition
    // counts no rows.
    const QVector<quint32> dataPages = owned.count(tdefPage) ? owned.at(tdefPage) : QVector<quint32>();
    // Rows that moved: the slot left behind holds a pointer to the row's new place, which
    // is read from there and not again where it lies.
    QSet<quint64> targets;
    // A first pass over all the pages: a pointer may lead to an earlier page as well as a later
    // one, so the targets must be complete before any row is read.
    for (quint32 p : dataPages) {
        const uchar* pg = pages.page(p);
        const int rows = u16(pg + pages.rowCountOffset());
        for (int r = 0; r < rows; ++r) {
            quint16 flags = 0;
            int start = 0, end = 0;
            pages.bounds(pg, r, &start, &end, &flags);
            if ((flags & kDeletedRow) || !(flags & kPointerRow)) continue;
            const QByteArray ptr = pages.row(p, r, nullptr, where);
            if (ptr.size() < 4) fail(where + QStringLiteral(": a moved row's pointer is cut short"));
            const quint32 dp = u32(reinterpret_cast<const uchar*>(ptr.constData()));
            // Page and row in one key: 0x00012305 is page 0x123, row 5. The second pass builds the
            // same key to recognise a row that has moved there.
            targets.insert(quint64(dp >> 8) << 8 | (dp & 0xff));
            pg = pages.page(p);
        }
    }

    // At least one element, so that data() is a real address even for a table without columns.
    QVector<MdbField> fields(std::max(ncols, 1));
    // Reads one row into out.rows. The page is loaded into libmdb's own buffer because
    // mdb_crack_row works there, and the offsets are taken from that same buffer.
    auto crack = [&](quint32 p, int r) {
        const QString rowWhere = where + QStringLiteral(", row %1 of page %2").arg(r).arg(p);
        if (!mdb_read_pg(mdb, p)) fail(rowWhere + QStringLiteral(": the page cannot be read"));
        const uchar* pg = mdb->pg_buf;
        // The page's owner is checked again, since a moved row's pointer comes from the file too.
        if (pg[0] != 0x01 || u32(pg + 4) != tdefPage)
            fail(rowWhere + QStringLiteral(": the page belongs to no such table"));
        const int rows = u16(pg + pages.rowCountOffset());
        if (r >= rows) fail(rowWhere + QStringLiteral(": no such row"));
        int start = 0, end = 0;
        pages.bounds(pg, r, &start, &end, nullptr);
        if (start < pages.rowCountOffset() + 2 + 2 * rows || end > pageSize || start >= end)
            fail(rowWhere + QStringLiteral(": the row lies outside its page"));
        const int cracked = mdb_crack_row(t, start, size_t(end - start), fields.data());
        // Fewer fields than columns means that the row could not be taken apart, and fields would
        // hold leftovers of the row before.
        if (cracked < ncols)
            fail(rowWhere + QStringLiteral(": the row holds %1 of its %2 columns").arg(cracked).arg(ncols));
        QVariantList values;
        for (int c = 0; c < ncols; ++c) {
            const MdbField& f = fields[c];
            const int type = out.columns[c].type;
            const QString at = rowWhere + QStringLiteral(", column ") + out.columns[c].name;
            // Must come before the null test: for this type the bit is the value itself, and a
            // "No" would otherwise turn into a null.
            if (type == jettype::Bool) {
                values.append(!f.is_null);  // a Yes/No value is its null-mask bit
                continue;
            }
            if (f.is_null) {
                values.append(QVariant());
                continue;
            }
            const uchar* v = static_cast<const uchar*>(f.value);
            // A length or offset taken from a damaged row could lead anywhere, so the field must
            // lie wholly between the row's start and end. An empty field may have any address.
            if (f.siz < 0 || (f.siz > 0 && (!v || v < pg + start || v + f.siz > pg + end)))
                fail(at + QStringLiteral(": the value lies outside its row"));
            switch (type) {
            case jettype::Text: values.append(decodeText(v, f.siz, version)); break;
            // A memo is a long value first and text second: the pieces are joined as bytes and
            // decoded once, so a character split between two pieces stays whole.
            case jettype::Memo: {
                const QByteArray b = longValue(pages, v, f.siz, at);
                values.append(decodeText(reinterpret_cast<const uchar*>(b.constData()), b.size(), version));
                break;
            }
            case jettype::Ole: values.append(longValue(pages, v, f.siz, at)); break;
            case jettype::Binary: values.append(QByteArray(reinterpret_cast<const char*>(v), f.siz)); break;
            default: values.append(fixedValue(type, v, f.siz, at)); break;
            }
            pg = mdb->pg_buf;  // long values are read beside the page buffer, which stays
        }
        out.rows.append(values);
    };

    for (quint32 p : dataPages) {
        const uchar* pg = pages.page(p);
        const int rows = u16(pg + pages.rowCountOffset());
        // The flags are copied for the whole page first, because crack may read long values
        // through the same one-page buffer, and pg would then show another page.
        QVector<quint16> flagsOf(rows);
        for (int r = 0; r < rows; ++r) {
            int start = 0, end = 0;
            pages.bounds(pg, r, &start, &end, &flagsOf[r]);
        }
        for (int r = 0; r < rows; ++r) {
            const quint16 flags = flagsOf[r];
            if (flags & kDeletedRow) continue;
            if (flags & kPointerRow) {
                const QByteArray ptr = pages.row(p, r, nullptr, where);
                // The first pass has already made sure that this pointer has its four bytes.
                const quint32 dp = u32(reinterpret_cast<const uchar*>(ptr.constData()));
                const quint32 tp = dp >> 8;
                const int tr = int(dp & 0xff);
                // A target outside the table's own pages would take a row from another table, so
                // it is refused.
                if (!dataPages.contains(tp))
                    fail(where + QStringLiteral(": a moved row points to page %1, which is not the table's").arg(tp));
                crack(tp, tr);
                continue;
            }
            // This row was moved here and is read through the slot it left behind; reading it here
            // as well would give it twice.
            if (targets.contains(quint64(p) << 8 | quint64(r))) continue;
            crack(p, r);
        }
    }
    // The last check on the walk: rows missed, doubled or wrongly counted as live all show up as a
    // difference.
    if (out.rows.size() != out.declaredRows)
        fail(where +
             QStringLiteral(": its definition counts %1 rows, but %2 were found on its pages; the file is damaged")
                 .arg(out.declaredRows)
                 .arg(out.rows.size()));
    return out;
}

// Does the reading in the current process; readJetFile runs it in a child, so a crash in the
// library does not take the program down.
JetFile readJetFileHere(const QString& path) {
    const QString label = QFileInfo(path).fileName();
    Pages pages(path, label);
    JetFile file;
    file.path = path;
    file.version = pages.version();

    // The data pages of each table, found by their owner; long-value pages are named by "LVAL".
    std::map<quint32, QVector<quint32>> owned;
    // Page 0 is the file header. In a data page, bytes 4 to 7 hold the number of the owner's
    // definition page, or "LVAL" on a long-value page.
    for (quint32 p = 1; p < pages.count(); ++p) {
        const uchar* pg = pages.page(p);
        if (pg[0] == 0x01 && std::memcmp(pg + 4, "LVAL", 4) != 0) owned[u32(pg + 4)].append(p);
    }

    Handle h;
    h.mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!h.mdb) fail(label + QStringLiteral(": the Jet reader cannot open it"));
    mdb_set_bind_size(h.mdb, 1 << 20);
    if (!mdb_read_catalog(h.mdb, MDB_TABLE)) fail(label + QStringLiteral(": its catalogue of tables cannot be read"));

    // The catalogue's own live rows say which tables exist: libmdb's list also holds the rows of
    // tables that were dropped (their rows flagged deleted).
    MdbCatalogEntry* catalogue = nullptr;
    for (unsigned i = 0; i < h.mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(h.mdb->catalog, i));
        // The catalogue is itself a table, and its definition stands on page 2.
        if (entry->object_type == MDB_TABLE && entry->table_pg == 2) catalogue = entry;
    }
    if (!catalogue) fail(label + QStringLiteral(": its catalogue of tables cannot be read"));
    QSet<quint32> live;
    {
        // The catalogue goes through the same readTable as other tables, so its deleted rows are
        // skipped and its row count is checked too.
        const JetTable objects = readTable(pages, h.mdb, catalogue, owned, label, file.version);
        int id = -1, type = -1;
        for (int c = 0; c < objects.columns.size(); ++c) {
            if (objects.columns[c].name.compare(QStringLiteral("Id"), Qt::CaseInsensitive) == 0) id = c;
            if (objects.columns[c].name.compare(QStringLiteral("Type"), Qt::CaseInsensitive) == 0) type = c;
        }
        if (id < 0 || type < 0) fail(label + QStringLiteral(": its catalogue of tables cannot be read"));
        for (const QVariantList& r : objects.rows)
            if ((r.value(type).toLongLong() & 0x7f) == MDB_TABLE)
                live.insert(quint32(r.value(id).toLongLong()) & 0xffffff);
    }

    for (unsigned i = 0; i < h.mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(h.mdb->catalog, i));
        // System tables are recognised by libmdb's test and, on the next lines, by their name, so
        // a table that escapes the first is caught by the second.
        if (entry->object_type != MDB_TABLE || mdb_is_system_table(entry)) continue;
        const QString name = QString::fromUtf8(entry->object_name);
        if (name.startsWith(QStringLiteral("MSys"), Qt::CaseInsensitive)) continue;
        if (!live.contains(quint32(entry->table_pg))) continue;
        file.tables.append(readTable(pages, h.mdb, entry, owned, label, file.version));
    }
    return file;
}

namespace {

// Writes what the child sends to its parent. operator>> must read the same fields in the same
// order and widths; a field added to one has to be added to the other.
QDataStream& operator<<(QDataStream& s, const JetFile& f) {
    s << f.path << qint32(f.version) << qint32(f.tables.size());
    for (const JetTable& t : f.tables) {
        s << t.name << t.declaredRows << t.nextAutoNumber << qint32(t.columns.size());
        for (const JetColumn& c : t.columns) s << c.name << qint32(c.type);
        s << qint32(t.rows.size());
        for (const QVariantList& r : t.rows) s << r;
    }
    return s;
}

QDataStream& operator>>(QDataStream& s, JetFile& f) {
    qint32 version = 0, n = 0;
    s >> f.path >> version >> n;
    f.version = version;
    // Each count comes before its items. The status is tested in the loop, so a stream cut short
    // ends it instead of running on to the declared number.
    for (qint32 i = 0; i < n && s.status() == QDataStream::Ok; ++i) {
        JetTable t;
        qint32 nc = 0, nr = 0;
        s >> t.name >> t.declaredRows >> t.nextAutoNumber >> nc;
        for (qint32 c = 0; c < nc; ++c) {
            JetColumn col;
            qint32 type = 0;
            s >> col.name >> type;
            col.type = type;
            t.columns.append(col);
        }
        s >> nr;
        t.rows.reserve(nr);
        for (qint32 r = 0; r < nr && s.status() == QDataStream::Ok; ++r) {
            QVariantList row;
            s >> row;
            t.rows.append(row);
        }
        f.tables.append(t);
    }
    return s;
}

// One write may take only part of the data, so it goes on from where the last one stopped. An
// interrupted call is repeated; any other error gives false.
bool writeAll(int fd, const QByteArray& b) {
    qint64 done = 0;
    while (done < b.size()) {
        const ssize_t n = ::write(fd, b.constData() + done, size_t(b.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

}  // namespace

// Forks a child that reads the file and sends the result back through a pipe: a byte 1 and the
// JetFile, or a byte 0 and the message. The parent rebuilds the file or throws ReadError, so
// callers see one kind of failure whether the file is bad or the library crashed on it.
JetFile readJetFile(const QString& path) {
    const QString label = QFileInfo(path).fileName();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) fail(label + QStringLiteral(": no pipe for the reader"));
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        fail(label + QStringLiteral(": the reader cannot be started"));
    }
    if (pid == 0) {
        ::close(fds[0]);
        // The library's own complaints would stand before the clear message made from them.
        const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        // If /dev/null cannot be opened, the library's messages simply stay visible; the reading
        // goes on.
        if (quiet >= 0) ::dup2(quiet, STDERR_FILENO);
#if !defined(__SANITIZE_ADDRESS__)
        // A long value whose chain runs in a circle makes the library read on until memory
        // runs out (it does so with the catalogue's design properties, which it reads itself):
        // the reader gets 2 GiB and four times the file, not the machine's memory.
        rlimit cap{};
        // For a file of 100 MiB the limit is 2048 + 400 = 2448 MiB. It binds the child only.
        cap.rlim_cur = cap.rlim_max = (rlim_t(2) << 30) + rlim_t(std::max<qint64>(QFileInfo(path).size(), 0)) * 4;
        ::setrlimit(RLIMIT_AS, &cap);
#endif
        QByteArray payload;
        int code = 0;
        {
            QDataStream s(&payload, QIODevice::WriteOnly);
            s.setVersion(QDataStream::Qt_6_4);
            try {
                // The file is read whole before anything goes into the stream, so a read failure
                // finds it empty, and the byte 0 stands first.
                const JetFile f = readJetFileHere(path);
                s << quint8(1) << f;
            } catch (const std::exception& e) {
                s << quint8(0) << QString::fromUtf8(e.what());
                // Exit codes: 0 for a result, 3 for a reported error and 4 when the pipe did not
                // take everything. _exit ends the child without running the exit handlers and
                // buffer flushes it inherited from the parent.
                code = 3;
            }
        }
        const bool ok = writeAll(fds[1], payload);
        ::close(fds[1]);
        ::_exit(ok ? code : 4);
    }
    ::close(fds[1]);
    // The parent's own write end is closed by now; while it was open, read would never report the
    // end of the data.
    QByteArray payload;
    char buf[65536];
    // The pipe is emptied before waitpid is called. The other way round, a child with more data
    // than the pipe holds would wait for the parent, and the parent for the child.
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        payload.append(buf, int(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // Looked at before the data, because a child killed by a signal may have left nothing or only
    // part of a result.
    if (WIFSIGNALED(status))
        fail(
            label +
            QStringLiteral(": the Jet reader broke down on it (signal %1); the file is damaged").arg(WTERMSIG(status)));
    QDataStream s(payload);
    s.setVersion(QDataStream::Qt_6_4);
    quint8 ok = 0;
    s >> ok;
    // An empty pipe also leaves ok at 0, but then the status is not Ok, so it is not taken for a
    // message and falls to the last check.
    if (s.status() == QDataStream::Ok && ok == 0) {
        QString message;
        s >> message;
        fail(message);
    }
    JetFile f;
    s >> f;
    // A result counts only when the child ended by itself with 0, announced a file, and the stream
    // gave every field.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || ok != 1 || s.status() != QDataStream::Ok)
        fail(label + QStringLiteral(": the Jet reader stopped without a result"));
    return f;
}

}  // namespace jetimport
