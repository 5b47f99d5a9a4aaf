#pragma once
// Making a data directory: the four files of the store format with their schema, the prertext
// rows and one engine account.
#include <QString>
#include <QStringList>

namespace store {

// Creates dir (when missing) and in it test32.mdb, otveti.mdb, voprpici.mdb (schema, prertext,
// format version) and velmor32.mdw with the one account. journal: "wal" (a directory on the local
// disk of the machine that runs every workstation) or "delete" (a directory shared over the
// network). Nothing is overwritten: a file already there is error 3204. The files appear
// together or not at all. A journal, WAL or shared-memory file left beside a data file that was
// deleted ("test32.mdb-wal" without "test32.mdb") would be replayed into the new file at its first
// open and bring the old rows back: such leftovers are removed before any file is made, and
// their paths returned; one that cannot be removed stops the creation (3051, naming it).
// Throws platform::Error.
QStringList createDataFiles(const QString& dir, const QString& account, const QString& password,
                            const QString& journal = QStringLiteral("wal"));

// True when path (a file or a directory) lies on a network filesystem (NFS, SMB/CIFS, 9P, AFS),
// where the WAL journal must not be used.
bool isNetworkFilesystem(const QString& path);

// Tests: replace the filesystem probe (nullptr restores the real one).
void setNetworkFilesystemProbe(bool (*probe)(const QString& path));

}  // namespace store
