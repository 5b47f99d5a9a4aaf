#pragma once
// zorvet-db import-jet: moves an old installation's three Jet database files into a new data
// directory of our store, every table of the schema column by column, every id kept.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTextStream>

namespace jetimport {

// Runs "import-jet" with its arguments (after the command's name); prints what it does on out,
// errors on err. Returns the exit status: 0 done, 1 failed (nothing made), 2 bad usage.
int importJetCommand(const QStringList& args, QTextStream& out, QTextStream& err);

// The bare picture inside an OLE object as the old administration program's forms store it, or
// the bytes as they stand when they are no such wrapper. *kind names the object's class when a
// wrapper of an unknown kind is kept whole (else it is left empty).
QByteArray unwrapOlePicture(const QByteArray& value, QString* kind);

}  // namespace jetimport
