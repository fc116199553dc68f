/*
 * Tests the SQLite metadata model against real schema files opened through the
 * SQLiteConnectionTest fixture. Each test builds a schema with open(), hands the connection to a
 * TQNSQLiteMetadata with SetDatabase, calls Refresh, and then reads tables, views, indexes and
 * constraints through the base info interfaces, casting to the SQLite info types for the extra
 * fields. The helpers Details and Dump flatten a table, or a whole model, into text lines so that
 * two independently built models can be compared with one equality check. Some tests count
 * prepared statements through the connection's AfterPrepare hook, and engine instructions through
 * sqlite3_progress_handler, to pin down how much work a refresh does.
 */
#include "SQLiteTestSupport.h"

#include "quenta/sqlite/QNSQLiteMetadata.h"

#include <QFile>

namespace {

using Metadata = SQLiteConnectionTest;

// Looks a table up by name and records a non-fatal failure naming it when it is missing; the table
// pointer then stays null and null is returned, so callers that go on must check it, as the shadow
// table test does with ASSERT_NE.
TSQLiteTableInfo* Table(TQNSQLiteMetadata& m, const QString& name) {
    TBaseTableInfo* table = nullptr;
    EXPECT_TRUE(m.FindTable(name, table)) << name.toStdString();
    return static_cast<TSQLiteTableInfo*>(table);
}

// One schema covers column clauses, autoincrement, a foreign key action, table-level unique, check
// and descending primary key constraints, an index with collation and order, a view over a join,
// and fts4 and fts5 virtual tables.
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
    // This model keeps the default deferral, so the table details checked below are read when
    // first asked for.
    m.Refresh();
    EXPECT_EQ(m.GetDatabase(), &db);

    TSQLiteTableInfo* parent = Table(m, "parent");
    ASSERT_EQ(parent->FieldCount(), 2);
    // Fields(1) is the name column, the second in declaration order; the ASSERT on the field count
    // guards that index.
    auto* name = static_cast<TSQLiteFieldInfo*>(parent->Fields(1));
    EXPECT_TRUE(name->NotNull);
    // Upper-casing makes the check independent of whether the clause is stored as written or
    // normalized.
    EXPECT_EQ(name->NotNullConflictClause.toUpper(), "REPLACE");
    EXPECT_EQ(name->Collate.toUpper(), "NOCASE");
    EXPECT_FALSE(parent->IsVirtual());
    // The only index on parent backs the integer primary key, and autoincrement is reported on
    // that index's field rather than on the column.
    ASSERT_EQ(parent->IndexCount(), 1);
    auto* key = static_cast<TSQLiteIndexFieldInfo*>(parent->Indexes(0)->IndexFields(0));
    EXPECT_TRUE(key->Autoincrement);

    TSQLiteTableInfo* child = Table(m, "child");
    ASSERT_EQ(child->ForeignKeyCount(), 1);
    // ChildTableName is the table that holds the key, here child itself.
    EXPECT_EQ(child->ForeignKeys(0)->ChildTableName, "child");
    EXPECT_EQ(child->ForeignKeys(0)->OnDeleteAction.toUpper(), "CASCADE");
    ASSERT_EQ(child->UniqueConstraintCount(), 1);
    EXPECT_EQ(child->UniqueConstraints(0)->ConflictClause.toUpper(), "IGNORE");
    ASSERT_EQ(child->CheckConstraintCount(), 1);
    // References lists the objects a table depends on; child's single foreign key yields parent,
    // compared by pointer, so it must be the very info object that Table(m, "parent") returned.
    ASSERT_EQ(child->References().size(), 1);
    EXPECT_EQ(child->References().first(), parent);
    // Child can have several indexes; only the explicit child_v and the one flagged Primary are
    // checked, and any others are passed over.
    for (int i = 0; i < child->IndexCount(); ++i) {
        TBaseIndexInfo* index = child->Indexes(i);
        auto* field = static_cast<TSQLiteIndexFieldInfo*>(index->IndexFields(0));
        if (index->IndexName() == "child_v") {
            EXPECT_EQ(field->Collate.toUpper(), "RTRIM");
            EXPECT_EQ(field->SortOrder.toUpper(), "DESC");
        } else if (index->Options().testFlag(TIndexOption::Primary)) {
            // The table-level primary key (id desc) keeps its descending order on the index field.
            EXPECT_EQ(field->FieldName, "id");
            EXPECT_EQ(field->SortOrder.toUpper(), "DESC");
        }
    }

    TBaseViewInfo* view = nullptr;
    ASSERT_TRUE(m.FindView("both", view));
    // A view over a join references both joined tables, parent and child.
    EXPECT_EQ(view->References().size(), 2);

    TSQLiteTableInfo* docs = Table(m, "docs");
    EXPECT_TRUE(docs->IsVirtual());
    EXPECT_EQ(docs->ModuleName(), "fts4");
    // ModuleArguments holds the text given to the module, so the tokenize argument shows up in it.
    EXPECT_TRUE(docs->ModuleArguments().contains("porter"));
    EXPECT_FALSE(docs->IsShadow());
}

// Everything a table info answers, as text, to compare two models of one file.
QStringList Details(TSQLiteTableInfo* table) {
    // The first line gathers the table-level answers, so a difference in DDL, module or the
    // virtual and shadow flags alone breaks the comparison.
    QStringList lines{
        table->TableName(), table->DDL(), table->ModuleName(), table->ModuleArguments(),
        QStringLiteral("virtual %1 shadow %2").arg(table->IsVirtual()).arg(table->IsShadow())};
    for (int i = 0; i < table->FieldCount(); ++i) {
        auto* f = static_cast<TSQLiteFieldInfo*>(table->Fields(i));
        // One line per field, joining every attribute with '|', so a difference in any single
        // attribute of any column changes exactly that line.
        lines << QStringList{f->FieldName,
                             f->FullSQLType,
                             f->SQLType,
                             f->Size,
                             f->Precision,
                             f->DefaultValue,
                             f->Collate,
                             f->NotNullConflictClause,
                             f->NotNull ? "not null" : "null"}
                     .join('|');
    }
    for (int i = 0; i < table->IndexCount(); ++i) {
        TBaseIndexInfo* index = table->Indexes(i);
        // Each index contributes a header line, followed by one line per index field, so both the
        // index and its fields are compared in order.
        lines << index->IndexName() + '|' + index->OptionsStr() + '|' + index->DDL();
        for (int k = 0; k < index->IndexFieldCount(); ++k) {
            auto* f = static_cast<TSQLiteIndexFieldInfo*>(index->IndexFields(k));
            lines << QStringList{f->FieldName, f->Collate, f->SortOrder,
                                 f->Autoincrement ? "autoincrement" : ""}
                         .join('|');
        }
    }
    for (int i = 0; i < table->TriggerCount(); ++i)
        lines << table->Triggers(i)->DDL();
    for (int i = 0; i < table->UniqueConstraintCount(); ++i)
        lines << table->UniqueConstraints(i)->Fields.join(',') + '|' +
                     table->UniqueConstraints(i)->ConflictClause;
    for (int i = 0; i < table->CheckConstraintCount(); ++i)
        lines << table->CheckConstraints(i)->Expression;
    for (int i = 0; i < table->ForeignKeyCount(); ++i) {
        const TBaseForeignKeyInfo* key = table->ForeignKeys(i);
        lines << QStringList{key->ParentTableName, key->ChildKey.join(','),
                             key->ParentKey.join(','), key->OnDeleteAction, key->OnUpdateAction}
                     .join('|');
    }
    // References are written by name rather than by pointer, because two separate models never
    // share info objects.
    for (const TMetadataBaseItem* item : table->References())
        lines << QStringLiteral("-> ") + item->GetName();
    return lines;
}

// Columns, indexes, constraints and references read when first asked for are those a refresh
// reads at once; virtual tables are read at once either way (their module may be missing).
TEST_F(Metadata, DetailsReadWhenAskedForAreThoseReadAtOnce) {
    // Beyond the first test's schema, this one adds a default value, numeric(10, 2) for size and
    // precision, a trigger, and a bracket-quoted table with a spaced column, so every part of
    // Details has something to compare.
    open("create table parent(id integer primary key autoincrement, "
         "name text collate nocase not null on conflict replace default 'x'); "
         "create table child(id, pid references parent(id) on delete cascade, v numeric(10, 2), "
         "unique (v) on conflict ignore, check (v > 0), primary key (id desc)); "
         "create index child_v on child(v collate rtrim desc); "
         "create trigger child_t after insert on child begin select 1; end; "
         "create table [odd name](\"a b\" varchar(20) collate binary); "
         "create view both as select * from parent join child on pid = parent.id; "
         "create virtual table docs using fts4(body, tokenize=porter);");
    TQNSQLiteMetadata atOnce;
    // Turning deferral off must happen before Refresh, so that this model reads every detail
    // during the refresh itself.
    atOnce.SetDeferTableDetails(false);
    atOnce.SetDatabase(&db);
    atOnce.Refresh();
    TQNSQLiteMetadata later;
    // The second model keeps the default, so its details are read lazily by the Details calls
    // below.
    EXPECT_TRUE(later.DeferTableDetails()) << "the SQLite model defers by default";
    later.SetDatabase(&db);
    later.Refresh();

    ASSERT_EQ(later.TableCount(), atOnce.TableCount());
    for (int i = 0; i < later.TableCount(); ++i) {
        auto* table = static_cast<TSQLiteTableInfo*>(later.Tables(i));
        // This check comes before Details in the loop body, because Details asks for fields and
        // indexes and would load a pending table's details first.
        EXPECT_EQ(table->DetailsPending(), !table->IsVirtual()) << table->TableName().toStdString();
        // Tables are paired by position, so both models must list them in the same order.
        EXPECT_EQ(Details(table), Details(static_cast<TSQLiteTableInfo*>(atOnce.Tables(i))))
            << table->TableName().toStdString();
    }
    TBaseViewInfo* view = nullptr;
    ASSERT_TRUE(later.FindView("both", view));
    EXPECT_EQ(view->References().size(), 2);
}

// A refresh reads the schema table and nothing per table: as many statements for sixty
// tables as for six.
TEST_F(Metadata, ARefreshRunsNoStatementPerTable) {
    // Rebuilds the file from scratch with the given number of tables, each with one index, and
    // counts only the statements prepared during Refresh: the hook is set after open, so creating
    // the schema is not counted, and it is cleared before returning, because it captures the local
    // counter by reference.
    const auto statements = [this](int tables) {
        db.Close();
        QFile::remove(file);
        QString script;
        for (int i = 0; i < tables; ++i)
            script += QStringLiteral("create table t%1(a integer primary key, b text); "
                                     "create index i%1 on t%1(b); ")
                          .arg(i);
        open(script);
        int prepared = 0;
        db.AfterPrepare = [&prepared](QObject*, const QString&, int) { ++prepared; };
        TQNSQLiteMetadata m;
        m.SetDatabase(&db);
        m.Refresh();
        db.AfterPrepare = nullptr;
        EXPECT_EQ(m.TableCount(), tables);
        return prepared;
    };
    const int few = statements(6);
    // Equal counts for six and sixty tables show that the statements a refresh runs do not grow
    // with the number of tables.
    EXPECT_EQ(statements(60), few);
}

// The model lists shadow tables and flags them; the tree decides whether to show them.
TEST_F(Metadata, ShadowTablesAreListedAndFlagged) {
    // docs_extra is an ordinary table whose name merely starts like those of the docs module's
    // tables, and it must not be flagged as a shadow table.
    open("create table plain(a); create table docs_extra(a); "
         "create virtual table docs using fts4(body); "
         "create virtual table notes using fts5(body); "
         "create virtual table boxes using rtree(id, x0, x1);");
    TQNSQLiteMetadata m;
    m.SetDatabase(&db);
    m.Refresh();
    // These are the shadow tables the fts4, fts5 and rtree modules create for docs, notes and
    // boxes.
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

// The whole model as text: every table with its details, every view with its columns,
// triggers and references, in the model's order.
QStringList Dump(TQNSQLiteMetadata& m) {
    QStringList lines;
    for (int i = 0; i < m.TableCount(); ++i)
        lines << Details(static_cast<TSQLiteTableInfo*>(m.Tables(i)));
    for (int i = 0; i < m.ViewCount(); ++i) {
        TBaseViewInfo* view = m.Views(i);
        lines << view->ViewName() << view->DDL();
        for (int k = 0; k < view->FieldCount(); ++k)
            lines << view->Fields(k)->FieldName + '|' + view->Fields(k)->FullSQLType;
        for (int k = 0; k < view->TriggerCount(); ++k)
            lines << view->Triggers(k)->DDL();
        for (const TMetadataBaseItem* item : view->References())
            lines << QStringLiteral("-> ") + item->GetName();
    }
    return lines;
}

// A refresh that failed answers with its message, so that two models can be compared either
// way.
QString RefreshOrMessage(TQNSQLiteMetadata& m) {
    // An empty string means the refresh succeeded, so comparing two results also compares whether,
    // and with what message, each one failed.
    try {
        m.Refresh();
    } catch (const Exception& e) {
        return e.message();
    }
    return QString();
}

// After each change, a model that has been refreshed before gives the same model as one read
// whole from the file; where the change can be followed, by re-reading only what changed.
TEST_F(Metadata, ARefreshAfterAChangeGivesTheModelOfAFullRead) {
    // One scenario: the schema change runs step by step, and after each step the live model is
    // checked against freshly built ones.
    struct Case {
        const char* name;
        QStringList setup; // run before the first refresh
        QStringList steps; // each followed by a refresh and the comparison
        bool partial;      // whether the last step's refresh read only what changed
    };
    // The aux file sits in the test's temporary directory and is recreated for each case, so the
    // attach statement always finds it.
    const QString aux = temp.file(QStringLiteral("aux.db"));
    const QString attach = QStringLiteral("attach database '%1' as aux").arg(aux);
    // A step may hold several statements, one per line, and a line starting with "other:" runs
    // through a separate connection; the attach, detach and virtual table cases expect a full
    // re-read rather than a partial one.
    const std::vector<Case> cases{
        {"create table", {}, {"create table added(a integer, b text references parent(id))"}, true},
        {"drop table", {}, {"drop table lone"}, true},
        {"drop table under views", {}, {"drop table child"}, true},
        {"add column under a view",
         {},
         {"alter table child add column extra text default 'e'"},
         true},
        {"rename table", {}, {"alter table parent rename to elder"}, true},
        {"rename column", {}, {"alter table child rename column v to w"}, true},
        {"create index", {}, {"create unique index parent_name on parent(name)"}, true},
        {"drop index", {}, {"drop index child_v"}, true},
        {"create trigger",
         {},
         {"create trigger parent_t after delete on parent begin "
          "delete from child where pid = old.id; end"},
         true},
        {"trigger on a view",
         {},
         {"create trigger both_t instead of insert on both begin "
          "select 1; end"},
         true},
        {"create view", {}, {"create view fresh as select name from parent"}, true},
        {"drop view under a view", {}, {"drop view both"}, true},
        {"view under a view changed",
         {},
         {"drop view both", "create view both as select parent.id from parent"},
         true},
        {"recreate the same table", {}, {"drop table lone", "create table lone(x, y)"}, true},
        {"analyze", {}, {"analyze"}, true},
        {"attach", {}, {attach}, false},
        {"in an attached database",
         {attach, "create table aux.far(a, b)"},
         {"create table aux.near(c)", "create index aux.far_b on far(b)"},
         true},
        {"detached", {attach, "create table aux.far(a)"}, {"detach database aux"}, false},
        {"temp",
         {"create temp table scratch(a)"},
         {"create temp table notes(n)", "create temp trigger lone_t after insert on main.lone "
                                        "begin select 1; end"},
         true},
        {"virtual table", {}, {"create virtual table docs using fts4(body)"}, false},
        {"rolled back",
         {},
         {"begin", "create table gone(a)", "rollback", "create table kept(b)"},
         true},
        {"committed",
         {},
         {"begin\ncreate table inside(a)\ncreate index inside_a on inside(a)\ncommit"},
         true},
        {"new objects of every kind",
         {},
         {"create table t2(a unique, b)\ncreate index t2_b on t2(b)\n"
          "create view v2 as select * from t2 join lone\n"
          "create trigger t2_t after insert on t2 begin select 1; end"},
         true},
        {"another connection",
         {},
         {"other:create table far(a)", "other:alter table lone add column y"},
         true},
        {"ours, then another connection's",
         {},
         {"create table ours(a)\nother:alter table lone add column y"},
         true},
        {"another connection's, then ours",
         {},
         {"other:drop view twice\ncreate table ours(a)"},
         true},
        {"another connection's over ours that did nothing",
         {},
         {"create table if not exists lone(x)\nother:create table far(b)"},
         true},
        {"rename under a temporary trigger",
         {"create temp trigger lone_t after insert on main.lone begin "
          "insert into lone values (new.x); end"},
         {"alter table lone rename to single"},
         true},
        {"drop with dependants",
         {"create temp trigger child_tt after delete on main.child begin select 1; end"},
         {"drop table child"},
         true},
        {"new objects in an attached database",
         {attach},
         {"create table aux.near(c)\ncreate view aux.seen as select * from near"},
         true},
    };
    // Every case starts from a fresh main file and a fresh aux file holding a single table, so no
    // case sees what an earlier one left behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db.Close();
        QFile::remove(file);
        QFile::remove(aux);
        testsupport::createDatabase(aux, "create table seed(s)");
        open("create table parent(id integer primary key, name text); "
             "create table child(id integer primary key, pid references parent(id), v numeric); "
             "create index child_v on child(v); "
             "create trigger child_t after insert on child begin select new.v; end; "
             "create table lone(x); "
             "create view both as select * from parent join child on pid = parent.id; "
             "create view twice as select * from both;");
        for (const QString& sql : c.setup)
            db.Execute(sql);
        TQNSQLiteMetadata live;
        live.SetDatabase(&db);
        live.Refresh();
        // Reading every deferred detail before the change means that any stale detail kept by the
        // live model would show up in the comparisons below.
        Dump(live); // details read now must not outlive the change
        for (const QString& step : c.steps) {
            SCOPED_TRACE(step.toStdString());
            // One statement a line; "other:" runs it through a connection of its own.
            for (const QString& sql : step.split('\n')) {
                if (sql.startsWith("other:"))
                    testsupport::SQLiteFile(file).exec(sql.mid(6));
                else
                    db.Execute(sql);
            }
            // The live model is refreshed first; a brand-new model on the same connection then
            // serves as the reference for a full read.
            const QString liveError = RefreshOrMessage(live);
            TQNSQLiteMetadata whole;
            whole.SetDatabase(&db);
            EXPECT_EQ(liveError, RefreshOrMessage(whole));
            EXPECT_EQ(Dump(live), Dump(whole));
            // Where the file alone holds the schema, also against a connection of its own
            // (whose schema snapshot was never brought up to date).
            const QString all = (c.setup + c.steps).join(' ');
            if (!all.contains("temp") && !all.contains("attach") && !db.GetInTransaction()) {
                TQNSQLiteDatabase other;
                other.SetFileName(file);
                other.Open();
                TQNSQLiteMetadata fresh;
                fresh.SetDatabase(&other);
                EXPECT_EQ(liveError, RefreshOrMessage(fresh));
                EXPECT_EQ(Dump(live), Dump(fresh));
                other.Close();
            }
        }
        // Only the refresh after the last step is judged here, since LastRefreshWasPartial
        // reflects just the most recent refresh.
        EXPECT_EQ(live.LastRefreshWasPartial(), c.partial);
        // Ends any transaction left open so that closing and removing the file for the next case
        // starts from a settled connection.
        if (db.GetInTransaction())
            db.Execute("rollback");
    }
}

// After one new table, the refresh reads that table: as many statements and engine
// instructions for six hundred tables as for six (no schema row but the new ones is read),
// and the infos of the others (with what was read of them) stay.
TEST_F(Metadata, ARefreshAfterOneChangeReadsOnlyThatObject) {
    // Returns the statements prepared and the engine instructions run by the refresh that follows
    // the single new table.
    const auto statements = [this](int tables) -> std::pair<int, qint64> {
        db.Close();
        QFile::remove(file);
        QString script;
        for (int i = 0; i < tables; ++i)
            script += QStringLiteral("create table t%1(a integer primary key, b text); "
                                     "create index i%1 on t%1(b); ")
                          .arg(i);
        open(script + "create view v as select * from t0;");
        TQNSQLiteMetadata m;
        m.SetDatabase(&db);
        m.Refresh();
        // Asking for t1's fields loads its details now, so the later checks can show that a
        // partial refresh keeps both the info object and what was read into it.
        TBaseTableInfo* first = Table(m, "t1");
        EXPECT_EQ(first->FieldCount(), 2);
        db.Execute("create table added(a)");
        int prepared = 0;
        db.AfterPrepare = [&prepared](QObject*, const QString&, int) { ++prepared; };
        // Every engine instruction (the connection's own handler comes back when it reopens).
        qint64 instructions = 0;
        // With a period of 1, the handler runs after every virtual machine instruction, and
        // returning 0 lets the statement continue; it is removed right after the refresh.
        sqlite3_progress_handler(
            db.Handle(), 1,
            [](void* count) {
                ++*static_cast<qint64*>(count);
                return 0;
            },
            &instructions);
        m.Refresh();
        sqlite3_progress_handler(db.Handle(), 0, nullptr, nullptr);
        db.AfterPrepare = nullptr;
        EXPECT_TRUE(m.LastRefreshWasPartial());
        EXPECT_EQ(m.TableCount(), tables + 1);
        EXPECT_EQ(Table(m, "t1"), first);
        EXPECT_FALSE(first->DetailsPending());
        // The test expects the newly created table at position 0 of the model's table list.
        EXPECT_EQ(m.Tables(0)->TableName(), "added");
        return {prepared, instructions};
    };
    const auto few = statements(6);
    const auto many = statements(600);
    // Equal statement counts for six and six hundred tables show the partial refresh does not
    // touch the other tables.
    EXPECT_EQ(many.first, few.first);
    // Equal instruction counts show the engine also reads no schema row beyond the new one, not
    // merely prepares the same statements.
    EXPECT_EQ(many.second, few.second);
}

} // namespace
