#pragma once
// A module of the program (a shared object loaded at run time, such as zorvet-media or
// zorvet-server): where the program looks for it and how its one entry point is found. A module
// keeps libraries that only some runs need (Qt's PDF and multimedia, the database server's client)
// out of every start of the program.
#include <QString>
#include <QStringList>

namespace platform::modules {

// Where a module named fileName is looked for, in order: beside the program (a copied
// installation, the build tree), then in the package's library directory (/usr/bin/zorvet finds
// /usr/lib/zorvet/).
QStringList places(const QString& fileName);

// The entry point named entry of the first of places that holds the module and loads; the module
// stays loaded for the rest of the run. nullptr when none does, with *error saying why: the
// module's name (fileName) and each loader's message, or that it is in none of the places.
using Entry = void (*)();
Entry load(const QString& fileName, const QStringList& places, const char* entry, QString* error);

}  // namespace platform::modules
