#pragma once

// The Lua host with database, dataset and field objects. An object is a Lua table with the
// methods and one handle field; the handle is an integer id into the run's own table of
// objects, checked for its kind on every call, so a table cannot reach freed or wrong memory.
// A field's id names its dataset and field name and is resolved on each use.
//
// Objects from the main window (getdatabase, getcurrentdatabase, getcurrentdataset) are
// borrowed: a script navigates and edits through them but cannot free, close or retarget
// them.

#include "scripting/ULuaScript.h"

#include <memory>

class TLuaObjects;

class TLuaDBScript : public TLuaScript {
public:
    TLuaDBScript();
    ~TLuaDBScript() override;

    // The database host of L, raising a Lua error when the host has no database objects.
    static TLuaDBScript& DBHost(lua_State* L) {
        TLuaScript& host = Host(L);
        if (!host.HasDatabaseObjects())
            NoDatabaseHost(L);
        return static_cast<TLuaDBScript&>(host);
    }
    TLuaObjects& Objects() { return *FObjects; }

    static inline const char* const BorrowedDatabaseMessage =
        "The database belongs to the main window";
    static inline const char* const BorrowedDataSetMessage =
        "The dataset belongs to the main window";

private:
    [[noreturn]] static void NoDatabaseHost(lua_State* L);

    std::unique_ptr<TLuaObjects> FObjects;
};
