/*
 * Sets up each test with the SQLite library loaded, a fresh data module, and two global-data
 * callbacks that hand the module the fixture's current metadata and item whenever it asks.
 * OpenSchema builds and opens a schema file, refreshes its metadata and picks the current object;
 * the Add helpers then write rows straight into the module's design tables. Rows and AllDesignRows
 * snapshot those tables as text for before-and-after comparisons. DesignSQL reads the design
 * tables back through the module's in-memory database, builds a table definition from them, and
 * appends the trigger statements. TearDown unhooks the callbacks before it releases the objects
 * they point at.
 */
#pragma once

// What the data module's tests share: the module over a real schema (a fixture file, its model,
// the current schema item as the tree would report it), rows written into the design tables,
// and the design turned into SQL the way the apply will write it.

// Readable failures for Qt text: declared before GoogleTest sees the types.
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include "designers/UDMKestrane.h"
#include "platform/db/Fields.h"
#include "quenta/core/QNDataSet.h"
#include "quenta/core/QNObjectDefs.h"
#include "quenta/core/QNTable.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sql/QNSQLiteParser.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"
#include "support/TestSupport.h"
#include "workbench/UGlobalData.h"

#include <sqlite3.h>

#include <QFile>

#include <functional>
#include <memory>

namespace designtest {

// An index column as the design rows hold it.
struct TColumnRow {
    // Collate and sort order default to empty strings, which are written to the design row as they
    // are.
    TColumnRow(const QString& name, const QString& collate = QString(),
               const QString& sortOrder = QString())
        : Name(name), Collate(collate), SortOrder(sortOrder) {}
    // Not explicit, so a brace list of string literals such as {"a", "b"} converts to a
    // QList<TColumnRow> with empty collations and sort orders.
    TColumnRow(const char* name) : Name(QLatin1String(name)) {}
    QString Name;
    QString Collate;
    QString SortOrder;
};

// The data module over a copy of a schema: the design tables are the module's, the schema
// model and the current item are what the tree would give.
class DesignFixture : public ::testing::Test {
protected:
    // An ASSERT failure here stops SetUp at once, so a missing library leaves dm unset and the
    // callbacks unregistered.
    void SetUp() override {
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
        RegisterCoreFieldClasses();
        dm = std::make_unique<TdmKestrane>();
        dm->Initialize();
        // The lambdas capture this and read metadata and currentItem only when called, so later
        // OpenSchema or SetCurrent calls take effect without registering again.
        GlobalData().OnGetCurrentItem = [this](TGlobalData*, TCurrentItem& item) {
            item.Metadata = metadata.get();
            item.Item = currentItem;
        };
        GlobalData().OnGetCurrentMetadata = [this](TGlobalData*, TQNMetadata*& current) {
            current = metadata.get();
        };
    }
    // The callbacks are cleared first, so nothing can reach the metadata or the item after the
    // unique pointers below free them.
    void TearDown() override {
        GlobalData().OnGetCurrentItem = nullptr;
        GlobalData().OnGetCurrentMetadata = nullptr;
        dm.reset();
        metadata.reset();
        database.reset();
    }

    // Opens a new file made by the script as the current connection; its table or view of
    // the name (if any) becomes the current schema item.
    void OpenSchema(const QString& script, const QString& current = QString()) {
        // The file name is the same on every call and the old file is removed first, so a test
        // that calls OpenSchema repeatedly starts each time from the script alone.
        fileName = dir.file(QStringLiteral("schema.db3"));
        QFile::remove(fileName);
        testsupport::createDatabase(fileName, script);
        database = std::make_unique<TQNSQLiteDatabase>();
        database->SetFileName(fileName);
        database->SetAliasName(QStringLiteral("schema"));
        database->Open();
        metadata = std::make_unique<TQNSQLiteMetadata>();
        metadata->SetDatabase(database.get());
        metadata->Refresh();
        // This must come after Refresh, because FindObject searches the refreshed metadata.
        SetCurrent(current);
    }
    // currentItem is cleared before the lookup, so an empty name or a failed lookup leaves no
    // current item. The ASSERT returns only from this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void SetCurrent(const QString& name) {
        currentItem = nullptr;
        if (name.isEmpty())
            return;
        TMetadataBaseItem* item = nullptr;
        ASSERT_TRUE(metadata->FindObject(name, item)) << name.toStdString();
        currentItem = item;
    }

    // --- design rows ---
    void AddDesignField(const QString& name, const QString& declaredType,
                        const QString& collate = QString(), int oldPosition = -1) {
        // Type repeats the declared type. Position comes from the record count at the moment of
        // the append, so fields added one after another get increasing positions.
        TQNTable* t = dm->tblFields;
        t->Append();
        t->FieldByName("Name")->SetAsString(name);
        t->FieldByName("DeclaredType")->SetAsString(declaredType);
        t->FieldByName("Type")->SetAsString(declaredType);
        t->FieldByName("Collate")->SetAsString(collate);
        t->FieldByName("Position")->SetAsLargeInt(t->RecordCount() + 1);
        // With the default of -1, OldPosition is left unset on the new row.
        if (oldPosition >= 0)
            t->FieldByName("OldPosition")->SetAsLargeInt(oldPosition);
        t->Post();
    }
    void AddDesignIndex(const QString& name, const QString& type, const QList<TColumnRow>& columns,
                        bool autoincrement = false) {
        // The index row is posted before its columns, which refer to it only through IndexName.
        // The autoincrement flag is written to every column of the index alike.
        dm->tblIndexes->Append();
        dm->tblIndexes->FieldByName("Name")->SetAsString(name);
        dm->tblIndexes->FieldByName("Type")->SetAsString(type);
        dm->tblIndexes->Post();
        for (const TColumnRow& column : columns) {
            TQNTable* f = dm->tblIndexFields;
            f->Append();
            f->FieldByName("IndexName")->SetAsString(name);
            f->FieldByName("FieldName")->SetAsString(column.Name);
            f->FieldByName("Collate")->SetAsString(column.Collate);
            f->FieldByName("SortOrder")->SetAsString(column.SortOrder);
            f->FieldByName("Autoincrement")->SetAsBoolean(autoincrement);
            f->Post();
        }
    }
    // All the fields go into one string; DesignSQL later splits it on commas, e.g. "a,b".
    void AddDesignUnique(const QString& fields) {
        dm->tblUniqueConstraints->Append();
        dm->tblUniqueConstraints->FieldByName("Fields")->SetAsString(fields);
        dm->tblUniqueConstraints->Post();
    }
    // Child and parent keys are comma-separated lists, split the same way by DesignSQL.
    void AddDesignForeignKey(const QString& parent, const QString& childKey,
                             const QString& parentKey) {
        TQNTable* t = dm->tblForeignKeys;
        t->Append();
        t->FieldByName("Parent Table")->SetAsString(parent);
        t->FieldByName("Child Key")->SetAsString(childKey);
        t->FieldByName("Parent Key")->SetAsString(parentKey);
        t->Post();
    }
    // The table is passed in so the same helper can fill TableTriggers or ViewTriggers.
    void AddDesignTrigger(TQNTable* table, const QString& name, const QString& sql,
                          bool temporary = false) {
        table->Append();
        table->FieldByName("Name")->SetAsString(name);
        table->FieldByName("SQL")->SetAsString(sql);
        table->FieldByName("IsTemporary")->SetAsBoolean(temporary);
        table->Post();
    }
    // Goes to the design row with the name.
    void Locate(TQNTable* table, const QString& name) {
        // The cursor stays on the located row, so a following Edit and Post change that row. The
        // failure message carries the name that was sought.
        ASSERT_TRUE(table->Locate(QStringLiteral("Name"), Variant(name), {})) << name.toStdString();
    }

    // Every row of a design table as text ("a|b|c"), for comparing before and after.
    QStringList Rows(const QString& table) {
        // Ordering by rowid keeps insertion order, so two snapshots match only when the same rows
        // appear in the same order.
        QStringList rows;
        const IRecordSetPtr rs = dm->memDB->GetRecordSet(QStringLiteral("select * from ") + table +
                                                         QStringLiteral(" order by rowid"));
        for (int i = 0; i < rs->GetRecordCount(); ++i) {
            QStringList values;
            for (int j = 0; j < rs->GetNames().size(); ++j)
                values << rs->GetValue(i, j);
            rows << values.join(QLatin1Char('|'));
        }
        return rows;
    }
    QStringList AllDesignRows() {
        QStringList rows;
        // Produces one line per table, for example "Fields:<row>;<row>", covering the seven tables
        // listed.
        for (const char* table : {"Fields", "Indexes", "IndexFields", "UniqueConstraints",
                                  "ForeignKeys", "TableTriggers", "ViewTriggers"})
            rows << QLatin1String(table) + QLatin1Char(':') + Rows(QLatin1String(table)).join(";");
        return rows;
    }

    testsupport::TempDir dir;
    TGlobalDataScope globalData;
    std::unique_ptr<TdmKestrane> dm;
    QString fileName;
    std::unique_ptr<TQNSQLiteDatabase> database;
    std::unique_ptr<TQNSQLiteMetadata> metadata;
    TMetadataBaseItem* currentItem = nullptr;
};

// Runs statements; the engine's message on failure, else empty.
inline QString RunSQL(sqlite3* db, const QString& sql) {
    // sqlite3_exec runs each statement in turn and stops at the first failure. The engine
    // allocates the message, sqlite3_free releases it, and "?" stands in when a failure comes with
    // no message.
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    const QString text = rc == SQLITE_OK ? QString() : QString::fromUtf8(message ? message : "?");
    sqlite3_free(message);
    return text;
}

// --- the design as SQL, the way the apply writes it ---

// The statements of a trigger design row, the placeholder filled with the table's name.
inline QString TriggerSQL(const QString& sql, const QString& tableName, bool temporary) {
    // The design text is parsed into a record, and its table is replaced with the quoted raw table
    // name. A temporary trigger gets no database name; otherwise the schema part of tableName is
    // kept.
    TTriggerRec trigger;
    GetTriggerRec(sql, trigger);
    const TObjectName table = TObjectName::FromText(tableName);
    trigger.TableName = QuoteRawIdentifier(table.Name);
    trigger.DatabaseName = temporary ? QString() : table.Database;
    return BuildTriggerSQL(trigger, temporary) + QLatin1Char(';');
}

// CREATE TABLE with the design's columns, keys, indexes, and then its triggers.
inline QString DesignSQL(TdmKestrane& dm, const QString& tableName, bool temporary = false) {
    // Fields are ordered by Position, so a field whose position was edited to -1 comes before one
    // at position 1.
    TQNTableDef def(tableName);
    def.IsTemporary = temporary;
    const IRecordSetPtr fields = dm.memDB->GetRecordSet(QStringLiteral(
        "select Name, DeclaredType, DefaultValue, \"Collate\" from Fields order by Position"));
    for (int i = 0; i < fields->GetRecordCount(); ++i)
        def.AddField(fields->GetValue(i, 0), fields->GetValue(i, 1), fields->GetValue(i, 2),
                     fields->GetValue(i, 3));
    const IRecordSetPtr indexes = dm.memDB->GetRecordSet(
        QStringLiteral("select Name, Type, \"On Conflict\" from Indexes order by rowid"));
    for (int i = 0; i < indexes->GetRecordCount(); ++i) {
        const QString name = indexes->GetValue(i, 0);
        TQNIndexFieldDefs columns;
        // coalesce makes a null IndexName compare as ''. If an index name reads back as empty, the
        // rows with no index name are still found as its columns.
        const IRecordSetPtr rows = dm.memDB->GetRecordSet(
            QStringLiteral(
                "select FieldName, \"Collate\", SortOrder, \"Autoincrement\" from IndexFields "
                "where coalesce(IndexName, '') = ") +
            QuotedSQLStr(name) + QStringLiteral(" order by rowid"));
        for (int r = 0; r < rows->GetRecordCount(); ++r)
            columns.AddField(rows->GetValue(r, 0), rows->GetValue(r, 1), rows->GetValue(r, 2),
                             rows->GetValue(r, 3) == QLatin1String("1"));
        TIndexOptions options;
        // Only the types "Primary" and "Unique" set an option; any other type gives a plain index.
        if (indexes->GetValue(i, 1) == QLatin1String("Primary"))
            options |= TIndexOption::Primary;
        if (indexes->GetValue(i, 1) == QLatin1String("Unique"))
            options |= TIndexOption::Unique;
        def.AddIndex(name, columns, options, indexes->GetValue(i, 2));
    }
    // Unique constraints, checks and foreign keys are read without ORDER BY.
    const IRecordSetPtr uniques =
        dm.memDB->GetRecordSet(QStringLiteral("select Fields from UniqueConstraints"));
    for (int i = 0; i < uniques->GetRecordCount(); ++i) {
        auto unique = std::make_unique<TQNUniqueConstraintDef>();
        FieldsToList(uniques->GetValue(i, 0), unique->Fields, QLatin1Char(','));
        def.AddUniqueConstraint(std::move(unique));
    }
    const IRecordSetPtr checks =
        dm.memDB->GetRecordSet(QStringLiteral("select Name, Expression from CheckConstraints"));
    for (int i = 0; i < checks->GetRecordCount(); ++i) {
        auto check = std::make_unique<TQNCheckConstraintDef>();
        check->ConstraintName = checks->GetValue(i, 0);
        check->Expression = checks->GetValue(i, 1);
        def.AddCheckConstraint(std::move(check));
    }
    const IRecordSetPtr keys = dm.memDB->GetRecordSet(QStringLiteral(
        "select \"Parent Table\", \"Child Key\", \"Parent Key\", Name, \"On Delete\", "
        "\"On Update\", \"Match\", \"Deferrable\", \"Initially\" from ForeignKeys"));
    for (int i = 0; i < keys->GetRecordCount(); ++i) {
        auto key = std::make_unique<TQNForeignKeyDef>();
        key->ParentTableName = keys->GetValue(i, 0);
        FieldsToList(keys->GetValue(i, 1), key->ChildKey, QLatin1Char(','));
        FieldsToList(keys->GetValue(i, 2), key->ParentKey, QLatin1Char(','));
        key->ConstraintName = keys->GetValue(i, 3);
        key->OnDeleteAction = keys->GetValue(i, 4);
        key->OnUpdateAction = keys->GetValue(i, 5);
        key->MatchName = keys->GetValue(i, 6);
        key->Deferrable = keys->GetValue(i, 7);
        key->Initially = keys->GetValue(i, 8);
        def.AddForeignKey(std::move(key));
    }
    QString sql = def.GetCreateSQL(true, true, false);
    const IRecordSetPtr triggers = dm.memDB->GetRecordSet(
        QStringLiteral("select SQL, IsTemporary from TableTriggers order by rowid"));
    // Each trigger goes on its own line, ended with ';' by TriggerSQL; IsTemporary counts as true
    // only when it reads "1".
    for (int i = 0; i < triggers->GetRecordCount(); ++i)
        sql += QLatin1Char('\n') + TriggerSQL(triggers->GetValue(i, 0), tableName,
                                              triggers->GetValue(i, 1) == QLatin1String("1"));
    return sql;
}

} // namespace designtest
