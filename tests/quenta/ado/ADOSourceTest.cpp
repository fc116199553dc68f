// The ODBC source driver against a real SQLite file read through the SQLite ODBC driver.

#include "platform/db/Exceptions.h"
#include "platform/db/Fields.h"
#include "quenta/ado/UADODatabase.h"
#include "quenta/ado/UADOMetadata.h"
#include "quenta/core/QNTypeMapping.h"
#include "quenta/sql/QNQuoteTools.h"
#include "support/ODBCSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using testsupport::SQLiteFile;
using testsupport::TempDir;

namespace {

// Before any ODBC call of the program: the driver manager reads its configuration once.
const testsupport::TPrivateODBCConfiguration& odbcConfiguration =
    testsupport::PrivateODBCConfiguration();

// Two tables whose names match each other as catalog patterns ("_" matches "x"), a name with
// a double quote and a bracket, a column with a single quote, a two-column index, an integer
// beyond 32 bits, a blob and a null.
const char* const SourceSchema = R"SQL(
create table a_b(id integer primary key, name varchar(50), note varchar(2000));
create table axb(z real, w int, v text);
create table "we""ird]"("c'1" int, b blob, t text);
create index two_cols on "we""ird]"(t, "c'1");
create view v_ab as select id, name from a_b;
insert into a_b values(1, 'one', null), (2, 'two', 'second');
insert into axb values(1.5, 3000000000, 'x');
insert into "we""ird]" values(3000000000, x'00ff10', null), (null, null, 'text');
)SQL";

TQNTypeMappings TestMappings() {
    TQNTypeMappings mappings;
    mappings.AddTypeMapping(QStringLiteral("INTEGER"), ftLargeint);
    mappings.AddTypeMapping(QStringLiteral("FLOAT"), ftFloat);
    mappings.AddTypeMapping(QStringLiteral("VARCHAR"), ftWideString);
    mappings.AddTypeMapping(QStringLiteral("TEXT"), ftWideMemo);
    mappings.AddTypeMapping(QStringLiteral("BLOB"), ftBlob);
    return mappings;
}

class ADOSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (testsupport::SQLiteODBCDriver().isEmpty())
            GTEST_SKIP() << "the SQLite ODBC driver (libsqliteodbc) is not installed";
        FFile = FDir.file(QStringLiteral("source.db"));
        SQLiteFile(FFile).exec(QString::fromUtf8(SourceSchema));
        FDatabase.Connection().ConnectionString = testsupport::SQLiteODBCConnectionString(FFile);
        FMetadata.SetTypeMappings(&FMappings);
        FMetadata.SetDatabase(&FDatabase);
    }

    TADOTableInfo* Table(const QString& name) {
        TBaseTableInfo* table = nullptr;
        if (!FMetadata.FindTable(name, table))
            return nullptr;
        return dynamic_cast<TADOTableInfo*>(table);
    }

    static QStringList FieldNames(const TBaseTableInfo* table) {
        QStringList names;
        for (int i = 0; i < table->FieldCount(); ++i)
            names << table->Fields(i)->FieldName;
        return names;
    }

    TempDir FDir;
    QString FFile;
    TQNTypeMappings FMappings = TestMappings();
    TADODatabase FDatabase;
    TADOMetadata FMetadata;
};

TEST_F(ADOSourceTest, ConnectListsTablesAndViewsWithExactColumns) {
    FMetadata.Connect();
    ASSERT_TRUE(FDatabase.Connected());
    ASSERT_EQ(FMetadata.TableCount(), 3);
    ASSERT_EQ(FMetadata.ViewCount(), 1);
    EXPECT_EQ(FMetadata.Views(0)->ViewName(), QStringLiteral("v_ab"));
    EXPECT_EQ(FMetadata.Views(0)->FieldCount(), 0);
    // SQLite has no INFORMATION_SCHEMA: no definition, and no failure.
    EXPECT_EQ(FMetadata.Views(0)->DDL(), QString());

    const TADOTableInfo* ab = Table(QStringLiteral("a_b"));
    const TADOTableInfo* axb = Table(QStringLiteral("axb"));
    const TADOTableInfo* weird = Table(TObjectName(QStringLiteral("we\"ird]")).Text());
    ASSERT_TRUE(ab && axb && weird);
    EXPECT_EQ(FieldNames(ab), QStringList({"id", "name", "note"}));
    EXPECT_EQ(FieldNames(axb), QStringList({"z", "w", "v"}));
    EXPECT_EQ(FieldNames(weird), QStringList({"c'1", "b", "t"}));
    EXPECT_EQ(weird->RawTableName(), QStringLiteral("we\"ird]"));
}

TEST_F(ADOSourceTest, FieldTypesSizesAndNotNull) {
    FMetadata.Connect();
    const TADOTableInfo* ab = Table(QStringLiteral("a_b"));
    ASSERT_TRUE(ab);
    ASSERT_EQ(ab->FieldCount(), 3);
    EXPECT_EQ(ab->Fields(0)->SQLType, QStringLiteral("INTEGER"));
    // A short string keeps its length in the full type; a long one does not.
    EXPECT_EQ(ab->Fields(1)->Size, QStringLiteral("50"));
    EXPECT_EQ(ab->Fields(1)->FullSQLType, ab->Fields(1)->SQLType + QStringLiteral("(50)"));
    EXPECT_EQ(ab->Fields(2)->Size, QStringLiteral("2000"));
    EXPECT_EQ(ab->Fields(2)->FullSQLType, ab->Fields(2)->SQLType);
    const TADOTableInfo* axb = Table(QStringLiteral("axb"));
    ASSERT_TRUE(axb);
    EXPECT_EQ(axb->Fields(0)->SQLType, QStringLiteral("FLOAT"));
    EXPECT_EQ(axb->Fields(0)->Size, QStringLiteral("0"));
    EXPECT_EQ(axb->Fields(1)->SQLType, QStringLiteral("INTEGER"));
}

TEST_F(ADOSourceTest, IndexesAndPrimaryKey) {
    FMetadata.Connect();
    const TADOTableInfo* weird = Table(TObjectName(QStringLiteral("we\"ird]")).Text());
    ASSERT_TRUE(weird);
    const TBaseIndexInfo* twoCols = nullptr;
    for (int i = 0; i < weird->IndexCount(); ++i)
        if (weird->Indexes(i)->IndexName() == QLatin1String("two_cols"))
            twoCols = weird->Indexes(i);
    ASSERT_TRUE(twoCols);
    ASSERT_EQ(twoCols->IndexFieldCount(), 2);
    EXPECT_EQ(twoCols->IndexFields(0)->FieldName, QStringLiteral("t"));
    EXPECT_EQ(twoCols->IndexFields(1)->FieldName, QStringLiteral("c'1"));
    EXPECT_FALSE(twoCols->Options().testFlag(TIndexOption::Primary));

    const TADOTableInfo* ab = Table(QStringLiteral("a_b"));
    ASSERT_TRUE(ab);
    const TBaseIndexInfo* primary = nullptr;
    for (int i = 0; i < ab->IndexCount(); ++i)
        if (ab->Indexes(i)->Options().testFlag(TIndexOption::Primary))
            primary = ab->Indexes(i);
    ASSERT_TRUE(primary);
    ASSERT_EQ(primary->IndexFieldCount(), 1);
    EXPECT_EQ(primary->IndexFields(0)->FieldName, QStringLiteral("id"));
}

TEST_F(ADOSourceTest, NamesQuotedWithTheSourcesOwnQuote) {
    FMetadata.Connect();
    const TADOTableInfo* weird = Table(TObjectName(QStringLiteral("we\"ird]")).Text());
    ASSERT_TRUE(weird);
    const QString quote = FDatabase.Connection().IdentifierQuote();
    ASSERT_EQ(quote, QStringLiteral("\""));
    EXPECT_EQ(weird->GetNativeFullTableName(), QStringLiteral("\"we\"\"ird]\""));
    // The native name reads the table back through the source.
    std::unique_ptr<TDataSet> table = FDatabase.OpenTable(weird->GetNativeFullTableName());
    table->Open();
    EXPECT_EQ(table->FieldCount(), 3);

    // Infos built directly: a schema is part of the full name; the native name carries it only
    // where the source's statements take one.
    TADOTableInfo orders(&FMetadata, QStringLiteral("dbo"), QStringLiteral("Orders"));
    EXPECT_EQ(orders.GetFullTableName(), QStringLiteral("dbo.Orders"));
    EXPECT_EQ(orders.GetNativeFullTableName(), FDatabase.Connection().SchemasInStatements()
                                                   ? QStringLiteral("\"dbo\".\"Orders\"")
                                                   : QStringLiteral("\"Orders\""));
    TADOTableInfo bare(&FMetadata, QString(), QStringLiteral("Orders"));
    EXPECT_EQ(bare.GetFullTableName(), QStringLiteral("Orders"));
    TADOViewInfo view(&FMetadata, QStringLiteral("dbo"), QStringLiteral("V"));
    EXPECT_EQ(view.GetFullViewName(), QStringLiteral("dbo.V"));
}

TEST_F(ADOSourceTest, ForwardOnlyDataSetReadsEveryValue) {
    std::unique_ptr<TDataSet> query = FDatabase.CreateQuery();
    FDatabase.SetSQL(query.get(), QStringLiteral("select \"c'1\", b, t from \"we\"\"ird]\" "
                                                 "order by rowid"));
    query->Open();
    ASSERT_FALSE(query->Eof());
    EXPECT_EQ(query->FieldByName(QStringLiteral("c'1"))->AsString(), QStringLiteral("3000000000"));
    EXPECT_EQ(query->FieldByName(QStringLiteral("b"))->AsBytes(), QByteArray("\x00\xff\x10", 3));
    EXPECT_TRUE(query->FieldByName(QStringLiteral("t"))->IsNull());
    query->Next();
    ASSERT_FALSE(query->Eof());
    EXPECT_TRUE(query->FieldByName(QStringLiteral("c'1"))->IsNull());
    EXPECT_EQ(query->FieldByName(QStringLiteral("t"))->AsString(), QStringLiteral("text"));
    query->Next();
    EXPECT_TRUE(query->Eof());
    // First runs the statement again.
    query->First();
    EXPECT_FALSE(query->Eof());
    EXPECT_EQ(query->FieldByName(QStringLiteral("c'1"))->AsString(), QStringLiteral("3000000000"));
    EXPECT_FALSE(query->CanModify());
}

TEST_F(ADOSourceTest, SourceIsNeverWritten) {
    FDatabase.Open();
    EXPECT_FALSE(FDatabase.TableExists(QStringLiteral("a_b")));
    FDatabase.DropTable(QStringLiteral("a_b"));
    FDatabase.DropView(QStringLiteral("v_ab"));
    EXPECT_EQ(SQLiteFile(FFile).query(QStringLiteral("select count(*) from sqlite_master")),
              QStringList({"5"}));
}

TEST_F(ADOSourceTest, TransactionsEndWithCommitOrRollback) {
    FDatabase.Open();
    EXPECT_FALSE(FDatabase.InTransaction());
    FDatabase.BeginTransaction();
    EXPECT_TRUE(FDatabase.InTransaction());
    {
        TODBCStatement statement(FDatabase.Connection());
        statement.Execute(QStringLiteral("delete from axb"));
    }
    FDatabase.Rollback();
    EXPECT_FALSE(FDatabase.InTransaction());
    EXPECT_EQ(SQLiteFile(FFile).query(QStringLiteral("select count(*) from axb")),
              QStringList({"1"}));
    EXPECT_THROW(FDatabase.Commit(), Exception);
}

TEST_F(ADOSourceTest, WrongConnectionStringRaisesTheDriversMessage) {
    TADODatabase database;
    database.Connection().ConnectionString = QStringLiteral("DRIVER={No Such Driver 42};");
    try {
        database.Open();
        FAIL() << "connected";
    } catch (const Exception& e) {
        EXPECT_FALSE(e.message().isEmpty());
    }
    EXPECT_FALSE(database.Connected());
    TADOMetadata metadata;
    metadata.SetDatabase(&database);
    EXPECT_THROW(metadata.Connect(), Exception);
}

TEST_F(ADOSourceTest, PrivateConfigurationListsDriverAndDataSource) {
    const testsupport::TPrivateODBCConfiguration& config = odbcConfiguration;
    SQLiteFile(config.DatabaseFile()).exec(QStringLiteral("create table if not exists d(x)"));
    bool driverListed = false, sourceListed = false;
    for (const TODBCSourceEntry& entry : ODBCDrivers())
        driverListed |= entry.Name == config.DriverName;
    for (const TODBCSourceEntry& entry : ODBCDataSources())
        sourceListed |= entry.Name == config.DataSourceName;
    EXPECT_TRUE(driverListed);
    EXPECT_TRUE(sourceListed);
    for (const QString& connStr : QStringList{QStringLiteral("DSN={Source;One};"),
                                              QStringLiteral("DRIVER={SQLite3 {Test}}};Database=") +
                                                  config.DatabaseFile()}) {
        SCOPED_TRACE(connStr.toStdString());
        const testsupport::TDriverLeaksIgnored driverLeaks;
        TADODatabase database;
        database.Connection().ConnectionString = connStr;
        database.Open();
        EXPECT_TRUE(database.Connected());
    }
}

TEST(ODBCConnectionString, AttributesAndFileDataSources) {
    const std::vector<std::pair<QString, QString>> expected{
        {"DRIVER", "SQLite3 {x}"}, {"Database", "a;b.db"}, {"Timeout", "5"}};
    EXPECT_EQ(ODBCAttributes(QStringLiteral("DRIVER={SQLite3 {x}}};Database={a;b.db}; Timeout=5")),
              expected);
    EXPECT_EQ(ODBCAttributeValue(QStringLiteral("a;b")), QStringLiteral("{a;b}"));
    EXPECT_EQ(ODBCAttributeValue(QStringLiteral("x}y")), QStringLiteral("{x}}y}"));
    EXPECT_EQ(ODBCAttributeValue(QStringLiteral("plain name")), QStringLiteral("plain name"));

    // The file's attributes, those of the string taking precedence.
    TempDir dir;
    QFile dsn(dir.file(QStringLiteral("s.dsn")));
    ASSERT_TRUE(dsn.open(QIODevice::WriteOnly));
    dsn.write("[ODBC]\nDRIVER=/lib/x.so\nDatabase=/file.db\n[Other]\nUID=nobody\n");
    dsn.close();
    EXPECT_EQ(ExpandFileDSN(QStringLiteral("FILEDSN=") + dsn.fileName() +
                            QStringLiteral(";Database={c;d.db}")),
              QStringLiteral("DRIVER=/lib/x.so;Database={c;d.db};"));
    EXPECT_EQ(ExpandFileDSN(QStringLiteral("DSN=x")), QStringLiteral("DSN=x"));
    EXPECT_THROW(ExpandFileDSN(QStringLiteral("FILEDSN=") + dir.file(QStringLiteral("none.dsn"))),
                 Exception);
}

} // namespace
