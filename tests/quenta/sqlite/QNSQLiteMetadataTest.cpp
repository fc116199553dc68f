#include "SQLiteTestSupport.h"

#include "quenta/sqlite/QNSQLiteMetadata.h"

namespace {

using Metadata = SQLiteConnectionTest;

TSQLiteTableInfo* Table(TQNSQLiteMetadata& m, const QString& name) {
    TBaseTableInfo* table = nullptr;
    EXPECT_TRUE(m.FindTable(name, table)) << name.toStdString();
    return static_cast<TSQLiteTableInfo*>(table);
}

TEST_F(Metadata, TablesViewsAndTheirDetails) {
    open("create table parent(id integer primary key autoincrement, "
         "name text collate nocase not null on conflict replace); "
         "create table child(id, pid references parent(id) on delete cascade, v, "
         "unique (v) on conflict ignore, check (v > 0), primary key (id desc)); "
         "create index child_v on child(v collate rtrim desc); "
         "create view both as select * from parent join child on pid = parent.id; "
         "create virtual table docs using fts4(body, tokenize=porter); "
         "create virtual table notes using fts5(body);");
    TQNSQLiteMetadata m;
    m.SetDatabase(&db);
    m.Refresh();
    EXPECT_EQ(m.GetDatabase(), &db);

    TSQLiteTableInfo* parent = Table(m, "parent");
    ASSERT_EQ(parent->FieldCount(), 2);
    auto* name = static_cast<TSQLiteFieldInfo*>(parent->Fields(1));
    EXPECT_TRUE(name->NotNull);
    EXPECT_EQ(name->NotNullConflictClause.toUpper(), "REPLACE");
    EXPECT_EQ(name->Collate.toUpper(), "NOCASE");
    EXPECT_FALSE(parent->IsVirtual());
    ASSERT_EQ(parent->IndexCount(), 1);
    auto* key = static_cast<TSQLiteIndexFieldInfo*>(parent->Indexes(0)->IndexFields(0));
    EXPECT_TRUE(key->Autoincrement);

    TSQLiteTableInfo* child = Table(m, "child");
    ASSERT_EQ(child->ForeignKeyCount(), 1);
    EXPECT_EQ(child->ForeignKeys(0)->ChildTableName, "child");
    EXPECT_EQ(child->ForeignKeys(0)->OnDeleteAction.toUpper(), "CASCADE");
    ASSERT_EQ(child->UniqueConstraintCount(), 1);
    EXPECT_EQ(child->UniqueConstraints(0)->ConflictClause.toUpper(), "IGNORE");
    ASSERT_EQ(child->CheckConstraintCount(), 1);
    ASSERT_EQ(child->References().size(), 1);
    EXPECT_EQ(child->References().first(), parent);
    for (int i = 0; i < child->IndexCount(); ++i) {
        TBaseIndexInfo* index = child->Indexes(i);
        auto* field = static_cast<TSQLiteIndexFieldInfo*>(index->IndexFields(0));
        if (index->IndexName() == "child_v") {
            EXPECT_EQ(field->Collate.toUpper(), "RTRIM");
            EXPECT_EQ(field->SortOrder.toUpper(), "DESC");
        } else if (index->Options().testFlag(TIndexOption::Primary)) {
            EXPECT_EQ(field->FieldName, "id");
            EXPECT_EQ(field->SortOrder.toUpper(), "DESC");
        }
    }

    TBaseViewInfo* view = nullptr;
    ASSERT_TRUE(m.FindView("both", view));
    EXPECT_EQ(view->References().size(), 2);

    TSQLiteTableInfo* docs = Table(m, "docs");
    EXPECT_TRUE(docs->IsVirtual());
    EXPECT_EQ(docs->ModuleName(), "fts4");
    EXPECT_TRUE(docs->ModuleArguments().contains("porter"));
    EXPECT_FALSE(docs->IsShadow());
}

// The model lists shadow tables and flags them; the tree decides whether to show them.
TEST_F(Metadata, ShadowTablesAreListedAndFlagged) {
    open("create table plain(a); create table docs_extra(a); "
         "create virtual table docs using fts4(body); "
         "create virtual table notes using fts5(body); "
         "create virtual table boxes using rtree(id, x0, x1);");
    TQNSQLiteMetadata m;
    m.SetDatabase(&db);
    m.Refresh();
    for (const char* shadow :
         {"docs_content", "docs_segdir", "docs_segments", "docs_stat", "docs_docsize", "notes_data",
          "notes_idx", "notes_content", "notes_docsize", "notes_config", "boxes_node",
          "boxes_rowid", "boxes_parent"}) {
        ASSERT_NE(Table(m, shadow), nullptr) << shadow;
        EXPECT_TRUE(Table(m, shadow)->IsShadow()) << shadow;
    }
    for (const char* table : {"plain", "docs_extra", "docs", "notes", "boxes"})
        EXPECT_FALSE(Table(m, table)->IsShadow()) << table;
    EXPECT_TRUE(Table(m, "docs")->IsVirtual());
    // The connection's own listing still leaves them out.
    QStringList names;
    db.GetTableNames(names, false);
    EXPECT_FALSE(names.contains("docs_segdir"));
}

} // namespace
