#pragma once
// Reading the tables of a Jet database file (the old installation's TEST32.MDB, OTVETI.MDB,
// VOPRPICI.MDB) through libmdb, with the checks that library does not make: the file is a whole
// number of its pages, deleted rows are left out and moved rows followed by their slot flags, the
// rows found equal the table definition's own count, an empty text stays apart from NULL, numbers
// come from their stored bytes, and every long value's chain ends and gives its declared length.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <stdexcept>

namespace jetimport {

// Jet's column types.
namespace jettype {
constexpr int Bool = 0x01, Byte = 0x02, Int = 0x03, Long = 0x04, Money = 0x05, Single = 0x06, Double = 0x07,
              DateTime = 0x08, Binary = 0x09, Text = 0x0A, Ole = 0x0B, Memo = 0x0C;
QString name(int type);
}

struct JetColumn {
    QString name;
    int type = 0;
};

// A row's values, one per column: NULL an invalid QVariant; Bool bool; Byte, Int, Long qint64;
// Money double (currency units); Single float; Double double; DateTime double (Jet's date
// number); Text and Memo QString; OLE and Binary QByteArray.
struct JetTable {
    QString name;
    QVector<JetColumn> columns;
    qint64 declaredRows = 0;    // the table definition's row count
    qint64 nextAutoNumber = 0;  // the definition's next counter value
    QVector<QVariantList> rows;
};

struct JetFile {
    QString path;
    int version = 4;                                   // 3 or 4 (later versions read as 4)
    QVector<JetTable> tables;                          // the user tables, as the catalogue lists them
    const JetTable* table(const QString& name) const;  // case-insensitive; nullptr when missing
};

struct ReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads the file in a child process, so that a crash of the library on a damaged file leaves the
// caller unharmed; throws ReadError with a message naming the file and what is wrong.
JetFile readJetFile(const QString& path);

// The reading itself, in this process.
JetFile readJetFileHere(const QString& path);

// Jet's date number as a date and a time of day (days since 30.12.1899; before it the fraction
// still counts forward from that day's midnight). Whole seconds.
void splitDateNumber(double value, QDate* date, QTime* time);

}  // namespace jetimport
