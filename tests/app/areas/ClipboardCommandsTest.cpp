// Rows and schema objects through the clipboard, and the commands that drop, empty and rename
// tables, over real database files.

#include "app/areas/ClipboardCommands.h"
#include "app/MainActionRules.h"
#include "app/areas/GridRows.h"
#include "app/areas/SchemaObjectCommands.h"
#include "designers/UClipObjects.h"
#include "designers/UDMKestrane.h"
#include "designers/widgets/UClipTools.h"
#include "platform/db/Exceptions.h"
#include "quenta/core/QNBaseMetadata.h"
#include "quenta/core/QNDataSet.h"
#include "quenta/core/QNSQLDataSet.h"
#include "quenta/core/QNTable.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"
#include "support/TestSupport.h"
#include "workbench/widgets/FFieldMapping.h"
#include "workbench/widgets/GridSelection.h"
#include "workbench/widgets/UKestraneDBGrid.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Each test loads the SQLite library and registers the field and clip object classes before it
// uses any database.
class ClipboardFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
        RegisterCoreFieldClasses();
        RegisterClipObjectClasses();
    }
    // The script runs only when it is not empty. An existing file is opened and a missing one is
    // created with a page size of 4096 and UTF-8. Each database is owned by `open` through a
    // unique_ptr, so the reference returned stays valid as the vector grows.
    TQNSQLiteDatabase& Connect(const QString& name, const QString& script = QString()) {
        const QString file = temp.file(name);
        if (!script.isEmpty())
            testsupport::createDatabase(file, script);
        open.push_back(std::make_unique<TQNSQLiteDatabase>());
        TQNSQLiteDatabase& db = *open.back();
        db.SetFileName(file);
        if (QFile::exists(file))
            db.Open();
        else
            db.CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        return db;
    }
    static QStringList Values(TQNSQLiteDatabase& db, const QString& sql) {
        // Runs the statement with no bound values and returns every value it yields.
        return db.BoundValues(sql, {});
    }
    static QString Value(TQNSQLiteDatabase& db, const QString& sql) {
        return db.GetStringValue(sql);
    }

    testsupport::TempDir temp;
    std::vector<std::unique_ptr<TQNSQLiteDatabase>> open;
};

// --- rows ---

class RowsClipboard : public ClipboardFixture {
protected:
    std::unique_ptr<TQNSQLDataSet> OpenTable(TQNSQLiteDatabase& db, const QString& sql) {
        // The dataset is opened before it is returned, and the caller owns it.
        auto dataSet = std::make_unique<TQNSQLDataSet>();
        dataSet->SetDatabase(&db);
        dataSet->SetSQLStr(sql);
        dataSet->Open();
        return dataSet;
    }
    // Answers the field-mapping dialog when it shows: the rows given get the source column
    // picked, then OK (or Cancel).
    void AnswerMapping(std::function<void(TfrmFieldMapping&)> pick, bool ok = true) {
        // Must be called before the call that shows the dialog: the zero timer fires once the
        // modal loop is running and finds the dialog as the active modal widget. A failed ASSERT
        // inside the lambda only returns from the lambda.
        QTimer::singleShot(0, [pick, ok] {
            auto* dialog = dynamic_cast<TfrmFieldMapping*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            if (pick)
                pick(*dialog);
            (ok ? dialog->btnOK : dialog->btnCancel)->click();
        });
    }
};

TEST_F(RowsClipboard, CopyPutsTextAndUtf8CsvWithoutMarksAndBlobsOnlyWhenAsked) {
    TQNSQLiteDatabase& db =
        Connect("rows.db", "create table t(id integer, name text, data blob);"
                           "insert into t values(1, 'Äpfel', x'0102'), (2, 'b,c', null);");
    auto dataSet = OpenTable(db, "select * from t");
    // An empty row list copies every row, and the name list limits the columns.
    CopyDataSet(dataSet.get(), std::vector<int>{}, {"id", "name"});
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    // The text form is tab-separated with a header row and CRLF line ends, and no byte-order mark;
    // the CSV form quotes "b,c" because it holds a comma.
    EXPECT_EQ(mime->text(), QStringLiteral("id\tname\r\n1\tÄpfel\r\n2\tb,c\r\n"));
    EXPECT_FALSE(mime->text().startsWith(QChar(0xFEFF)));
    EXPECT_EQ(mime->data(CsvMimeType),
              QStringLiteral("id,name\r\n1,Äpfel\r\n2,\"b,c\"\r\n").toUtf8());
    EXPECT_FALSE(mime->hasFormat(CsvBinaryMimeType));

    // With the blob column: the blob travels only in the binary CSV.
    CopyDataSet(dataSet.get(), std::vector<int>{1}, {"id", "data"});
    mime = QGuiApplication::clipboard()->mimeData();
    // The plain CSV shows the blob as (BLOB), while the binary CSV carries it as a hex literal.
    EXPECT_EQ(mime->data(CsvMimeType), QByteArray("id,data\r\n1,(BLOB)\r\n"));
    EXPECT_EQ(mime->data(CsvBinaryMimeType), QByteArray("id,data\r\n1,x'0102'\r\n"));
}

TEST_F(RowsClipboard, AGridCopiesItsSelectedRowsOrAllOfThem) {
    TQNSQLiteDatabase& db = Connect("grid.db", "create table t(id integer, name text);"
                                               "insert into t values(1, 'a'), (2, 'b'), (3, 'c');");
    auto dataSet = OpenTable(db, "select * from t");
    TKestraneDBGrid grid;
    TDataSource ds;
    ds.SetDataSet(dataSet.get());
    grid.SetDataSource(&ds);
    // Nothing is selected on a new grid; SelectAll makes the copy include every row.
    EXPECT_FALSE(AreAllRecordsSelected(&grid));
    grid.SelectAll();
    EXPECT_TRUE(AreAllRecordsSelected(&grid));
    CopyGridSelection(&grid);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "id\tname\r\n1\ta\r\n2\tb\r\n3\tc\r\n");
    grid.ClearSelection();
    // With no selection, the copy takes only the current record, here the second.
    dataSet->SetRecNo(2);
    CopyGridSelection(&grid);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "id\tname\r\n2\tb\r\n");
}

TEST_F(RowsClipboard, PasteWritesMappedColumnsOnlyInsideOneSavepoint) {
    TQNSQLiteDatabase& source =
        Connect("source.db", "create table s(a integer, b text, when_ text);"
                             "insert into s values(1, 'x', '2024-05-06 07:08:09.010'),"
                             "(2, null, '2024-01-02 00:00:00.000');");
    TQNSQLiteDatabase& dest = Connect(
        "dest.db", "create table d(a integer, b text default 'dflt', c text not null default 'k',"
                   " w datetime);");
    auto from = OpenTable(source, "select * from s");
    CopyDataSet(from.get(), std::vector<int>{}, {});
    auto to = OpenTable(dest, "select * from d");
    TKestraneDBGrid grid;
    TDataSource ds;
    ds.SetDataSet(to.get());
    grid.SetDataSource(&ds);
    // a and b mapped, c left to its default; b's null stays an explicit null.
    AnswerMapping([](TfrmFieldMapping& dialog) {
        dialog.ClearAllClick();
        dialog.SetSourceField(0, "a");
        dialog.SetSourceField(1, "b");
        dialog.SetSourceField(3, "when_");
    });
    ASSERT_TRUE(PasteData(&grid, nullptr));
    EXPECT_EQ(Values(dest, "select a || '|' || ifnull(b, 'NULL') || '|' || c || '|' || w "
                           "from d order by a"),
              QStringList({"1|x|k|2024-05-06 07:08:09.010", "2|NULL|k|2024-01-02 00:00:00.000"}));
    // The dataset shows both new rows, and no transaction is left open.
    EXPECT_EQ(to->RecordCount(), 2);
    EXPECT_FALSE(dest.GetInTransaction());

    // Cancel pastes nothing.
    AnswerMapping(nullptr, false);
    EXPECT_FALSE(PasteData(&grid, nullptr));
    EXPECT_EQ(Value(dest, "select count(*) from d"), "2");
}

TEST_F(RowsClipboard, AFailedPasteLeavesTheTableAsItWas) {
    TQNSQLiteDatabase& dest = Connect("dest.db", "create table d(a integer unique);"
                                                 "insert into d values(5);");
    // Clearing first leaves the CSV as the only format on the clipboard.
    QGuiApplication::clipboard()->clear();
    ClipboardSetBytes(CsvMimeType, "a\r\n1\r\n2\r\n5\r\n");
    auto to = OpenTable(dest, "select * from d");
    TKestraneDBGrid grid;
    TDataSource ds;
    ds.SetDataSet(to.get());
    grid.SetDataSource(&ds);
    // The unique value 5 makes the paste fail on its third row; both rows before it must be
    // undone, whether or not an outer transaction was already open, and the outer transaction must
    // stay open.
    for (bool inTransaction : {false, true}) {
        if (inTransaction)
            dest.Execute("begin");
        AnswerMapping(nullptr);
        EXPECT_THROW(PasteData(&grid, nullptr), std::exception);
        EXPECT_EQ(Values(dest, "select a from d"), QStringList({"5"}));
        EXPECT_EQ(dest.GetInTransaction(), inTransaction);
        if (inTransaction)
            dest.Execute("rollback");
    }
    // Nothing on the clipboard: nothing happens.
    QGuiApplication::clipboard()->clear();
    // With the clipboard empty the paste returns false without showing the dialog.
    EXPECT_FALSE(PasteData(&grid, nullptr));
}

// --- rows of the design tables ---

class DesignRows : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
        RegisterCoreFieldClasses();
        RegisterClipObjectClasses();
        // A fresh TdmKestrane is built and initialised for each test, so every test starts with
        // empty design tables.
        dm = std::make_unique<TdmKestrane>();
        dm->Initialize();
    }
    qint64 AddField(const QString& name, qint64 position) {
        dm->tblFields->Append();
        dm->tblFields->FieldByName("Name")->SetAsString(name);
        dm->tblFields->FieldByName("Position")->SetValue(Variant(position));
        dm->tblFields->Post();
        // The new row's id is read back as the largest rowid in Fields.
        return dm->memDB->GetStringValue("select max(rowid) from Fields").toLongLong();
    }
    QStringList Rows(const QString& sql) {
        QStringList rows;
        dm->memDB->GetValues(sql, rows);
        return rows;
    }
    std::unique_ptr<TdmKestrane> dm;
};

TEST_F(DesignRows, PastedNamesAreFreeLetterCaseAsideAndFieldsGoLast) {
    const qint64 id = AddField("id", 0);
    const qint64 name = AddField("name", 1);
    // Marks "name" as TEXT and not null, with the quoted default 'x', so that the copy has more
    // than the name to carry.
    dm->memDB->Execute("update Fields set DeclaredType = 'TEXT', \"Not Null\" = 1, "
                       "DefaultValue = '''x''' where rowid = " +
                       QString::number(name));
    // Through the clipboard, as a copy and a paste do.
    CopyDesignRows(*dm, gkFields, {name, id});
    std::unique_ptr<TClipComponent> carrier;
    ASSERT_TRUE(ClipboardGetComponent(FieldMimeType, carrier));
    auto* fields = dynamic_cast<TClipFields*>(carrier.get());
    ASSERT_NE(fields, nullptr);
    ASSERT_EQ(fields->Items.size(), 2);
    EXPECT_EQ(fields->Items[0],
              (TClipFieldInfo{"name", "TEXT", "", "", "", "True", "", "'x'", ""}));
    // The same rows as text, in grid order.
    EXPECT_EQ(QGuiApplication::clipboard()->text().count(QLatin1Char('\n')), 3);

    dm->memDB->Execute("update Fields set Name = 'ID' where rowid = " + QString::number(id));
    dm->memDB->Execute("delete from Fields where rowid = " + QString::number(name));
    // "name" is free again and is kept. "id" matches "ID" when letter case is ignored and becomes
    // id_1. Both pasted rows take positions after the existing ones, and "name" keeps its not-null
    // flag.
    ASSERT_TRUE(PasteDesignCarrier(*dm, gkFields, *carrier));
    EXPECT_EQ(Rows("select Name || '=' || Position || '=' || ifnull(\"Not Null\", '') "
                   "from Fields order by Position"),
              QStringList({"ID=0=", "name=1=1", "id_1=2="}));
    // Another kind of carrier is not taken.
    TClipTriggers triggers;
    EXPECT_FALSE(PasteDesignCarrier(*dm, gkFields, triggers));

    // Moved up twice, the pasted field ends first without two rows sharing a position.
    dm->tblFields->Last();
    // Two moves up from the last row put id_1 first, and every position stays distinct.
    dm->MoveUpField();
    dm->MoveUpField();
    EXPECT_EQ(Rows("select Name from Fields order by Position"),
              QStringList({"id_1", "ID", "name"}));
    EXPECT_EQ(Rows("select count(distinct Position) from Fields"), QStringList({"3"}));
}

TEST_F(DesignRows, ATriggerPastedTwiceIsRenamedInItsText) {
    TClipTriggers triggers;
    triggers.Items << TClipTriggerInfo{
        "trg", "create trigger trg after insert on \"orders\" begin select 1; end", false};
    // The second paste finds "trg" taken and names its copy trg_1; the stored text of the copy
    // must hold the new name and also a "%s".
    ASSERT_TRUE(PasteDesignCarrier(*dm, gkTableTriggers, triggers));
    ASSERT_TRUE(PasteDesignCarrier(*dm, gkTableTriggers, triggers));
    const QStringList rows = Rows("select Name || ': ' || SQL from TableTriggers order by rowid");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].startsWith("trg: ")) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].startsWith("trg_1: ")) << rows[1].toStdString();
    EXPECT_TRUE(rows[1].contains("trg_1")) << rows[1].toStdString();
    EXPECT_TRUE(rows[1].contains("%s")) << rows[1].toStdString();
}

TEST_F(DesignRows, AnIndexTakesItsFieldsAndAPrimaryKeyCanBeLeftOut) {
    TClipIndexes indexes;
    indexes.Items << TClipIndexInfo{{}, "", "pk", "Primary"};
    indexes.Items << TClipIndexInfo{
        {{"a", "", "", "False"}, {"b", "", "DESC", ""}}, "", "ix", "Unique"};
    // The final true leaves the primary key out, so only "ix" and its two fields are written, in
    // their order and with b's DESC sort.
    ASSERT_TRUE(PasteDesignCarrier(*dm, gkIndexes, indexes, true));
    EXPECT_EQ(Rows("select Name from Indexes"), QStringList({"ix"}));
    EXPECT_EQ(Rows("select IndexName || ':' || FieldName || ':' || ifnull(SortOrder, '') "
                   "from IndexFields order by rowid"),
              QStringList({"ix:a:", "ix:b:DESC"}));
    const qint64 row = dm->memDB->GetStringValue("select rowid from Indexes").toLongLong();
    // Copying the pasted index back must give exactly the item that was pasted.
    auto copied = DesignRowsToCarrier(*dm, gkIndexes, {row});
    auto* back = dynamic_cast<TClipIndexes*>(copied.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Items, QList<TClipIndexInfo>{indexes.Items[1]});
}

} // namespace
