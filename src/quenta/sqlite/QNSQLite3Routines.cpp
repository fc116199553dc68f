#include "quenta/sqlite/QNSQLite3Routines.h"

// The table's layout without the header's call macros (they would rename the engine's
// routines in this file).
#define SQLITE_CORE 1
#include <sqlite3ext.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>

#include <QStringList>

namespace {

using TApi = ::sqlite3_api_routines;

constexpr int PointerSize = int(sizeof(void*));
constexpr int HeaderEntries = int(sizeof(TApi) / sizeof(void*));
static_assert(sizeof(TApi) % sizeof(void*) == 0, "the routine table holds only pointers");

// The first entry each engine version added, as the header marks them.
struct TVersionStart {
    int Version;
    std::size_t Offset;
};
const TVersionStart VersionStarts[] = {
    {3007016, offsetof(TApi, close_v2)},
    {3008007, offsetof(TApi, auto_extension)},
    {3008011, offsetof(TApi, value_dup)},
    {3009000, offsetof(TApi, value_subtype)},
    {3010000, offsetof(TApi, status64)},
    {3012000, offsetof(TApi, system_errno)},
    {3014000, offsetof(TApi, trace_v2)},
    {3018000, offsetof(TApi, set_last_insert_rowid)},
    {3020000, offsetof(TApi, prepare_v3)},
    {3024000, offsetof(TApi, keyword_count)},
    {3025000, offsetof(TApi, create_window_function)},
    {3026000, offsetof(TApi, normalized_sql)},
    {3028000, offsetof(TApi, stmt_isexplain)},
    {3030000, offsetof(TApi, drop_modules)},
    {3031000, offsetof(TApi, hard_heap_limit64)},
    {3032000, offsetof(TApi, create_filename)},
    {3034000, offsetof(TApi, txn_state)},
    {3036001, offsetof(TApi, changes64)},
    {3037000, offsetof(TApi, autovacuum_pages)},
    {3038000, offsetof(TApi, error_offset)},
    {3039000, offsetof(TApi, deserialize)},
    {3040000, offsetof(TApi, value_encoding)},
};
// The entries up to the last one marked above: what an engine newer than that mark surely has.
constexpr int MarkedEntries = int(offsetof(TApi, value_encoding) / sizeof(void*)) + 1;

// The copy: static, so that an extension that keeps a pointer to it can always call through it.
TApi Copy{};
int CopiedEntries = 0;
// The engine table and version the copy was made from.
const TApi* CopiedFrom = nullptr;
int CopiedVersion = 0;

// The engine's routines behind the recorders.
decltype(TApi::create_collation) EngineCreateCollation = nullptr;
decltype(TApi::create_collation_v2) EngineCreateCollationV2 = nullptr;
decltype(TApi::create_collation16) EngineCreateCollation16 = nullptr;
decltype(TApi::create_function) EngineCreateFunction = nullptr;
decltype(TApi::create_function16) EngineCreateFunction16 = nullptr;

// The connection watched and its recorder; the recorder is touched only by the thread that
// registers on that connection.
std::atomic<sqlite3*> RecordingDb{nullptr};
TSQLite3RegistrationRecorder* Recorder = nullptr;

QString Utf16Name(const void* name) {
    return name ? QString::fromUtf16(static_cast<const char16_t*>(name)) : QString();
}

void Report(sqlite3* db, TSQLite3Registration registration) {
    if (!db || RecordingDb.load() != db || !Recorder)
        return;
    try {
        (*Recorder)(registration);
    } catch (...) {
        // Nothing may cross the extension's C code; the item is simply not listed.
    }
}

using TCompare = int (*)(void*, int, const void*, int, const void*);
using TFunc = void (*)(sqlite3_context*, int, sqlite3_value**);
using TFinal = void (*)(sqlite3_context*);

int RecordCreateCollation(sqlite3* db, const char* name, int rep, void* arg, TCompare compare) {
    const int rc = EngineCreateCollation(db, name, rep, arg, compare);
    Report(db, {true, QString::fromUtf8(name), 0, rep, QStringLiteral("sqlite3_create_collation")});
    return rc;
}

int RecordCreateCollationV2(sqlite3* db, const char* name, int rep, void* arg, TCompare compare,
                            void (*destroy)(void*)) {
    const int rc = EngineCreateCollationV2(db, name, rep, arg, compare, destroy);
    Report(db,
           {true, QString::fromUtf8(name), 0, rep, QStringLiteral("sqlite3_create_collation_v2")});
    return rc;
}

int RecordCreateCollation16(sqlite3* db, const void* name, int rep, void* arg, TCompare compare) {
    const int rc = EngineCreateCollation16(db, name, rep, arg, compare);
    Report(db, {true, Utf16Name(name), 0, rep, QStringLiteral("sqlite3_create_collation16")});
    return rc;
}

int RecordCreateFunction(sqlite3* db, const char* name, int args, int rep, void* arg, TFunc func,
                         TFunc step, TFinal final) {
    const int rc = EngineCreateFunction(db, name, args, rep, arg, func, step, final);
    Report(db,
           {false, QString::fromUtf8(name), args, rep, QStringLiteral("sqlite3_create_function")});
    return rc;
}

int RecordCreateFunction16(sqlite3* db, const void* name, int args, int rep, void* arg, TFunc func,
                           TFunc step, TFinal final) {
    const int rc = EngineCreateFunction16(db, name, args, rep, arg, func, step, final);
    Report(db, {false, Utf16Name(name), args, rep, QStringLiteral("sqlite3_create_function16")});
    return rc;
}

void Capture(const TApi* engine, int versionNumber) {
    // The copy is rewritten in place: an extension may hold its address. Only a new engine
    // rewrites it, and the old one's connections are all closed by then.
    std::memset(static_cast<void*>(&Copy), 0, sizeof(Copy));
    CopiedEntries = 0;
    CopiedFrom = engine;
    CopiedVersion = versionNumber;
    EngineCreateCollation = nullptr;
    EngineCreateCollationV2 = nullptr;
    EngineCreateCollation16 = nullptr;
    EngineCreateFunction = nullptr;
    EngineCreateFunction16 = nullptr;
    const int entries = engine ? TSQLite3ExtensionRoutines::EntriesOfVersion(versionNumber) : 0;
    if (entries == 0)
        return;
    std::memcpy(static_cast<void*>(&Copy), engine, std::size_t(entries) * sizeof(void*));
    CopiedEntries = entries;
    EngineCreateCollation = Copy.create_collation;
    EngineCreateCollationV2 = Copy.create_collation_v2;
    EngineCreateCollation16 = Copy.create_collation16;
    EngineCreateFunction = Copy.create_function;
    EngineCreateFunction16 = Copy.create_function16;
    Copy.create_collation = &RecordCreateCollation;
    Copy.create_collation_v2 = &RecordCreateCollationV2;
    Copy.create_collation16 = &RecordCreateCollation16;
    Copy.create_function = &RecordCreateFunction;
    Copy.create_function16 = &RecordCreateFunction16;
}

} // namespace

int TSQLite3ExtensionRoutines::EntriesOfVersion(int versionNumber) {
    if (versionNumber < VersionStarts[0].Version)
        return 0;
    for (const TVersionStart& start : VersionStarts)
        if (versionNumber < start.Version)
            return int(start.Offset) / PointerSize;
    // Newer than the last mark: what this header knows, but only up to the mark unless the
    // header is at least as new as the engine.
    return versionNumber >= SQLITE_VERSION_NUMBER ? HeaderEntries
                                                  : std::min(HeaderEntries, MarkedEntries);
}

int TSQLite3ExtensionRoutines::VersionNumber(const QString& version) {
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() < 3)
        return 0;
    bool ok[3] = {};
    const int major = parts[0].toInt(&ok[0]);
    const int minor = parts[1].toInt(&ok[1]);
    const int patch = parts[2].toInt(&ok[2]);
    return ok[0] && ok[1] && ok[2] ? major * 1000000 + minor * 1000 + patch : 0;
}

const ::sqlite3_api_routines* TSQLite3ExtensionRoutines::For(const ::sqlite3_api_routines* engine,
                                                             int versionNumber) {
    if (engine != CopiedFrom || versionNumber != CopiedVersion)
        Capture(engine, versionNumber);
    return CopiedEntries > 0 ? &Copy : nullptr;
}

int TSQLite3ExtensionRoutines::EntryCount() {
    return CopiedEntries;
}

TSQLite3ExtensionRoutines::TRecording::TRecording(sqlite3* db,
                                                  TSQLite3RegistrationRecorder recorder)
    : FRecorder(std::move(recorder)) {
    Recorder = &FRecorder;
    RecordingDb.store(db);
}

TSQLite3ExtensionRoutines::TRecording::~TRecording() {
    RecordingDb.store(nullptr);
    Recorder = nullptr;
}
