#pragma once

#include "platform/db/Exceptions.h"
#include "quenta/sqlite/QNFileIdentity.h"

#include <QString>

#include <sqlite3.h>
#include <sys/types.h>

#include <mutex>
#include <vector>

// Library name of the engine linked into the program.
inline const QString SQLITE_INTERNAL_LIB = QStringLiteral("<:internal:>");

// The page codec's key calls (the engine's own header no longer declares them). The linked
// engine has them only when the codec is built into the program.
extern "C" {
int sqlite3_key(sqlite3* db, const void* pKey, int nKey);
int sqlite3_rekey(sqlite3* db, const void* pKey, int nKey);
}

// Every engine entry point the binding holds, in field order, from this one list:
//   W(name): reached only through the binding's wrapper of the same name (member __name);
//   R(name): required, a library without it does not bind;
//   O(name): optional, a library without it binds and the entry stays empty;
//   H(name): for the binding's own use (member __name), optional.
// T(name) is the function pointer type of an entry.
#define QN_SQLITE3_ENTRY_POINTS(W, R, O, H)                                                        \
    W(sqlite3_initialize)                                                                          \
    W(sqlite3_shutdown)                                                                            \
    W(sqlite3_open)                                                                                \
    W(sqlite3_open16)                                                                              \
    W(sqlite3_open_v2)                                                                             \
    W(sqlite3_close)                                                                               \
    R(sqlite3_get_autocommit)                                                                      \
    O(sqlite3_backup_init)                                                                         \
    O(sqlite3_backup_step)                                                                         \
    O(sqlite3_backup_finish)                                                                       \
    O(sqlite3_backup_remaining)                                                                    \
    O(sqlite3_backup_pagecount)                                                                    \
    R(sqlite3_bind_parameter_count)                                                                \
    R(sqlite3_bind_parameter_name)                                                                 \
    R(sqlite3_bind_parameter_index)                                                                \
    R(sqlite3_busy_handler)                                                                        \
    R(sqlite3_busy_timeout)                                                                        \
    R(sqlite3_changes)                                                                             \
    R(sqlite3_collation_needed)                                                                    \
    R(sqlite3_collation_needed16)                                                                  \
    R(sqlite3_column_blob)                                                                         \
    R(sqlite3_column_bytes)                                                                        \
    R(sqlite3_column_bytes16)                                                                      \
    R(sqlite3_column_count)                                                                        \
    R(sqlite3_column_double)                                                                       \
    R(sqlite3_column_int)                                                                          \
    R(sqlite3_column_int64)                                                                        \
    R(sqlite3_column_text)                                                                         \
    R(sqlite3_column_text16)                                                                       \
    R(sqlite3_column_type)                                                                         \
    R(sqlite3_column_decltype)                                                                     \
    R(sqlite3_column_decltype16)                                                                   \
    R(sqlite3_column_name)                                                                         \
    R(sqlite3_column_name16)                                                                       \
    R(sqlite3_complete)                                                                            \
    R(sqlite3_complete16)                                                                          \
    R(sqlite3_data_count)                                                                          \
    R(sqlite3_errcode)                                                                             \
    R(sqlite3_errmsg)                                                                              \
    R(sqlite3_errmsg16)                                                                            \
    R(sqlite3_exec)                                                                                \
    R(sqlite3_finalize)                                                                            \
    R(sqlite3_free)                                                                                \
    R(sqlite3_get_table)                                                                           \
    R(sqlite3_free_table)                                                                          \
    R(sqlite3_interrupt)                                                                           \
    R(sqlite3_last_insert_rowid)                                                                   \
    R(sqlite3_libversion)                                                                          \
    R(sqlite3_prepare)                                                                             \
    R(sqlite3_prepare16)                                                                           \
    R(sqlite3_prepare_v2)                                                                          \
    R(sqlite3_prepare16_v2)                                                                        \
    R(sqlite3_reset)                                                                               \
    R(sqlite3_step)                                                                                \
    R(sqlite3_total_changes)                                                                       \
    R(sqlite3_bind_blob)                                                                           \
    R(sqlite3_bind_double)                                                                         \
    R(sqlite3_bind_int)                                                                            \
    R(sqlite3_bind_int64)                                                                          \
    R(sqlite3_bind_null)                                                                           \
    R(sqlite3_bind_text)                                                                           \
    R(sqlite3_bind_text16)                                                                         \
    R(sqlite3_progress_handler)                                                                    \
    R(sqlite3_enable_load_extension)                                                               \
    R(sqlite3_load_extension)                                                                      \
    R(sqlite3_auto_extension)                                                                      \
    R(sqlite3_reset_auto_extension)                                                                \
    R(sqlite3_result_blob)                                                                         \
    R(sqlite3_result_double)                                                                       \
    R(sqlite3_result_error)                                                                        \
    R(sqlite3_result_error16)                                                                      \
    R(sqlite3_result_int)                                                                          \
    R(sqlite3_result_int64)                                                                        \
    R(sqlite3_result_null)                                                                         \
    R(sqlite3_result_text)                                                                         \
    R(sqlite3_result_text16)                                                                       \
    R(sqlite3_result_text16be)                                                                     \
    R(sqlite3_result_text16le)                                                                     \
    R(sqlite3_result_value)                                                                        \
    R(sqlite3_value_blob)                                                                          \
    R(sqlite3_value_bytes)                                                                         \
    R(sqlite3_value_bytes16)                                                                       \
    R(sqlite3_value_double)                                                                        \
    R(sqlite3_value_int)                                                                           \
    R(sqlite3_value_int64)                                                                         \
    R(sqlite3_value_text)                                                                          \
    R(sqlite3_value_text16)                                                                        \
    R(sqlite3_value_text16be)                                                                      \
    R(sqlite3_value_text16le)                                                                      \
    R(sqlite3_value_type)                                                                          \
    R(sqlite3_create_collation)                                                                    \
    R(sqlite3_create_collation_v2)                                                                 \
    R(sqlite3_create_collation16)                                                                  \
    R(sqlite3_create_function)                                                                     \
    R(sqlite3_create_function16)                                                                   \
    O(sqlite3_key)                                                                                 \
    O(sqlite3_rekey)                                                                               \
    O(sqlite3_profile)                                                                             \
    R(sqlite3_threadsafe)                                                                          \
    H(sqlite3_config)                                                                              \
    H(sqlite3_db_config)                                                                           \
    H(sqlite3_stmt_readonly)                                                                       \
    H(sqlite3_column_database_name)                                                                \
    H(sqlite3_column_table_name)                                                                   \
    H(sqlite3_column_origin_name)                                                                  \
    H(sqlite3_table_column_metadata)                                                               \
    H(sqlite3_db_handle)                                                                           \
    H(sqlite3_blob_open)                                                                           \
    H(sqlite3_blob_reopen)                                                                         \
    H(sqlite3_blob_bytes)                                                                          \
    H(sqlite3_blob_read)                                                                           \
    H(sqlite3_blob_close)                                                                          \
    H(sqlite3_column_value)                                                                        \
    H(sqlite3_set_authorizer)                                                                      \
    H(sqlite3_error_offset)

// Function pointer type of an entry: the engine's published signature.
#define QN_SQLITE3_T(name) decltype(&::name)

// A failure reported by the engine or refused by the SQLite driver. Named parameters, in the
// order they are set: "ErrorCode" (result code, when it comes from one), "Database Alias",
// "File", "SQL" and one "SQL param N(type)" entry per bound parameter; a statement the engine
// could not compile also carries "ErrorOffset", the place in "SQL" (in characters) the engine
// names, when it names one.
class ESQLiteException : public ECustomException {
public:
    using ECustomException::ECustomException;
};

// The fixed text for a result code, used when the engine gives no message ("" for 0).
QString sqlite3ResultCodeText(int ErrorCode);

// The binding of one SQLite engine: the linked one or a library file loaded at run time.
class TSQLite3BaseDriver {
public:
    TSQLite3BaseDriver();
    virtual ~TSQLite3BaseDriver();
    TSQLite3BaseDriver(const TSQLite3BaseDriver&) = delete;
    TSQLite3BaseDriver& operator=(const TSQLite3BaseDriver&) = delete;

    virtual void sqlite3drv_unload_library();
    virtual bool sqlite3drv_load_library(const QString& LibraryName);
    virtual void sqlite3drv_load_internal();

    // Wrappers that keep the list of open handles. A handle the engine returns is listed even
    // when the open failed: the caller still has to close it.
    int sqlite3_open(const char* dbName, sqlite3*& db);
    int sqlite3_open16(const void* dbName, sqlite3*& db);
    int sqlite3_open_v2(const char* dbName, sqlite3*& db, int Flags, const char* VFS);
    int sqlite3_close(sqlite3* db);
    int sqlite3_initialize();
    int sqlite3_shutdown();

    bool sqlite3drv_supports_backup() const;
    bool sqlite3drv_supports_encryption() const;
    bool sqlite3drv_supports_profile() const;
    bool sqlite3drv_supports_fts3();
    bool sqlite3drv_supports_fts4();
    bool sqlite3drv_supports_rtree();
    bool sqlite3drv_supports_icu();

    // The message for a result code: the engine's own for the handle, else the fixed text.
    // Codes 100 and 101 (row, done) leave ErrMsg as it is.
    void sqlite3drv_get_error_msg(sqlite3* db, int ErrorCode, QString& ErrMsg) const;
    // Raises ESQLiteException with the message and "ErrorCode" for any code that has a message
    // (so never for 0, 100 or 101).
    void sqlite3drv_check_error_msg(sqlite3* db, int ErrorCode) const;
    // The byte offset in the UTF-8 text last compiled on the handle of the token its last
    // error names; -1 when it names none or the engine cannot tell (before 3.38).
    int sqlite3drv_error_offset(sqlite3* db) const {
        return db && __sqlite3_error_offset ? __sqlite3_error_offset(db) : -1;
    }

    QString sqlite3drv_libversion() const;
    QString sqlite3drv_filename() const { return DLLFileName; }
    bool sqlite3drv_driver_present() const;
    bool sqlite3drv_driver_loaded() const { return FDriverLoaded; }

    // Whether LibraryName names the engine bound now: "<:internal:>" by name, a library file
    // by its identity on disk (a link or another spelling of the path is the same library).
    bool sqlite3drv_is_bound_to(const QString& LibraryName) const;

    // Number of handles opened through the wrappers and not closed yet.
    int sqlite3drv_open_handle_count() const;

private:
    std::mutex FLock;
    std::vector<sqlite3*> FDatabases;

public:
#define QN_SQLITE3_DECLARE_HIDDEN(name) QN_SQLITE3_T(name) __##name = nullptr;
#define QN_SQLITE3_DECLARE_PUBLIC(name) QN_SQLITE3_T(name) name = nullptr;
#define QN_SQLITE3_DECLARE_NONE(name)
    QN_SQLITE3_ENTRY_POINTS(QN_SQLITE3_DECLARE_HIDDEN, QN_SQLITE3_DECLARE_NONE,
                            QN_SQLITE3_DECLARE_NONE, QN_SQLITE3_DECLARE_HIDDEN)

    bool FDriverLoaded = false;
    QString DLLFileName;
    void* DLLHandle = nullptr;

    QN_SQLITE3_ENTRY_POINTS(QN_SQLITE3_DECLARE_NONE, QN_SQLITE3_DECLARE_PUBLIC,
                            QN_SQLITE3_DECLARE_PUBLIC, QN_SQLITE3_DECLARE_NONE)
#undef QN_SQLITE3_DECLARE_HIDDEN
#undef QN_SQLITE3_DECLARE_PUBLIC
#undef QN_SQLITE3_DECLARE_NONE

    // Number of entry points in the published table (wrapped, required and optional).
    static int entryPointCount();
    // The C names of the published entries in table order, and whether each is bound now.
    static QStringList entryPointNames();
    bool entryPointBound(int index) const;

protected:
    void unbindEntries();
    bool lookupEntries(void* handle);
    void bindInternalEntries();
    void boundNow();
    void rememberLibraryIdentity(const QString& fileName);

private:
    bool probeStatement(const char* sql);
    void checkNoOpenHandles(const char* operation);
    // The process-wide settings given before the engine starts.
    void ConfigureEngine();

    static TFileIdentity internalIdentity();

    TFileIdentity FLibraryId;
    // Set while this object counts as a user of its engine (see the engine registry).
    bool FRegistered = false;
};
