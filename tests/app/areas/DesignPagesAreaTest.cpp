// The Design and DDL pages in the window: the page shown for the item selected in the tree, the
// commands on the design grids' rows with their questions, the grids' keys, the new designs,
// what the apply asks of the pages, and the pages built when they are first needed.

#include "app/areas/DesignPagesFixture.h"

namespace {

using designtest::DesignPages;

// Selecting table t shows the table design page with its name read-only and the temporary box
// disabled. It fills the fields, indexes, triggers and constraints, and leaves the DDL memo empty
// until the DDL page is activated.
TEST_F(DesignPages, BothPagesAreTabsAndATableShowsItsDesign) {
    EXPECT_TRUE(window->Frame().HasPage(pgDesign));
    EXPECT_TRUE(window->Frame().HasPage(pgDDL));
    Select(QStringLiteral("t"));
    EXPECT_EQ(area().nbkDesign()->currentWidget(), area().tsTableDesign());
    EXPECT_EQ(area().edTableName()->text(), QStringLiteral("t"));
    EXPECT_TRUE(area().edTableName()->isReadOnly());
    EXPECT_FALSE(area().cbTemporaryTable()->isEnabled());
    EXPECT_EQ(FieldNames(), (QStringList{"id", "name", "qty"}));
    // Positions run from 0 in the same order as the field names checked above.
    EXPECT_EQ(Column(dm.tblFields, "Position"), (QStringList{"0", "1", "2"}));
    // The default's quote is kept.
    dm.tblFields->SetRecNo(2);
    EXPECT_EQ(dm.tblFields->FieldByName(QStringLiteral("DefaultValue"))->AsString(),
              QStringLiteral("'it''s'"));
    EXPECT_TRUE(Column(dm.tblIndexes, "Name").contains(QStringLiteral("t_qty")));
    EXPECT_EQ(Column(dm.tblTableTriggers, "Name"), QStringList{"t_ins"});
    EXPECT_EQ(Column(dm.tblCheckConstraints, "Expression").size(), 1);
    // A unique constraint's columns come as one string joined with ", ", one row per constraint.
    EXPECT_EQ(Column(dm.tblUniqueConstraints, "Fields"), QStringList{"name, qty"});
    EXPECT_TRUE(area().mmoTableTrigger()->text().contains(QStringLiteral("CREATE TRIGGER t_ins")))
        << area().mmoTableTrigger()->text().toStdString();
    // The DDL is read once its page shows.
    EXPECT_TRUE(area().mmoDDL()->text().isEmpty());
    window->Frame().ActivatePage(pgDDL);
    EXPECT_TRUE(area().mmoDDL()->text().contains(QStringLiteral("CREATE TABLE t(")))
        << area().mmoDDL()->text().toStdString();
    EXPECT_TRUE(area().mmoDDL()->text().contains(QStringLiteral("t_qty")));
    // Filling is no edit.
    EXPECT_FALSE(area().EditingTable());
    EXPECT_TRUE(area().lblRebuildRefusal()->isHidden());
    // The grid shows the rows.
    window->Frame().ActivatePage(pgDesign);
    // waitFor lets the check pass once the grid's view model reaches three rows, one each for id,
    // name and qty.
    EXPECT_TRUE(testsupport::waitFor(
        [this] { return area().dbgFields()->View()->model()->rowCount() == 3; }));
    // Errors gathers what was reported during the test; none may appear across the whole sequence.
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

// The DDL page is activated first, so each selection below also refreshes its memo. r_node gets
// the shadow page with no field rows, r gets the virtual table page, wr shows the rebuild refusal,
// and five hides it again.
TEST_F(DesignPages, ShadowAndVirtualTablesAndTheRebuildRefusal) {
    window->Frame().ActivatePage(pgDDL);
    Select(QStringLiteral("r_node"));
    EXPECT_EQ(area().nbkDesign()->currentWidget(), area().tsShadowTableDesign());
    EXPECT_TRUE(dm.tblFields->IsEmpty()) << "no design of a shadow table";
    EXPECT_TRUE(area().mmoDDL()->text().contains(QStringLiteral("r_node")))
        << area().mmoDDL()->text().toStdString();

    Select(QStringLiteral("r"));
    EXPECT_EQ(area().nbkDesign()->currentWidget(), area().tsVirtualTableDesign());
    EXPECT_EQ(area().edVirtualTableName()->text(), QStringLiteral("r"));
    EXPECT_TRUE(area().edVirtualTableName()->isReadOnly());
    EXPECT_EQ(area().edModule()->text(), QStringLiteral("rtree"));
    // The module arguments are shown one per line, each but the last ending with a comma.
    EXPECT_EQ(area().mmoArguments()->text(), QStringLiteral("id,\nminX,\nmaxX,\n+aux"));
    EXPECT_FALSE(area().EditingVirtualTable());
    // The module's and the arguments' changes mark the design.
    QTest::keyClicks(area().mmoArguments(), QStringLiteral(" "));
    EXPECT_TRUE(area().EditingVirtualTable());

    // The modified flags are cleared so the edit made above is not pending when wr is selected.
    window->SelectionArea().ClearModifiedFlags();
    Select(QStringLiteral("wr"));
    // The refusal label for wr must name the WITHOUT ROWID clause, whatever the case of its text.
    EXPECT_FALSE(area().lblRebuildRefusal()->isHidden());
    EXPECT_TRUE(area().lblRebuildRefusal()->text().contains(QStringLiteral("WITHOUT ROWID"),
                                                            Qt::CaseInsensitive))
        << area().lblRebuildRefusal()->text().toStdString();
    // UpdateControls recomputes the actions' enabled states. For wr, adding a field is off, while
    // adding a trigger stays on.
    window->UpdateControls();
    EXPECT_FALSE(window->Actions()[acAddField]->isEnabled()) << "no column change is offered";
    EXPECT_TRUE(window->Actions()[acAddTableTrigger]->isEnabled());
    Select(QStringLiteral("five"));
    EXPECT_TRUE(area().lblRebuildRefusal()->isHidden());
}

// Each case deletes the single row of one grid twice. Answered No, it must ask the singular
// question and keep both the row and the design flags. Answered Yes, it empties the grid and sets
// the view or table design flag, and sets FFieldsModified only for the kinds marked Fields.
TEST_F(DesignPages, DeletingAskedOnceForOneOrSeveralRowsAndSetsTheFlags) {
    const struct {
        TActionId Delete;
        TGridKind Grid;
        const char* Object;
        const char* One;
        const char* Several;
        // Expected value of FFieldsModified after the row is deleted; the trigger cases leave it
        // false.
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
        // Grid maps the grid kind to its widget, whose DataSet is the table counted below.
        TKestraneDBGrid* grid = area().Grid(c.Grid);
        // Each object is expected to have exactly one row of this kind, so a single Yes empties
        // the grid.
        ASSERT_EQ(grid->DataSet()->RecordCount(), 1);
        // No keeps the row.
        prompter.AnswerMessage(mrNo);
        Run(c.Delete);
        EXPECT_EQ(prompter.Calls().last().Text, QLatin1String(c.One));
        EXPECT_EQ(grid->DataSet()->RecordCount(), 1);
        // A No answer must leave both the table and view design flags false.
        EXPECT_FALSE(dm.FTableDesignModified || dm.FViewDesignModified);
        prompter.AnswerMessage(mrYes);
        Run(c.Delete);
        EXPECT_TRUE(grid->DataSet()->IsEmpty());
        if (c.Grid == gkViewTriggers)
            EXPECT_TRUE(dm.FViewDesignModified);
        else
            EXPECT_TRUE(dm.FTableDesignModified);
        EXPECT_EQ(dm.FFieldsModified, c.Fields);
        // Clearing the flags keeps one case's Yes from spoiling the next case's No check.
        window->SelectionArea().ClearModifiedFlags();
    }
    // Several selected rows: the plural question.
    Select(QStringLiteral("five"));
    // Two rows of five's fields are selected, so the question turns plural. Answered No, all five
    // fields remain.
    ClickRows(area().dbgFields(), {2, 4});
    prompter.AnswerMessage(mrNo);
    Run(acDeleteField);
    EXPECT_EQ(prompter.Calls().last().Text, QStringLiteral("Delete selected fields?"));
    EXPECT_EQ(FieldNames().size(), 5);
    // Zero unanswered means every queued answer was taken by a question.
    EXPECT_EQ(prompter.Unanswered(), 0);
}

// The indexes tab of the table design is made current and its view focused. Then Insert opens an
// empty index editor, Delete asks about the current index, and Return opens the editor on that
// index.
TEST_F(DesignPages, TheGridsKeysRunTheirCommands) {
    Select(QStringLiteral("t"));
    window->Frame().ActivatePage(pgDesign);
    area().pcTableDesign()->setCurrentIndex(1);
    QTableView* view = area().dbgIndexes()->View();
    view->setFocus();
    // Focus is awaited so the keys below reach a focused view, as they would from the keyboard.
    ASSERT_TRUE(testsupport::waitFor([view] { return view->hasFocus(); }));
    // Insert: the index editor for a new index.
    QString name = QStringLiteral("<not shown>");
    // Records the name in the modal index editor, then rejects the dialog so no index is created.
    const auto answer = [&name] {
        auto* dialog = dynamic_cast<TfrmIndexEdit*>(QApplication::activeModalWidget());
        name = dialog->edIndexName->text();
        dialog->reject();
    };
    const auto indexEditorShows = [] {
        return dynamic_cast<TfrmIndexEdit*>(QApplication::activeModalWidget()) != nullptr;
    };
    {
        // WhenShown runs answer once indexEditorShows holds. The inner scope ends this watcher
        // before Delete and Return are sent.
        userdriver::WhenShown insert(indexEditorShows, answer);
        QTest::keyClick(view, Qt::Key_Insert);
        EXPECT_TRUE(insert.Done());
    }
    EXPECT_TRUE(name.isEmpty()) << name.toStdString();
    // Delete: the question.
    ASSERT_TRUE(
        dm.tblIndexes->Locate(QStringLiteral("Name"), Variant(QStringLiteral("t_qty")), {}));
    // Answered No so t_qty is still there for the Return check.
    prompter.AnswerMessage(mrNo);
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(prompter.Calls().last().Text, QStringLiteral("Delete selected index?"));
    // Enter: the editor on the current index.
    userdriver::WhenShown enter(indexEditorShows, answer);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_TRUE(enter.Done());
    EXPECT_EQ(name, QStringLiteral("t_qty"));
}

// acNewTable opens the Design page on an empty, editable table, with all design tables empty and
// the three modified flags set. The new design outlives a tree selection change, and only
// EndCreatingTable drops it.
TEST_F(DesignPages, ANewTableStartsEmptyAndKeepsItsDesignAcrossTheTree) {
    Select(QStringLiteral("t"));
    Run(acNewTable);
    EXPECT_EQ(window->Frame().ActivePage(), pgDesign);
    EXPECT_EQ(area().nbkDesign()->currentWidget(), area().tsTableDesign());
    EXPECT_FALSE(area().edTableName()->isReadOnly());
    EXPECT_TRUE(area().edTableName()->text().isEmpty());
    EXPECT_TRUE(area().cbTemporaryTable()->isEnabled());
    EXPECT_TRUE(dm.tblFields->IsEmpty());
    EXPECT_TRUE(dm.tblIndexes->IsEmpty());
    EXPECT_TRUE(dm.tblTableTriggers->IsEmpty());
    EXPECT_TRUE(area().mmoTableTrigger()->text().isEmpty());
    EXPECT_TRUE(window->Links().Design->CreatingObject());
    EXPECT_TRUE(window->Links().Design->EditingDesign());
    // All three flags start set, so a new table counts as modified from the start.
    EXPECT_TRUE(dm.FFieldsModified && dm.FIndexesModified && dm.FTableTriggersModified);
    QTest::keyClicks(area().edTableName(), QStringLiteral("n"));
    area().cbTemporaryTable()->setChecked(true);
    // DesignPageState reads the typed name and the temporary box back from the page.
    const TDesignPageState state = window->Links().Design->DesignPageState();
    EXPECT_EQ(state.TableName, QStringLiteral("n"));
    EXPECT_TRUE(state.TemporaryTable);
    EXPECT_TRUE(state.CreatingTable);
    // The tree's focus moves, the design stays.
    window->tvDatabases()->SelectObject(database->AliasName(), QStringLiteral("five"));
    window->SelectionArea().tvDatabasesFocusedNodeChanged();
    Drain();
    EXPECT_EQ(area().edTableName()->text(), QStringLiteral("n"));
    window->Links().Design->EndCreatingTable();
    EXPECT_FALSE(window->Links().Design->CreatingObject());
    // The page then shows the selection again.
    Drain();
    EXPECT_EQ(area().edTableName()->text(), QStringLiteral("five"));
    EXPECT_FALSE(window->Links().Design->EditingDesign());

    Run(acNewView);
    EXPECT_EQ(area().nbkDesign()->currentWidget(), area().tsViewDesign());
    EXPECT_TRUE(area().edViewName()->text().isEmpty());
    EXPECT_FALSE(area().mmoViewDDL()->isReadOnly());
    EXPECT_TRUE(window->Links().Design->DesignPageState().CreatingView);
    window->UpdateControls();
    // While a view is being created, adding a view trigger is not offered.
    EXPECT_FALSE(window->Actions()[acAddViewTrigger]->isEnabled());
    window->Links().Design->EndCreatingView();
    Drain();
    EXPECT_FALSE(window->Links().Design->EditingDesign()) << "the pages show the selection again";

    Run(acNewVirtualTable);
    EXPECT_EQ(area().nbkDesign()->currentWidget(), area().tsVirtualTableDesign());
    EXPECT_FALSE(area().edVirtualTableName()->isReadOnly());
    EXPECT_TRUE(area().edModule()->text().isEmpty());
    EXPECT_TRUE(window->Links().Design->DesignPageState().CreatingVirtualTable);
    window->Links().Design->EndCreatingVirtualTable();
    EXPECT_FALSE(window->Links().Design->CreatingObject());
}

// The attach calls set a grid's DataSource to null or back to the module's source. Table and view
// grids are handled separately, so detaching the table grids leaves the view triggers grid
// attached.
TEST_F(DesignPages, TheApplySeamsDetachTheGridsAndTheColoursReachTheModule) {
    Select(QStringLiteral("t"));
    window->Links().Design->AttachTableDesignGrids(false);
    EXPECT_EQ(area().dbgFields()->DataSource(), nullptr);
    EXPECT_EQ(area().dbgTableTriggers()->DataSource(), nullptr);
    EXPECT_EQ(area().dbgViewTriggers()->DataSource(), dm.dsViewTriggers);
    window->Links().Design->AttachTableDesignGrids(true);
    EXPECT_EQ(area().dbgFields()->DataSource(), dm.dsFields);
    window->Links().Design->AttachViewDesignGrids(false);
    EXPECT_EQ(area().dbgViewTriggers()->DataSource(), nullptr);
    window->Links().Design->AttachViewDesignGrids(true);
    EXPECT_EQ(area().dbgViewTriggers()->DataSource(), dm.dsViewTriggers);
    // The apply button's default action is the window's apply command for the table design.
    EXPECT_EQ(area().btnApplyTableDesign()->defaultAction(), window->Actions()[acApplyTableDesign]);

    TAppSettings& settings = window->Settings();
    // The settings are changed in place. The pass over the result grids below, with a callback
    // that does nothing, must carry them into the editors module and the design grid.
    settings.OddColor = 0x00FF00;
    settings.AlternateBackColor = false;
    window->Links().ResultGrids->ForEachResultGrid([](TKestraneDBGrid*) {});
    EXPECT_EQ(editors.FOddRowColor, ColorFromSetting(TColor(0x00FF00)));
    EXPECT_FALSE(editors.FAlternateRowColor);
    EXPECT_FALSE(area().dbgFields()->AlternateRowColor());
    // The settings read at start-up reach them too.
    settings.EvenColor = 0x0000FF;
    // ApplyGridSettings must carry the even colour on in the same way.
    window->Links().ResultGrids->ApplyGridSettings();
    EXPECT_EQ(editors.FEvenRowColor, ColorFromSetting(TColor(0x0000FF)));
}

// --- building the pages when they are first needed ---

struct TFirstUse {
    // Becomes the test's name suffix through the name generator at the end of the file.
    const char* Name;
    // The selection before the pages are needed (empty: none).
    const char* Selected;
    // What needs them.
    std::function<void(TfrmSCMain&)> Use;
    // What the built page shows.
    std::function<void(const TDesignPagesProbe&, TfrmSCMain&)> Check;
    // The expected built states after Use; the defaults fit the Design page cases.
    bool DDLBuilt = false;
    bool DesignBuilt = true;
};

const std::vector<TFirstUse>& FirstUses() {
    // Static, so the instantiation and every test index the same list, built on its first call.
    static const std::vector<TFirstUse> uses{
        {"DesignTabShowsTheSelectedTable", "t",
         [](TfrmSCMain& w) { w.Frame().ActivatePage(pgDesign); },
         [](const TDesignPagesProbe& a, TfrmSCMain&) {
             EXPECT_EQ(a.nbkDesign()->currentWidget(), a.tsTableDesign());
             EXPECT_EQ(a.edTableName()->text(), QStringLiteral("t"));
             EXPECT_TRUE(a.edTableName()->isReadOnly());
             EXPECT_FALSE(a.cbTemporaryTable()->isEnabled());
             EXPECT_TRUE(a.lblRebuildRefusal()->isHidden());
             EXPECT_TRUE(
                 a.mmoTableTrigger()->text().contains(QStringLiteral("CREATE TRIGGER t_ins")))
                 << a.mmoTableTrigger()->text().toStdString();
             EXPECT_TRUE(testsupport::waitFor(
                 [&a] { return a.dbgFields()->View()->model()->rowCount() == 3; }));
         }},
        {"DesignTabShowsTheRebuildRefusal", "wr",
         [](TfrmSCMain& w) { w.Frame().ActivatePage(pgDesign); },
         [](const TDesignPagesProbe& a, TfrmSCMain&) {
             EXPECT_EQ(a.edTableName()->text(), QStringLiteral("wr"));
             EXPECT_FALSE(a.lblRebuildRefusal()->isHidden());
         }},
        {"DesignTabShowsTheSelectedView", "v",
         [](TfrmSCMain& w) { w.Frame().ActivatePage(pgDesign); },
         [](const TDesignPagesProbe& a, TfrmSCMain&) {
             EXPECT_EQ(a.nbkDesign()->currentWidget(), a.tsViewDesign());
             EXPECT_EQ(a.edViewName()->text(), QStringLiteral("v"));
             EXPECT_FALSE(a.cbTemporaryView()->isEnabled());
             EXPECT_EQ(a.mmoViewDDL()->text().trimmed(), QStringLiteral("select id, name from t"));
             EXPECT_EQ(a.lblCreateView()->text(), QStringLiteral("CREATE VIEW [v] AS"));
             EXPECT_TRUE(a.mmoViewTrigger()->text().contains(QStringLiteral("v_ins")));
         }},
        {"DesignTabShowsAViewThatNamesItsColumns", "vc",
         [](TfrmSCMain& w) { w.Frame().ActivatePage(pgDesign); },
         [](const TDesignPagesProbe& a, TfrmSCMain&) {
             EXPECT_EQ(a.lblCreateView()->text(), QStringLiteral("CREATE VIEW [vc] (a, b) AS"));
             EXPECT_TRUE(a.edViewName()->isReadOnly());
             EXPECT_TRUE(a.mmoViewDDL()->isReadOnly());
             EXPECT_FALSE(a.lblViewColumns()->isHidden());
         }},
        {"DesignTabShowsTheSelectedVirtualTable", "r",
         [](TfrmSCMain& w) { w.Frame().ActivatePage(pgDesign); },
         [](const TDesignPagesProbe& a, TfrmSCMain&) {
             EXPECT_EQ(a.nbkDesign()->currentWidget(), a.tsVirtualTableDesign());
             EXPECT_EQ(a.edVirtualTableName()->text(), QStringLiteral("r"));
             EXPECT_TRUE(a.edVirtualTableName()->isReadOnly());
             EXPECT_EQ(a.edModule()->text(), QStringLiteral("rtree"));
             EXPECT_EQ(a.mmoArguments()->text(), QStringLiteral("id,\nminX,\nmaxX,\n+aux"));
         }},
        {"NewTableFromTheMenu", "t",
         [](TfrmSCMain& w) {
             // UpdateControls runs before the trigger so the action's state reflects the selected
             // table.
             w.UpdateControls();
             w.Actions()[acNewTable]->trigger();
         },
         [](const TDesignPagesProbe& a, TfrmSCMain& w) {
             EXPECT_TRUE(a.CreatingTable());
             EXPECT_EQ(w.Frame().ActivePage(), pgDesign);
             EXPECT_TRUE(a.edTableName()->text().isEmpty());
             EXPECT_FALSE(a.edTableName()->isReadOnly());
             EXPECT_EQ(a.dbgFields()->DataSet()->RecordCount(), 0);
             // Creation is ended inside the check so the new table does not stay open after it.
             w.Links().Design->EndCreatingTable();
         }},
        {"NewViewFromTheMenu", "t",
         [](TfrmSCMain& w) {
             w.UpdateControls();
             w.Actions()[acNewView]->trigger();
         },
         [](const TDesignPagesProbe& a, TfrmSCMain& w) {
             EXPECT_TRUE(a.CreatingView());
             EXPECT_EQ(a.nbkDesign()->currentWidget(), a.tsViewDesign());
             EXPECT_FALSE(a.mmoViewDDL()->isReadOnly());
             w.Links().Design->EndCreatingView();
         }},
        {"DDLTabBuildsOnlyItself", "t", [](TfrmSCMain& w) { w.Frame().ActivatePage(pgDDL); },
         [](const TDesignPagesProbe& a, TfrmSCMain&) {
             EXPECT_TRUE(a.mmoDDL()->text().contains(QStringLiteral("CREATE TABLE t(")))
                 << a.mmoDDL()->text().toStdString();
         },
         true, false},
    };
    return uses;
}

// BuildPages is cleared before the base SetUp runs, and the unbuilt checks at the start of the
// test rely on that.
class DesignPagesFirstUse : public DesignPages, public ::testing::WithParamInterface<std::size_t> {
protected:
    void SetUp() override {
        BuildPages = false;
        DesignPages::SetUp();
    }
};

// Each case selects its object and checks that filling, UpdateControls and DesignPageState build
// neither page. It then runs Use and compares the built pages with the case's flags before running
// its Check.
TEST_P(DesignPagesFirstUse, BuildsThePagesThatAreNeededAndShowsTheSelection) {
    const TFirstUse& use = FirstUses()[GetParam()];
    EXPECT_FALSE(area().DesignPageBuilt());
    EXPECT_FALSE(area().DDLPageBuilt());
    EXPECT_EQ(area().dbgFields(), nullptr);
    Select(QString::fromLatin1(use.Selected));
    Drain();
    // Filling the design and asking for its state and the commands' states build nothing.
    window->UpdateControls();
    const TDesignPageState state = window->Links().Design->DesignPageState();
    EXPECT_FALSE(area().DesignPageBuilt());
    EXPECT_FALSE(area().DDLPageBuilt());
    EXPECT_FALSE(window->Links().Design->EditingDesign());
    // The item type decides which name the state must carry; other types check no name.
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

// Range gives indexes 0 to size minus 1, one test for each entry, each named by its Name.
INSTANTIATE_TEST_SUITE_P(Uses, DesignPagesFirstUse,
                         ::testing::Range<std::size_t>(0, FirstUses().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return std::string(FirstUses()[info.param].Name);
                         });

} // namespace
