#pragma once
// The raw baseline of the exam's first minute: the statements that making an attempt and the
// test screen's activation run (the catalogue's reads and the attempt's insert; the lease's read
// and take; loading's reads and the attempt's kept choice), each translated, prepared, run and
// finalized once through the SQLite C API on connections opened before the gate, with the
// engine's pragmas. No retry rule, no statement cache, no handles, no context.
#include <QString>
#include <functional>

namespace loadkit {

// Opens the three files of dir, calls gate(), then times one start for examinee user on test
// scenario (the wait is written to the stats file as a "g" line, as the worker's --storm does).
// Returns the process's exit code.
int stormRaw(const QString& dir, int user, int scenario, const QString& computer, unsigned seed,
             const QString& statsPath, const std::function<void()>& gate);
// The same on a database server through libpq, one connection opened before the gate (conninfo:
// a login that may write the three schemas), the same statements in the server's own SQL, each
// sent once with its values bound.
int stormRawServer(const QString& conninfo, int user, int scenario, const QString& computer, unsigned seed,
                   const QString& statsPath, const std::function<void()>& gate);

}  // namespace loadkit
