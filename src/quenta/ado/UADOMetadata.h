#pragma once

// The schema model of an ODBC data source, read through the catalog functions: tables and
// views from SQLTables, columns from SQLColumns, indexes from SQLStatistics and the primary
// key from SQLPrimaryKeys. Names in the model are object texts ("schema.name", parts quoted
// only where needed), so that the transfer engine reads back the exact raw names.

#include "quenta/ado/UADODatabase.h"
#include "quenta/core/QNBaseMetadata.h"

#include <QPointer>

#include <memory>
#include <vector>

class TQNTypeMappings;
class TADOMetadata;

// An object a catalog query returned.
class TADOItem {
public:
    TADOItem(QString schema, QString name) : Schema(std::move(schema)), Name(std::move(name)) {}
    QString Schema;
    QString Name;
};

class TADOList {
public:
    void AddItem(const QString& schema, const QString& name);
    // Both parts compared without regard to case; null when none matches.
    TADOItem* FindItem(const QString& schema, const QString& name) const;
    int Count() const { return int(FItems.size()); }
    TADOItem* Items(int index) const { return FItems[size_t(index)].get(); }

private:
    std::vector<std::unique_ptr<TADOItem>> FItems;
};

// A column with its ordinal position, for putting the columns in table order.
struct TFieldItem {
    int Position = 0;
    std::unique_ptr<TBaseFieldInfo> Field;
};

class TADOIndexInfo : public TBaseIndexInfo {
public:
    using TBaseIndexInfo::TBaseIndexInfo;
    // The table info fills the index from the catalog; nothing to read here.
    void RefreshSchema() override {}
    void AddColumn(const QString& name);
};

class TADOTableInfo : public TBaseTableInfo {
public:
    TADOTableInfo(TADOMetadata* metadata, const QString& tableSchema, const QString& tableName);

    const QString& TableSchema() const { return FTableSchema; }
    // The raw table name, without its schema.
    const QString& RawTableName() const { return FRawName; }

    QString GetFullTableName() const override;
    // The name as the source's statements need it: quoted with the source's identifier
    // quote, with the schema where the source accepts one.
    QString GetNativeFullTableName() const override;

protected:
    void GetFields(TFieldInfoList& list) override;
    void GetIndexes(TIndexInfoList& list) override;
    std::unique_ptr<TBaseIndexInfo> CreateIndexInfo(const QString& indexName) override;

private:
    TADOMetadata* AdoMetadata() const;

    QString FTableSchema;
    QString FRawName;
};

class TADOViewInfo : public TBaseViewInfo {
public:
    TADOViewInfo(TADOMetadata* metadata, const QString& viewSchema, const QString& viewName);

    const QString& ViewSchema() const { return FViewSchema; }
    QString GetFullViewName() const override;
    QString GetNativeFullViewName() const override;
    void RefreshDDL() override;

protected:
    // Views of an external source have no columns in the model.
    void GetFields(TFieldInfoList&) override {}

private:
    QString FViewSchema;
    QString FRawName;
};

class TADOMetadata : public TBaseMetadata {
public:
    explicit TADOMetadata(QObject* owner = nullptr);
    ~TADOMetadata() override;

    // Borrowed; GetFields asserts that they are set.
    TQNTypeMappings* TypeMappings() const { return FTypeMappings; }
    void SetTypeMappings(TQNTypeMappings* value) { FTypeMappings = value; }
    // Borrowed; setting another database disconnects first.
    TADODatabase* Database() const { return FDatabase.data(); }
    void SetDatabase(TADODatabase* value);

    void RefreshTables() override;
    void RefreshViews() override;
    void GetTableNames(QStringList& list, bool systemTables) override;
    void GetViewNames(QStringList& list) override;
    std::unique_ptr<TBaseTableInfo> CreateTableInfo(const QString& tableName) override;
    std::unique_ptr<TBaseViewInfo> CreateViewInfo(const QString& viewName) override;
    QString GetViewDDL(const QString& viewName) override;
    // The definition text of a view through INFORMATION_SCHEMA.VIEWS; empty where the source
    // has no such view (ODBC has no catalog function for view definitions).
    QString GetViewDDL(const QString& schema, const QString& name);
    // Refreshes the schema when a database is set and not connected (the first catalog call
    // opens the connection).
    void Connect() override;
    // Empties the model and disconnects the database.
    void Disconnect() override;

    // The native name of an object: each part quoted with the source's identifier quote
    // (inner quotes doubled), the schema only where statements take one.
    QString NativeName(const QString& schema, const QString& name);
    TODBCConnection& Connection() const;

private:
    // The objects SQLTables lists with one of the table types.
    TADOList ListObjects(const QStringList& types);

    TQNTypeMappings* FTypeMappings = nullptr;
    QPointer<TADODatabase> FDatabase;
};
