// Applying a table, view or virtual-table design to a real database file through the window's
// commands: which operations run, the savepoint around them, foreign-key enforcement switched
// off and back, the lost-rows question, refusals that change nothing, a busy commit and Stop.
// The rules themselves are tested without a window in tests/designers.

#include "app/MainTestSupport.h"
#include "app/UserDriver.h"

#include "app/MainActions.h"
#include "app/areas/DatabasesArea.h"
#include "app/areas/DesignApplyArea.h"
#include "app/areas/SelectionArea.h"
#include "designers/UDMKestrane.h"
#include "designers/UDesignApply.h"
#include "designers/UDesignFill.h"
#include "designers/UTableRebuild.h"
#include "platform/db/DBCommon.h"
#include "platform/db/Fields.h"
#include "quenta/core/QNRecordSet.h"
#include "quenta/core/QNTable.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"
#include "quenta/sqlite/widgets/QNDBTree.h"

#include <sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

using maintest::MainWindowTest;
using userdriver::WhenShown;
using Kind = TScriptedPrompter::TKind;

QString Joined(const QList<QStringList>& rows) {
    QStringList lines;
    for (const QStringList& row : rows)
        lines << row.join(QLatin1Char('|'));
    return lines.join(QLatin1Char('\n'));
}

// --- the commands in the window ---

class DesignApply : public MainWindowTest {
protected:
    // Built in SetUp once the window exists, because it is bound to the window and its design
    // links. Its callbacks capture this, so it must not outlive the fixture.
    std::unique_ptr<TDesignStandIn> design;

public: // the case tables' steps use the helpers
    // The base SetUp runs first. dm is registered with SetDMKestrane before the window is created
    // and before dm is initialised. TearDown unregisters it only after the base teardown.
    void SetUp() override {
        MainWindowTest::SetUp();
        SetDMKestrane(&dm);
        // Every error the window reports ends up as one entry in Errors, which is how the tests
        // count failures. An Exception gives its message(), any other std::exception gives its
        // what(). An exception of neither kind matches no catch clause and is rethrown out of the
        // handler.
        SetApplicationExceptionHandler([this](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const Exception& e) {
                Errors << e.message();
            } catch (const std::exception& e) {
                Errors << QString::fromUtf8(e.what());
            }
        });
        Create();
        dm.Initialize();
        // The design pages, as far as the commands see them.
        design = std::make_unique<TDesignStandIn>(*window, window->Links().Design);
        TDesignStandIn& seams = *design;
        // The lambda returns page by value, so each time a command reads the page state it gets a
        // copy of the fixture's page as it is at that moment. Tests can therefore change page
        // between commands.
        seams.OnDesignPageState = [this] { return page; };
        // Each end-of-creation callback clears its own creating flag on the fixture's page and
        // records which kind ended in Ended, so the tests can check that it ran exactly once.
        seams.OnEndCreatingTable = [this] {
            page.CreatingTable = false;
            Ended << QStringLiteral("table");
        };
        seams.OnEndCreatingView = [this] {
            page.CreatingView = false;
            Ended << QStringLiteral("view");
        };
        seams.OnEndCreatingVirtualTable = [this] {
            page.CreatingVirtualTable = false;
            Ended << QStringLiteral("virtual table");
        };
        // Both kinds of grid report into the same list. The edge-case test expects {false, true}:
        // detached for the apply and attached again afterwards.
        seams.OnAttachTableDesignGrids = [this](bool attach) { Attached << attach; };
        seams.OnAttachViewDesignGrids = [this](bool attach) { Attached << attach; };
    }
    // Destroys the window's form first. It then empties the global metadata list by deleting
    // whatever database sits at index 0 until the count reaches zero, so no open database leaks
    // into the next test.
    void TearDown() override {
        if (window)
            window->FormDestroy();
        TMetaList& list = GlobalData().MetaList();
        while (list.GetMetadataCount() > 0)
            list.DeleteDatabase(list.GetDatabase(0)->AliasName());
        SetApplicationExceptionHandler(nullptr);
        MainWindowTest::TearDown();
        SetDMKestrane(nullptr);
    }

    // The counter is incremented before use, so files are named d1.db3, d2.db3 and so on. A test
    // that calls Open once per case therefore starts each case on a new file. The opened database
    // is then selected in the tree and the selection refreshed.
    void Open(const QString& script) {
        file = data.file(QStringLiteral("d%1.db3").arg(++opened));
        testsupport::createDatabase(file, script);
        database = window->DatabasesArea().OpenDatabase(file);
        alias = database->AliasName();
        window->tvDatabases()->SelectDatabase(alias);
        window->SelectionArea().RefreshAll();
    }
    // The table selected in the tree and its design read, as the Design page does.
    void Design(const QString& table) {
        // An ASSERT inside a void helper only returns from the helper; the calling test carries
        // on, so later checks may still report.
        ASSERT_TRUE(window->tvDatabases()->SelectObject(alias, table)) << table.toStdString();
        TBaseTableInfo* info = GlobalData().CurrentTableInfo();
        ASSERT_NE(info, nullptr);
        // Fills dm from the selected table's info. The page is then reset to a default state that
        // names only this table, and the modified flags are all cleared.
        FillTableDesign(dm, *info, *database);
        page = TDesignPageState();
        page.TableName = table;
        Flags(false, false, false);
    }
    void Flags(bool fields, bool indexes, bool triggers) {
        // The overall flag is the OR of the three parts, so Flags(false, false, false) marks the
        // design as unmodified.
        dm.FTableDesignModified = fields || indexes || triggers;
        dm.FFieldsModified = fields;
        dm.FIndexesModified = indexes;
        dm.FTableTriggersModified = triggers;
    }
    // Appends one TEXT column to the design's fields. Its Position is taken from the fields
    // table's record count, which places it after the columns already read.
    void AddField(const QString& name) {
        TQNTable* t = dm.tblFields;
        t->Append();
        t->FieldByName(QStringLiteral("Name"))->SetAsString(name);
        t->FieldByName(QStringLiteral("DeclaredType"))->SetAsString(QStringLiteral("TEXT"));
        t->FieldByName(QStringLiteral("Type"))->SetAsString(QStringLiteral("TEXT"));
        t->FieldByName(QStringLiteral("Position"))->SetAsLargeInt(t->RecordCount() + 1);
        t->Post();
    }
    void RenameField(const QString& from, const QString& to) {
        // The column is found by its old name, so a rename chain (qty to tmp, note to qty, tmp to
        // note) works one step at a time. RenameReferences then carries the new name into the
        // design's other tables.
        ASSERT_TRUE(dm.tblFields->Locate(QStringLiteral("Name"), Variant(from), {}));
        dm.tblFields->Edit();
        dm.tblFields->FieldByName(QStringLiteral("Name"))->SetAsString(to);
        dm.tblFields->Post();
        dm.RenameReferences(from, to);
    }
    // The column leaves the design, and the index that holds it.
    void DeleteField(const QString& name, const QString& index) {
        // Both the column and its index must exist in the design. The index row is deleted as well
        // so that the design does not name a column it no longer has.
        ASSERT_TRUE(dm.tblFields->Locate(QStringLiteral("Name"), Variant(name), {}));
        dm.tblFields->Delete();
        ASSERT_TRUE(dm.tblIndexes->Locate(QStringLiteral("Name"), Variant(index), {}));
        dm.tblIndexes->Delete();
    }
    // A design index is one row in Indexes plus one row per column in IndexFields, linked by the
    // index name. Here the index has a single column.
    void AddIndex(const QString& name, const QString& column) {
        dm.tblIndexes->Append();
        dm.tblIndexes->FieldByName(QStringLiteral("Name"))->SetAsString(name);
        dm.tblIndexes->FieldByName(QStringLiteral("Type"))->SetAsString(QStringLiteral("Index"));
        dm.tblIndexes->Post();
        dm.tblIndexFields->Append();
        dm.tblIndexFields->FieldByName(QStringLiteral("IndexName"))->SetAsString(name);
        dm.tblIndexFields->FieldByName(QStringLiteral("FieldName"))->SetAsString(column);
        dm.tblIndexFields->Post();
    }
    // Fields holds the column list as text, and the conflict clause is given as a word such as
    // IGNORE.
    void AddUnique(const QString& fields, const QString& onConflict) {
        dm.tblUniqueConstraints->Append();
        dm.tblUniqueConstraints->FieldByName(QStringLiteral("Fields"))->SetAsString(fields);
        dm.tblUniqueConstraints->FieldByName(QStringLiteral("On Conflict"))
            ->SetAsString(onConflict);
        dm.tblUniqueConstraints->Post();
    }
    // The trigger is given as its complete CREATE TRIGGER text and marked as not temporary.
    void AddTrigger(const QString& name, const QString& sql) {
        dm.tblTableTriggers->Append();
        dm.tblTableTriggers->FieldByName(QStringLiteral("Name"))->SetAsString(name);
        dm.tblTableTriggers->FieldByName(QStringLiteral("SQL"))->SetAsString(sql);
        dm.tblTableTriggers->FieldByName(QStringLiteral("IsTemporary"))->SetAsBoolean(false);
        dm.tblTableTriggers->Post();
    }
    // Calls the table command's handler directly, as the Apply action would, and returns once it
    // has run.
    void Apply() { window->DesignApply().acApplyTableDesignExecute(); }
    // The window shown and the work it keeps for after its first paint (which sets the design
    // tables up afresh) done, so that none of it runs inside an apply.
    void ShowWindow() {
        // The polling checks RunAfterFirstPaint with an empty task until it returns false; only
        // then does the test go on.
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY(!window->RunAfterFirstPaint(window.get(), [] {}));
        // That work is queued by the first paint: a call queued after it runs after it.
        const auto started = std::make_shared<bool>(false);
        QMetaObject::invokeMethod(
            window.get(), [started] { *started = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(*started);
    }

    // A single value comes back bare, for example "1". Several columns are joined with '|' and
    // several rows with newlines.
    QString Ask(const QString& sql) { return Joined(SchemaRows(*database, sql)); }
    // Every object's SQL (all databases of the connection) and every table's rows.
    QString Everything() {
        // Covers the main schema and the temp schema: every object's type, name and SQL, then
        // every user table's rows. Tables that have a rowid are dumped with it, so a rebuild that
        // renumbered rows would show up. WITHOUT ROWID tables are ordered by their first column.
        // The parts are separated by "\n--\n".
        QStringList parts;
        for (const QString& schema : {QStringLiteral("main"), QStringLiteral("temp")}) {
            const QString master = schema == QLatin1String("temp")
                                       ? QStringLiteral("temp.sqlite_master")
                                       : QStringLiteral("main.sqlite_master");
            parts << Ask(QStringLiteral("select type, name, sql from ") + master +
                         QStringLiteral(" order by type, name"));
            for (const QStringList& table :
                 SchemaRows(*database, QStringLiteral("select name from ") + master +
                                           QStringLiteral(" where type = 'table' and name not "
                                                          "like 'sqlite_%' order by name"))) {
                // The name is qualified with its schema and quoted, so temp tables and odd names
                // are read from the right place.
                const QString name = TObjectName(schema, table.value(0)).Quoted();
                const bool rowid =
                    Ask(QStringLiteral("select wr from pragma_table_list where schema = '") +
                        schema + QStringLiteral("' and name = ") + QuotedSQLStr(table.value(0))) ==
                    QLatin1String("0");
                parts << Ask(rowid ? QStringLiteral("select rowid, * from ") + name +
                                         QStringLiteral(" order by rowid")
                                   : QStringLiteral("select * from ") + name +
                                         QStringLiteral(" order by 1"));
            }
        }
        return parts.join(QStringLiteral("\n--\n"));
    }
    // The text of the status bar's first panel, where the apply reports "Ready!" or that it was
    // stopped.
    QString Status() { return window->StatusPanel(0)->text(); }
    QString LastMessage() {
        for (qsizetype i = prompter.Calls().size() - 1; i >= 0; --i)
            if (prompter.Calls().at(i).Kind == Kind::Message)
                return prompter.Calls().at(i).Text;
        return QStringLiteral("<none>");
    }

    // The design module the helpers fill and the commands apply. It stays registered for the whole
    // test.
    TdmKestrane dm;
    TDesignPageState page;
    QString file, alias;
    TQNSQLiteDatabase* database = nullptr;
    // Errors collects each error's text from the handler. Ended records which creations were
    // ended, in the order they ended.
    QStringList Errors, Ended;
    QList<bool> Attached;
    // Numbers the database files Open creates.
    int opened = 0;
};

// p has 20 rows. a takes the values 'a0' to 'a4' (i % 5) and b is 'b' || i, so the rows summary
// reads "20|a4|20". c references p with ON DELETE CASCADE and holds 2 rows. e references p and
// holds none. The view v and the trigger both read p.a.
const char* const Shop = R"(
create table p(id integer primary key, a text, b text);
with recursive n(i) as (select 1 union all select i + 1 from n where i < 20)
  insert into p select i, 'a' || (i % 5), 'b' || i from n;
create index p_a on p(a);
create table log(x);
create trigger p_ins after insert on p begin insert into log values (new.a); end;
create view v as select id, a from p;
create table c(pid integer references p(id) on delete cascade, w);
create table e(pid integer references p(id), w);
insert into c values (1, 'c1'), (2, 'c2');
)";

TEST_F(DesignApply, EdgeCasesEndAsTheSchemaAndRowsShow) {
    struct TCase {
        const char* Name;
        std::function<void(DesignApply&)> Before; // on the connection, the design read
        std::function<void(DesignApply&)> Change; // of the design
        std::optional<TModalResult> Answer;       // to the lost-rows question
        // Afterwards: p's SQL and rows (id|a|b or as the design made them) and its root page
        // unchanged (not rebuilt).
        const char* Columns;
        const char* Rows;
        // A rebuild creates a new table, so the root page changes. An index-only change or an
        // undone apply keeps the old root page.
        bool SameRootPage;
        const char* Error; // part of the error shown, or empty
        // Whether the connection is still inside a transaction after the apply.
        bool InTransaction;
    };
    const TCase cases[] = {
        {"only a changed index runs no CREATE TABLE",
         {},
         [](DesignApply& t) {
             // An added index with only the index flag set: the table keeps its root page and all
             // 20 rows.
             t.AddIndex(QStringLiteral("p_b"), QStringLiteral("b"));
             t.Flags(false, true, false);
         },
         {},
         "id,a,b",
         "20|a4|20",
         true,
         "",
         false},
        {"a rebuild inside the user's transaction leaves it open",
         [](DesignApply& t) {
             t.database->Execute(QStringLiteral("pragma foreign_keys = off"));
             t.database->BeginTransaction();
             t.database->Execute(QStringLiteral("insert into log values ('user')"));
         },
         [](DesignApply& t) {
             t.AddField(QStringLiteral("d"));
             t.Flags(true, false, false);
         },
         {},
         "id,a,b,d",
         "20|a4|20",
         false,
         "",
         true},
        {"a failed rebuild inside the user's transaction undoes only itself",
         [](DesignApply& t) {
             // Same setup as the previous case, but this rebuild fails. The table and the user's
             // row must both survive, and the transaction must remain open.
             t.database->Execute(QStringLiteral("pragma foreign_keys = off"));
             t.database->BeginTransaction();
             t.database->Execute(QStringLiteral("insert into log values ('user')"));
         },
         [](DesignApply& t) {
             t.AddField(QStringLiteral("d"));
             // The view and the trigger read the column: refused after the rebuild.
             t.DeleteField(QStringLiteral("a"), QStringLiteral("p_a"));
             t.Flags(true, false, false);
         },
         {},
         "id,a,b",
         "20|a4|20",
         true,
         "no longer works",
         true},
        {"a failed rebuild outside a transaction leaves none open",
         {},
         [](DesignApply& t) {
             // Deleting a column that the view and the trigger read fails with no transaction
             // open. Afterwards no transaction is left open.
             t.DeleteField(QStringLiteral("a"), QStringLiteral("p_a"));
             t.Flags(true, false, false);
         },
         {},
         "id,a,b",
         "20|a4|20",
         true,
         "no longer works",
         false},
        {"referenced with rows, enforced, in a transaction: refused",
         [](DesignApply& t) {
             // Enforcement is on and a transaction is open, so it cannot be switched off for the
             // rebuild. The apply is refused with a message answered by Ok, and nothing changes.
             t.database->BeginTransaction();
             t.database->Execute(QStringLiteral("insert into log values ('user')"));
         },
         [](DesignApply& t) {
             t.AddField(QStringLiteral("d"));
             t.Flags(true, false, false);
         },
         mrOk, "id,a,b", "20|a4|20", true, "", true},
        {"referenced by empty children only, enforced, in a transaction: refused as well",
         [](DesignApply& t) {
             // c is emptied and e already has no rows. The apply is still refused, so the refusal
             // depends on the references themselves, not on child rows.
             t.database->Execute(QStringLiteral("delete from c"));
             t.database->BeginTransaction();
             t.database->Execute(QStringLiteral("insert into log values ('user')"));
         },
         [](DesignApply& t) {
             t.AddField(QStringLiteral("d"));
             t.Flags(true, false, false);
         },
         mrOk, "id,a,b", "20|a4|20", true, "", true},
        {"rows lost and kept on Yes",
         {},
         [](DesignApply& t) {
             // A UNIQUE(a) ON CONFLICT IGNORE keeps only the first row for each distinct a. Ids 1
             // to 5 carry a1, a2, a3, a4, a0, so 20 rows become 5 and the summary is "5|a4|5". Yes
             // keeps the loss, and p is rebuilt.
             t.AddUnique(QStringLiteral("a"), QStringLiteral("IGNORE"));
             t.Flags(true, false, false);
         },
         mrYes,
         "id,a,b",
         "5|a4|5",
         false,
         "",
         false},
        {"rows lost and undone on No",
         {},
         [](DesignApply& t) {
             // The same loss answered with No: the apply is undone, all 20 rows and the root page
             // remain, and the error reports the rollback.
             t.AddUnique(QStringLiteral("a"), QStringLiteral("IGNORE"));
             t.Flags(true, false, false);
         },
         mrNo,
         "id,a,b",
         "20|a4|20",
         true,
         "The changes will be rolled back.",
         false},
    };
    // Each case opens its own fresh copy of Shop, so no case sees another's changes.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Errors.clear();
        Open(QLatin1String(Shop));
        Design(QStringLiteral("p"));
        // The root page is read before the change so the check afterwards can tell whether the
        // table was rebuilt.
        const QString root =
            Ask(QStringLiteral("select rootpage from sqlite_master where name = 'p'"));
        if (c.Before)
            c.Before(*this);
        c.Change(*this);
        // The number of prompts so far. The check below expects exactly one more when an answer
        // was queued, and none otherwise.
        const int asked = int(prompter.Calls().size());
        if (c.Answer)
            prompter.AnswerMessage(*c.Answer);
        Apply();

        // The columns, a summary of the rows and the root page together show whether p changed and
        // how.
        EXPECT_EQ(Ask(QStringLiteral("select group_concat(name) from pragma_table_info('p')")),
                  QLatin1String(c.Columns));
        EXPECT_EQ(Ask(QStringLiteral("select count(*) || '|' || max(a) || '|' || max(id) from p")),
                  QLatin1String(c.Rows));
        EXPECT_EQ(Ask(QStringLiteral("select rootpage from sqlite_master where name = 'p'")) ==
                      root,
                  c.SameRootPage);
        if (*c.Error)
            EXPECT_TRUE(Errors.size() == 1 && Errors.at(0).contains(QLatin1String(c.Error)))
                << Errors.join(QLatin1Char('\n')).toStdString();
        else
            EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
        // The checks that follow hold for every case. The transaction state is as expected, the
        // grids were detached and attached again, and no prompt is left unanswered. In addition,
        // the cursor is restored, Stop is no longer offered and the status reads "Ready!".
        EXPECT_EQ(database->GetInTransaction(), c.InTransaction);
        EXPECT_EQ(Attached, (QList<bool>{false, true}));
        EXPECT_EQ(prompter.Unanswered(), 0);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(window->CanAbort());
        EXPECT_EQ(Status(), QStringLiteral("Ready!"));
        EXPECT_EQ(int(prompter.Calls().size()) - asked, c.Answer ? 1 : 0);
        // Only the two refused cases have names starting with "referenced", and both must show the
        // foreign-key refusal text.
        if (QLatin1String(c.Name).startsWith(QLatin1String("referenced"))) {
            EXPECT_EQ(LastMessage(), ForeignKeyRefusalMessage());
        }
        // The user's own row of the transaction is still there.
        if (c.InTransaction) {
            EXPECT_EQ(Ask(QStringLiteral("select count(*) from log where x = 'user'")),
                      QStringLiteral("1"));
        }
        // The children and dependants work as before.
        EXPECT_EQ(Ask(QStringLiteral("pragma foreign_key_check")), QString());
        // The view must still read p: it returns as many rows as p holds.
        EXPECT_EQ(Ask(QStringLiteral("select count(*) from v")),
                  Ask(QStringLiteral("select count(*) from p")));
        // Ends a user transaction the case left open, so the database is not left mid-transaction.
        if (database->GetInTransaction())
            database->Rollback();
        // The attach records are checked per case, so the list is cleared before the next case.
        Attached.clear();
    }
}

TEST_F(DesignApply, EnforcementIsOffDuringTheApplyAndOnAfterwardsAlsoAfterAFailure) {
    Open(QLatin1String(Shop));
    QStringList during;
    // Each progress step reads the enforcement setting as it stands during the apply. Every
    // reading must be "0".
    dm.FOnProgress = [&](QObject*, const QString&) {
        during << SchemaValue(*database, QStringLiteral("pragma foreign_keys"));
    };
    // Both passes use the same file. The succeeding pass adds a column d; the failing pass adds a
    // column named "a", which p already has.
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "failing" : "succeeding");
        during.clear();
        Errors.clear();
        Design(QStringLiteral("p"));
        AddField(QLatin1String(fail ? "a" : "d")); // a second column "a" fails
        Flags(true, false, false);
        Apply();
        EXPECT_EQ(Errors.size(), fail ? 1 : 0);
        ASSERT_FALSE(during.isEmpty());
        // Compares the readings with a string of as many '0' characters as there were readings, so
        // a single "1" anywhere fails the check.
        EXPECT_EQ(during.join(QString()), QString(during.size(), QLatin1Char('0')));
        EXPECT_EQ(Ask(QStringLiteral("pragma foreign_keys")), QStringLiteral("1"));
        EXPECT_FALSE(database->GetInTransaction());
        // The rebuilt parent keeps its children: rows and enforcement.
        EXPECT_EQ(Ask(QStringLiteral("select count(*) from c")), QStringLiteral("2"));
        // Enforcement is back on: a child row pointing at a missing parent (id 99) is rejected.
        EXPECT_THROW(database->Execute(QStringLiteral("insert into c values (99, 'x')")),
                     Exception);
        EXPECT_EQ(Ask(QStringLiteral("select sql like '%references p(id)%' from sqlite_master "
                                     "where name = 'c'")),
                  QStringLiteral("1"));
    }
}

// A column read by a trigger's WHEN and body, a view, an index and a check.
const char* const Stock = R"(
create table item(id integer primary key, qty integer check (qty >= 0), note text);
with recursive n(i) as (select 1 union all select i + 1 from n where i < 20)
  insert into item select i, i, 'n' || i from n;
create index item_qty on item(qty);
create table log(x);
create trigger item_upd after update on item when new.qty > 10
  begin insert into log values (new.qty * 100 + old.qty); end;
create view big as select id, qty from item where qty > 15;
)";

// Stock's qty runs from 1 to 20. The view big keeps rows with qty > 15, which is 5 rows. The
// trigger logs new.qty * 100 + old.qty when new.qty > 10.
TEST_F(DesignApply, ARenameFollowsIntoTriggersViewsAndIndexes) {
    struct TCase {
        const char* Name;
        std::function<void(DesignApply&)> Change; // besides the rename
        bool Rebuilt;
        const char* Columns;
    };
    // Only the case that also adds a column rebuilds the table. A rename alone, or a rename plus a
    // new index, keeps the root page.
    const TCase cases[] = {
        {"the rename alone", {}, false, "id,amount,note"},
        {"the rename and a new column", [](DesignApply& t) { t.AddField(QStringLiteral("extra")); },
         true, "id,amount,note,extra"},
        {"the rename and a new index",
         [](DesignApply& t) {
             t.AddIndex(QStringLiteral("item_note"), QStringLiteral("note"));
             t.Flags(true, true, false);
         },
         false, "id,amount,note"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Errors.clear();
        Open(QLatin1String(Stock));
        // The view's rows are read before the rename so they can be compared with the rows after
        // it.
        const QString view = Ask(QStringLiteral("select * from big order by id"));
        const QString root =
            Ask(QStringLiteral("select rootpage from sqlite_master where name = 'item'"));
        Design(QStringLiteral("item"));
        RenameField(QStringLiteral("qty"), QStringLiteral("amount"));
        Flags(true, false, false);
        if (c.Change)
            c.Change(*this);
        Apply();

        EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(Ask(QStringLiteral("select group_concat(name) from pragma_table_info('item')")),
                  QLatin1String(c.Columns));
        // The root page changes only when the table was rebuilt.
        EXPECT_EQ(Ask(QStringLiteral("select rootpage from sqlite_master where name = 'item'")) !=
                      root,
                  c.Rebuilt);
        // Every text names the new column and none the old one.
        EXPECT_EQ(Ask(QStringLiteral("select count(*) from sqlite_master where name in ('item', "
                                     "'item_qty', 'item_upd', 'big') and sql like '%amount%' and "
                                     "replace(sql, 'item_qty', '') not like '%qty%'")),
                  QStringLiteral("4"));
        EXPECT_EQ(Ask(QStringLiteral("select name from pragma_index_info('item_qty')")),
                  QStringLiteral("amount"));
        EXPECT_EQ(Ask(QStringLiteral("select * from big order by id")), view);
        // The trigger's WHEN and body read the renamed column.
        database->Execute(
            QStringLiteral("update item set amount = amount + 1 where id in (3, 12)"));
        EXPECT_EQ(Ask(QStringLiteral("select x from log")), QStringLiteral("1312"));
        // The CHECK now reads amount, so -1 is rejected and the row count stays at 20.
        EXPECT_THROW(database->Execute(QStringLiteral("update item set amount = -1 where id = 1")),
                     Exception);
        EXPECT_EQ(Ask(QStringLiteral("select count(*) from item")), QStringLiteral("20"));
        // legacy_alter_table is off afterwards, and enforcement is on again.
        EXPECT_EQ(Ask(QStringLiteral("pragma legacy_alter_table")), QStringLiteral("0"));
        EXPECT_EQ(Ask(QStringLiteral("pragma foreign_keys")), QStringLiteral("1"));
        EXPECT_FALSE(database->GetInTransaction());
        EXPECT_EQ(Status(), QStringLiteral("Ready!"));
    }
}

TEST_F(DesignApply, RenamesThatSwapNamesAndAUserSettingOfLegacyAlterTable) {
    Open(QLatin1String(Stock));
    // The user turns legacy renaming on before applying; the last check expects that setting to be
    // back afterwards.
    database->Execute(QStringLiteral("pragma legacy_alter_table = on"));
    Design(QStringLiteral("item"));
    // Names are swapped through tmp. In the end note holds the old qty values and qty holds the
    // old note texts, so row 7 reads 7 and 'n7', giving "7n7".
    RenameField(QStringLiteral("qty"), QStringLiteral("tmp"));
    RenameField(QStringLiteral("note"), QStringLiteral("qty"));
    RenameField(QStringLiteral("tmp"), QStringLiteral("note"));
    Flags(true, false, false);
    Apply();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Ask(QStringLiteral("select group_concat(name) from pragma_table_info('item')")),
              QStringLiteral("id,note,qty"));
    EXPECT_EQ(Ask(QStringLiteral("select note || qty from item where id = 7")),
              QStringLiteral("7n7"));
    // The index, and the view's filter (5 rows), follow the data to the column now named note.
    EXPECT_EQ(Ask(QStringLiteral("select name from pragma_index_info('item_qty')")),
              QStringLiteral("note"));
    EXPECT_EQ(Ask(QStringLiteral("select count(*) from big")), QStringLiteral("5"));
    // The user's setting is as it was.
    EXPECT_EQ(Ask(QStringLiteral("pragma legacy_alter_table")), QStringLiteral("1"));
}

// Tables referenced as a music shop's are: a track by invoice lines and playlist entries.
const char* const Music = R"(
create table Genre(GenreId integer primary key, Name nvarchar(120));
create table Track(TrackId integer primary key, Name nvarchar(200) not null,
  GenreId integer references Genre(GenreId), UnitPrice numeric(10, 2) not null);
create table Invoice(InvoiceId integer primary key, Total numeric(10, 2) not null);
create table InvoiceLine(InvoiceLineId integer primary key,
  InvoiceId integer not null references Invoice(InvoiceId),
  TrackId integer not null references Track(TrackId), UnitPrice numeric(10, 2) not null,
  Quantity integer not null);
create table Playlist(PlaylistId integer primary key, Name nvarchar(120));
create table PlaylistTrack(PlaylistId integer not null references Playlist(PlaylistId),
  TrackId integer not null references Track(TrackId),
  constraint PK_PlaylistTrack primary key (PlaylistId, TrackId));
create index IFK_InvoiceLineTrackId on InvoiceLine(TrackId);
create table TrackLog(TrackId integer, Name text);
create trigger TrackRenamed after update of Name on Track when new.Name <> old.Name
  begin insert into TrackLog values (new.TrackId, new.Name); end;
create view TrackSales as select t.Name, sum(l.Quantity) as Sold from Track t
  join InvoiceLine l on l.TrackId = t.TrackId group by t.TrackId;
insert into Genre values (1, 'Rock'), (2, 'Jazz');
with recursive n(i) as (select 1 union all select i + 1 from n where i < 30)
  insert into Track select i, 'Track ' || i, 1 + i % 2, 0.99 from n;
insert into Invoice values (1, 3.96), (2, 1.98);
insert into InvoiceLine values (1, 1, 3, 0.99, 2), (2, 1, 5, 0.99, 2), (3, 2, 3, 0.99, 2);
insert into Playlist values (1, 'Music');
insert into PlaylistTrack select 1, TrackId from Track where TrackId % 3 = 0;
)";

// Renames a column of a parent table that two child tables reference, with enforcement on. The
// column renamed is not the one the children refer to.
TEST_F(DesignApply, AReferencedParentsColumnIsRenamedWithForeignKeysOn) {
    Open(QLatin1String(Music));
    ASSERT_EQ(Ask(QStringLiteral("pragma foreign_keys")), QStringLiteral("1"));
    // The children's SQL is kept so the test can show it was not rewritten.
    const QString children = Ask(QStringLiteral(
        "select name, sql from sqlite_master where name in ('InvoiceLine', 'PlaylistTrack') "
        "order by name"));
    const QString rows = Ask(QStringLiteral("select * from Track order by TrackId"));
    const QString sales = Ask(QStringLiteral("select * from TrackSales order by 1"));
    Design(QStringLiteral("Track"));
    RenameField(QStringLiteral("Name"), QStringLiteral("Title"));
    Flags(true, false, false);
    Apply();

    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(LastMessage(), QStringLiteral("<none>"));
    EXPECT_EQ(Ask(QStringLiteral("select group_concat(name) from pragma_table_info('Track')")),
              QStringLiteral("TrackId,Title,GenreId,UnitPrice"));
    EXPECT_EQ(Ask(QStringLiteral("select * from Track order by TrackId")), rows);
    EXPECT_EQ(Ask(QStringLiteral("select name, sql from sqlite_master where name in "
                                 "('InvoiceLine', 'PlaylistTrack') order by name")),
              children);
    EXPECT_EQ(Ask(QStringLiteral("select count(*) from InvoiceLine")), QStringLiteral("3"));
    // Of track ids 1 to 30, those divisible by 3 are in the playlist, which makes 10 rows.
    EXPECT_EQ(Ask(QStringLiteral("select count(*) from PlaylistTrack")), QStringLiteral("10"));
    EXPECT_EQ(Ask(QStringLiteral("pragma foreign_key_check")), QString());
    EXPECT_EQ(Ask(QStringLiteral("pragma foreign_keys")), QStringLiteral("1"));
    EXPECT_EQ(Ask(QStringLiteral("select * from TrackSales order by 1")), sales);
    // The trigger's UPDATE OF list now names Title, so updating Title logs the row.
    database->Execute(QStringLiteral("update Track set Title = 'Song' where TrackId = 4"));
    EXPECT_EQ(Ask(QStringLiteral("select * from TrackLog")), QStringLiteral("4|Song"));
    // The children's keys are still enforced.
    EXPECT_THROW(database->Execute(QStringLiteral("delete from Track where TrackId = 3")),
                 Exception);
    EXPECT_FALSE(database->GetInTransaction());
}

// Every design table's rows, as the Design page's grids hold them.
QString DesignText(TdmKestrane& module) {
    // Starts with the designed column names, then each design table from the design's in-memory
    // database. Each table is headed by its name and has one '|'-joined line per row. Fields are
    // ordered by Position and the other tables by rowid, so two modules that hold the same design
    // give the same text.
    QStringList parts{module.FDesignedColumns.join(QLatin1Char(','))};
    for (const char* table : {"Fields", "Indexes", "IndexFields", "UniqueConstraints",
                              "CheckConstraints", "ForeignKeys", "TableTriggers"}) {
        const IRecordSetPtr rows = module.memDB->GetRecordSet(
            QStringLiteral("select * from ") + QLatin1String(table) +
            (qstrcmp(table, "Fields") == 0 ? QStringLiteral(" order by Position")
                                           : QStringLiteral(" order by rowid")));
        QStringList lines{QLatin1String(table)};
        for (int i = 0; i < rows->GetRecordCount(); ++i) {
            QStringList values;
            for (int c = 0; c < int(rows->GetNames().size()); ++c)
                values << rows->GetValue(i, c);
            lines << values.join(QLatin1Char('|'));
        }
        parts << lines.join(QLatin1Char('\n'));
    }
    return parts.join(QStringLiteral("\n--\n"));
}

TEST_F(DesignApply, AfterARenameTheDesignIsWhatAFreshReadOfTheTableGives) {
    // The refresh after the engine's rename keeps the design it holds: it must be the table as
    // the file now has it, texts the engine rewrote included.
    const QString nodes = QStringLiteral(
        "create table node(id integer primary key, parent integer references node(id) on delete "
        "cascade, code text not null collate nocase, note text default 'x', unique (code, "
        "parent), check (length(code) > 0));"
        "create index node_parent on node(parent desc, code);"
        "create table log(x);"
        "create trigger node_upd after update of code, note on node when new.code <> old.code "
        "begin insert into log values (new.code || old.parent); end;"
        "create view roots as select id, code from node where parent is null;"
        "insert into node values (1, null, 'a', 'n'), (2, 1, 'b', 'n');");
    // Each case lists one or more renames applied in order. The expected column list is read from
    // the file afterwards.
    struct TCase {
        const char* Name;
        QString Script;
        const char* Table;
        QList<QPair<QString, QString>> Renames;
        const char* Columns;
    };
    // The last case uses a self-referencing table with a unique key. Its new names contain a space
    // and brackets, so they must be quoted wherever they are written.
    const TCase cases[] = {
        {"a column read by a check, an index, a trigger and a view",
         QLatin1String(Stock),
         "item",
         {{QStringLiteral("qty"), QStringLiteral("amount")}},
         "id,amount,note"},
        {"names swapped",
         QLatin1String(Stock),
         "item",
         {{QStringLiteral("qty"), QStringLiteral("tmp")},
          {QStringLiteral("note"), QStringLiteral("qty")},
          {QStringLiteral("tmp"), QStringLiteral("note")}},
         "id,note,qty"},
        {"a column named in an UPDATE OF list",
         QLatin1String(Music),
         "Track",
         {{QStringLiteral("Name"), QStringLiteral("Title")}},
         "TrackId,Title,GenreId,UnitPrice"},
        {"a parent key other tables refer to",
         QLatin1String(Music),
         "Track",
         {{QStringLiteral("TrackId"), QStringLiteral("Id")}},
         "Id,Name,GenreId,UnitPrice"},
        {"a self reference, a unique key and names that need quotes",
         nodes,
         "node",
         {{QStringLiteral("parent"), QStringLiteral("up per")},
          {QStringLiteral("code"), QStringLiteral("Code [2]")}},
         "id,up per,Code [2],note"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Errors.clear();
        Open(c.Script);
        const QString table = QLatin1String(c.Table);
        const QString root =
            Ask(QStringLiteral("select rootpage from sqlite_master where name = ") +
                QuotedSQLStr(table));
        Design(table);
        for (const auto& [from, to] : c.Renames)
            RenameField(from, to);
        Flags(true, false, false);
        Apply();
        ASSERT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
        // The engine renamed; nothing was rebuilt.
        EXPECT_EQ(Ask(QStringLiteral("select rootpage from sqlite_master where name = ") +
                      QuotedSQLStr(table)),
                  root);
        EXPECT_FALSE(dm.FTableDesignModified || dm.FFieldsModified);
        const QString shown = DesignText(dm);
        // After the apply, the fields grid is back on its first record.
        EXPECT_EQ(dm.tblFields->RecNo(), 1);

        // A second, separately initialised module is filled from the current table info. Matching
        // its text shows that the design kept after the rename equals a fresh read of the file.
        TdmKestrane fresh;
        fresh.Initialize();
        TBaseTableInfo* info = GlobalData().CurrentTableInfo();
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->TableName(), table);
        FillTableDesign(fresh, *info, *database);
        EXPECT_EQ(shown.toStdString(), DesignText(fresh).toStdString());
        EXPECT_EQ(Ask(QStringLiteral("select group_concat(name) from pragma_table_info(") +
                      QuotedSQLStr(table) + QLatin1Char(')')),
                  QLatin1String(c.Columns));
        // A later refresh reads the table again and shows the same.
        window->SelectionArea().RefreshAll();
        EXPECT_EQ(DesignText(dm).toStdString(), shown.toStdString());
    }
}

TEST_F(DesignApply, AnUnchangedDesignAppliedLeavesEverySQLAndRowEqual) {
    // k adds AUTOINCREMENT, which creates sqlite_sequence, along with a unique column, a default,
    // a check, a reference and a trigger. The temp table tt adds a collation in the temp schema,
    // which Everything also dumps.
    Open(QLatin1String(Shop) +
         QStringLiteral("create table k(id integer primary key autoincrement, u text unique, "
                        "n int not null default 3 check (n > 0), f references p(id));"
                        "insert into k(u, n, f) values ('x', 1, 1), ('y', 2, null);"
                        "create trigger k_upd after update of u on k begin select 1; end;"));
    database->Execute(QStringLiteral("create temp table tt(a text collate nocase, b)"));
    database->Execute(QStringLiteral("insert into tt values ('A', 1), ('b', 2)"));
    // The current database is refreshed so the temp table, created after Open, is known before the
    // snapshot is taken.
    window->SelectionArea().RefreshCurrentDatabase(alias, QString());
    const QString before = Everything();
    // Each table is applied with all three parts flagged but nothing changed. Every SQL text and
    // every row, rowids included, must match the snapshot. Both flags must be cleared afterwards.
    for (const QString& table : {QStringLiteral("p"), QStringLiteral("k"), QStringLiteral("c")}) {
        SCOPED_TRACE(table.toStdString());
        Design(table);
        Flags(true, true, true);
        Apply();
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(Everything(), before);
        EXPECT_FALSE(dm.FTableDesignModified || dm.FFieldsModified);
        window->SelectionArea().RefreshAll();
    }
}

TEST_F(DesignApply, AReleaseThatFailsWhileAnotherConnectionReadsLeavesNothingOpen) {
    Open(QLatin1String(Shop));
    // A short busy timeout makes the blocked commit fail quickly instead of waiting.
    database->SetBusyTimeout(50);
    sqlite3* reader = nullptr;
    // A second, independent connection to the same file.
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &reader), SQLITE_OK);
    sqlite3_stmt* reading = nullptr;
    // A read in progress holds the file's shared lock: the commit cannot take it over.
    ASSERT_EQ(sqlite3_prepare_v2(reader, "select * from p", -1, &reading, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(reading), SQLITE_ROW);

    const QString before = Everything();
    Design(QStringLiteral("p"));
    AddField(QStringLiteral("d"));
    Flags(true, false, false);
    Apply();
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors.at(0).contains(QLatin1String("locked"), Qt::CaseInsensitive))
        << Errors.at(0).toStdString();
    // After the failed commit, no transaction is left open and enforcement is on again. The design
    // stays marked modified and no creation was ended.
    EXPECT_FALSE(database->GetInTransaction());
    EXPECT_EQ(Ask(QStringLiteral("pragma foreign_keys")), QStringLiteral("1"));
    EXPECT_TRUE(dm.FTableDesignModified);
    EXPECT_TRUE(Ended.isEmpty());
    // Only once the reader has gone can the file be dumped and compared with the snapshot taken
    // before.
    sqlite3_finalize(reading);
    sqlite3_close(reader);
    EXPECT_EQ(Everything(), before);
}

TEST_F(DesignApply, StopInABigRebuildLeavesTheTableAsItWas) {
    // 300,000 rows make the copy long enough for the Stop window to appear.
    Open(QStringLiteral("create table big(id integer primary key, a text, b real);"
                        "with recursive n(i) as (select 1 union all select i + 1 from n where i "
                        "< 300000) insert into big select i, hex(randomblob(8)), i / 7.0 from n;"
                        "create index big_a on big(a);"));
    const QString sum = Ask(QStringLiteral("select count(*), sum(id), max(a), sum(b) from big"));
    const QString schema = Ask(QStringLiteral("select name, sql from sqlite_master order by name"));
    // A delay of 0 lets the Stop window appear immediately.
    window->DesignApply().SetStopWindowDelay(0);
    bool clicked = false;
    bool refusedClose = false;
    // Fires once the Stop window is visible. It first tries to close the main window, which must
    // be refused while the apply runs, then clicks the window's Stop button.
    WhenShown clickStop(
        [this] {
            QWidget* stop = window->DesignApply().StopWindow();
            return stop && stop->isVisible();
        },
        [&] {
            refusedClose = !window->close();
            auto* button = window->DesignApply().StopWindow()->findChild<QPushButton*>(
                QStringLiteral("btnStop"));
            ASSERT_TRUE(button);
            QTest::mouseClick(button, Qt::LeftButton);
            clicked = true;
        });
    Design(QStringLiteral("big"));
    AddField(QStringLiteral("c"));
    Flags(true, false, false);
    Apply();
    EXPECT_TRUE(clickStop.Done() && clicked);
    EXPECT_TRUE(refusedClose);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
    // After a stop there is no error; only the status text reports it. The data, the schema and
    // enforcement are as they were.
    EXPECT_EQ(Status(), QStringLiteral("Applying the design was stopped."));
    EXPECT_EQ(Ask(QStringLiteral("select count(*), sum(id), max(a), sum(b) from big")), sum);
    EXPECT_EQ(Ask(QStringLiteral("select name, sql from sqlite_master order by name")), schema);
    EXPECT_FALSE(database->GetInTransaction());
    EXPECT_EQ(Ask(QStringLiteral("pragma foreign_keys")), QStringLiteral("1"));
    // The Stop window is gone and Stop is no longer offered, while the design stays marked
    // modified.
    EXPECT_EQ(window->DesignApply().StopWindow(), nullptr);
    EXPECT_FALSE(window->CanAbort());
    EXPECT_TRUE(dm.FTableDesignModified);
}

// Stop ends the apply and nothing after it: a statement the connection still has open (as a
// grid keeps one while it reads) does not carry the stop into the next statement run.
TEST_F(DesignApply, AStopDoesNotOutliveTheApply) {
    // 300,000 rows keep the rebuild running long enough to be stopped. The table other gives a
    // separate statement to keep open.
    Open(QStringLiteral("create table big(id integer primary key, a text);"
                        "with recursive n(i) as (select 1 union all select i + 1 from n where i "
                        "< 300000) insert into big select i, hex(randomblob(8)) from n;"
                        "create table other(x); insert into other values (1), (2);"));
    window->DesignApply().SetStopWindowDelay(0);
    WhenShown clickStop(
        [this] {
            QWidget* stop = window->DesignApply().StopWindow();
            return stop && stop->isVisible();
        },
        [this] {
            QTest::mouseClick(window->DesignApply().StopWindow()->findChild<QPushButton*>(
                                  QStringLiteral("btnStop")),
                              Qt::LeftButton);
        });
    sqlite3_stmt* reading = nullptr;
    // The statement is prepared and stepped on the window's own connection, so it stays open
    // throughout the apply and the stop.
    ASSERT_EQ(SQLite3Driver->sqlite3_prepare_v2(database->Handle(), "select x from other", -1,
                                                &reading, nullptr),
              SQLITE_OK);
    ASSERT_EQ(SQLite3Driver->sqlite3_step(reading), SQLITE_ROW);
    Design(QStringLiteral("big"));
    AddField(QStringLiteral("c"));
    Flags(true, false, false);
    Apply();
    EXPECT_TRUE(clickStop.Done());
    EXPECT_EQ(Status(), QStringLiteral("Applying the design was stopped."));
    // Both reads run after the stop and must succeed: the big table keeps all its rows and other
    // still reads 2.
    EXPECT_EQ(Ask(QStringLiteral("select count(*) from big")), QStringLiteral("300000"));
    EXPECT_EQ(Ask(QStringLiteral("select count(*) from other")), QStringLiteral("2"));
    SQLite3Driver->sqlite3_finalize(reading);
}

TEST_F(DesignApply, RefusalsChangeNothing) {
    struct TCase {
        const char* Name;
        const char* Table;
        std::function<void(DesignApply&)> Change;
        const char* Error;
    };
    // Each case is refused: an index on a column the table does not have, a new column on a
    // WITHOUT ROWID table, and a new index on a table that has a partial index. The error must
    // contain the given words.
    const TCase cases[] = {
        {"the design names a column it does not have", "p",
         [](DesignApply& t) {
             t.AddIndex(QStringLiteral("p_x"), QStringLiteral("nothere"));
             t.Flags(false, true, false);
         },
         "does not exist"},
        {"columns of a WITHOUT ROWID table", "w",
         [](DesignApply& t) {
             t.AddField(QStringLiteral("d"));
             t.Flags(true, false, false);
         },
         "WITHOUT ROWID"},
        {"indexes beside a partial index", "pi",
         [](DesignApply& t) {
             t.AddIndex(QStringLiteral("pi_b"), QStringLiteral("b"));
             t.Flags(false, true, false);
         },
         "partial index"},
    };
    // One snapshot serves all cases, because each refusal must leave the file exactly as it found
    // it.
    Open(QLatin1String(Shop) + QStringLiteral("create table w(k text primary key, v) without rowid;"
                                              "insert into w values ('k', 1);"
                                              "create table pi(a, b); insert into pi values (1, 2);"
                                              "create index pi_a on pi(a) where a > 0;"));
    const QString before = Everything();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Errors.clear();
        Design(QLatin1String(c.Table));
        c.Change(*this);
        Apply();
        ASSERT_EQ(Errors.size(), 1);
        EXPECT_TRUE(Errors.at(0).contains(QLatin1String(c.Error))) << Errors.at(0).toStdString();
        EXPECT_EQ(Everything(), before);
        EXPECT_FALSE(database->GetInTransaction());
    }
    // The triggers of a table beyond the design still change.
    Errors.clear();
    // A trigger-only change on the table with the partial index is still applied: the new trigger
    // and the old index both exist.
    Design(QStringLiteral("pi"));
    AddTrigger(QStringLiteral("pi_ins"),
               QStringLiteral("CREATE TRIGGER pi_ins AFTER INSERT ON pi BEGIN SELECT 1; END"));
    Flags(false, false, true);
    Apply();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Ask(QStringLiteral("select count(*) from sqlite_master where name in ('pi_ins', "
                                 "'pi_a')")),
              QStringLiteral("2"));
}

// Check constraints as the design holds them (pasted ones included): one without a name is
// written without CONSTRAINT; one without an expression is refused before anything changes.
TEST_F(DesignApply, ChecksWithoutANameApplyAndWithoutAnExpressionAreRefused) {
    // Covers check constraints with an empty, blank or present name, and with an empty or blank
    // expression.
    struct TCase {
        const char* Name;
        const char* CheckName;
        const char* Expression;
        const char* Error;     // part of the error shown, or empty when applied
        const char* SqlHas;    // part of p's SQL afterwards
        const char* SqlHasNot; // never in p's SQL afterwards
    };
    // A blank name counts as no name, so no CONSTRAINT keyword is written. An error for a check
    // without a name refers to it by number, here 1. A refused case leaves p's original SQL and no
    // CHECK.
    const TCase cases[] = {
        {"an empty name", "", "b <> ''", "", "CHECK(b <> '')", "CONSTRAINT"},
        {"a blank name", "   ", "b <> ''", "", "CHECK(b <> '')", "CONSTRAINT"},
        {"a name", "named", "b <> ''", "", "CONSTRAINT [named] CHECK(b <> '')", "[]"},
        {"an empty expression", "named", "", "Check constraint [named] has no expression",
         "p(id integer primary key, a text, b text)", "CHECK"},
        {"a blank expression without a name", "", " \n ", "Check constraint 1 has no expression",
         "p(id integer primary key, a text, b text)", "CHECK"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Errors.clear();
        Open(QLatin1String(Shop));
        const QString before = Everything();
        Design(QStringLiteral("p"));
        dm.tblCheckConstraints->Append();
        dm.tblCheckConstraints->FieldByName(QStringLiteral("Name"))
            ->SetAsString(QLatin1String(c.CheckName));
        dm.tblCheckConstraints->FieldByName(QStringLiteral("Expression"))
            ->SetAsString(QLatin1String(c.Expression));
        dm.tblCheckConstraints->Post();
        Flags(true, false, false);
        Apply();
        // p's SQL and its 20 rows are checked whether the apply succeeded or was refused.
        const QString sql = Ask(QStringLiteral("select sql from sqlite_master where name = 'p'"));
        EXPECT_TRUE(sql.contains(QLatin1String(c.SqlHas))) << sql.toStdString();
        EXPECT_FALSE(sql.contains(QLatin1String(c.SqlHasNot))) << sql.toStdString();
        EXPECT_EQ(Ask(QStringLiteral("select count(*) from p")), QStringLiteral("20"));
        EXPECT_FALSE(database->GetInTransaction());
        if (*c.Error) {
            ASSERT_EQ(Errors.size(), 1);
            EXPECT_TRUE(Errors.at(0).contains(QLatin1String(c.Error)))
                << Errors.at(0).toStdString();
            EXPECT_EQ(Everything(), before);
            EXPECT_TRUE(dm.FTableDesignModified);
        } else {
            EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
            // In the applied cases the new check rejects an empty b.
            EXPECT_THROW(database->Execute(QStringLiteral("insert into p values (99, 'a', '')")),
                         Exception);
        }
    }
}

TEST_F(DesignApply, NewObjectsAreCreatedOnceAndCancelDiscardsTheirDesign) {
    Open(QLatin1String(Shop));
    // A new table: created, its creation ended although nothing refreshes the pages.
    dm.Initialize(); // an empty design, as New Table starts one
    AddField(QStringLiteral("x"));
    page.TableName = QStringLiteral("fresh");
    page.CreatingTable = true;
    Flags(true, false, false);
    Apply();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Ask(QStringLiteral("select group_concat(name) from pragma_table_info('fresh')")),
              QStringLiteral("x"));
    // Ended shows the creation was ended exactly once, and the creating flag is now cleared.
    EXPECT_EQ(Ended, QStringList{QStringLiteral("table")});
    EXPECT_FALSE(page.CreatingTable);

    // A new view and a new virtual table whose arguments keep their tokens.
    page.ViewName = QStringLiteral("vv");
    page.ViewSQL = QStringLiteral("select id from p where id < 3");
    page.CreatingView = true;
    dm.FViewDesignModified = true;
    window->DesignApply().acApplyViewDesignExecute();
    page.VirtualTableName = QStringLiteral("rt");
    page.Module = QStringLiteral("rtree");
    // In an rtree a leading '+' marks an auxiliary column. The newlines and spacing must not break
    // the arguments, and the columns come out as id, x0, x1, aux.
    page.Arguments = QStringLiteral("id,\n    x0,x1,\n  +aux\n");
    page.CreatingVirtualTable = true;
    dm.FVirtualTableDesignModified = true;
    window->DesignApply().acApplyVirtualTableDesignExecute();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Ask(QStringLiteral("select count(*) from vv")), QStringLiteral("2"));
    EXPECT_EQ(Ask(QStringLiteral("select name from pragma_table_info('rt') order by cid")),
              QStringLiteral("id\nx0\nx1\naux"));
    // Each new object ended its own creation once, in order, and the view and virtual-table flags
    // are cleared.
    EXPECT_EQ(Ended, (QStringList{"table", "view", "virtual table"}));
    EXPECT_FALSE(dm.FViewDesignModified || dm.FVirtualTableDesignModified);

    // A failing view keeps its design and the error reaches the handler.
    page.ViewName = QStringLiteral("bad");
    // The view reads a column p does not have, so it fails. The design stays modified, no
    // transaction is left open and no view named bad exists.
    page.ViewSQL = QStringLiteral("select nothere from p");
    dm.FViewDesignModified = true;
    window->DesignApply().acApplyViewDesignExecute();
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(dm.FViewDesignModified);
    EXPECT_FALSE(database->GetInTransaction());
    EXPECT_EQ(Ask(QStringLiteral("select count(*) from sqlite_master where name = 'bad'")),
              QStringLiteral("0"));

    // Cancel of a new table's design: no table, the selection as it was.
    window->tvDatabases()->SelectObject(alias, QStringLiteral("p"));
    const QString selected = GlobalData().CurrentItemName();
    page.TableName = QStringLiteral("never");
    page.CreatingTable = true;
    Ended.clear();
    // Cancelling a new table's design creates nothing. Drain then runs queued work before the
    // checks: creation ended once and the selection stays on p.
    window->DesignApply().acCancelTableDesignExecute();
    Drain();
    EXPECT_EQ(Ended, QStringList{QStringLiteral("table")});
    EXPECT_EQ(GlobalData().CurrentItemName(), selected);
    EXPECT_EQ(Ask(QStringLiteral("select count(*) from sqlite_master where name = 'never'")),
              QStringLiteral("0"));
}

// A widget of the window that counts its paints; a statement asks for one and waits for it.
class TPaintProbe : public QWidget {
public:
    // A small fixed size so the probe is a visible child that can be painted.
    explicit TPaintProbe(QWidget* parent) : QWidget(parent) { setFixedSize(4, 4); }
    // Asks for a paint from any thread and waits until one has happened (false after 10 s).
    bool PaintedMeanwhile() {
        // The counter is read under the lock before the paint is requested. A paint that happens
        // before the wait starts still counts, and the predicate guards against spurious wakeups.
        // The update is queued to the probe's thread. Called on that same thread, the wait would
        // block the paint it is waiting for and return false after 10 s.
        std::unique_lock lock(FMutex);
        const int before = FPaints;
        QMetaObject::invokeMethod(
            this, [this] { update(); }, Qt::QueuedConnection);
        return FPainted.wait_for(lock, std::chrono::seconds(10), [&] { return FPaints > before; });
    }
    // The thread of the latest call to the SQL function. The test checks it is not the test's own
    // thread.
    QThread* AskedFrom = nullptr;
    // The probe the SQL function painted_meanwhile() asks.
    static inline TPaintProbe* Current = nullptr;

protected:
    // Counts the paint under the same mutex the waiter uses and wakes every waiter.
    void paintEvent(QPaintEvent*) override {
        const std::lock_guard lock(FMutex);
        ++FPaints;
        FPainted.notify_all();
    }

private:
    std::mutex FMutex;
    std::condition_variable FPainted;
    int FPaints = 0;
};

// A single statement of the rebuild that runs long inside the engine (here the copy, held by a
// CHECK that waits for the window) does not hold the window's painting: the apply goes on
// while it paints, and the statement is not run on the window's own thread.
TEST_F(DesignApply, TheWindowPaintsWhileOneStatementRuns) {
    Open(QLatin1String(Shop));
    ShowWindow();
    // Owned by the window as its parent, so it is destroyed with the window.
    auto* probe = new TPaintProbe(window.get());
    probe->show();
    ASSERT_TRUE(testsupport::waitFor([probe] { return probe->isVisible(); }));
    TPaintProbe::Current = probe;
    // The lambda captures nothing, so it converts to the plain function pointer
    // sqlite3_create_function needs. It reaches the probe through the static Current.
    const auto paintedMeanwhile = [](sqlite3_context* context, int, sqlite3_value**) {
        TPaintProbe* probe = TPaintProbe::Current;
        probe->AskedFrom = QThread::currentThread();
        // Returns 1 when a paint happened and 0 otherwise. A CHECK that yields 0 rejects the row,
        // so if painting had been held, the copy into the rebuilt table would fail.
        SQLite3Driver->sqlite3_result_int(context, probe->PaintedMeanwhile() ? 1 : 0);
    };
    // Registers the function on the window's connection with no arguments, so the rebuild's copy
    // calls it for each row it checks.
    ASSERT_EQ(SQLite3Driver->sqlite3_create_function(database->Handle(), "painted_meanwhile", 0,
                                                     SQLITE_UTF8, nullptr, paintedMeanwhile,
                                                     nullptr, nullptr),
              SQLITE_OK);
    Design(QStringLiteral("p"));
    dm.tblCheckConstraints->Append();
    dm.tblCheckConstraints->FieldByName(QStringLiteral("Name"))
        ->SetAsString(QStringLiteral("painted"));
    dm.tblCheckConstraints->FieldByName(QStringLiteral("Expression"))
        ->SetAsString(QStringLiteral("painted_meanwhile()"));
    dm.tblCheckConstraints->Post();
    Flags(true, false, false);
    Apply();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_NE(probe->AskedFrom, nullptr);
    EXPECT_NE(probe->AskedFrom, QThread::currentThread());
    EXPECT_TRUE(Ask(QStringLiteral("select sql from sqlite_master where name = 'p'"))
                    .contains(QStringLiteral("painted_meanwhile()")));
    // All 20 rows passed the check, so every call saw a paint.
    EXPECT_EQ(Ask(QStringLiteral("select count(*) from p")), QStringLiteral("20"));
    EXPECT_FALSE(dm.FTableDesignModified);
    // Cleared so nothing later calls a probe that is being destroyed with the window.
    TPaintProbe::Current = nullptr;
}

// Paints, counts and asks to be painted again at the next chance.
class TRepaintCounter : public QWidget {
public:
    // Fixed size, like the other probe, so it can be painted as a visible child.
    explicit TRepaintCounter(QWidget* parent) : QWidget(parent) { setFixedSize(4, 4); }
    int Paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        // Each paint counts and asks for the next one, so the count rises whenever the window's
        // event loop gets to run.
        ++Paints;
        update();
    }
};

// Work on the window's thread between short statements (metadata reads, building the next
// statement, reporting a step) adds up over a rebuild: the window still gets its turn between
// them, not only while one statement runs long.
TEST_F(DesignApply, TheWindowPaintsBetweenShortStatements) {
    Open(QLatin1String(Shop));
    ShowWindow();
    auto* probe = new TRepaintCounter(window.get());
    probe->show();
    QTRY_VERIFY(probe->Paints > 0);
    QList<int> paintsAtStep;
    // Records the paint count at each reported step, then busy-waits 30 ms on this thread without
    // handing control back.
    dm.FOnProgress = [&](QObject*, const QString&) {
        paintsAtStep << probe->Paints;
        // Each step reported keeps this thread busy for a while, as a slow machine would.
        QElapsedTimer busy;
        busy.start();
        while (busy.elapsed() < 30)
            ;
    };
    Design(QStringLiteral("p"));
    AddField(QStringLiteral("d"));
    Flags(true, false, false);
    Apply();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Ask(QStringLiteral("select count(*) from p")), QStringLiteral("20"));
    // Statements ran after every step reported but the last: the window painted meanwhile.
    ASSERT_GE(paintsAtStep.size(), 4);
    for (qsizetype i = 1; i < paintsAtStep.size(); ++i)
        EXPECT_GT(paintsAtStep.at(i), paintsAtStep.at(i - 1)) << "step " << i;
}

} // namespace
