#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include "designers/UDMKestrane.h"
#include "platform/db/DataSource.h"
#include "platform/db/Fields.h"
#include "quenta/core/QNDataSet.h"
#include "quenta/core/QNQuery.h"
#include "quenta/core/QNTable.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "support/TestSupport.h"

namespace {

class DataModule : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
        RegisterCoreFieldClasses();
        dm = std::make_unique<TdmKestrane>();
        dm->Initialize();
    }
    QStringList columns(const QString& table) {
        QStringList names;
        dm->memDB->GetValues(QStringLiteral("select name from pragma_table_info('") + table +
                                 QStringLiteral("')"),
                             names);
        return names;
    }
    void addField(const QString& name, const Variant& position) {
        dm->tblFields->Append();
        dm->tblFields->FieldByName("Name")->SetAsString(name);
        dm->tblFields->FieldByName("Position")->SetValue(position);
        dm->tblFields->Post();
    }
    QStringList fieldOrder() {
        QStringList rows;
        TQNTable* t = dm->tblFields;
        t->First();
        while (!t->Eof()) {
            rows << t->FieldByName("Name")->AsString() + QLatin1Char('=') +
                        t->FieldByName("Position")->AsString();
            t->Next();
        }
        return rows;
    }
    std::unique_ptr<TQNSQLiteDatabase> openFile(const QString& file) {
        auto db = std::make_unique<TQNSQLiteDatabase>();
        db->SetFileName(file);
        db->Open();
        return db;
    }
    testsupport::TempDir dir;
    std::unique_ptr<TdmKestrane> dm;
};

TEST_F(DataModule, DesignTablesDeclareNeitherRowidNorIndex) {
    struct Case {
        const char* table;
        QStringList columns;
    } cases[] = {
        {"Fields",
         {"Name", "DeclaredType", "Type", "Size", "Precision", "Not Null", "Not Null On Conflict",
          "DefaultValue", "Collate", "Position", "OldPosition"}},
        {"Indexes", {"Name", "Type", "On Conflict"}},
        {"IndexFields", {"IndexName", "FieldName", "Collate", "SortOrder", "Autoincrement"}},
        {"UniqueConstraints", {"Name", "Fields", "On Conflict"}},
        {"CheckConstraints", {"Name", "Expression"}},
        {"ForeignKeys",
         {"Name", "Parent Table", "Child Key", "Parent Key", "On Delete", "On Update", "Match",
          "Deferrable", "Initially"}},
        {"TableTriggers", {"Name", "SQL", "IsTemporary"}},
        {"ViewTriggers", {"Name", "SQL", "IsTemporary"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(columns(QLatin1String(c.table)), c.columns) << c.table;
    EXPECT_EQ(dm->tblFields->FieldByName("DeclaredType")->DisplayName(), "Declared Type");
    EXPECT_TRUE(dm->tblFields->FieldByName("Index")->Calculated());
    EXPECT_FALSE(dm->tblIndexFields->FieldByName("IndexName")->Visible());
    // Initialize again starts from empty tables.
    addField("a", Variant(qint64(1)));
    dm->Initialize();
    EXPECT_TRUE(dm->tblFields->IsEmpty());
}

TEST_F(DataModule, ANameLongerThanItsDisplaySizeIsStoredWhole) {
    const QString name(30, QLatin1Char('u'));
    TQNTable* t = dm->tblUniqueConstraints;
    t->Append();
    t->FieldByName("Name")->SetAsString(name);
    t->Post();
    t->Close();
    t->Open();
    EXPECT_EQ(t->FieldByName("Name")->AsString(), name);
}

TEST_F(DataModule, IndexIsTheRecordNumberAndNamesComeInOrder) {
    for (const char* name : {"id", "Name", "value"})
        addField(QLatin1String(name), Variant(qint64(dm->tblFields->RecordCount() + 1)));
    dm->tblFields->First();
    dm->tblFields->Next();
    EXPECT_EQ(dm->tblFields->FieldByName("Index")->AsLargeInt(), 2);
    std::vector<QString> names;
    dm->GetFields(names);
    EXPECT_EQ(names, (std::vector<QString>{"id", "Name", "value"}));
    EXPECT_EQ(dm->tblFields->RecNo(), 2) << "position kept";
    EXPECT_TRUE(dm->FieldExists("NAME"));
    EXPECT_FALSE(dm->FieldExists("nam"));
}

TEST_F(DataModule, MovesSwapPositionsEvenAfterAGap) {
    // A fill from 0 and a paste at the row count + 1 leave a gap.
    addField("a", Variant(qint64(0)));
    addField("b", Variant(qint64(1)));
    addField("c", Variant(qint64(3)));
    dm->tblFields->First();
    dm->MoveUpField();
    EXPECT_EQ(fieldOrder(), (QStringList{"a=0", "b=1", "c=3"})) << "nothing moves at the top";
    EXPECT_TRUE(dm->FTableDesignModified && dm->FFieldsModified);
    dm->tblFields->Last();
    dm->MoveUpField();
    EXPECT_EQ(dm->tblFields->FieldByName("Name")->AsString(), "c") << "the moved row stays current";
    EXPECT_EQ(fieldOrder(), (QStringList{"a=0", "c=1", "b=3"}));
    dm->tblFields->First();
    dm->MoveDownField();
    EXPECT_EQ(fieldOrder(), (QStringList{"c=0", "a=1", "b=3"}));
}

TEST_F(DataModule, IndexFieldsFollowTheirIndexAndGoWithIt) {
    auto addIndex = [this](const char* name, const char* type, QStringList fields) {
        dm->tblIndexes->Append();
        dm->tblIndexes->FieldByName("Name")->SetAsString(QLatin1String(name));
        dm->tblIndexes->FieldByName("Type")->SetAsString(QLatin1String(type));
        dm->tblIndexes->Post();
        for (const QString& field : fields) {
            dm->tblIndexFields->Append();
            dm->tblIndexFields->FieldByName("IndexName")->SetAsString(QLatin1String(name));
            dm->tblIndexFields->FieldByName("FieldName")->SetAsString(field);
            dm->tblIndexFields->Post();
        }
    };
    EXPECT_FALSE(dm->HasPrimaryKey());
    addIndex("pk", "Primary", {"b", "a"});
    addIndex("ix", "", {"c"});
    EXPECT_TRUE(dm->HasPrimaryKey());
    QStringList shown;
    dm->tblIndexes->First();
    dm->GetValues(dm->tblIndexFields, "FieldName", shown);
    EXPECT_EQ(shown, (QStringList{"b", "a"})) << "in the order added";
    dm->tblIndexes->Delete();
    EXPECT_EQ(dm->memDB->GetStringValue("select group_concat(FieldName) from IndexFields"), "c");
    EXPECT_FALSE(dm->HasPrimaryKey());
}

TEST(SizeSuffix, SizeAndPrecisionAsTheyGoIntoTheType) {
    struct Case {
        const char *size, *precision, *suffix;
    } cases[] = {{"10", "", "(10)"}, {"10", "2", "(10, 2)"}, {"", "2", "(0, 2)"},    {" ", "", ""},
                 {"0", "0", ""},     {"0", "3", "(0, 3)"},   {" 12 ", " 0 ", "(12)"}};
    for (const Case& c : cases)
        EXPECT_EQ(TdmKestrane::GetSizePrecisionStr(c.size, c.precision), QLatin1String(c.suffix))
            << "'" << c.size << "' '" << c.precision << "'";
}

TEST_F(DataModule, StaticFieldsRecordNumbersAndFloatFormats) {
    const QString file = dir.file("d.db");
    testsupport::createDatabase(file, "create table t(a integer, p3 decimal(10,3), p1 "
                                      "numeric(5,1), hidden text); insert into t values (1, "
                                      "2.5, 3.5, 'x'), (2, 1, 1, 'y');");
    auto db = openFile(file);
    TQNQuery query;
    query.SetDatabase(db.get());
    query.SQL().SetText("select * from t");
    query.OnCalcFields = [this](TDataSet* d) { dm->DoCalcFields(d); };
    query.Open();
    dm->FShowRecordNumbers = true;
    dm->SetStaticFields(&query);
    ASSERT_EQ(query.Fields()[0]->FieldName(), RecNoFieldName);
    EXPECT_EQ(query.Fields()[0]->DisplayName(), "RecNo");
    query.Last();
    EXPECT_EQ(query.Fields()[0]->AsLargeInt(), 2);
    auto* p3 = dynamic_cast<TFloatField*>(query.FieldByName("p3"));
    auto* p1 = dynamic_cast<TFloatField*>(query.FieldByName("p1"));
    ASSERT_TRUE(p3 && p1);
    EXPECT_EQ(p3->DisplayFormat(), "0.000");
    EXPECT_EQ(p1->DisplayFormat(), "");
    query.First();
    EXPECT_EQ(p3->DisplayText(), "2.500");

    const QStringList chosen{"a", "p1"};
    dm->SetStaticFields(&query, &chosen);
    EXPECT_EQ(query.FindField(RecNoFieldName), nullptr)
        << "the list does not start with the record-number column";
    EXPECT_TRUE(query.FieldByName("a")->Visible());
    EXPECT_FALSE(query.FieldByName("hidden")->Visible());
    EXPECT_TRUE(query.Active());
}

TEST_F(DataModule, ChoosingColumnsOfAWritingResultAddsNoRow) {
    const QString file = dir.file("w.db");
    testsupport::createDatabase(file, "create table t(a integer, b text);");
    auto db = openFile(file);
    TQNQuery query;
    query.SetDatabase(db.get());
    query.SQL().SetText("insert into t(a, b) values (1, 'one') returning a, b");
    query.Open();
    const QStringList chosen{"a"};
    dm->SetStaticFields(&query, &chosen);
    dm->SetStaticFields(&query);
    EXPECT_EQ(testsupport::SQLiteFile(file).scalar("select count(*) from t"), "1");
    EXPECT_TRUE(query.FieldByName("b")->Visible());
    EXPECT_EQ(query.FieldByName("a")->AsString(), "1");
}

TEST_F(DataModule, AScriptResultIsShownThroughACopyOfItsRows) {
    const QString file = dir.file("s.db");
    testsupport::createDatabase(file, "create table t(a);");
    struct Case {
        const char* description;
        const char* fileName;
        const char* setup;
        const char* select;
        const char* later;
    } cases[] = {
        {"a TEMP table", "s.db",
         "create temp table tt(n integer, s text); insert into tt values (1, 'x'), (2, 'y');",
         "select * from tt", "insert into tt values (3, 'z')"},
        {"uncommitted rows", "s.db", "begin; insert into t values (1); insert into t values (2);",
         "select a as n, 'z' as s from t", "insert into t values (3)"},
        {"an in-memory database",
         ":memory:", "create table m(n, s); insert into m values (1, 'p'), (2, 'q');",
         "select * from m", "insert into m values (3, 'r')"},
    };
    for (const Case& c : cases) {
        auto db = openFile(QLatin1String(c.fileName) == QLatin1String(":memory:")
                               ? QStringLiteral(":memory:")
                               : file);
        db->Execute(QLatin1String(c.setup));
        TQNQuery query;
        query.SetDatabase(db.get());
        query.SQL().SetText(QLatin1String(c.select));
        query.Open();
        dm->SetScriptData(&query);
        TDataSet* shown = dm->dsScriptData->DataSet();
        ASSERT_EQ(shown, dm->tblScriptData) << c.description;
        EXPECT_EQ(shown->RecordCount(), 2) << c.description;
        EXPECT_EQ(shown->FieldByName("n")->AsString(), "1") << c.description;
        db->Execute(QLatin1String(c.later));
        EXPECT_EQ(shown->RecordCount(), 2) << "a copy: " << c.description;
        if (db->GetInTransaction())
            db->Rollback();
    }
}

TEST_F(DataModule, ProgressReachesItsHandler) {
    QString seen;
    dm->DoOnProgress("nobody listens");
    dm->FOnProgress = [&seen, this](QObject* sender, const QString& msg) {
        EXPECT_EQ(sender, dm.get());
        seen = msg;
    };
    dm->DoOnProgress("Copy data");
    EXPECT_EQ(seen, "Copy data");
}

} // namespace
