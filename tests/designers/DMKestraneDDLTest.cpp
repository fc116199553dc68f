/*
 * Tests the table designer's data module against a real database file. Each test opens a schema,
 * reads one object's design into the module's in-memory tables, edits that design, and then
 * rebuilds, renames or recreates the object, checking the file's schema and rows afterwards. The
 * DesignDDL fixture ties these steps together: Design opens and fills, Order, RenameColumn and the
 * AddDesign helpers edit the design, Ask and Run query the file, and Value queries the in-memory
 * design. A refused step is caught as an Exception, and its message is checked along with a
 * SHA-256 digest of the file taken before and after, so a refusal must leave the file byte for
 * byte as it was. Cases in a loop call database.reset() before the next case opens its own schema.
 */
#include "DesignTestSupport.h"

#include "designers/UDesignApply.h"
#include "designers/UDesignFill.h"
#include "designers/UTableRebuild.h"
#include "quenta/core/QNRecordSet.h"

#include <QCryptographicHash>

namespace {

using namespace designtest;

// Adds to DesignFixture the helpers these tests share, plus a list of progress messages that Watch
// fills.
class DesignDDL : public DesignFixture {
protected:
    // Reads from the module's in-memory design database (memDB), not from the file, so queries
    // here name design tables such as Fields, ForeignKeys or TableTriggers.
    QString Value(const QString& sql) { return dm->memDB->GetStringValue(sql); }
    // The file's answer to a query, rows by line, columns by "|".
    QString Ask(const QString& sql) {
        // An empty result gives empty text, and a row whose only value is NULL also gives empty
        // text, so "" alone cannot tell these two apart.
        QStringList lines;
        // For example, rows (1, x) and (2, x2) become "1|x\n2|x2"; a NULL column reads as empty,
        // which is why a row with a new, empty column d ends in "|", as in "3|1|x|y|".
        for (const QStringList& row : SchemaRows(*database, sql))
            lines << row.join(QLatin1Char('|'));
        return lines.join(QLatin1Char('\n'));
    }
    // The tests treat the returned text as the engine's error: empty means the statement ran, and
    // non-empty means the engine rejected it.
    QString Run(const QString& sql) { return RunSQL(database->Handle(), sql); }
    // Opens the schema with the table current and its design read.
    void Design(const QString& script, const QString& table) {
        // Opens the schema from the script and makes the named table the current item.
        OpenSchema(script, table);
        // The connection opens with enforcement on; a parent is rebuilt with it off.
        Run(QStringLiteral("pragma foreign_keys = off"));
        Fill();
    }
    void Fill() {
        // The cast gives null when the current item is not a table, such as a view; the ASSERT
        // then returns from this helper only, and the test goes on.
        auto* info = dynamic_cast<TBaseTableInfo*>(currentItem);
        ASSERT_NE(info, nullptr);
        // Replaces the module's design tables (fields, indexes, keys, triggers, designed columns)
        // with what the file holds for this table.
        FillTableDesign(*dm, *info, *database);
    }
    // The design's columns in this order (names not listed are deleted).
    void Order(const QStringList& names) {
        // The design's columns in this order, for example Order({"c", "id", "a", "b"}) gives c
        // position 1 and id position 2; Order({}) deletes every column.
        TQNTable* t = dm->tblFields;
        for (t->First(); !t->Eof();) {
            const int at = names.indexOf(t->FieldByName("Name")->AsString());
            if (at < 0) {
                // Next is skipped after Delete: the loop expects the cursor to stand on the row
                // that followed once this row is gone.
                t->Delete();
                continue;
            }
            t->Edit();
            // Positions start at 1, being the name's index in the list plus one.
            t->FieldByName("Position")->SetAsLargeInt(at + 1);
            t->Post();
            t->Next();
        }
    }
    void RenameColumn(const QString& from, const QString& to) {
        // The column's row is found by its current name and then renamed in place.
        Locate(dm->tblFields, from);
        dm->tblFields->Edit();
        dm->tblFields->FieldByName("Name")->SetAsString(to);
        dm->tblFields->Post();
        // Runs after the row is renamed, so the design's indexes, constraints, keys and UPDATE OF
        // lists that named the old column take the new name (see the last test).
        dm->RenameReferences(from, to);
    }
    QByteArray FileBytes() {
        // Reads the whole file rather than a query's answer, so any change that reached the file,
        // schema or rows, changes the result.
        QFile file(fileName);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        // Returns the hex digest, not the bytes themselves; equal digests before and after a
        // refused step show that nothing was written.
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
    }
    // Runs the step and returns the message of the Exception it throws, or empty text when it runs
    // through; other exception types are not caught here.
    QString Refusal(const std::function<void()>& step) {
        try {
            step();
        } catch (const Exception& e) {
            return e.message();
        }
        return {};
    }
    // Only messages sent after Watch is called are kept, so the steps of the fill before it are
    // left out.
    QStringList steps;
    void Watch() {
        // Replaces any earlier progress handler on the module; the captured this must outlive the
        // module's use of it, which holds within one test.
        dm->FOnProgress = [this](QObject*, const QString& msg) { steps << msg; };
    }
};

// Matches without regard to case. Used with EXPECT_PRED2, so a failure prints both the refusal
// text and the expected part.
bool Has(const QString& text, const char* part) {
    return text.contains(QLatin1String(part), Qt::CaseInsensitive);
}

// Gives p one dependant of each kind: an index, a trigger writing to log, a view reading p,
// another table's trigger inserting into p, and a child table whose key references p with a
// cascade.
const char* const Fixture = R"(
create table p(id integer primary key, a text, b text, c integer);
insert into p values(1, 'x', 'y', 3), (2, 'x2', 'y2', 4);
create index p_a on p(a);
create table log(x);
create trigger p_tr after insert on p begin insert into log values(new.a); end;
create view v as select id, a from p;
create table other(z);
create trigger other_ins after insert on other begin insert into p(a) values(new.z); end;
create table child(pid integer references p(id) on delete cascade, w);
insert into child values(1, 'c1');
)";

// The stored text of the objects that refer to p but belong to other names; if a rebuild of p
// rewrote any of them, this answer would differ.
const char* const Dependants =
    "select type || ' ' || name || ': ' || sql from sqlite_master where name in ('v', "
    "'other_ins', 'child') order by name";

// A rebuild of p with columns moved and one added must keep everything around p intact.
TEST_F(DesignDDL, ARebuildKeepsDependantsRowsIndexesAndTriggers) {
    Design(QLatin1String(Fixture), QStringLiteral("p"));
    const QString before = Ask(QLatin1String(Dependants));
    Watch();
    // With d added, the columns become c, id, a, b, d, and row 1 reads 3|1|x|y| with d empty.
    Order({"c", "id", "a", "b"});
    AddDesignField(QStringLiteral("d"), QStringLiteral("TEXT"));
    dm->RecreateTable(QStringLiteral("p"), false);

    // Indexes and triggers are dropped before the old table is renamed, and rows are copied before
    // the old table is deleted; indexes and triggers are created only once the new table holds the
    // rows.
    EXPECT_EQ(steps, (QStringList{"Delete old indexes", "Delete old triggers", "Rename old table",
                                  "Create new table", "Copy data", "Delete old table",
                                  "Create indexes", "Create triggers", "Check table consistency"}));
    // The view, the trigger on other and the child table keep their text unchanged.
    EXPECT_EQ(Ask(QLatin1String(Dependants)), before);
    EXPECT_EQ(Ask(QStringLiteral("select name from pragma_table_info('p')")),
              QStringLiteral("c\nid\na\nb\nd"));
    EXPECT_EQ(Ask(QStringLiteral("select * from p order by id")),
              QStringLiteral("3|1|x|y|\n4|2|x2|y2|"));
    EXPECT_EQ(Ask(QStringLiteral("select * from v order by id")), QStringLiteral("1|x\n2|x2"));
    // The index p_a is created again under its own name.
    EXPECT_EQ(Ask(QStringLiteral("select count(*) from sqlite_master where name = 'p_a'")),
              QStringLiteral("1"));
    EXPECT_EQ(Run(QStringLiteral("insert into child values(2, 'c2')")), QString());
    EXPECT_EQ(Run(QStringLiteral("insert into other values('z')")), QString());
    // Inserting into other fires other_ins, which inserts 'z' into p's column a; that fires p_tr
    // on the rebuilt p, which writes new.a, 'z', into log.
    EXPECT_EQ(Ask(QStringLiteral("select x from log")), QStringLiteral("z"));
    EXPECT_EQ(Ask(QStringLiteral("pragma foreign_key_check")), QString());
    // The rebuild must not leave legacy ALTER TABLE behaviour switched on for the connection.
    EXPECT_EQ(Ask(QStringLiteral("pragma legacy_alter_table")), QStringLiteral("0"));
    // No renamed copy of the old table is left behind.
    EXPECT_EQ(
        Ask(QStringLiteral("select count(*) from sqlite_master where name like 'temp_table%'")),
        QStringLiteral("0"));
}

// Each case reads a fresh t(a, b, c) holding the row (1, 2, 3), changes the design, rebuilds, and
// compares the columns and rows.
TEST_F(DesignDDL, ColumnsMoveAddDeleteAndRename) {
    struct Case {
        const char* name;
        std::function<void()> change;
        const char* columns;
        const char* rows;
    };
    const Case cases[] = {
        {"moved 3 to 1",
         [this] {
             // c moves first, so the row reads 3|1|2.
             this->Order({"c", "a", "b"});
         },
         "c|a|b", "3|1|2"},
        {"added", [this] { this->AddDesignField(QStringLiteral("n"), QStringLiteral("INT")); },
         "a|b|c|n", "1|2|3|"},
        {"deleted",
         [this] {
             // b is dropped, along with its value 2.
             this->Order({"a", "c"});
         },
         "a|c", "1|3"},
        {"renamed", [this] { this->RenameColumn(QStringLiteral("b"), QStringLiteral("bb")); },
         "a|bb|c", "1|2|3"},
        {"all new",
         [this] {
             // No old column survives, so no value is carried into n.
             this->Order({});
             this->AddDesignField(QStringLiteral("n"), QStringLiteral("INT"));
         },
         "n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reopened for every case so that one case's rebuild does not feed the next.
        Design(QStringLiteral("create table t(a, b, c); insert into t values(1, 2, 3);"),
               QStringLiteral("t"));
        c.change();
        dm->RecreateTable(QStringLiteral("t"), false);
        EXPECT_EQ(Ask(QStringLiteral("select group_concat(name, '|') from pragma_table_info('t')")),
                  QLatin1String(c.columns));
        EXPECT_EQ(Ask(QStringLiteral("select * from t")), QLatin1String(c.rows));
        // Releases this case's database before the next case opens its schema.
        database.reset();
    }
}

// Each design the rebuild cannot carry over must be refused by both the check and the rebuild,
// with the same reason and no change to the file.
TEST_F(DesignDDL, RefusalsLeaveTheFileAsItWas) {
    struct Case {
        const char* script;
        const char* table;
        const char* says;
        // An optional statement run on the connection before the checks; empty means none.
        const char* connection = "";
    };
    const Case cases[] = {
        {"create table t(a primary key, b) without rowid; insert into t values(1, 2);", "t",
         "WITHOUT ROWID"},
        {"create table t(a int, b int) strict; insert into t values(1, 2);", "t", "STRICT"},
        {"create table t(a, b, c as (a + 1)); insert into t(a, b) values(1, 2);", "t",
         "generated columns"},
        {"create table t(a, b); create index i on t(a) where b > 0; insert into t values(1, 2);",
         "t", "partial index"},
        {"create table t(a, b); create index i on t(a + b); insert into t values(1, 2);", "t",
         "indexes expressions"},
        {"create table t(a, b); insert into t values(1, 2);", "t", "is OFF",
         "pragma journal_mode = off"},
        {"create table t(a, b); insert into t values(1, 2);", "t",
         "journal mode of its database file is MEMORY", "pragma journal_mode = memory"},
        {"create table t(a, b); insert into t values(1, 2); create virtual table f using "
         "fts5(x); insert into f values('w');",
         "f", "fts5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Design(QLatin1String(c.script), QLatin1String(c.table));
        // Only the two journal-mode cases set a connection statement.
        if (*c.connection)
            Ask(QLatin1String(c.connection));
        if (QLatin1String(c.table) == QLatin1String("f"))
            dm->FDesignedColumns.clear();
        // Taken once, before both calls, so the check and the refused rebuild together must leave
        // the file as it was.
        const QByteArray bytes = FileBytes();
        // The check alone already gives the reason, and the rebuild gives the same one.
        EXPECT_PRED2(Has, Refusal([&] { dm->CheckRebuild(); }), c.says);
        EXPECT_PRED2(Has, Refusal([&] { dm->RecreateTable(QLatin1String(c.table), false); }),
                     c.says);
        EXPECT_EQ(FileBytes(), bytes);
        database.reset();
    }
}

// With enforcement switched back on, rebuilding p is refused because child references it.
TEST_F(DesignDDL, AReferencedTableWaitsForForeignKeysOff) {
    Design(QLatin1String(Fixture), QStringLiteral("p"));
    Run(QStringLiteral("pragma foreign_keys = on"));
    EXPECT_PRED2(Has, Refusal([&] { dm->CheckRebuild(); }), "foreign key enforcement");
    const QByteArray bytes = FileBytes();
    // The rebuild's refusal names child, the table whose key references p.
    EXPECT_PRED2(Has, Refusal([&] { dm->RecreateTable(QStringLiteral("p"), false); }), "child");
    EXPECT_EQ(FileBytes(), bytes);
    // Dropping p with enforcement on would run the engine's implicit delete and cascade into
    // child; its one row is still there.
    EXPECT_EQ(Ask(QStringLiteral("select count(*) from child")), QStringLiteral("1"));
}

// The engine's rename reaches every text that reads the column; the design's texts that were
// the table's take the engine's, so that a rebuild after it builds on them, while a text the
// user changed is left as written.
TEST_F(DesignDDL, ColumnsRenamedByTheEngineAndTheDesignsTextsThatFollow) {
    // qty is read by a check, an index, a trigger's UPDATE OF list and body, another trigger's
    // body, and a view.
    Design(QStringLiteral(
               "create table p(id integer primary key, qty int check (qty >= 0), b text);"
               "insert into p values (1, 5, 'x'), (2, 20, 'y');"
               "create index p_qty on p(qty);"
               "create table log(x);"
               "create trigger p_upd after update of qty on p when new.qty > 10 begin "
               "insert into log values (new.qty); end;"
               "create trigger p_del after delete on p begin insert into log values (old.qty); "
               "end;"
               "create view v as select id, qty from p;"),
           QStringLiteral("p"));
    // A temporary trigger on main.p is stored in sqlite_temp_master; Fill runs again afterwards so
    // the design sees it.
    Run(QStringLiteral("create temp trigger p_ins after insert on main.p begin insert into log "
                       "values (new.qty); end;"));
    Fill();
    // p_upd, p_del and the temporary p_ins.
    ASSERT_EQ(dm->tblTableTriggers->RecordCount(), 3);
    // The user's own edit of a trigger stays as written.
    const QString edited = QStringLiteral(
        "CREATE TRIGGER p_del AFTER DELETE ON [%s] BEGIN INSERT INTO log VALUES (old.b); END");
    Locate(dm->tblTableTriggers, QStringLiteral("p_del"));
    dm->tblTableTriggers->Edit();
    dm->tblTableTriggers->FieldByName("SQL")->SetAsString(edited);
    dm->tblTableTriggers->Post();
    RenameColumn(QStringLiteral("qty"), QStringLiteral("amount"));
    // One rename is pending in the design before it is applied.
    EXPECT_EQ(dm->DesignRenames().size(), 1);
    Watch();
    // Only the engine's in-place rename runs; the single progress step below shows that no rebuild
    // happened.
    dm->RenameColumns(QStringLiteral("p"));

    EXPECT_EQ(steps, QStringList{"Rename columns"});
    EXPECT_TRUE(dm->DesignRenames().isEmpty());
    EXPECT_EQ(dm->FDesignedColumns, (QStringList{"id", "amount", "b"}));
    // The temporary trigger's text now names amount and no longer names qty.
    EXPECT_EQ(Ask(QStringLiteral("select count(*) from sqlite_temp_master where sql like "
                                 "'%amount%' and sql not like '%qty%'")),
              QStringLiteral("1"));
    // The index p_qty keeps its name; no other object in main still names qty.
    EXPECT_EQ(Ask(QStringLiteral("select name from sqlite_master where sql like '%qty%' and "
                                 "name <> 'p_qty' order by name")),
              QString());
    // The view keeps working through the rename and returns the same values.
    EXPECT_EQ(Ask(QStringLiteral("select * from v order by id")), QStringLiteral("1|5\n2|20"));
    EXPECT_EQ(Ask(QStringLiteral("pragma legacy_alter_table")), QStringLiteral("0"));
    // The design's texts: the engine's where they were the table's.
    QStringList triggers;
    TQNTable* rows = dm->tblTableTriggers;
    for (rows->First(); !rows->Eof(); rows->Next())
        triggers << rows->FieldByName("SQL")->AsString();
    // Every trigger text taken from the table reads amount, while the edited p_del keeps its text.
    EXPECT_EQ(triggers.filter(QStringLiteral("qty")), QStringList());
    EXPECT_TRUE(triggers.contains(edited));
    // The column is named as a quoted name, whichever quotes the rename chose.
    EXPECT_EQ(Value(QStringLiteral("select replace(replace(replace(Expression, '\"', ''), '[', "
                                   "''), ']', '') from CheckConstraints")),
              QStringLiteral("amount >= 0"));

    // A rebuild that follows keeps the renamed texts.
    AddDesignField(QStringLiteral("d"), QStringLiteral("TEXT"));
    // The rebuild builds on the renamed texts, so the trigger, the check and the view still work
    // afterwards.
    dm->RecreateTable(QStringLiteral("p"), false);
    EXPECT_EQ(Ask(QStringLiteral("select group_concat(name) from pragma_table_info('p')")),
              QStringLiteral("id,amount,b,d"));
    // 30 > 10, so p_upd writes 30 into log.
    EXPECT_EQ(Run(QStringLiteral("update p set amount = 30 where id = 1")), QString());
    // The edited p_del writes old.b, 'y', into log, giving "30\ny" below.
    EXPECT_EQ(Run(QStringLiteral("delete from p where id = 2")), QString());
    EXPECT_EQ(Ask(QStringLiteral("select x from log order by rowid")), QStringLiteral("30\ny"));
    // The check, now on amount, still rejects -1.
    EXPECT_NE(Run(QStringLiteral("insert into p(amount) values (-1)")), QString());
}

// What a table apply asks of the window, answered as a test: statuses kept, rows never lost.
class TRecordingHost : public ITableApplyHost {
public:
    // Kept in arrival order; the test looks for "Recreating table" among them to tell a rebuild
    // happened.
    void Status(const QString& text) override { Statuses << text; }
    // Answers false for any pair of counts passed to it.
    bool KeepRowCounts(qint64, qint64) override { return false; }
    // Never asks the apply to stop, so it runs to its end.
    bool StopRequested() override { return false; }
    QStringList Statuses;
};

// Renames applied through the table apply as the column dialog leaves them: the engine renames
// the columns in place, a design that changes more is rebuilt after it, and the rows, keys and
// their checks stay sound.
TEST_F(DesignDDL, RenamesAppliedThroughTheTableApply) {
    // A self-referencing key: parent references id in the same table, and leaf's parent is root.
    const QString node = QStringLiteral(
        "create table node(id integer primary key, parent integer references node(id), name "
        "text); insert into node values (1, null, 'root'), (2, 1, 'leaf');");
    // The renamed columns are read here: nid, and na"me with its quote doubled inside the quoted
    // name; each child is joined to its parent, giving "leaf|root".
    const QString tree = QStringLiteral(
        "select n.\"na\"\"me\", p.\"na\"\"me\" from node n join node p on p.nid = n.parent");
    struct TCase {
        const char* Name;
        QString Schema;
        QString Table;
        QList<QPair<QString, QString>> Renames;
        // A column added as well: the table is rebuilt after the renames.
        bool Rebuilt;
        QString Columns;
        // The file's answer afterwards: a query and its rows.
        QString Query;
        QString Rows;
    };
    const TCase cases[] = {
        {"a self-referencing key's parent column and a name with a quote in it",
         node,
         "node",
         {{"id", "nid"}, {"name", "na\"me"}},
         false,
         "nid,parent,na\"me",
         tree,
         "leaf|root"},
        {"the same with a column added",
         node,
         "node",
         {{"id", "nid"}, {"name", "na\"me"}},
         true,
         "nid,parent,na\"me,d",
         tree,
         "leaf|root"},
        {"a column an index and a view read",
         "create table t(a integer, b text); insert into t values (1, 'x');"
         "create index t_b on t(b); create view v as select b from t;",
         "t",
         {{"b", "b\"2"}},
         false,
         "a,b\"2",
         "select \"b\"\"2\" from v where \"b\"\"2\" = 'x'",
         "x"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Design(c.Schema, c.Table);
        // Enforcement is turned on again after Design turned it off; the last check below shows it
        // is still on once the apply ends.
        Run(QStringLiteral("pragma foreign_keys = on"));
        // Each row renamed once, by its name as read.
        QHash<QString, QString> renames;
        for (const auto& [from, to] : c.Renames)
            renames.insert(from, to);
        TQNTable* fields = dm->tblFields;
        for (fields->First(); !fields->Eof(); fields->Next())
            if (const QString name = fields->FieldByName("Name")->AsString();
                renames.contains(name)) {
                fields->Edit();
                fields->FieldByName("Name")->SetAsString(renames.value(name));
                fields->Post();
            }
        // Each rename is passed on to the design's references to that column in this table.
        for (const auto& [from, to] : c.Renames)
            dm->RenameColumnReferences(from, to, c.Table);
        if (c.Rebuilt)
            AddDesignField(QStringLiteral("d"), QStringLiteral("TEXT"));
        const TTableDesign design{c.Table, false, false, {true, true, false, false}};
        TRecordingHost host;
        TTableDesignApply apply;
        TTableDesignApply::TOutcome outcome;
        // An exception becomes a test failure, and the case's remaining checks are skipped.
        try {
            outcome =
                apply.Apply(*dm, *database, design, TObjectName(QStringLiteral("main"), c.Table),
                            dynamic_cast<TBaseTableInfo*>(currentItem), host);
        } catch (const Exception& e) {
            ADD_FAILURE() << e.message().toStdString();
            continue;
        }
        EXPECT_TRUE(outcome.Applied);
        // The design stays current only when no rebuild followed the renames.
        EXPECT_EQ(outcome.DesignCurrent, !c.Rebuilt);
        // Lists the statuses on failure, to show which steps ran.
        EXPECT_EQ(host.Statuses.contains(QStringLiteral("Recreating table")), c.Rebuilt)
            << host.Statuses.join(QLatin1Char(',')).toStdString();
        // The table name goes in as a quoted string literal, so a name with a quote in it still
        // reads.
        EXPECT_EQ(Ask(QStringLiteral("select group_concat(name) from pragma_table_info(") +
                      QuotedSQLStr(c.Table) + QLatin1Char(')')),
                  c.Columns);
        EXPECT_EQ(Ask(c.Query), c.Rows);
        // The renamed self-referencing key still holds for every row.
        EXPECT_EQ(Ask(QStringLiteral("pragma foreign_key_check")), QString());
        EXPECT_EQ(Ask(QStringLiteral("pragma foreign_keys")), QStringLiteral("1"));
    }
}

// Each change makes a dependant unbuildable, so the rebuild must fail and leave the file and the
// connection as they were.
TEST_F(DesignDDL, ABrokenTriggerOrKeyUndoesTheRebuild) {
    struct Case {
        const char* name;
        std::function<void()> change;
        const char* says;
    };
    const Case cases[] = {
        // The trigger's body still reads new.a.
        {"trigger body",
         [this] {
             // Dropping a leaves p_tr's body reading new.a.
             this->Order({"id", "b", "c"});
         },
         "no such column"},
        // The view reads a.
        {"view", [this] { this->RenameColumn(QStringLiteral("a"), QStringLiteral("aa")); },
         "no such column"},
        // Rows that break the new design's key.
        {"foreign key",
         [this] {
             // Gives p.c a key to log(x); log is empty, so p's values 3 and 4 have no parent.
             this->AddDesignForeignKey(QStringLiteral("log"), QStringLiteral("c"),
                                       QStringLiteral("x"));
         },
         "foreign key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Design(QLatin1String(Fixture), QStringLiteral("p"));
        const QByteArray bytes = FileBytes();
        c.change();
        EXPECT_PRED2(Has, Refusal([&] { dm->RecreateTable(QStringLiteral("p"), false); }), c.says);
        EXPECT_EQ(FileBytes(), bytes);
        // The failed rebuild must still switch legacy ALTER TABLE back off.
        EXPECT_EQ(Ask(QStringLiteral("pragma legacy_alter_table")), QStringLiteral("0"));
        database.reset();
    }
}

TEST_F(DesignDDL, NamesFromTheFileAreQuotedAsTheyAre) {
    // Columns x and "[x]" in a table "a]b", with an index and a trigger.
    Design(QStringLiteral("create table \"a]b\"(x, \"[x]\", u unique);"
                          "insert into \"a]b\" values(1, 2, 3);"
                          "create index \"i]x\" on \"a]b\"(\"[x]\");"
                          "create table log(v);"
                          "create trigger \"t]r\" after insert on \"a]b\" begin "
                          "insert into log values(new.\"[x]\"); end;"),
           QStringLiteral("a]b"));
    // With [x] first, the row (1, 2, 3) reads 2|1|3.
    Order({"[x]", "x", "u"});
    // The table name is passed already quoted.
    dm->RecreateTable(QStringLiteral("\"a]b\""), false);
    EXPECT_EQ(Ask(QStringLiteral("select * from \"a]b\"")), QStringLiteral("2|1|3"));
    // The unique u gives the engine's automatic index, which is made again with the table.
    EXPECT_EQ(Ask(QStringLiteral("select name from sqlite_master where tbl_name = 'a]b' order by "
                                 "name")),
              QStringLiteral("a]b\ni]x\nsqlite_autoindex_a]b_1\nt]r"));
    // u = 3 is a duplicate and is rejected.
    EXPECT_NE(Run(QStringLiteral("insert into \"a]b\" values(5, 6, 3)")), QString());
    EXPECT_EQ(Run(QStringLiteral("insert into \"a]b\" values(5, 6, 7)")), QString());
    // Columns are now [x], x, u, so the insert sets [x] to 5, and the trigger writes new."[x]", 5.
    EXPECT_EQ(Ask(QStringLiteral("select v from log")), QStringLiteral("5"));
}

TEST_F(DesignDDL, AttachedAndTemporaryTablesStayInTheirDatabase) {
    OpenSchema(QStringLiteral("create table m(a);"));
    Run(QStringLiteral("pragma foreign_keys = off"));
    // A second file in the test's directory, attached as aux.
    const QString other = dir.file(QStringLiteral("other.db3"));
    testsupport::createDatabase(other, QStringLiteral("create table t(a, b unique, c);"
                                                      "insert into t values(1, 2, 3), (4, 5, 6);"
                                                      "create index ti on t(c);"));
    database->Attach(other, QStringLiteral("aux"));
    // log is in main; tt is a temporary trigger on aux.t, and tmp is a temporary table with its
    // own trigger.
    Run(QStringLiteral("create table log(v);"
                       "create temp trigger tt after insert on aux.t begin "
                       "insert into log values(new.a); end;"
                       "create temp table tmp(a, b); insert into tmp values(7, 8);"
                       "create temp trigger tmp_tr after insert on tmp begin "
                       "insert into log values(new.b); end;"));
    // Refreshed so the attached and temporary objects can be made current.
    metadata->Refresh();

    SetCurrent(QStringLiteral("aux.t"));
    Fill();
    AddDesignField(QStringLiteral("d"), QStringLiteral("TEXT"));
    dm->RecreateTable(QStringLiteral("aux.t"), false);
    EXPECT_EQ(Ask(QStringLiteral("select a, b, c, d from aux.t order by a")),
              QStringLiteral("1|2|3|\n4|5|6|"));
    // The unique constraint's automatic index and ti are made again in aux and not in main.
    EXPECT_EQ(Ask(QStringLiteral("select name from aux.sqlite_master where tbl_name = 't' order "
                                 "by name")),
              QStringLiteral("sqlite_autoindex_t_1\nt\nti"));
    // b = 2 is a duplicate; the failed insert writes nothing to log.
    EXPECT_NE(Run(QStringLiteral("insert into aux.t values(9, 2, 0, null)")), QString());
    EXPECT_EQ(Run(QStringLiteral("insert into aux.t values(9, 9, 0, null)")), QString());
    // tt's text now names the table as [aux].[t].
    EXPECT_EQ(Ask(QStringLiteral("select sql like '%ON [aux].[t]%' from temp.sqlite_master where "
                                 "name = 'tt'")),
              QStringLiteral("1"));
    // Only the accepted insert, with a = 9, fired tt.
    EXPECT_EQ(Ask(QStringLiteral("select group_concat(v) from log")), QStringLiteral("9"));

    SetCurrent(QStringLiteral("temp.tmp"));
    Fill();
    Order({"b", "a"});
    // tmp is named without its schema; rows become 8|7 as b moves first.
    dm->RecreateTable(QStringLiteral("tmp"), true);
    EXPECT_EQ(Ask(QStringLiteral("select * from temp.tmp")), QStringLiteral("8|7"));
    EXPECT_EQ(Run(QStringLiteral("insert into tmp values(1, 2)")), QString());
    // With b first, the insert sets b to 1, and tmp_tr writes it after the earlier 9.
    EXPECT_EQ(Ask(QStringLiteral("select group_concat(v) from log")), QStringLiteral("9,1"));
    // The rebuilt tmp stays temporary and is not created in main.
    EXPECT_EQ(Ask(QStringLiteral("select count(*) from main.sqlite_master where name = 'tmp'")),
              QStringLiteral("0"));
}

TEST_F(DesignDDL, AViewIsReplacedUnderItsDesignNameWithItsTriggers) {
    OpenSchema(QStringLiteral("create table t(a, b); insert into t values(1, 2);"
                              "create view v as select a from t; create table log(x);"),
               QStringLiteral("v"));
    // A trigger added to the design of view v.
    AddDesignTrigger(dm->tblViewTriggers, QStringLiteral("vt"),
                     QStringLiteral("CREATE TRIGGER vt INSTEAD OF INSERT ON v BEGIN insert into "
                                    "log values(new.a); END"));
    // v is dropped and w created in its place, and the design's trigger vt is created on w
    // although its text names v.
    dm->CreateView(QStringLiteral("w"), QStringLiteral("select a, b from t"), false, false);
    EXPECT_EQ(Ask(QStringLiteral("select name from sqlite_master where type in ('view', "
                                 "'trigger') order by name")),
              QStringLiteral("vt\nw"));
    EXPECT_EQ(Ask(QStringLiteral("select * from w")), QStringLiteral("1|2"));
    EXPECT_EQ(Run(QStringLiteral("insert into w(a) values(7)")), QString());
    // Inserting into w fires vt, which writes 7 into log.
    EXPECT_EQ(Ask(QStringLiteral("select x from log")), QStringLiteral("7"));

    // A body that closes the statement early runs nothing of what follows.
    metadata->Refresh();
    SetCurrent(QStringLiteral("w"));
    // Removes the design's trigger, so the next CreateView is refused for its body alone.
    dm->tblViewTriggers->Delete();
    const QByteArray bytes = FileBytes();
    // The semicolon would end the view's statement and run a delete after it; the call is refused.
    EXPECT_PRED2(Has, Refusal([&] {
                     dm->CreateView(QStringLiteral("w"), QStringLiteral("select 1; delete from t"),
                                    false, false);
                 }),
                 "more than one statement");
    EXPECT_EQ(FileBytes(), bytes);
    // t keeps its row, so the delete never ran.
    EXPECT_EQ(Ask(QStringLiteral("select count(*) from t")), QStringLiteral("1"));
}

TEST_F(DesignDDL, AFullTextTableKeepsItsRowsThroughTheMapping) {
    OpenSchema(QStringLiteral("create virtual table f using fts4(a, b);"
                              "insert into f(docid, a, b) values(5, 'one', 'two'), (9, 'three', "
                              "'four');"),
               QStringLiteral("f"));
    // Enforcement off for the recreate, as Design does for tables.
    Run(QStringLiteral("pragma foreign_keys = off"));
    QStringList offered;
    // Records which fields each side offers, then maps docid to docid, a to a, and b to c, leaving
    // d without a source.
    dm->FOnFieldMapping = [&](TDataSet* source, TDataSet* dest, QStringList& sourceFields,
                              QStringList& destFields) {
        for (const auto& field : source->Fields())
            offered << field->FieldName();
        offered << QStringLiteral("->");
        for (const auto& field : dest->Fields())
            offered << field->FieldName();
        sourceFields = QStringList{"docid", "a", "b"};
        destFields = QStringList{"docid", "a", "c"};
        return true;
    };
    dm->RecreateVirtualTable(QStringLiteral("f"), QStringLiteral("fts4"),
                             QStringLiteral("a, c, d"));
    // The source offers the old columns and the destination the new ones, each with docid.
    EXPECT_EQ(offered, (QStringList{"docid", "a", "b", "->", "docid", "a", "c", "d"}));
    // b's values land in c and d stays empty; the docids 5 and 9 carry over.
    EXPECT_EQ(Ask(QStringLiteral("select docid, a, c, d from f order by docid")),
              QStringLiteral("5|one|two|\n9|three|four|"));
    // The full-text index is rebuilt over the copied text, so 'four' finds docid 9.
    EXPECT_EQ(Ask(QStringLiteral("select docid from f where f match 'four'")), QStringLiteral("9"));
    EXPECT_EQ(Ask(QStringLiteral("select count(*) from sqlite_master where name like "
                                 "'temp_table%'")),
              QStringLiteral("0"));
}

TEST_F(DesignDDL, ACancelledOrEmptyMappingChangesNothing) {
    // A cancelled mapping, and an accepted one that maps no fields, must both be refused the same
    // way.
    for (bool cancel : {true, false}) {
        SCOPED_TRACE(cancel);
        OpenSchema(QStringLiteral("create virtual table f using fts4(a);"
                                  "insert into f values('one');"),
                   QStringLiteral("f"));
        dm->FOnFieldMapping = [cancel](TDataSet*, TDataSet*, QStringList&, QStringList&) {
            // Returning true with both lists left empty counts as a cancel too.
            return !cancel;
        };
        const QByteArray bytes = FileBytes();
        EXPECT_EQ(Refusal([&] {
                      dm->RecreateVirtualTable(QStringLiteral("f"), QStringLiteral("fts4"),
                                               QStringLiteral("a, b"));
                  }),
                  QStringLiteral("Virtual Table creation canceled."));
        // The table keeps its one row and its old columns.
        EXPECT_EQ(FileBytes(), bytes);
        database.reset();
    }
}

TEST_F(DesignDDL, AnEmptyVirtualTableIsReplacedWithoutAMapping) {
    // The table has no rows, so there is nothing to map.
    OpenSchema(QStringLiteral("create virtual table f using fts4(a);"), QStringLiteral("f"));
    bool asked = false;
    dm->FOnFieldMapping = [&](TDataSet*, TDataSet*, QStringList&, QStringList&) {
        asked = true;
        return false;
    };
    Watch();
    dm->RecreateVirtualTable(QStringLiteral("f"), QStringLiteral("fts4"), QStringLiteral("a, b"));
    EXPECT_FALSE(asked);
    // Only two steps: the old table is deleted, then the new one created.
    EXPECT_EQ(steps, (QStringList{"Delete old table", "Create new table"}));
    EXPECT_EQ(Ask(QStringLiteral("select group_concat(name) from pragma_table_info('f')")),
              QStringLiteral("a,b"));
}

// A composite primary key, a column unique, a table unique and a check must all survive the
// rebuild.
TEST_F(DesignDDL, KeysAndConstraintsOfTheTableSurviveARebuild) {
    Design(QStringLiteral("create table k(a text, b int, c text unique, d check (d > 0), "
                          "primary key(a, b), unique(b, c));"
                          "insert into k values('x', 1, 'p', 1), ('y', 2, 'q', 2);"),
           QStringLiteral("k"));
    AddDesignField(QStringLiteral("e"), QStringLiteral("TEXT"));
    dm->RecreateTable(QStringLiteral("k"), false);
    const QString sql = Ask(QStringLiteral("select sql from sqlite_master where name = 'k'"));
    // The stored CREATE text must not name the engine's automatic indexes.
    EXPECT_FALSE(sql.contains(QLatin1String("sqlite_"))) << sql.toStdString();
    EXPECT_EQ(Ask(QStringLiteral("select group_concat(name) from (select name from "
                                 "pragma_table_info('k') where pk > 0 order by pk)")),
              QStringLiteral("a,b"));
    // Rejected as a duplicate of the primary key ('x', 1).
    EXPECT_NE(Run(QStringLiteral("insert into k values('x', 1, 'z', 1, null)")), QString());
    // Rejected by the check d > 0.
    EXPECT_NE(Run(QStringLiteral("insert into k values('z', 1, 'z2', 0, null)")), QString());
    // Rejected because c = 'p' is already used.
    EXPECT_NE(Run(QStringLiteral("insert into k values('z', 9, 'p', 1, null)")), QString());
    // Rejected by unique(b, c), since (2, 'q') is already present.
    EXPECT_NE(Run(QStringLiteral("insert into k values('z', 2, 'q', 1, null)")), QString());
    // Passes every rule, so k holds three rows.
    EXPECT_EQ(Run(QStringLiteral("insert into k values('z', 3, 'r', 1, null)")), QString());
    EXPECT_EQ(Ask(QStringLiteral("select count(*) from k")), QStringLiteral("3"));
}

TEST_F(DesignDDL, ANewTableGetsItsIndexesAndTriggers) {
    OpenSchema(QStringLiteral("create table log(x);"));
    AddDesignField(QStringLiteral("a"), QStringLiteral("INTEGER"));
    AddDesignField(QStringLiteral("b"), QStringLiteral("TEXT"));
    // A plain index n_b on b.
    AddDesignIndex(QStringLiteral("n_b"), QString(), {"b"});
    AddDesignTrigger(dm->tblTableTriggers, QStringLiteral("n_tr"),
                     QStringLiteral("CREATE TRIGGER n_tr AFTER INSERT ON [%s] BEGIN insert into "
                                    "log values(new.b); END"));
    dm->CreateTable(QStringLiteral("n"), false);
    EXPECT_EQ(Ask(QStringLiteral("select type || ' ' || name from sqlite_master where tbl_name "
                                 "= 'n' order by name")),
              QStringLiteral("table n\nindex n_b\ntrigger n_tr"));
    EXPECT_EQ(Run(QStringLiteral("insert into n values(1, 'q')")), QString());
    EXPECT_EQ(Ask(QStringLiteral("select x from log")), QStringLiteral("q"));

    // Module arguments are typed text too.
    EXPECT_PRED2(Has, Refusal([&] {
                     // The text would close the argument list and drop log; it is refused before
                     // anything runs.
                     dm->CreateVirtualTable(QStringLiteral("v"), QStringLiteral("fts4"),
                                            QStringLiteral("a); drop table log; --"));
                 }),
                 "more than one statement");
    // log is still there and v was never created.
    EXPECT_EQ(Ask(QStringLiteral("select count(*) from sqlite_master where name in ('log', "
                                 "'v')")),
              QStringLiteral("1"));
}

TEST_F(DesignDDL, TheFillReadsColumnsKeysAndTriggersAsStored) {
    Design(QStringLiteral("create table t(id integer primary key, a text not null default "
                          "'it''s', b int references t(id) on delete cascade);"
                          "create table log(x);"
                          "create trigger tr after insert on t begin insert into log "
                          "values(new.a); end;"
                          "create view v as select a from t;"
                          "create trigger vt instead of insert on v begin select 1; end;"),
           QStringLiteral("t"));
    // Three columns are read: id, a and b.
    EXPECT_EQ(Rows(QStringLiteral("Fields")).size(), 3);
    // The default is kept as SQL text, quotes and doubled quote included.
    EXPECT_EQ(Value(QStringLiteral("select DefaultValue from Fields where Name = 'a'")),
              QStringLiteral("'it''s'"));
    // Not null is stored as -1.
    EXPECT_EQ(Value(QStringLiteral("select \"Not Null\" from Fields where Name = 'a'")),
              QStringLiteral("-1"));
    // b is the third column; an untouched column has equal old and new positions.
    EXPECT_EQ(Value(QStringLiteral("select OldPosition || '/' || Position from Fields where "
                                   "Name = 'b'")),
              QStringLiteral("2/2"));
    EXPECT_EQ(Value(QStringLiteral("select \"Parent Table\" || ' ' || \"Child Key\" || ' ' || "
                                   "\"On Delete\" from ForeignKeys")),
              QStringLiteral("t b cascade"));
    // The table's name in the trigger is replaced by [%s]; the rest keeps its typed case.
    EXPECT_EQ(Value(QStringLiteral("select Name || ': ' || SQL from TableTriggers")),
              QStringLiteral("tr: CREATE TRIGGER tr after insert on [%s] begin insert into log "
                             "values(new.a); end"));
    EXPECT_EQ(dm->FDesignedColumns, (QStringList{"id", "a", "b"}));

    SetCurrent(QStringLiteral("v"));
    // A view's triggers keep the view's name as written.
    FillViewDesign(*dm, *dynamic_cast<TBaseViewInfo*>(currentItem));
    EXPECT_EQ(Value(QStringLiteral("select Name || ': ' || SQL from ViewTriggers")),
              QStringLiteral("vt: CREATE TRIGGER vt instead of insert on v begin select 1; end"));
}

// A design read again (the same table selected once more, the refresh after an apply) holds each
// index's columns once: an index made again from it is the index it was.
TEST_F(DesignDDL, AFillReadAgainHoldsEachIndexsColumnsOnce) {
    Design(QStringLiteral("create table t(a, b, c); create index t_a on t(a);"
                          "create index t_bc on t(b, c); create index t_cb on t(c desc, b);"),
           QStringLiteral("t"));
    // IndexFields rows in insertion order, each as index.column.
    const QString columns = QStringLiteral("select group_concat(IndexName || '.' || FieldName, "
                                           "' ') from (select * from IndexFields order by rowid)");
    const QString once = Value(columns);
    // Each index's columns appear once and in key order; t_cb lists c before b.
    EXPECT_EQ(once, QStringLiteral("t_a.a t_bc.b t_bc.c t_cb.c t_cb.b"));
    const QString indexes = Ask(QStringLiteral("select sql from sqlite_master where type = "
                                               "'index' order by name"));
    // Reading the design a second time must not append the columns again.
    Fill();
    EXPECT_EQ(Value(columns), once);
    // The indexes made again from the design have their columns in the same order.
    dm->RecreateIndexes(QStringLiteral("t"));
    EXPECT_EQ(Ask(QStringLiteral("select group_concat(name) from pragma_index_info('t_bc')")),
              QStringLiteral("b,c"));
    EXPECT_EQ(Ask(QStringLiteral("select group_concat(name) from pragma_index_info('t_cb')")),
              QStringLiteral("c,b"));
}

TEST_F(DesignDDL, RowIdsAndTheAutoincrementSequenceCarryOver) {
    // The sequence for t has reached 5 even though row 5 is deleted; r's rowids 7 and 9 are not
    // stored in any column.
    Design(QStringLiteral("create table t(id integer primary key autoincrement, v);"
                          "insert into t values(1, 'a'), (5, 'b'); delete from t where id = 5;"
                          "create table r(v); insert into r(rowid, v) values(7, 'x'), (9, 'y');"),
           QStringLiteral("t"));
    AddDesignField(QStringLiteral("n"), QStringLiteral("TEXT"));
    dm->RecreateTable(QStringLiteral("t"), false);
    Run(QStringLiteral("insert into t(v) values('c')"));
    // The new row gets 6, one past the carried sequence value of 5, not 2.
    EXPECT_EQ(Ask(QStringLiteral("select id from t order by id")), QStringLiteral("1\n6"));

    SetCurrent(QStringLiteral("r"));
    Fill();
    AddDesignField(QStringLiteral("n"), QStringLiteral("TEXT"));
    dm->RecreateTable(QStringLiteral("r"), false);
    // Rowids carry over even without an integer primary key.
    EXPECT_EQ(Ask(QStringLiteral("select rowid, v from r order by rowid")),
              QStringLiteral("7|x\n9|y"));
}

TEST_F(DesignDDL, TypedTextRunsAsOneStatement) {
    Design(QStringLiteral("create table t(a, b); insert into t values(1, 2);"),
           QStringLiteral("t"));
    const QByteArray bytes = FileBytes();
    // A check expression that closes the table's definition and adds a delete and a create.
    dm->tblCheckConstraints->Append();
    dm->tblCheckConstraints->FieldByName("Expression")
        ->SetAsString(QStringLiteral("1)); delete from t; create table z(q"));
    dm->tblCheckConstraints->Post();
    // The whole CREATE statement must be a single statement, so it is refused.
    EXPECT_PRED2(Has, Refusal([&] { dm->RecreateTable(QStringLiteral("t"), false); }),
                 "more than one statement");
    EXPECT_EQ(FileBytes(), bytes);
    // t keeps its row, and the file is unchanged.
    EXPECT_EQ(Ask(QStringLiteral("select count(*) from t")), QStringLiteral("1"));
}

// The design has only column a: index i names gone, and trigger tr's UPDATE OF list names A and
// other.
TEST_F(DesignDDL, ConsistencyCheckListsEveryMissingColumnOnce) {
    AddDesignField(QStringLiteral("a"), QStringLiteral("INT"));
    AddDesignIndex(QStringLiteral("i"), QString(), {"gone"});
    AddDesignTrigger(dm->tblTableTriggers, QStringLiteral("tr"),
                     QStringLiteral("CREATE TRIGGER tr AFTER UPDATE OF A, other ON [%s] BEGIN "
                                    "select 1; END"));
    // A is accepted for a, so only gone and other are reported, each once, joined with CR LF.
    EXPECT_EQ(Refusal([&] { dm->CheckTableConsistency(QStringLiteral("t")); }),
              QStringLiteral("Field [gone] referenced by index [i] does not exist\r\n"
                             "Field [other] referenced by trigger [tr] does not exist"));
}

// Builds a design with a and b referenced in every kind of list, then renames a to b.
TEST_F(DesignDDL, RenameReferencesReachesIndexesConstraintsKeysAndUpdateOfLists) {
    AddDesignField(QStringLiteral("b"), QStringLiteral("INTEGER"));
    AddDesignField(QStringLiteral("c"), QStringLiteral("TEXT"));
    // The index column A matches a without regard to case.
    AddDesignIndex(QStringLiteral("i1"), QString(), {"c", "A"});
    AddDesignIndex(QStringLiteral("i2"), QStringLiteral("Unique"), {"a"});
    // Bracketed names in a unique list are matched too.
    AddDesignUnique(QStringLiteral("[a], [c]"));
    AddDesignUnique(QStringLiteral("c, [d e]"));
    AddDesignForeignKey(QStringLiteral("p"), QStringLiteral("x, a"), QStringLiteral("k1, k2"));
    AddDesignTrigger(dm->tblTableTriggers, QStringLiteral("t1"),
                     QStringLiteral("CREATE TRIGGER t1 AFTER UPDATE OF a, c ON [%s] BEGIN "
                                    "select 1; END"));
    AddDesignTrigger(dm->tblTableTriggers, QStringLiteral("t2"),
                     QStringLiteral("CREATE TRIGGER t2 AFTER UPDATE OF A ON [%s] BEGIN "
                                    "select 1; END"));

    // Renames every reference to a in the design to b.
    dm->RenameReferences(QStringLiteral("a"), QStringLiteral("b"));

    QStringList columns;
    dm->memDB->GetValues(QStringLiteral("select FieldName from IndexFields order by rowid"),
                         columns);
    // i1 becomes c, b and i2 becomes b.
    EXPECT_EQ(columns, (QStringList{"c", "b", "b"}));
    QStringList uniques;
    dm->memDB->GetValues(QStringLiteral("select Fields from UniqueConstraints order by rowid"),
                         uniques);
    // "[a], [c]" is written out again as "b, c"; a list without a stays as typed.
    EXPECT_EQ(uniques, (QStringList{"b, c", "c, [d e]"}));
    EXPECT_EQ(Value(QStringLiteral("select \"Child Key\" from ForeignKeys")),
              QStringLiteral("x, b"));
    // The parent key names the other table's columns and is left alone.
    EXPECT_EQ(Value(QStringLiteral("select \"Parent Key\" from ForeignKeys")),
              QStringLiteral("k1, k2"));
    TTriggerRec first, second;
    GetTriggerRec(Value(QStringLiteral("select SQL from TableTriggers where Name = 't1'")), first);
    GetTriggerRec(Value(QStringLiteral("select SQL from TableTriggers where Name = 't2'")), second);
    // t1's UPDATE OF list takes the new name.
    EXPECT_EQ(first.Fields, (QStringList{"b", "c"}));
    // The UPDATE OF match is exact: A stays, and is left for the consistency check to report.
    EXPECT_EQ(second.Fields, (QStringList{"A"}));
    // t2's text is not rewritten either.
    EXPECT_EQ(Value(QStringLiteral("select SQL from TableTriggers where Name = 't2'")),
              QStringLiteral("CREATE TRIGGER t2 AFTER UPDATE OF A ON [%s] BEGIN select 1; END"));
}

} // namespace
