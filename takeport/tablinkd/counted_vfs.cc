/*
 * SQLite's default file layer is wrapped in a second layer, registered as "qv-counted", that
 * forwards every call. Each file SQLite allocates for this layer holds a CountedFile header,
 * followed by the default layer's own file. Each method finds that inner file and calls the
 * default layer's method on it. Before a write, truncation, sync or creating open, qv_fault_check
 * is asked first, and a non-zero answer fails the call without reaching the default layer.
 * CountedVfsName must run once, and succeed, before any of these functions is called, because they
 * all read g_real.
 */
#include "takeport/tablinkd/counted_vfs.h"

#include <errno.h>
#include <sqlite3.h>

#include <mutex>

#include "platform/qv_platform.h"

namespace qv::tablinkd {
namespace {

// A file of the counted layer: its own header, then the file of the system's layer.
struct CountedFile {
  // base must stay the first and only member, so that the sqlite3_file pointer SQLite passes in is
  // also the CountedFile pointer.
  sqlite3_file base;
  // The inner file sits just past the header, in the extra bytes that szOsFile asks for.
  sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

// The default layer, set once in CountedVfsName and read by every forwarding function.
sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_counted;
// The one method table given to every file opened successfully.
sqlite3_io_methods g_methods;

sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<CountedFile*>(file)->real(); }

// SQLite's code for a write or sync refused with `error`.
int Refusal(int error, int io_code) { return error == ENOSPC ? SQLITE_FULL : io_code; }

int Close(sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); }
int Read(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
  return Real(f)->pMethods->xRead(Real(f), data, amount, offset);
}
int Write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
  // A non-zero answer from the seam replaces the write. ENOSPC becomes SQLITE_FULL, so the engine
  // treats it as a full disk; any other error becomes SQLITE_IOERR_WRITE.
  if (const int error = qv_fault_check("write")) return Refusal(error, SQLITE_IOERR_WRITE);
  return Real(f)->pMethods->xWrite(Real(f), data, amount, offset);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  if (const int error = qv_fault_check("write")) return Refusal(error, SQLITE_IOERR_TRUNCATE);
  return Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) {
  if (const int error = qv_fault_check("sync")) return Refusal(error, SQLITE_IOERR_FSYNC);
  return Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) {
  return Real(f)->pMethods->xFileSize(Real(f), size);
}
int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) {
  return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
  return Real(f)->pMethods->xFileControl(Real(f), op, arg);
}
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) {
  return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
}
// Shared memory (the write-ahead log's index) and memory mapping, where the system's file
// has them. The index lives in memory: it is not counted.
int ShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
  const sqlite3_io_methods* m = Real(f)->pMethods;
  // An inner file whose methods are version 1 has no shared memory, so write-ahead-log mode cannot
  // open its index.
  if (m->iVersion < 2 || m->xShmMap == nullptr) return SQLITE_IOERR_SHMOPEN;
  return m->xShmMap(Real(f), page, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
  const sqlite3_io_methods* m = Real(f)->pMethods;
  if (m->iVersion < 2 || m->xShmLock == nullptr) return SQLITE_IOERR_SHMLOCK;
  return m->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) {
  const sqlite3_io_methods* m = Real(f)->pMethods;
  if (m->iVersion >= 2 && m->xShmBarrier != nullptr) m->xShmBarrier(Real(f));
}
int ShmUnmap(sqlite3_file* f, int delete_flag) {
  const sqlite3_io_methods* m = Real(f)->pMethods;
  // With no shared memory, nothing was mapped, so unmapping succeeds.
  if (m->iVersion < 2 || m->xShmUnmap == nullptr) return SQLITE_OK;
  return m->xShmUnmap(Real(f), delete_flag);
}
int Fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
  const sqlite3_io_methods* m = Real(f)->pMethods;
  // A null page with SQLITE_OK makes the engine fall back to xRead for this page.
  if (m->iVersion < 3 || m->xFetch == nullptr) {
    *out = nullptr;  // the engine reads instead
    return SQLITE_OK;
  }
  return m->xFetch(Real(f), offset, amount, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
  const sqlite3_io_methods* m = Real(f)->pMethods;
  if (m->iVersion < 3 || m->xUnfetch == nullptr) return SQLITE_OK;
  return m->xUnfetch(Real(f), offset, page);
}

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  auto* counted = reinterpret_cast<CountedFile*>(file);
  // pMethods is cleared first and set only after the inner open succeeds. This leaves a failed
  // open with no methods for the engine to call on it.
  counted->base.pMethods = nullptr;
  if ((flags & SQLITE_OPEN_CREATE) != 0) {
    // Only opens that may create a file are counted. An armed failure returns SQLITE_CANTOPEN
    // before the default layer is touched.
    if (qv_fault_check("create") != 0) return SQLITE_CANTOPEN;
  }
  const int rc = g_real->xOpen(g_real, name, counted->real(), flags, out_flags);
  if (rc == SQLITE_OK) counted->base.pMethods = &g_methods;
  return rc;
}
int Delete(sqlite3_vfs*, const char* name, int sync_dir) {
  return g_real->xDelete(g_real, name, sync_dir);
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return g_real->xAccess(g_real, name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return g_real->xFullPathname(g_real, name, size, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) { return g_real->xDlOpen(g_real, name); }
void DlError(sqlite3_vfs*, int size, char* out) { g_real->xDlError(g_real, size, out); }
void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
  return g_real->xDlSym(g_real, handle, symbol);
}
void DlClose(sqlite3_vfs*, void* handle) { g_real->xDlClose(g_real, handle); }
int Randomness(sqlite3_vfs*, int size, char* out) {
  return g_real->xRandomness(g_real, size, out);
}
int Sleep(sqlite3_vfs*, int microseconds) { return g_real->xSleep(g_real, microseconds); }
int CurrentTime(sqlite3_vfs*, double* out) { return g_real->xCurrentTime(g_real, out); }
int GetLastError(sqlite3_vfs*, int size, char* out) {
  // The default layer may leave xGetLastError unset; 0 is then reported.
  return g_real->xGetLastError ? g_real->xGetLastError(g_real, size, out) : 0;
}
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
  return g_real->xCurrentTimeInt64(g_real, out);
}
int SetSystemCall(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr call) {
  return g_real->xSetSystemCall(g_real, name, call);
}
sqlite3_syscall_ptr GetSystemCall(sqlite3_vfs*, const char* name) {
  return g_real->xGetSystemCall(g_real, name);
}
const char* NextSystemCall(sqlite3_vfs*, const char* name) {
  return g_real->xNextSystemCall(g_real, name);
}

}  // namespace

// std::call_once makes the setup run once even when threads race, and the result is remembered for
// every later call.
const char* CountedVfsName() {
  static std::once_flag once;
  static bool registered = false;
  std::call_once(once, [] {
    g_real = sqlite3_vfs_find(nullptr);
    // Returning here leaves registered false, so every call returns null.
    if (g_real == nullptr || g_real->iVersion < 2) return;
    // Every method of the system's layer passes through, shared memory and memory mapping
    // included: a database in write-ahead-log mode needs the shared memory.
    g_methods.iVersion = 3;
    g_methods.xClose = Close;
    g_methods.xRead = Read;
    g_methods.xWrite = Write;
    g_methods.xTruncate = Truncate;
    g_methods.xSync = Sync;
    g_methods.xFileSize = FileSize;
    g_methods.xLock = Lock;
    g_methods.xUnlock = Unlock;
    g_methods.xCheckReservedLock = CheckReservedLock;
    g_methods.xFileControl = FileControl;
    g_methods.xSectorSize = SectorSize;
    g_methods.xDeviceCharacteristics = DeviceCharacteristics;
    g_methods.xShmMap = ShmMap;
    g_methods.xShmLock = ShmLock;
    g_methods.xShmBarrier = ShmBarrier;
    g_methods.xShmUnmap = ShmUnmap;
    g_methods.xFetch = Fetch;
    g_methods.xUnfetch = Unfetch;
    // The version follows the default layer, so the engine never calls the system-call methods
    // unless the default layer has them too.
    g_counted.iVersion = g_real->iVersion >= 3 ? 3 : 2;
    // Each file allocation is the header plus the default layer's file. The header holds one
    // pointer, so on a 64-bit build a default szOsFile of 120 gives 128.
    g_counted.szOsFile = static_cast<int>(sizeof(CountedFile)) + g_real->szOsFile;
    g_counted.mxPathname = g_real->mxPathname;
    g_counted.zName = "qv-counted";
    g_counted.xOpen = Open;
    g_counted.xDelete = Delete;
    g_counted.xAccess = Access;
    g_counted.xFullPathname = FullPathname;
    g_counted.xDlOpen = DlOpen;
    g_counted.xDlError = DlError;
    g_counted.xDlSym = DlSym;
    g_counted.xDlClose = DlClose;
    g_counted.xRandomness = Randomness;
    g_counted.xSleep = Sleep;
    g_counted.xCurrentTime = CurrentTime;
    g_counted.xGetLastError = GetLastError;
    g_counted.xCurrentTimeInt64 = CurrentTimeInt64;
    if (g_counted.iVersion >= 3) {
      g_counted.xSetSystemCall = SetSystemCall;
      g_counted.xGetSystemCall = GetSystemCall;
      g_counted.xNextSystemCall = NextSystemCall;
    }
    // The second argument is 0, so the layer does not become the default; only opens that name it
    // use it.
    registered = sqlite3_vfs_register(&g_counted, 0) == SQLITE_OK;
  });
  return registered ? g_counted.zName : nullptr;
}

}  // namespace qv::tablinkd
