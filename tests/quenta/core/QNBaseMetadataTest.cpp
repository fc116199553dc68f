/*
 * Tests the schema model base without a database. TestMetadata answers every driver hook from an
 * in-memory Script of tables and views. TestTableInfo and TestViewInfo read their fields, indexes,
 * foreign keys and references from the Script entry of their own name, and every table field query
 * adds to Script::fieldReads, so a test can tell when details were read. Tests edit the script
 * between Refresh calls to stand for a changing schema, then check the incremental
 * synchronization, the gathered error text, the deferred detail reads and the cleanup of
 * references. The last tests drive the free dependency sort and comparison over small hand-built
 * Item graphs.
 */
#include "quenta/core/QNBaseMetadata.h"

#include "platform/db/Exceptions.h"

#include <QMap>
#include <functional>
#include <gtest/gtest.h>

#include <random>

namespace {

// --- a model over a scripted schema -----------------------------------------------------

struct ScriptTable {
    QStringList fields{};
    QStringList indexes{};
    QStringList triggers{};
    // parent table names of the table's foreign keys
    QStringList parents{};
    // When not empty, GetFields throws an Exception carrying this text.
    QString failure{};       // raised by the field query when set
    // When true, RefreshListing returns false, and the base then reads the table's details during
    // the listing even while details are deferred.
    bool readAtOnce = false; // its listing asks for its details at once
};

struct ScriptView {
    QStringList references{}; // tables and views named in its query
    QString failure{};
};

struct Script {
    // Only TestTableInfo::GetFields adds to this; reading a view's fields does not.
    int fieldReads = 0; // field queries asked, of any table
    // Only names in this list are listed. Entries of tables that are left in the map but dropped
    // from the list are never read.
    QStringList tableOrder;
    QMap<QString, ScriptTable> tables;
    QStringList viewOrder;
    QMap<QString, ScriptView> views;
};

// Declared ahead, because the infos hold a TestMetadata pointer to reach its script.
class TestMetadata;

class TestIndexInfo : public TBaseIndexInfo {
public:
    using TBaseIndexInfo::TBaseIndexInfo;
    // Fills FDDL from the metadata's GetIndexDDL for the owning table and this index.
    void RefreshSchema() override;
};

class TestTableInfo : public TBaseTableInfo {
public:
    TestTableInfo(TestMetadata* metadata, const QString& name);

protected:
    // Reads the DDL in every case, which is why deferred tables still answer DDL() after the
    // listing.
    bool RefreshListing() override {
        RefreshDDL();
        return !Source().readAtOnce;
    }
    void GetFields(TFieldInfoList& list) override;
    void GetIndexes(TIndexInfoList& list) override;
    void GetForeignKeys(TForeignKeyInfoList& list) override;
    void GetReferences(QList<TMetadataBaseItem*>& list) override;
    // Returning a TestIndexInfo makes index refreshes go through the override above.
    std::unique_ptr<TBaseIndexInfo> CreateIndexInfo(const QString& indexName) override {
        return std::make_unique<TestIndexInfo>(this, indexName);
    }

private:
    const ScriptTable& Source() const;
    // Typed as TestMetadata so the info can reach the script, which the base pointer does not
    // expose.
    TestMetadata* FModel;
};

class TestViewInfo : public TBaseViewInfo {
public:
    TestViewInfo(TestMetadata* metadata, const QString& name);

protected:
    void GetFields(TFieldInfoList& list) override;
    void GetReferences(QList<TMetadataBaseItem*>& list) override;

private:
    TestMetadata* FModel;
};

class TestMetadata : public TBaseMetadata {
public:
    Script script;

    // Both refreshes go to the base's synchronization, so infos whose names are unchanged are kept
    // across refreshes.
    void RefreshTables() override { SynchronizeTables(); }
    void RefreshViews() override { SynchronizeViews(); }
    void Connect() override { RefreshSchema(); }
    void GetTableNames(QStringList& list, bool) override { list << script.tableOrder; }
    void GetViewNames(QStringList& list) override { list << script.viewOrder; }
    std::unique_ptr<TBaseTableInfo> CreateTableInfo(const QString& name) override {
        return std::make_unique<TestTableInfo>(this, name);
    }
    std::unique_ptr<TBaseViewInfo> CreateViewInfo(const QString& name) override {
        return std::make_unique<TestViewInfo>(this, name);
    }
    QString GetTableDDL(const QString& name) override { return "create table " + name; }
    QString GetViewDDL(const QString& name) override { return "create view " + name; }
    QString GetIndexDDL(const QString& table, const QString& index) override {
        return "create index " + index + " on " + table;
    }
    QString GetTriggerDDL(const QString& table, const QString& trigger) override {
        return "create trigger " + trigger + " on " + table;
    }
    // The contains check avoids the non-const QMap operator[], which would insert an empty entry
    // for an unknown table.
    void GetTriggerNames(const QString& table, QStringList& list) override {
        if (script.tables.contains(table))
            list << script.tables[table].triggers;
    }
    // By this rule "temp_tr" is temporary and "tr1" is not.
    bool IsTemporaryTrigger(const QString& trigger) override { return trigger.startsWith("temp"); }
};

void TestIndexInfo::RefreshSchema() {
    FDDL = FTable->Metadata()->GetIndexDDL(FTable->TableName(), FIndexName);
}

TestTableInfo::TestTableInfo(TestMetadata* metadata, const QString& name)
    : TBaseTableInfo(metadata, name), FModel(metadata) {}

// A table that is not in the script gets a shared static empty entry, so all its details are
// empty. constFind avoids inserting an entry.
const ScriptTable& TestTableInfo::Source() const {
    static const ScriptTable none;
    auto it = FModel->script.tables.constFind(FTableName);
    return it == FModel->script.tables.cend() ? none : *it;
}

void TestTableInfo::GetFields(TFieldInfoList& list) {
    // The count goes up before the failure check, so failed reads count too. In the deferred
    // failure test, c and d give 2 and the failed first read of a gives 3.
    ++FModel->script.fieldReads;
    if (!Source().failure.isEmpty())
        throw Exception(Source().failure);
    for (const QString& name : Source().fields) {
        auto field = CreateFieldInfo();
        field->FieldName = name;
        list.push_back(std::move(field));
    }
}

// Each index has its DDL read, is marked Unique and then has its fields set up, so OptionsStr()
// gives "UNIQUE".
void TestTableInfo::GetIndexes(TIndexInfoList& list) {
    for (const QString& name : Source().indexes) {
        auto index = CreateIndexInfo(name);
        index->RefreshSchema();
        index->SetOptions(TIndexOption::Unique);
        index->InitIndexFields();
        list.push_back(std::move(index));
    }
}

// Each parent name becomes one foreign key from this table, with the parent key "id".
void TestTableInfo::GetForeignKeys(TForeignKeyInfoList& list) {
    for (const QString& parent : Source().parents) {
        auto key = std::make_unique<TBaseForeignKeyInfo>();
        key->ParentTableName = parent;
        key->ParentKey = QStringList{"id"};
        key->ChildTableName = FTableName;
        list.push_back(std::move(key));
    }
}

// Only parents found in the model count, each at most once. A table that names itself, such as
// "self", finds itself.
void TestTableInfo::GetReferences(QList<TMetadataBaseItem*>& list) {
    for (const QString& parent : Source().parents) {
        TBaseTableInfo* table = nullptr;
        if (FMetadata->FindTable(parent, table) && !list.contains(table))
            list.append(table);
    }
}

TestViewInfo::TestViewInfo(TestMetadata* metadata, const QString& name)
    : TBaseViewInfo(metadata, name), FModel(metadata) {}

// Each view has a single field "x", unless its failure text is set.
void TestViewInfo::GetFields(TFieldInfoList& list) {
    const ScriptView& source = FModel->script.views[FViewName];
    if (!source.failure.isEmpty())
        throw Exception(source.failure);
    auto field = CreateFieldInfo();
    field->FieldName = "x";
    list.push_back(std::move(field));
}

// Names are resolved to tables or views with FindObject; names that are not found are dropped, and
// repeats are not removed.
void TestViewInfo::GetReferences(QList<TMetadataBaseItem*>& list) {
    for (const QString& name : FModel->script.views[FViewName].references) {
        TMetadataBaseItem* item = nullptr;
        if (FMetadata->FindObject(name, item))
            list.append(item);
    }
}

// Adds the name to the listing order and stores its entry; adding the same name twice would list
// it twice.
void AddTable(Script& s, const QString& name, const ScriptTable& table = {}) {
    s.tableOrder << name;
    s.tables[name] = table;
}

void AddView(Script& s, const QString& name, const ScriptView& view = {}) {
    s.viewOrder << name;
    s.views[name] = view;
}

QStringList TableNames(const TBaseMetadata& m) {
    QStringList names;
    for (int i = 0; i < m.TableCount(); ++i)
        names << m.Tables(i)->TableName();
    return names;
}

// --- refresh ----------------------------------------------------------------------------

TEST(BaseMetadata, RefreshFillsTheModelThroughTheDriversOverrides) {
    TestMetadata m;
    AddTable(m.script, "child",
             {.fields = {"id", "pid"},
              .indexes = {"ix_pid"},
              .triggers = {"tr1", "temp_tr"},
              .parents = {"parent"}});
    AddTable(m.script, "parent", {.fields = {"id"}});
    AddView(m.script, "v", {.references = {"child", "parent"}});
    // One Refresh builds every table and view info through the overrides.
    m.Refresh();

    ASSERT_EQ(TableNames(m), (QStringList{"child", "parent"}));
    TBaseTableInfo* child = m.Tables(0);
    EXPECT_EQ(child->DDL(), "create table child");
    QStringList fields;
    child->GetFieldNames(fields);
    EXPECT_EQ(fields, (QStringList{"id", "pid"}));
    // Index and trigger infos are refreshed after construction, through the overrides.
    ASSERT_EQ(child->IndexCount(), 1);
    EXPECT_EQ(child->Indexes(0)->DDL(), "create index ix_pid on child");
    EXPECT_EQ(child->Indexes(0)->OptionsStr(), "UNIQUE");
    ASSERT_EQ(child->TriggerCount(), 2);
    EXPECT_EQ(child->Triggers(0)->DDL(), "create trigger tr1 on child");
    EXPECT_FALSE(child->Triggers(0)->IsTemporary());
    EXPECT_TRUE(child->Triggers(1)->IsTemporary());
    // Model-wide totals summed over all tables: child's one index and two triggers, parent having
    // none.
    EXPECT_EQ(m.GetIndexCount(), 1);
    EXPECT_EQ(m.GetTriggerCount(), 2);

    // Child's foreign key to "parent" becomes a reference to the parent info. The view's
    // references come out in the order its script names them.
    EXPECT_EQ(child->References(), (QList<TMetadataBaseItem*>{m.Tables(1)}));
    ASSERT_EQ(m.ViewCount(), 1);
    EXPECT_EQ(m.Views(0)->DDL(), "create view v");
    EXPECT_EQ(m.Views(0)->References(), (QList<TMetadataBaseItem*>{child, m.Tables(1)}));

    TMetadataBaseItem* found = nullptr;
    // The lookup ignores case and the square brackets around the name. A name that is not found
    // resets the out pointer to null.
    EXPECT_TRUE(m.FindObject("[CHILD]", found));
    EXPECT_EQ(found, child);
    EXPECT_TRUE(m.FindObject("v", found));
    EXPECT_EQ(found, m.Views(0));
    EXPECT_FALSE(m.FindObject("nothing", found));
    EXPECT_EQ(found, nullptr);
}

TEST(BaseMetadata, RefreshKeepsInfosAndReplacesCaseOnlyRenames) {
    TestMetadata m;
    AddTable(m.script, "a");
    AddTable(m.script, "T1");
    AddTable(m.script, "c");
    m.Refresh();
    TBaseTableInfo* a = m.Tables(0);
    TBaseTableInfo* t1 = m.Tables(1);

    // "a" and "c" stay, "new" is inserted, and "T1" becomes "t1", a rename that differs only in
    // case.
    m.script.tableOrder = QStringList{"a", "new", "t1", "c"};
    m.script.tables["new"] = {};
    m.script.tables["t1"] = {};
    m.Refresh();
    EXPECT_EQ(TableNames(m), (QStringList{"a", "new", "t1", "c"}));
    // The info of an unchanged name is the same object as before, so pointers into the model stay
    // good for it.
    EXPECT_EQ(m.Tables(0), a) << "an unchanged table keeps its info";
    EXPECT_EQ(m.Tables(2)->TableName(), "t1");
    (void)t1; // freed: the case-only rename made a new info

    // Names dropped from the listing lose their infos.
    m.script.tableOrder = QStringList{"c"};
    m.Refresh();
    EXPECT_EQ(TableNames(m), (QStringList{"c"}));
}

TEST(BaseMetadata, RefreshErrorsAreGatheredIntoOneMessage) {
    TestMetadata m;
    AddTable(m.script, "a", {.failure = "no such module: x"});
    AddTable(m.script, "ok");
    AddTable(m.script, "b", {.failure = "disk I/O error"});
    AddView(m.script, "v", {.failure = "no such table: z"});
    AddView(m.script, "w");
    try {
        m.Refresh();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        // Table errors come first in listing order, then view errors. Each has its own line, after
        // a heading line and a blank line, all split by CRLF, and the last line has no break.
        EXPECT_EQ(e.message(),
                  "The following errors were encountered while refreshing schema: \r\n\r\n"
                  "Error refreshing schema for table \"a\": no such module: x\r\n"
                  "Error refreshing schema for table \"b\": disk I/O error\r\n"
                  "Error refreshing schema for view \"v\": no such table: z");
    }
    // What refreshed stays in the model.
    EXPECT_EQ(TableNames(m), (QStringList{"a", "ok", "b"}));
    EXPECT_EQ(m.ViewCount(), 2);
    EXPECT_EQ(m.Views(1)->FieldCount(), 1);

    // Views alone: the same first line, then the view's message.
    m.script.tables["a"].failure.clear();
    m.script.tables["b"].failure.clear();
    try {
        m.Refresh();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(),
                  "The following errors were encountered while refreshing schema: \r\n\r\n"
                  "Error refreshing schema for view \"v\": no such table: z");
    }
}

// A table dropped while the refresh fails elsewhere must not stay referenced by a view.
TEST(BaseMetadata, FailedRefreshLeavesNoReferenceToFreedInfos) {
    TestMetadata m;
    AddTable(m.script, "p");
    AddTable(m.script, "q", {.parents = {"p"}});
    AddView(m.script, "v", {.references = {"p"}});
    m.Refresh();
    ASSERT_EQ(m.Views(0)->References().size(), 1);

    // "p" is dropped while the view fails, so the view cannot re-read its references. Both its
    // references and q's reference to p must still be cleared.
    m.script.tableOrder = QStringList{"q"};
    m.script.views["v"].failure = "no such table: p";
    EXPECT_THROW(m.Refresh(), Exception);
    ASSERT_EQ(m.TableCount(), 1);
    EXPECT_TRUE(m.Views(0)->References().isEmpty());
    EXPECT_TRUE(m.Tables(0)->References().isEmpty());
    // Sorting reads every reference: under the sanitizer a dangling one would show here.
    QList<TMetadataBaseItem*> items{m.Views(0), m.Tables(0)};
    // The sort follows every reference, so a reference to the freed info would be touched here.
    EXPECT_TRUE(SortByDependencies(items));

    // Deleting an info directly also forgets it everywhere.
    m.script.tableOrder = QStringList{"p", "q"};
    m.script.views["v"].failure.clear();
    m.Refresh();
    ASSERT_EQ(m.Views(0)->References().size(), 1);
    // Deleting "p" by index removes it from the view's references and from q's as well.
    m.DeleteTable(0);
    EXPECT_TRUE(m.Views(0)->References().isEmpty());
    EXPECT_TRUE(m.Tables(0)->References().isEmpty());
}

TEST(BaseMetadata, AddAndDeleteInfos) {
    TestMetadata m;
    AddTable(m.script, "b");
    m.Refresh();
    m.script.tables["a"] = {.fields = {"x"}};
    // Inserted at position 0, ahead of "b", and refreshed at once, so its single script field is
    // already there.
    TBaseTableInfo* a = m.AddTable("a", 0);
    EXPECT_EQ(TableNames(m), (QStringList{"a", "b"}));
    EXPECT_EQ(a->FieldCount(), 1) << "AddTable refreshes the new info";
    // Position 5 is past the end of the empty view list, yet the view is still added.
    m.AddView("v", 5);
    EXPECT_EQ(m.ViewCount(), 1);
    m.DeleteView(0);
    m.DeleteTable(1);
    EXPECT_EQ(TableNames(m), (QStringList{"a"}));
    // Disconnect empties both lists. The defaults are no system tables and ignoring refresh
    // errors.
    m.Disconnect();
    EXPECT_EQ(m.TableCount() + m.ViewCount(), 0);
    EXPECT_FALSE(m.IncludeSystemTables());
    EXPECT_TRUE(m.IgnoreRefreshErrors());
}

TEST(BaseMetadata, GetReferencesListsForeignKeysOfOtherTables) {
    TestMetadata m;
    AddTable(m.script, "p");
    AddTable(m.script, "self", {.parents = {"self", "p"}});
    AddTable(m.script, "c1", {.parents = {"P"}});
    AddTable(m.script, "aux.p");
    // The name's prefix places its parent "p" in aux, so the key points at "aux.p", not at "p".
    AddTable(m.script, "aux.c2", {.parents = {"p"}}); // its parent is aux.p
    m.Refresh();

    QList<TBaseForeignKeyInfo*> list;
    // Lists in table order the foreign keys that point at "p". The parent "P" of c1 matches, since
    // names are compared ignoring case. An empty key name matches any key.
    m.GetReferences("p", "", list);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0]->ChildTableName, "self");
    EXPECT_EQ(list[1]->ChildTableName, "c1");
    list.clear();
    // Key "ID" finds the scripted key "id".
    m.GetReferences("aux.p", "ID", list); // the parent key is searched ignoring case
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0]->ChildTableName, "aux.c2");
    // No key named "other" points at p.
    EXPECT_EQ(m.GetReferenceCount("p", "other"), 0);
    // A table referenced only by itself lists nothing.
    EXPECT_EQ(m.GetReferenceCount("self", ""), 0);
    EXPECT_EQ(m.GetReferenceCount("missing", ""), 0);
}

// --- details read when first asked for --------------------------------------------------

// Everything a table info answers, as text, to compare infos of two models.
QStringList Details(const TBaseTableInfo* table) {
    // Each line stands for one kind of detail, so two infos compare equal only if all their
    // details agree.
    QStringList lines{table->TableName(), table->DDL()};
    QStringList fields;
    table->GetFieldNames(fields);
    lines << fields.join(',');
    for (int i = 0; i < table->IndexCount(); ++i)
        lines << table->Indexes(i)->DDL() + ' ' + table->Indexes(i)->OptionsStr();
    for (int i = 0; i < table->TriggerCount(); ++i)
        lines << table->Triggers(i)->DDL();
    for (int i = 0; i < table->ForeignKeyCount(); ++i)
        lines << table->ForeignKeys(i)->ParentTableName;
    for (const TMetadataBaseItem* item : table->References())
        lines << "-> " + item->GetName();
    return lines;
}

Script ShopScript() {
    Script s;
    AddTable(s, "child",
             {.fields = {"id", "pid"},
              .indexes = {"ix_pid"},
              .triggers = {"tr1", "temp_tr"},
              .parents = {"parent"}});
    AddTable(s, "parent", {.fields = {"id"}});
    AddTable(s, "lone", {.fields = {"x", "y", "z"}});
    AddView(s, "v", {.references = {"child"}});
    return s;
}

TEST(BaseMetadata, DeferredDetailsAreReadWhenFirstAskedForAndMatchThoseReadAtOnce) {
    TestMetadata eager;
    eager.script = ShopScript();
    eager.Refresh();
    TestMetadata m;
    m.script = ShopScript();
    // With deferral on, the listing reads names and DDL only, and each table's details wait until
    // first asked for.
    m.SetDeferTableDetails(true);
    m.Refresh();

    EXPECT_EQ(m.script.fieldReads, 0) << "the refresh lists the tables only";
    ASSERT_EQ(TableNames(m), TableNames(eager));
    for (int i = 0; i < m.TableCount(); ++i) {
        EXPECT_TRUE(m.Tables(i)->DetailsPending()) << i;
        EXPECT_EQ(m.Tables(i)->DDL(), eager.Tables(i)->DDL()) << "the listing reads the DDL";
    }
    // The view's references lead to an info that has not read its details.
    ASSERT_EQ(m.Views(0)->References(), (QList<TMetadataBaseItem*>{m.Tables(0)}));
    EXPECT_TRUE(m.Tables(0)->DetailsPending());

    // Each way of asking reads the details once, the same as a refresh reads them.
    struct Ask {
        const char* what;
        std::function<void(const TBaseTableInfo*)> ask;
    };
    const QList<Ask> asks = {
        {"FieldCount", [](const TBaseTableInfo* t) { (void)t->FieldCount(); }},
        {"IndexCount", [](const TBaseTableInfo* t) { (void)t->IndexCount(); }},
        {"TriggerCount", [](const TBaseTableInfo* t) { (void)t->TriggerCount(); }},
        {"ForeignKeyCount", [](const TBaseTableInfo* t) { (void)t->ForeignKeyCount(); }},
        {"UniqueConstraintCount",
         [](const TBaseTableInfo* t) { (void)t->UniqueConstraintCount(); }},
        {"CheckConstraintCount", [](const TBaseTableInfo* t) { (void)t->CheckConstraintCount(); }},
        {"References", [](const TBaseTableInfo* t) { (void)t->References(); }},
        {"GetFieldNames",
         [](const TBaseTableInfo* t) {
             QStringList names;
             t->GetFieldNames(names);
         }},
    };
    // A fresh Refresh before each way of asking makes the details pending again, so each way must
    // read exactly once, and must match the eager model.
    for (const Ask& a : asks) {
        m.Refresh();
        const int before = m.script.fieldReads;
        a.ask(m.Tables(0));
        EXPECT_EQ(m.script.fieldReads, before + 1) << a.what;
        EXPECT_FALSE(m.Tables(0)->DetailsPending()) << a.what;
        EXPECT_EQ(Details(m.Tables(0)), Details(eager.Tables(0))) << a.what;
        EXPECT_EQ(m.script.fieldReads, before + 1) << a.what << ": read once";
    }
    for (int i = 0; i < m.TableCount(); ++i)
        EXPECT_EQ(Details(m.Tables(i)), Details(eager.Tables(i))) << i;
    EXPECT_EQ(m.GetIndexCount(), eager.GetIndexCount());
    EXPECT_EQ(m.GetTriggerCount(), eager.GetTriggerCount());
    // Counting the references reads the pending details it needs; child's key makes the count 1.
    EXPECT_EQ(m.GetReferenceCount("parent", ""), 1);

    // A refresh forgets what was read: the file may have changed since.
    m.script.tables["lone"].fields = QStringList{"x"};
    m.Refresh();
    EXPECT_TRUE(m.Tables(2)->DetailsPending());
    EXPECT_EQ(m.Tables(2)->FieldCount(), 1);
}

TEST(BaseMetadata, DeferredDetailsThatFailReachTheAskerOnceAndListingsThatAskReadAtOnce) {
    TestMetadata m;
    m.SetDeferTableDetails(true);
    AddTable(m.script, "a", {.failure = "disk I/O error"});
    AddTable(m.script, "b", {.fields = {"x"}});
    AddTable(m.script, "c", {.failure = "no such module: x", .readAtOnce = true});
    AddTable(m.script, "d", {.fields = {"y"}, .readAtOnce = true});
    // Tables whose listing asks for their details are read, and report, as before.
    try {
        m.Refresh();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(),
                  "The following errors were encountered while refreshing schema: \r\n\r\n"
                  "Error refreshing schema for table \"c\": no such module: x");
    }
    // "d" was read during the listing, because its RefreshListing returned false. The 2 reads are
    // those of c and d.
    EXPECT_FALSE(m.Tables(3)->DetailsPending());
    EXPECT_EQ(m.script.fieldReads, 2);

    // The others report where their details are first asked for, with the same context.
    TBaseTableInfo* a = m.Tables(0);
    try {
        (void)a->FieldCount();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        // Outside a refresh the error keeps its table context but has no heading.
        EXPECT_EQ(e.message(), "Error refreshing schema for table \"a\": disk I/O error");
    }
    // What was read stays; the failure is not met again until the next refresh.
    EXPECT_EQ(a->FieldCount(), 0);
    EXPECT_EQ(a->DDL(), "create table a");
    EXPECT_EQ(m.script.fieldReads, 3);
    EXPECT_EQ(m.Tables(1)->FieldCount(), 1);
}

// --- dependency sort --------------------------------------------------------------------

class Item : public TMetadataBaseItem {
public:
    Item(const QString& name, int order) : FName(name), FOrder(order) {}
    void RefreshSchema() override {}
    QString GetName() const override { return FName; }
    int GetSortOrder() const override { return FOrder; }
    // Appends to the base item's reference list, which DependsOn and the sort read.
    void Reference(Item* other) { FReferences.append(other); }

private:
    QString FName;
    int FOrder;
};

// A second item type with the same behavior.
class OtherItem : public Item {
public:
    using Item::Item;
};

QStringList Names(const QList<TMetadataBaseItem*>& items) {
    QStringList names;
    for (auto* item : items)
        names << item->GetName();
    return names;
}

// Names are compared after folding ASCII to upper case. "aB" against "a_b" becomes "AB" against
// "A_B", and 'B' (0x42) sorts before '_' (0x5F). "T" and "t" come out equal.
TEST(DependencySort, CompareFoldsAsciiToUpperCaseAndIsStable) {
    Item lower("a_b", 1), upper("aB", 1), t1("T", 1), t2("t", 1), view("A", 2);
    // "_" sorts after the letters once they are upper case.
    EXPECT_LT(MetadataBaseItemListCompare(&upper, &lower), 0);
    EXPECT_EQ(MetadataBaseItemListCompare(&t1, &t2), 0);
    OtherItem otherKind("Z", 2);
    // In these cases the item with sort order 1 sorts before the OtherItem with sort order 2,
    // whatever their names.
    EXPECT_LT(MetadataBaseItemListCompare(&lower, &otherKind), 0) << "kind first";
    EXPECT_GT(MetadataBaseItemListCompare(&otherKind, &upper), 0);

    QList<TMetadataBaseItem*> items{&t2, &lower, &t1, &upper};
    EXPECT_TRUE(SortByDependencies(items));
    // "t" and "T" compare equal, so they stay in their input order, t2 before t1.
    EXPECT_EQ(Names(items), (QStringList{"aB", "a_b", "t", "T"}));
    QList<TMetadataBaseItem*> swapped{&t1, &t2};
    SortByDependencies(swapped);
    EXPECT_EQ(Names(swapped), (QStringList{"T", "t"})) << "ties keep their order";
}

TEST(DependencySort, ReferencedItemsMoveInFront) {
    Item table("zeta", 1), view("alpha", 2), index("ix", 3), trigger("tr", 4);
    OtherItem view2("beta", 2);
    view.Reference(&table);
    QList<TMetadataBaseItem*> items{&trigger, &view2, &index, &view, &table};
    EXPECT_TRUE(SortByDependencies(items));
    // Sort order puts the table first, then both order 2 items, then the index and the trigger.
    // alpha's reference to zeta already holds, since zeta comes first.
    EXPECT_EQ(Names(items), (QStringList{"zeta", "alpha", "beta", "ix", "tr"}));

    // A table referencing a table that sorts after it.
    Item a("a", 1), b("b", 1);
    a.Reference(&b);
    QList<TMetadataBaseItem*> two{&a, &b};
    EXPECT_TRUE(SortByDependencies(two));
    EXPECT_EQ(Names(two), (QStringList{"b", "a"}));

    QList<TMetadataBaseItem*> empty;
    // An empty list returns false, and a single item returns true.
    EXPECT_FALSE(SortByDependencies(empty));
    QList<TMetadataBaseItem*> one{&a};
    EXPECT_TRUE(SortByDependencies(one));
}

TEST(DependencySort, CyclesNeverSettle) {
    Item a("a", 1), b("b", 1), c("c", 1), d("d", 1);
    a.Reference(&b);
    b.Reference(&a);
    QList<TMetadataBaseItem*> pair{&b, &a};
    // A two-item cycle makes the sort return false, but no item is lost.
    EXPECT_FALSE(SortByDependencies(pair));
    EXPECT_EQ(pair.size(), 2);

    // A three-cycle beside an independent item; the list keeps every item.
    Item x("x", 1), y("y", 1), z("z", 1);
    x.Reference(&y);
    y.Reference(&z);
    z.Reference(&x);
    c.Reference(&d);
    // The cycle x, y, z makes the whole sort fail, even with c and d beside it. The names are
    // sorted before comparing, because the order after a failure is not checked.
    QList<TMetadataBaseItem*> items{&z, &c, &x, &d, &y};
    EXPECT_FALSE(SortByDependencies(items));
    QStringList names = Names(items);
    names.sort();
    EXPECT_EQ(names, (QStringList{"c", "d", "x", "y", "z"}));

    // Self reference is a cycle too.
    Item self("self", 1);
    self.Reference(&self);
    QList<TMetadataBaseItem*> lone{&self};
    // A lone self-reference returns true, since the sort never compares an item with itself.
    EXPECT_TRUE(SortByDependencies(lone)) << "an item is never compared with itself";
}

TEST(DependencySort, RandomAcyclicGraphsComeOutInDependencyOrder) {
    // The fixed seed makes every round repeat the same way.
    std::mt19937 random(20261212);
    for (int round = 0; round < 200; ++round) {
        // Each round has 1 to 40 items. The index in each name keeps the names apart, and the sort
        // order is 1 or 2.
        const int count = 1 + int(random() % 40);
        std::vector<std::unique_ptr<Item>> items;
        for (int i = 0; i < count; ++i)
            items.push_back(std::make_unique<Item>(
                QStringLiteral("n%1_%2").arg(random() % 1000).arg(i), 1 + int(random() % 2)));
        // Edges only from a later-created item to an earlier one: acyclic.
        for (int i = 1; i < count; ++i)
            for (int j = 0; j < i; ++j)
                if (random() % 4 == 0)
                    items[i]->Reference(items[j].get());
        QList<TMetadataBaseItem*> list;
        for (auto& item : items)
            list.append(item.get());
        std::shuffle(list.begin(), list.end(), random);

        ASSERT_TRUE(SortByDependencies(list)) << "round " << round;
        ASSERT_EQ(list.size(), count);
        // Every reference must sit at an earlier position than the item that makes it.
        for (int i = 0; i < count; ++i)
            for (auto* ref : list[i]->References())
                ASSERT_LT(list.indexOf(ref), i) << "round " << round;

        // The same input in another order settles to the same result.
        QList<TMetadataBaseItem*> again = list;
        std::shuffle(again.begin(), again.end(), random);
        SortByDependencies(again);
        EXPECT_EQ(Names(again), Names(list)) << "round " << round;
    }
}

TEST(DependencySort, WorksOverOtherElementTypes) {
    Item p("p", 1), c("c", 1);
    c.Reference(&p);
    struct Rec {
        TMetadataBaseItem* item;
    };
    QList<Rec> recs{{&c}, {&p}};
    // The general form takes a compare function and a depends-on test over the list's own element
    // type; c depends on p, so p comes first.
    const bool sorted = SortByDependencies(
        recs,
        [](const Rec& a, const Rec& b) { return MetadataBaseItemListCompare(a.item, b.item); },
        [](const Rec& a, const Rec& b) { return DependsOn(a.item, b.item); });
    EXPECT_TRUE(sorted);
    EXPECT_EQ(recs[0].item, &p);
}

} // namespace
