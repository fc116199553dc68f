#pragma once

// The questions a running script asks the main window. The host fills an item's inputs,
// passes it to TScript::Callback, and reads its outputs; the objects handed out belong to the
// main window and are never freed, closed or retargeted by a script.

#include <QString>

class TDataSet;
class TQNSQLiteDatabase;

struct TCallbackItem {
    virtual ~TCallbackItem() = default;
};

// The open database registered under Alias (exact match); none when no such alias is open.
struct TGetDatabaseItem : TCallbackItem {
    QString Alias;
    TQNSQLiteDatabase* Database = nullptr;
};

// The database selected in the main window; none when none is selected.
struct TGetCurrentDatabaseItem : TCallbackItem {
    TQNSQLiteDatabase* Database = nullptr;
};

// The dataset shown for the current schema item or result.
struct TGetCurrentDataSetItem : TCallbackItem {
    TDataSet* DataSet = nullptr;
};

// The main window shows this dataset's rows in the Scripting page's result grid.
struct TDisplayDataItem : TCallbackItem {
    TDataSet* DataSet = nullptr;
};
