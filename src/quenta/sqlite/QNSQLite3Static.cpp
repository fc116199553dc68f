#include "quenta/sqlite/QNSQLite3Static.h"

#include "platform/crypto/AesCtr.h"
#include "platform/crypto/Rc4.h"
#include "platform/crypto/Sha1.h"

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kMaxPageSize = 65536;
// The lock-byte page holds this file offset; the engine never reads or writes it.
constexpr sqlite3_int64 kPendingByte = 0x40000000;
constexpr char kProviderMissing[] = "Cryptographic provider not available";
constexpr char kWalRefused[] = "Cannot use WAL journal mode on an enciphered database";

// ---------------------------------------------------------------------------------------
// Keys

// The RC4 keystream of one page under a database key. The keystream restarts at every
// page and the page number does not enter the cipher, so one stream serves every page.
struct PageKey {
    unsigned char stream[kMaxPageSize];
    ~PageKey() { explicit_bzero(stream, sizeof stream); }
};
using KeyPtr = std::shared_ptr<const PageKey>;

enum class Derived { None, Key, ProviderFailure };

// The RC4 key is the first 16 bytes of the SHA-1 of the key bytes: what the Windows
// provider's CryptDeriveKey gives for RC4 with its default 128-bit length and no salt, so
// files written elsewhere in this format stay readable.
Derived DeriveKey(const void* key, int nKey, KeyPtr& out) {
    out.reset();
    if (!key || nKey <= 0)
        return Derived::None;
    Sha1Digest digest;
    if (!sha1(key, static_cast<std::size_t>(nKey), digest))
        return Derived::ProviderFailure;
    auto pageKey = std::make_shared<PageKey>();
    Rc4 rc4(digest.data(), 16);
    rc4.keystream(pageKey->stream, sizeof pageKey->stream);
    explicit_bzero(digest.data(), digest.size());
    out = std::move(pageKey);
    return Derived::Key;
}

void xorBytes(unsigned char* data, const unsigned char* stream, std::size_t length) {
    std::size_t n = 0;
    for (; n + 8 <= length; n += 8) {
        std::uint64_t a, b;
        std::memcpy(&a, data + n, 8);
        std::memcpy(&b, stream + n, 8);
        a ^= b;
        std::memcpy(data + n, &a, 8);
    }
    for (; n < length; ++n)
        data[n] ^= stream[n];
}

// XORs the page keystream into bytes that start `position` bytes into a page.
void xorPages(unsigned char* data, std::size_t length, std::size_t position, std::size_t pageSize,
              const PageKey& key) {
    while (length > 0) {
        const std::size_t chunk = std::min(length, pageSize - position);
        xorBytes(data, key.stream + position, chunk);
        data += chunk;
        length -= chunk;
        position = 0;
    }
}

bool isPageLength(int length) {
    return length >= 512 && length <= kMaxPageSize && (length & (length - 1)) == 0;
}

std::uint32_t get32(const void* p) {
    const auto* b = static_cast<const unsigned char*>(p);
    return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) |
           std::uint32_t(b[3]);
}

void put32(void* p, std::uint32_t v) {
    auto* b = static_cast<unsigned char*>(p);
    b[0] = static_cast<unsigned char>(v >> 24);
    b[1] = static_cast<unsigned char>(v >> 16);
    b[2] = static_cast<unsigned char>(v >> 8);
    b[3] = static_cast<unsigned char>(v);
}

// The bytes the engine's journal checksum adds up: every 200th byte, from the end of the page.
std::uint32_t checksumSamples(const unsigned char* page, int pageSize) {
    std::uint32_t sum = 0;
    for (int n = pageSize - 200; n > 0; n -= 200)
        sum += page[n];
    return sum;
}

std::uint32_t lockBytePage(int pageSize) {
    return static_cast<std::uint32_t>(kPendingByte / pageSize + 1);
}

// ---------------------------------------------------------------------------------------
// The VFS: one per connection, so that every file the connection opens (main database,
// attached databases, journals, temporary files) can find the connection's keys.

// One per database file of a connection: the key the file is enciphered with now, or none.
// Changed only under the connection's mutex, which the engine also holds around file I/O.
struct CodecRecord {
    KeyPtr key;
};

enum class FileKind { Database, Journal, Temporary, Other };

struct CodecVfs;

struct FileState {
    FileKind kind = FileKind::Other;
    CodecVfs* vfs = nullptr;
    sqlite3_file* real = nullptr;
    const char* name = nullptr;          // as given to xOpen; databases are found by it
    std::shared_ptr<CodecRecord> record; // databases and their rollback journals
    int pageSize = 0;                    // databases: the format's page size, once known
    std::vector<unsigned char> scratch;  // enciphered copies of written data
    // Rollback journals: the page record in progress (page number, page, checksum).
    sqlite3_int64 numberOffset = -1;
    std::uint32_t numberValue = 0;
    sqlite3_int64 checksumOffset = -1;
    std::uint32_t checksumDelta = 0;
    std::unique_ptr<AesCtr> scratchCipher; // temporary files
};

// What the engine allocates for a file: our part, then the underlying VFS's file.
struct CodecFile {
    sqlite3_file base;
    FileState* state;
};

sqlite3_file* realFileOf(sqlite3_file* file) {
    return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + sizeof(CodecFile));
}

FileState* stateOf(sqlite3_file* file) {
    return reinterpret_cast<CodecFile*>(file)->state;
}

struct CodecVfs {
    sqlite3_vfs base{};
    sqlite3_vfs* real = nullptr;
    std::string name;

    std::mutex mutex; // guards the members below
    bool openingMain = false;
    FileState* mainFile = nullptr;
    std::shared_ptr<CodecRecord> mainRecord = std::make_shared<CodecRecord>();
    std::vector<FileState*> databases;
    bool hasPendingKey = false; // the next attached database takes pendingKey
    KeyPtr pendingKey;
    int openFiles = 0;
    bool released = false; // the connection is gone
    // Set once enciphered data has been read through the connection: from then on its
    // temporary files may hold it (the engine copies pages into sorters, statement journals
    // and temporary tables), so they are enciphered too.
    std::atomic<bool> readKeyedData{false};

    // Whether any file of the connection is keyed or enciphered data has been read.
    bool keyed() const {
        if (readKeyedData.load(std::memory_order_relaxed) || mainRecord->key)
            return true;
        return std::any_of(databases.begin(), databases.end(),
                           [](const FileState* db) { return db->record && db->record->key; });
    }

    // The database whose rollback journal or WAL file this is.
    FileState* databaseOf(const char* fileName) {
        if (!fileName)
            return nullptr;
        const char* dbName = sqlite3_filename_database(fileName);
        for (FileState* db : databases)
            if (db->name == dbName)
                return db;
        for (FileState* db : databases)
            if (db->name && dbName && std::strcmp(db->name, dbName) == 0)
                return db;
        return nullptr;
    }
};

// Frees the VFS once the connection has gone and its last file is closed.
void releaseVfs(CodecVfs* vfs) {
    sqlite3_vfs_unregister(&vfs->base);
    bool destroy;
    {
        std::lock_guard lock(vfs->mutex);
        vfs->released = true;
        destroy = vfs->openFiles == 0;
    }
    if (destroy)
        delete vfs;
}

int validLength(sqlite3_file* real, int amount, sqlite3_int64 offset) {
    sqlite3_int64 size = 0;
    if (real->pMethods->xFileSize(real, &size) != SQLITE_OK)
        return 0;
    return static_cast<int>(std::clamp<sqlite3_int64>(size - offset, 0, amount));
}

int headerPageSize(unsigned char high, unsigned char low) {
    const int size = (high << 8) | (low << 16); // 1 stands for 65536
    return isPageLength(size) ? size : 0;
}

// The page size of a database file's format, which is what the keystream restarts on. It
// is learnt from page 1 whenever the engine reads or writes its header: the engine may move
// pages in pieces of another size (a VACUUM that changes the page size copies the new pages
// in pieces of the old size).
int formatPageSize(FileState* st, const PageKey& key, int amount, sqlite3_int64 offset) {
    if (st->pageSize)
        return st->pageSize;
    if (offset + amount <= 512) // inside page 1 whatever the page size
        return 512;
    unsigned char b[2];
    if (st->real->pMethods->xRead(st->real, b, 2, 16) == SQLITE_OK) {
        if (const int size = headerPageSize(b[0] ^ key.stream[16], b[1] ^ key.stream[17]))
            return st->pageSize = size;
    }
    if (isPageLength(amount) && offset % amount == 0)
        return amount;
    return 4096;
}

bool coversPageSize(int length, sqlite3_int64 offset) {
    return offset <= 16 && offset + length >= 18;
}

void cipherDatabase(FileState* st, const PageKey& key, unsigned char* data, int length, int amount,
                    sqlite3_int64 offset) {
    const int pageSize = formatPageSize(st, key, amount, offset);
    xorPages(data, static_cast<std::size_t>(length), static_cast<std::size_t>(offset % pageSize),
             static_cast<std::size_t>(pageSize), key);
}

void readDatabase(FileState* st, const PageKey& key, unsigned char* data, int length, int amount,
                  sqlite3_int64 offset) {
    if (coversPageSize(length, offset)) {
        const auto at = static_cast<std::size_t>(16 - offset);
        if (const int size =
                headerPageSize(data[at] ^ key.stream[16], data[at + 1] ^ key.stream[17]))
            st->pageSize = size;
    }
    cipherDatabase(st, key, data, length, amount, offset);
}

void writeDatabase(FileState* st, const PageKey& key, unsigned char* data, int amount,
                   sqlite3_int64 offset) {
    if (coversPageSize(amount, offset)) {
        const auto at = static_cast<std::size_t>(16 - offset);
        if (const int size = headerPageSize(data[at], data[at + 1]))
            st->pageSize = size;
    }
    cipherDatabase(st, key, data, amount, amount, offset);
}

const PageKey* keyOf(const FileState* st) {
    return st->record ? st->record->key.get() : nullptr;
}

void noteKeyedRead(FileState* st) {
    if (!st->vfs->readKeyedData.load(std::memory_order_relaxed))
        st->vfs->readKeyedData.store(true, std::memory_order_relaxed);
}

// Rollback journals. The engine writes a page record as three calls: the page number (4
// bytes), the page, the checksum (4 bytes), and reads them back in the same order. The page
// is enciphered with the file's key; the checksum on disk is that of the enciphered page,
// so the plain checksum the engine computes is shifted by the difference of the sampled
// bytes. Headers and the super-journal name stay plain. The super-journal record also
// starts with a page number, that of the lock-byte page, which no page record can have.
bool isJournalPage(const FileState* st, int amount, sqlite3_int64 offset) {
    return isPageLength(amount) && st->numberOffset >= 0 && offset == st->numberOffset + 4 &&
           st->numberValue != lockBytePage(amount);
}

int journalWrite(FileState* st, const void* data, int amount, sqlite3_int64 offset) {
    sqlite3_file* real = st->real;
    const PageKey* key = keyOf(st);
    if (!key)
        return real->pMethods->xWrite(real, data, amount, offset);
    if (amount == 4) {
        if (offset == st->checksumOffset) {
            unsigned char value[4];
            put32(value, get32(data) + st->checksumDelta);
            st->checksumOffset = -1;
            return real->pMethods->xWrite(real, value, 4, offset);
        }
        st->numberOffset = offset;
        st->numberValue = get32(data);
        st->checksumOffset = -1;
        return real->pMethods->xWrite(real, data, amount, offset);
    }
    if (isJournalPage(st, amount, offset)) {
        const auto* plain = static_cast<const unsigned char*>(data);
        st->scratch.assign(plain, plain + amount);
        xorPages(st->scratch.data(), static_cast<std::size_t>(amount), 0,
                 static_cast<std::size_t>(amount), *key);
        st->checksumDelta =
            checksumSamples(st->scratch.data(), amount) - checksumSamples(plain, amount);
        st->checksumOffset = offset + amount;
        st->numberOffset = -1;
        return real->pMethods->xWrite(real, st->scratch.data(), amount, offset);
    }
    st->numberOffset = -1;
    st->checksumOffset = -1;
    return real->pMethods->xWrite(real, data, amount, offset);
}

int journalRead(FileState* st, void* data, int amount, sqlite3_int64 offset) {
    sqlite3_file* real = st->real;
    const int rc = real->pMethods->xRead(real, data, amount, offset);
    const PageKey* key = keyOf(st);
    if (!key)
        return rc;
    noteKeyedRead(st);
    if (rc != SQLITE_OK) {
        st->numberOffset = -1;
        st->checksumOffset = -1;
        return rc;
    }
    if (amount == 4) {
        if (offset == st->checksumOffset) {
            put32(data, get32(data) - st->checksumDelta);
            st->checksumOffset = -1;
            return rc;
        }
        st->numberOffset = offset;
        st->numberValue = get32(data);
        st->checksumOffset = -1;
        return rc;
    }
    if (isJournalPage(st, amount, offset)) {
        auto* page = static_cast<unsigned char*>(data);
        const std::uint32_t enciphered = checksumSamples(page, amount);
        xorPages(page, static_cast<std::size_t>(amount), 0, static_cast<std::size_t>(amount), *key);
        st->checksumDelta = enciphered - checksumSamples(page, amount);
        st->checksumOffset = offset + amount;
        st->numberOffset = -1;
        return rc;
    }
    st->numberOffset = -1;
    st->checksumOffset = -1;
    return rc;
}

// --- io methods -------------------------------------------------------------------------

int codecClose(sqlite3_file* file) {
    FileState* st = stateOf(file);
    sqlite3_file* real = st->real;
    const int rc = real->pMethods->xClose(real);
    CodecVfs* vfs = st->vfs;
    bool destroy;
    {
        std::lock_guard lock(vfs->mutex);
        std::erase(vfs->databases, st);
        if (vfs->mainFile == st)
            vfs->mainFile = nullptr;
        --vfs->openFiles;
        destroy = vfs->released && vfs->openFiles == 0;
    }
    delete st;
    reinterpret_cast<CodecFile*>(file)->state = nullptr;
    if (destroy)
        delete vfs;
    return rc;
}

int codecRead(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset) {
    FileState* st = stateOf(file);
    sqlite3_file* real = st->real;
    switch (st->kind) {
    case FileKind::Journal:
        return journalRead(st, data, amount, offset);
    case FileKind::Database: {
        const int rc = real->pMethods->xRead(real, data, amount, offset);
        const PageKey* key = keyOf(st);
        if (!key || (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ))
            return rc;
        noteKeyedRead(st);
        // A short read leaves the missing bytes zero, as the engine expects.
        const int length = rc == SQLITE_OK ? amount : validLength(real, amount, offset);
        readDatabase(st, *key, static_cast<unsigned char*>(data), length, amount, offset);
        return rc;
    }
    case FileKind::Temporary: {
        const int rc = real->pMethods->xRead(real, data, amount, offset);
        if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ)
            return rc;
        const int length = rc == SQLITE_OK ? amount : validLength(real, amount, offset);
        if (!st->scratchCipher->apply(static_cast<unsigned char*>(data),
                                      static_cast<std::size_t>(length),
                                      static_cast<std::uint64_t>(offset)))
            return SQLITE_IOERR_READ;
        return rc;
    }
    case FileKind::Other:
        break;
    }
    return real->pMethods->xRead(real, data, amount, offset);
}

int codecWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    FileState* st = stateOf(file);
    sqlite3_file* real = st->real;
    switch (st->kind) {
    case FileKind::Journal:
        return journalWrite(st, data, amount, offset);
    case FileKind::Database: {
        const PageKey* key = keyOf(st);
        if (!key)
            break;
        // The engine's buffer is its cached page and must stay plain.
        const auto* plain = static_cast<const unsigned char*>(data);
        st->scratch.assign(plain, plain + amount);
        writeDatabase(st, *key, st->scratch.data(), amount, offset);
        return real->pMethods->xWrite(real, st->scratch.data(), amount, offset);
    }
    case FileKind::Temporary: {
        const auto* plain = static_cast<const unsigned char*>(data);
        st->scratch.assign(plain, plain + amount);
        if (!st->scratchCipher->apply(st->scratch.data(), static_cast<std::size_t>(amount),
                                      static_cast<std::uint64_t>(offset)))
            return SQLITE_IOERR_WRITE;
        return real->pMethods->xWrite(real, st->scratch.data(), amount, offset);
    }
    case FileKind::Other:
        break;
    }
    return real->pMethods->xWrite(real, data, amount, offset);
}

int codecTruncate(sqlite3_file* file, sqlite3_int64 size) {
    sqlite3_file* real = stateOf(file)->real;
    return real->pMethods->xTruncate(real, size);
}

int codecSync(sqlite3_file* file, int flags) {
    sqlite3_file* real = stateOf(file)->real;
    return real->pMethods->xSync(real, flags);
}

int codecFileSize(sqlite3_file* file, sqlite3_int64* size) {
    sqlite3_file* real = stateOf(file)->real;
    return real->pMethods->xFileSize(real, size);
}

int codecLock(sqlite3_file* file, int lock) {
    sqlite3_file* real = stateOf(file)->real;
    return real->pMethods->xLock(real, lock);
}

int codecUnlock(sqlite3_file* file, int lock) {
    sqlite3_file* real = stateOf(file)->real;
    return real->pMethods->xUnlock(real, lock);
}

int codecCheckReservedLock(sqlite3_file* file, int* result) {
    sqlite3_file* real = stateOf(file)->real;
    return real->pMethods->xCheckReservedLock(real, result);
}

// A WAL file would hold plain pages. The engine hands "PRAGMA journal_mode=wal" without a
// schema name to the main database only while it applies to every attached one, so the
// main file refuses it whenever any database of the connection is enciphered.
bool walRefused(FileState* st) {
    if (keyOf(st))
        return true;
    CodecVfs* vfs = st->vfs;
    std::lock_guard lock(vfs->mutex);
    if (vfs->mainFile != st)
        return false;
    return std::any_of(vfs->databases.begin(), vfs->databases.end(),
                       [](const FileState* db) { return keyOf(db) != nullptr; });
}

int codecFileControl(sqlite3_file* file, int op, void* arg) {
    FileState* st = stateOf(file);
    sqlite3_file* real = st->real;
    if (op == SQLITE_FCNTL_MMAP_SIZE) {
        // Mapped pages would bypass the cipher: mapping stays off.
        sqlite3_int64 none = 0;
        real->pMethods->xFileControl(real, op, &none);
        *static_cast<sqlite3_int64*>(arg) = 0;
        return SQLITE_OK;
    }
    if (op == SQLITE_FCNTL_PRAGMA && st->kind == FileKind::Database) {
        auto** args = static_cast<char**>(arg);
        if (args[1] && args[2] && sqlite3_stricmp(args[1], "journal_mode") == 0 &&
            sqlite3_stricmp(args[2], "wal") == 0 && walRefused(st)) {
            args[0] = sqlite3_mprintf("%s", kWalRefused);
            return SQLITE_ERROR;
        }
    }
    return real->pMethods->xFileControl(real, op, arg);
}

int codecSectorSize(sqlite3_file* file) {
    sqlite3_file* real = stateOf(file)->real;
    return real->pMethods->xSectorSize(real);
}

int codecDeviceCharacteristics(sqlite3_file* file) {
    sqlite3_file* real = stateOf(file)->real;
    return real->pMethods->xDeviceCharacteristics(real);
}

int codecShmMap(sqlite3_file* file, int page, int pageSize, int extend, void volatile** p) {
    sqlite3_file* real = stateOf(file)->real;
    if (real->pMethods->iVersion < 2 || !real->pMethods->xShmMap)
        return SQLITE_IOERR_SHMMAP;
    return real->pMethods->xShmMap(real, page, pageSize, extend, p);
}

int codecShmLock(sqlite3_file* file, int offset, int n, int flags) {
    sqlite3_file* real = stateOf(file)->real;
    if (real->pMethods->iVersion < 2 || !real->pMethods->xShmLock)
        return SQLITE_IOERR_SHMLOCK;
    return real->pMethods->xShmLock(real, offset, n, flags);
}

void codecShmBarrier(sqlite3_file* file) {
    sqlite3_file* real = stateOf(file)->real;
    if (real->pMethods->iVersion >= 2 && real->pMethods->xShmBarrier)
        real->pMethods->xShmBarrier(real);
}

int codecShmUnmap(sqlite3_file* file, int deleteFlag) {
    sqlite3_file* real = stateOf(file)->real;
    if (real->pMethods->iVersion < 2 || !real->pMethods->xShmUnmap)
        return SQLITE_OK;
    return real->pMethods->xShmUnmap(real, deleteFlag);
}

// No mapped pages: the engine falls back to xRead.
int codecFetch(sqlite3_file*, sqlite3_int64, int, void** p) {
    *p = nullptr;
    return SQLITE_OK;
}

int codecUnfetch(sqlite3_file*, sqlite3_int64, void*) {
    return SQLITE_OK;
}

const sqlite3_io_methods kCodecMethods = {
    3,
    codecClose,
    codecRead,
    codecWrite,
    codecTruncate,
    codecSync,
    codecFileSize,
    codecLock,
    codecUnlock,
    codecCheckReservedLock,
    codecFileControl,
    codecSectorSize,
    codecDeviceCharacteristics,
    codecShmMap,
    codecShmLock,
    codecShmBarrier,
    codecShmUnmap,
    codecFetch,
    codecUnfetch,
};

// --- vfs methods ------------------------------------------------------------------------

CodecVfs* codecVfsOf(sqlite3_vfs* vfs) {
    return static_cast<CodecVfs*>(vfs->pAppData);
}
sqlite3_vfs* realVfsOf(sqlite3_vfs* vfs) {
    return codecVfsOf(vfs)->real;
}

int codecOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags,
              int* outFlags) {
    CodecVfs* cv = codecVfsOf(vfs);
    auto* cf = reinterpret_cast<CodecFile*>(file);
    cf->base.pMethods = nullptr;
    cf->state = nullptr;
    sqlite3_file* real = realFileOf(file);

    auto st = std::make_unique<FileState>();
    st->vfs = cv;
    st->real = real;
    st->name = name;
    bool isMain = false;
    {
        std::lock_guard lock(cv->mutex);
        if (flags & SQLITE_OPEN_MAIN_DB) {
            st->kind = FileKind::Database;
            if (cv->openingMain && !cv->mainFile) {
                isMain = true;
                st->record = cv->mainRecord;
            } else {
                // An attached file: its own key when one was given, else the main key.
                st->record = std::make_shared<CodecRecord>();
                st->record->key = cv->hasPendingKey ? cv->pendingKey : cv->mainRecord->key;
                cv->hasPendingKey = false;
                cv->pendingKey.reset();
            }
        } else if (flags & SQLITE_OPEN_MAIN_JOURNAL) {
            st->kind = FileKind::Journal;
            if (FileState* db = cv->databaseOf(name))
                st->record = db->record;
        } else if (flags & SQLITE_OPEN_WAL) {
            FileState* db = cv->databaseOf(name);
            if (db && keyOf(db))
                return SQLITE_CANTOPEN;
        } else if (flags & SQLITE_OPEN_TEMP_DB) {
            // Lives as long as the connection: whatever it reads later may land in it.
            st->kind = FileKind::Temporary;
        } else if (flags &
                   (SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_TRANSIENT_DB | SQLITE_OPEN_SUBJOURNAL)) {
            // A sorter's spill, a transient table or a statement journal: enciphered once
            // the connection holds enciphered data; until then what it holds is plain on
            // disk already, and a large sort or GROUP BY is spared the cipher.
            if (cv->keyed())
                st->kind = FileKind::Temporary;
        }
    }
    if (st->kind == FileKind::Temporary) {
        st->scratchCipher = std::make_unique<AesCtr>();
        if (!st->scratchCipher->valid())
            return SQLITE_CANTOPEN;
    }

    const int rc = cv->real->xOpen(cv->real, name, real, flags, outFlags);
    if (rc != SQLITE_OK) {
        if (real->pMethods)
            real->pMethods->xClose(real);
        return rc;
    }
    {
        std::lock_guard lock(cv->mutex);
        if (st->kind == FileKind::Database)
            cv->databases.push_back(st.get());
        if (isMain)
            cv->mainFile = st.get();
        ++cv->openFiles;
    }
    cf->state = st.release();
    cf->base.pMethods = &kCodecMethods;
    return SQLITE_OK;
}

int vfsDelete(sqlite3_vfs* vfs, const char* name, int syncDir) {
    sqlite3_vfs* real = realVfsOf(vfs);
    return real->xDelete(real, name, syncDir);
}

int vfsAccess(sqlite3_vfs* vfs, const char* name, int flags, int* result) {
    sqlite3_vfs* real = realVfsOf(vfs);
    return real->xAccess(real, name, flags, result);
}

int vfsFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
    sqlite3_vfs* real = realVfsOf(vfs);
    return real->xFullPathname(real, name, size, out);
}

// A library loaded through the VFS holds it like an open file: the engine closes a
// connection's extension libraries after it dropped the connection's functions, that is
// after the connection's own hold on the VFS is gone.
void* vfsDlOpen(sqlite3_vfs* vfs, const char* name) {
    sqlite3_vfs* real = realVfsOf(vfs);
    void* handle = real->xDlOpen(real, name);
    if (handle) {
        CodecVfs* cv = codecVfsOf(vfs);
        std::lock_guard lock(cv->mutex);
        ++cv->openFiles;
    }
    return handle;
}

void vfsDlError(sqlite3_vfs* vfs, int size, char* message) {
    sqlite3_vfs* real = realVfsOf(vfs);
    real->xDlError(real, size, message);
}

void (*vfsDlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
    sqlite3_vfs* real = realVfsOf(vfs);
    return real->xDlSym(real, handle, symbol);
}

void vfsDlClose(sqlite3_vfs* vfs, void* handle) {
    sqlite3_vfs* real = realVfsOf(vfs);
    real->xDlClose(real, handle);
    CodecVfs* cv = codecVfsOf(vfs);
    bool destroy;
    {
        std::lock_guard lock(cv->mutex);
        --cv->openFiles;
        destroy = cv->released && cv->openFiles == 0;
    }
    if (destroy)
        delete cv;
}

int vfsRandomness(sqlite3_vfs* vfs, int size, char* out) {
    sqlite3_vfs* real = realVfsOf(vfs);
    return real->xRandomness(real, size, out);
}

int vfsSleep(sqlite3_vfs* vfs, int microseconds) {
    sqlite3_vfs* real = realVfsOf(vfs);
    return real->xSleep(real, microseconds);
}

int vfsCurrentTime(sqlite3_vfs* vfs, double* now) {
    sqlite3_vfs* real = realVfsOf(vfs);
    return real->xCurrentTime(real, now);
}

int vfsGetLastError(sqlite3_vfs* vfs, int size, char* message) {
    sqlite3_vfs* real = realVfsOf(vfs);
    return real->xGetLastError ? real->xGetLastError(real, size, message) : 0;
}

int vfsCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* now) {
    sqlite3_vfs* real = realVfsOf(vfs);
    return real->xCurrentTimeInt64(real, now);
}

int vfsSetSystemCall(sqlite3_vfs* vfs, const char* name, sqlite3_syscall_ptr call) {
    sqlite3_vfs* real = realVfsOf(vfs);
    return real->xSetSystemCall(real, name, call);
}

sqlite3_syscall_ptr vfsGetSystemCall(sqlite3_vfs* vfs, const char* name) {
    sqlite3_vfs* real = realVfsOf(vfs);
    return real->xGetSystemCall(real, name);
}

const char* vfsNextSystemCall(sqlite3_vfs* vfs, const char* name) {
    sqlite3_vfs* real = realVfsOf(vfs);
    return real->xNextSystemCall(real, name);
}

CodecVfs* createVfs(sqlite3_vfs* real) {
    static std::atomic<unsigned> counter{0};
    auto* cv = new CodecVfs;
    cv->real = real;
    cv->name = "tavrel-codec-" + std::to_string(++counter);
    sqlite3_vfs& v = cv->base;
    v.iVersion = std::min(real->iVersion, 3);
    v.szOsFile = static_cast<int>(sizeof(CodecFile)) + real->szOsFile;
    v.mxPathname = real->mxPathname;
    v.zName = cv->name.c_str();
    v.pAppData = cv;
    v.xOpen = codecOpen;
    v.xDelete = vfsDelete;
    v.xAccess = vfsAccess;
    v.xFullPathname = vfsFullPathname;
    v.xDlOpen = vfsDlOpen;
    v.xDlError = vfsDlError;
    v.xDlSym = vfsDlSym;
    v.xDlClose = vfsDlClose;
    v.xRandomness = vfsRandomness;
    v.xSleep = vfsSleep;
    v.xCurrentTime = vfsCurrentTime;
    v.xGetLastError = vfsGetLastError;
    if (v.iVersion >= 2)
        v.xCurrentTimeInt64 = vfsCurrentTimeInt64;
    if (v.iVersion >= 3) {
        v.xSetSystemCall = vfsSetSystemCall;
        v.xGetSystemCall = vfsGetSystemCall;
        v.xNextSystemCall = vfsNextSystemCall;
    }
    return cv;
}

// ---------------------------------------------------------------------------------------
// Connection-level helpers

constexpr char kCodecFunction[] = "tavrel_codec";

// The connection's hold on its VFS (dropped when the connection is finally closed) and the
// way the codec reports its own failures through the connection's error state.
void codecFunction(sqlite3_context* context, int, sqlite3_value** argv) {
    const auto* message = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    sqlite3_result_error(context, message ? message : "", -1);
    const int code = sqlite3_value_int(argv[0]);
    sqlite3_result_error_code(context, code == SQLITE_OK ? SQLITE_ERROR : code);
}

void codecFunctionDestroy(void* vfs) {
    releaseVfs(static_cast<CodecVfs*>(vfs));
}

void setError(sqlite3* db, int code, const std::string& message) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT tavrel_codec(?1, ?2)", -1, &stmt, nullptr) == SQLITE_OK) {
        sqlite3_bind_int(stmt, 1, code);
        sqlite3_bind_text(stmt, 2, message.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(stmt);
    }
    sqlite3_finalize(stmt);
}

CodecVfs* codecOf(sqlite3* db) {
    sqlite3_vfs* vfs = nullptr;
    if (!db || sqlite3_file_control(db, "main", SQLITE_FCNTL_VFS_POINTER, &vfs) != SQLITE_OK ||
        !vfs || vfs->xOpen != codecOpen)
        return nullptr;
    return codecVfsOf(vfs);
}

class DbLock {
public:
    explicit DbLock(sqlite3* db) : mutex_(sqlite3_db_mutex(db)) { sqlite3_mutex_enter(mutex_); }
    ~DbLock() { sqlite3_mutex_leave(mutex_); }
    DbLock(const DbLock&) = delete;
    DbLock& operator=(const DbLock&) = delete;

private:
    sqlite3_mutex* mutex_;
};

int exec(sqlite3* db, const std::string& sql) {
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

int queryValue(sqlite3* db, const char* sql, std::string* text, sqlite3_int64* number) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            if (text) {
                const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
                *text = value ? value : "";
            }
            if (number)
                *number = sqlite3_column_int64(stmt, 0);
            rc = SQLITE_OK;
        } else if (rc == SQLITE_DONE) {
            rc = SQLITE_ERROR;
        }
    }
    const int finalized = sqlite3_finalize(stmt);
    return rc == SQLITE_OK ? finalized : rc;
}

// Attaches the key to the main database of a connection.
int sqlite3CodecAttach(CodecVfs* vfs, sqlite3* db, const void* key, int nKey) {
    KeyPtr derived;
    switch (DeriveKey(key, nKey, derived)) {
    case Derived::ProviderFailure:
        setError(db, SQLITE_ERROR, kProviderMissing);
        return SQLITE_ERROR;
    case Derived::None:
        return SQLITE_OK;
    case Derived::Key:
        break;
    }
    std::lock_guard lock(vfs->mutex);
    vfs->mainRecord->key = std::move(derived);
    return SQLITE_OK;
}

// ---------------------------------------------------------------------------------------
// Re-keying. Every page from 1 to the page count, except the lock-byte page, is rewritten
// with the new key under the connection's exclusive lock. The engine cannot be asked to
// mark pages dirty, so the codec journals the pages itself, in the engine's rollback-journal
// format and under the journal name the engine looks for: a crash at any point leaves a hot
// journal that the engine plays back at the next open, restoring the file under the old key.

constexpr unsigned char kJournalMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
constexpr int kJournalSector = 512;
// The unix VFS moves at most 128 KiB in one call.
constexpr int kChunkBytes = 1 << 16;

class JournalFile {
public:
    JournalFile(sqlite3_vfs* vfs, const char* name) : vfs_(vfs), name_(name) {}
    ~JournalFile() { close(); }
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;

    int open() {
        file_ = static_cast<sqlite3_file*>(sqlite3_malloc(vfs_->szOsFile));
        if (!file_)
            return SQLITE_NOMEM;
        std::memset(file_, 0, static_cast<std::size_t>(vfs_->szOsFile));
        int outFlags = 0;
        const int rc = vfs_->xOpen(
            vfs_, name_, file_,
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MAIN_JOURNAL, &outFlags);
        if (rc != SQLITE_OK) {
            close();
            return rc;
        }
        return file_->pMethods->xTruncate(file_, 0);
    }
    int write(const void* data, int amount, sqlite3_int64 offset) {
        return file_->pMethods->xWrite(file_, data, amount, offset);
    }
    int read(void* data, int amount, sqlite3_int64 offset) {
        return file_->pMethods->xRead(file_, data, amount, offset);
    }
    int sync() { return file_->pMethods->xSync(file_, SQLITE_SYNC_NORMAL); }
    void close() {
        if (file_) {
            if (file_->pMethods)
                file_->pMethods->xClose(file_);
            sqlite3_free(file_);
            file_ = nullptr;
        }
    }
    // The commit point of a re-key.
    int remove() {
        close();
        return vfs_->xDelete(vfs_, name_, 0);
    }

private:
    sqlite3_vfs* vfs_;
    const char* name_;
    sqlite3_file* file_ = nullptr;
};

class PageRewriter {
public:
    PageRewriter(sqlite3_vfs* vfs, FileState* database, int pageSize, sqlite3_int64 pageCount)
        : db_(database->real), journal_(vfs, sqlite3_filename_journal(database->name)),
          pageSize_(pageSize), pageCount_(pageCount), lockPage_(lockBytePage(pageSize)) {}

    int run(const PageKey* oldKey, const PageKey* newKey) {
        sqlite3_int64 size = 0;
        int rc = db_->pMethods->xFileSize(db_, &size);
        if (rc != SQLITE_OK)
            return rc;
        pages_ = std::min<sqlite3_int64>(pageCount_, size / pageSize_);
        if (pages_ <= 0)
            return SQLITE_OK;
        mask_.assign(static_cast<std::size_t>(pageSize_), 0);
        if (oldKey)
            xorBytes(mask_.data(), oldKey->stream, mask_.size());
        if (newKey)
            xorBytes(mask_.data(), newKey->stream, mask_.size());

        if ((rc = journal_.open()) != SQLITE_OK)
            return rc;
        if ((rc = writeJournal()) != SQLITE_OK) {
            journal_.remove();
            return rc;
        }
        if ((rc = rewriteDatabase()) != SQLITE_OK) {
            restore();
            return rc;
        }
        // Until the journal is gone a crash plays the old pages back, so a failed delete
        // leaves the old key in force.
        return journal_.remove();
    }

private:
    sqlite3_int64 offsetOf(sqlite3_int64 page) const { return (page - 1) * pageSize_; }

    int writeJournal() {
        unsigned char header[kJournalSector] = {};
        std::uint32_t nonce = 0;
        sqlite3_randomness(sizeof nonce, &nonce);
        std::memcpy(header, kJournalMagic, sizeof kJournalMagic);
        put32(header + 8, 0); // no records until they are all on disk
        put32(header + 12, nonce);
        put32(header + 16, static_cast<std::uint32_t>(pageCount_));
        put32(header + 20, kJournalSector);
        put32(header + 24, static_cast<std::uint32_t>(pageSize_));
        int rc = journal_.write(header, kJournalSector, 0);

        const int recordSize = pageSize_ + 8;
        const int perChunk = std::max(1, kChunkBytes / recordSize);
        std::vector<unsigned char> buffer(static_cast<std::size_t>(perChunk) * recordSize);
        sqlite3_int64 offset = kJournalSector;
        std::uint32_t records = 0;
        int used = 0;
        for (sqlite3_int64 page = 1; rc == SQLITE_OK && page <= pages_; ++page) {
            if (page == lockPage_)
                continue;
            unsigned char* record = buffer.data() + static_cast<std::size_t>(used) * recordSize;
            put32(record, static_cast<std::uint32_t>(page));
            rc = db_->pMethods->xRead(db_, record + 4, pageSize_, offsetOf(page));
            if (rc != SQLITE_OK)
                break;
            // The stored page is enciphered with the old key, as the format wants.
            put32(record + 4 + pageSize_, nonce + checksumSamples(record + 4, pageSize_));
            ++records;
            if (++used == perChunk) {
                rc = journal_.write(buffer.data(), used * recordSize, offset);
                offset += static_cast<sqlite3_int64>(used) * recordSize;
                used = 0;
            }
        }
        if (rc == SQLITE_OK && used > 0)
            rc = journal_.write(buffer.data(), used * recordSize, offset);
        if (rc == SQLITE_OK)
            rc = journal_.sync();
        if (rc == SQLITE_OK) {
            unsigned char count[4];
            put32(count, records);
            rc = journal_.write(count, 4, 8);
        }
        if (rc == SQLITE_OK)
            rc = journal_.sync();
        return rc;
    }

    int rewriteDatabase() {
        const int perRun = std::max(1, kChunkBytes / pageSize_);
        std::vector<unsigned char> buffer(static_cast<std::size_t>(perRun) * pageSize_);
        sqlite3_int64 page = 1;
        while (page <= pages_) {
            if (page == lockPage_) {
                ++page;
                continue;
            }
            sqlite3_int64 end = std::min<sqlite3_int64>(page + perRun, pages_ + 1);
            if (page < lockPage_ && lockPage_ < end)
                end = lockPage_;
            const int bytes = static_cast<int>((end - page) * pageSize_);
            int rc = db_->pMethods->xRead(db_, buffer.data(), bytes, offsetOf(page));
            if (rc != SQLITE_OK)
                return rc;
            for (int n = 0; n < bytes; n += pageSize_)
                xorBytes(buffer.data() + n, mask_.data(), static_cast<std::size_t>(pageSize_));
            rc = db_->pMethods->xWrite(db_, buffer.data(), bytes, offsetOf(page));
            if (rc != SQLITE_OK)
                return rc;
            page = end;
        }
        return db_->pMethods->xSync(db_, SQLITE_SYNC_NORMAL);
    }

    // Copies the journaled pages back. When that fails too, the journal stays hot and the
    // engine plays it back before the file is read again.
    void restore() {
        const int recordSize = pageSize_ + 8;
        std::vector<unsigned char> record(static_cast<std::size_t>(recordSize));
        sqlite3_int64 offset = kJournalSector;
        for (sqlite3_int64 page = 1; page <= pages_; ++page) {
            if (page == lockPage_)
                continue;
            if (journal_.read(record.data(), recordSize, offset) != SQLITE_OK)
                return;
            offset += recordSize;
            if (db_->pMethods->xWrite(db_, record.data() + 4, pageSize_,
                                      offsetOf(get32(record.data()))) != SQLITE_OK)
                return;
        }
        if (db_->pMethods->xSync(db_, SQLITE_SYNC_NORMAL) == SQLITE_OK)
            journal_.remove();
    }

    sqlite3_file* db_;
    JournalFile journal_;
    int pageSize_;
    sqlite3_int64 pageCount_;
    sqlite3_int64 lockPage_;
    sqlite3_int64 pages_ = 0;
    std::vector<unsigned char> mask_;
};

int sqlite3Rekey(CodecVfs* vfs, sqlite3* db, const KeyPtr& oldKey, const KeyPtr& newKey) {
    // A journal file kept open by the engine (persist or truncate mode) must not be
    // rewritten behind its back.
    std::string mode;
    queryValue(db, "PRAGMA main.journal_mode", &mode, nullptr);
    const bool switchMode = mode == "persist" || mode == "truncate";
    if (switchMode)
        exec(db, "PRAGMA main.journal_mode=DELETE");

    int rc = exec(db, "BEGIN EXCLUSIVE");
    std::string message = rc == SQLITE_OK ? std::string() : std::string(sqlite3_errmsg(db));
    if (rc == SQLITE_OK) {
        // Only now has the engine read the header, so only now is a WAL file known.
        std::string current;
        sqlite3_int64 pageSize = 0;
        sqlite3_int64 pageCount = 0;
        rc = queryValue(db, "PRAGMA main.journal_mode", &current, nullptr);
        if (rc == SQLITE_OK && current == "wal") {
            rc = SQLITE_ERROR;
            message = kWalRefused;
        }
        if (rc == SQLITE_OK)
            rc = queryValue(db, "PRAGMA main.page_size", nullptr, &pageSize);
        if (rc == SQLITE_OK)
            rc = queryValue(db, "PRAGMA main.page_count", nullptr, &pageCount);
        if (rc != SQLITE_OK && message.empty())
            message = sqlite3_errmsg(db);
        FileState* file = nullptr;
        {
            std::lock_guard lock(vfs->mutex);
            file = vfs->mainFile;
        }
        if (rc == SQLITE_OK && file) {
            if (!isPageLength(static_cast<int>(pageSize))) {
                rc = SQLITE_CORRUPT;
                message = sqlite3_errstr(rc);
            } else {
                PageRewriter rewriter(vfs->real, file, static_cast<int>(pageSize), pageCount);
                rc = rewriter.run(oldKey.get(), newKey.get());
                if (rc != SQLITE_OK)
                    message = sqlite3_errstr(rc);
            }
        }
        if (rc == SQLITE_OK) {
            {
                std::lock_guard lock(vfs->mutex);
                vfs->mainRecord->key = newKey;
            }
            // Nothing was changed through the engine: the commit only drops the lock.
            if (exec(db, "COMMIT") != SQLITE_OK)
                exec(db, "ROLLBACK");
        } else {
            exec(db, "ROLLBACK");
        }
    }
    if (switchMode)
        exec(db, "PRAGMA main.journal_mode=" + mode);
    if (rc != SQLITE_OK)
        setError(db, rc, message);
    return rc;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Entry points

extern "C" int tavrel_sqlite3_open_v2(const char* filename, sqlite3** ppDb, int flags,
                                      const char* zVfs) {
    if (!ppDb)
        return SQLITE_MISUSE;
    *ppDb = nullptr;
    int rc = sqlite3_initialize();
    if (rc != SQLITE_OK)
        return rc;
    sqlite3_vfs* real = sqlite3_vfs_find(zVfs);
    if (!real) // let the engine report the unknown VFS
        return sqlite3_open_v2(filename, ppDb, flags, zVfs);
    if (real->xOpen == codecOpen)
        real = codecVfsOf(real)->real;

    CodecVfs* vfs = createVfs(real);
    rc = sqlite3_vfs_register(&vfs->base, 0);
    if (rc != SQLITE_OK) {
        delete vfs;
        return rc;
    }
    {
        std::lock_guard lock(vfs->mutex);
        vfs->openingMain = true;
    }
    rc = sqlite3_open_v2(filename, ppDb, flags, vfs->name.c_str());
    {
        std::lock_guard lock(vfs->mutex);
        vfs->openingMain = false;
    }
    if (rc != SQLITE_OK || !*ppDb) {
        // A handle that failed to open never opens files again; closing it closes the
        // files it has and so frees the VFS.
        releaseVfs(vfs);
        return rc;
    }
    // On failure the engine calls the destructor itself.
    rc = sqlite3_create_function_v2(*ppDb, kCodecFunction, 2, SQLITE_UTF8 | SQLITE_DIRECTONLY, vfs,
                                    codecFunction, nullptr, nullptr, codecFunctionDestroy);
    if (rc != SQLITE_OK) {
        sqlite3_close(*ppDb);
        *ppDb = nullptr;
    }
    return rc;
}

extern "C" int tavrel_sqlite3_open(const char* filename, sqlite3** ppDb) {
    return tavrel_sqlite3_open_v2(filename, ppDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                  nullptr);
}

extern "C" int tavrel_sqlite3_open16(const void* filename, sqlite3** ppDb) {
    if (!ppDb)
        return SQLITE_MISUSE;
    *ppDb = nullptr;
    if (!filename)
        return SQLITE_MISUSE;
    const QByteArray name = QString::fromUtf16(static_cast<const char16_t*>(filename)).toUtf8();
    const int rc = tavrel_sqlite3_open_v2(name.constData(), ppDb,
                                          SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Like the engine's sqlite3_open16: only the default of a database created now.
    if (rc == SQLITE_OK)
        exec(*ppDb, "PRAGMA encoding='UTF-16'");
    return rc;
}

extern "C" int sqlite3_key(sqlite3* db, const void* pKey, int nKey) {
    CodecVfs* vfs = codecOf(db);
    if (!vfs)
        return SQLITE_MISUSE;
    DbLock lock(db);
    return sqlite3CodecAttach(vfs, db, pKey, nKey);
}

extern "C" int sqlite3_rekey(sqlite3* db, const void* pKey, int nKey) {
    CodecVfs* vfs = codecOf(db);
    if (!vfs)
        return SQLITE_MISUSE;
    DbLock lock(db);
    KeyPtr newKey;
    if (DeriveKey(pKey, nKey, newKey) == Derived::ProviderFailure) {
        setError(db, SQLITE_ERROR, kProviderMissing);
        return SQLITE_ERROR;
    }
    KeyPtr oldKey;
    {
        std::lock_guard guard(vfs->mutex);
        oldKey = vfs->mainRecord->key;
    }
    if (!oldKey && !newKey)
        return SQLITE_OK; // a plain file stays plain
    return sqlite3Rekey(vfs, db, oldKey, newKey);
}

extern "C" int tavrel_sqlite3_attach(sqlite3* db, const char* zFile, const char* zSchema,
                                     const void* pKey, int nKey) {
    CodecVfs* vfs = codecOf(db);
    if (!vfs)
        return SQLITE_MISUSE;
    DbLock lock(db);
    KeyPtr key;
    if (DeriveKey(pKey, nKey, key) == Derived::ProviderFailure) {
        setError(db, SQLITE_ERROR, kProviderMissing);
        return SQLITE_ERROR;
    }
    {
        std::lock_guard guard(vfs->mutex);
        vfs->hasPendingKey = key != nullptr;
        vfs->pendingKey = key;
    }
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "ATTACH ?1 AS ?2", -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_bind_text(stmt, 1, zFile, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, zSchema, -1, SQLITE_TRANSIENT);
        rc = sqlite3_step(stmt);
        rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
    const int finalized = sqlite3_finalize(stmt);
    if (rc == SQLITE_OK)
        rc = finalized;
    {
        std::lock_guard guard(vfs->mutex);
        vfs->hasPendingKey = false;
        vfs->pendingKey.reset();
    }
    return rc;
}
