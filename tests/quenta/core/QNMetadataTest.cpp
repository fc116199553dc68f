/*
 * Drives the schema model against a fake database that serves tables, fields, indexes, triggers
 * and views. Refresh reads the whole schema through the database and builds table, field, index
 * and trigger objects, splitting each field's full SQL type into type, size and precision. Connect
 * refreshes only when the status is disconnected or an access error, never when connected or
 * unavailable. Per-object failures during Refresh are gathered into one exception after the other
 * objects have been read. Switching or destroying the database empties the model.
 */
#include "quenta/core/QNMetadata.h"

#include "fakedriver/FakeDatabase.h"

#include <gtest/gtest.h>

namespace {

using F = TFakeDatabase;

// Two tables and one view. Customers has an unnamed primary key, a unique index with its own DDL
// and a temporary trigger; NUMERIC has no type mapping.
struct MetadataOverFake : ::testing::Test {
    MetadataOverFake() {
        db.TypeMappings.AddTypeMapping("INTEGER", ftLargeint);
        db.TypeMappings.AddTypeMapping("VARCHAR", ftWideString);
        db.AddTable("customers", {F::Field("id", "INTEGER", true), F::Field("name", "VARCHAR(40)"),
                                  F::Field("price", "NUMERIC(10,2)", false, "0")});
        db.AddIndex("customers", "", TIndexOption::Primary | TIndexOption::Unique, {"id"});
        db.AddIndex("customers", "ix_name", TIndexOption::Unique, {"name"},
                    "CREATE UNIQUE INDEX ix_name ON customers (name)");
        db.AddTrigger("customers", "tr_log", "CREATE TRIGGER tr_log ...", true);
        db.AddTable("orders", {F::Field("id", "INTEGER")});
        db.AddView("v_names", {F::Field("name", "VARCHAR(40)")});
        model.SetDatabase(&db);
    }
    TFakeDatabase db;
    TQNMetadata model;
};

TEST_F(MetadataOverFake, RefreshReadsTheSchemaThroughTheDatabase) {
    model.Refresh();
    // "VARCHAR(40)" splits into VARCHAR with size 40 and precision 0; "NUMERIC(10,2)" gives
    // precision 2.
    ASSERT_EQ(model.TableCount(), 2);
    TBaseTableInfo* customers = model.Tables(0);
    EXPECT_EQ(customers->DDL(), "CREATE TABLE customers");
    ASSERT_EQ(customers->FieldCount(), 3);
    const TBaseFieldInfo* name = customers->Fields(1);
    EXPECT_EQ(name->FullSQLType, "VARCHAR(40)");
    EXPECT_EQ(name->SQLType, "VARCHAR");
    EXPECT_EQ(name->Size, "40");
    EXPECT_EQ(name->Precision, "0");
    EXPECT_TRUE(customers->Fields(0)->NotNull);
    EXPECT_EQ(customers->Fields(2)->DefaultValue, "0");
    EXPECT_EQ(customers->Fields(2)->Precision, "2");

    ASSERT_EQ(customers->IndexCount(), 2);
    const TBaseIndexInfo* pk = customers->Indexes(0);
    EXPECT_EQ(pk->OptionsStr(), "PRIMARY KEY");
    ASSERT_EQ(pk->IndexFieldCount(), 1);
    EXPECT_EQ(pk->IndexFields(0)->FieldName, "id");
    const TBaseIndexInfo* ix = customers->Indexes(1);
    EXPECT_EQ(ix->DDL(), "CREATE UNIQUE INDEX ix_name ON customers (name)");
    EXPECT_EQ(ix->OptionsStr(), "UNIQUE");
    EXPECT_EQ(ix->IndexFields(0)->FieldName, "name");
    EXPECT_EQ(ix->Table(), customers);

    ASSERT_EQ(customers->TriggerCount(), 1);
    EXPECT_EQ(customers->Triggers(0)->DDL(), "CREATE TRIGGER tr_log ...");
    EXPECT_TRUE(customers->Triggers(0)->IsTemporary());

    ASSERT_EQ(model.ViewCount(), 1);
    EXPECT_EQ(model.Views(0)->DDL(), "CREATE VIEW v_names");
    EXPECT_EQ(model.Views(0)->FieldCount(), 1);
    EXPECT_EQ(model.GetIndexCount(), 2);
    EXPECT_EQ(model.GetTriggerCount(), 1);
}

TEST_F(MetadataOverFake, ConnectRefreshesOnlyADisconnectedDatabase) {
    // A connected model ignores the table added later. After closing, an access error still allows
    // Connect to refresh, which picks up the third table. A missing file makes the database
    // unavailable, and Connect does not query it.
    EXPECT_EQ(model.GetStatus(), dsDisconnected);
    model.Connect();
    EXPECT_EQ(model.TableCount(), 2);
    EXPECT_EQ(model.GetStatus(), dsConnected);

    db.AddTable("later", {});
    model.Connect();
    EXPECT_EQ(model.TableCount(), 2) << "a connected model is left alone";

    db.Close();
    db.AccessError = true;
    EXPECT_EQ(model.GetStatus(), dsAccessError);
    model.Connect();
    EXPECT_EQ(model.TableCount(), 3);

    db.Close();
    db.FileExists = false;
    EXPECT_EQ(model.GetStatus(), dsUnavailable);
    model.Connect();
    EXPECT_EQ(model.TableCount(), 3) << "an unavailable database is not asked";
}

// With the file missing, Refresh lists nothing and the database is not left connected.
TEST_F(MetadataOverFake, MissingFileListsNothing) {
    db.FileExists = false;
    model.Refresh();
    EXPECT_EQ(model.TableCount() + model.ViewCount(), 0);
    EXPECT_FALSE(db.Connected());
}

// Failures are keyed by call and object name. Refresh keeps going past each one, so orders is
// still read. It then raises one message that lists every failure, separated by CR LF.
TEST_F(MetadataOverFake, RefreshErrorsNameTheirObjects) {
    db.Failures["GetFields:customers"] = "database disk image is malformed";
    db.Failures["GetFields:v_names"] = "no such table: main.gone";
    try {
        model.Refresh();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(),
                  "The following errors were encountered while refreshing schema: \r\n\r\n"
                  "Error refreshing schema for table \"customers\": database disk image is "
                  "malformed\r\n"
                  "Error refreshing schema for view \"v_names\": no such table: main.gone");
    }
    EXPECT_EQ(model.TableCount(), 2);
    EXPECT_EQ(model.Tables(1)->FieldCount(), 1) << "orders refreshed";
}

// The alias is read from the database. Switching databases empties the model and disconnects the
// old one. When the attached database is destroyed, the model drops it: status becomes
// unavailable, the alias empty, and Refresh finds nothing.
TEST_F(MetadataOverFake, ChangingOrLosingTheDatabaseEmptiesTheModel) {
    model.Refresh();
    EXPECT_EQ(model.GetAliasName(), "");
    db.SetAliasName("shop");
    EXPECT_EQ(model.GetAliasName(), "shop");

    TFakeDatabase other;
    model.SetDatabase(&other);
    EXPECT_EQ(model.TableCount() + model.ViewCount(), 0);
    EXPECT_FALSE(db.Connected()) << "the old database is disconnected";
    EXPECT_EQ(model.Database(), &other);

    {
        auto temporary = std::make_unique<TFakeDatabase>();
        model.SetDatabase(temporary.get());
    }
    EXPECT_EQ(model.Database(), nullptr) << "a destroyed database is dropped";
    EXPECT_EQ(model.GetStatus(), dsUnavailable);
    EXPECT_EQ(model.GetAliasName(), "");
    model.Refresh();
    EXPECT_EQ(model.TableCount(), 0);
}

// Disconnect closes the database and clears the model.
TEST_F(MetadataOverFake, DisconnectClosesTheDatabase) {
    model.Refresh();
    ASSERT_TRUE(db.Connected());
    model.Disconnect();
    EXPECT_FALSE(db.Connected());
    EXPECT_EQ(model.TableCount(), 0);
}

} // namespace
