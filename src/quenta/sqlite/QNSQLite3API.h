#pragma once

#include "quenta/sqlite/QNSQLite3BaseAPI.h"

#include <QString>

#include <vector>

// Signature of an automatic extension's entry point as the engine registers it.
using TSQLite3AutoEntryPoint = void (*)();

// The process-wide binding: the base binding plus the bookkeeping of automatic extensions and
// the routine table that the engine hands to loadable extensions.
class TSQLite3Driver : public TSQLite3BaseDriver {
public:
    TSQLite3Driver();
    ~TSQLite3Driver() override;

    void sqlite3drv_unload_library() override;
    bool sqlite3drv_load_library(const QString& LibraryName) override;

    // The driver lock serialises rebinding with users that swap extensions or routine-table
    // entries (recursive, like the rest of the program's critical sections).
    static void sqlite3drv_lock();
    static void sqlite3drv_unlock();

    void GetAPIRoutines();
    void InstallIntercepts();
    void UnInstallIntercepts();

    // Loads an extension library and registers its entry point as an automatic extension.
    void sqlite3drv_auto_load_extension(const QString& FileName, const QString& EntryPoint);
    // Frees the extension libraries and forgets both arrays; the engine is not told.
    void sqlite3drv_clear_auto_extensions();
    // The engine forgets its automatic extensions, so that another list can be registered;
    // the libraries stay loaded, as open connections may still call into them.
    void sqlite3drv_reset_auto_extensions();
    void sqlite3drv_get_auto_entry_points(std::vector<TSQLite3AutoEntryPoint>& Value) const;
    void sqlite3drv_set_auto_entry_points(const std::vector<TSQLite3AutoEntryPoint>& Value);

    bool FInterceptsInitialized = false;
    std::vector<void*> sqlite3drv_auto_dll_handles;
    std::vector<TSQLite3AutoEntryPoint> sqlite3drv_auto_entry_points;
    const ::sqlite3_api_routines* sqlite3_api_routines = nullptr;
};

// The one binding of the process (created before main, nothing bound).
extern TSQLite3Driver* SQLite3Driver;

// The engine's own auto-extension routines while the intercepts stand in their fields.
extern decltype(&::sqlite3_auto_extension) saved_sqlite3_auto_extension;
extern decltype(&::sqlite3_reset_auto_extension) saved_sqlite3_reset_auto_extension;

// Whether two library names name the same engine by name: "<:internal:>" (any letter case)
// only matches itself; files match when their names without folder are equal, ignoring case.
bool SameDriverName(const QString& FileName1, const QString& Filename2);

// Version and capabilities of a candidate engine, for the options dialog. The bound engine is
// answered from the binding itself; another one is bound temporarily.
bool GetSQLiteDriverCapabilities(const QString& Path, const QString& LibraryName, QString& Version,
                                 int& ThreadSafe, bool& Encryption, bool& ICU, bool& RTREE,
                                 bool& FTS4, bool& FTS3);
