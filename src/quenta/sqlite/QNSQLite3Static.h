#pragma once

// The page codec of the linked engine: enciphered database files.
//
// Every page of an enciphered file (page 1 included, no reserved bytes) is the plain page
// XOR the RC4 keystream of the database key, restarting at every page. The RC4 key is the
// first 16 bytes of the SHA-1 of the key bytes. Rollback-journal copies of pages are
// enciphered the same way, with the key the file had when the journal was written, and
// their checksums are those of the enciphered bytes. Statement journals and other
// temporary files are enciphered under a random key of their own.
//
// The engine has no pager codec hooks, so the codec is a VFS that sits under each
// connection opened through tavrel_sqlite3_open, _open16 or _open_v2 (the engine binding
// opens the linked engine's handles that way). Only such connections can be keyed.
// Memory-mapped I/O is off for them, and WAL journal mode is refused on enciphered files.

struct sqlite3;

extern "C" {

// sqlite3_open_v2 through the codec (zVfs names the VFS beneath it, null for the default).
// As with the engine, a handle may come back on failure and must then be closed.
int tavrel_sqlite3_open_v2(const char* filename, sqlite3** ppDb, int flags, const char* zVfs);
// sqlite3_open and sqlite3_open16 through the codec (read-write, created when missing; a
// new database opened by the UTF-16 name defaults to UTF-16 text, as with the engine).
int tavrel_sqlite3_open(const char* filename, sqlite3** ppDb);
int tavrel_sqlite3_open16(const void* filename, sqlite3** ppDb);

// The engine's own library does not export these two names (its codec hooks are gone).
// Sets the key of the main database of a connection opened through the codec, before its
// first read. No key bytes: the file is read plain.
int sqlite3_key(sqlite3* db, const void* pKey, int nKey);

// Re-enciphers every page of the main database with a new key (no key bytes: plain) in one
// journaled step; on failure the file and the key stay as they were.
int sqlite3_rekey(sqlite3* db, const void* pKey, int nKey);

// ATTACH zFile AS zSchema with its own key. Without key bytes (and for plain ATTACH
// statements) an attached file takes the main database's key.
int tavrel_sqlite3_attach(sqlite3* db, const char* zFile, const char* zSchema, const void* pKey,
                          int nKey);

} // extern "C"
