/* What a window of a table with large blobs costs the engine when the blobs are left out of the
 * rows, done with the SQLite C API and nothing else: the first ROWS rows' row id and every other
 * column but the blob (as the window's statement reads them), then for each row the blob's size
 * and its first PREVIEW bytes through an incremental blob handle moved from row to row (what
 * a grid cell that shows no picture needs).
 * Usage: bench_sqlite_c_blobs FILE TABLE BLOBCOLUMN COLUMNS [ROWS [PREVIEW]]
 * (COLUMNS: the other columns, comma-separated, as SQL; ROWS 512 and PREVIEW 128 by default.)
 * With $BENCH_ELAPSED_FILE set, the nanoseconds of the work with the file open and its schema
 * read are written there (opening, reading the schema and closing left out: the dataset finds
 * its connection so). A checksum goes to stderr, so that no read can be optimised away. */
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static long long NowNs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static void ReportElapsed(long long ns) {
    const char* name = getenv("BENCH_ELAPSED_FILE");
    FILE* file = name != NULL && *name != 0 ? fopen(name, "w") : NULL;
    if (file != NULL) {
        fprintf(file, "%lld", ns);
        fclose(file);
    }
}

int main(int argc, char** argv) {
    if (argc < 5) {
        fprintf(stderr,
                "usage: bench_sqlite_c_blobs FILE TABLE BLOBCOLUMN COLUMNS [ROWS [PREVIEW]]\n");
        return 2;
    }
    const char* table = argv[2];
    const char* column = argv[3];
    const int limit = argc > 5 ? atoi(argv[5]) : 512;
    const int preview = argc > 6 ? atoi(argv[6]) : 128;
    unsigned char* first = malloc(preview > 0 ? (size_t)preview : 1);
    sqlite3* db = NULL;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, NULL) !=
        SQLITE_OK) {
        fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        return 1;
    }
    /* The engine reads the schema with the first statement that names a table; a program's
     * connection has done so before a table is opened (its tree lists the file's objects). */
    if (sqlite3_exec(db, "select name from sqlite_schema limit 0", NULL, NULL, NULL) != SQLITE_OK) {
        fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        return 1;
    }
    const long long start = NowNs();
    char* sql = sqlite3_mprintf("select rowid, %s from \"%w\" order by rowid limit %d", argv[4],
                                table, limit);
    sqlite3_stmt* stmt = NULL;
    const int prepared = sqlite3_prepare_v2(db, sql, -1, &stmt, NULL);
    sqlite3_free(sql);
    if (prepared != SQLITE_OK) {
        fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        return 1;
    }
    const int columns = sqlite3_column_count(stmt);
    sqlite3_blob* blob = NULL;
    unsigned long long sum = 0;
    long long rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++rows;
        const sqlite3_int64 rowid = sqlite3_column_int64(stmt, 0);
        for (int i = 1; i < columns; ++i)
            sum += (unsigned long long)sqlite3_column_bytes(stmt, i);
        int rc = blob != NULL ? sqlite3_blob_reopen(blob, rowid)
                              : sqlite3_blob_open(db, "main", table, column, rowid, 0, &blob);
        if (rc != SQLITE_OK) {
            /* A NULL (or a number) has no handle: the next row opens a new one. */
            sqlite3_blob_close(blob);
            blob = NULL;
            continue;
        }
        const int size = sqlite3_blob_bytes(blob);
        const int n = size < preview ? size : preview;
        if (n > 0 && sqlite3_blob_read(blob, first, n, 0) == SQLITE_OK)
            sum += first[0];
        sum += (unsigned long long)size;
    }
    sqlite3_blob_close(blob);
    sqlite3_finalize(stmt);
    ReportElapsed(NowNs() - start);
    sqlite3_close(db);
    fprintf(stderr, "%lld rows, checksum %llu\n", rows, sum);
    free(first);
    return 0;
}
