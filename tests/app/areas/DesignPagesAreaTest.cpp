// The Design and DDL pages in the window, over the real data module and real files: the design
// of the item selected in the tree, the commands on its rows with their questions, the field
// moves over selected rows, the grids' keys and the new designs.

// Readable failures for Qt text: declared before GoogleTest sees the types.
#include "support/QtPrinters.h"

#include "app/MainTestSupport.h"
#include "app/UserDriver.h"

#include "app/MainActions.h"
#include "app/MainFrame.h"
#include "app/areas/DatabasesArea.h"
#include "app/areas/DesignPagesArea.h"
#include "app/areas/SelectionArea.h"
#include "designers/UDMKestrane.h"
#include "designers/widgets/FIndexEdit.h"
#include "designers/widgets/UDMKestraneEditors.h"
#include "platform/db/DBCommon.h"
#include "platform/db/DataSource.h"
#include "platform/db/Fields.h"
#include "quenta/core/QNTable.h"
#include "quenta/sqlite/widgets/QNDBTree.h"
#include "workbench/USettings.h"
#include "workbench/widgets/QsciHeaders.h"
#include "workbench/widgets/UKestraneDBGrid.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

using maintest::MainWindowTest;

// --- texts ---

TEST(FormatArguments, EachArgumentOnItsLineWithItsTextKept) {
    const struct {
        const char* arguments;
        const char* formatted;
    } cases[] = {
        {"", ""},
        {"id, minX, maxX, +aux", "id,\nminX,\nmaxX,\n+aux"},
        {"  a ,b  ", "a,\nb"},
        // Nothing inside parentheses, strings, quoted names or comments breaks.
        {"a, tokenize = 'porter, ascii', b", "a,\ntokenize = 'porter, ascii',\nb"},
        {"x(1, 2), y", "x(1, 2),\ny"},
        {"[a,b], \"c,d\", `e,f`", "[a,b],\n\"c,d\",\n`e,f`"},
        {"a /* x, y */, b", "a /* x, y */,\nb"},
        // A string over several lines keeps its lines and blanks.
        {"content='line 1,\n   line 2', c", "content='line 1,\n   line 2',\nc"},
        {"'it''s, here', d", "'it''s, here',\nd"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatArguments(QString::fromUtf8(c.arguments)), QString::fromUtf8(c.formatted))
            << c.arguments;
}

TEST(ViewColumnList, TheListBetweenTheNameAndAs) {
    const struct {
        const char* statement;
        const char* list;
    } cases[] = {
        {"CREATE VIEW v(a, b) AS SELECT 1, 2", "(a, b)"},
        {"create temp view if not exists main.[v x] ( \"a\" , [b(c)] ) as select 1, 2",
         "( \"a\" , [b(c)] )"},
        {"CREATE VIEW v AS SELECT (1)", ""},
        {"CREATE VIEW \"w(x)\" AS SELECT 1", ""},
        {"CREATE VIEW v\nAS\nSELECT max(a, b) FROM t", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ViewColumnList(QString::fromUtf8(c.statement)), QString::fromUtf8(c.list))
            << c.statement;
}

// --- the pages ---

class DesignPages : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        SetDMKestrane(&dm);
        SetDMKestraneEditors(&editors);
        editors.FPrompter = &prompter;
        SetApplicationExceptionHandler([this](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                Errors << QString::fromUtf8(e.what());
            }
        });
        const QString file = data.file(QStringLiteral("d.db"));
        testsupport::createDatabase(
            file,
            QStringLiteral("create table t(id integer primary key, name text default 'it''s', "
                           "qty int not null, check (qty > 0), unique (name, qty));"
                           "create index t_qty on t(qty);"
                           "create trigger t_ins after insert on t begin select 1; end;"
                           "create table five(a, b, c, d, e);"
                           "create table p(id integer primary key);"
                           "create table ch(pid integer references p(id));"
                           "create table wr(k text primary key, v) without rowid;"
                           "create view v as select id, name from t;"
                           "create view vc(a, b) as select id, name from t;"
                           "create trigger v_ins instead of insert on v begin select 1; end;"
                           "create virtual table r using rtree(id, minX, maxX, +aux);"));
        CreateShown();
        window->tvDatabases()->SetShowShadowTables(true);
        database = window->DatabasesArea().OpenDatabase(file);
        ASSERT_NE(database, nullptr);
        if (BuildPages) {
            window->Frame().EnsurePageBuilt(pgDesign);
            window->Frame().EnsurePageBuilt(pgDDL);
        }
    }
    void TearDown() override {
        if (window)
            window->FormDestroy();
        TMetaList& list = GlobalData().MetaList();
        while (list.GetMetadataCount() > 0)
            list.DeleteDatabase(list.GetDatabase(0)->AliasName());
        SetApplicationExceptionHandler(nullptr);
        MainWindowTest::TearDown();
        SetDMKestraneEditors(nullptr);
        SetDMKestrane(nullptr);
    }
    TDesignPagesArea& area() { return window->DesignPages(); }
    // A click on the object's node and the refresh it asks for.
    void Select(const QString& object) {
        ASSERT_TRUE(window->tvDatabases()->SelectObject(database->AliasName(), object))
            << object.toStdString();
        window->SelectionArea().RefreshAll();
    }
    static QStringList Column(TDataSet* rows, const char* field) {
        QStringList values;
        const TBookmark current = rows->IsEmpty() ? TBookmark() : rows->GetBookmark();
        for (rows->First(); !rows->Eof(); rows->Next())
            values << rows->FieldByName(QLatin1String(field))->AsString();
        if (!current.isEmpty())
            rows->GotoBookmark(current);
        return values;
    }
    QStringList FieldNames() { return Column(dm.tblFields, "Name"); }
    // Ctrl+clicks the grid's rows in the order given (record numbers from 1).
    void ClickRows(TKestraneDBGrid* grid, std::initializer_list<int> recNos) {
        QTableView* view = grid->View();
        grid->ClearSelection();
        for (int recNo : recNos) {
            grid->DataSet()->SetRecNo(recNo);
            const int row = recNo - grid->TopRecNo();
            const QRect cell = view->visualRect(view->model()->index(row, 0));
            ASSERT_TRUE(cell.isValid()) << recNo;
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
        }
    }
    void Run(TActionId id) {
        window->UpdateControls();
        window->Actions()[id]->trigger();
    }

    // The pages are built when they first show; most cases look at their widgets at once.
    bool BuildPages = true;
    TdmKestrane dm;
    TdmKestraneEditors editors{dm};
    TQNSQLiteDatabase* database = nullptr;
    QStringList Errors;
};

TEST_F(DesignPages, BothPagesAreTabsAndATableShowsItsDesign) {
    EXPECT_TRUE(window->Frame().HasPage(pgDesign));
    EXPECT_TRUE(window->Frame().HasPage(pgDDL));
    Select(QStringLiteral("t"));
    EXPECT_EQ(area().nbkDesign->currentWidget(), area().tsTableDesign);
    EXPECT_EQ(area().edTableName->text(), QStringLiteral("t"));
    EXPECT_TRUE(area().edTableName->isReadOnly());
    EXPECT_FALSE(area().cbTemporaryTable->isEnabled());
    EXPECT_EQ(FieldNames(), (QStringList{"id", "name", "qty"}));
    EXPECT_EQ(Column(dm.tblFields, "Position"), (QStringList{"0", "1", "2"}));
    // The default's quote is kept.
    dm.tblFields->SetRecNo(2);
    EXPECT_EQ(dm.tblFields->FieldByName(QStringLiteral("DefaultValue"))->AsString(),
              QStringLiteral("'it''s'"));
    EXPECT_TRUE(Column(dm.tblIndexes, "Name").contains(QStringLiteral("t_qty")));
    EXPECT_EQ(Column(dm.tblTableTriggers, "Name"), QStringList{"t_ins"});
    EXPECT_EQ(Column(dm.tblCheckConstraints, "Expression").size(), 1);
    EXPECT_EQ(Column(dm.tblUniqueConstraints, "Fields"), QStringList{"name, qty"});
    EXPECT_TRUE(area().mmoTableTrigger->text().contains(QStringLiteral("CREATE TRIGGER t_ins")))
        << area().mmoTableTrigger->text().toStdString();
    // The DDL is read once its page shows.
    EXPECT_TRUE(area().mmoDDL->text().isEmpty());
    window->Frame().ActivatePage(pgDDL);
    EXPECT_TRUE(area().mmoDDL->text().contains(QStringLiteral("CREATE TABLE t(")))
        << area().mmoDDL->text().toStdString();
    EXPECT_TRUE(area().mmoDDL->text().contains(QStringLiteral("t_qty")));
    // Filling is no edit.
    EXPECT_FALSE(area().EditingTable());
    EXPECT_TRUE(area().lblRebuildRefusal->isHidden());
    // The grid shows the rows.
    window->Frame().ActivatePage(pgDesign);
    EXPECT_TRUE(testsupport::waitFor(
        [this] { return area().dbgFields->View()->model()->rowCount() == 3; }));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

TEST_F(DesignPages, ShadowAndVirtualTablesAndTheRebuildRefusal) {
    window->Frame().ActivatePage(pgDDL);
    Select(QStringLiteral("r_node"));
    EXPECT_EQ(area().nbkDesign->currentWidget(), area().tsShadowTableDesign);
    EXPECT_TRUE(dm.tblFields->IsEmpty()) << "no design of a shadow table";
    EXPECT_TRUE(area().mmoDDL->text().contains(QStringLiteral("r_node")))
        << area().mmoDDL->text().toStdString();

    Select(QStringLiteral("r"));
    EXPECT_EQ(area().nbkDesign->currentWidget(), area().tsVirtualTableDesign);
    EXPECT_EQ(area().edVirtualTableName->text(), QStringLiteral("r"));
    EXPECT_TRUE(area().edVirtualTableName->isReadOnly());
    EXPECT_EQ(area().edModule->text(), QStringLiteral("rtree"));
    EXPECT_EQ(area().mmoArguments->text(), QStringLiteral("id,\nminX,\nmaxX,\n+aux"));
    EXPECT_FALSE(area().EditingVirtualTable());
    // The module's and the arguments' changes mark the design.
    QTest::keyClicks(area().mmoArguments, QStringLiteral(" "));
    EXPECT_TRUE(area().EditingVirtualTable());

    window->SelectionArea().ClearModifiedFlags();
    Select(QStringLiteral("wr"));
    EXPECT_FALSE(area().lblRebuildRefusal->isHidden());
    EXPECT_TRUE(area().lblRebuildRefusal->text().contains(QStringLiteral("WITHOUT ROWID"),
                                                          Qt::CaseInsensitive))
        << area().lblRebuildRefusal->text().toStdString();
    window->UpdateControls();
    EXPECT_FALSE(window->Actions()[acAddField]->isEnabled()) << "no column change is offered";
    EXPECT_TRUE(window->Actions()[acAddTableTrigger]->isEnabled());
    Select(QStringLiteral("five"));
    EXPECT_TRUE(area().lblRebuildRefusal->isHidden());
}

// Enforcement of other tables' keys is switched off for an apply: only inside a transaction,
// where it cannot be, does a referenced table wait. The count of the keys that refer to it shows
// whatever else the page says.
TEST_F(DesignPages, AReferencedTableIsDesignedWhileEnforcementCanBeSwitchedOff) {
    const QString file = data.file(QStringLiteral("music.db"));
    testsupport::createDatabase(
        file, QStringLiteral("create table Track(TrackId integer primary key, Name text not null);"
                             "create table InvoiceLine(InvoiceLineId integer primary key, "
                             "TrackId integer not null references Track(TrackId));"
                             "create table PlaylistTrack(PlaylistId integer not null, "
                             "TrackId integer not null references Track(TrackId), "
                             "primary key (PlaylistId, TrackId));"
                             "insert into Track values (1, 'one');"
                             "insert into InvoiceLine values (1, 1);"
                             "create table Code(k text primary key, v) without rowid;"
                             "create table Coded(k text references Code(k));"));
    TQNSQLiteDatabase* music = window->DatabasesArea().OpenDatabase(file);
    ASSERT_NE(music, nullptr);
    struct TCase {
        const char* Name;
        const char* Table;
        bool Transaction;
        bool ForeignKeys;
        bool Banner;
        bool CanChange;
        const char* Label;
    };
    const TCase cases[] = {
        {"keys on", "Track", false, true, false, true, "Foreign key references: 2"},
        {"keys on, in a transaction", "Track", true, true, false, false,
         "Foreign key references: 2"},
        {"keys off, in a transaction", "Track", true, false, false, true,
         "Foreign key references: 2"},
        {"a parent the design cannot hold", "Code", false, true, true, false,
         "Foreign key references: 1"},
        {"a table no key refers to", "InvoiceLine", true, true, false, true,
         "Foreign key references: 0"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        music->Execute(QStringLiteral("pragma foreign_keys = ") +
                       QLatin1String(c.ForeignKeys ? "on" : "off"));
        if (c.Transaction)
            music->Execute(QStringLiteral("begin"));
        ASSERT_TRUE(
            window->tvDatabases()->SelectObject(music->AliasName(), QLatin1String(c.Table)));
        window->SelectionArea().RefreshAll();
        window->UpdateControls();
        EXPECT_EQ(area().lblRebuildRefusal->isHidden(), !c.Banner)
            << area().lblRebuildRefusal->text().toStdString();
        for (TActionId id : {acAddField, acModifyField, acAddCheckConstraint})
            EXPECT_EQ(window->Actions()[id]->isEnabled(), c.CanChange) << id;
        EXPECT_EQ(area().lblReferences->text(), QLatin1String(c.Label));
        if (c.Transaction)
            music->Execute(QStringLiteral("rollback"));
    }
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

TEST_F(DesignPages, AViewShowsItsClauseAndItsNameRewritesTheLabel) {
    Select(QStringLiteral("v"));
    EXPECT_EQ(area().nbkDesign->currentWidget(), area().tsViewDesign);
    EXPECT_EQ(area().edViewName->text(), QStringLiteral("v"));
    EXPECT_FALSE(area().edViewName->isReadOnly());
    EXPECT_FALSE(area().cbTemporaryView->isEnabled());
    EXPECT_EQ(area().mmoViewDDL->text().trimmed(), QStringLiteral("select id, name from t"));
    EXPECT_EQ(Column(dm.tblViewTriggers, "Name"), QStringList{"v_ins"});
    EXPECT_FALSE(area().EditingView());
    QTest::keyClicks(area().edViewName, QStringLiteral("2 x"));
    EXPECT_EQ(area().lblCreateView->text(), QStringLiteral("CREATE VIEW [v2 x] AS"));
    EXPECT_TRUE(area().EditingView());
    EXPECT_TRUE(area().mmoViewTrigger->text().contains(QStringLiteral("[v2 x]")))
        << area().mmoViewTrigger->text().toStdString();
    EXPECT_EQ(area().PageState().ViewName, QStringLiteral("v2 x"));
}

TEST_F(DesignPages, AViewThatNamesItsColumnsIsShownButNotChanged) {
    Select(QStringLiteral("vc"));
    EXPECT_EQ(area().lblCreateView->text(), QStringLiteral("CREATE VIEW [vc] (a, b) AS"));
    EXPECT_TRUE(area().edViewName->isReadOnly());
    EXPECT_TRUE(area().mmoViewDDL->isReadOnly());
    EXPECT_FALSE(area().lblViewColumns->isHidden());
    prompter.AnswerMessage(mrOk);
    Run(acAddViewTrigger);
    ASSERT_EQ(prompter.Calls().size(), 1);
    EXPECT_TRUE(prompter.Calls().at(0).Text.contains(QStringLiteral("(a, b)")));
    EXPECT_FALSE(area().EditingView());
}

TEST_F(DesignPages, DeletingAskedOnceForOneOrSeveralRowsAndSetsTheFlags) {
    const struct {
        TActionId Delete;
        TGridKind Grid;
        const char* Object;
        const char* One;
        const char* Several;
        bool Fields; // the table is rebuilt
    } cases[] = {
        {acDeleteForeignKey, gkForeignKeys, "ch", "Delete selected foreign key?",
         "Delete selected foreign keys?", true},
        {acDeleteUniqueConstraint, gkUniqueConstraints, "t", "Delete selected unique constraint?",
         "Delete selected unique constraints?", true},
        {acDeleteCheckConstraint, gkCheckConstraints, "t", "Delete selected check constraint?",
         "Delete selected check constraints?", true},
        {acDeleteTableTrigger, gkTableTriggers, "t", "Delete selected trigger?",
         "Delete selected triggers?", false},
        {acDeleteViewTrigger, gkViewTriggers, "v", "Delete selected trigger?",
         "Delete selected triggers?", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.One);
        Select(QLatin1String(c.Object));
        TKestraneDBGrid* grid = area().Grid(c.Grid);
        ASSERT_EQ(grid->DataSet()->RecordCount(), 1);
        // No keeps the row.
        prompter.AnswerMessage(mrNo);
        Run(c.Delete);
        EXPECT_EQ(prompter.Calls().last().Text, QLatin1String(c.One));
        EXPECT_EQ(grid->DataSet()->RecordCount(), 1);
        EXPECT_FALSE(dm.FTableDesignModified || dm.FViewDesignModified);
        prompter.AnswerMessage(mrYes);
        Run(c.Delete);
        EXPECT_TRUE(grid->DataSet()->IsEmpty());
        if (c.Grid == gkViewTriggers)
            EXPECT_TRUE(dm.FViewDesignModified);
        else
            EXPECT_TRUE(dm.FTableDesignModified);
        EXPECT_EQ(dm.FFieldsModified, c.Fields);
        window->SelectionArea().ClearModifiedFlags();
    }
    // Several selected rows: the plural question.
    Select(QStringLiteral("five"));
    ClickRows(area().dbgFields, {2, 4});
    prompter.AnswerMessage(mrNo);
    Run(acDeleteField);
    EXPECT_EQ(prompter.Calls().last().Text, QStringLiteral("Delete selected fields?"));
    EXPECT_EQ(FieldNames().size(), 5);
    EXPECT_EQ(prompter.Unanswered(), 0);
}

TEST_F(DesignPages, DeletingAFieldRenumbersTheRestAndKeepsThePlace) {
    Select(QStringLiteral("five"));
    dm.tblFields->SetRecNo(2);
    area().dbgFields->ClearSelection();
    prompter.AnswerMessage(mrYes);
    Run(acDeleteField);
    EXPECT_EQ(prompter.Calls().last().Text, QStringLiteral("Delete selected field?"));
    EXPECT_EQ(FieldNames(), (QStringList{"a", "c", "d", "e"}));
    EXPECT_EQ(Column(dm.tblFields, "Position"), (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(Column(dm.tblFields, "OldPosition"), (QStringList{"0", "2", "3", "4"}));
    EXPECT_EQ(dm.tblFields->RecNo(), 2);
    EXPECT_EQ(dm.tblFields->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("c"));
    EXPECT_TRUE(dm.FTableDesignModified);
    EXPECT_TRUE(dm.FFieldsModified);
    // The last one: the cursor stays on the row now last.
    dm.tblFields->Last();
    prompter.AnswerMessage(mrYes);
    Run(acDeleteField);
    EXPECT_EQ(FieldNames(), (QStringList{"a", "c", "d"}));
    EXPECT_EQ(dm.tblFields->RecNo(), 3);
}

TEST_F(DesignPages, DeletingAPrimaryKeyIndexRebuildsTheTable) {
    Select(QStringLiteral("wr"));
    // (the refusal does not stop the design from changing: the apply refuses it)
    ASSERT_TRUE(
        dm.tblIndexes->Locate(QStringLiteral("Type"), Variant(QStringLiteral("Primary")), {}));
    area().dbgIndexes->ClearSelection();
    prompter.AnswerMessage(mrYes);
    area().acDeleteIndexExecute();
    EXPECT_EQ(prompter.Calls().last().Text, QStringLiteral("Delete selected index?"));
    EXPECT_TRUE(dm.FFieldsModified);
    EXPECT_TRUE(dm.FIndexesModified);

    window->SelectionArea().ClearModifiedFlags();
    Select(QStringLiteral("t"));
    ASSERT_TRUE(
        dm.tblIndexes->Locate(QStringLiteral("Name"), Variant(QStringLiteral("t_qty")), {}));
    prompter.AnswerMessage(mrYes);
    Run(acDeleteIndex);
    EXPECT_FALSE(Column(dm.tblIndexes, "Name").contains(QStringLiteral("t_qty")));
    EXPECT_FALSE(dm.FFieldsModified) << "a plain index goes without a rebuild";
    EXPECT_TRUE(dm.FIndexesModified);
    EXPECT_TRUE(dm.FTableDesignModified);
}

TEST_F(DesignPages, SelectedFieldsMoveInPositionOrderWhateverTheClickOrder) {
    const struct {
        std::initializer_list<int> Clicks;
        bool Up;
        QStringList After;
        QStringList Selected;
    } cases[] = {
        // two rows, then three, at either end
        {{3, 2}, true, {"b", "c", "a", "d", "e"}, {"b", "c"}},
        {{1, 2}, true, {"a", "b", "c", "d", "e"}, {"a", "b"}},
        {{4, 3}, false, {"a", "b", "e", "c", "d"}, {"c", "d"}},
        {{5, 4}, false, {"a", "b", "c", "d", "e"}, {"d", "e"}},
        {{4, 2, 3}, true, {"b", "c", "d", "a", "e"}, {"b", "c", "d"}},
        {{3, 1, 2}, true, {"a", "b", "c", "d", "e"}, {"a", "b", "c"}},
        {{2, 4, 3}, false, {"a", "e", "b", "c", "d"}, {"b", "c", "d"}},
        {{5, 3, 4}, false, {"a", "b", "c", "d", "e"}, {"c", "d", "e"}},
        // apart
        {{4, 2}, false, {"a", "c", "b", "e", "d"}, {"b", "d"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.After.join(',').toStdString());
        Select(QStringLiteral("five"));
        ClickRows(area().dbgFields, c.Clicks);
        window->UpdateControls();
        const bool moves = c.After != QStringList{"a", "b", "c", "d", "e"};
        EXPECT_EQ(window->Actions()[c.Up ? acMoveUpField : acMoveDownField]->isEnabled(), moves);
        c.Up ? area().acMoveUpFieldExecute() : area().acMoveDownFieldExecute();
        EXPECT_EQ(FieldNames(), c.After);
        QStringList selected;
        for (int recNo = 1; recNo <= 5; ++recNo)
            if (area().dbgFields->IsRecordSelected(recNo))
                selected << c.After.at(recNo - 1);
        EXPECT_EQ(selected, c.Selected);
        EXPECT_EQ(dm.FFieldsModified, moves);
        window->SelectionArea().ClearModifiedFlags();
    }
    // Without a selection the current row moves.
    Select(QStringLiteral("five"));
    dm.tblFields->SetRecNo(3);
    area().dbgFields->ClearSelection();
    area().acMoveDownFieldExecute();
    EXPECT_EQ(FieldNames(), (QStringList{"a", "b", "d", "c", "e"}));
}

TEST_F(DesignPages, TheGridsKeysRunTheirCommands) {
    Select(QStringLiteral("t"));
    window->Frame().ActivatePage(pgDesign);
    area().pcTableDesign->setCurrentIndex(1);
    QTableView* view = area().dbgIndexes->View();
    view->setFocus();
    ASSERT_TRUE(testsupport::waitFor([view] { return view->hasFocus(); }));
    // Insert: the index editor for a new index.
    QString name = QStringLiteral("<not shown>");
    const auto answer = [&name] {
        auto* dialog = dynamic_cast<TfrmIndexEdit*>(QApplication::activeModalWidget());
        name = dialog->edIndexName->text();
        dialog->reject();
    };
    const auto indexEditorShows = [] {
        return dynamic_cast<TfrmIndexEdit*>(QApplication::activeModalWidget()) != nullptr;
    };
    {
        userdriver::WhenShown insert(indexEditorShows, answer);
        QTest::keyClick(view, Qt::Key_Insert);
        EXPECT_TRUE(insert.Done());
    }
    EXPECT_TRUE(name.isEmpty()) << name.toStdString();
    // Delete: the question.
    ASSERT_TRUE(
        dm.tblIndexes->Locate(QStringLiteral("Name"), Variant(QStringLiteral("t_qty")), {}));
    prompter.AnswerMessage(mrNo);
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(prompter.Calls().last().Text, QStringLiteral("Delete selected index?"));
    // Enter: the editor on the current index.
    userdriver::WhenShown enter(indexEditorShows, answer);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_TRUE(enter.Done());
    EXPECT_EQ(name, QStringLiteral("t_qty"));
}

TEST_F(DesignPages, ANewTableStartsEmptyAndKeepsItsDesignAcrossTheTree) {
    Select(QStringLiteral("t"));
    Run(acNewTable);
    EXPECT_EQ(window->Frame().ActivePage(), pgDesign);
    EXPECT_EQ(area().nbkDesign->currentWidget(), area().tsTableDesign);
    EXPECT_FALSE(area().edTableName->isReadOnly());
    EXPECT_TRUE(area().edTableName->text().isEmpty());
    EXPECT_TRUE(area().cbTemporaryTable->isEnabled());
    EXPECT_TRUE(dm.tblFields->IsEmpty());
    EXPECT_TRUE(dm.tblIndexes->IsEmpty());
    EXPECT_TRUE(dm.tblTableTriggers->IsEmpty());
    EXPECT_TRUE(area().mmoTableTrigger->text().isEmpty());
    EXPECT_TRUE(window->Links().Design->CreatingObject());
    EXPECT_TRUE(window->Links().Design->EditingDesign());
    EXPECT_TRUE(dm.FFieldsModified && dm.FIndexesModified && dm.FTableTriggersModified);
    QTest::keyClicks(area().edTableName, QStringLiteral("n"));
    area().cbTemporaryTable->setChecked(true);
    const TDesignPageState state = window->Links().Design->DesignPageState();
    EXPECT_EQ(state.TableName, QStringLiteral("n"));
    EXPECT_TRUE(state.TemporaryTable);
    EXPECT_TRUE(state.CreatingTable);
    // The tree's focus moves, the design stays.
    window->tvDatabases()->SelectObject(database->AliasName(), QStringLiteral("five"));
    window->SelectionArea().tvDatabasesFocusedNodeChanged();
    Drain();
    EXPECT_EQ(area().edTableName->text(), QStringLiteral("n"));
    window->Links().Design->EndCreatingTable();
    EXPECT_FALSE(window->Links().Design->CreatingObject());
    // The page then shows the selection again.
    Drain();
    EXPECT_EQ(area().edTableName->text(), QStringLiteral("five"));
    EXPECT_FALSE(window->Links().Design->EditingDesign());

    Run(acNewView);
    EXPECT_EQ(area().nbkDesign->currentWidget(), area().tsViewDesign);
    EXPECT_TRUE(area().edViewName->text().isEmpty());
    EXPECT_FALSE(area().mmoViewDDL->isReadOnly());
    EXPECT_TRUE(window->Links().Design->DesignPageState().CreatingView);
    window->UpdateControls();
    EXPECT_FALSE(window->Actions()[acAddViewTrigger]->isEnabled());
    window->Links().Design->EndCreatingView();
    Drain();
    EXPECT_FALSE(window->Links().Design->EditingDesign()) << "the pages show the selection again";

    Run(acNewVirtualTable);
    EXPECT_EQ(area().nbkDesign->currentWidget(), area().tsVirtualTableDesign);
    EXPECT_FALSE(area().edVirtualTableName->isReadOnly());
    EXPECT_TRUE(area().edModule->text().isEmpty());
    EXPECT_TRUE(window->Links().Design->DesignPageState().CreatingVirtualTable);
    window->Links().Design->EndCreatingVirtualTable();
    EXPECT_FALSE(window->Links().Design->CreatingObject());
}

TEST_F(DesignPages, TheApplySeamsDetachTheGridsAndTheColoursReachTheModule) {
    Select(QStringLiteral("t"));
    window->Links().Design->AttachTableDesignGrids(false);
    EXPECT_EQ(area().dbgFields->DataSource(), nullptr);
    EXPECT_EQ(area().dbgTableTriggers->DataSource(), nullptr);
    EXPECT_EQ(area().dbgViewTriggers->DataSource(), dm.dsViewTriggers);
    window->Links().Design->AttachTableDesignGrids(true);
    EXPECT_EQ(area().dbgFields->DataSource(), dm.dsFields);
    window->Links().Design->AttachViewDesignGrids(false);
    EXPECT_EQ(area().dbgViewTriggers->DataSource(), nullptr);
    window->Links().Design->AttachViewDesignGrids(true);
    EXPECT_EQ(area().dbgViewTriggers->DataSource(), dm.dsViewTriggers);
    EXPECT_EQ(area().btnApplyTableDesign->defaultAction(), window->Actions()[acApplyTableDesign]);

    TAppSettings& settings = window->Settings();
    settings.OddColor = 0x00FF00;
    settings.AlternateBackColor = false;
    window->Links().ResultGrids->ForEachResultGrid([](TKestraneDBGrid*) {});
    EXPECT_EQ(editors.FOddRowColor, ColorFromSetting(TColor(0x00FF00)));
    EXPECT_FALSE(editors.FAlternateRowColor);
    EXPECT_FALSE(area().dbgFields->AlternateRowColor());
    // The settings read at start-up reach them too.
    settings.EvenColor = 0x0000FF;
    window->Links().ResultGrids->ApplyGridSettings();
    EXPECT_EQ(editors.FEvenRowColor, ColorFromSetting(TColor(0x0000FF)));
}

// --- building the pages when they are first needed ---

struct TFirstUse {
    const char* Name;
    // The selection before the pages are needed (empty: none).
    const char* Selected;
    // What needs them.
    std::function<void(TfrmSCMain&)> Use;
    // What the built page shows.
    std::function<void(TDesignPagesArea&, TfrmSCMain&)> Check;
    bool DDLBuilt = false;
    bool DesignBuilt = true;
};

const std::vector<TFirstUse>& FirstUses() {
    static const std::vector<TFirstUse> uses{
        {"DesignTabShowsTheSelectedTable", "t",
         [](TfrmSCMain& w) { w.Frame().ActivatePage(pgDesign); },
         [](TDesignPagesArea& a, TfrmSCMain&) {
             EXPECT_EQ(a.nbkDesign->currentWidget(), a.tsTableDesign);
             EXPECT_EQ(a.edTableName->text(), QStringLiteral("t"));
             EXPECT_TRUE(a.edTableName->isReadOnly());
             EXPECT_FALSE(a.cbTemporaryTable->isEnabled());
             EXPECT_TRUE(a.lblRebuildRefusal->isHidden());
             EXPECT_TRUE(a.mmoTableTrigger->text().contains(QStringLiteral("CREATE TRIGGER t_ins")))
                 << a.mmoTableTrigger->text().toStdString();
             EXPECT_TRUE(testsupport::waitFor(
                 [&a] { return a.dbgFields->View()->model()->rowCount() == 3; }));
         }},
        {"DesignTabShowsTheRebuildRefusal", "wr",
         [](TfrmSCMain& w) { w.Frame().ActivatePage(pgDesign); },
         [](TDesignPagesArea& a, TfrmSCMain&) {
             EXPECT_EQ(a.edTableName->text(), QStringLiteral("wr"));
             EXPECT_FALSE(a.lblRebuildRefusal->isHidden());
         }},
        {"DesignTabShowsTheSelectedView", "v",
         [](TfrmSCMain& w) { w.Frame().ActivatePage(pgDesign); },
         [](TDesignPagesArea& a, TfrmSCMain&) {
             EXPECT_EQ(a.nbkDesign->currentWidget(), a.tsViewDesign);
             EXPECT_EQ(a.edViewName->text(), QStringLiteral("v"));
             EXPECT_FALSE(a.cbTemporaryView->isEnabled());
             EXPECT_EQ(a.mmoViewDDL->text().trimmed(), QStringLiteral("select id, name from t"));
             EXPECT_EQ(a.lblCreateView->text(), QStringLiteral("CREATE VIEW [v] AS"));
             EXPECT_TRUE(a.mmoViewTrigger->text().contains(QStringLiteral("v_ins")));
         }},
        {"DesignTabShowsAViewThatNamesItsColumns", "vc",
         [](TfrmSCMain& w) { w.Frame().ActivatePage(pgDesign); },
         [](TDesignPagesArea& a, TfrmSCMain&) {
             EXPECT_EQ(a.lblCreateView->text(), QStringLiteral("CREATE VIEW [vc] (a, b) AS"));
             EXPECT_TRUE(a.edViewName->isReadOnly());
             EXPECT_TRUE(a.mmoViewDDL->isReadOnly());
             EXPECT_FALSE(a.lblViewColumns->isHidden());
         }},
        {"DesignTabShowsTheSelectedVirtualTable", "r",
         [](TfrmSCMain& w) { w.Frame().ActivatePage(pgDesign); },
         [](TDesignPagesArea& a, TfrmSCMain&) {
             EXPECT_EQ(a.nbkDesign->currentWidget(), a.tsVirtualTableDesign);
             EXPECT_EQ(a.edVirtualTableName->text(), QStringLiteral("r"));
             EXPECT_TRUE(a.edVirtualTableName->isReadOnly());
             EXPECT_EQ(a.edModule->text(), QStringLiteral("rtree"));
             EXPECT_EQ(a.mmoArguments->text(), QStringLiteral("id,\nminX,\nmaxX,\n+aux"));
         }},
        {"NewTableFromTheMenu", "t",
         [](TfrmSCMain& w) {
             w.UpdateControls();
             w.Actions()[acNewTable]->trigger();
         },
         [](TDesignPagesArea& a, TfrmSCMain& w) {
             EXPECT_TRUE(a.FCreatingTable);
             EXPECT_EQ(w.Frame().ActivePage(), pgDesign);
             EXPECT_TRUE(a.edTableName->text().isEmpty());
             EXPECT_FALSE(a.edTableName->isReadOnly());
             EXPECT_EQ(a.dbgFields->DataSet()->RecordCount(), 0);
             w.Links().Design->EndCreatingTable();
         }},
        {"NewViewFromTheMenu", "t",
         [](TfrmSCMain& w) {
             w.UpdateControls();
             w.Actions()[acNewView]->trigger();
         },
         [](TDesignPagesArea& a, TfrmSCMain& w) {
             EXPECT_TRUE(a.FCreatingView);
             EXPECT_EQ(a.nbkDesign->currentWidget(), a.tsViewDesign);
             EXPECT_FALSE(a.mmoViewDDL->isReadOnly());
             w.Links().Design->EndCreatingView();
         }},
        {"DDLTabBuildsOnlyItself", "t", [](TfrmSCMain& w) { w.Frame().ActivatePage(pgDDL); },
         [](TDesignPagesArea& a, TfrmSCMain&) {
             EXPECT_TRUE(a.mmoDDL->text().contains(QStringLiteral("CREATE TABLE t(")))
                 << a.mmoDDL->text().toStdString();
         },
         true, false},
    };
    return uses;
}

class DesignPagesFirstUse : public DesignPages, public ::testing::WithParamInterface<std::size_t> {
protected:
    void SetUp() override {
        BuildPages = false;
        DesignPages::SetUp();
    }
};

TEST_P(DesignPagesFirstUse, BuildsThePagesThatAreNeededAndShowsTheSelection) {
    const TFirstUse& use = FirstUses()[GetParam()];
    EXPECT_FALSE(area().DesignPageBuilt());
    EXPECT_FALSE(area().DDLPageBuilt());
    EXPECT_EQ(area().dbgFields, nullptr);
    Select(QString::fromLatin1(use.Selected));
    Drain();
    // Filling the design and asking for its state and the commands' states build nothing.
    window->UpdateControls();
    const TDesignPageState state = window->Links().Design->DesignPageState();
    EXPECT_FALSE(area().DesignPageBuilt());
    EXPECT_FALSE(area().DDLPageBuilt());
    EXPECT_FALSE(window->Links().Design->EditingDesign());
    if (GlobalData().CurrentItemType() == itTable) {
        EXPECT_EQ(state.TableName, QString::fromLatin1(use.Selected));
        EXPECT_FALSE(dm.tblFields->IsEmpty());
    } else if (GlobalData().CurrentItemType() == itView) {
        EXPECT_EQ(state.ViewName, QString::fromLatin1(use.Selected));
    }

    use.Use(*window);
    ASSERT_EQ(area().DesignPageBuilt(), use.DesignBuilt);
    ASSERT_EQ(area().DDLPageBuilt(), use.DDLBuilt);
    // Showing the selection is no edit.
    if (!window->Links().Design->CreatingObject())
        EXPECT_FALSE(window->Links().Design->EditingDesign());
    use.Check(area(), *window);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Uses, DesignPagesFirstUse,
                         ::testing::Range<std::size_t>(0, FirstUses().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return std::string(FirstUses()[info.param].Name);
                         });

} // namespace
