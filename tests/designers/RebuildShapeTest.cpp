// Tables rebuilt from their design unchanged come back as the engine read them before: the
// constraint names their text gave, declared types as written, keys, indexes and rows. And the
// design reads names as the engine does: raw, folding ASCII letters only.

#include "DesignTestSupport.h"

#include "designers/UDesignFill.h"
#include "support/TableShape.h"

namespace {

using namespace designtest;
using testsupport::CreateTableCases;
using testsupport::ShapeOf;
using testsupport::TCreateTableCase;

class RebuildShape : public DesignFixture {
protected:
    void Design(const QString& script, const QString& table) {
        OpenSchema(script, table);
        RunSQL(database->Handle(), QStringLiteral("pragma foreign_keys = off"));
        auto* info = dynamic_cast<TBaseTableInfo*>(currentItem);
        ASSERT_NE(info, nullptr);
        FillTableDesign(*dm, *info, *database);
    }
    QString Apply(const QString& table) {
        try {
            dm->RecreateTable(table, false);
        } catch (const Exception& e) {
            return e.message();
        }
        return {};
    }
};

class RebuildShapeCases : public RebuildShape,
                          public ::testing::WithParamInterface<TCreateTableCase> {};

TEST_P(RebuildShapeCases, AnUnchangedRebuildKeepsNamesTypesKeysAndRows) {
    const TCreateTableCase& c = GetParam();
    const QString table = QString::fromUtf8(c.Table);
    ASSERT_NO_FATAL_FAILURE(Design(QString::fromUtf8(c.Script), table));
    sqlite3* db = database->Handle();
    const auto before = ShapeOf(db, table);
    ASSERT_EQ(Apply(table).toStdString(), "");
    testsupport::ExpectShapeKept(before, db, table);
}

INSTANTIATE_TEST_SUITE_P(Tables, RebuildShapeCases, ::testing::ValuesIn(CreateTableCases()),
                         [](const auto& info) { return testsupport::paramName(info.param.Name); });

// Rows that already broke a foreign key before the rebuild (their parent gone, as after an
// import) do not stop it; a rebuild that breaks more is still undone.
TEST_F(RebuildShape, RowsThatBrokeAForeignKeyBeforeDoNotStopTheRebuild) {
    const QString script =
        QStringLiteral("create table par(id integer primary key); insert into par values(1);"
                       "create table kid(pid integer references par(id), v text);"
                       "insert into kid values(5, 'orphan'), (1, 'kept');");
    ASSERT_NO_FATAL_FAILURE(Design(script, QStringLiteral("kid")));
    AddDesignField(QStringLiteral("w"), QStringLiteral("TEXT"));
    EXPECT_EQ(Apply(QStringLiteral("kid")).toStdString(), "");
    EXPECT_EQ(
        testsupport::QueryRows(database->Handle(), QStringLiteral("select group_concat(name) from "
                                                                  "pragma_table_info('kid')")),
        QStringList{QStringLiteral("3:pid,v,w")});

    // The key moved to the other column now breaks in a row that was sound: refused.
    ASSERT_NO_FATAL_FAILURE(Design(script, QStringLiteral("kid")));
    dm->tblForeignKeys->First();
    dm->tblForeignKeys->Edit();
    dm->tblForeignKeys->FieldByName("Child Key")->SetAsString(QStringLiteral("v"));
    dm->tblForeignKeys->Post();
    EXPECT_NE(Apply(QStringLiteral("kid")), QString());
    EXPECT_EQ(testsupport::QueryRows(database->Handle(),
                                     QStringLiteral("select \"from\" from "
                                                    "pragma_foreign_key_list('kid')")),
              QStringList{QStringLiteral("3:pid")});
}

// A CHECK that names the renamed column, however quoted, follows the rename: a double-quoted
// name left behind would turn into a string and the check would never fail.
TEST_F(RebuildShape, ARenameReachesTheColumnsOfCheckExpressions) {
    struct Case {
        const char* name;
        const char* check;
    } cases[] = {
        {"double quotes", "\"a\" > 0"},
        {"brackets", "[a] > 0"},
        {"bare, other case", "A > 0"},
        {"back quotes", "`a` > 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(
            Design(QStringLiteral("create table ck(a int, s text, check (%1 and s <> 'a'));"
                                  "insert into ck values(1, 'x');")
                       .arg(QLatin1String(c.check)),
                   QStringLiteral("ck")));
        Locate(dm->tblFields, QStringLiteral("a"));
        dm->tblFields->Edit();
        dm->tblFields->FieldByName("Name")->SetAsString(QStringLiteral("b"));
        dm->tblFields->Post();
        dm->RenameReferences(QStringLiteral("a"), QStringLiteral("b"));
        ASSERT_EQ(Apply(QStringLiteral("ck")).toStdString(), "");
        EXPECT_NE(RunSQL(database->Handle(), QStringLiteral("insert into ck values(-1, 'y')")),
                  QString());
        // The string 'a' stays a string.
        EXPECT_NE(RunSQL(database->Handle(), QStringLiteral("insert into ck values(2, 'a')")),
                  QString());
        EXPECT_EQ(RunSQL(database->Handle(), QStringLiteral("insert into ck values(3, 'z')")),
                  QString());
    }
}

// Tables whose names differ beyond ASCII case are two objects, as the engine keeps them.
TEST_F(RebuildShape, NamesDifferingBeyondAsciiCaseAreTwoObjects) {
    OpenSchema(QStringLiteral("create table \"\u00c4\"(upper_column);"
                              "create table \"\u00e4\"(lower_column);"
                              "create table Ab(x);"),
               QStringLiteral("\u00e4"));
    auto* info = dynamic_cast<TBaseTableInfo*>(currentItem);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->TableName(), QStringLiteral("\u00e4"));
    FillTableDesign(*dm, *info, *database);
    EXPECT_EQ(dm->memDB->GetStringValue(QStringLiteral("select group_concat(Name) from Fields")),
              QStringLiteral("lower_column"));
    TMetadataBaseItem* item = nullptr;
    ASSERT_TRUE(metadata->FindObject(QStringLiteral("\u00c4"), item));
    EXPECT_EQ(dynamic_cast<TBaseTableInfo*>(item)->TableName(), QStringLiteral("\u00c4"));
    // ASCII letters still fold.
    ASSERT_TRUE(metadata->FindObject(QStringLiteral("aB"), item));
    EXPECT_EQ(dynamic_cast<TBaseTableInfo*>(item)->TableName(), QStringLiteral("Ab"));
}

} // namespace
