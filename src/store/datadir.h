#pragma once
// Making a data directory: the four files of the store format with their schema, the prertext
// rows and one engine account.
#include <QString>
#include <QStringList>
#include <functional>

namespace store {

// True when path (a file or a directory) lies on a network filesystem (NFS, SMB/CIFS, 9P, AFS),
// where the WAL journal must not be used.
bool isNetworkFilesystem(const QString& path);

// Creates dir (when missing) and in it test32.mdb, otveti.mdb, voprpici.mdb (schema, prertext,
// format version) and velmor32.mdw with the one account. journal: "wal" (a directory on the local
// disk of the machine that runs every workstation) or "delete" (a directory shared over the
// network). Nothing is overwritten: a file already there is error 3204. The files appear
// together or not at all. A journal, WAL or shared-memory file left beside a data file that was
// deleted ("test32.mdb-wal" without "test32.mdb") would be replayed into the new file at its first
// open and bring the old rows back: such leftovers are removed before any file is made, and
// their paths returned; one that cannot be removed stops the creation (3051, naming it).
// A WAL directory on a network filesystem, as onNetwork tells it, is refused (3051).
// Throws platform::Error.
QStringList createDataFiles(const QString& dir, const QString& account, const QString& password,
                            const QString& journal = QStringLiteral("wal"),
                            const std::function<bool(const QString& path)>& onNetwork = isNetworkFilesystem);

}  // namespace store
