/*
 * Holds the process-wide engine binding and the bookkeeping around it. The binding is created
 * during static initialisation by driverUnit and sets SQLite3Driver. Loading a library, under the
 * recursive driver lock, clears the extension lists, fetches the routine table by opening an
 * in-memory probe connection with a temporary automatic extension, and then installs intercepts.
 * The intercepts swap the binding's auto-extension fields for local wrappers that call the
 * engine's saved routines and record each registration. Unloading takes the intercepts out first
 * and puts them back if the base refuses to unload. GetSQLiteDriverCapabilities asks either the
 * bound engine or a temporary base binding.
 */
#include "quenta/sqlite/QNSQLite3API.h"

#include "platform/db/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRecursiveMutex>

#include <dlfcn.h>

#include <memory>

// Set by each constructor and by each successful load; the destructor clears it only while it
// still points to that instance.
TSQLite3Driver* SQLite3Driver = nullptr;
// Non-null only while intercepts are installed; UnInstallIntercepts writes them back into the
// binding's fields and nulls them.
decltype(&::sqlite3_auto_extension) saved_sqlite3_auto_extension = nullptr;
decltype(&::sqlite3_reset_auto_extension) saved_sqlite3_reset_auto_extension = nullptr;

namespace {

// Recursive, so a thread that holds it through sqlite3drv_lock can still call
// sqlite3drv_load_library, which locks it again.
QRecursiveMutex& driverLock() {
    static QRecursiveMutex lock;
    return lock;
}

// The unit's lifetime: the lock first, then the one binding; freed in reverse order.
struct DriverUnit {
    DriverUnit() {
        driverLock();
        driver = std::make_unique<TSQLite3Driver>();
    }
    std::unique_ptr<TSQLite3Driver> driver;
} driverUnit;

// Receives the routine table while the binding opens its probe connection.
int local_sqlite3_extension_init(sqlite3*, char**, const ::sqlite3_api_routines* pApi) {
    // Only the table pointer is kept; GetAPIRoutines clears it before the probe and asserts it
    // afterwards.
    if (SQLite3Driver)
        SQLite3Driver->sqlite3_api_routines = pApi;
    return SQLITE_OK;
}

int local_sqlite3_auto_extension(void (*xEntryPoint)()) {
    // Goes to the engine's own routine saved by InstallIntercepts, then records the entry point so
    // that sqlite3drv_get_auto_entry_points can list it; the engine's result code is passed back
    // as it is.
    const int rc = saved_sqlite3_auto_extension(xEntryPoint);
    if (SQLite3Driver)
        SQLite3Driver->sqlite3drv_auto_entry_points.push_back(xEntryPoint);
    return rc;
}

void local_sqlite3_reset_auto_extension() {
    saved_sqlite3_reset_auto_extension();
    if (SQLite3Driver)
        SQLite3Driver->sqlite3drv_auto_entry_points.clear();
}

QString lastLoaderError() {
    // dlerror returns the loader's last message or null when there is none, which gives an empty
    // string.
    const char* error = dlerror();
    return error ? QString::fromLocal8Bit(error) : QString();
}

} // namespace

TSQLite3Driver::TSQLite3Driver() {
    SQLite3Driver = this;
}

TSQLite3Driver::~TSQLite3Driver() {
    // The saved routines are written back before the extension libraries are closed.
    UnInstallIntercepts();
    sqlite3drv_clear_auto_extensions();
    if (SQLite3Driver == this)
        SQLite3Driver = nullptr;
}

void TSQLite3Driver::sqlite3drv_lock() {
    driverLock().lock();
}

void TSQLite3Driver::sqlite3drv_unlock() {
    driverLock().unlock();
}

void TSQLite3Driver::sqlite3drv_unload_library() {
    // Read before UnInstallIntercepts, which resets the flag, so the catch block knows whether to
    // reinstall.
    const bool intercepted = FInterceptsInitialized;
    UnInstallIntercepts();
    try {
        TSQLite3BaseDriver::sqlite3drv_unload_library();
    } catch (...) {
        // Refused (handles still open): the engine stays bound, and so do the intercepts.
        if (intercepted && sqlite3drv_driver_loaded())
            InstallIntercepts();
        throw;
    }
}

bool TSQLite3Driver::sqlite3drv_load_library(const QString& LibraryName) {
    // Rebinding the file already bound returns at once, without taking the lock.
    if (sqlite3drv_is_bound_to(LibraryName))
        return true;
    QMutexLocker<QRecursiveMutex> guard(&driverLock());
    if (!TSQLite3BaseDriver::sqlite3drv_load_library(LibraryName))
        return false;
    SQLite3Driver = this;
    // The extension modules belong to the previous engine's registrations; they are not freed
    // here (a module may still be mapped by whoever registered it).
    sqlite3drv_auto_dll_handles.clear();
    // Runs after the handle list is emptied, so it closes no library and only forgets the recorded
    // entry points.
    sqlite3drv_clear_auto_extensions();
    // Runs before InstallIntercepts, so the probe's registration and reset go straight to the
    // engine and are never recorded.
    GetAPIRoutines();
    InstallIntercepts();
    return true;
}

void TSQLite3Driver::GetAPIRoutines() {
    sqlite3_api_routines = nullptr;
    QN_ASSERT(sqlite3_auto_extension && sqlite3_reset_auto_extension);
    sqlite3* db = nullptr;
    try {
        // Opening any connection runs the registered automatic extensions, so the probe open hands
        // the routine table to local_sqlite3_extension_init.
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&local_sqlite3_extension_init));
        sqlite3_open_v2(":memory:", db, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr);
    } catch (...) {
        if (db)
            sqlite3_close(db);
        // The probe registration is undone before rethrowing, so later connections do not run
        // local_sqlite3_extension_init.
        sqlite3_reset_auto_extension();
        throw;
    }
    if (db)
        sqlite3_close(db);
    // The reset drops all of the engine's automatic extensions, not just the probe. On load this
    // comes right after the lists were cleared, so no recorded entry is lost.
    sqlite3_reset_auto_extension();
    QN_ASSERT(sqlite3_api_routines);
}

void TSQLite3Driver::InstallIntercepts() {
    FInterceptsInitialized = true;
    saved_sqlite3_auto_extension = sqlite3_auto_extension;
    // From here a call through sqlite3_auto_extension reaches local_sqlite3_auto_extension, which
    // calls the engine through the saved pointer.
    sqlite3_auto_extension = &local_sqlite3_auto_extension;
    saved_sqlite3_reset_auto_extension = sqlite3_reset_auto_extension;
    sqlite3_reset_auto_extension = &local_sqlite3_reset_auto_extension;
}

void TSQLite3Driver::UnInstallIntercepts() {
    FInterceptsInitialized = false;
    // A field is restored only when its saved pointer is set, so a call with nothing installed
    // (destructor, second unload) leaves the fields as they are.
    if (saved_sqlite3_auto_extension) {
        sqlite3_auto_extension = saved_sqlite3_auto_extension;
        saved_sqlite3_auto_extension = nullptr;
    }
    if (saved_sqlite3_reset_auto_extension) {
        sqlite3_reset_auto_extension = saved_sqlite3_reset_auto_extension;
        saved_sqlite3_reset_auto_extension = nullptr;
    }
}

void TSQLite3Driver::sqlite3drv_auto_load_extension(const QString& FileName,
                                                    const QString& EntryPoint) {
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here; RTLD_LOCAL keeps
    // the library's symbols out of the global namespace.
    void* handle = dlopen(QFile::encodeName(FileName).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw Exception(QStringLiteral("Could not load library: ") + FileName +
                        QStringLiteral("\r\n") + lastLoaderError());
    void* entry = dlsym(handle, EntryPoint.toUtf8().constData());
    if (!entry) {
        // The library is closed again, so a failed call keeps no handle.
        dlclose(handle);
        throw Exception(QStringLiteral("Entry point ") + EntryPoint +
                        QStringLiteral(" not found in library: ") + FileName);
    }
    QN_ASSERT(sqlite3_auto_extension);
    // With intercepts installed this passes through local_sqlite3_auto_extension and is also
    // recorded.
    sqlite3_auto_extension(reinterpret_cast<TSQLite3AutoEntryPoint>(entry));
    // The handle stays open until sqlite3drv_clear_auto_extensions closes it.
    sqlite3drv_auto_dll_handles.push_back(handle);
}

void TSQLite3Driver::sqlite3drv_clear_auto_extensions() {
    for (void* handle : sqlite3drv_auto_dll_handles)
        dlclose(handle);
    sqlite3drv_auto_dll_handles.clear();
    sqlite3drv_auto_entry_points.clear();
}

void TSQLite3Driver::sqlite3drv_reset_auto_extensions() {
    QN_ASSERT(sqlite3_reset_auto_extension);
    // With intercepts installed this already empties the list; the clear below does the same when
    // they are not.
    sqlite3_reset_auto_extension();
    sqlite3drv_auto_entry_points.clear();
}

void TSQLite3Driver::sqlite3drv_get_auto_entry_points(
    std::vector<TSQLite3AutoEntryPoint>& Value) const {
    Value = sqlite3drv_auto_entry_points;
}

void TSQLite3Driver::sqlite3drv_set_auto_entry_points(
    const std::vector<TSQLite3AutoEntryPoint>& Value) {
    QN_ASSERT(sqlite3_auto_extension && sqlite3_reset_auto_extension);
    const std::vector<TSQLite3AutoEntryPoint> entries = Value; // Value may be our own array
    // A reset through the intercept empties sqlite3drv_auto_entry_points, so without the copy a
    // loop over Value would see no entries when Value is that array. Re-registering through the
    // intercept rebuilds the array in order.
    sqlite3_reset_auto_extension();
    for (TSQLite3AutoEntryPoint entry : entries)
        sqlite3_auto_extension(entry);
}

bool SameDriverName(const QString& FileName1, const QString& Filename2) {
    if (FileName1.compare(SQLITE_INTERNAL_LIB, Qt::CaseInsensitive) == 0)
        return Filename2.compare(SQLITE_INTERNAL_LIB, Qt::CaseInsensitive) == 0;
    // For example, "/opt/a/libsqlite3.so" and "libSQLite3.so" match, because only the file names
    // are compared and letter case is ignored.
    return QFileInfo(FileName1).fileName().compare(QFileInfo(Filename2).fileName(),
                                                   Qt::CaseInsensitive) == 0;
}

bool GetSQLiteDriverCapabilities(const QString& Path, const QString& LibraryName, QString& Version,
                                 int& ThreadSafe, bool& Encryption, bool& ICU, bool& RTREE,
                                 bool& FTS4, bool& FTS3) {
    // The outputs are reset first, so a false return from a failed load leaves them empty and
    // zero.
    Version.clear();
    ThreadSafe = 0;
    Encryption = ICU = RTREE = FTS4 = FTS3 = false;

    // An exact, case-sensitive comparison, unlike SameDriverName.
    const bool internal = LibraryName == SQLITE_INTERNAL_LIB;
    QString fullName = LibraryName;
    if (!internal) {
        // For example, Path "/opt/lib" and LibraryName "libsqlite3.so" give
        // "/opt/lib/libsqlite3.so"; a Path that already ends in a slash gets no second one.
        fullName = Path;
        if (!fullName.endsWith(QLatin1Char('/')))
            fullName += QLatin1Char('/');
        fullName += LibraryName;
    }

    try {
        // The bound engine is recognised by its file, not by its name: another name for the
        // same file (a link, another path) reaches the engine that is running, and a temporary
        // binding of it must not be made (its release would shut the live engine down).
        TSQLite3BaseDriver* driver = nullptr;
        std::unique_ptr<TSQLite3BaseDriver> temporary;
        bool loaded = false;
        if (SQLite3Driver && SQLite3Driver->sqlite3drv_is_bound_to(fullName)) {
            driver = SQLite3Driver;
            loaded = true;
        } else {
            temporary = std::make_unique<TSQLite3BaseDriver>();
            driver = temporary.get();
            if (internal) {
                temporary->sqlite3drv_load_internal();
                loaded = true;
            } else {
                loaded = temporary->sqlite3drv_load_library(fullName);
            }
        }
        if (loaded) {
            Version = driver->sqlite3drv_libversion();
            FTS3 = driver->sqlite3drv_supports_fts3();
            FTS4 = driver->sqlite3drv_supports_fts4();
            RTREE = driver->sqlite3drv_supports_rtree();
            ICU = driver->sqlite3drv_supports_icu();
            Encryption = driver->sqlite3drv_supports_encryption();
            // The engine's thread-safety routine may be unbound; then 0 is reported.
            ThreadSafe = driver->sqlite3_threadsafe ? driver->sqlite3_threadsafe() : 0;
        }
        if (temporary)
            temporary->sqlite3drv_unload_library();
        return loaded;
    } catch (...) {
        // Any exception from loading, probing or unloading gives false, though some outputs may
        // already be set.
        return false;
    }
}
