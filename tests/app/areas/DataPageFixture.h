/*
 * Builds a main window on a temporary SQLite file with three objects: table t of ten rows, table u
 * of one row, and view v, opened under the alias "d". Show sets the object that the page's answer
 * hook reports and asks the Data page to refresh. shown and firstValue then read the data set
 * behind the data module's dsData. SetUp registers the data module before the window is created,
 * and TearDown unregisters it only after the window is gone.
 */
#pragma once

// A main window whose Data page shows the objects of one real database file.

#include "app/MainTestSupport.h"

#include "app/areas/DataPageArea.h"
#include "designers/UDMKestrane.h"
#include "platform/db/DataSource.h"

namespace maintest {

class DataPage : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        SetDMKestrane(&dm);
        file = std::make_unique<testsupport::SQLiteFile>(dir.file(QStringLiteral("d.db")));
        // The recursive CTE counts i from 1 to 10, giving rows n = 1..10. s is char(106 - n), so
        // row 1 holds character code 105. Each memo is padded with two spaces on both sides, for
        // example '  m1  '. View v keeps the rows with n <= 3, which is three rows.
        file->exec(QStringLiteral(
            "create table t(n integer primary key, s text, m memo);"
            "with recursive c(i) as (select 1 union all select i + 1 from c where i < 10)"
            " insert into t select i, char(106 - i), '  m' || i || '  ' from c;"
            "create table u(a text); insert into u values ('x');"
            "create view v as select n, s from t where n <= 3;"));
        Create();
        database = databases.Open(file->fileName(), QStringLiteral("d"));
        // Needs the window and its page, so it can only come after Create.
        answers = std::make_unique<TDataPageAnswers>(*window, page().Choices());
        answers->OnCurrentObject = [this] { return object; };
        dm.FShowRecordNumbers = false;
    }
    void TearDown() override {
        // The window goes before the file it reads and before the data module it was built with is
        // unregistered.
        window->FormDestroy();
        window.reset();
        file.reset();
        SetDMKestrane(nullptr);
        MainWindowTest::TearDown();
    }
    TDataPageArea& page() { return window->DataPage(); }
    void Show(int itemType, const QString& name) {
        object = TDataObject{database, QStringLiteral("d"), itemType, name};
        page().RefreshData();
    }
    TDataSet* shown() { return dm.dsData->DataSet(); }
    QString firstValue(const QString& field) {
        // Moves the shown data set to its first record, so the caller's current record changes.
        shown()->First();
        return shown()->FieldByName(field)->AsString();
    }

    TdmKestrane dm;
    testsupport::TempDir dir;
    std::unique_ptr<testsupport::SQLiteFile> file;
    TOpenDatabases databases;
    TQNSQLiteDatabase* database = nullptr;
    TDataObject object;
    // The object the page shows is the test's; tests answer the column picker here.
    std::unique_ptr<TDataPageAnswers> answers;
};

} // namespace maintest
