#pragma once
// A storage that fails on demand: an SQLite VFS of ours, registered as the default VFS of the
// test program and wrapping the real one, so the engine (which opens its files with the default
// VFS) meets a failing fsync, a failing write or a full disk exactly where a test wants it,
// without any change to the engine. Also a crash at a chosen write or fsync: the call reaches the
// disk and the process ends at once, as if the machine's workstation process had been killed
// right after it.
#include <QString>

namespace faultvfs {

enum class Op {
    Sync,
    Write
};

// Registers the VFS as the default (once; later calls do nothing).
void install();

// From now on, calls of op on files whose path contains `file` (the database or its -wal,
// -journal) fail with rc (SQLITE_IOERR_FSYNC, SQLITE_IOERR_WRITE, SQLITE_FULL, ...): the first
// `skip` calls pass, then `times` calls fail (-1: every one). One fault at a time.
void fail(Op op, const QString& file, int rc, int times = -1, int skip = 0);

// The k-th call (1-based, counted from now) of op on a matching file is done, then the process
// ends with _exit(exitCode).
void crashAfter(Op op, const QString& file, int k, int exitCode = 77);

// No fault; counters back to 0.
void clear();

// Calls of op on matching files since the last fail()/crashAfter()/clear(), and the faults
// returned. With no fault set, `file` of the last count() call is matched.
int calls();
int faults();
// Counts the calls of op on files whose path contains `file`, without failing any.
void count(Op op, const QString& file);

}  // namespace faultvfs
