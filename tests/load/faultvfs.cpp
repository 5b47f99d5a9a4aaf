/*
 * Puts a wrapper between SQLite and its default VFS that can count chosen writes and syncs, answer
 * them with an error code, or end the process after one of them. Once install() has registered it,
 * xOpen gives each file it opens a method table whose entries forward to the real file. Only
 * xWrite and xSync consult the shared state g, which fail(), crashAfter(), count() and clear()
 * replace as a whole, so one setting is in force at a time. Files opened before install() keep the
 * real methods and are not affected.
 */
#include "faultvfs.h"
#include <new>
#include <sqlite3.h>
#include <string>
#include <unistd.h>

namespace faultvfs {

namespace {

// With both active and counting false, hits() matches nothing and the counters stand still.
struct State {
    bool active = false;
    bool counting = false;
    bool crash = false;
    Op op = Op::Sync;
    std::string file;
    int rc = SQLITE_IOERR;
    // A negative value sets no limit; otherwise calls pass again once `faults` has reached it.
    int times = -1;
    int skip = 0;
    // Compared with `calls` after the increment, so the first matching call is 1.
    int k = 0;
    int exitCode = 77;
    int calls = 0;
    int faults = 0;
};
State g;

sqlite3_vfs* real = nullptr;
sqlite3_vfs vfs;

// Our file: the real one follows it in the same allocation.
struct File {
    sqlite3_file base;
    sqlite3_file* inner;
    std::string* path;
};
// Size of File rounded up to a multiple of 16, so that the real file behind it stays aligned: with
// 8-byte pointers File takes 24 bytes and (24 + 15) / 16 * 16 gives 32.
constexpr int kHead = int((sizeof(File) + 15) / 16 * 16);

sqlite3_file* in(sqlite3_file* f) { return reinterpret_cast<File*>(f)->inner; }

// The fault to return for this call of op on f, or SQLITE_OK. Ends the process for a crash
// after `done` ran.
bool hits(sqlite3_file* f, Op op) {
    if (!(g.active || g.counting) || g.op != op) return false;
    const File* self = reinterpret_cast<File*>(f);
    // A substring test: a database name also matches its -wal and -journal, and an empty filter
    // matches every file.
    return self->path->find(g.file) != std::string::npos;
}

// _exit runs no destructors or exit handlers, so SQLite cannot roll back or close anything first.
// The result of the real call does not matter for the crash.
int after(int rc) {
    // called after the real call of a matching crash point
    if (g.crash && g.calls == g.k) _exit(g.exitCode);
    return rc;
}

// The real file closes first, then the path that xOpen allocated is freed. The File itself lies in
// memory that SQLite owns.
int xClose(sqlite3_file* f) {
    File* self = reinterpret_cast<File*>(f);
    const int rc = self->inner->pMethods ? self->inner->pMethods->xClose(self->inner) : SQLITE_OK;
    delete self->path;
    self->path = nullptr;
    return rc;
}
int xRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return in(f)->pMethods->xRead(in(f), b, n, o); }
int xWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
    if (hits(f, Op::Write)) {
        ++g.calls;
        // With skip 1 and times 2, call 1 passes, calls 2 and 3 fail, and call 4 passes because
        // faults is already 2. The failing branch returns before the real write, so nothing of
        // that call is written.
        if (g.active && !g.crash && g.calls > g.skip && (g.times < 0 || g.faults < g.times)) {
            ++g.faults;
            return g.rc;
        }
        return after(in(f)->pMethods->xWrite(in(f), b, n, o));
    }
    return in(f)->pMethods->xWrite(in(f), b, n, o);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 s) { return in(f)->pMethods->xTruncate(in(f), s); }
int xSync(sqlite3_file* f, int flags) {
    if (hits(f, Op::Sync)) {
        ++g.calls;
        // Same rule as in xWrite; a failed sync never reaches the real file.
        if (g.active && !g.crash && g.calls > g.skip && (g.times < 0 || g.faults < g.times)) {
            ++g.faults;
            return g.rc;
        }
        return after(in(f)->pMethods->xSync(in(f), flags));
    }
    return in(f)->pMethods->xSync(in(f), flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* s) { return in(f)->pMethods->xFileSize(in(f), s); }
int xLock(sqlite3_file* f, int l) { return in(f)->pMethods->xLock(in(f), l); }
int xUnlock(sqlite3_file* f, int l) { return in(f)->pMethods->xUnlock(in(f), l); }
int xCheckReservedLock(sqlite3_file* f, int* r) { return in(f)->pMethods->xCheckReservedLock(in(f), r); }
int xFileControl(sqlite3_file* f, int op, void* a) { return in(f)->pMethods->xFileControl(in(f), op, a); }
int xSectorSize(sqlite3_file* f) { return in(f)->pMethods->xSectorSize(in(f)); }
int xDeviceCharacteristics(sqlite3_file* f) { return in(f)->pMethods->xDeviceCharacteristics(in(f)); }
int xShmMap(sqlite3_file* f, int pg, int sz, int ext, void volatile** p) {
    return in(f)->pMethods->xShmMap(in(f), pg, sz, ext, p);
}
int xShmLock(sqlite3_file* f, int o, int n, int fl) { return in(f)->pMethods->xShmLock(in(f), o, n, fl); }
void xShmBarrier(sqlite3_file* f) { in(f)->pMethods->xShmBarrier(in(f)); }
int xShmUnmap(sqlite3_file* f, int d) { return in(f)->pMethods->xShmUnmap(in(f), d); }
int xFetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return in(f)->pMethods->xFetch(in(f), o, n, p); }
int xUnfetch(sqlite3_file* f, sqlite3_int64 o, void* p) { return in(f)->pMethods->xUnfetch(in(f), o, p); }

// Two tables: the real files' methods decide which version a file offers.
const sqlite3_io_methods methods3 = {3,
                                     xClose,
                                     xRead,
                                     xWrite,
                                     xTruncate,
                                     xSync,
                                     xFileSize,
                                     xLock,
                                     xUnlock,
                                     xCheckReservedLock,
                                     xFileControl,
                                     xSectorSize,
                                     xDeviceCharacteristics,
                                     xShmMap,
                                     xShmLock,
                                     xShmBarrier,
                                     xShmUnmap,
                                     xFetch,
                                     xUnfetch};
// Version 1 ends before the shared memory and fetch methods, so SQLite does not call the null
// entries.
const sqlite3_io_methods methods1 = {1,
                                     xClose,
                                     xRead,
                                     xWrite,
                                     xTruncate,
                                     xSync,
                                     xFileSize,
                                     xLock,
                                     xUnlock,
                                     xCheckReservedLock,
                                     xFileControl,
                                     xSectorSize,
                                     xDeviceCharacteristics,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr};

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    File* self = reinterpret_cast<File*>(f);
    self->inner = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + kHead);
    // Cleared first, so that the test below can tell whether the real open set any methods.
    self->inner->pMethods = nullptr;
    const int rc = real->xOpen(real, name, self->inner, flags, outFlags);
    // Without methods SQLite will not call xClose, so this path must leave before the string is
    // allocated.
    if (!self->inner->pMethods) {
        f->pMethods = nullptr;
        return rc;
    }
    self->path = new std::string(name ? name : "");
    // Set even when rc is an error: SQLite then still calls xClose, which closes the real file and
    // frees the path.
    f->pMethods = self->inner->pMethods->iVersion >= 3 ? &methods3 : &methods1;
    return rc;
}

}  // namespace

void install() {
    // A second run would find our own VFS as the default, and xOpen would then call itself.
    if (real) return;
    real = sqlite3_vfs_find(nullptr);
    // The copy keeps the real VFS's other entries, such as deleting files and checking access, so
    // those calls are neither counted nor failed.
    vfs = *real;
    vfs.zName = "zv-fault";
    // SQLite allocates this many bytes per file: room for our head and the real file behind it.
    vfs.szOsFile = kHead + real->szOsFile;
    vfs.xOpen = xOpen;
    vfs.pNext = nullptr;
    sqlite3_vfs_register(&vfs, 1);
}

// Starting from a fresh State also zeroes the counters, so skip and times count from this call.
void fail(Op op, const QString& file, int rc, int times, int skip) {
    g = State();
    g.active = true;
    g.op = op;
    g.file = file.toStdString();
    g.rc = rc;
    g.times = times;
    g.skip = skip;
}

void crashAfter(Op op, const QString& file, int k, int exitCode) {
    g = State();
    g.active = true;
    // Turns off the error branch in xWrite and xSync, so each call up to the k-th is really
    // carried out.
    g.crash = true;
    g.op = op;
    g.file = file.toStdString();
    g.k = k;
    g.exitCode = exitCode;
}

void count(Op op, const QString& file) {
    g = State();
    // active stays false, so matching calls are tallied and passed on.
    g.counting = true;
    g.op = op;
    g.file = file.toStdString();
}

// Also zeroes the counters: read calls() and faults() before it.
void clear() { g = State(); }

// Includes the calls that were answered with a fault.
int calls() { return g.calls; }
int faults() { return g.faults; }

}  // namespace faultvfs
