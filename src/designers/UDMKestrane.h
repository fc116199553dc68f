#pragma once

// The designers' data module: the design of the table, view or virtual table that the Design
// page shows, held in eight small tables of an in-memory database, the change flags that tell
// an apply what to do, and the datasets of the Data page and of script results. The editors
// that open a dialog over a design row live beside the dialogs (designers/widgets).
//
// One instance lives from start-up to the end (made before the main window); dmKestrane()
// reaches it.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "designers/UDesignChecks.h"
#include "platform/db/FieldType.h"
#include "quenta/sql/QNQuoteTools.h"

class QObject;
class TDataSet;
class TDataSource;
class TField;
class TQNQuery;
class TQNSQLiteDatabase;
class TQNTable;
class TQNTypeMappings;

namespace UDMKestrane {
// The step names of a DDL operation, for the status line (the driver's TProgressEvent is
// another one: the unit's name tells them apart).
using TProgressEvent = std::function<void(QObject* Sender, const QString& Msg)>;
} // namespace UDMKestrane

// The record-number column of the data grids.
inline const QString RecNoFieldName = QStringLiteral("{57B7525E-9944-428E-A7B5-2C932F2035E7}");

// A kept column's name in the table and in the design.
struct TColumnRename {
    QString OldName;
    QString NewName;
};

class TdmKestrane : public QObject {
public:
    explicit TdmKestrane(QObject* owner = nullptr);
    ~TdmKestrane() override;

    // --- components ---
    std::unique_ptr<TQNSQLiteDatabase> memDB;
    std::unique_ptr<TQNSQLiteDatabase> dbScript;
    TQNTable* tblFields;
    TQNTable* tblIndexes;
    TQNTable* tblIndexFields;
    TQNTable* tblUniqueConstraints;
    TQNTable* tblCheckConstraints;
    TQNTable* tblForeignKeys;
    TQNTable* tblTableTriggers;
    TQNTable* tblViewTriggers;
    TDataSource* dsFields;
    TDataSource* dsIndexes;
    TDataSource* dsIndexFields;
    TDataSource* dsUniqueConstraints;
    TDataSource* dsCheckConstraints;
    TDataSource* dsForeignKeys;
    TDataSource* dsTableTriggers;
    TDataSource* dsViewTriggers;
    TQNTable* tblData;
    TQNQuery* qryData;
    TDataSource* dsData;
    TQNTable* tblScriptData;
    TQNQuery* qryScriptData;
    TDataSource* dsScriptData;

    // --- flags (nothing here sets one to false; the main window resets them) ---
    bool FTableDesignModified = false;
    bool FFieldsModified = false;
    bool FIndexesModified = false;
    bool FTableTriggersModified = false;
    bool FViewDesignModified = false;
    bool FVirtualTableDesignModified = false;
    bool FShowRecordNumbers = false;
    UDMKestrane::TProgressEvent FOnProgress;

    // Connects memDB and rebuilds the eight design tables, empty.
    void Initialize();
    // Disconnects memDB and dbScript: the design data is gone.
    void Uninitialize();

    // A field of the default class for the type, with that name, size and label, owned by the
    // dataset.
    static TField* AddStaticField(TDataSet* DataSet, TFieldType FieldType, const QString& Name,
                                  int Size = 0, const QString& DisplayLabel = QString());
    // Rebuilds a result dataset's fields: all columns (Fields null) or those named visible.
    void SetStaticFields(TDataSet* DataSet, const QStringList* Fields = nullptr);
    void DoCalcFields(TDataSet* DataSet);
    void tblFieldsCalcFields(TDataSet* DataSet);
    // Shows a script's result in dsScriptData, through a copy of its rows.
    void SetScriptData(TDataSet* DataSet);

    void MoveUpField();
    void MoveDownField();
    void GetFields(QStringList& List);
    void GetFields(std::vector<QString>& Names);
    static void GetValues(TDataSet* DataSet, const QString& FieldName, QStringList& List);
    bool HasPrimaryKey();
    bool FieldExists(const QString& Name);
    static QString GetSizePrecisionStr(const QString& Size, const QString& Precision);
    void DoOnProgress(const QString& Msg);

    // The columns (raw names) of the table of the database on the current connection.
    void GetParentFields(QObject* Sender, const QString& DatabaseName, QStringList& List,
                         const QString& TableName);

    // --- what the editors check at OK (UDMKestraneKeys.cpp) ---
    // The columns and keys of the table design as SQLite will see them.
    TParentKeys GetDesignKeys();
    // The foreign keys that refer to the designed table (ATableName, the design's name): the
    // schema model's keys of other tables that refer to the table as it exists, and the
    // design's own keys whose parent is the table.
    QList<TReferencingKey> GetReferencingKeys(const QString& ATableName);
    // Where a new index (trigger) of the designed table or view lands. ownRowID: the design
    // row being edited, left out of the design's names (0 for a new one).
    TDesignNameScope GetIndexNameScope(const QString& ATableName, qint64 ownRowID);
    TDesignNameScope GetTriggerNameScope(const QString& AObjectName, bool isTable, bool isTemporary,
                                         qint64 ownRowID);
    // The design's name for its keys: the given one, else the current table's (raw).
    QString DesignName(const QString& ATableName);
    // The table whose design the design tables hold, as it exists in the database: the current
    // schema item, when the design keeps columns of it (raw parts; empty for a new design).
    TObjectName DesignedTableInDatabase();

    // --- applying a design (UDMKestraneDDL.cpp) ---
    // Each runs on the current connection and reports its steps through DoOnProgress. The
    // rebuilds run in a savepoint of their own and refuse (ERebuildRefused, nothing changed)
    // what they could not carry over whole.
    // Creates the designed table with its indexes and triggers.
    void CreateTable(const QString& TableName, bool IsTemporary);
    // Replaces the current table by the design, keeping its rows, row ids and AUTOINCREMENT
    // sequence.
    void RecreateTable(const QString& TableName, bool IsTemporary);
    // Copies the kept columns (the design's OldPosition) with the row ids.
    void CopyData(const QString& SourceTableName, const QString& DestTableName);
    void RecreateIndexes(const QString& NewTableName);
    void RecreateTriggers(const QString& NewTableName);
    // One exception listing every index, unique constraint and UPDATE OF list that names a
    // column the design does not have.
    void CheckTableConsistency(const QString& NewTableName);
    // Carries a column rename into the index columns, unique constraints, foreign-key child
    // keys and UPDATE OF lists of the design.
    void RenameReferences(const QString& OldName, const QString& NewName);
    // Carries a column's new name into the design's keys, constraints and triggers, and into
    // the parent key of the design's foreign keys that refer to the table itself.
    void RenameColumnReferences(const QString& OldName, const QString& NewName,
                                const QString& ATableName);
    // The columns of the current table the design keeps under another name (compared
    // case-sensitively), in the table's order.
    QList<TColumnRename> DesignRenames();
    // Renames the design's renamed columns of the current table with the engine's own
    // ALTER TABLE ... RENAME COLUMN, which carries each name into the table's constraints, its
    // indexes, every trigger and view and the keys of other tables. The design's trigger texts
    // and check expressions the user left as they were take the engine's new texts, so that a
    // rebuild that follows builds on them. Nothing happens without a rename.
    void RenameColumns(const QString& TableName);
    // Whether the current table may be rebuilt (run before the caller's savepoint): raises
    // ERebuildRefused naming what stands in the way.
    void CheckRebuild();
    // The design's view: the current one is dropped first unless Creating.
    void CreateView(const QString& ViewName, const QString& SQL, bool Creating, bool IsTemporary);
    void CreateVirtualTable(const QString& VirtualTableName, const QString& ModuleName,
                            const QString& ModuleArguments);
    void RecreateVirtualTable(const QString& VirtualTableName, const QString& ModuleName,
                              const QString& ModuleArguments);
    void CopyVirtualTableData(const QString& SourceTableName, const QString& DestTableName);
    // Asks which source column fills which destination column (parallel lists); false:
    // cancelled. The program's editors (designers/widgets) ask through the field-mapping
    // dialog; unset, a virtual table with rows is not rebuilt (nothing changed).
    using TFieldMappingEvent = std::function<bool(
        TDataSet* Source, TDataSet* Dest, QStringList& SourceFields, QStringList& DestFields)>;
    TFieldMappingEvent FOnFieldMapping;
    // The current table's columns when its design was read (the fill sets them): a rebuild
    // maps OldPosition through them and refuses when the table has changed since.
    QStringList FDesignedColumns;

    // The 44 declared types of the module's connections.
    static void SetDesignTypeMappings(TQNTypeMappings& Mappings);

private:
    TQNTable* MakeDesignTable(const char* name, const char* tableName, TDataSource*& source);
    void BuildDesignTables();
    // Whether a result may be opened again: reading a writing statement again would run it.
    static bool CanReopen(TDataSet* DataSet);
    void SwapPosition(int step);
};

// The program's instance (made by main before the main window; null in between).
TdmKestrane* dmKestrane();
void SetDMKestrane(TdmKestrane* instance);
