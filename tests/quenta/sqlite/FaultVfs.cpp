/*
 * Wraps the default SQLite VFS so a test can make writes to main database files fail or kill the
 * process. Each file opened through it is a FaultFile header followed by the underlying VFS's own
 * file object, and every io method forwards to that inner file. Only fWrite adds behaviour: it
 * checks the shared g_state that arm() and disarm() set. Journal and other non-main files always
 * pass untouched. install() must run before a connection names kName.
 */
#include "FaultVfs.h"

#include <sqlite3.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace faultvfs {
namespace {

struct State {
    // Each main database write counts this down while it is non-negative, and the write that finds
    // it at 0 triggers the action. For example, arm(2, ...) lets two writes through and acts on
    // the third.
    std::atomic<int> remaining{-1}; // writes that still pass; -1: disarmed
    std::atomic<int> seen{0};
    // FailAlways sets this so later writes keep failing even though remaining has already dropped
    // to -1. Only arm() or disarm() clears it.
    std::atomic<bool> failing{false};
    Action action = Action::FailOnce;
};
State g_state;
sqlite3_vfs g_vfs;
sqlite3_vfs* g_real = nullptr;

// This header sits at the start of each file SQLite allocates for this VFS, and the inner VFS's
// file follows it in the same block.
struct FaultFile {
    sqlite3_file base;
    bool database;
};

sqlite3_file* realOf(sqlite3_file* f) {
    return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + sizeof(FaultFile));
}

int fClose(sqlite3_file* f) {
    return realOf(f)->pMethods->xClose(realOf(f));
}
int fRead(sqlite3_file* f, void* p, int n, sqlite3_int64 o) {
    return realOf(f)->pMethods->xRead(realOf(f), p, n, o);
}
int fWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 o) {
    // Only files opened with SQLITE_OPEN_MAIN_DB are counted or failed.
    if (reinterpret_cast<FaultFile*>(f)->database) {
        if (g_state.failing)
            return SQLITE_IOERR_WRITE;
        if (g_state.remaining >= 0) {
            ++g_state.seen;
            if (g_state.remaining-- == 0) {
                // The action is read only on the write that brings the count to 0.
                switch (g_state.action) {
                case Action::Kill:
                    std::raise(SIGKILL);
                    break;
                case Action::FailAlways:
                    g_state.failing = true;
                    return SQLITE_IOERR_WRITE;
                case Action::FailOnce:
                    g_state.remaining = -1;
                    return SQLITE_IOERR_WRITE;
                }
            }
        }
    }
    return realOf(f)->pMethods->xWrite(realOf(f), p, n, o);
}
int fTruncate(sqlite3_file* f, sqlite3_int64 s) {
    return realOf(f)->pMethods->xTruncate(realOf(f), s);
}
int fSync(sqlite3_file* f, int flags) {
    return realOf(f)->pMethods->xSync(realOf(f), flags);
}
int fFileSize(sqlite3_file* f, sqlite3_int64* s) {
    return realOf(f)->pMethods->xFileSize(realOf(f), s);
}
int fLock(sqlite3_file* f, int l) {
    return realOf(f)->pMethods->xLock(realOf(f), l);
}
int fUnlock(sqlite3_file* f, int l) {
    return realOf(f)->pMethods->xUnlock(realOf(f), l);
}
int fCheck(sqlite3_file* f, int* r) {
    return realOf(f)->pMethods->xCheckReservedLock(realOf(f), r);
}
int fControl(sqlite3_file* f, int op, void* a) {
    return realOf(f)->pMethods->xFileControl(realOf(f), op, a);
}
int fSector(sqlite3_file* f) {
    return realOf(f)->pMethods->xSectorSize(realOf(f));
}
int fDevice(sqlite3_file* f) {
    return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
}

// Declared as version 1, so SQLite calls none of the later entries (shared memory, memory
// mapping), which are left null.
const sqlite3_io_methods kMethods = {
    1,        fClose,  fRead,   fWrite,  fTruncate, fSync,   fFileSize, fLock,   fUnlock, fCheck,
    fControl, fSector, fDevice, nullptr, nullptr,   nullptr, nullptr,   nullptr, nullptr};

int vOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out) {
    auto* ff = reinterpret_cast<FaultFile*>(f);
    // Cleared first: SQLite calls xClose on a failed open only when pMethods is set, so the outer
    // file must not look open before the inner one is.
    ff->base.pMethods = nullptr;
    ff->database = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    const int rc = g_real->xOpen(g_real, name, realOf(f), flags, out);
    if (rc != SQLITE_OK) {
        // The inner open can fail after setting its own methods. SQLite will not reach it through
        // fClose, so it is closed here.
        if (realOf(f)->pMethods)
            realOf(f)->pMethods->xClose(realOf(f));
        return rc;
    }
    ff->base.pMethods = &kMethods;
    return SQLITE_OK;
}
int vDelete(sqlite3_vfs*, const char* n, int s) {
    return g_real->xDelete(g_real, n, s);
}
int vAccess(sqlite3_vfs*, const char* n, int f, int* r) {
    return g_real->xAccess(g_real, n, f, r);
}
int vFull(sqlite3_vfs*, const char* n, int s, char* o) {
    return g_real->xFullPathname(g_real, n, s, o);
}
int vRandom(sqlite3_vfs*, int n, char* o) {
    return g_real->xRandomness(g_real, n, o);
}
int vSleep(sqlite3_vfs*, int us) {
    return g_real->xSleep(g_real, us);
}
int vTime(sqlite3_vfs*, double* t) {
    return g_real->xCurrentTime(g_real, t);
}

} // namespace

void install() {
    if (g_real)
        return;
    g_real = sqlite3_vfs_find(nullptr);
    std::memset(&g_vfs, 0, sizeof g_vfs);
    g_vfs.iVersion = 1;
    // SQLite allocates this many bytes per file, which leaves room for the header and the inner
    // file that realOf() points to.
    g_vfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + g_real->szOsFile;
    g_vfs.mxPathname = g_real->mxPathname;
    g_vfs.zName = kName;
    g_vfs.xOpen = vOpen;
    g_vfs.xDelete = vDelete;
    g_vfs.xAccess = vAccess;
    g_vfs.xFullPathname = vFull;
    g_vfs.xRandomness = vRandom;
    g_vfs.xSleep = vSleep;
    g_vfs.xCurrentTime = vTime;
    // The VFS is not made the default, so only opens that name kName go through it.
    sqlite3_vfs_register(&g_vfs, 0);
}

void arm(int writes, Action action) {
    g_state.failing = false;
    g_state.seen = 0;
    g_state.action = action;
    // This is stored last, so a writer that sees the new count also sees the action and the
    // cleared flags.
    g_state.remaining = writes;
}

void disarm() {
    // seen is left as it is, so writesSeen() still reports the count since the last arm().
    g_state.remaining = -1;
    g_state.failing = false;
}

int writesSeen() {
    return g_state.seen;
}

} // namespace faultvfs
