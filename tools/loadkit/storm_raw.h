#pragma once
// The raw baseline of the exam's first minute: the statements that making an attempt and the
// test screen's activation run (the catalogue's reads and the attempt's insert; the lease's read
// and take; the examinee's extra time; loading's reads, the attempt's record known from the
// lease's read, and the attempt's kept choice), each translated, prepared, run and
// finalized once through the SQLite C API on connections opened before the gate, with the
// engine's pragmas. No retry rule, no statement cache, no handles, no context.
#include <QString>
#include <cstdio>
#include <functional>

namespace loadkit {

// What one start ran on the data files from the press to the first question (zv-worker --storm
// --count-statements): the statements SQLite began (as its trace reports them, BEGIN, COMMIT
// and the reads of the schema among them), the commits among them, the reads of the schema
// (PRAGMA, table_info, sqlite_master), and the connections to the data files opened meanwhile.
// -1: not counted.
struct StartCounts {
    int statements = -1, commits = -1, schemaReads = -1, connections = -1;
    static StartCounts zero() { return {0, 0, 0, 0}; }
    void note(const QString& sql);
};
// "statements N", "commits N", "schema_reads N", "connections N" lines, when counted.
void writeCounts(FILE* f, const StartCounts& c);
// How many data files (*.mdb) this process has open: one descriptor a connection.
int openDataFiles();

// Opens the three files of dir, calls gate(), then times one start for examinee user on test
// scenario (the wait is written to the stats file as a "g" line, as the worker's --storm does).
// Returns the process's exit code.
// countStatements: the statements of the start counted as above.
int stormRaw(const QString& dir, int user, int scenario, const QString& computer, unsigned seed,
             const QString& statsPath, const std::function<void()>& gate, bool countStatements = false);
// The same on a database server through libpq, one connection opened before the gate (conninfo:
// a login that may write the three schemas), the same statements in the server's own SQL, each
// sent once with its values bound.
int stormRawServer(const QString& conninfo, int user, int scenario, const QString& computer, unsigned seed,
                   const QString& statsPath, const std::function<void()>& gate);

}  // namespace loadkit
