/*
 * Gives query-builder tests one SQLite connection over fixture data. SetUp loads the library,
 * writes two database files into a temporary directory, opens the main file, attaches the second
 * as "aux", adds a connection-only temp table and points the metadata provider at the connection.
 * Tests then use db, provider and Run, which prepares text straight on the connection handle and
 * renders column names and rows as strings. TearDown closes the connection.
 */
#pragma once

// The database every query-builder test reads against: a main file with names that need
// quoting, an attached database and a temporary table, all on one connection of the product.

#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "querybuilder/QBProviders.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

class QBDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here stops SetUp, and gtest then skips the test body.
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
        // The data is chosen to give joins unmatched rows. In t2, tid 9 has no partner in "my t",
        // and row 4 of "my t" has no t2 row and a NULL v. Names such as "a]b", "[x]" and "order"
        // only work when quoted.
        testsupport::createDatabase(
            temp.file("main.db"),
            "create table \"my t\"(id integer primary key, \"a]b\", name, grp, v);"
            "insert into \"my t\" values (1, 'p', 'alpha', 1, 3), (2, 'q', 'beta', 2, 1),"
            " (3, 'r', 'gamma', 2, 5), (4, 's', 'delta', 3, null), (5, 't', 'eps', 1, 2);"
            "create table t2(id integer primary key, tid, x);"
            "insert into t2 values (1, 1, 'a'), (2, 1, 'b'), (3, 2, 'c'), (4, 9, 'd'), (5, 3, 'b');"
            "create table \"[x]\"(c); insert into \"[x]\" values (10), (20);"
            "create table \"order\"(\"group\"); insert into \"order\" values ('g1'), ('g2');");
        testsupport::createDatabase(temp.file("aux.db"),
                                    "create table t3(k); insert into t3 values (1), (2), (3);");
        db.SetFileName(temp.file("main.db"));
        db.Open();
        db.Attach(temp.file("aux.db"), QStringLiteral("aux"));
        // A temp table lives only on this connection, so it is created after Open rather than
        // written into a file.
        db.Execute(QStringLiteral("create temp table tt(k); insert into tt values (2), (3), (4)"));
        provider.SetConnection(&db);
    }
    void TearDown() override { db.Close(); }

    // Column names, then every row, of a statement run on the test connection; named
    // parameters get the text "b".
    QStringList Run(const QString& sql) {
        sqlite3_stmt* stmt = nullptr;
        const QByteArray text = sql.toUtf8();
        // A length of -1 makes SQLite read up to the terminating NUL. On failure the error is
        // recorded as a non-fatal failure and an empty list is returned, so the caller's
        // comparisons fail too.
        if (sqlite3_prepare_v2(db.Handle(), text.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(db.Handle()) << "\n" << text.constData();
            return {};
        }
        // Parameters are numbered from 1. Every one gets the literal "b", and SQLITE_STATIC fits
        // because a string literal outlives the statement.
        for (int i = 1; i <= sqlite3_bind_parameter_count(stmt); ++i)
            sqlite3_bind_text(stmt, i, "b", -1, SQLITE_STATIC);
        QStringList result;
        QStringList names;
        // Column names are available right after prepare, before any step.
        for (int i = 0; i < sqlite3_column_count(stmt); ++i)
            names << QString::fromUtf8(sqlite3_column_name(stmt, i));
        result << names.join(QLatin1Char('|'));
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i)
                row << (sqlite3_column_type(stmt, i) == SQLITE_NULL
                            ? QStringLiteral("NULL")
                            : QString::fromUtf8(
                                  reinterpret_cast<const char*>(sqlite3_column_text(stmt, i))));
            result << row.join(QLatin1Char('|'));
        }
        sqlite3_finalize(stmt);
        return result;
    }

    // Members are destroyed in reverse order, so db goes before temp removes the files it opened.
    testsupport::TempDir temp;
    TQNSQLiteDatabase db;
    TacSQLiteMetadataProvider provider;
};
