/* A library that a hostile database file names: loading it at all, before any entry point is
   looked up, writes a marker file (the path in TAVREL_MARKER_FILE) from its constructor. It has
   no entry point, so the engine unloads it again after a load and a later load writes anew. */

#include <stdio.h>
#include <stdlib.h>

__attribute__((constructor)) static void tavrel_leave_marker(void) {
    const char* path = getenv("TAVREL_MARKER_FILE");
    if (!path || !*path)
        return;
    FILE* marker = fopen(path, "w");
    if (!marker)
        return;
    fputs("loaded\n", marker);
    fclose(marker);
}
