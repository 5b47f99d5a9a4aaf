#pragma once
// Who may read and write a data directory. The workstations' accounts are members of one group
// (zorvet, which the package makes); the directory belongs to root and that group with the
// set-group-id bit (2770), so every file made in it, by whichever account, is the group's; the
// data files are 0660 and the workgroup file 0640 (the workstations only read it). Nobody outside
// the group reads anything: the files hold the examinees' passwords and answers.
#include <QString>
#include <QStringList>

namespace store {

// The group of the workstations' accounts.
extern const char* const kDataGroup;

// The process's file mask for the data files: the group keeps its write, others get nothing
// (007). SQLite makes a database's -wal, -shm and -journal files with the database file's own
// mode under this mask, so they are 0660 whoever opens the database first. Called at the start of
// every program that opens data files.
void useDataUmask();

// Makes dir and the directories above it that are missing. Those above it are made open to all
// (0755, as /srv is), whatever the process's mask: under the data mask they would shut the
// group's accounts out of the data directory below them. Returns false when it cannot.
bool makeDirectoryPath(const QString& dir);

// Gives a data file its mode: 0660, or 0640 for the workgroup file; run as root, also the owner
// root and the group zorvet (when the group exists). Returns false when the mode could not be set.
bool protectDataFile(const QString& path, bool workgroup);

// Gives a data directory its mode 2770 (and, run as root, root:zorvet), and each data file in it
// and each of their -wal, -shm and -journal files theirs, as protectDataFile does. A directory of
// another owner is left as it is when not run as root. Returns a note for the administrator when
// something could not be done (run as root without the group zorvet), or an empty string.
QString protectDataDirectory(const QString& dir);

// Of the given paths (the data directory and its files), those that others than the owner and
// the group may read.
QStringList readableByOthers(const QStringList& paths);

}  // namespace store
