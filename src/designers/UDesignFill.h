#pragma once

// Fills the design tables of the data module from the schema model: what the Design page
// shows when a table or view becomes the current item, and what an apply rebuilds from.

class TdmKestrane;
class TBaseTableInfo;
class TBaseViewInfo;
class TQNSQLiteDatabase;

// Fields, indexes, constraints, triggers and foreign keys of a plain table, in that order;
// the table's columns as they are now go to FDesignedColumns. Every design table ends on its
// first row.
void FillTableDesign(TdmKestrane& dm, TBaseTableInfo& table, TQNSQLiteDatabase& database);
// The table design tables as a fill leaves them, without reading the table again: each at its
// first row. For design tables that already hold the table as the file has it.
void RewindTableDesign(TdmKestrane& dm);
// The check constraints read again from the schema model: the engine's rename rewrites their
// expressions in its own quoting, which the design's edited texts need not share.
void RefreshCheckTexts(TdmKestrane& dm, TBaseTableInfo& table);
// The view's triggers, their texts unchanged.
void FillViewDesign(TdmKestrane& dm, TBaseViewInfo& view);
