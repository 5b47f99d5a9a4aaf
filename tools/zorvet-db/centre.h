#pragma once
// The centre's upkeep commands of zorvet-db (rows of the command table, commands.cpp; run in
// centre.cpp): a new engine password for a data directory or a server's workstations (account
// --reset), and backups taken while workstations run (backup, restore).
#include <QString>
#include <QStringList>
#include <QVector>

namespace centre {

// What a backup copied: per data file its pages, and per table its rows in the source (counted
// while the copy held the files still) and in the copy.
struct TableCount {
    QString file, table;
    qint64 source = 0, copy = 0;
};
struct BackupReport {
    QStringList files;  // the data files copied, by name
    QStringList other;  // the other files (documents, media), by path relative to the directory
    QVector<TableCount> tables;
};

// Copies the data directory dir into dest (made when missing; it must be empty) while
// workstations may be writing: each of the four data files through SQLite's online backup,
// all four taken while the copy holds every file's write lock at once, so that the copy is one
// moment of the directory (an attempt's status and its answer records agree); the other files
// beside them as they are. Then checks each copy (integrity_check, the rows of every table as
// the source held them). Throws platform::Error.
BackupReport backupDirectory(const QString& dir, const QString& dest);

// Brings a backup back into dir (made when missing; it must be empty): the files copied, each
// data file checked, the directory's modes as create makes them. Throws platform::Error.
BackupReport restoreDirectory(const QString& backup, const QString& dir);

}  // namespace centre
