/* Reads every value of a query with the SQLite C API and nothing else: sqlite3_step, then the
 * sqlite3_column_* read of each column by its storage class. No output but a checksum on
 * stderr, so the reads cannot be optimised away. Usage: bench_sqlite_c_loop FILE [SQL] */
#include <sqlite3.h>
#include <stdio.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: bench_sqlite_c_loop FILE [SQL]\n");
        return 2;
    }
    const char* sql = argc > 2 ? argv[2] : "select * from t";
    sqlite3* db = NULL;
    sqlite3_stmt* stmt = NULL;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK ||
        sqlite3_prepare_v2(db, sql, -1, &stmt, NULL) != SQLITE_OK) {
        fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        return 1;
    }
    const int columns = sqlite3_column_count(stmt);
    unsigned long long sum = 0;
    long long rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++rows;
        for (int i = 0; i < columns; ++i) {
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_INTEGER:
                sum += (unsigned long long)sqlite3_column_int64(stmt, i);
                break;
            case SQLITE_FLOAT:
                sum += (unsigned long long)(long long)sqlite3_column_double(stmt, i);
                break;
            case SQLITE_TEXT:
                sum += (unsigned long long)(sqlite3_column_text(stmt, i)[0]) +
                       (unsigned long long)sqlite3_column_bytes(stmt, i);
                break;
            case SQLITE_BLOB: {
                const unsigned char* blob = sqlite3_column_blob(stmt, i);
                const int n = sqlite3_column_bytes(stmt, i);
                sum += (unsigned long long)n + (n > 0 ? blob[0] : 0);
                break;
            }
            default:
                break;
            }
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    fprintf(stderr, "%lld rows, checksum %llu\n", rows, sum);
    return 0;
}
