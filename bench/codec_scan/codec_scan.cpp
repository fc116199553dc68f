// Full scans of a database through the page codec (bench/cases/codec_scan.sh).
//   bench_codec_scan encipher <file> <key>   re-keys a plain file in place
//   bench_codec_scan scan <file> [key]       scans every row five times; with a key through
//                                      the codec, without one through the engine alone
// The engine's page cache is far smaller than the file, so every scan reads every page.
#include "quenta/sqlite/QNSQLite3Static.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int fail(sqlite3* db, const char* what) {
    std::fprintf(stderr, "%s: %s\n", what, db ? sqlite3_errmsg(db) : "no handle");
    sqlite3_close(db);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_codec_scan encipher <file> <key> | scan <file> [key]\n");
        return 2;
    }
    const std::string mode = argv[1];
    const char* key = argc > 3 ? argv[3] : nullptr;
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE;
    const int rc = key ? tavrel_sqlite3_open_v2(argv[2], &db, flags, nullptr)
                       : sqlite3_open_v2(argv[2], &db, flags, nullptr);
    if (rc != SQLITE_OK)
        return fail(db, "open");
    if (mode == "encipher") {
        if (!key || sqlite3_rekey(db, key, static_cast<int>(std::strlen(key))) != SQLITE_OK)
            return fail(db, "encipher");
        sqlite3_close(db);
        return 0;
    }
    if (key && sqlite3_key(db, key, static_cast<int>(std::strlen(key))) != SQLITE_OK)
        return fail(db, "key");
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*), sum(length(a) + length(b)) FROM t", -1, &stmt,
                           nullptr) != SQLITE_OK)
        return fail(db, "prepare");
    for (int pass = 0; pass < 5; ++pass) {
        if (sqlite3_step(stmt) != SQLITE_ROW) {
            sqlite3_finalize(stmt);
            return fail(db, "scan");
        }
        std::printf("%lld rows, %lld bytes\n", sqlite3_column_int64(stmt, 0),
                    sqlite3_column_int64(stmt, 1));
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return 0;
}
