/* An extension whose entry point fails after one registration. Its entry point is the name
 * SQLite derives from the library's file name (libtavrel_failing_extension.so). */
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

static void first(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    (void)argc;
    (void)argv;
    sqlite3_result_int(ctx, 1);
}

__attribute__((visibility("default"))) int
sqlite3_tavrelfailingextension_init(sqlite3* db, char** err, const sqlite3_api_routines* api) {
    SQLITE_EXTENSION_INIT2(api);
    sqlite3_create_function(db, "failing_first", 0, SQLITE_UTF8, 0, first, 0, 0);
    *err = sqlite3_mprintf("the second registration failed");
    return SQLITE_ERROR;
}
