#include "scripting/ULuaDB.h"

#include "platform/db/Variant.h"
#include "platform/text/SameString.h"
#include "quenta/core/QNData.h"
#include "quenta/core/QNDataSet.h"
#include "quenta/core/QNDatabase.h"
#include "quenta/core/QNQuery.h"
#include "quenta/core/QNSQLDataSet.h"
#include "quenta/core/QNWideStringField.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"

#include <lauxlib.h>

#include <QHash>
#include <QPair>
#include <QPointer>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <typeinfo>
#include <vector>

namespace {

const char* const DatabaseHandle = "Lua_DB_DatabaseHandle";
const char* const DataSetHandle = "Lua_DB_DatasetHandle";
const char* const FieldHandle = "Lua_DB_FieldHandle";

[[noreturn, gnu::noinline, gnu::cold]] void Fail(const char* message) {
    throw EScriptAssert(message);
}

// The number of arguments, which must lie within [minimum, maximum].
// Inline, with the failure out of line: every method call asks it.
inline int CheckArgs(lua_State* L, int minimum, int maximum) {
    const int count = lua_gettop(L);
    if (count < minimum || count > maximum) [[unlikely]]
        Fail("Parameter mismatch");
    return count;
}

QString ArgText(lua_State* L, int index) {
    size_t length = 0;
    const char* text = luaL_checklstring(L, index, &length);
    return QString::fromUtf8(text, qsizetype(length));
}

QByteArray ArgBytes(lua_State* L, int index) {
    size_t length = 0;
    const char* text = luaL_checklstring(L, index, &length);
    return QByteArray(text, qsizetype(length));
}

// UTF-16 text (length code units at utf16, which need not be aligned) pushed as UTF-8.
void PushUtf16(lua_State* L, const void* utf16, qsizetype length) {
    // Most values are short ASCII: they go without a converted copy on the heap.
    constexpr qsizetype ShortText = 128;
    if (length <= ShortText) {
        char ascii[ShortText];
        const auto* bytes = static_cast<const char*>(utf16);
        qsizetype i = 0;
        for (; i < length; ++i) {
            char16_t unit;
            std::memcpy(&unit, bytes + 2 * i, sizeof unit);
            if (unit >= 0x80)
                break;
            ascii[i] = char(unit);
        }
        if (i == length) {
            lua_pushlstring(L, ascii, size_t(length));
            return;
        }
    }
    const QByteArray utf8 = QString(static_cast<const QChar*>(utf16), length).toUtf8();
    lua_pushlstring(L, utf8.constData(), size_t(utf8.size()));
}

void PushText(lua_State* L, const QString& text) {
    PushUtf16(L, text.utf16(), text.size());
}

void PushBytes(lua_State* L, const QByteArray& bytes) {
    lua_pushlstring(L, bytes.constData(), size_t(bytes.size()));
}

// Binary values cross as their raw bytes, text as UTF-8.
bool IsBinaryField(const TField* field) {
    const TFieldType type = field->DataType();
    return IsBlobFieldType(type) || type == ftBytes || type == ftVarBytes;
}

// Whether AsString of the field is its buffer's UTF-16 (the standard wide text classes).
bool IsWideTextField(const TField* field) {
    switch (field->DataType()) {
    case ftWideString:
    case ftFixedWideChar: {
        const std::type_info& type = typeid(*field);
        return type == typeid(TQNWideStringField) || type == typeid(TWideStringField);
    }
    default:
        return false;
    }
}

// Whether AsString of the field is the decimal text of AsLargeInt, or empty for null (the
// standard integer classes).
bool IsIntegerTextField(const TField* field) {
    switch (field->DataType()) {
    case ftShortint:
    case ftByte:
    case ftSmallint:
    case ftInteger:
    case ftLongWord:
    case ftWord:
    case ftAutoInc:
    case ftLargeint: {
        const std::type_info& type = typeid(*field);
        return type == typeid(TIntegerField) || type == typeid(TLargeintField) ||
               type == typeid(TSmallintField) || type == typeid(TWordField) ||
               type == typeid(TAutoIncField);
    }
    default:
        return false;
    }
}

// How a field's value becomes a Lua string, worked out once per field a script reads.
enum class TValueRoute {
    Unknown,
    Binary,      // its raw bytes
    WideText,    // its UTF-16 buffer, as UTF-8
    IntegerText, // the decimal text of AsLargeInt ("" for null)
    FloatText,   // the text of AsString of a plain floating-point field
    Other        // AsString
};

TValueRoute RouteOf(const TField* field) {
    if (IsBinaryField(field))
        return TValueRoute::Binary;
    if (IsWideTextField(field))
        return TValueRoute::WideText;
    if (IsIntegerTextField(field))
        return TValueRoute::IntegerText;
    if (field->DataType() == ftFloat && typeid(*field) == typeid(TFloatField))
        return TValueRoute::FloatText;
    return TValueRoute::Other;
}

bool IsAscii(const char* text, qsizetype size) {
    unsigned char any = 0;
    for (qsizetype i = 0; i < size; ++i)
        any |= static_cast<unsigned char>(text[i]);
    return any < 0x80;
}

// The value straight from the record when it keeps it in a form that gives the same text
// (ASCII text, whose UTF-8 is its UTF-16's; a 64-bit integer; a double; a blob's bytes);
// false otherwise.
bool PushStoredValue(lua_State* L, TQNDataSet* stored, const TField* field, TValueRoute route) {
    const char* data = nullptr;
    qsizetype size = 0;
    switch (stored->GetStoredFieldValue(field, data, size)) {
    case TQNRecData::TStoredForm::Utf8:
        if (route != TValueRoute::WideText || !IsAscii(data, size))
            return false;
        lua_pushlstring(L, data, size_t(size));
        return true;
    case TQNRecData::TStoredForm::Int64: {
        if (route != TValueRoute::IntegerText || field->DataType() != ftLargeint)
            return false;
        qint64 value = 0;
        std::memcpy(&value, data, sizeof value);
        char text[24];
        const char* end = std::to_chars(text, std::end(text), value).ptr;
        lua_pushlstring(L, text, size_t(end - text));
        return true;
    }
    case TQNRecData::TStoredForm::Double: {
        if (route != TValueRoute::FloatText)
            return false;
        double value = 0;
        std::memcpy(&value, data, sizeof value);
        char text[DoubleTextSize];
        lua_pushlstring(L, text, size_t(DoubleToChars(value, text)));
        return true;
    }
    case TQNRecData::TStoredForm::Bytes:
        // A blob field's bytes are its stored bytes (AsBytes of its binary value).
        if (route != TValueRoute::Binary || !IsBlobFieldType(field->DataType()))
            return false;
        lua_pushlstring(L, data, size_t(size));
        return true;
    default:
        return false;
    }
}

// The field's value as a Lua string: its raw bytes for a binary field, else the text of
// AsString. A script that reads rows asks this of every value, so values are read from the
// record as it keeps them where that gives the same text, else text and integer fields in
// their buffer form, turned into UTF-8 at once without a QString between.
void PushFieldValue(lua_State* L, const TField* field, TValueRoute route, TQNDataSet* stored) {
    if (stored && route != TValueRoute::Other && PushStoredValue(L, stored, field, route))
        return;
    switch (route) {
    case TValueRoute::Binary:
        PushBytes(L, field->AsBytes());
        break;
    case TValueRoute::WideText: {
        QByteArray buffer;
        if (field->GetData(&buffer))
            PushUtf16(L, buffer.constData(), buffer.size() / 2);
        else
            lua_pushlstring(L, "", 0);
        break;
    }
    case TValueRoute::IntegerText: {
        char text[24];
        char* end = text;
        if (!field->IsNull())
            end = std::to_chars(text, std::end(text), field->AsLargeInt()).ptr;
        lua_pushlstring(L, text, size_t(end - text));
        break;
    }
    default:
        PushText(L, field->AsString());
        break;
    }
}

// Empties an object table, so that it keeps no handle (free).
void ClearTable(lua_State* L, int index) {
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        lua_pop(L, 1);
        lua_pushvalue(L, -1);
        lua_pushnil(L);
        lua_rawset(L, index);
    }
}

} // namespace

// The run's objects by id.
class TLuaObjects {
public:
    enum class TKind { None, Database, DataSet, Field };
    struct TEntry {
        lua_Integer Id = 0;
        TKind Kind = TKind::None;
        // The database or dataset (null once it is gone), and the same as its own class.
        QPointer<QObject> Object;
        TQNSQLiteDatabase* Database = nullptr;
        TDataSet* DataSet = nullptr;
        // datasets: the entries of the field tables handed out, by field index
        std::vector<TEntry*> FieldsByIndex;
        // fields: the dataset's entry (entries stay in place) and the field's name; the field
        // last resolved
        TEntry* Owner = nullptr;
        QString FieldName;
        TField* Resolved = nullptr;
        int ResolvedIndex = -1;
        // how the resolved field's value reaches the script, and its dataset when it can
        // hand out values as its records keep them
        TValueRoute Route = TValueRoute::Unknown;
        TQNDataSet* Stored = nullptr;
        const TDataSet* StoredOwner = nullptr;
        int TableRef = LUA_NOREF; // the field's table, handed out again by getfield
    };

    explicit TLuaObjects(TLuaDBScript& host) : FHost(host) {}

    // Keeps the handle fields' names as Lua strings, so that a check looks the handle up by a
    // string Lua already has instead of making one from C text on every call.
    void Open(lua_State* L) {
        const std::pair<TKind, const char*> names[] = {{TKind::Database, DatabaseHandle},
                                                       {TKind::DataSet, DataSetHandle},
                                                       {TKind::Field, FieldHandle}};
        for (const auto& [kind, name] : names) {
            lua_pushstring(L, name);
            FHandleKeys[int(kind)] = luaL_ref(L, LUA_REGISTRYINDEX);
        }
    }

    // What a check does with the handle it read onto the stack. Leave spares a call for the
    // methods a script calls per value: they address their arguments by position and return
    // only what they push after the check, so the extra slot changes nothing they see.
    enum class THandleRead { Pop, Leave };

    // The entry of the object table at index (a positive index), when its handle names a
    // live id of that kind. Inline: every method call asks it.
    [[gnu::always_inline]] TEntry* Find(lua_State* L, int index, TKind kind,
                                        THandleRead read = THandleRead::Pop) {
        if (!lua_istable(L, index))
            return nullptr;
        // As lua_getfield would: a metatable may still answer for the handle.
        lua_rawgeti(L, LUA_REGISTRYINDEX, FHandleKeys[int(kind)]);
        lua_gettable(L, index);
        int isInteger = 0;
        const lua_Integer id = lua_tointegerx(L, -1, &isInteger);
        if (read == THandleRead::Pop)
            lua_pop(L, 1);
        if (!isInteger)
            return nullptr;
        TEntry* entry = Entry(id);
        return entry && entry->Kind == kind ? entry : nullptr;
    }

    TQNSQLiteDatabase* Database(lua_State* L, int index, const char* unassigned) {
        TEntry* entry = Find(L, index, TKind::Database);
        if (!entry || !entry->Object)
            Fail(unassigned);
        return entry->Database;
    }

    TEntry& DataSetEntry(lua_State* L, int index, const char* unassigned,
                         THandleRead read = THandleRead::Pop) {
        TEntry* entry = Find(L, index, TKind::DataSet, read);
        if (!entry || !entry->Object)
            Fail(unassigned);
        return *entry;
    }

    TDataSet* DataSet(lua_State* L, int index, const char* unassigned) {
        return DataSetEntry(L, index, unassigned).DataSet;
    }

    TField* Field(lua_State* L, int index) { return FieldEntry(L, index).Resolved; }

    // The entry of a field table whose field resolves.
    [[gnu::always_inline]] TEntry& FieldEntry(lua_State* L, int index,
                                              THandleRead read = THandleRead::Pop) {
        TEntry* entry = Find(L, index, TKind::Field, read);
        if (!entry || !Resolve(*entry))
            Fail("Unassigned field");
        return *entry;
    }

    void PushDatabase(lua_State* L, TQNSQLiteDatabase* database) {
        static const luaL_Reg methods[] = {{"filename", &DbFileName},
                                           {"connected", &DbConnected},
                                           {"open", &DbOpen},
                                           {"close", &DbClose},
                                           {"execute", &DbExecute},
                                           {"begintransaction", &DbBeginTransaction},
                                           {"commit", &DbCommit},
                                           {"rollback", &DbRollback},
                                           {"intransaction", &DbInTransaction},
                                           {"free", &DbFree},
                                           {nullptr, nullptr}};
        if (database)
            FHost.WatchConnection(database);
        PushTable(L, DatabaseHandle, database ? IdOf(database, database, nullptr) : 0, methods);
    }

    void PushDataSet(lua_State* L, TDataSet* dataSet) {
        static const luaL_Reg methods[] = {{"active", &DsActive},
                                           {"open", &DsOpen},
                                           {"close", &DsClose},
                                           {"eof", &DsEof},
                                           {"bof", &DsBof},
                                           {"first", &DsFirst},
                                           {"last", &DsLast},
                                           {"next", &DsNext},
                                           {"prior", &DsPrior},
                                           {"edit", &DsEdit},
                                           {"post", &DsPost},
                                           {"cancel", &DsCancel},
                                           {"insert", &DsInsert},
                                           {"delete", &DsDelete},
                                           {"recordcount", &DsRecordCount},
                                           {"recno", &DsRecNo},
                                           {"fieldcount", &DsFieldCount},
                                           {"getfield", &DsGetField},
                                           {"free", &DsFree},
                                           {"database", &DsDatabase},
                                           {"sql", &DsSQL},
                                           {nullptr, nullptr}};
        if (auto* sqlDataSet = dynamic_cast<TQNSQLDataSet*>(dataSet))
            FHost.WatchConnection(dynamic_cast<TQNSQLiteDatabase*>(sqlDataSet->Database()));
        PushTable(L, DataSetHandle, dataSet ? IdOf(dataSet, nullptr, dataSet) : 0, methods);
    }

    // The same table for the same field of the same dataset. The table handed out before is
    // found inline, the rest out of line: a script that reads rows asks it of every value.
    void PushField(lua_State* L, TEntry& dataSetEntry, TField* field) {
        // The table handed out for this index last time, while it names this field.
        if (field) {
            const std::vector<TEntry*>& byIndex = dataSetEntry.FieldsByIndex;
            const size_t index = size_t(field->Index());
            const TEntry* known = index < byIndex.size() ? byIndex[index] : nullptr;
            if (known && known->Resolved == field &&
                SameString(known->FieldName, field->FieldName())) {
                lua_rawgeti(L, LUA_REGISTRYINDEX, known->TableRef);
                return;
            }
        }
        PushNewField(L, dataSetEntry, field);
    }

    // A field not handed out for its index before (or since it changed), or none.
    [[gnu::noinline]] void PushNewField(lua_State* L, TEntry& dataSetEntry, TField* field) {
        static const luaL_Reg methods[] = {
            {"name", &FldName},           {"value", &FldAsString},
            {"asstring", &FldAsString},   {"asfloat", &FldAsFloat},
            {"asboolean", &FldAsBoolean}, {"fullsqltype", &FldFullSQLType},
            {"sqltype", &FldSQLType},     {"size", &FldSize},
            {"precision", &FldPrecision}, {nullptr, nullptr}};
        if (!field) {
            PushTable(L, FieldHandle, 0, methods);
            return;
        }
        std::vector<TEntry*>& byIndex = dataSetEntry.FieldsByIndex;
        const size_t index = size_t(field->Index());
        if (index >= byIndex.size())
            byIndex.resize(index + 1, nullptr);
        const lua_Integer dataSetId = dataSetEntry.Id;
        const QPair<lua_Integer, QString> key(dataSetId, field->FieldName());
        if (const lua_Integer id = FFieldIds.value(key)) {
            TEntry& entry = *Entry(id);
            SetResolved(entry, field);
            byIndex[index] = &entry;
            lua_rawgeti(L, LUA_REGISTRYINDEX, entry.TableRef);
            return;
        }
        const lua_Integer id = NewId();
        TEntry& entry = *Entry(id);
        entry.Kind = TKind::Field;
        entry.Owner = &dataSetEntry;
        entry.FieldName = field->FieldName();
        SetResolved(entry, field);
        PushTable(L, FieldHandle, id, methods);
        lua_pushvalue(L, -1);
        entry.TableRef = luaL_ref(L, LUA_REGISTRYINDEX);
        FFieldIds.insert(key, id);
        byIndex[index] = &entry;
    }

    // Frees an object the run created (borrowed ones stay) and forgets the id of its table.
    void Free(lua_State* L, int index, const char* handleField, QObject* object) {
        lua_getfield(L, index, handleField);
        const lua_Integer id = lua_tointeger(L, -1);
        lua_pop(L, 1);
        if (FHost.ExtractCreatedObject(object)) {
            FObjectIds.remove(object);
            if (TEntry* entry = Entry(id))
                *entry = TEntry{};
            delete object;
        }
        ClearTable(L, index);
    }

    static void RefuseBorrowed(TLuaDBScript& host, QObject* object, const char* message) {
        if (!host.IsCreatedObject(object))
            Fail(message);
    }

private:
    static void PushTable(lua_State* L, const char* handleField, lua_Integer id,
                          const luaL_Reg* methods) {
        lua_createtable(L, 0, 24);
        if (id != 0) {
            lua_pushinteger(L, id);
            lua_setfield(L, -2, handleField);
        }
        luaL_setfuncs(L, methods, 0);
    }

    // The id of a database (database set) or dataset (dataSet set).
    lua_Integer IdOf(QObject* object, TQNSQLiteDatabase* database, TDataSet* dataSet) {
        const TKind kind = database ? TKind::Database : TKind::DataSet;
        if (const lua_Integer id = FObjectIds.value(object)) {
            const TEntry* known = Entry(id);
            if (known && known->Object == object && known->Kind == kind)
                return id;
        }
        const lua_Integer id = NewId();
        TEntry& entry = *Entry(id);
        entry.Kind = kind;
        entry.Object = object;
        entry.Database = database;
        entry.DataSet = dataSet;
        FObjectIds.insert(object, id);
        return id;
    }

    // The field named by the entry in its dataset's current fields; none when the dataset is
    // gone or has no such field now.
    TField* Resolve(TEntry& entry) {
        const TEntry* owner = entry.Owner;
        if (!owner || owner->Kind != TKind::DataSet || !owner->Object)
            return nullptr;
        TDataSet* dataSet = owner->DataSet;
        const TFields& fields = dataSet->Fields();
        if (entry.ResolvedIndex >= 0 && entry.ResolvedIndex < fields.Count() &&
            fields.Fields(entry.ResolvedIndex) == entry.Resolved &&
            SameString(entry.Resolved->FieldName(), entry.FieldName))
            return entry.Resolved;
        SetResolved(entry, dataSet->FindField(entry.FieldName));
        return entry.Resolved;
    }
    static void SetResolved(TEntry& entry, TField* field) {
        if (entry.Resolved != field)
            entry.Route = TValueRoute::Unknown;
        entry.Resolved = field;
        entry.ResolvedIndex = field ? field->Index() : -1;
    }
    // The value of the entry's resolved field as a Lua string.
    static void PushValue(lua_State* L, TEntry& entry) {
        TField* field = entry.Resolved;
        if (entry.Route == TValueRoute::Unknown || entry.StoredOwner != field->DataSet()) {
            entry.Route = RouteOf(field);
            entry.StoredOwner = field->DataSet();
            entry.Stored = dynamic_cast<TQNDataSet*>(field->DataSet());
        }
        PushFieldValue(L, field, entry.Route, entry.Stored);
    }

    // --- database methods ---
    template <typename F>
    static int DbMethod(lua_State* L, int minimum, int maximum, F&& body,
                        const char* unassigned = "Unassigned database") {
        return TLuaScript::LuaGuard(L, [&] {
            TLuaDBScript& host = TLuaDBScript::DBHost(L);
            CheckArgs(L, minimum, maximum);
            TQNSQLiteDatabase* database = host.Objects().Database(L, 1, unassigned);
            return body(host, database);
        });
    }
    static int DbFileName(lua_State* L) {
        return DbMethod(L, 1, 2, [L](TLuaDBScript& host, TQNSQLiteDatabase* database) {
            if (lua_gettop(L) == 2) {
                RefuseBorrowed(host, database, TLuaDBScript::BorrowedDatabaseMessage);
                database->SetFileName(ArgText(L, 2));
            }
            PushText(L, database->FileName());
            return 1;
        });
    }
    static int DbConnected(lua_State* L) {
        return DbMethod(L, 1, 2, [L](TLuaDBScript& host, TQNSQLiteDatabase* database) {
            if (lua_gettop(L) == 2) {
                if (lua_toboolean(L, 2)) {
                    database->Open();
                } else {
                    RefuseBorrowed(host, database, TLuaDBScript::BorrowedDatabaseMessage);
                    database->Close();
                }
            }
            lua_pushboolean(L, database->Connected());
            return 1;
        });
    }
    static int DbOpen(lua_State* L) {
        return DbMethod(L, 1, 1, [](TLuaDBScript&, TQNSQLiteDatabase* database) {
            database->Open();
            return 0;
        });
    }
    static int DbClose(lua_State* L) {
        return DbMethod(L, 1, 1, [](TLuaDBScript& host, TQNSQLiteDatabase* database) {
            RefuseBorrowed(host, database, TLuaDBScript::BorrowedDatabaseMessage);
            database->Close();
            return 0;
        });
    }
    static int DbExecute(lua_State* L) {
        return DbMethod(L, 2, 2, [L](TLuaDBScript&, TQNSQLiteDatabase* database) {
            database->Execute(ArgText(L, 2));
            return 0;
        });
    }
    static int DbBeginTransaction(lua_State* L) {
        return DbMethod(L, 1, 1, [](TLuaDBScript&, TQNSQLiteDatabase* database) {
            database->BeginTransaction();
            return 0;
        });
    }
    static int DbCommit(lua_State* L) {
        return DbMethod(L, 1, 1, [](TLuaDBScript&, TQNSQLiteDatabase* database) {
            database->Commit();
            return 0;
        });
    }
    static int DbRollback(lua_State* L) {
        return DbMethod(L, 1, 1, [](TLuaDBScript&, TQNSQLiteDatabase* database) {
            database->Rollback();
            return 0;
        });
    }
    static int DbInTransaction(lua_State* L) {
        return DbMethod(L, 1, 1, [L](TLuaDBScript&, TQNSQLiteDatabase* database) {
            lua_pushboolean(L, database->InTransaction());
            return 1;
        });
    }
    static int DbFree(lua_State* L) {
        return DbMethod(
            L, 1, 1,
            [L](TLuaDBScript& host, TQNSQLiteDatabase* database) {
                host.Objects().Free(L, 1, DatabaseHandle, database);
                return 0;
            },
            "Unassigned Database");
    }

    // --- dataset methods ---
    template <typename F>
    static int DsEntryMethod(lua_State* L, int minimum, int maximum, F&& body,
                             const char* unassigned = "Unassigned DataSet") {
        return TLuaScript::LuaGuard(L, [&] {
            TLuaDBScript& host = TLuaDBScript::DBHost(L);
            CheckArgs(L, minimum, maximum);
            return body(host, host.Objects().DataSetEntry(L, 1, unassigned));
        });
    }
    template <typename F>
    static int DsMethod(lua_State* L, int minimum, int maximum, F&& body,
                        const char* unassigned = "Unassigned DataSet") {
        return DsEntryMethod(
            L, minimum, maximum,
            [&](TLuaDBScript& host, TEntry& entry) { return body(host, entry.DataSet); },
            unassigned);
    }
    template <typename F>
    static int DsAction(lua_State* L, F&& action) {
        return DsMethod(L, 1, 1, [&](TLuaDBScript&, TDataSet* dataSet) {
            action(dataSet);
            return 0;
        });
    }
    template <typename F>
    static int DsInteger(lua_State* L, F&& value) {
        return DsMethod(L, 1, 1, [&](TLuaDBScript&, TDataSet* dataSet) {
            lua_pushinteger(L, lua_Integer(value(dataSet)));
            return 1;
        });
    }
    static int DsActive(lua_State* L) {
        return DsMethod(L, 1, 2, [L](TLuaDBScript& host, TDataSet* dataSet) {
            if (lua_gettop(L) == 2) {
                if (lua_toboolean(L, 2)) {
                    dataSet->Open();
                } else {
                    RefuseBorrowed(host, dataSet, TLuaDBScript::BorrowedDataSetMessage);
                    dataSet->Close();
                }
            }
            lua_pushboolean(L, dataSet->Active());
            return 1;
        });
    }
    static int DsOpen(lua_State* L) {
        return DsAction(L, [](TDataSet* d) { d->Open(); });
    }
    static int DsClose(lua_State* L) {
        return DsMethod(L, 1, 1, [](TLuaDBScript& host, TDataSet* dataSet) {
            RefuseBorrowed(host, dataSet, TLuaDBScript::BorrowedDataSetMessage);
            dataSet->Close();
            return 0;
        });
    }
    static int DsEof(lua_State* L) {
        return DsMethod(L, 1, 1, [L](TLuaDBScript&, TDataSet* dataSet) {
            lua_pushboolean(L, dataSet->Eof());
            return 1;
        });
    }
    static int DsBof(lua_State* L) {
        return DsMethod(L, 1, 1, [L](TLuaDBScript&, TDataSet* dataSet) {
            lua_pushboolean(L, dataSet->Bof());
            return 1;
        });
    }
    static int DsFirst(lua_State* L) {
        return DsAction(L, [](TDataSet* d) { d->First(); });
    }
    static int DsLast(lua_State* L) {
        return DsAction(L, [](TDataSet* d) { d->Last(); });
    }
    static int DsNext(lua_State* L) {
        return DsAction(L, [](TDataSet* d) { d->Next(); });
    }
    static int DsPrior(lua_State* L) {
        return DsAction(L, [](TDataSet* d) { d->Prior(); });
    }
    static int DsEdit(lua_State* L) {
        return DsAction(L, [](TDataSet* d) { d->Edit(); });
    }
    static int DsPost(lua_State* L) {
        return DsAction(L, [](TDataSet* d) { d->Post(); });
    }
    static int DsCancel(lua_State* L) {
        return DsAction(L, [](TDataSet* d) { d->Cancel(); });
    }
    static int DsInsert(lua_State* L) {
        return DsAction(L, [](TDataSet* d) { d->Insert(); });
    }
    static int DsDelete(lua_State* L) {
        return DsAction(L, [](TDataSet* d) { d->Delete(); });
    }
    static int DsRecordCount(lua_State* L) {
        return DsInteger(L, [](TDataSet* d) { return d->RecordCount(); });
    }
    static int DsRecNo(lua_State* L) {
        return DsInteger(L, [](TDataSet* d) { return d->RecNo(); });
    }
    static int DsFieldCount(lua_State* L) {
        return DsInteger(L, [](TDataSet* d) { return d->FieldCount(); });
    }
    // Spelled out rather than through DsEntryMethod: a script asks it for every value, and the
    // template's indirections cost a few percent of reading a row.
    static int DsGetField(lua_State* L) {
        return TLuaScript::LuaGuard(L, [L] {
            TLuaDBScript& host = TLuaDBScript::DBHost(L);
            CheckArgs(L, 2, 2);
            TEntry& entry =
                host.Objects().DataSetEntry(L, 1, "Unassigned DataSet", THandleRead::Leave);
            TDataSet* dataSet = entry.DataSet;
            TField* field = nullptr;
            if (lua_type(L, 2) == LUA_TNUMBER) {
                const lua_Integer index = lua_tointeger(L, 2);
                if (index >= 0 && index < dataSet->FieldCount())
                    field = dataSet->Fields().Fields(int(index));
            } else if (lua_type(L, 2) == LUA_TSTRING) {
                field = dataSet->FindField(ArgText(L, 2));
            } else {
                return 0;
            }
            host.Objects().PushField(L, entry, field);
            return 1;
        });
    }
    static int DsFree(lua_State* L) {
        return DsMethod(L, 1, 1, [L](TLuaDBScript& host, TDataSet* dataSet) {
            host.Objects().Free(L, 1, DataSetHandle, dataSet);
            return 0;
        });
    }
    static int DsDatabase(lua_State* L) {
        return DsMethod(
            L, 1, 2,
            [L](TLuaDBScript& host, TDataSet* dataSet) {
                auto* sqlDataSet = dynamic_cast<TQNSQLDataSet*>(dataSet);
                if (!sqlDataSet)
                    Fail("DataSet type mismatch");
                if (lua_gettop(L) == 2) {
                    RefuseBorrowed(host, dataSet, TLuaDBScript::BorrowedDataSetMessage);
                    sqlDataSet->SetDatabase(host.Objects().Database(L, 2, "Unassigned database"));
                }
                host.Objects().PushDatabase(
                    L, dynamic_cast<TQNSQLiteDatabase*>(sqlDataSet->Database()));
                return 1;
            },
            "Unassigned dataset object");
    }
    static int DsSQL(lua_State* L) {
        return DsMethod(
            L, 1, 2,
            [L](TLuaDBScript& host, TDataSet* dataSet) {
                auto* query = dynamic_cast<TQNQuery*>(dataSet);
                if (!query)
                    Fail("DataSet type mismatch");
                if (lua_gettop(L) == 2) {
                    RefuseBorrowed(host, dataSet, TLuaDBScript::BorrowedDataSetMessage);
                    query->SQL().SetText(ArgText(L, 2));
                }
                PushText(L, query->SQL().Text());
                return 1;
            },
            "Unassigned dataset object");
    }

    // --- field methods ---
    template <typename F>
    static int FldMethod(lua_State* L, int minimum, int maximum, F&& body) {
        return TLuaScript::LuaGuard(L, [&] {
            TLuaDBScript& host = TLuaDBScript::DBHost(L);
            CheckArgs(L, minimum, maximum);
            return body(host.Objects().Field(L, 1));
        });
    }
    // The field's definition with its SQL details; its dataset must be an SQL dataset.
    static const QNDatabase::TQNFieldDef* FieldDef(TField* field) {
        TDataSet* dataSet = field->DataSet();
        if (!dynamic_cast<TQNSQLDataSet*>(dataSet))
            Fail("DataSet type mismatch");
        if (field->FieldNo() <= 0 || field->FieldNo() > dataSet->FieldDefs().Count())
            return nullptr;
        return dynamic_cast<const QNDatabase::TQNFieldDef*>(
            dataSet->FieldDefs().Items(field->FieldNo() - 1));
    }
    static int FldName(lua_State* L) {
        return FldMethod(L, 1, 1, [L](TField* field) {
            PushText(L, field->DisplayName());
            return 1;
        });
    }
    static int FldAsString(lua_State* L) {
        return TLuaScript::LuaGuard(L, [L] {
            TLuaDBScript& host = TLuaDBScript::DBHost(L);
            const int count = CheckArgs(L, 1, 2);
            TEntry& entry = host.Objects().FieldEntry(L, 1, THandleRead::Leave);
            if (count == 2) {
                TField* field = entry.Resolved;
                if (IsBinaryField(field))
                    field->SetAsBytes(ArgBytes(L, 2));
                else
                    field->SetAsString(ArgText(L, 2));
            }
            PushValue(L, entry);
            return 1;
        });
    }
    static int FldAsFloat(lua_State* L) {
        return FldMethod(L, 1, 2, [L](TField* field) {
            if (lua_gettop(L) == 2)
                field->SetAsFloat(double(luaL_checknumber(L, 2)));
            lua_pushnumber(L, lua_Number(field->AsFloat()));
            return 1;
        });
    }
    static int FldAsBoolean(lua_State* L) {
        return FldMethod(L, 1, 2, [L](TField* field) {
            if (lua_gettop(L) == 2)
                field->SetAsBoolean(lua_toboolean(L, 2) != 0);
            lua_pushboolean(L, field->AsBoolean());
            return 1;
        });
    }
    static int FldFullSQLType(lua_State* L) {
        return FldMethod(L, 1, 1, [L](TField* field) {
            const auto* def = FieldDef(field);
            PushText(L, def ? def->FullSQLType : QString());
            return 1;
        });
    }
    static int FldSQLType(lua_State* L) {
        return FldMethod(L, 1, 1, [L](TField* field) {
            const auto* def = FieldDef(field);
            PushText(L, def ? def->SQLType : QString());
            return 1;
        });
    }
    static int FldSize(lua_State* L) {
        return FldMethod(L, 1, 1, [L](TField* field) {
            const auto* def = FieldDef(field);
            lua_pushinteger(L, def ? def->Size() : 0);
            return 1;
        });
    }
    static int FldPrecision(lua_State* L) {
        return FldMethod(L, 1, 1, [L](TField* field) {
            const auto* def = FieldDef(field);
            lua_pushinteger(L, def ? def->Precision() : 0);
            return 1;
        });
    }

    // The entry of an id (ids count from 1); none for an id never handed out.
    TEntry* Entry(lua_Integer id) {
        return id >= 1 && id <= lua_Integer(FEntries.size()) ? FEntries[size_t(id - 1)].get()
                                                             : nullptr;
    }
    lua_Integer NewId() {
        FEntries.push_back(std::make_unique<TEntry>());
        FEntries.back()->Id = lua_Integer(FEntries.size());
        return FEntries.back()->Id;
    }

    TLuaDBScript& FHost;
    // The registry references of the handle fields' names, by kind.
    int FHandleKeys[4] = {LUA_NOREF, LUA_NOREF, LUA_NOREF, LUA_NOREF};
    // By id; each entry stays in place as the list grows.
    std::vector<std::unique_ptr<TEntry>> FEntries;
    QHash<const QObject*, lua_Integer> FObjectIds;
    QHash<QPair<lua_Integer, QString>, lua_Integer> FFieldIds;

    friend class TLuaDBScript;
    friend struct TLuaDBGlobals;
};

// The global functions.
struct TLuaDBGlobals {
    static int DisplayData(lua_State* L) {
        return TLuaScript::LuaGuard(L, [L] {
            TLuaDBScript& host = TLuaDBScript::DBHost(L);
            if (lua_gettop(L) != 1)
                return 0;
            TDisplayDataItem item;
            item.DataSet = host.Objects().DataSet(L, 1, "Unassigned DataSet");
            host.Callback(item);
            return 0;
        });
    }
    static int GetDatabase(lua_State* L) {
        return TLuaScript::LuaGuard(L, [L] {
            TLuaDBScript& host = TLuaDBScript::DBHost(L);
            CheckArgs(L, 1, 1);
            TGetDatabaseItem item;
            item.Alias = ArgText(L, 1);
            host.Callback(item);
            if (!item.Database)
                return 0;
            host.Objects().PushDatabase(L, item.Database);
            return 1;
        });
    }
    static int GetCurrentDatabase(lua_State* L) {
        return TLuaScript::LuaGuard(L, [L] {
            TLuaDBScript& host = TLuaDBScript::DBHost(L);
            TGetCurrentDatabaseItem item;
            host.Callback(item);
            host.Objects().PushDatabase(L, item.Database);
            return 1;
        });
    }
    static int GetCurrentDataSet(lua_State* L) {
        return TLuaScript::LuaGuard(L, [L] {
            TLuaDBScript& host = TLuaDBScript::DBHost(L);
            TGetCurrentDataSetItem item;
            host.Callback(item);
            host.Objects().PushDataSet(L, item.DataSet);
            return 1;
        });
    }
    static int NewQuery(lua_State* L) {
        return TLuaScript::LuaGuard(L, [L] {
            TLuaDBScript& host = TLuaDBScript::DBHost(L);
            auto* query = new TQNQuery;
            host.AddCreatedObject(query);
            host.Objects().PushDataSet(L, query);
            return 1;
        });
    }
    static int NewDatabase(lua_State* L) {
        return TLuaScript::LuaGuard(L, [L] {
            TLuaDBScript& host = TLuaDBScript::DBHost(L);
            // sqlitedatabase.new(name) or sqlitedatabase:new(name)
            const int count = lua_gettop(L);
            const bool named = count >= 1 && lua_type(L, count) == LUA_TSTRING;
            const QString fileName = named ? ArgText(L, count) : QString();
            auto* database = new TQNSQLiteDatabase;
            host.AddCreatedObject(database);
            if (named)
                database->SetFileName(fileName);
            host.Objects().PushDatabase(L, database);
            return 1;
        });
    }
};

TLuaDBScript::TLuaDBScript() : FObjects(std::make_unique<TLuaObjects>(*this)) {
    FHasDatabaseObjects = true;
    lua_State* state = L();
    if (!state)
        return;
    FObjects->Open(state);
    RegisterFunction("displaydata", &TLuaDBGlobals::DisplayData);
    RegisterFunction("getdatabase", &TLuaDBGlobals::GetDatabase);
    RegisterFunction("getcurrentdatabase", &TLuaDBGlobals::GetCurrentDatabase);
    RegisterFunction("getcurrentdataset", &TLuaDBGlobals::GetCurrentDataSet);
    // The factory tables, set directly.
    lua_createtable(state, 0, 1);
    lua_pushcfunction(state, &TLuaDBGlobals::NewQuery);
    lua_setfield(state, -2, "new");
    lua_setglobal(state, "sqlitequery");
    lua_createtable(state, 0, 1);
    lua_pushcfunction(state, &TLuaDBGlobals::NewDatabase);
    lua_setfield(state, -2, "new");
    lua_setglobal(state, "sqlitedatabase");
}

TLuaDBScript::~TLuaDBScript() = default;

void TLuaDBScript::NoDatabaseHost(lua_State* L) {
    luaL_error(L, "No database script host");
    std::abort(); // luaL_error does not return
}
