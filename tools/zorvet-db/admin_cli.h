#pragma once
// The administration commands of zorvet-db: import, roster, grant, tests, results.
#include <QString>
#include <QStringList>
#include <QTextStream>

namespace admin {

// Runs command `cmd` with its arguments when it is one of these commands: *status gets the exit
// status (0 done, 1 failed, 2 bad usage; the messages are printed) and true is returned.
// Returns false for any other command.
bool runCommand(const QString& cmd, const QStringList& args, int* status);

// The tool's standard output and error: one stream each for every command, so that what they
// print keeps its order.
QTextStream& out();
QTextStream& err();

// The usage lines of these commands, for the tool's help.
extern const char* const kUsage;

}  // namespace admin
