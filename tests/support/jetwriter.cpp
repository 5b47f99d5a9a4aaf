/*
 * Builds a complete Jet 3 or Jet 4 database file in memory, byte by byte, together with picture
 * data to put into its OLE columns. The writer takes the page numbers of the catalogue and the
 * table definitions first, then encodes the rows onto data pages, moving long values to pages of
 * their own. Usage maps follow, and the definitions are filled in last, because they hold live row
 * counts and pointers to the maps. A page's number is its index in the builder's list, so the
 * finished file is that list joined in order. A caller may pass a layout to learn where the
 * definitions, rows and long values landed.
 */
#include "support/jetwriter.h"
#include "startup/textcodec.h"
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTime>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace jetwriter {

namespace {

// What differs between the two page formats.
struct Format {
    Version version;
    int page;        // page size
    int dataHeader;  // type, 1, free space, tdef page, (Jet 4: 4 unknown bytes), row count
    int rowCount;    // where the row count stands
    bool jet3() const { return version == Version::Jet3; }
    // For Jet 4 this is 4096 - 14 (header) - 2 (the record's slot) - 4 (pointer to the next piece)
    // = 4076 bytes; for Jet 3 it is 2032.
    int longChunk() const { return page - dataHeader - 2 - 4; }  // one chained long-value record
    int longRecord() const { return page - dataHeader - 2; }     // the most one record can hold
};
Format formatOf(Version v) { return v == Version::Jet3 ? Format{v, 2048, 10, 8} : Format{v, 4096, 14, 12}; }
constexpr int kInlineLongValue = 64;  // long values up to this size stay in the row

// The put functions overwrite bytes in place, so the array must already reach that far; the add
// functions append. Both write the low byte first whatever the host's byte order.
void put8(QByteArray& b, int at, quint32 v) { b[at] = char(v & 0xff); }
void put16(QByteArray& b, int at, quint32 v) {
    b[at] = char(v & 0xff);
    b[at + 1] = char((v >> 8) & 0xff);
}
void put32(QByteArray& b, int at, quint32 v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xff);
}
void add16(QByteArray& b, quint32 v) {
    b.append(char(v & 0xff));
    b.append(char((v >> 8) & 0xff));
}
void add32(QByteArray& b, quint32 v) {
    for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xff));
}
// Copies the value as it lies in memory, so the float and double columns come out low byte first,
// like the integers, on a little-endian host.
template <typename T>
void addRaw(QByteArray& b, T v) {
    char c[sizeof(T)];
    std::memcpy(c, &v, sizeof(T));
    b.append(c, sizeof(T));
}

// Bool counts as fixed with a size of 0: it gets a place among the fixed columns but adds no bytes
// there, since its value lives in the row's mask. The -1 marks the types that go through the
// offset table.
int fixedSize(ColType t) {
    switch (t) {
    case ColType::Bool: return 0;
    case ColType::Byte: return 1;
    case ColType::Int: return 2;
    case ColType::Long: return 4;
    case ColType::Single: return 4;
    case ColType::Double: return 8;
    case ColType::DateTime: return 8;
    default: return -1;  // variable
    }
}
bool isFixed(ColType t) { return fixedSize(t) >= 0; }

// Jet 4 text: the compressed form (0xFF 0xFE, then one byte per character) when every character
// fits a byte and is not zero, else UCS-2 little-endian.
QByteArray encodeText(const QString& s, const Format& f) {
    // Jet 3 has no Unicode form, so the text goes through the Windows-1251 code page.
    if (f.jet3()) return textcodec::toCp1251(s);
    bool narrow = !s.isEmpty();
    for (QChar c : s)
        if (c.unicode() == 0 || c.unicode() > 0xff) narrow = false;
    QByteArray b;
    // The two marker bytes pay off from three characters on: "abc" takes 5 bytes instead of 6,
    // while "ab" would take 4 either way. Cyrillic letters lie above 0xff and always take the
    // two-byte form.
    if (narrow && s.size() > 2) {
        b.append(char(0xff));
        b.append(char(0xfe));
        for (QChar c : s) b.append(char(c.unicode()));
    } else {
        for (QChar c : s) add16(b, c.unicode());
    }
    return b;
}

// Gives the two-byte form without compression, length or terminator; the table definition uses it
// for Jet 4 column names and writes the byte count itself.
QByteArray ucs2(const QString& s) {
    QByteArray b;
    for (QChar c : s) add16(b, c.unicode());
    return b;
}

// Slots grow up from the page header and rows grow down from the page's end, so an empty page has
// low equal to the page size and is full when the two meet.
struct Page {
    QByteArray bytes;
    int rowCount = 0;
    int low = 0;  // the lowest byte used by rows
};

// Owns the pages and the arithmetic of slots and rows. Pages are appended and never removed or
// reordered, so a number once handed out can be stored inside other pages.
class Builder {
public:
    explicit Builder(Format format) : f(format) {}
    Format f;
    QVector<Page> pages;

    // Appending may move the list's elements, so a reference into pages must not be kept across
    // this call.
    int newPage() {
        pages.append(Page{QByteArray(f.page, '\0'), 0, f.page});
        return pages.size() - 1;
    }
    int newDataPage(quint32 owner, bool longValues) {
        const int p = newPage();
        QByteArray& b = pages[p].bytes;
        put8(b, 0, 0x01);
        put8(b, 1, 0x01);
        // A long-value page carries this mark where a table's page carries the page number of its
        // definition; the owner argument is then ignored.
        if (longValues)
            b.replace(4, 4, "LVAL", 4);
        else
            put32(b, 4, owner);
        freeSpace(p);
        return p;
    }
    bool fits(int p, int size) const {
        const Page& pg = pages[p];
        // Counts the slot the new row will need as well as its bytes. An empty Jet 4 page
        // therefore takes a row of up to 4096 - 14 - 2 = 4080 bytes.
        return f.dataHeader + 2 * (pg.rowCount + 1) + size <= pg.low;
    }
    // Adds a row to page p; returns its slot.
    int addRow(int p, const QByteArray& row, quint16 flags = 0) {
        Page& pg = pages[p];
        // Callers try a fresh page before they get here, so this throws when a row is too large
        // even for an empty page.
        if (!fits(p, row.size())) throw std::runtime_error("row does not fit its page");
        pg.low -= row.size();
        pg.bytes.replace(pg.low, row.size(), row);
        const int slot = pg.rowCount++;
        // The slot word holds the row's offset in its low bits and the flags above them, which is
        // why rowStart() masks the word.
        put16(pg.bytes, f.dataHeader + 2 * slot, quint32(pg.low) | flags);
        put16(pg.bytes, f.rowCount, pg.rowCount);
        freeSpace(p);
        return slot;
    }
    void setFlags(int p, int slot, quint16 flags) {
        QByteArray& b = pages[p].bytes;
        const quint16 v = quint16(uchar(b[f.dataHeader + 2 * slot]) | (uchar(b[f.dataHeader + 2 * slot + 1]) << 8));
        put16(b, f.dataHeader + 2 * slot, v | flags);
    }
    int rowStart(int p, int slot) const {
        const QByteArray& b = pages[p].bytes;
        return (uchar(b[f.dataHeader + 2 * slot]) | (uchar(b[f.dataHeader + 2 * slot + 1]) << 8)) & 0x1fff;
    }
    void freeSpace(int p) {
        Page& pg = pages[p];
        // The free space is the gap between the last slot and the lowest row, without setting
        // aside the slot the next row will need.
        put16(pg.bytes, 2, pg.low - (f.dataHeader + 2 * pg.rowCount));
    }
};

// The two kinds of column are numbered apart. For Long, Text, Double the fixed offsets are 0 and
// 4, and the Text column has variable index 0.
struct ColLayout {
    int number = 0;
    int fixedOffset = 0;  // fixed columns
    int varIndex = 0;     // variable columns
};

// A long value (memo or OLE) as the 12 bytes that stand in its row, written to long-value pages
// when it does not stay in the row.
class LongValues {
public:
    LongValues(Builder& b, QVector<int>* used) : b_(b), used_(used) {}

    // Returns length, pointer and four zero bytes, followed by the data itself when it is short.
    // The top two bits of the length tell the form: 0x80000000 in the row, 0x40000000 one record,
    // neither a chain. That is why a length above 0x3fffffff is refused.
    QByteArray put(const QByteArray& data) {
        QByteArray head;
        const quint32 n = quint32(data.size());
        if (n > 0x3fffffff) throw std::runtime_error("long value too long");
        if (data.size() <= kInlineLongValue) {
            add32(head, n | 0x80000000u);
            add32(head, 0);
            add32(head, 0);
            head.append(data);
            return head;
        }
        if (data.size() <= b_.f.longRecord()) {
            // One record on a long-value page, shared with other short records.
            if (cur_ < 0 || !b_.fits(cur_, data.size())) {
                cur_ = b_.newDataPage(0, true);
                used_->append(cur_);
            }
            const int slot = b_.addRow(cur_, data);
            add32(head, n | 0x40000000u);
            // The page number takes the upper 24 bits and the slot the low byte: page 7, slot 2
            // becomes 0x702.
            add32(head, quint32(cur_) << 8 | quint32(slot));
            add32(head, 0);
            return head;
        }
        // A chain: one page per piece, each record beginning with the pointer to the next.
        QVector<int> chain;
        const int chunk = b_.f.longChunk();
        // The pages of the whole chain are taken before any piece is written, because each piece
        // begins with the number of the page after it. In Jet 4, 10000 bytes become pieces of
        // 4076, 4076 and 1848.
        for (int at = 0; at < data.size(); at += chunk) chain.append(b_.newDataPage(0, true));
        for (int i = 0; i < chain.size(); ++i) {
            QByteArray rec;
            // Each piece is the first row of its own page, so the slot byte is 0. A zero pointer
            // can end the chain because page 0 is the file's header.
            add32(rec, i + 1 < chain.size() ? quint32(chain[i + 1]) << 8 : 0);
            rec.append(data.mid(i * chunk, chunk));
            b_.addRow(chain[i], rec);
            used_->append(chain[i]);
        }
        add32(head, n);
        add32(head, quint32(chain[0]) << 8);
        add32(head, 0);
        return head;
    }

private:
    Builder& b_;
    QVector<int>* used_;
    // The long-value page now taking short records. It is kept between calls, so the values of one
    // table share pages; a chain does not touch it.
    int cur_ = -1;
};

// A null still gives the type's full width in zeros, because the fixed columns after it must keep
// their offsets; the row's mask is what tells null from zero. Bool gives no bytes.
QByteArray fixedValue(ColType t, const QVariant& v) {
    QByteArray b;
    const bool null = !v.isValid() || v.isNull();
    switch (t) {
    case ColType::Byte: b.append(char(null ? 0 : v.toInt())); break;
    case ColType::Int: add16(b, null ? 0 : quint32(qint16(v.toInt()))); break;
    // Cutting 64 bits down to 32 keeps the bit pattern, so the catalogue's -2147483646 is stored
    // as 0x80000002.
    case ColType::Long: add32(b, null ? 0 : quint32(qint32(v.toLongLong()))); break;
    case ColType::Single: addRaw(b, null ? 0.0f : v.toFloat()); break;
    case ColType::Double: addRaw(b, null ? 0.0 : v.toDouble()); break;
    case ColType::DateTime: {
        double d = 0;
        if (!null) {
            // A date counts as midnight and a time as that time on the zero date, so 18:00 becomes
            // 0.75. Any other type is taken as a ready date number.
            if (v.typeId() == QMetaType::QDate)
                d = dateNumber(QDateTime(v.toDate(), QTime(0, 0)));
            else if (v.typeId() == QMetaType::QTime)
                d = dateNumber(QDateTime(QDate(1899, 12, 30), v.toTime()));
            else if (v.typeId() == QMetaType::QDateTime)
                d = dateNumber(v.toDateTime());
            else
                d = v.toDouble();
        }
        addRaw(b, d);
        break;
    }
    default: break;
    }
    return b;
}

// A row is the column count, the fixed area, the variable data, the table of offsets and the mask,
// in that order. The caller must have laid out the columns, and long values may take new pages
// while the row is being built.
QByteArray rowBytes(const Format& f, const Table& t, const QVector<ColLayout>& cols, int fixedBytes, int varCount,
                    const QVariantList& values, LongValues& longs) {
    const int n = t.columns.size();
    QByteArray row;
    if (f.jet3())
        row.append(char(n));
    else
        add16(row, n);
    QByteArray fixed(fixedBytes, '\0');
    QVector<QByteArray> var(varCount);
    QByteArray mask((n + 7) / 8, '\0');
    for (int i = 0; i < n; ++i) {
        const Column& c = t.columns[i];
        // A row with fewer values than the table has columns gives nulls for the rest.
        const QVariant v = values.value(i);
        const bool null = !v.isValid() || v.isNull();
        bool present = !null;
        // Bool must be tested before isFixed(), which is also true for it. A null and a false both
        // leave the bit clear.
        if (c.type == ColType::Bool) {
            present = !null && v.toBool();  // the value is the mask bit
        } else if (isFixed(c.type)) {
            fixed.replace(cols[i].fixedOffset, fixedSize(c.type), fixedValue(c.type, v));
        } else if (!null) {
            QByteArray data;
            if (c.type == ColType::Text)
                data = encodeText(v.toString(), f);
            else if (c.type == ColType::Memo)
                data = longs.put(encodeText(v.toString(), f));
            else
                data = longs.put(v.toByteArray());
            var[cols[i].varIndex] = data;
        }
        // A set bit means the column has a value, except for Bool, where it is the value. Column
        // 10 is bit 2 of byte 1.
        if (present) mask[cols[i].number / 8] = char(uchar(mask[cols[i].number / 8]) | (1 << (cols[i].number % 8)));
    }
    row.append(fixed);
    if (varCount > 0) {
        QVector<int> offsets;
        for (int k = 0; k < varCount; ++k) {
            // Offsets count from the start of the row. A null column adds no data, so its offset
            // equals the next one.
            offsets.append(row.size());
            row.append(var[k]);
        }
        const int eod = row.size();
        if (!f.jet3()) {
            // With data at 6 and 9 ending at 14, the words written are 14, 9, 6 and the count 2.
            add16(row, eod);
            for (int k = varCount - 1; k >= 0; --k) add16(row, offsets[k]);
            add16(row, varCount);
        } else {
            // One byte per offset: eod, the offsets from the last to the first, then the jump
            // table (for each further 256 bytes of the row the first entry at or past them,
            // the first jump last), then the count.
            offsets.append(eod);
            // The row's length without jump bytes: the data, one byte for the end, one per offset,
            // one for the count, and the mask.
            const int base = eod + 1 + varCount + 1 + mask.size();
            // Each jump byte lengthens the row and may itself call for another, so the number is
            // raised until it agrees. A base of 300 gives 1 jump; a base of 512 gives 2, since 513
            // / 256 = 2.
            int jumps = 0;
            while ((base + jumps - 1) / 256 != jumps) ++jumps;
            row.append(char(eod & 0xff));
            for (int k = varCount - 1; k >= 0; --k) row.append(char(offsets[k] & 0xff));
            for (int j = jumps - 1; j >= 0; --j) {
                // With offsets 10, 200, 300 and the end at 400, the jump for 256 is entry 2. The
                // end counts as an entry too, and 0xff stays when nothing reaches the boundary.
                int first = 0xff;
                for (int k = 0; k <= varCount; ++k)
                    if (offsets[k] >= (j + 1) * 256) {
                        first = k;
                        break;
                    }
                row.append(char(first));
            }
            row.append(char(varCount));
        }
    }
    row.append(mask);
    return row;
}

// Both map arguments are pointers with the page above the low byte and the slot in it. The layout
// must be the one the rows were encoded with, since a reader finds the values through it.
QByteArray tdefBytes(const Format& f, const Table& t, const QVector<ColLayout>& cols, int varCount, int liveRows,
                     bool system, quint32 usedMap, quint32 freeMap) {
    // Jet 4 adds unknown fields to the header block and to each column entry.
    const int head = f.jet3() ? 43 : 63, entry = f.jet3() ? 18 : 25;
    const int rows = f.jet3() ? 12 : 16, autoAt = f.jet3() ? 16 : 20, typeAt = f.jet3() ? 20 : 40;
    QByteArray b(head, '\0');
    put8(b, 0, 0x02);
    put8(b, 1, 0x01);
    if (f.jet3()) b.replace(2, 2, "VC", 2);
    put32(b, rows, liveRows);
    bool autoNumber = false;
    for (const Column& c : t.columns) autoNumber = autoNumber || c.autoNumber;
    put32(b, autoAt, quint32(t.nextAutoNumber));
    if (!f.jet3()) put8(b, 24, autoNumber ? 1 : 0);
    put8(b, typeAt, system ? 0x53 : 0x4e);
    put16(b, typeAt + 1, t.columns.size());
    put16(b, typeAt + 3, varCount);
    put16(b, typeAt + 5, t.columns.size());
    put32(b, typeAt + 7, 0);   // logical indexes
    put32(b, typeAt + 11, 0);  // index entries
    put32(b, typeAt + 15, usedMap);
    put32(b, typeAt + 19, freeMap);
    for (int i = 0; i < t.columns.size(); ++i) {
        const Column& c = t.columns[i];
        const bool text = c.type == ColType::Text || c.type == ColType::Memo;
        QByteArray e(entry, '\0');
        const int shift = f.jet3() ? 0 : 4;  // Jet 4's four unknown bytes after the type
        put8(e, 0, quint8(c.type));
        put16(e, 1 + shift, cols[i].number);
        put16(e, 3 + shift, isFixed(c.type) ? 0 : cols[i].varIndex);
        put16(e, 5 + shift, cols[i].number);
        if (text) {
            put16(e, 7 + shift, 0x0409);      // sort order
            if (f.jet3()) put16(e, 9, 1251);  // code page
        }
        quint8 flags = 0x02;
        if (isFixed(c.type)) flags |= 0x01;
        if (c.autoNumber) flags |= 0x04;
        put8(e, f.jet3() ? 13 : 15, flags);
        if (text && !f.jet3()) put8(e, 16, 0x01);  // compressed unicode allowed
        // The fixed offset and the length are the last four bytes of an entry in both formats, so
        // they are placed from its end.
        put16(e, entry - 4, isFixed(c.type) ? cols[i].fixedOffset : 0);
        int len = 0;
        if (isFixed(c.type))
            len = fixedSize(c.type);
        else if (c.type == ColType::Text)
            len = f.jet3() ? c.chars : 2 * c.chars;
        put16(e, entry - 2, len);
        b.append(e);
    }
    for (const Column& c : t.columns) {
        if (f.jet3()) {
            const QByteArray name = textcodec::toCp1251(c.name);
            b.append(char(name.size()));
            b.append(name);
        } else {
            const QByteArray name = ucs2(c.name);
            add16(b, name.size());
            b.append(name);
        }
    }
    add16(b, 0xffff);  // no per-column page maps
    // Set once the names and the end mark are in, because it counts everything after the first 8
    // bytes. A definition is not continued on a second page, so a table with too many or too long
    // column names throws.
    put32(b, 8, b.size() - 8);
    if (b.size() > f.page) throw std::runtime_error("table definition longer than one page");
    if (!f.jet3()) put16(b, 2, f.page - b.size() - 8);
    return b;
}

// The header page: version, then the RC4-scrambled block at 0x18 (code page, no database key,
// sort order, creation date).
QByteArray headerPage(const Format& f) {
    // Everything here is constant for a given version, the creation date included, so the page
    // does not depend on the day it is made.
    QByteArray b(f.page, '\0');
    put8(b, 0, 0x00);
    put8(b, 1, 0x01);
    b.replace(4, 16, QByteArray("Standard Jet DB\0", 16));
    put32(b, 0x14, f.jet3() ? 0 : 1);
    const int scrambled = f.jet3() ? 126 : 128;
    QByteArray plain(scrambled, '\0');
    // Positions are written as file offsets less 0x18, where the scrambled block begins.
    put16(plain, 0x3c - 0x18, 1251);
    put32(plain, 0x3e - 0x18, 0);
    put16(plain, (f.jet3() ? 0x3a : 0x6e) - 0x18, 0x0409);
    const double created = dateNumber(QDateTime(QDate(2005, 3, 1), QTime(9, 0)));
    std::memcpy(plain.data() + (0x72 - 0x18), &created, 8);
    // RC4 with the fixed key of the header block.
    const uchar key[4] = {0xc7, 0xda, 0x39, 0x6b};
    // The usual RC4 key setup, then the key stream XORed over the block. Running the same steps
    // again gives the plain bytes back, which is how a reader opens it.
    uchar s[256];
    for (int i = 0; i < 256; ++i) s[i] = uchar(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % 4]) & 0xff;
        std::swap(s[i], s[j]);
    }
    for (int k = 0, i = 0, j = 0; k < scrambled; ++k) {
        i = (i + 1) & 0xff;
        j = (j + s[i]) & 0xff;
        std::swap(s[i], s[j]);
        b[0x18 + k] = char(uchar(plain[k]) ^ s[(s[i] + s[j]) & 0xff]);
    }
    return b;
}

// Builds MSysObjects as an ordinary table, so it passes through the same row and page code as the
// others. A user table's Id is the page of its definition, which leads a reader from the name to
// the table.
Table catalogue(const QVector<Table>& tables, const QVector<int>& tdefPages) {
    Table c;
    c.name = QStringLiteral("MSysObjects");
    c.columns = {{QStringLiteral("Id"), ColType::Long},
                 {QStringLiteral("ParentId"), ColType::Long},
                 {QStringLiteral("Name"), ColType::Text, 128},
                 {QStringLiteral("Type"), ColType::Int},
                 {QStringLiteral("Flags"), ColType::Long},
                 {QStringLiteral("DateCreate"), ColType::DateTime},
                 {QStringLiteral("DateUpdate"), ColType::DateTime},
                 {QStringLiteral("LvProp"), ColType::Ole}};
    const QDateTime made(QDate(2005, 3, 1), QTime(9, 0));
    const qint64 tablesContainer = 0x0F000001;
    // Subtracting 2^32 turns the unsigned flag pattern into the negative number a signed Long
    // column holds: 0x80000000 becomes -2147483648.
    c.rows.append({tablesContainer, qint64(0x0F000000), QStringLiteral("Tables"), 3,
                   qint64(0x80000000u) - (qint64(1) << 32), made, made, QVariant()});
    c.rows.append({qint64(2), tablesContainer, QStringLiteral("MSysObjects"), 1,
                   qint64(0x80000002u) - (qint64(1) << 32), made, made, QVariant()});
    for (int i = 0; i < tables.size(); ++i) {
        // The size before the append is the index of the row about to be added. A dropped table
        // loses just its catalogue entry this way; its definition and rows are still written.
        if (tables[i].dropped) c.deleted.insert(c.rows.size());
        c.rows.append({qint64(tdefPages[i]), tablesContainer, tables[i].name, 1, qint64(0), made, made,
                       tables[i].properties.isEmpty() ? QVariant() : QVariant(tables[i].properties)});
    }
    return c;
}

}  // namespace

// Days since 30 December 1899 with the time as a fraction: 1 January 1900 06:00 is 2.25, and 29
// December 1899 06:00 is -1.25.
double dateNumber(const QDateTime& dt) {
    const qint64 days = QDate(1899, 12, 30).daysTo(dt.date());
    const double frac = dt.time().msecsSinceStartOfDay() / 86400000.0;
    // Before the zero date the fraction still counts forward from midnight (sign of the days).
    return days >= 0 ? double(days) + frac : double(days) - frac;
}

// Throws std::runtime_error when a row, a usage map or a table definition does not fit one page,
// or when a long value is too long. The layout may be null.
QByteArray write(const QVector<Table>& userTables, Layout* layout, Version version) {
    const Format f = formatOf(version);
    Builder b(f);
    b.pages.append(Page{headerPage(f), 0, f.page});
    const int mapPage = b.newPage();  // usage maps, filled last
    {
        // The block ends this reference before newPage() can move the pages.
        QByteArray& m = b.pages[mapPage].bytes;
        put8(m, 0, 0x01);
        put8(m, 1, 0x01);
    }
    // Table definitions: the catalogue at page 2, then one page per table.
    QVector<int> tdefPages;
    const int catalogPage = b.newPage();
    for (int i = 0; i < userTables.size(); ++i) tdefPages.append(b.newPage());

    QVector<Table> all;
    all.append(catalogue(userTables, tdefPages));
    all += userTables;
    QVector<int> allTdef{catalogPage};
    allTdef += tdefPages;

    struct Done {
        QByteArray tdef;
        QVector<int> dataPages;
        int varCount = 0, liveRows = 0;
        QVector<ColLayout> cols;
    };
    QVector<Done> done(all.size());
    for (int ti = 0; ti < all.size(); ++ti) {
        const Table& t = all[ti];
        Done& d = done[ti];
        int fixedBytes = 0;
        d.cols.resize(t.columns.size());
        for (int i = 0; i < t.columns.size(); ++i) {
            d.cols[i].number = i;
            if (isFixed(t.columns[i].type)) {
                d.cols[i].fixedOffset = fixedBytes;
                fixedBytes += fixedSize(t.columns[i].type);
            } else {
                d.cols[i].varIndex = d.varCount++;
            }
        }
        QVector<int> longPages;
        // One writer per table, so tables do not share long-value pages and longPages lists those
        // of this table alone.
        LongValues longs(b, &longPages);
        QVector<RowPlace> places(t.rows.size());
        int page = -1;
        auto place = [&](const QByteArray& row, quint16 flags) {
            if (page < 0 || !b.fits(page, row.size())) {
                page = b.newDataPage(allTdef[ti], false);
                d.dataPages.append(page);
            }
            return b.addRow(page, row, flags);
        };
        QVector<int> movedRows;
        for (int r = 0; r < t.rows.size(); ++r) {
            // A moved row first leaves four zero bytes, to be overwritten once its new place is
            // known. It is counted as live here and not again below, and the deleted set is not
            // consulted for it.
            if (t.moved.contains(r)) {
                const int slot = place(QByteArray(4, '\0'), kPointerRow);
                places[r] = {page, slot};
                movedRows.append(r);
                ++d.liveRows;
                continue;
            }
            // Encoding comes before placing and may take long-value pages, so a table's data pages
            // need not be consecutive.
            const QByteArray row = rowBytes(f, t, d.cols, fixedBytes, d.varCount, t.rows[r], longs);
            const bool deleted = t.deleted.contains(r);
            const int slot = place(row, deleted ? kDeletedRow : 0);
            places[r] = {page, slot};
            if (!deleted) ++d.liveRows;
        }
        // The moved rows on a page of their own, each slot flagged so that a scan passes it by;
        // only the pointer left in the first slot leads to it.
        if (!movedRows.isEmpty()) page = -1;
        for (int r : movedRows) {
            const QByteArray row = rowBytes(f, t, d.cols, fixedBytes, d.varCount, t.rows[r], longs);
            const int slot = place(row, kDeletedRow);
            places[r].targetPage = page;
            places[r].targetSlot = slot;
            // The slot gives the position of the four bytes left earlier, which now receive the
            // row's real page and slot.
            const int at = b.rowStart(places[r].page, places[r].slot);
            put32(b.pages[places[r].page].bytes, at, quint32(page) << 8 | quint32(slot));
        }
        if (layout) {
            layout->tdefPage[t.name] = allTdef[ti];
            layout->rows[t.name] = places;
            layout->longPages[t.name] = longPages;
        }
    }

    // Usage maps: for each table a map of its data pages and an (empty) map of pages with room.
    QVector<int> maps{mapPage};
    auto addMap = [&](const QByteArray& rec) {
        if (!b.fits(maps.last(), rec.size())) {
            const int p = b.newPage();
            put8(b.pages[p].bytes, 0, 0x01);
            put8(b.pages[p].bytes, 1, 0x01);
            maps.append(p);
        }
        const int slot = b.addRow(maps.last(), rec);
        return quint32(maps.last()) << 8 | quint32(slot);
    };
    for (int ti = 0; ti < all.size(); ++ti) {
        Done& d = done[ti];
        const int first = d.dataPages.isEmpty() ? 0 : d.dataPages.first();
        const int last = d.dataPages.isEmpty() ? 0 : d.dataPages.last();
        // One bit per page from the first data page to the last, and at least 64 bytes. Data pages
        // 10 and 13 start the map at 10 and set bits 0 and 3, giving a first byte of 0x09.
        // Long-value pages are not marked.
        const int bytes = std::max(64, (last - first) / 8 + 1);
        QByteArray used(5 + bytes, '\0');
        put32(used, 1, first);
        for (int p : d.dataPages)
            used[5 + (p - first) / 8] = char(uchar(used[5 + (p - first) / 8]) | (1 << ((p - first) % 8)));
        QByteArray free(5 + 64, '\0');
        put32(free, 1, first);
        const quint32 usedAt = addMap(used);
        const quint32 freeAt = addMap(free);
        d.tdef = tdefBytes(f, all[ti], d.cols, d.varCount, d.liveRows, ti == 0, usedAt, freeAt);
        // The definition is at most one page long, so replacing its own length of bytes leaves the
        // page size unchanged.
        b.pages[allTdef[ti]].bytes.replace(0, d.tdef.size(), d.tdef);
    }

    QByteArray out;
    out.reserve(b.pages.size() * f.page);
    for (const Page& p : b.pages) out.append(p.bytes);
    return out;
}

// Returns false when the file cannot be opened or takes fewer bytes than given; a table that
// cannot be laid out throws from write() instead.
bool writeFile(const QString& path, const QVector<Table>& tables, Layout* layout, Version version) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const QByteArray bytes = write(tables, layout, version);
    return f.write(bytes) == bytes.size();
}

// Puts the picture behind an object header and an OLE 1.0 object, as an OLE column holds it.
// className comes without its terminating zero, which is added here and counted in the lengths.
QByteArray oleWrapped(const QByteArray& picture, const QByteArray& className) {
    const QByteArray name("Bitmap Image");
    QByteArray b;
    const int nameLen = name.size() + 1, classLen = className.size() + 1;
    // The fixed part is 20 bytes, so the name starts at 20 and the class after it. With the 13
    // bytes of "Bitmap Image" and its zero, the class starts at 33.
    const int headerSize = 20 + nameLen + classLen;
    add16(b, 0x1c15);
    add16(b, headerSize);
    add32(b, 2);  // embedded
    add16(b, nameLen);
    add16(b, classLen);
    add16(b, 20);
    add16(b, 20 + nameLen);
    add32(b, 0xffffffffu);
    b.append(name).append('\0');
    b.append(className).append('\0');
    // The OLE 1.0 object: version, format (embedded), class, topic, item, native data.
    add32(b, 0x0501);
    add32(b, 2);
    add32(b, classLen);
    b.append(className).append('\0');
    add32(b, 0);
    add32(b, 0);
    add32(b, picture.size());
    b.append(picture);
    // No presentation, then the trailing bytes the forms leave.
    add32(b, 0x0501);
    add32(b, 0);
    add32(b, 0xfe05adde);
    return b;
}

// Builds the native data of a packaged file: its name, its paths and its bytes, then wraps it with
// the class "Package". The temporary path's length includes its zero; the file's bytes follow
// their own length, so they may contain zeros.
QByteArray packageWrapped(const QByteArray& file, const QByteArray& fileName) {
    const QByteArray path = "C:\\Мои документы\\" + fileName, temp = "C:\\TEMP\\" + fileName;
    QByteArray native;
    add16(native, 2);
    native.append(fileName).append('\0');
    native.append(path).append('\0');
    add16(native, 0);
    add16(native, 3);  // an embedded file
    add32(native, temp.size() + 1);
    native.append(temp).append('\0');
    add32(native, file.size());
    native.append(file);
    return oleWrapped(native, "Package");
}

// Makes an uncompressed 24-bit BMP with a pattern that depends only on the size, so the bytes can
// be compared. The 54 bytes before the pixels are the file header of 14 and the info header of 40.
QByteArray samplePicture(int w, int h) {
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes, stored as 16.
    const int rowBytes = (w * 3 + 3) / 4 * 4;
    const int size = 54 + rowBytes * h;
    QByteArray b;
    b.append("BM");
    add32(b, size);
    add32(b, 0);
    add32(b, 54);
    add32(b, 40);
    add32(b, w);
    add32(b, h);
    add16(b, 1);
    add16(b, 24);
    add32(b, 0);
    add32(b, rowBytes * h);
    add32(b, 2835);
    add32(b, 2835);
    add32(b, 0);
    add32(b, 0);
    for (int y = 0; y < h; ++y) {
        QByteArray row(rowBytes, '\0');
        for (int x = 0; x < w; ++x) {
            // The bytes of a pixel are blue, green, red, and a positive height means the bottom
            // row comes first. Values past 255 wrap: x = 9 gives 270, stored as 14.
            row[3 * x] = char(x * 30);
            row[3 * x + 1] = char(y * 40);
            row[3 * x + 2] = char((x + y) % 2 ? 0xff : 0x20);
        }
        b.append(row);
    }
    return b;
}

}  // namespace jetwriter
