/* Reads every value of a query with the SQLite C API and nothing else: sqlite3_step, then the
 * sqlite3_column_* read of each column by its storage class. No output but a checksum on
 * stderr, so the reads cannot be optimised away.
 * Usage: bench_sqlite_c_loop FILE [SQL [LAST | first N | tail N]]
 * With LAST, only the last LAST rows of SQL are read, the fastest way the engine has for a
 * result without a key: its rows counted, then the statement started past all but the last
 * LAST rows with OFFSET (the skipped rows' columns are never computed).
 * With "first N", only the first N rows are read (the statement is not run to its end).
 * With "tail N", the rows are counted before the clock starts (as a result counted when it
 * opened knows them) and only the OFFSET pass to the last N rows is timed.
 * With $C_LOOP_VALUES set, each value is read through its value object (sqlite3_column_value,
 * then sqlite3_value_*): one look-up of the column per value instead of one per call.
 * With $BENCH_ELAPSED_FILE set, the nanoseconds from opening the file to closing it are
 * written there (the work without the process's start and end). */
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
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

/* Adds one value to the checksum by its storage class, read with the given calls (a macro, so
 * both ways of reading compile to straight calls with nothing between). */
#define SUM_VALUE(sum, type, int64, dbl, text, blob, bytes)                                        \
    switch (type) {                                                                                \
    case SQLITE_INTEGER:                                                                           \
        sum += (unsigned long long)(int64);                                                        \
        break;                                                                                     \
    case SQLITE_FLOAT:                                                                             \
        sum += (unsigned long long)(long long)(dbl);                                               \
        break;                                                                                     \
    case SQLITE_TEXT:                                                                              \
        sum += (unsigned long long)((text)[0]) + (unsigned long long)(bytes);                      \
        break;                                                                                     \
    case SQLITE_BLOB: {                                                                            \
        const unsigned char* b = (blob);                                                           \
        const int n = (bytes);                                                                     \
        sum += (unsigned long long)n + (n > 0 ? b[0] : 0);                                         \
        break;                                                                                     \
    }                                                                                              \
    default:                                                                                       \
        break;                                                                                     \
    }

/* The rows of sql, counted by the engine; -1 on failure. */
static long long CountRows(sqlite3* db, const char* sql) {
    char* count = sqlite3_mprintf("select count(*) from (%s\n)", sql);
    sqlite3_stmt* stmt = NULL;
    long long rows = -1;
    if (sqlite3_prepare_v2(db, count, -1, &stmt, NULL) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        rows = sqlite3_column_int64(stmt, 0);
    else
        fprintf(stderr, "%s\n", sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    sqlite3_free(count);
    return rows;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: bench_sqlite_c_loop FILE [SQL [LAST | first N | tail N]]\n");
        return 2;
    }
    const char* sql = argc > 2 ? argv[2] : "select * from t";
    const int first = argc > 4 && strcmp(argv[3], "first") == 0;
    const int counted = argc > 4 && strcmp(argv[3], "tail") == 0;
    const long long limit = first ? atoll(argv[4]) : -1;
    const long long last = counted ? atoll(argv[4]) : argc == 4 ? atoll(argv[3]) : -1;
    long long start = NowNs();
    sqlite3* db = NULL;
    sqlite3_stmt* stmt = NULL;
    /* One thread, as the dataset's own connection: no lock is taken on every call. */
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, NULL) !=
        SQLITE_OK) {
        fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        return 1;
    }
    if (last >= 0) {
        const long long rows = CountRows(db, sql);
        if (rows < 0)
            return 1;
        if (counted)
            start = NowNs();
        char* tail = sqlite3_mprintf("select * from (%s\n) limit -1 offset %lld", sql,
                                     rows > last ? rows - last : 0);
        const int rc = sqlite3_prepare_v2(db, tail, -1, &stmt, NULL);
        sqlite3_free(tail);
        if (rc != SQLITE_OK) {
            fprintf(stderr, "%s\n", sqlite3_errmsg(db));
            return 1;
        }
    } else if (sqlite3_prepare_v2(db, sql, -1, &stmt, NULL) != SQLITE_OK) {
        fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        return 1;
    }
    const int columns = sqlite3_column_count(stmt);
    unsigned long long sum = 0;
    long long rows = 0;
    if (getenv("C_LOOP_VALUES") == NULL) {
        while ((limit < 0 || rows < limit) && sqlite3_step(stmt) == SQLITE_ROW) {
            ++rows;
            for (int i = 0; i < columns; ++i)
                SUM_VALUE(sum, sqlite3_column_type(stmt, i), sqlite3_column_int64(stmt, i),
                          sqlite3_column_double(stmt, i), sqlite3_column_text(stmt, i),
                          sqlite3_column_blob(stmt, i), sqlite3_column_bytes(stmt, i));
        }
    } else {
        while ((limit < 0 || rows < limit) && sqlite3_step(stmt) == SQLITE_ROW) {
            ++rows;
            for (int i = 0; i < columns; ++i) {
                sqlite3_value* value = sqlite3_column_value(stmt, i);
                SUM_VALUE(sum, sqlite3_value_type(value), sqlite3_value_int64(value),
                          sqlite3_value_double(value), sqlite3_value_text(value),
                          sqlite3_value_blob(value), sqlite3_value_bytes(value));
            }
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    ReportElapsed(NowNs() - start);
    fprintf(stderr, "%lld rows, checksum %llu\n", rows, sum);
    return 0;
}
