// The SQL Builder page in the window: it follows the current database while it shows, keeps
// each alias's query through switches, disconnections, a missing file and a restart, refuses
// statements that are no single query, moves SQL to and from the SQL tabs, and saves and loads
// scripts whatever the locale's character set.

#include "app/MainTestSupport.h"
#include "app/UserDriver.h"

#include "app/MainActions.h"
#include "app/MainCommand.h"
#include "app/MainFrame.h"
#include "app/areas/DatabasesArea.h"
#include "app/areas/QueryBuilderArea.h"
#include "app/areas/SelectionArea.h"
#include "platform/db/DBCommon.h"
#include "platform/text/TextEncoding.h"
#include "quenta/sqlite/widgets/QNDBTree.h"
#include "querybuilder/QBPlainTextSQLBuilder.h"
#include "querybuilder/widgets/QueryBuilder.h"
#include "workbench/UDBCache.h"

#include <QFile>
#include <QHeaderView>
#include <QMenu>

namespace {

using maintest::MainWindowTest;

// The SQL page as the builder sees it: tabs of text, a selection and the Execute calls.
class TFakeSQLPage : public ISQLPage {
public:
    // Starts with one empty tab, so Active 0 is valid before any NewSQLTab.
    QStringList Tabs{QString()};
    int Active = 0;
    QString Selection;
    QStringList Executed;

    QString ActiveText() const override { return Tabs[Active]; }
    QString ActiveSelection() const override { return Selection; }
    // Appends a tab, makes it active and clears the selection, so later text goes into the new
    // tab.
    void NewSQLTab() override {
        Tabs << QString();
        Active = int(Tabs.size()) - 1;
        Selection.clear();
    }
    void SetActiveText(const QString& text) override { Tabs[Active] = text; }
    // Records the active tab's text, letting tests check what would have run.
    void ExecuteSQL() override { Executed << Tabs[Active]; }
};

// t2.t1id matches t1.id, giving the join used by the alias tests.
const char* const Schema = "create table t1(id integer primary key, name);"
                           "insert into t1 values (1, 'one'), (2, 'two');"
                           "create table t2(id integer primary key, t1id, x);"
                           "insert into t2 values (1, 1, 'a'), (2, 2, 'b');";

class QueryBuilderPage : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // Exceptions reaching the application handler are collected in Errors, so tests can assert
        // on messages instead of failing on them. Only std::exception types are recorded.
        SetApplicationExceptionHandler([this](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                Errors << QString::fromUtf8(e.what());
            }
        });
    }
    void TearDown() override {
        // window may be null here. The databases are forgotten and the handler and charset
        // override are reset, so the next test starts from nothing.
        if (window)
            window->FormDestroy();
        ForgetDatabases();
        SetApplicationExceptionHandler(nullptr);
        SetLocaleCharsetOverride(QByteArray());
        MainWindowTest::TearDown();
    }
    void Start() {
        Create();
        // The fake SQL page is set after Create because the builder's commands read and write tabs
        // through it.
        area().SetSQLPage(page);
    }
    void ForgetDatabases() {
        TMetaList& list = GlobalData().MetaList();
        // Deleting always at index 0 until the count is zero, since each delete shifts the list.
        while (list.GetMetadataCount() > 0)
            list.DeleteDatabase(list.GetDatabase(0)->AliasName());
    }
    TQueryBuilderArea& area() { return window->QueryBuilder(); }
    TQueryBuilder& builder() { return *area().Builder(); }
    QString BuiltSQL() { return area().acSQLBuilderPlainText->SQL(); }
    // The file is created only when absent, so reopening after a restart keeps its data. A
    // database already registered under this file name is returned as it is, not opened a second
    // time.
    TQNSQLiteDatabase* Open(const QString& name, const char* schema = Schema) {
        const QString file = data.file(name);
        if (!QFile::exists(file))
            testsupport::createDatabase(file, QString::fromUtf8(schema));
        if (auto* open = dynamic_cast<TQNSQLiteDatabase*>(
                GlobalData().MetaList().FindDatabaseByFileName(file)))
            return open;
        return window->DatabasesArea().OpenDatabase(file);
    }
    // A click on the database's node and the refresh it asks for.
    void Select(TQNSQLiteDatabase* database) {
        window->tvDatabases()->SelectDatabase(database->AliasName());
        window->SelectionArea().RefreshAll();
    }
    void ShowPage() {
        window->Frame().ActivatePage(pgSQLBuilder);
        ASSERT_TRUE(area().PageShowing());
    }
    QStringList TreeObjects() {
        QStringList names;
        const QAbstractItemModel* model = builder().MetadataTree()->Model();
        // Depth-first walk that records each object node as "parent/child", e.g. "Tables/t1".
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
            for (int row = 0; row < model->rowCount(parent); ++row) {
                const QModelIndex index = model->index(row, 0, parent);
                if (index.data(TQBMetadataModel::NodeRole).toInt() == TQBMetadataModel::ndObject)
                    names << parent.data().toString() + QLatin1Char('/') + index.data().toString();
                walk(index);
            }
        };
        walk(QModelIndex());
        return names;
    }
    QList<QPointF> Positions() {
        QList<QPointF> positions;
        // A source without a position is recorded as (-1, -1), keeping the list aligned by index
        // for comparisons.
        for (const TQBSource& source : builder().Document()->Query().First().Sources)
            positions << source.Position.value_or(QPointF(-1, -1));
        return positions;
    }
    QStringList Rows(TQNSQLiteDatabase* database, const QString& sql) {
        QStringList rows;
        database->GetValues(sql, rows);
        return rows;
    }

    TFakeSQLPage page;
    QStringList Errors;
};

TEST_F(QueryBuilderPage, PageFollowsTheCurrentDatabaseOnlyWhileItShows) {
    Start();
    EXPECT_TRUE(window->Frame().HasPage(pgSQLBuilder));
    TQNSQLiteDatabase* a = Open(QStringLiteral("a.db"));
    // An fts5 table brings its shadow tables. These and docs itself are expected under System
    // Tables.
    a->Execute(QStringLiteral("create virtual table docs using fts5(body)"));
    a->Execute(QStringLiteral("create view v as select * from t1"));
    Select(a);
    // Another page shows: nothing is read.
    EXPECT_EQ(area().MetadataReads(), 0);
    EXPECT_EQ(area().FMetadataProvider->Connection(), nullptr);
    ShowPage();
    EXPECT_EQ(area().MetadataReads(), 1);
    EXPECT_EQ(area().FMetadataProvider->Connection(), a);
    EXPECT_EQ(TreeObjects(), (QStringList{"Tables/t1", "Tables/t2", "System Tables/docs",
                                          "System Tables/docs_config", "System Tables/docs_content",
                                          "System Tables/docs_data", "System Tables/docs_docsize",
                                          "System Tables/docs_idx", "Views/v"}));

    // Names are quoted as the program's setting says.
    SetQuotes(QStringLiteral("\"\""));
    // The refresh applies the new quoting setting before the SQL is built.
    area().RefreshBuilder();
    builder().SetSQL(QStringLiteral("select name from t1"));
    EXPECT_TRUE(BuiltSQL().contains(QLatin1String("\"t1\""))) << BuiltSQL().toStdString();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
}

// Clicks in the tree refresh the builder; with the same alias and unchanged schemas nothing is
// compiled or read again. A schema change is read at the next click.
TEST_F(QueryBuilderPage, ClicksWithoutSchemaChangesReadNothing) {
    Start();
    TQNSQLiteDatabase* a = Open(QStringLiteral("a.db"));
    Select(a);
    ShowPage();
    ASSERT_EQ(area().MetadataReads(), 1);
    int prepares = 0;
    const TSQLAfterEvent previous = a->AfterPrepare;
    // Wraps AfterPrepare to count statements compiled on a, still calling any earlier handler.
    a->AfterPrepare = [&](QObject* sender, const QString& sql, int code) {
        ++prepares;
        if (previous)
            previous(sender, sql, code);
    };
    // Three refreshes and a full selection refresh on an unchanged schema must compile and read
    // nothing.
    for (int click = 0; click < 3; ++click)
        area().RefreshBuilder();
    window->SelectionArea().RefreshAll();
    EXPECT_EQ(prepares, 0);
    EXPECT_EQ(area().MetadataReads(), 1);

    // The handler is restored before the schema change, so the counter only covered the idle
    // clicks.
    a->AfterPrepare = previous;
    a->Execute(QStringLiteral("create table t9(z)"));
    Select(a);
    // The new table makes the next click read the metadata again.
    EXPECT_EQ(area().MetadataReads(), 2);
    EXPECT_TRUE(TreeObjects().contains(QStringLiteral("Tables/t9")));
}

// What the builder shows and stores for each alias, through every way it can lose its
// connection; nothing but an edit or a command changes the stored query.
TEST_F(QueryBuilderPage, EachAliasKeepsItsQueryAndBoxes) {
    Start();
    TQNSQLiteDatabase* a = Open(QStringLiteral("a.db"));
    TQNSQLiteDatabase* b = Open(QStringLiteral("b.db"));
    const QString queryA =
        QStringLiteral("SELECT t1.name, t2.x FROM t1 INNER JOIN t2 ON t1.id = t2.t1id");
    Select(a);
    ShowPage();
    page.Tabs[0] = queryA;
    area().acLoadIntoBuilderExecute();
    const QString builtA = BuiltSQL();
    ASSERT_TRUE(builtA.contains(QLatin1String("INNER JOIN"))) << builtA.toStdString();
    TQBQueryDocument& document = *builder().Document();
    // Moves the second source of the first query to (420, 260). The stored layout for the alias
    // then holds that position.
    document.MoveSource(&document.Query().First(), 1, QPointF(420, 260));
    const QList<QPointF> boxesA = Positions();
    const QString storedA = window->DBCache().GetValue(a->AliasName());
    EXPECT_TRUE(storedA.contains(QStringLiteral("420"))) << storedA.toStdString();

    // Each case takes the builder away from a and back. Away, the built SQL changes but a's stored
    // entry must not; back, the SQL and the boxes return.
    const struct {
        const char* what;
        std::function<void()> away;
        std::function<void()> back;
    } cases[] = {
        {"another alias", [&] { Select(b); }, [&] { Select(a); }},
        {"disconnected",
         [&] {
             a->Close();
             area().RefreshBuilder();
         },
         [&] {
             a->Open();
             Select(a);
         }},
        {"file moved away",
         [&] {
             a->Close();
             // The file is renamed only while closed, so the refresh finds no file for the alias.
             ASSERT_TRUE(QFile::rename(a->FileName(), a->FileName() + QStringLiteral(".moved")));
             area().RefreshBuilder();
         },
         [&] {
             ASSERT_TRUE(QFile::rename(a->FileName() + QStringLiteral(".moved"), a->FileName()));
             a->Open();
             Select(a);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.away();
        EXPECT_NE(BuiltSQL(), builtA);
        EXPECT_EQ(window->DBCache().GetValue(a->AliasName()), storedA);
        c.back();
        EXPECT_EQ(BuiltSQL(), builtA);
        EXPECT_EQ(Positions(), boxesA);
        EXPECT_EQ(window->DBCache().GetValue(a->AliasName()), storedA);
    }
    // b was only shown, never edited, so nothing is stored for it.
    EXPECT_TRUE(window->DBCache().GetValue(b->AliasName()).trimmed().isEmpty());
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();

    // After a restart.
    const QString alias = a->AliasName();
    ASSERT_TRUE(Close());
    window->FormDestroy();
    DestroyForm(window);
    // The databases are forgotten so Open registers a again from its file; the alias must come out
    // the same for the stored query to be found.
    ForgetDatabases();
    Start();
    a = Open(QStringLiteral("a.db"));
    ASSERT_EQ(a->AliasName(), alias);
    Select(a);
    ShowPage();
    EXPECT_EQ(BuiltSQL(), builtA);
    EXPECT_EQ(Positions(), boxesA);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
}

// Only one statement that reads reaches the builder; the rest is refused before anything
// runs or changes.
TEST_F(QueryBuilderPage, OnlyASingleReadingSelectLoads) {
    Start();
    TQNSQLiteDatabase* a = Open(QStringLiteral("a.db"));
    Select(a);
    ShowPage();
    page.Tabs[0] = QStringLiteral("select name from t1");
    area().acLoadIntoBuilderExecute();
    const QString built = BuiltSQL();
    ASSERT_TRUE(built.startsWith(QLatin1String("SELECT name"))) << built.toStdString();
    const QString stored = window->DBCache().GetValue(a->AliasName());
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"insert into t2 select * from t2", "Not a valid SELECT SQL"},
        {"select 1; delete from t2", "Not a valid SELECT SQL"},
        {"delete from t2", "Not a valid SELECT SQL"},
        {"select * from nosuch", "no such table: nosuch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        page.Tabs[0] = QString::fromUtf8(c.text);
        Errors.clear();
        // The action is enabled explicitly so the trigger reaches the command whatever state the
        // last load left it in.
        window->Actions()[acLoadIntoBuilder]->setEnabled(true);
        window->Actions()[acLoadIntoBuilder]->trigger();
        // Each refused text gives exactly one error and leaves the built SQL and the stored entry
        // untouched.
        ASSERT_EQ(Errors.size(), 1);
        EXPECT_TRUE(Errors[0].contains(QLatin1String(c.error))) << Errors[0].toStdString();
        EXPECT_EQ(BuiltSQL(), built);
        EXPECT_EQ(window->DBCache().GetValue(a->AliasName()), stored);
        // t2 still has its 2 rows, so none of the refused statements ran.
        EXPECT_EQ(Rows(a, QStringLiteral("select count(*) from t2")), QStringList{"2"});
    }
    // A selection goes in alone.
    page.Tabs[0] = QStringLiteral("delete from t2;\nselect x from t2");
    // A selection is loaded alone in place of the whole tab, so the delete in the tab is never
    // seen.
    page.Selection = QStringLiteral("select x from t2");
    Errors.clear();
    window->Actions()[acLoadIntoBuilder]->trigger();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(BuiltSQL().startsWith(QLatin1String("SELECT x"))) << BuiltSQL().toStdString();
    EXPECT_NE(BuiltSQL(), built);
}

TEST_F(QueryBuilderPage, BuildFillsAnEmptyTabOrOpensANewOneAndExecutes) {
    Start();
    TQNSQLiteDatabase* a = Open(QStringLiteral("a.db"));
    Select(a);
    ShowPage();
    builder().SetSQL(QStringLiteral("select name from t1"));
    // A tab holding only whitespace counts as empty: it is filled in place, no tab is added, and
    // the SQL page becomes active.
    page.Tabs[0] = QStringLiteral("  \n");
    area().acBuildSQLExecute();
    EXPECT_EQ(page.Tabs, (QStringList{BuiltSQL()}));
    EXPECT_EQ(window->Frame().ActivePage(), pgSQL);

    // Turns off the SQL tab feature and hides the page. Build and Execute must show it again and
    // turn the feature back on.
    window->Features().GetItems(QStringLiteral("Show/Hide tabs"), QStringLiteral("SQL"))->Enabled =
        false;
    window->Frame().ShowPage(pgSQL, false);
    ShowPage();
    area().acBuildAndExecuteSQLExecute();
    // Tab 0 now holds text, so a second tab is opened, made active and executed once.
    EXPECT_EQ(page.Tabs, (QStringList{BuiltSQL(), BuiltSQL()}));
    EXPECT_EQ(page.Active, 1);
    EXPECT_EQ(page.Executed, QStringList{BuiltSQL()});
    EXPECT_TRUE(window->Frame().PageVisible(pgSQL));
    EXPECT_TRUE(window->Features()
                    .GetItems(QStringLiteral("Show/Hide tabs"), QStringLiteral("SQL"))
                    ->Enabled);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
}

// Saved and loaded again, a query keeps every character: in the locale's character set when
// it holds them, else in UTF-8 with its mark.
TEST_F(QueryBuilderPage, SavedScriptsLoadBackUnderANonUtf8Locale) {
    // Forces a Latin-1 locale so the save has to choose between that character set and UTF-8.
    SetLocaleCharsetOverride("ISO-8859-1");
    Start();
    TQNSQLiteDatabase* a = Open(QStringLiteral("a.db"), "create table \"Zürich\"(\"Жук\", b);"
                                                        "create table plain(\"Zürich\");");
    Select(a);
    ShowPage();
    const struct {
        const char* query;
        bool utf8;
    } cases[] = {
        {"SELECT [Zürich].[Жук] FROM [Zürich]", true},
        {"SELECT [Zürich] FROM plain", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const QString query = QString::fromUtf8(c.query);
        builder().SetSQL(query);
        const QString built = BuiltSQL();
        ASSERT_TRUE(built.contains(QString::fromUtf8("Zürich"))) << built.toStdString();
        const QString file = data.file(QStringLiteral("q.sql"));
        // The prompter answers the save dialog with this file; the same file is reused for each
        // case.
        prompter.AnswerSaveFile(file);
        area().QueryBuilderSaveSQL();
        QFile saved(file);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        const QByteArray bytes = saved.readAll();
        EXPECT_EQ(bytes.startsWith("\xEF\xBB\xBF"), c.utf8);
        // Clearing the builder first means a matching SQL afterwards can only come from the load.
        builder().Clear();
        prompter.AnswerOpenFile(file);
        area().QueryBuilderLoadSQL();
        EXPECT_EQ(BuiltSQL(), built);
        // LastFiles keeps the bare file name and LastDirectories its folder.
        EXPECT_EQ(window->Settings().LastFiles[0], QStringLiteral("q.sql"));
        EXPECT_EQ(window->Settings().LastDirectories[0], data.path());
    }
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(QueryBuilderPage, PopupCommandsAndRearrangeKeepTheStatement) {
    Start();
    // Without a database the popup holds the control's own entries alone.
    std::unique_ptr<QMenu> menu(builder().BuildPopupMenu());
    // Counts the control's own entries, so the commands added once a database is open can be read
    // after them.
    const int own = int(menu->actions().size());
    TQNSQLiteDatabase* a = Open(QStringLiteral("a.db"));
    Select(a);
    ShowPage();
    menu.reset(builder().BuildPopupMenu());
    QStringList captions;
    for (int i = own; i < menu->actions().size(); ++i)
        captions << menu->actions()[i]->text();
    // Empty captions are separators. The icon check below covers only the named entries.
    EXPECT_EQ(captions, (QStringList{"", "Load SQL script", "Save SQL script", "", "Build SQL",
                                     "Build and Execute SQL", "", "Rearrange layout"}));
    for (QAction* item : menu->actions()) {
        if (!item->isSeparator() && captions.contains(item->text()))
            EXPECT_FALSE(item->icon().isNull()) << item->text().toStdString();
    }

    builder().SetSQL(QStringLiteral("select t1.name, t2.x from t1, t2 where t1.id = t2.t1id"));
    const QString sql = BuiltSQL();
    TQBQueryDocument& document = *builder().Document();
    // Moves the first source to (600, 400). Rearrange must move it again without changing the
    // statement.
    document.MoveSource(&document.Query().First(), 0, QPointF(600, 400));
    menu.reset(builder().BuildPopupMenu());
    QAction* rearrange =
        userdriver::FindByCaption(menu->actions(), QStringLiteral("Rearrange layout"));
    ASSERT_TRUE(rearrange);
    rearrange->trigger();
    EXPECT_EQ(BuiltSQL(), sql);
    EXPECT_NE(Positions().value(0), QPointF(600, 400));
    // After the rearrange the alias's stored entry equals the builder's current layout.
    EXPECT_EQ(window->DBCache().GetValue(a->AliasName()), builder().Layout());
}

// Every grid of the builder takes the row height of the window's text, once per burst of
// requests.
TEST_F(QueryBuilderPage, GridRowsFollowTheWindowFont) {
    Start();
    TQNSQLiteDatabase* a = Open(QStringLiteral("a.db"));
    Select(a);
    ShowPage();
    builder().SetSQL(QStringLiteral("select name from t1 union select x from t2"));
    int calls = 0;
    // The hook counts every call and passes the height on to counted.Real(), so the grids still
    // change.
    TQueryBuilderStandIn counted(*window, window->Links().QueryBuilder);
    counted.OnFixQueryBuilderGridHeight = [&](int height) {
        ++calls;
        counted.Real().FixQueryBuilderGridHeight(height);
    };
    // Three requests in one burst. After the first call and the drained events, exactly one call
    // must have happened.
    for (int i = 0; i < 3; ++i)
        window->FixQueryBuilderGridHeight();
    ASSERT_TRUE(testsupport::waitFor([&] { return calls > 0; }));
    Drain();
    EXPECT_EQ(calls, 1);
    // The union gives the builder at least two subquery tabs, each with its own grid to check.
    ASSERT_GE(builder().SubQueryTabs()->count(), 2);
    // Every grid's rows are one pixel taller than the window's text height.
    const int expected = window->TextHeight() + 1;
    for (int tab = 0; tab < builder().SubQueryTabs()->count(); ++tab)
        EXPECT_EQ(builder().Grid(tab)->verticalHeader()->defaultSectionSize(), expected);
}

} // namespace
