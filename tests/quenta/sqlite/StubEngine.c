/* A stand-in SQLite engine with the binding's entry points and just enough behaviour to be
 * bound, probed and counted. Built twice: STUB_OMIT_REQUIRED leaves out sqlite3_threadsafe,
 * STUB_OMIT_OPTIONAL leaves out the key, profile and backup functions. */
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

/* Exports each entry point with default visibility, so a loader that looks the symbols up by name
   finds them even when the build hides symbols by default. */
#define STUB_EXPORT __attribute__((visibility("default")))

/* The signature an automatic-extension entry is called with here: handle, error slot and routine
   table. sqlite3_auto_extension receives entries as void(void) and casts them to this type before
   storing them. */
typedef int (*auto_entry)(void* db, char** err, const void* api);

/* Read back through stub_counters. initialize_calls and shutdown_calls only ever rise;
   open_handles rises on each open and falls on each close, so it returns to its starting value
   once every handle is closed. */
static int initialize_calls;
static int shutdown_calls;
static int open_handles;
/* Registered automatic extensions in registration order; auto_count says how many of the 16 slots
   are live. */
static auto_entry auto_entries[16];
static int auto_count;
/* Handed to every automatic extension as its api argument. */
static const char stub_api_routines[64] = "stub routine table";

/* Copies the three counters out, so a test can compare them before and after binding. All three
   pointers must be non-null. */
STUB_EXPORT void stub_counters(int* initialize, int* shutdown, int* handles) {
    *initialize = initialize_calls;
    *shutdown = shutdown_calls;
    *handles = open_handles;
}

STUB_EXPORT int sqlite3_initialize(void) {
    /* Counted, so a test can see how many times initialisation ran. */
    ++initialize_calls;
    return 0;
}
STUB_EXPORT int sqlite3_shutdown(void) {
    ++shutdown_calls;
    return 0;
}
/* Accepts any option and reports 0 without reading the variadic arguments. */
STUB_EXPORT int sqlite3_config(int op, ...) {
    (void)op;
    return 0;
}

/* Shared by the three open entry points. It allocates a 16-byte handle, counts it, then runs each
   registered automatic extension on it in order. The extensions get no error slot and their
   results are ignored. Open always returns 0. */
static int stub_open(void** db) {
    int i;
    *db = malloc(16);
    /* Raised before the extensions run, so an extension reading the counters already sees the new
       handle. */
    ++open_handles;
    for (i = 0; i < auto_count; ++i)
        auto_entries[i](*db, 0, stub_api_routines);
    return 0;
}

STUB_EXPORT int sqlite3_open(const char* name, void** db) {
    (void)name;
    return stub_open(db);
}
STUB_EXPORT int sqlite3_open16(const void* name, void** db) {
    (void)name;
    return stub_open(db);
}
STUB_EXPORT int sqlite3_open_v2(const char* name, void** db, int flags, const char* vfs) {
    (void)name;
    (void)flags;
    (void)vfs;
    return stub_open(db);
}
STUB_EXPORT int sqlite3_close(void* db) {
    /* Frees the handle and lowers the count once per call, so each handle from an open must be
       closed exactly once to bring the count back. */
    free(db);
    --open_handles;
    return 0;
}

STUB_EXPORT int sqlite3_auto_extension(void (*entry)(void)) {
    /* Registrations past the sixteenth are not stored but still return 0. A repeated entry is
       stored again and then runs once per copy on each open. */
    if (auto_count < 16)
        auto_entries[auto_count++] = (auto_entry)entry;
    return 0;
}
STUB_EXPORT void sqlite3_reset_auto_extension(void) {
    /* Forgets every registration by resetting the count; later registrations overwrite the old
       slots from the first one. */
    auto_count = 0;
}

/* Only the FTS3 probe succeeds, so the probes are seen to run their own statements. */
STUB_EXPORT int sqlite3_exec(void* db, const char* sql, void* cb, void* arg, char** err) {
    (void)db;
    (void)cb;
    (void)arg;
    /* err may be null; when it is given, it is cleared, so the caller never receives a message. */
    if (err)
        *err = 0;
    /* Returns 0 only when the SQL contains the lowercase text "fts3", as strstr compares
       case-sensitively; any other statement returns 1. sql must not be null. */
    return strstr(sql, "fts3") ? 0 : 1;
}

STUB_EXPORT const char* sqlite3_libversion(void) {
    return "3.0.0-stub";
}
STUB_EXPORT const char* sqlite3_errmsg(void* db) {
    (void)db;
    return "stub error";
}

#ifndef STUB_OMIT_REQUIRED
STUB_EXPORT int sqlite3_threadsafe(void) {
    /* A nonzero result, so a caller testing for a thread-safe build sees one. */
    return 2;
}
#endif

/* Each listed name becomes an exported function that takes no arguments and returns 0, whatever
   the real function's signature; these functions exist to be found by name. */
#define STUB(name)                                                                                 \
    STUB_EXPORT int name(void) {                                                                   \
        return 0;                                                                                  \
    }
/* Every name below returns 0 when called, so autocommit, counts, column values and result codes
   all read as zero. */
STUB(sqlite3_get_autocommit)
STUB(sqlite3_bind_parameter_count)
STUB(sqlite3_bind_parameter_name)
STUB(sqlite3_bind_parameter_index)
STUB(sqlite3_busy_handler)
STUB(sqlite3_busy_timeout)
STUB(sqlite3_changes)
STUB(sqlite3_collation_needed)
STUB(sqlite3_collation_needed16)
STUB(sqlite3_column_blob)
STUB(sqlite3_column_bytes)
STUB(sqlite3_column_bytes16)
STUB(sqlite3_column_count)
STUB(sqlite3_column_double)
STUB(sqlite3_column_int)
STUB(sqlite3_column_int64)
STUB(sqlite3_column_text)
STUB(sqlite3_column_text16)
STUB(sqlite3_column_type)
STUB(sqlite3_column_decltype)
STUB(sqlite3_column_decltype16)
STUB(sqlite3_column_name)
STUB(sqlite3_column_name16)
STUB(sqlite3_complete)
STUB(sqlite3_complete16)
STUB(sqlite3_data_count)
STUB(sqlite3_errcode)
STUB(sqlite3_errmsg16)
STUB(sqlite3_finalize)
STUB(sqlite3_free)
STUB(sqlite3_get_table)
STUB(sqlite3_free_table)
STUB(sqlite3_interrupt)
STUB(sqlite3_last_insert_rowid)
STUB(sqlite3_prepare)
STUB(sqlite3_prepare16)
STUB(sqlite3_prepare_v2)
STUB(sqlite3_prepare16_v2)
STUB(sqlite3_reset)
STUB(sqlite3_step)
STUB(sqlite3_total_changes)
STUB(sqlite3_bind_blob)
STUB(sqlite3_bind_double)
STUB(sqlite3_bind_int)
STUB(sqlite3_bind_int64)
STUB(sqlite3_bind_null)
STUB(sqlite3_bind_text)
STUB(sqlite3_bind_text16)
STUB(sqlite3_progress_handler)
STUB(sqlite3_enable_load_extension)
STUB(sqlite3_load_extension)
STUB(sqlite3_result_blob)
STUB(sqlite3_result_double)
STUB(sqlite3_result_error)
STUB(sqlite3_result_error16)
STUB(sqlite3_result_int)
STUB(sqlite3_result_int64)
STUB(sqlite3_result_null)
STUB(sqlite3_result_text)
STUB(sqlite3_result_text16)
STUB(sqlite3_result_text16be)
STUB(sqlite3_result_text16le)
STUB(sqlite3_result_value)
STUB(sqlite3_value_blob)
STUB(sqlite3_value_bytes)
STUB(sqlite3_value_bytes16)
STUB(sqlite3_value_double)
STUB(sqlite3_value_int)
STUB(sqlite3_value_int64)
STUB(sqlite3_value_text)
STUB(sqlite3_value_text16)
STUB(sqlite3_value_text16be)
STUB(sqlite3_value_text16le)
STUB(sqlite3_value_type)
STUB(sqlite3_create_collation)
STUB(sqlite3_create_collation_v2)
STUB(sqlite3_create_collation16)
STUB(sqlite3_create_function)
STUB(sqlite3_create_function16)
#ifndef STUB_OMIT_OPTIONAL
STUB(sqlite3_backup_init)
STUB(sqlite3_backup_step)
STUB(sqlite3_backup_finish)
STUB(sqlite3_backup_remaining)
STUB(sqlite3_backup_pagecount)
STUB(sqlite3_key)
STUB(sqlite3_rekey)
STUB(sqlite3_profile)
#endif
