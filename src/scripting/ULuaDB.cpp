#include "scripting/ULuaDB.h"

#include "quenta/core/QNData.h"
#include "quenta/core/QNDatabase.h"
#include "quenta/core/QNQuery.h"
#include "quenta/core/QNSQLDataSet.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"

#include <lauxlib.h>

#include <QHash>
#include <QPair>
#include <QPointer>

#include <deque>

namespace {

const char* const DatabaseHandle = "Lua_DB_DatabaseHandle";
const char* const DataSetHandle = "Lua_DB_DatasetHandle";
const char* const FieldHandle = "Lua_DB_FieldHandle";

[[noreturn]] void Fail(const char* message) {
    throw EScriptAssert(message);
}

void CheckArgs(lua_State* L, int minimum, int maximum) {
    const int count = lua_gettop(L);
    if (count < minimum || count > maximum)
        Fail("Parameter mismatch");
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

void PushText(lua_State* L, const QString& text) {
    // Most values are short ASCII: they go without a converted copy on the heap.
    constexpr qsizetype ShortText = 128;
    const qsizetype length = text.size();
    if (length <= ShortText) {
        char ascii[ShortText];
        const ushort* utf16 = text.utf16();
        qsizetype i = 0;
        while (i < length && utf16[i] < 0x80) {
            ascii[i] = char(utf16[i]);
            ++i;
        }
        if (i == length) {
            lua_pushlstring(L, ascii, size_t(length));
            return;
        }
    }
    const QByteArray utf8 = text.toUtf8();
    lua_pushlstring(L, utf8.constData(), size_t(utf8.size()));
}

void PushBytes(lua_State* L, const QByteArray& bytes) {
    lua_pushlstring(L, bytes.constData(), size_t(bytes.size()));
}

// Binary values cross as their raw bytes, text as UTF-8.
bool IsBinaryField(const TField* field) {
    const TFieldType type = field->DataType();
    return IsBlobFieldType(type) || type == ftBytes || type == ftVarBytes;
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
        // datasets: the ids of the field tables handed out, by field index
        std::vector<lua_Integer> FieldIdsByIndex;
        // fields: the dataset's id and the field's name; the field last resolved
        lua_Integer DataSetId = 0;
        QString FieldName;
        TField* Resolved = nullptr;
        int ResolvedIndex = -1;
        int TableRef = LUA_NOREF; // the field's table, handed out again by getfield
    };

    explicit TLuaObjects(TLuaDBScript& host) : FHost(host) {}

    TEntry* Find(lua_State* L, int index, const char* handleField, TKind kind) {
        if (!lua_istable(L, index))
            return nullptr;
        lua_getfield(L, index, handleField);
        int isInteger = 0;
        const lua_Integer id = lua_tointegerx(L, -1, &isInteger);
        lua_pop(L, 1);
        if (!isInteger)
            return nullptr;
        TEntry* entry = Entry(id);
        return entry && entry->Kind == kind ? entry : nullptr;
    }

    TQNSQLiteDatabase* Database(lua_State* L, int index, const char* unassigned) {
        TEntry* entry = Find(L, index, DatabaseHandle, TKind::Database);
        if (!entry || !entry->Object)
            Fail(unassigned);
        return entry->Database;
    }

    TEntry& DataSetEntry(lua_State* L, int index, const char* unassigned) {
        TEntry* entry = Find(L, index, DataSetHandle, TKind::DataSet);
        if (!entry || !entry->Object)
            Fail(unassigned);
        return *entry;
    }

    TDataSet* DataSet(lua_State* L, int index, const char* unassigned) {
        return DataSetEntry(L, index, unassigned).DataSet;
    }

    TField* Field(lua_State* L, int index) {
        TEntry* entry = Find(L, index, FieldHandle, TKind::Field);
        TField* field = entry ? Resolve(*entry) : nullptr;
        if (!field)
            Fail("Unassigned field");
        return field;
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

    // The same table for the same field of the same dataset.
    void PushField(lua_State* L, TEntry& dataSetEntry, TField* field) {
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
        // The table handed out for this index last time, while it names this field.
        std::vector<lua_Integer>& byIndex = dataSetEntry.FieldIdsByIndex;
        const size_t index = size_t(field->Index());
        if (index < byIndex.size() && byIndex[index] != 0) {
            const TEntry* known = Entry(byIndex[index]);
            if (known && known->Resolved == field && known->FieldName == field->FieldName()) {
                lua_rawgeti(L, LUA_REGISTRYINDEX, known->TableRef);
                return;
            }
        }
        if (index >= byIndex.size())
            byIndex.resize(index + 1, 0);
        const lua_Integer dataSetId = dataSetEntry.Id;
        const QPair<lua_Integer, QString> key(dataSetId, field->FieldName());
        if (const lua_Integer id = FFieldIds.value(key)) {
            TEntry& entry = *Entry(id);
            entry.Resolved = field;
            entry.ResolvedIndex = field->Index();
            byIndex[index] = id;
            lua_rawgeti(L, LUA_REGISTRYINDEX, entry.TableRef);
            return;
        }
        const lua_Integer id = NewId();
        TEntry& entry = *Entry(id);
        entry.Kind = TKind::Field;
        entry.DataSetId = dataSetId;
        entry.FieldName = field->FieldName();
        entry.Resolved = field;
        entry.ResolvedIndex = field->Index();
        PushTable(L, FieldHandle, id, methods);
        lua_pushvalue(L, -1);
        entry.TableRef = luaL_ref(L, LUA_REGISTRYINDEX);
        FFieldIds.insert(key, id);
        byIndex[index] = id;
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
        const TEntry* owner = Entry(entry.DataSetId);
        if (!owner || owner->Kind != TKind::DataSet || !owner->Object)
            return nullptr;
        TDataSet* dataSet = owner->DataSet;
        const TFields& fields = dataSet->Fields();
        if (entry.ResolvedIndex >= 0 && entry.ResolvedIndex < fields.Count() &&
            fields.Fields(entry.ResolvedIndex) == entry.Resolved &&
            entry.Resolved->FieldName() == entry.FieldName)
            return entry.Resolved;
        entry.Resolved = dataSet->FindField(entry.FieldName);
        entry.ResolvedIndex = entry.Resolved ? entry.Resolved->Index() : -1;
        return entry.Resolved;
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
    static int DsMethod(lua_State* L, int minimum, int maximum, F&& body,
                        const char* unassigned = "Unassigned DataSet") {
        return TLuaScript::LuaGuard(L, [&] {
            TLuaDBScript& host = TLuaDBScript::DBHost(L);
            CheckArgs(L, minimum, maximum);
            TDataSet* dataSet = host.Objects().DataSet(L, 1, unassigned);
            return body(host, dataSet);
        });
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
    static int DsGetField(lua_State* L) {
        return DsMethod(L, 2, 2, [L](TLuaDBScript& host, TDataSet* dataSet) {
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
            TLuaObjects& objects = host.Objects();
            objects.PushField(L, objects.DataSetEntry(L, 1, "Unassigned DataSet"), field);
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
        return FldMethod(L, 1, 2, [L](TField* field) {
            const bool binary = IsBinaryField(field);
            if (lua_gettop(L) == 2) {
                if (binary)
                    field->SetAsBytes(ArgBytes(L, 2));
                else
                    field->SetAsString(ArgText(L, 2));
            }
            if (binary)
                PushBytes(L, field->AsBytes());
            else
                PushText(L, field->AsString());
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
        return id >= 1 && id <= lua_Integer(FEntries.size()) ? &FEntries[size_t(id - 1)] : nullptr;
    }
    lua_Integer NewId() {
        FEntries.emplace_back();
        FEntries.back().Id = lua_Integer(FEntries.size());
        return FEntries.back().Id;
    }

    TLuaDBScript& FHost;
    // By id; a deque keeps the entries in place as it grows.
    std::deque<TEntry> FEntries;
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

TLuaDBScript& TLuaDBScript::DBHost(lua_State* L) {
    TLuaScript& host = Host(L);
    if (!host.HasDatabaseObjects())
        luaL_error(L, "No database script host");
    return static_cast<TLuaDBScript&>(host);
}
