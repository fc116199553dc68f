// Tables copied by the transfer and written into a script keep what their CREATE text gave
// them: constraint names (never the engine's names for its own indexes), declared types as
// written, keys, indexes and rows.

#include "TransferTestSupport.h"
#include "exchange/USQLiteToSQLite.h"
#include "exchange/USQLiteToScript.h"
#include "platform/text/TextEncoding.h"
#include "support/TableShape.h"

namespace {

using namespace transfertest;
using testsupport::CreateTableCases;
using testsupport::ShapeOf;
using testsupport::TCreateTableCase;

// Each test runs once for each CREATE TABLE case from CreateTableCases.
class CopiedConstraints : public ConnectionsTest,
                          public ::testing::WithParamInterface<TCreateTableCase> {
protected:
    // A new source file is built from the case's script. Fresh metadata is then refreshed from it,
    // so both tests pick their objects from the same listing.
    TQNSQLiteDatabase& OpenSource() {
        const QString file = temp.file(QStringLiteral("source.db"));
        testsupport::createDatabase(file, QString::fromUtf8(GetParam().Script));
        TQNSQLiteDatabase& source = Connect(file);
        metadata = std::make_unique<TQNSQLiteMetadata>();
        metadata->SetDatabase(&source);
        metadata->Refresh();
        return source;
    }

    // Every table of the destination as the engine reads it in the source.
    void ExpectSameTables(sqlite3* source, sqlite3* dest) {
        // The table names come from the source, not the destination, so a table missing from the
        // copy fails in ExpectShapeKept instead of being skipped.
        const QStringList tables = testsupport::QueryRows(
            source, QStringLiteral("select name from sqlite_master where type = 'table' "
                                   "order by name"));
        // Without this check, a case that created no table would pass without comparing anything.
        ASSERT_FALSE(tables.isEmpty());
        for (const QString& row : tables) {
            // The first two characters of each row are dropped before the rest is used as the
            // table name.
            const QString table = row.mid(2);
            testsupport::ExpectShapeKept(ShapeOf(source, table), dest, table);
        }
    }
};

TEST_P(CopiedConstraints, TheTransferKeepsNamesTypesKeysAndRows) {
    TQNSQLiteDatabase& source = OpenSource();
    TQNSQLiteDatabase& dest = Connect(temp.file(QStringLiteral("dest.db")));
    TSQLiteToSQLite transfer;
    RecordingSink sink;
    Prepare(transfer, source, dest, sink);
    AddAllObjects(*metadata, transfer.Objects);
    transfer.Execute();
    // The message joins every recorded error, one per line.
    ASSERT_TRUE(sink.errors.isEmpty()) << sink.errors.join("\n").toStdString();
    ExpectSameTables(source.Handle(), dest.Handle());
}

// The script is written in UTF-8 inside a transaction. The SQLite shell then reads it into a new
// file, which is compared with the source.
TEST_P(CopiedConstraints, TheScriptReadByTheShellKeepsNamesTypesKeysAndRows) {
    TQNSQLiteDatabase& source = OpenSource();
    const QString script = temp.file(QStringLiteral("copy.sql"));
    TSQLiteToScript writer;
    RecordingSink sink;
    sink.Attach(writer);
    writer.Clear();
    writer.SourceMetadata = metadata.get();
    writer.SourceDatabase = &source;
    writer.UseTransaction = true;
    writer.Encoding = TTextEncoding::Utf8();
    writer.FileName = script;
    AddAllObjects(*metadata, writer.Objects);
    writer.Execute();
    ASSERT_TRUE(sink.errors.isEmpty()) << sink.errors.join("\n").toStdString();
    const QString byShell = temp.file(QStringLiteral("by-shell.db"));
    // The script path is single-quoted in the .read command, so a path containing spaces still
    // reads as one argument.
    RunShell(byShell, QStringLiteral(".read '%1'").arg(script));
    testsupport::SQLiteFile read(byShell);
    ExpectSameTables(source.Handle(), read.handle());
}

// Each instantiation is named from its case's Name through paramName.
INSTANTIATE_TEST_SUITE_P(Tables, CopiedConstraints, ::testing::ValuesIn(CreateTableCases()),
                         [](const auto& info) { return testsupport::paramName(info.param.Name); });

} // namespace
