/* A loadable extension for the automatic-extension tests: adds testext_answer() = 42. */
#include <sqlite3ext.h>
/* Declares the api pointer that SQLITE_EXTENSION_INIT2 fills in; the sqlite3_* calls in this file
   go through it. */
SQLITE_EXTENSION_INIT1

static void answer(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    (void)argc;
    (void)argv;
    sqlite3_result_int(ctx, 42);
}

__attribute__((visibility("default"))) int sqlite3_testext_init(sqlite3* db, char** err,
                                                                const sqlite3_api_routines* api) {
    (void)err;
    SQLITE_EXTENSION_INIT2(api);
    /* Registers a UTF-8 function that takes no arguments and has no user data or finaliser. Its
       result code is returned as the extension's own, so a failed registration fails the load. */
    return sqlite3_create_function(db, "testext_answer", 0, SQLITE_UTF8, 0, answer, 0, 0);
}
