#pragma once
// The run functions of zorvet-db's commands, each the "run" of its row in the command table
// (commands.cpp), grouped by the file that holds them. cli.h says what a run function may throw.
#include "zorvet-db/cli.h"

namespace cli {

// data_commands.cpp: making, installing, copying and querying data directories.
int runCreate(const Args& a);
int runDemo(const Args& a);
int runInstall(const Args& a);
int runCopy(const Args& a);
int runScramble(const Args& a);
int runDescramble(const Args& a);
int runSql(const Args& a);
int runImportJet(const Args& a);

// admin_cli.cpp: putting tests in and taking results out.
int runImport(const Args& a);
int runRoster(const Args& a);
int runGrant(const Args& a);
int runTests(const Args& a);
int runResults(const Args& a);
int runStats(const Args& a);

// centre.cpp: the centre's upkeep.
int runAccount(const Args& a);
int runBackup(const Args& a);
int runRestore(const Args& a);

}  // namespace cli
