#pragma once
// zorvet-db import-jet: moves an old installation's three Jet database files into a new data
// directory of our store, every table of the schema column by column, every id kept.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTextStream>

namespace jetimport {

struct JetImportOptions {
    QString jetDir;  // the old installation's directory
    QString dir;     // the new data directory ("" with a server)
    QString account, password;
    bool passwordGiven = false;  // else a password is generated and printed once
    QString journal = QStringLiteral("wal");
    QString server;  // the administrator's connection string: the new database is made there
};

// Runs "import-jet": prints what it does on out, errors on err. Returns the exit status: 0 done,
// 1 failed (nothing made).
int importJet(const JetImportOptions& o, QTextStream& out, QTextStream& err);

// The bare picture inside an OLE object as the old administration program's forms store it, or
// the bytes as they stand when they are no such wrapper. *kind names the object's class when a
// wrapper of an unknown kind is kept whole (else it is left empty).
QByteArray unwrapOlePicture(const QByteArray& value, QString* kind);

}  // namespace jetimport
