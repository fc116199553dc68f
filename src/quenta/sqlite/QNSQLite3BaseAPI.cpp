#include "quenta/sqlite/QNSQLite3BaseAPI.h"

#include <QFile>
#include <QStringList>
#include <QtGlobal>

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <iterator>
#include <map>

// The page codec, when it is built into the program, supplies the linked engine's key calls;
// until then they are weak references that stay null.
#if defined(TAVREL_PAGE_CODEC)
#include "quenta/sqlite/QNSQLite3Static.h"
#else
#pragma weak sqlite3_key
#pragma weak sqlite3_rekey
#endif

// The sanitizer runtimes refuse RTLD_DEEPBIND (they abort the process), so sanitizer builds
// load engine libraries without it.
#if defined(__SANITIZE_ADDRESS__)
#define QN_SQLITE3_DEEPBIND 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QN_SQLITE3_DEEPBIND 0
#endif
#endif
#ifndef QN_SQLITE3_DEEPBIND
#define QN_SQLITE3_DEEPBIND RTLD_DEEPBIND
#endif

namespace {

// Engines in use, by the address of their shutdown routine, with the number of binding objects
// bound to each. Two bindings of one engine (the linked one twice, or one library file reached
// by two names: the loader hands out the already loaded copy) share its global state, so only
// the last one to unbind may shut it down.
// Never destroyed: the process-wide binding unbinds during static destruction.
std::mutex& registryLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

std::map<void*, int>& engineUsers() {
    static auto* users = new std::map<void*, int>;
    return *users;
}

void* engineKey(decltype(&::sqlite3_shutdown) shutdown) {
    return reinterpret_cast<void*>(shutdown);
}

// Without URI interpretation a name is always a plain path; the engine of Debian enables it
// at compile time, so a relative name that looks like a URI is given an explicit folder.
QByteArray plainFileName(const char* name) {
    if (name && qstrncmp(name, "file:", 5) == 0)
        return QByteArray("./") + name;
    return QByteArray(name);
}

bool hasUriPrefix16(const void* name) {
    if (!name)
        return false;
    const char16_t* p = static_cast<const char16_t*>(name);
    static const char16_t prefix[] = u"file:";
    for (int i = 0; i < 5; ++i)
        if (p[i] != prefix[i])
            return false;
    return true;
}

} // namespace

TSQLite3BaseDriver::TSQLite3BaseDriver() = default;

TSQLite3BaseDriver::~TSQLite3BaseDriver() {
    // A destructor cannot raise the assertion; an engine with open handles is left running
    // rather than shut down under them.
    {
        std::lock_guard<std::mutex> guard(FLock);
        if (!FDatabases.empty()) {
            qCritical("SQLite engine binding destroyed with %d open handle(s)",
                      int(FDatabases.size()));
            return;
        }
    }
    try {
        TSQLite3BaseDriver::sqlite3drv_unload_library();
    } catch (const std::exception& e) {
        qCritical("Unbinding the SQLite engine failed: %s", e.what());
    }
}

int TSQLite3BaseDriver::entryPointCount() {
    int count = 0;
#define QN_COUNT(name) ++count;
#define QN_SKIP(name)
    QN_SQLITE3_ENTRY_POINTS(QN_COUNT, QN_COUNT, QN_COUNT, QN_SKIP)
#undef QN_COUNT
#undef QN_SKIP
    return count;
}

QStringList TSQLite3BaseDriver::entryPointNames() {
    QStringList names;
#define QN_NAME(name) names << QStringLiteral(#name);
#define QN_SKIP(name)
    QN_SQLITE3_ENTRY_POINTS(QN_NAME, QN_NAME, QN_NAME, QN_SKIP)
#undef QN_NAME
#undef QN_SKIP
    return names;
}

bool TSQLite3BaseDriver::entryPointBound(int index) const {
    int i = 0;
    bool bound = false;
#define QN_HIDDEN(name)                                                                            \
    if (i++ == index)                                                                              \
        bound = __##name != nullptr;
#define QN_PUBLIC(name)                                                                            \
    if (i++ == index)                                                                              \
        bound = name != nullptr;
#define QN_SKIP(name)
    QN_SQLITE3_ENTRY_POINTS(QN_HIDDEN, QN_PUBLIC, QN_PUBLIC, QN_SKIP)
#undef QN_HIDDEN
#undef QN_PUBLIC
#undef QN_SKIP
    return bound;
}

void TSQLite3BaseDriver::unbindEntries() {
#define QN_RESET_HIDDEN(name) __##name = nullptr;
#define QN_RESET_PUBLIC(name) name = nullptr;
    QN_SQLITE3_ENTRY_POINTS(QN_RESET_HIDDEN, QN_RESET_PUBLIC, QN_RESET_PUBLIC, QN_RESET_HIDDEN)
#undef QN_RESET_HIDDEN
#undef QN_RESET_PUBLIC
}

bool TSQLite3BaseDriver::lookupEntries(void* handle) {
    // Required entries: the lookups stop at the first that is missing.
    bool found = true;
#define QN_FIND_REQUIRED(member, name)                                                             \
    if (found) {                                                                                   \
        member = reinterpret_cast<QN_SQLITE3_T(name)>(dlsym(handle, #name));                       \
        found = member != nullptr;                                                                 \
    }
#define QN_FIND_WRAPPED(name) QN_FIND_REQUIRED(__##name, name)
#define QN_FIND_PUBLIC(name) QN_FIND_REQUIRED(name, name)
#define QN_SKIP(name)
    QN_SQLITE3_ENTRY_POINTS(QN_FIND_WRAPPED, QN_FIND_PUBLIC, QN_SKIP, QN_SKIP)
    // Optional entries are looked up in any case; a missing one stays empty.
#define QN_FIND_OPTIONAL(name) name = reinterpret_cast<QN_SQLITE3_T(name)>(dlsym(handle, #name));
#define QN_FIND_HIDDEN(name) __##name = reinterpret_cast<QN_SQLITE3_T(name)>(dlsym(handle, #name));
    QN_SQLITE3_ENTRY_POINTS(QN_SKIP, QN_SKIP, QN_FIND_OPTIONAL, QN_FIND_HIDDEN)
#undef QN_FIND_REQUIRED
#undef QN_FIND_WRAPPED
#undef QN_FIND_PUBLIC
#undef QN_FIND_OPTIONAL
#undef QN_FIND_HIDDEN
#undef QN_SKIP
    return found;
}

void TSQLite3BaseDriver::bindInternalEntries() {
#define QN_TAKE_HIDDEN(name) __##name = &::name;
#define QN_TAKE_PUBLIC(name) name = &::name;
    QN_SQLITE3_ENTRY_POINTS(QN_TAKE_HIDDEN, QN_TAKE_PUBLIC, QN_TAKE_PUBLIC, QN_TAKE_HIDDEN)
#undef QN_TAKE_HIDDEN
#undef QN_TAKE_PUBLIC
#if defined(TAVREL_PAGE_CODEC)
    // The codec sits under each connection, so the linked engine's handles open through it.
    __sqlite3_open = &tavrel_sqlite3_open;
    __sqlite3_open16 = &tavrel_sqlite3_open16;
    __sqlite3_open_v2 = &tavrel_sqlite3_open_v2;
#endif
}

void TSQLite3BaseDriver::boundNow() {
    FDriverLoaded = true;
    if (!FRegistered && __sqlite3_shutdown) {
        std::lock_guard<std::mutex> guard(registryLock());
        ++engineUsers()[engineKey(__sqlite3_shutdown)];
        FRegistered = true;
    }
}

TFileIdentity TSQLite3BaseDriver::internalIdentity() {
    // The file the linked engine was loaded from (found through one of its functions).
    Dl_info info{};
    void* fn = dlsym(RTLD_DEFAULT, "sqlite3_libversion");
    if (!fn)
        fn = reinterpret_cast<void*>(&::sqlite3_libversion);
    if (dladdr(fn, &info) && info.dli_fname)
        return FileIdentity(QFile::decodeName(info.dli_fname));
    return {};
}

void TSQLite3BaseDriver::rememberLibraryIdentity(const QString& fileName) {
    FLibraryId = {};
    if (DLLHandle) {
        // The loader knows where it found the file (also for a bare name searched on the path).
        struct link_map* map = nullptr;
        if (dlinfo(DLLHandle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name)
            FLibraryId = FileIdentity(QFile::decodeName(map->l_name));
    }
    if (!FLibraryId.valid)
        FLibraryId = FileIdentity(fileName);
}

bool TSQLite3BaseDriver::sqlite3drv_is_bound_to(const QString& LibraryName) const {
    if (!FDriverLoaded)
        return false;
    if (LibraryName == SQLITE_INTERNAL_LIB || DLLFileName == SQLITE_INTERNAL_LIB) {
        if (LibraryName == DLLFileName)
            return true;
        // The linked engine's own file bound by name is the linked engine.
        if (DLLFileName == SQLITE_INTERNAL_LIB)
            return LibraryName.contains(QLatin1Char('/')) &&
                   FileIdentity(LibraryName) == internalIdentity();
        return false;
    }
    if (LibraryName == DLLFileName)
        return true;
    if (!LibraryName.contains(QLatin1Char('/')))
        return false; // a bare name is searched by the loader; only the same name is known
    return FileIdentity(LibraryName) == FLibraryId;
}

void TSQLite3BaseDriver::sqlite3drv_unload_library() {
    if (FDriverLoaded) {
        bool lastUser = true;
        if (FRegistered) {
            std::lock_guard<std::mutex> guard(registryLock());
            auto it = engineUsers().find(engineKey(__sqlite3_shutdown));
            if (it != engineUsers().end())
                lastUser = it->second <= 1;
        }
        if (lastUser)
            sqlite3_shutdown(); // raises while handles are open; the binding then stays
        else
            checkNoOpenHandles("unbind");
        if (FRegistered) {
            std::lock_guard<std::mutex> guard(registryLock());
            auto it = engineUsers().find(engineKey(__sqlite3_shutdown));
            if (it != engineUsers().end() && --it->second <= 0)
                engineUsers().erase(it);
            FRegistered = false;
        }
    }
    if (DLLHandle) {
        dlclose(DLLHandle);
        DLLHandle = nullptr;
    }
    unbindEntries();
    FLibraryId = {};
    FDriverLoaded = false;
}

void TSQLite3BaseDriver::sqlite3drv_load_internal() {
    if (DLLFileName != SQLITE_INTERNAL_LIB)
        sqlite3drv_unload_library();
    DLLHandle = nullptr;
    DLLFileName = SQLITE_INTERNAL_LIB;
    bindInternalEntries();
    FLibraryId = internalIdentity();
    boundNow();
}

void TSQLite3BaseDriver::ConfigureEngine() {
    if (!__sqlite3_config)
        return;
    __sqlite3_config(SQLITE_CONFIG_URI, 0);
    // No page cache allocated in bulk ahead of use: each connection would otherwise take
    // room for twenty pages at its first read and touch all of it, where reopening a
    // database reads one page and a background count a few.
    __sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
}

bool TSQLite3BaseDriver::sqlite3drv_load_library(const QString& LibraryName) {
    // Already bound to that engine: nothing to do. (A failed bind leaves DLLFileName naming
    // the previous engine while nothing is bound, so the name alone does not decide.)
    if (sqlite3drv_is_bound_to(LibraryName))
        return true;

    sqlite3drv_unload_library();

    if (LibraryName == SQLITE_INTERNAL_LIB) {
        sqlite3drv_load_internal();
        ConfigureEngine();
        sqlite3_initialize();
        FDriverLoaded = true;
        return true;
    }

    const QByteArray fileName = QFile::encodeName(LibraryName);
    if (fileName.isEmpty())
        return false;
    DLLHandle = dlopen(fileName.constData(), RTLD_NOW | RTLD_LOCAL | QN_SQLITE3_DEEPBIND);
    if (!DLLHandle)
        return false;

    if (!lookupEntries(DLLHandle)) {
        sqlite3drv_unload_library(); // nothing is bound yet: this only frees the library
        return false;
    }
    DLLFileName = LibraryName;
    rememberLibraryIdentity(LibraryName);
    boundNow();
    ConfigureEngine(); // refused when the engine already runs
    sqlite3_initialize();
    return true;
}

void TSQLite3BaseDriver::checkNoOpenHandles(const char* operation) {
    std::lock_guard<std::mutex> guard(FLock);
    QN_ASSERT_MSG(FDatabases.empty(),
                  QStringLiteral("Assertion failure: SQLite handles still open at %1")
                      .arg(QLatin1String(operation)));
}

int TSQLite3BaseDriver::sqlite3_initialize() {
    checkNoOpenHandles("initialize");
    QN_ASSERT(__sqlite3_initialize);
    return __sqlite3_initialize();
}

int TSQLite3BaseDriver::sqlite3_shutdown() {
    checkNoOpenHandles("shutdown");
    QN_ASSERT(__sqlite3_shutdown);
    return __sqlite3_shutdown();
}

int TSQLite3BaseDriver::sqlite3_open(const char* dbName, sqlite3*& db) {
    QN_ASSERT(__sqlite3_open);
    db = nullptr;
    const int rc = __sqlite3_open(plainFileName(dbName).constData(), &db);
    if (db) {
        std::lock_guard<std::mutex> guard(FLock);
        FDatabases.push_back(db);
    }
    return rc;
}

int TSQLite3BaseDriver::sqlite3_open16(const void* dbName, sqlite3*& db) {
    QN_ASSERT(__sqlite3_open16);
    db = nullptr;
    int rc;
    if (hasUriPrefix16(dbName)) {
        const std::u16string name = u"./" + std::u16string(static_cast<const char16_t*>(dbName));
        rc = __sqlite3_open16(name.c_str(), &db);
    } else {
        rc = __sqlite3_open16(dbName, &db);
    }
    if (db) {
        std::lock_guard<std::mutex> guard(FLock);
        FDatabases.push_back(db);
    }
    return rc;
}

int TSQLite3BaseDriver::sqlite3_open_v2(const char* dbName, sqlite3*& db, int Flags,
                                        const char* VFS) {
    QN_ASSERT(__sqlite3_open_v2);
    db = nullptr;
    const int rc =
        __sqlite3_open_v2(plainFileName(dbName).constData(), &db, Flags & ~SQLITE_OPEN_URI, VFS);
    if (db) {
        std::lock_guard<std::mutex> guard(FLock);
        FDatabases.push_back(db);
    }
    return rc;
}

int TSQLite3BaseDriver::sqlite3_close(sqlite3* db) {
    QN_ASSERT(__sqlite3_close);
    {
        std::lock_guard<std::mutex> guard(FLock);
        auto it = std::find(FDatabases.begin(), FDatabases.end(), db);
        QN_ASSERT(it != FDatabases.end());
        FDatabases.erase(it);
    }
    const int rc = __sqlite3_close(db);
    if (rc != SQLITE_OK && db) {
        // The engine keeps a handle it could not close (unfinalised statements): it is still
        // open and stays listed, so nothing unbinds the engine under it.
        std::lock_guard<std::mutex> guard(FLock);
        FDatabases.push_back(db);
    }
    return rc;
}

int TSQLite3BaseDriver::sqlite3drv_open_handle_count() const {
    std::lock_guard<std::mutex> guard(const_cast<std::mutex&>(FLock));
    return int(FDatabases.size());
}

bool TSQLite3BaseDriver::sqlite3drv_supports_backup() const {
    return sqlite3_backup_init && sqlite3_backup_step && sqlite3_backup_finish &&
           sqlite3_backup_remaining && sqlite3_backup_pagecount;
}

bool TSQLite3BaseDriver::sqlite3drv_supports_encryption() const {
    return sqlite3_key && sqlite3_rekey;
}

bool TSQLite3BaseDriver::sqlite3drv_supports_profile() const {
    return sqlite3_profile;
}

bool TSQLite3BaseDriver::probeStatement(const char* sql) {
    if (!FDriverLoaded || !__sqlite3_open || !sqlite3_exec)
        return false;
    sqlite3* db = nullptr;
    bool supported = false;
    if (sqlite3_open(":memory:", db) == SQLITE_OK)
        supported = sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    if (db)
        sqlite3_close(db);
    return supported;
}

bool TSQLite3BaseDriver::sqlite3drv_supports_fts3() {
    return probeStatement("create virtual table test using fts3(a, b, c)");
}

bool TSQLite3BaseDriver::sqlite3drv_supports_fts4() {
    return probeStatement("create virtual table test using fts4(a, b, c)");
}

bool TSQLite3BaseDriver::sqlite3drv_supports_rtree() {
    return probeStatement("create virtual table test using rtree(a, b, c)");
}

bool TSQLite3BaseDriver::sqlite3drv_supports_icu() {
    return probeStatement("SELECT icu_load_collation('pl_PL', 'POLISH');");
}

QString TSQLite3BaseDriver::sqlite3drv_libversion() const {
    if (!sqlite3_libversion)
        return {};
    const char* version = sqlite3_libversion();
    return version ? QString::fromUtf8(version) : QString();
}

bool TSQLite3BaseDriver::sqlite3drv_driver_present() const {
    return !sqlite3drv_libversion().isEmpty();
}

QString sqlite3ResultCodeText(int ErrorCode) {
    static const char* const texts[] = {
        "",
        "SQL error or missing database",
        "An internal logic error in SQLite",
        "Access permission denied",
        "Callback routine requested an abort",
        "The database file is locked",
        "A table in the database is locked",
        "A malloc() failed",
        "Attempt to write a readonly database",
        "Operation terminated by sqlite_interrupt()",
        "Some kind of disk I/O error occurred",
        "The database disk image is malformed",
        "Table or record not found",
        "Insertion failed because database is full",
        "Unable to open the database file",
        "Database lock protocol error",
        "Database is empty",
        "The database schema changed",
        "String or BLOB exceeds size limit",
        "Abort due to constraint violation",
        "Data type mismatch",
        "Library used incorrectly",
        "Uses OS features not supported on host",
        "Authorization denied",
        "Auxiliary database format error",
        "Second parameter to sqlite3_bind out of range",
        "File is encrypted or not a database",
    };
    if (ErrorCode >= 0 && ErrorCode < int(std::size(texts)))
        return QString::fromLatin1(texts[ErrorCode]);
    return QStringLiteral("Unknown error, code %1").arg(ErrorCode);
}

void TSQLite3BaseDriver::sqlite3drv_get_error_msg(sqlite3* db, int ErrorCode,
                                                  QString& ErrMsg) const {
    if (ErrorCode == SQLITE_ROW || ErrorCode == SQLITE_DONE)
        return;
    if (db && sqlite3_errmsg16) {
        const void* text = sqlite3_errmsg16(db);
        ErrMsg = text ? QString::fromUtf16(static_cast<const char16_t*>(text)) : QString();
        if (ErrMsg.compare(QLatin1String("not an error"), Qt::CaseInsensitive) == 0)
            ErrMsg.clear();
    }
    if (ErrMsg.isEmpty())
        ErrMsg = sqlite3ResultCodeText(ErrorCode);
}

void TSQLite3BaseDriver::sqlite3drv_check_error_msg(sqlite3* db, int ErrorCode) const {
    if (ErrorCode == SQLITE_OK)
        return;
    QString message;
    sqlite3drv_get_error_msg(db, ErrorCode, message);
    if (!message.isEmpty())
        throw ESQLiteException(message, QStringLiteral("ErrorCode"), QString::number(ErrorCode));
}
