/* Runs an SQL script with the SQLite C API and nothing else: each statement compiled where the
 * one before ended (sqlite3_prepare_v2's tail), stepped to its end and finalized. The engine's
 * own cost for a script, to set beside a batch that runs the same statements.
 * Usage: bench_sqlite_c_script DB SCRIPT
 * Only the statements are timed (the script is read and DB opened before, DB closed after), as
 * a batch finds its text in the editor and its database open; with $BENCH_ELAPSED_FILE set,
 * the nanoseconds are written there. */
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static long long NowNs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static char* ReadFile(const char* name) {
    FILE* file = fopen(name, "rb");
    if (file == NULL || fseek(file, 0, SEEK_END) != 0)
        return NULL;
    const long size = ftell(file);
    char* text = size >= 0 ? malloc((size_t)size + 1) : NULL;
    if (text == NULL || fseek(file, 0, SEEK_SET) != 0 ||
        fread(text, 1, (size_t)size, file) != (size_t)size) {
        fclose(file);
        free(text);
        return NULL;
    }
    fclose(file);
    text[size] = 0;
    return text;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: bench_sqlite_c_script DB SCRIPT\n");
        return 2;
    }
    char* text = ReadFile(argv[2]);
    if (text == NULL) {
        fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    sqlite3* db = NULL;
    if (sqlite3_open(argv[1], &db) != SQLITE_OK) {
        fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        return 1;
    }
    const long long start = NowNs();
    long long statements = 0;
    const char* next = text;
    while (*next != 0) {
        sqlite3_stmt* stmt = NULL;
        const char* tail = NULL;
        if (sqlite3_prepare_v2(db, next, -1, &stmt, &tail) != SQLITE_OK) {
            fprintf(stderr, "%s\n", sqlite3_errmsg(db));
            return 1;
        }
        if (stmt != NULL) {
            int rc;
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            }
            sqlite3_finalize(stmt);
            if (rc != SQLITE_DONE) {
                fprintf(stderr, "%s\n", sqlite3_errmsg(db));
                return 1;
            }
            ++statements;
        }
        if (tail == NULL || tail == next)
            break;
        next = tail;
    }
    const long long elapsed = NowNs() - start;
    sqlite3_close(db);
    const char* name = getenv("BENCH_ELAPSED_FILE");
    FILE* file = name != NULL && *name != 0 ? fopen(name, "w") : NULL;
    if (file != NULL) {
        fprintf(file, "%lld", elapsed);
        fclose(file);
    }
    fprintf(stderr, "%lld statements in %.1f ms\n", statements, (double)elapsed / 1e6);
    free(text);
    return 0;
}
