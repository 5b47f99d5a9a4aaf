#pragma once
// A small writer of Jet database files in the Jet 4 page format (4 KiB pages) and the Jet 3 one
// (2 KiB pages, text in Windows-1251), made from the public notes on the format: the header page, the system catalogue MSysObjects that readers start
// from, one table definition per table, data pages with their row slots and null masks, and
// long-value pages for memo and OLE columns (inline, one page, or a chain of pages). It writes no
// indexes. The tests of the old-format import write their Jet files with it.
#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVector>

namespace jetwriter {

constexpr int kPageSize = 4096;  // Jet 4

enum class Version {
    Jet3,
    Jet4
};
constexpr int pageSize(Version v) { return v == Version::Jet3 ? 2048 : 4096; }

enum class ColType : quint8 {
    Bool = 0x01,
    Byte = 0x02,
    Int = 0x03,
    Long = 0x04,
    Single = 0x06,
    Double = 0x07,
    DateTime = 0x08,
    Text = 0x0A,
    Ole = 0x0B,
    Memo = 0x0C,
};

struct Column {
    QString name;
    ColType type = ColType::Long;
    int chars = 50;           // Text: the most characters
    bool autoNumber = false;  // Long: the engine's counter
};

// A row's values, one per column: an invalid QVariant is NULL; bool for Bool; whole numbers for
// Byte, Int, Long; float for Single; double for Double; QDateTime, QDate, or QTime (a time on the
// zero date 30.12.1899) for DateTime; QString for Text and Memo; QByteArray for OLE.
struct Table {
    QString name;
    QVector<Column> columns;
    QVector<QVariantList> rows;
    QSet<int> deleted;  // rows written and flagged deleted (not in the row count)
    QSet<int> moved;    // rows whose slot holds a pointer to the row on a later page
    qint32 nextAutoNumber = 0;
    bool dropped = false;   // written whole, its catalogue row flagged deleted
    QByteArray properties;  // the catalogue row's LvProp (design properties), empty for none
};

// Where a row was put: its page and slot, and for a moved row the page and slot it points to.
struct RowPlace {
    int page = 0, slot = 0;
    int targetPage = -1, targetSlot = -1;
};

struct Layout {
    QHash<QString, int> tdefPage;            // by table name (MSysObjects too)
    QHash<QString, QVector<RowPlace>> rows;  // by table name, one per Table::rows entry
    QHash<QString, QVector<int>> longPages;  // by table name: the long-value pages it uses
};

// Slot flags of a data page's row offsets.
constexpr quint16 kDeletedRow = 0x8000;
constexpr quint16 kPointerRow = 0x4000;

// The bytes of a database holding these tables.
QByteArray write(const QVector<Table>& tables, Layout* layout = nullptr, Version version = Version::Jet4);
bool writeFile(const QString& path, const QVector<Table>& tables, Layout* layout = nullptr,
               Version version = Version::Jet4);

// Jet's date number: days since 30.12.1899, the time of day as the fraction.
double dateNumber(const QDateTime& dt);

// A picture as the old administration program's forms store it in an OLE Object column: the
// form's object header, then an embedded OLE 1.0 object of the given class holding the picture's
// file bytes.
QByteArray oleWrapped(const QByteArray& picture, const QByteArray& className = QByteArrayLiteral("PBrush"));
// A file put into an OLE field with the Object Packager (class "Package"): its native data the
// packager's own record of the file's label, path and bytes.
QByteArray packageWrapped(const QByteArray& file, const QByteArray& fileName);

// A small BMP picture (24-bit, w × h) with a recognisable pattern.
QByteArray samplePicture(int w = 7, int h = 5);

}  // namespace jetwriter
