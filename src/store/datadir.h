#pragma once
// Making a data directory: the four files of the store format with their schema, the prertext
// rows and one engine account.
#include <QString>

namespace store {

// Creates dir (when missing) and in it test32.mdb, otveti.mdb, voprpici.mdb (schema, prertext,
// format version) and velmor32.mdw with the one account. journal: "wal" (a directory on the local
// disk of the machine that runs every workstation) or "delete" (a directory shared over the
// network). Nothing is overwritten: a file already there is error 3204. The files appear
// together or not at all. Throws platform::Error.
void createDataFiles(const QString& dir, const QString& account, const QString& password,
                     const QString& journal = QStringLiteral("wal"));

// True when path (a file or a directory) lies on a network filesystem (NFS, SMB/CIFS, 9P, AFS),
// where the WAL journal must not be used.
bool isNetworkFilesystem(const QString& path);

// Tests: replace the filesystem probe (nullptr restores the real one).
void setNetworkFilesystemProbe(bool (*probe)(const QString& path));

} // namespace store
