// Importing from an ODBC data source (a real SQLite file behind the SQLite ODBC driver) into an
// SQLite database: every value arrives with its storage class and bytes, names that are
// catalog patterns or need quoting come through, an abort rolls everything back.

#include "TransferTestSupport.h"
#include "exchange/UDBToSQLite.h"
#include "quenta/ado/UADOMetadata.h"
#include "quenta/sqlite/QNSQLiteData.h"
#include "support/ODBCSupport.h"

namespace {

using namespace transfertest;

// The source is built to be awkward. The name a_b is also a catalog search pattern whose
// underscore matches the x of axb. The third table's name holds a doubled quote and a bracket, and
// one of its columns holds a single quote. The values include integers past 32 bits, negative
// reals, NULLs, empty text, zero-length and non-empty blobs, and a non-ASCII character, so storage
// classes and bytes can be compared exactly.
const char* const ODBCSourceSchema = R"SQL(
create table a_b(id integer primary key, name varchar(50), note text);
create table axb(z real, w int, v text);
create table "we""ird]"("c'1" int, b blob, t text);
create index two_cols on "we""ird]"(t, "c'1");
insert into a_b values(1, 'one', null), (2, 'two', 'zwei ' || char(228)), (3, '', 'x');
insert into axb values(1.5, 3000000000, 'x'), (-0.25, -3000000000, null);
insert into "we""ird]" values(3000000000, x'00ff10', null), (null, null, 'text'), (7, x'', '');
)SQL";

class ADOTransferTest : public ConnectionsTest {
protected:
    void SetUp() override {
        ConnectionsTest::SetUp();
        // GTEST_SKIP inside SetUp ends SetUp and skips the test body, so a machine without the
        // driver reports a skip instead of a failure.
        if (testsupport::SQLiteODBCDriver().isEmpty())
            GTEST_SKIP() << "the SQLite ODBC driver (libsqliteodbc) is not installed";
        // The file name contains a space, so the ODBC connection string built from it must carry
        // the space through to the driver.
        sourceFile = temp.file(QStringLiteral("odbc source.db"));
        testsupport::createDatabase(sourceFile, QString::fromUtf8(ODBCSourceSchema));
        ado.Connection().ConnectionString = testsupport::SQLiteODBCConnectionString(sourceFile);
        // The type mappings and the database are given to the model before Connect is called.
        model.SetTypeMappings(&DefaultTypeMappings());
        model.SetDatabase(&ado);
        model.Connect();
    }

    // Every table of the source with everything selected.
    void SelectAll(TDBToSQLite& transfer) {
        // Each table of the model gets one record with structure, data and constraints switched
        // on, plus every one of its indexes by name. Ownership of the record moves into
        // transfer.Objects.
        for (int i = 0; i < model.TableCount(); ++i) {
            TBaseTableInfo* table = model.Tables(i);
            auto rec = std::make_unique<TTableRec>(table);
            rec->IncludeStructure = true;
            rec->IncludeData = true;
            rec->IncludeConstraints = true;
            for (int j = 0; j < table->IndexCount(); ++j)
                rec->Indexes << table->Indexes(j)->IndexName();
            transfer.Objects.push_back(std::move(rec));
        }
    }

    void Prepare(TDBToSQLite& transfer, TQNSQLiteDatabase& dest, RecordingSink& sink) {
        // The sink is attached before anything runs, so it sees every error, completion, row count
        // and abort check of Execute.
        sink.Attach(transfer);
        transfer.Clear();
        // With a transaction, an abort or a source error must leave the destination as it was
        // before Execute.
        transfer.UseTransaction = true;
        transfer.DropDestination = true;
        transfer.SourceDatabase = &ado;
        transfer.DestDatabase = &dest;
        SelectAll(transfer);
    }

    QString sourceFile;
    TADODatabase ado;
    TADOMetadata model;
};

TEST_F(ADOTransferTest, ImportEqualsTheSource) {
    TQNSQLiteDatabase& dest = Connect(temp.file(QStringLiteral("dest.db")));
    TDBToSQLite transfer;
    RecordingSink sink;
    Prepare(transfer, dest, sink);
    transfer.Execute();
    // This is an ASSERT, so a failed transfer stops here instead of also reporting every row
    // difference below.
    ASSERT_EQ(sink.errors, QStringList());
    EXPECT_EQ(sink.completed, 1);
    // axb was filled with two rows by the schema, so the sink must have counted exactly those two.
    EXPECT_EQ(sink.tableRows[QStringLiteral("axb")], 2);
    // The destination is closed before the same file is opened again through a raw handle.
    dest.Close();

    testsupport::SQLiteFile source(sourceFile);
    testsupport::SQLiteFile copy(temp.file(QStringLiteral("dest.db")));
    // The third name is written in its quoted SQL form, with the inner quote doubled, because it
    // is pasted straight into the SELECT.
    for (const char* table : {"a_b", "axb", "\"we\"\"ird]\""}) {
        SCOPED_TRACE(table);
        const QString sql = QStringLiteral("select * from %1 order by rowid").arg(table);
        // Both sides are read with the same ordered query, so ExactRows compares the rows in the
        // same order, value by value with their storage classes.
        EXPECT_EQ(ExactRows(copy.handle(), sql), ExactRows(source.handle(), sql));
    }
    // Each table has only its own columns, though "a_b" matches "axb" as a pattern.
    EXPECT_EQ(copy.query(QStringLiteral("select name from pragma_table_info('a_b')")),
              QStringList({"id", "name", "note"}));
    // The index must keep its declared column order, t then c'1, which is the reverse of the order
    // of those columns in the table.
    EXPECT_EQ(copy.query(QStringLiteral("select name from pragma_index_info('two_cols')")),
              QStringList({"t", "c'1"}));
    // pk is 1 only when id is still the primary key in the copy.
    EXPECT_EQ(copy.query(QStringLiteral("select pk from pragma_table_info('a_b') where name = "
                                        "'id'")),
              QStringList({"1"}));
}

TEST_F(ADOTransferTest, AbortMidDataRollsBack) {
    TQNSQLiteDatabase& dest = Connect(temp.file(QStringLiteral("dest.db")));
    // keep exists before the transfer and must survive it; the rollback may undo only what the
    // transfer did.
    dest.Execute(QStringLiteral("create table keep(k); insert into keep values(1);"));
    TDBToSQLite transfer;
    RecordingSink sink;
    Prepare(transfer, dest, sink);
    // The first checks come from the table pass; one more stops the data pass after a row.
    sink.abortAt = model.TableCount() + 2;
    transfer.Execute();
    // An abort is not reported as an error.
    EXPECT_EQ(sink.errors, QStringList());
    // No transaction may be left open on the destination after the abort.
    EXPECT_FALSE(dest.GetInTransaction());
    dest.Close();
    testsupport::SQLiteFile copy(temp.file(QStringLiteral("dest.db")));
    // Only keep remains: none of the three copied tables and no copied index.
    EXPECT_EQ(copy.query(QStringLiteral("select name from sqlite_master order by name")),
              QStringList({"keep"}));
}

TEST_F(ADOTransferTest, SourceErrorIsReportedAndNothingStays) {
    TQNSQLiteDatabase& dest = Connect(temp.file(QStringLiteral("dest.db")));
    TDBToSQLite transfer;
    RecordingSink sink;
    Prepare(transfer, dest, sink);
    // The table disappears between listing and copying.
    testsupport::SQLiteFile(sourceFile).exec(QStringLiteral("drop table axb"));
    transfer.Execute();
    ASSERT_EQ(sink.errors.size(), 1);
    EXPECT_EQ(sink.completed, 0);
    dest.Close();
    testsupport::SQLiteFile copy(temp.file(QStringLiteral("dest.db")));
    // Zero entries in sqlite_master means that no table or index created before the failure stayed
    // in the fresh destination.
    EXPECT_EQ(copy.query(QStringLiteral("select count(*) from sqlite_master")), QStringList({"0"}));
}

} // namespace
