// The per-alias SQL cache, the columns cache over a settings file, the feature switches and the
// settings store itself.

#include "workbench/SettingsStore.h"
#include "workbench/UColumnsCache.h"
#include "workbench/UDBCache.h"
#include "workbench/UFeatures.h"

#include "WorkbenchTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using workbenchtest::ReadFile;
using workbenchtest::WriteFile;

// --- the SQL cache ---

TEST(SQLCache, HistoryIsNewestFirstWithoutCaseDuplicatesAndAtMostTwenty) {
    TDBCache cache;
    cache.AddSQL(QStringLiteral("db"), QStringLiteral("SELECT 1"));
    cache.AddSQL(QStringLiteral("db"), QStringLiteral("select 2"));
    cache.AddSQL(QStringLiteral("db"), QStringLiteral("select 1"));
    EXPECT_EQ(cache.GetItem(QStringLiteral("db"))->SQLHistory(),
              QStringList({"select 1", "select 2"}));

    TDBCache full;
    for (int i = 1; i <= 21; ++i)
        full.AddSQL(QStringLiteral("db"), QStringLiteral("select %1").arg(i));
    const QStringList& history = full.GetItem(QStringLiteral("db"))->SQLHistory();
    ASSERT_EQ(history.size(), 20);
    EXPECT_EQ(history.first(), QStringLiteral("select 21"));
    EXPECT_EQ(history.last(), QStringLiteral("select 2")); // the oldest went
    // Re-running an entry moves it to the front without growing the list.
    full.AddSQL(QStringLiteral("db"), QStringLiteral("SELECT 10"));
    EXPECT_EQ(history.size(), 20);
    EXPECT_EQ(history.first(), QStringLiteral("SELECT 10"));
    EXPECT_FALSE(history.contains(QStringLiteral("select 10")));
}

TEST(SQLCache, KeysNeverReachTheHistory) {
    TDBCache cache;
    cache.AddSQL(QStringLiteral("db"),
                 QStringLiteral("ATTACH 'other.db' AS other KEY 'top secret';\n"
                                "PRAGMA rekey = 'newer secret'"));
    const QString entry = cache.GetItem(QStringLiteral("db"))->SQLHistory().first();
    EXPECT_EQ(entry, QStringLiteral("ATTACH 'other.db' AS other KEY :key;\nPRAGMA rekey = :key"));
    EXPECT_FALSE(entry.contains(QStringLiteral("secret")));
}

TEST(SQLCache, AliasesAreExactAndRenamesMakeEntries) {
    TDBCache cache;
    EXPECT_EQ(cache.GetItem(QStringLiteral("db")), nullptr);
    EXPECT_EQ(cache.GetValue(QStringLiteral("db")), QString());
    cache.SetValue(QStringLiteral("db"), QStringLiteral("select * from t"));
    EXPECT_EQ(cache.GetValue(QStringLiteral("db")), QStringLiteral("select * from t"));
    EXPECT_EQ(cache.GetValue(QStringLiteral("DB")), QString());
    EXPECT_EQ(cache.NewItem(QStringLiteral("db")), cache.GetItem(QStringLiteral("db")));
    EXPECT_EQ(cache.Count(), 1);

    cache.RenameAlias(QStringLiteral("nothing"), QStringLiteral("fresh"));
    ASSERT_NE(cache.GetItem(QStringLiteral("fresh")), nullptr);
    EXPECT_TRUE(cache.GetItem(QStringLiteral("fresh"))->SQLHistory().isEmpty());
    EXPECT_EQ(cache.GetItem(QStringLiteral("nothing")), nullptr);
    cache.RenameAlias(QStringLiteral("db"), QStringLiteral("renamed"));
    EXPECT_EQ(cache.GetValue(QStringLiteral("renamed")), QStringLiteral("select * from t"));
    cache.ClearAlias(QStringLiteral("renamed"));
    EXPECT_EQ(cache.GetItem(QStringLiteral("renamed")), nullptr);
    EXPECT_EQ(cache.Count(), 1);
}

// --- the settings store ---

TEST(SettingsStore, IniValuesSectionsAndDamagedNumbers) {
    testsupport::TempDir dir;
    const QString file = dir.file(QStringLiteral("settings.ini"));
    {
        TIniSettingsStore store(file);
        store.WriteString(QStringLiteral("Settings"), QStringLiteral("Name"), QStringLiteral("x"));
        store.WriteBool(QStringLiteral("Settings"), QStringLiteral("Log"), true);
        store.WriteInteger(QStringLiteral("Settings"), QStringLiteral("Size"), 42);
        store.WriteString(QStringLiteral("Other"), QStringLiteral("Key"), QStringLiteral("v"));
        EXPECT_TRUE(store.UpdateFile());
    }
    const QByteArray text = ReadFile(file);
    EXPECT_TRUE(text.contains("[Settings]"));
    EXPECT_TRUE(text.contains("Log=1"));

    WriteFile(file, text + "\n[Damaged]\nNumber=12abc\nFlag=yes\nList=a, b, c\n");
    TIniSettingsStore store(file);
    EXPECT_EQ(store.ReadString(QStringLiteral("Settings"), QStringLiteral("Name"), QString()),
              QStringLiteral("x"));
    EXPECT_TRUE(store.ReadBool(QStringLiteral("Settings"), QStringLiteral("Log"), false));
    EXPECT_EQ(store.ReadInteger(QStringLiteral("Settings"), QStringLiteral("Size"), 0), 42);
    EXPECT_EQ(store.ReadInteger(QStringLiteral("Damaged"), QStringLiteral("Number"), 7), 7);
    EXPECT_EQ(store.ReadInteger(QStringLiteral("Damaged"), QStringLiteral("Missing"), 7), 7);
    EXPECT_TRUE(store.ReadBool(QStringLiteral("Damaged"), QStringLiteral("Flag"), true));
    EXPECT_EQ(store.ReadString(QStringLiteral("Damaged"), QStringLiteral("List"), QString()),
              QStringLiteral("a, b, c"));
    EXPECT_TRUE(store.ValueExists(QStringLiteral("Settings"), QStringLiteral("Size")));
    EXPECT_FALSE(store.ValueExists(QStringLiteral("Settings"), QStringLiteral("size")));
    store.DeleteKey(QStringLiteral("Settings"), QStringLiteral("Size"));
    EXPECT_FALSE(store.ValueExists(QStringLiteral("Settings"), QStringLiteral("Size")));
    store.EraseSection(QStringLiteral("Settings"));
    EXPECT_FALSE(store.SectionExists(QStringLiteral("Settings")));
    store.EraseSection(QString()); // never "everything"
    EXPECT_TRUE(store.SectionExists(QStringLiteral("Other")));
}

// --- the columns cache ---

TEST(ColumnsCache, EmptyListsLeaveNoItem) {
    TColumnsCache cache;
    const QStringList none;
    cache.SetColumns(QStringLiteral("db"), QStringLiteral("t"), &none);
    cache.SetColumns(QStringLiteral("db"), QStringLiteral("u"), nullptr);
    EXPECT_EQ(cache.Count(), 0);
    const QStringList columns{QStringLiteral("b"), QStringLiteral("a")};
    cache.SetColumns(QStringLiteral("db"), QStringLiteral("t"), &columns);
    cache.SetColumns(QStringLiteral("db"), QStringLiteral("t"), &columns);
    ASSERT_EQ(cache.Count(), 1);
    EXPECT_EQ(cache.Find(QStringLiteral("db"), QStringLiteral("t"))->Columns, columns);
    EXPECT_EQ(cache.Find(QStringLiteral("db"), QStringLiteral("T")), nullptr);
    cache.SetColumns(QStringLiteral("db"), QStringLiteral("t"), &none);
    EXPECT_EQ(cache.Count(), 0);
}

TEST(ColumnsCache, RenamesAndClearing) {
    TColumnsCache cache;
    const QStringList columns{QStringLiteral("a")};
    cache.SetColumns(QStringLiteral("db"), QStringLiteral("t"), &columns);
    cache.SetColumns(QStringLiteral("db"), QStringLiteral("u"), &columns);
    cache.SetColumns(QStringLiteral("other"), QStringLiteral("t"), &columns);
    cache.RenameTable(QStringLiteral("db"), QStringLiteral("t"), QStringLiteral("t2"));
    EXPECT_NE(cache.Find(QStringLiteral("db"), QStringLiteral("t2")), nullptr);
    EXPECT_NE(cache.Find(QStringLiteral("other"), QStringLiteral("t")), nullptr);
    cache.RenameAlias(QStringLiteral("db"), QStringLiteral("db2"));
    EXPECT_NE(cache.Find(QStringLiteral("db2"), QStringLiteral("u")), nullptr);
    cache.ClearAlias(QStringLiteral("db2"));
    EXPECT_EQ(cache.Count(), 1);
}

TEST(ColumnsCache, SavedAndLoadedThroughTheSettingsStore) {
    testsupport::TempDir dir;
    TIniSettingsStore store(dir.file(QStringLiteral("settings.ini")));
    store.WriteString(QStringLiteral("Columns"), QStringLiteral("Stale"), QStringLiteral("x"));
    TColumnsCache cache;
    const QStringList first{QStringLiteral("name"), QStringLiteral("id")};
    const QStringList second{QStringLiteral("x")};
    cache.SetColumns(QStringLiteral("db"), QStringLiteral("customers"), &first);
    cache.SetColumns(QStringLiteral("db2"), QStringLiteral("t"), &second);
    cache.SaveToIniFile(store, QStringLiteral("Columns"));
    EXPECT_FALSE(store.ValueExists(QStringLiteral("Columns"), QStringLiteral("Stale")));
    EXPECT_EQ(store.ReadInteger(QStringLiteral("Columns"), QStringLiteral("Count"), 0), 2);
    EXPECT_EQ(store.ReadString(QStringLiteral("Columns"), QStringLiteral("Item_0_1"), QString()),
              QStringLiteral("id"));
    EXPECT_EQ(store.ReadInteger(QStringLiteral("Columns"), QStringLiteral("Item_1_Count"), 0), 1);

    TColumnsCache loaded;
    loaded.LoadFromIniFile(store, QStringLiteral("Columns"));
    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_EQ(loaded.Find(QStringLiteral("db"), QStringLiteral("customers"))->Columns, first);
    EXPECT_EQ(loaded.Find(QStringLiteral("db2"), QStringLiteral("t"))->Columns, second);
}

TEST(ColumnsCache, DamagedEntriesAreDropped) {
    testsupport::TempDir dir;
    const QString file = dir.file(QStringLiteral("settings.ini"));
    WriteFile(file, "[Columns]\nCount=2000000000\n"
                    "Item_0_Alias=db\nItem_0_Table=\nItem_0_Count=1\nItem_0_0=a\n"
                    "Item_1_Alias=db\nItem_1_Table=t\nItem_1_Count=0\n"
                    "Item_2_Alias=db\nItem_2_Table=u\nItem_2_Count=99999\nItem_2_0=a\n"
                    "Item_3_Alias=db\nItem_3_Table=v\nItem_3_Count=2\nItem_3_0=x\nItem_3_1=y\n");
    TIniSettingsStore store(file);
    TColumnsCache cache;
    const QStringList old{QStringLiteral("old")};
    cache.SetColumns(QStringLiteral("before"), QStringLiteral("t"), &old);
    cache.LoadFromIniFile(store, QStringLiteral("Columns"));
    // No table name, no columns: dropped. A huge count reads what is there and ends.
    EXPECT_EQ(cache.Find(QStringLiteral("before"), QStringLiteral("t")), nullptr);
    EXPECT_EQ(cache.Find(QStringLiteral("db"), QStringLiteral("")), nullptr);
    EXPECT_EQ(cache.Find(QStringLiteral("db"), QStringLiteral("t")), nullptr);
    ASSERT_NE(cache.Find(QStringLiteral("db"), QStringLiteral("v")), nullptr);
    EXPECT_EQ(cache.Find(QStringLiteral("db"), QStringLiteral("v"))->Columns,
              QStringList({"x", "y"}));
    ASSERT_NE(cache.Find(QStringLiteral("db"), QStringLiteral("u")), nullptr);
    EXPECT_EQ(cache.Find(QStringLiteral("db"), QStringLiteral("u"))->Columns.first(), "a");
}

// --- feature switches ---

TEST(Features, TheProgramsSwitchesInOrderAllEnabled) {
    TFeatureList features;
    features.SetDefaultFeatures();
    ASSERT_EQ(features.Count(), 20);
    EXPECT_EQ(features.Items(0)->Category, QStringLiteral("Show/Hide tabs"));
    EXPECT_EQ(features.Items(0)->Name, QStringLiteral("Database"));
    EXPECT_EQ(features.Items(8)->Name, QStringLiteral("Scripting"));
    EXPECT_EQ(features.Items(9)->Category, QStringLiteral("Show/Hide features"));
    EXPECT_EQ(features.Items(9)->Name, QStringLiteral("SQL history"));
    EXPECT_EQ(features.Items(17)->Name, QStringLiteral("Generate statement to Clipboard"));
    EXPECT_EQ(features.Items(19)->Name, QStringLiteral("Printing"));
    for (int i = 0; i < features.Count(); ++i)
        EXPECT_TRUE(features.Items(i)->Enabled) << i;
    QStringList categories{QStringLiteral("stale")};
    features.GetCategories(categories);
    EXPECT_EQ(categories, QStringList({"Show/Hide tabs", "Show/Hide features"}));
    QStringList names;
    features.GetCategoryItems(QStringLiteral("show/hide TABS"), names);
    EXPECT_EQ(names, QStringList({"Database", "Extensions", "Schema", "SQL Builder", "SQL", "Data",
                                  "Design", "DDL", "Scripting"}));
}

TEST(Features, UnknownSwitchesAreAddedDisabledAndCopiesAreIndependent) {
    TFeatureList features;
    features.SetDefaultFeatures();
    EXPECT_EQ(features.GetItems(QStringLiteral("SHOW/HIDE TABS"), QStringLiteral("sql")),
              features.Items(4));
    TFeature* unknown =
        features.GetItems(QStringLiteral("Show/Hide tabs"), QStringLiteral("Reports"));
    EXPECT_FALSE(unknown->Enabled);
    EXPECT_EQ(features.Count(), 21);

    TFeatureList copy;
    copy.Assign(&features);
    ASSERT_EQ(copy.Count(), 21);
    copy.Items(0)->Enabled = false;
    EXPECT_TRUE(features.Items(0)->Enabled);
    copy.Assign(nullptr);
    EXPECT_EQ(copy.Count(), 0);
}

} // namespace
