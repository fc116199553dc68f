#pragma once

// The set-up the data grid's tests share: a real SQLite file made from a script, the
// product's own connection and query on it, a data source, and the grid shown offscreen over
// the query.

#include "workbench/widgets/UKestraneDBGrid.h"

#include "platform/db/DataSource.h"
#include "quenta/core/QNQuery.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "support/Eventually.h"
#include "support/TestSupport.h"

#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

class GridOverFileFixture : public ::testing::Test {
protected:
    // Creates the file `name` in the test's folder from `script`, opens the connection on it
    // and points the query and the data source at it; the grid gets the size w x h.
    void MakeFile(const QString& name, const QString& script, int w, int h) {
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
        file = temp.file(name);
        testsupport::createDatabase(file, script);
        db.SetFileName(file);
        db.Open();
        // Each delete or post outside a transaction is a commit of its own; the tests need
        // their results in the file, not on the disk's platter, so commits do not wait for it.
        db.Execute(QStringLiteral("pragma synchronous = off"));
        query.SetDatabase(&db);
        source.SetDataSet(&query);
        grid.resize(w, h);
    }

    // Opens the query (on `sql` when given, else on the statement it holds) unless it is open
    // already, binds the grid to it and shows the grid.
    void ShowGrid(const QString& sql = QString()) {
        if (!sql.isEmpty())
            query.SQL().SetText(sql);
        if (!query.Active())
            query.Open();
        grid.SetDataSource(&source);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }

    // The grid lets go of the query before the query and the connection close.
    void TearDown() override {
        grid.SetDataSource(nullptr);
        query.Close();
        db.Close();
    }

    QTableView* View() const { return grid.View(); }
    // A value read from the file through a connection of its own.
    QString FileValue(const QString& sql) {
        testsupport::SQLiteFile raw(file);
        return raw.scalar(sql);
    }

    testsupport::TempDir temp;
    QString file;
    TQNSQLiteDatabase db;
    TQNQuery query;
    TDataSource source;
    TKestraneDBGrid grid;
};
