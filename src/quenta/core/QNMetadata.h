#pragma once

// The schema model filled through a TQNDatabase. The SQLite driver derives its own model
// from these classes.

#include "quenta/core/QNBaseMetadata.h"
#include "quenta/core/QNDatabase.h"

#include <QPointer>

class TQNMetadata;

class TQNIndexInfo : public TBaseIndexInfo {
public:
    using TBaseIndexInfo::TBaseIndexInfo;

    // The index's DDL and its fields, from the database.
    void RefreshSchema() override;
};

class TQNTableInfo : public TBaseTableInfo {
public:
    TQNTableInfo(TQNMetadata* metadata, const QString& tableName);

protected:
    void GetFields(TFieldInfoList& list) override;
    // Each index info is constructed, refreshed, given its options and completed.
    void GetIndexes(TIndexInfoList& list) override;
    std::unique_ptr<TBaseIndexInfo> CreateIndexInfo(const QString& indexName) override;

    TQNDatabase* Database() const;
};

class TQNViewInfo : public TBaseViewInfo {
public:
    TQNViewInfo(TQNMetadata* metadata, const QString& viewName);

protected:
    void GetFields(TFieldInfoList& list) override;

    TQNDatabase* Database() const;
};

class TQNMetadata : public TBaseMetadata {
public:
    explicit TQNMetadata(QObject* owner = nullptr);

    // Dropped when the database is destroyed.
    TQNDatabase* Database() const { return FDatabase.data(); }
    // Changing the database empties the model (and disconnects the old database) first.
    void SetDatabase(TQNDatabase* value);

    TDatabaseStatus GetStatus() const;
    QString GetAliasName() const;

    void RefreshTables() override;
    void RefreshViews() override;
    void GetTableNames(QStringList& list, bool systemTables) override;
    void GetViewNames(QStringList& list) override;
    std::unique_ptr<TBaseTableInfo> CreateTableInfo(const QString& tableName) override;
    std::unique_ptr<TBaseViewInfo> CreateViewInfo(const QString& viewName) override;
    QString GetTableDDL(const QString& tableName) override;
    QString GetViewDDL(const QString& viewName) override;
    QString GetIndexDDL(const QString& tableName, const QString& indexName) override;
    QString GetTriggerDDL(const QString& tableName, const QString& triggerName) override;
    void GetTriggerNames(const QString& tableName, QStringList& list) override;
    bool IsSystemTable(const QString& tableName) override;
    bool IsTemporaryTable(const QString& tableName) override;
    bool IsTemporaryView(const QString& viewName) override;
    bool IsTemporaryTrigger(const QString& triggerName) override;
    // Refreshes the schema when the database is disconnected or had an access error.
    void Connect() override;
    // Empties the model and disconnects the database.
    void Disconnect() override;

private:
    QPointer<TQNDatabase> FDatabase;
};
