/* A loadable extension for the inspector's tests. It registers through every routine the
 * inspector records: a function with any number of arguments (UTF-8) and a UTF-16 one, and one
 * collation through each of the three collation routines (text representations 1, 8 and 4). */
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

#include <string.h>

/* inspect_args(...) answers the number of its arguments. */
static void args_count(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    (void)argv;
    sqlite3_result_int(ctx, argc);
}

static void wide_echo(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    (void)argc;
    sqlite3_result_value(ctx, argv[0]);
}

static int binary_order(void* arg, int n1, const void* a, int n2, const void* b) {
    (void)arg;
    const int n = n1 < n2 ? n1 : n2;
    const int c = memcmp(a, b, (size_t)n);
    return c != 0 ? c : n1 - n2;
}

static void forget(void* arg) {
    (void)arg;
}

static const unsigned short WideFunction[] = {'i', 'n', 's', 'p', 'e', 'c', 't',
                                              '_', 'w', 'i', 'd', 'e', 0};
static const unsigned short WideCollation[] = {'i', 'n', 's', 'p', 'e', 'c', 't', '_', 'w', 'i',
                                               'd', 'e', '_', 'o', 'r', 'd', 'e', 'r', 0};

__attribute__((visibility("default"))) int sqlite3_extension_init(sqlite3* db, char** err,
                                                                  const sqlite3_api_routines* api) {
    (void)err;
    SQLITE_EXTENSION_INIT2(api);
    int rc = sqlite3_create_function(db, "inspect_args", -1, SQLITE_UTF8, 0, args_count, 0, 0);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function16(db, WideFunction, 1, SQLITE_UTF16, 0, wide_echo, 0, 0);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_collation(db, "inspect_plain", SQLITE_UTF8, 0, binary_order);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_collation_v2(db, "inspect_aligned", SQLITE_UTF16_ALIGNED, 0,
                                         binary_order, forget);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_collation16(db, WideCollation, SQLITE_UTF16, 0, binary_order);
    return rc;
}
