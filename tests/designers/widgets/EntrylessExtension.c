/* A library that is no extension: it exports no entry point SQLite would call. */
__attribute__((visibility("default"))) int entryless_answer(void) {
    return 42;
}
