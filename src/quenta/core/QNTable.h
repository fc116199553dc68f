#pragma once

// TQNTable: the SQL dataset over one table. It builds its own SELECT from the table name, the
// chosen order (index field names with descending fields, an index, or the primary key), a
// master row it is linked to, a server-side filter and a limit/offset, and rebuilds it when
// one of them changes. It also creates, drops and empties its table.

#include "platform/db/DataSource.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/Params.h"
#include "quenta/core/QNSQLDataSet.h"

#include <QStringList>

#include <vector>

class TQNTable : public TQNSQLDataSet {
public:
    explicit TQNTable(QObject* owner = nullptr);
    ~TQNTable() override;

    // --- properties ---
    const QString& TableName() const { return FTableName; }
    // Raises the framework's error on an open table.
    void SetTableName(const QString& value);
    TIndexDefs& IndexDefs() { return FIndexDefs; }
    QString IndexName() const { return FFieldsIndex ? QString() : FIndexName; }
    void SetIndexName(const QString& value) { SetIndex(value, false); }
    QString IndexFieldNames() const { return FFieldsIndex ? FIndexName : QString(); }
    void SetIndexFieldNames(const QString& value) { SetIndex(value, !value.isEmpty()); }
    // Fields of IndexFieldNames sorted descending (";"-separated).
    const QString& DescFields() const { return FDescFields; }
    void SetDescFields(const QString& value);
    // Without an index, order by the primary key.
    bool DefaultIndex() const { return FDefaultIndex; }
    void SetDefaultIndex(bool value);
    const QString& MasterFields() const { return FMasterLink.FieldNames(); }
    void SetMasterFields(const QString& value);
    TDataSource* MasterSource() const { return FMasterLink.DataSource(); }
    // Raises "Circular reference" for a source fed by this table.
    void SetMasterSource(TDataSource* value);
    TDataSource* GetDataSource() const override { return MasterSource(); }
    bool StoreDefs() const { return FStoreDefs; }
    void SetStoreDefs(bool value) { FStoreDefs = value; }
    int Offset() const { return FOffset; }
    void SetOffset(int value);
    // -1: no limit.
    int Limit() const { return FLimit; }
    void SetLimit(int value);
    // Whether the row-id column is fetched invisible (on) or shown read-only (off).
    bool HideRowID() const { return FHideRowID; }
    void SetHideRowID(bool value) { FHideRowID = value; }
    bool Exists() { return GetExists(); }
    bool GetExists();
    int IndexFieldCount();
    // Raises "Index field missing" beyond the index fields.
    TField* GetIndexField(int index);
    const QString& PrimaryIndexFields() const { return FPrimaryIndexFields; }

    // --- operations ---
    // Creates the table from the field defs (or fields) and index defs; the table must be
    // closed.
    void CreateTable();
    void DeleteTable();
    // Deletes every row; an open table stays open.
    void EmptyTable();
    void GetIndexNames(QStringList& list);
    void GetDetailLinkFields(std::vector<TField*>& masterFields,
                             std::vector<TField*>& detailFields);
    QString GetInternalSQL(bool includeOrderClause);
    virtual void BuildSQL();
    void UpdateIndexDefs() override;

    void Initialize() override;
    bool CanServerFilter() override { return true; }
    void CreateAdditionalFields() override;

protected:
    void InternalInitFieldDefs() override;
    void DoOnNewRecord() override;
    // Binds the master row's values to the detail condition.
    void InternalSetParams(TSQLHandle* handle) override;

private:
    void SetIndex(const QString& name, bool fieldsIndex);
    void ExtractLinkFields();
    QString GetWhereClause();
    // The primary-key fields, reading the index defs when they are stale.
    const QString& CurrentPrimaryIndexFields();
    // Rebuilds and refetches an open table from its first row.
    void Rebuild();
    void MasterChanged();
    void MasterDisabled();

    QString FTableName;
    TIndexDefs FIndexDefs;
    bool FFieldsIndex = false;
    QString FIndexName;
    bool FDefaultIndex = true;
    TMasterDataLink FMasterLink;
    QStringList FMasterFieldsList;
    QStringList FDetailFieldsList;
    bool FStoreDefs = false;
    QString FPrimaryIndexFields;
    int FOffset = 0;
    int FLimit = -1;
    QString FDescFields;
    bool FHideRowID = true;
};
