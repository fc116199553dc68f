// The index editor and the ordered column picker: their rules driven through their widgets,
// and the data module's AddIndex and ModifyIndex over real schemas: what a confirmed index
// does in SQLite, and the designs a refused one leaves alone.

#include "EditorTestSupport.h"

#include "designers/widgets/FIndexEdit.h"
#include "designers/widgets/FSelectFields.h"
#include "quenta/core/QNMemDataSet.h"
#include "workbench/widgets/UKestraneDBGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>

namespace {

using designtest::DesignSQL;
using designtest::EditorFixture;
using designtest::RunSQL;
using designtest::TColumnRow;
using designtest::WhenModal;

// --- driving the dialog ---

void Click(QWidget* widget) {
    // Clicks the middle of the widget with no modifiers, so a check box toggles and a button emits
    // clicked as if a user had pressed it.
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// A double click as a user gives it: the first click selects, the second opens.
void DoubleClick(QWidget* viewport, const QPoint& at) {
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
}

// Selects the available column with a click and adds it with the button.
void AddColumn(TfrmIndexEdit& dialog, const QString& name) {
    // The name must match exactly and appear once. A missing or doubled name fails the ASSERT,
    // which returns from this helper only, so the calling test goes on and reports the failure.
    const QList<QListWidgetItem*> items =
        dialog.lbAvailableFields->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << name.toStdString();
    QListWidget* list = dialog.lbAvailableFields;
    // The click lands on the item's own rectangle in the viewport, so the selection goes through
    // the view as a user's would. The item is current before btnAdd reads it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(items[0]).center());
    Click(dialog.btnAdd);
}

void SetName(TfrmIndexEdit& dialog, const QString& name) {
    // Selecting all first makes the typed name replace the old text instead of adding to it.
    dialog.edIndexName->selectAll();
    QTest::keyClicks(dialog.edIndexName, name);
}

// Makes a grid row current with a click on its name.
void ClickRow(TfrmIndexEdit& dialog, int row) {
    // Column 0 holds the field name, which the grid does not let anyone edit. A click there only
    // moves the current row and never opens an editor.
    QTableView* view = dialog.dbgIndexFields->View();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(row, 0)).center());
}

// Opens a cell's list with a double click, picks the text with the arrow keys and confirms
// it with Enter.
void Choose(TfrmIndexEdit& dialog, int row, int column, const QString& text) {
    QTableView* view = dialog.dbgIndexFields->View();
    const QModelIndex cell = view->model()->index(row, column);
    // The double click opens the cell's editor. For the collation and order columns that editor is
    // a combo box placed in the viewport.
    DoubleClick(view->viewport(), view->visualRect(cell).center());
    // The last visible combo under the viewport is taken as the open editor. Hidden combos left
    // over from earlier edits are passed over.
    QComboBox* combo = nullptr;
    for (QComboBox* child : view->viewport()->findChildren<QComboBox*>())
        if (child->isVisible())
            combo = child;
    ASSERT_NE(combo, nullptr);
    // MatchFixedString compares without regard to case, so a lower-case "nocase" would still find
    // "NOCASE". A text that is not in the list fails the ASSERT.
    const int target = combo->findText(text, Qt::MatchFixedString);
    ASSERT_GE(target, 0) << text.toStdString();
    // Each arrow key moves one item toward the target. For example, from item 0 to item 2 takes
    // two Down presses, and from 3 to 1 takes two Up presses.
    while (combo->currentIndex() != target)
        QTest::keyClick(combo, target > combo->currentIndex() ? Qt::Key_Down : Qt::Key_Up);
    // Enter hands the choice to the cell after the key's event.
    QTest::keyClick(combo, Qt::Key_Return);
    // Polls the model until the cell's edit text equals the choice, because the commit arrives
    // only after the key event. EXPECT lets a timeout be reported without ending the test.
    EXPECT_TRUE(testsupport::waitFor([&] {
        return view->model()->index(row, column).data(Qt::EditRole).toString() == text;
    })) << text.toStdString();
}

// Each grid row becomes "field|collation|order", with empty parts left empty between the bars. For
// example, column b with no collation and DESC gives "b||DESC".
QStringList GridRows(TfrmIndexEdit& dialog) {
    QStringList rows;
    for (const TfrmIndexEdit::TIndexRow& row : dialog.IndexRows())
        rows << row.FieldName + QLatin1Char('|') + row.Collate + QLatin1Char('|') + row.SortOrder;
    return rows;
}

// Returns the list's texts from top to bottom, in the order the user sees them.
QStringList Items(QListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

// --- the dialog's rules ---

class IndexDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // The SQLite library must be loaded and the field classes registered before any dialog is
        // built. A failed load stops the test in SetUp.
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
        RegisterCoreFieldClasses();
        dialog = std::make_unique<TfrmIndexEdit>();
        // Messages the dialog shows go to the scripted prompter instead of a real box. Its answers
        // are queued with AnswerMessage.
        dialog->SetPrompter(&prompter);
        // FFieldNames and FDeclaredTypes pair up by position: id is "integer", big is "BIGINT",
        // n10 is "INTEGER(10)", and a and b are "TEXT".
        dialog->FFieldNames = {"id", "big", "n10", "a", "b"};
        dialog->FDeclaredTypes = {"integer", "BIGINT", "INTEGER(10)", "TEXT", "TEXT"};
    }
    TScriptedPrompter prompter;
    std::unique_ptr<TfrmIndexEdit> dialog;
};

TEST_F(IndexDialog, PrimaryEmptiesAndDisablesTheNameAndNeedsNoName) {
    dialog->FIndexName = "ix";
    dialog->show();
    EXPECT_EQ(dialog->edIndexName->text(), "ix");
    // OK waits for at least one index column, even though the name is already filled in.
    EXPECT_FALSE(dialog->btnOK->isEnabled()) << "no column yet";
    AddColumn(*dialog, "a");
    EXPECT_TRUE(dialog->btnOK->isEnabled());
    // Checking Primary empties the name box and disables it. A primary key needs no name, so OK
    // stays enabled.
    Click(dialog->cbPrimary);
    EXPECT_TRUE(dialog->cbPrimary->isChecked());
    EXPECT_FALSE(dialog->edIndexName->isEnabled());
    EXPECT_EQ(dialog->edIndexName->text(), "");
    EXPECT_TRUE(dialog->btnOK->isEnabled());
    EXPECT_TRUE(dialog->cbPrimaryKeyConflict->isEnabled());
    // Unchecking Primary brings back the name it emptied and disables the conflict choice again.
    Click(dialog->cbPrimary);
    EXPECT_EQ(dialog->edIndexName->text(), "ix") << "the name comes back";
    EXPECT_FALSE(dialog->cbPrimaryKeyConflict->isEnabled());
    dialog->edIndexName->clear();
    EXPECT_EQ(dialog->edIndexName->text(), "ix") << "an emptied box takes the name again";

    // A new index needs a name of its own.
    dialog = std::make_unique<TfrmIndexEdit>();
    // The new dialog gets no preset name, so OK depends on the name alone. The column is put
    // straight into the grid with AddField instead of being clicked in.
    dialog->FFieldNames = {"a"};
    dialog->AddField("a", QString(), QString());
    dialog->show();
    EXPECT_FALSE(dialog->btnOK->isEnabled());
    // Two spaces leave OK disabled. Adding "i" makes the text "  i", which enables it, so only the
    // trimmed name counts.
    QTest::keyClicks(dialog->edIndexName, "  ");
    EXPECT_FALSE(dialog->btnOK->isEnabled()) << "blanks are no name";
    QTest::keyClicks(dialog->edIndexName, "i");
    EXPECT_TRUE(dialog->btnOK->isEnabled());
}

// Autoincrement is offered only when the key has a single column whose declared type is exactly
// the word integer, in any case. BIGINT, INTEGER(10), TEXT and any second column are all refused.
TEST_F(IndexDialog, AutoincrementOnlyForOneColumnDeclaredInteger) {
    struct Case {
        QStringList columns;
        bool offered;
    } cases[] = {
        {{"id"}, true}, {{"big"}, false}, {{"n10"}, false}, {{"a"}, false}, {{"id", "a"}, false},
    };
    for (const Case& c : cases) {
        dialog = std::make_unique<TfrmIndexEdit>();
        dialog->FFieldNames = {"id", "big", "n10", "a"};
        dialog->FDeclaredTypes = {"integer", "BIGINT", "INTEGER(10)", "TEXT"};
        // Both flags start true, so the box should come up checked exactly where it is offered. In
        // every case the first click on Primary turns the key off.
        dialog->FIsPrimaryKey = true;
        dialog->FIsAutoincrement = true;
        for (const QString& column : c.columns)
            dialog->AddField(column, QString(), QString());
        dialog->show();
        EXPECT_EQ(dialog->cbAutoincrement->isEnabled(), c.offered)
            << c.columns.join(",").toStdString();
        EXPECT_EQ(dialog->cbAutoincrement->isChecked(), c.offered) << "checked only while offered";
        Click(dialog->cbPrimary);
        EXPECT_FALSE(dialog->cbAutoincrement->isEnabled()) << "not without the primary key";
        EXPECT_FALSE(dialog->cbAutoincrement->isChecked());
    }
}

// Each case sets what the design knows about the table before the dialog opens on column a. The
// dialog then decides whether Primary may be checked.
TEST_F(IndexDialog, WhereAPrimaryKeyIsOffered) {
    struct Case {
        const char* what;
        bool hasPrimaryKey, isPrimaryKey, exists, empty;
        QStringList referenced;
        bool offered;
    } cases[] = {
        {"a new table", false, false, false, true, {"a"}, true},
        {"no key yet, the column not referenced", false, false, true, false, {"b"}, true},
        {"no key yet, the column referenced, rows", false, false, true, false, {"A"}, false},
        {"no key yet, the column referenced, no rows", false, false, true, true, {"a"}, true},
        {"another index while the design has a key", true, false, false, true, {}, false},
        {"the key itself", true, true, true, false, {}, true},
        // Whether its children still find it is checked at OK.
        {"the key itself with a referenced column", true, true, true, false, {"a"}, true},
    };
    for (const Case& c : cases) {
        dialog = std::make_unique<TfrmIndexEdit>();
        dialog->FFieldNames = {"a", "b"};
        dialog->FDeclaredTypes = {"TEXT", "TEXT"};
        dialog->FHasPrimaryKey = c.hasPrimaryKey;
        dialog->FIsPrimaryKey = c.isPrimaryKey;
        dialog->FTableExists = c.exists;
        dialog->FTableIsEmpty = c.empty;
        dialog->FReferencedFieldNames = c.referenced;
        dialog->AddField("a", QString(), QString());
        dialog->show();
        EXPECT_EQ(dialog->cbPrimary->isEnabled(), c.offered) << c.what;
        // Primary comes up checked only when the index already was the key and the key is still
        // offered.
        EXPECT_EQ(dialog->cbPrimary->isChecked(), c.isPrimaryKey && c.offered) << c.what;
    }
}

TEST_F(IndexDialog, ColumnsMoveBetweenTheListAndTheGridWithTheirCollationAndOrder) {
    dialog->show();
    // The available list follows FFieldNames, and its first item starts out current.
    EXPECT_EQ(Items(dialog->lbAvailableFields), (QStringList{"id", "big", "n10", "a", "b"}));
    EXPECT_EQ(dialog->lbAvailableFields->currentRow(), 0) << "the first is selected";
    EXPECT_FALSE(dialog->btnRemove->isEnabled());
    // A double click adds as the button does.
    QListWidget* list = dialog->lbAvailableFields;
    // Item 3 is "a". Double-clicking it adds it just as AddColumn's button does for "b".
    DoubleClick(list->viewport(), list->visualItemRect(list->item(3)).center());
    AddColumn(*dialog, "b");
    // Added columns leave the available list, and the rest keep their order.
    EXPECT_EQ(Items(dialog->lbAvailableFields), (QStringList{"id", "big", "n10"}));
    EXPECT_EQ(dialog->FIndexFieldNames, (QStringList{"a", "b"}));
    // Row 0 gets a collation in column 1, and row 1 gets a sort order in column 2.
    Choose(*dialog, 0, 1, "NOCASE");
    Choose(*dialog, 1, 2, "DESC");
    ClickRow(*dialog, 1);
    EXPECT_TRUE(dialog->btnMoveUp->isEnabled());
    EXPECT_FALSE(dialog->btnMoveDown->isEnabled()) << "the last row";
    Click(dialog->btnMoveUp);
    EXPECT_EQ(GridRows(*dialog), (QStringList{"b||DESC", "a|NOCASE|"})) << "the order travels";
    // After the move the row is first, and RecNo counts from one here. Up is then disabled and
    // Down enabled.
    EXPECT_EQ(dialog->tblIndexFieldsEdit->RecNo(), 1) << "the moved row stays current";
    EXPECT_FALSE(dialog->btnMoveUp->isEnabled());
    EXPECT_TRUE(dialog->btnMoveDown->isEnabled());
    EXPECT_EQ(dialog->FIndexFieldNames, (QStringList{"b", "a"}));
    // Remove takes out the current row, b. It returns to the available list in its FFieldNames
    // place, after n10, since a is still in the grid.
    Click(dialog->btnRemove);
    EXPECT_EQ(GridRows(*dialog), (QStringList{"a|NOCASE|"}));
    EXPECT_EQ(Items(dialog->lbAvailableFields), (QStringList{"id", "big", "n10", "b"}));
    // The column names are not edited in the grid, and the header sorts nothing.
    QAbstractItemModel* model = dialog->dbgIndexFields->View()->model();
    EXPECT_FALSE(model->flags(model->index(0, 0)).testFlag(Qt::ItemIsEditable));
    EXPECT_TRUE(model->flags(model->index(0, 1)).testFlag(Qt::ItemIsEditable));
    EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Field Name");
    EXPECT_EQ(model->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "Order");
    // The row order is the index's column order, as FIndexFieldNames shows. A header that sorted
    // the rows would reorder the key.
    EXPECT_FALSE(dialog->dbgIndexFields->View()->horizontalHeader()->sectionsClickable());
}

TEST_F(IndexDialog, AReservedNameKeepsTheDialogOpenUnlessTheNameGoes) {
    // The name is upper case, so the reserved prefix "sqlite_" is matched without regard to case.
    dialog->FIndexName = "SQLITE_X";
    dialog->AddField("a", QString(), QString());
    // Queues the answer for the one message box the refusal will show.
    prompter.AnswerMessage(mrOk);
    dialog->show();
    Click(dialog->btnOK);
    EXPECT_TRUE(dialog->isVisible());
    // The refusal keeps the dialog open, and its result is still Rejected.
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    ASSERT_EQ(prompter.Calls().size(), 1);
    EXPECT_EQ(prompter.Calls()[0].Text,
              "Index names beginning with 'sqlite_' are reserved for use by SQLite.");
    // Focus goes back to the name box. The second alternative covers runs with no active window,
    // where focus cannot be checked.
    EXPECT_TRUE(dialog->edIndexName->hasFocus() || !QApplication::activeWindow());
    // As a primary key the name is emptied: accepted.
    Click(dialog->cbPrimary);
    Click(dialog->btnOK);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(prompter.Calls().size(), 1);
}

// --- the ordered picker ---

TEST(SelectFields, AddRemoveAndMovesKeepTheOrderAndTheSelections) {
    TfrmSelectFields picker;
    picker.FAvailableFieldNames = {"a", "b", "c", "d"};
    // The selected "C" takes "c" out of the available list, so names are matched without regard to
    // case. The selected list keeps the text as given.
    picker.FSelectedFieldNames = {"C"};
    picker.show();
    EXPECT_EQ(Items(picker.lbAvailableFields), (QStringList{"a", "b", "d"}));
    EXPECT_EQ(picker.lbAvailableFields->currentRow(), 0);
    EXPECT_EQ(picker.lbSelectedFields->currentRow(), 0);
    EXPECT_FALSE(picker.btnMoveUp->isEnabled());
    EXPECT_FALSE(picker.btnMoveDown->isEnabled());
    // The last available one: the one before it is selected next; the added one is.
    picker.lbAvailableFields->setCurrentRow(2);
    Click(picker.btnAdd);
    EXPECT_EQ(picker.FSelectedFieldNames, (QStringList{"C", "d"}));
    EXPECT_EQ(picker.lbAvailableFields->currentItem()->text(), "b");
    EXPECT_EQ(picker.lbSelectedFields->currentItem()->text(), "d");
    // A double click adds too.
    DoubleClick(
        picker.lbAvailableFields->viewport(),
        picker.lbAvailableFields->visualItemRect(picker.lbAvailableFields->item(0)).center());
    // Item 0 is "a". The double click appends it after the selections already made.
    EXPECT_EQ(picker.FSelectedFieldNames, (QStringList{"C", "d", "a"}));
    EXPECT_EQ(picker.lbAvailableFields->currentItem()->text(), "b");
    // Moving the selected one up changes the order the caller reads.
    Click(picker.btnMoveUp);
    EXPECT_EQ(picker.FSelectedFieldNames, (QStringList{"C", "a", "d"}));
    EXPECT_EQ(Items(picker.lbSelectedFields), picker.FSelectedFieldNames);
    EXPECT_EQ(picker.lbSelectedFields->currentItem()->text(), "a");
    Click(picker.btnMoveUp);
    EXPECT_EQ(picker.FSelectedFieldNames, (QStringList{"a", "C", "d"}));
    EXPECT_FALSE(picker.btnMoveUp->isEnabled());
    Click(picker.btnMoveDown);
    EXPECT_EQ(picker.FSelectedFieldNames, (QStringList{"C", "a", "d"}));
    // Removing the last: it is selected where it is available again, the one before it in
    // the selected list.
    picker.lbSelectedFields->setCurrentRow(2);
    Click(picker.btnRemove);
    EXPECT_EQ(picker.FSelectedFieldNames, (QStringList{"C", "a"}));
    EXPECT_EQ(picker.lbAvailableFields->currentItem()->text(), "d");
    EXPECT_EQ(picker.lbSelectedFields->currentItem()->text(), "a");
    Click(picker.btnOK);
    EXPECT_EQ(picker.result(), QDialog::Accepted);
}

// --- the data module's index operations ---

class IndexDesign : public EditorFixture {
protected:
    // The design of p as the Design page fills it from the file.
    void OpenParent() {
        // The parent p has an integer key, a unique index pa on a and an index ib on b. Table c
        // references p(a), so pa is what its foreign key relies on. Table u with its index ix and
        // view v give other names to clash with. The one row keeps p from being empty.
        OpenSchema(
            QStringLiteral("create table p(id integer primary key, a text, b text, c text collate "
                           "nocase);"
                           "create unique index pa on p(a); create index ib on p(b);"
                           "create table c(x references p(a));"
                           "create table u(x); create index ix on u(x); create view v as select 1;"
                           "insert into p values(1, 'a', 'b', 'c');"),
            QStringLiteral("p"));
        // The design repeats the schema column by column, with c carrying NOCASE as its collation.
        // The key has no name, pa is Unique and ib is plain.
        AddDesignField("id", "INTEGER", QString(), 0);
        AddDesignField("a", "TEXT", QString(), 1);
        AddDesignField("b", "TEXT", QString(), 2);
        AddDesignField("c", "TEXT", "NOCASE", 3);
        AddDesignIndex(QString(), "Primary", {{"id"}});
        AddDesignIndex("pa", "Unique", {{"a"}});
        AddDesignIndex("ib", QString(), {{"b"}});
        // Clears the change flags, so the assertions see only what the operation under test sets.
        dm->FTableDesignModified = dm->FIndexesModified = dm->FFieldsModified = false;
    }
    // A new table's design (no current item).
    void NewTable(const QList<std::pair<QString, QString>>& fields) {
        // The file's only table is "other", so "t" names no existing table, and the design begins
        // with just the given fields.
        OpenSchema(QStringLiteral("create table other(z);"));
        for (const auto& [name, type] : fields)
            AddDesignField(name, type);
    }
    // Creates the design in a new file; the engine's message, or empty.
    QString Apply(const QString& table, testsupport::SQLiteFile& file) {
        // Builds the SQL for the table's design and runs it against the given file. It returns the
        // engine's error text, or empty when the SQL runs.
        return RunSQL(file.handle(), DesignSQL(*dm, table));
    }
};

TEST_F(IndexDesign, ANewIndexIsWrittenAsShownAndItsOrderGoesIntoSQLite) {
    NewTable({{"a", "TEXT"}, {"b", "TEXT"}});
    WhenModal<TfrmIndexEdit> step([](TfrmIndexEdit& d) {
        EXPECT_EQ(d.windowTitle(), "New Index");
        EXPECT_TRUE(d.cbPrimary->isEnabled()) << "the design has no key";
        SetName(d, "ix_ab");
        AddColumn(d, "a");
        AddColumn(d, "b");
        // Row 1 is b, now ordered DESC. Moving it up makes the key (b DESC, a), which the SQLite
        // check below confirms.
        Choose(d, 1, 2, "DESC");
        ClickRow(d, 1);
        Click(d.btnMoveUp);
        Click(d.cbUnique);
        Click(d.btnOK);
    });
    editors->AddIndex("t");
    ASSERT_TRUE(step.Done());
    EXPECT_EQ(Rows("Indexes"), (QStringList{"ix_ab|Unique|"}));
    // IndexFields rows read "index|field|collation|order|flag". The flag is 0 here and 1 only for
    // the autoincrement key further on.
    EXPECT_EQ(Rows("IndexFields"), (QStringList{"ix_ab|b||DESC|0", "ix_ab|a|||0"}));
    EXPECT_EQ(dm->tblIndexes->FieldByName("Name")->AsString(), "ix_ab") << "located";
    EXPECT_EQ(dm->tblIndexFields->RecordCount(), 2) << "its columns shown";
    EXPECT_TRUE(dm->FTableDesignModified && dm->FIndexesModified);
    // A plain unique index leaves the fields unmodified. Only a key sets that flag.
    EXPECT_FALSE(dm->FFieldsModified) << "no key";

    testsupport::SQLiteFile file(dir.file("t.db3"));
    ASSERT_EQ(Apply("t", file), "");
    // Only key columns are listed, in index order. b carries desc 1 and a carries 0.
    EXPECT_EQ(file.query("select name, desc from pragma_index_xinfo('ix_ab') where key"),
              (QStringList{"b|1", "a|0"}));
    EXPECT_EQ(file.scalar("select \"unique\" from pragma_index_list('t')"), "1");
}

TEST_F(IndexDesign, APrimaryKeyWithAutoincrementNeverReusesAnId) {
    NewTable({{"id", "INTEGER"}, {"v", "TEXT"}});
    WhenModal<TfrmIndexEdit> step([](TfrmIndexEdit& d) {
        Click(d.cbPrimary);
        AddColumn(d, "id");
        EXPECT_TRUE(d.cbAutoincrement->isEnabled());
        Click(d.cbAutoincrement);
        // ROLLBACK is item 1 of the conflict list. IGNORE is then chosen by its text.
        EXPECT_EQ(d.cbPrimaryKeyConflict->findText("ROLLBACK"), 1);
        d.cbPrimaryKeyConflict->setCurrentIndex(d.cbPrimaryKeyConflict->findText("IGNORE"));
        Click(d.btnOK);
    });
    editors->AddIndex("t");
    ASSERT_TRUE(step.Done());
    EXPECT_EQ(Rows("Indexes"), (QStringList{"|Primary|IGNORE"}));
    EXPECT_EQ(Rows("IndexFields"), (QStringList{"|id|||1"}));
    EXPECT_TRUE(dm->FFieldsModified) << "a key rebuilds the table";
    EXPECT_TRUE(dm->HasPrimaryKey());

    testsupport::SQLiteFile file(dir.file("t.db3"));
    ASSERT_EQ(Apply("t", file), "");
    // The inserts take ids 1, 2 and 3, and 3 is deleted. The next row gets 4, not 3, because of
    // AUTOINCREMENT. The insert with id 1 hits the key and is dropped by ON CONFLICT IGNORE
    // without an error.
    file.exec("insert into t(v) values('a'), ('b'), ('c'); delete from t where id = 3;"
              "insert into t(v) values('d'); insert into t(id, v) values(1, 'dup');");
    EXPECT_EQ(file.query("select id, v from t order by id"), (QStringList{"1|a", "2|b", "4|d"}));
    // sqlite_sequence keeps the highest id handed out, 4, even though row 3 is gone.
    EXPECT_EQ(file.scalar("select seq from sqlite_sequence where name = 't'"), "4");
}

TEST_F(IndexDesign, ModifyingAnIndexReplacesItsColumnsAndKeepsTheOthers) {
    OpenParent();
    Locate(dm->tblIndexes, "ib");
    // The pattern keeps the IndexFields rows that begin with "|" (the unnamed key) or with "pa|".
    // These are the rows of every index other than ib.
    const QStringList others = Rows("IndexFields").filter(QRegularExpression("^(pa)?\\|"));
    WhenModal<TfrmIndexEdit> step([](TfrmIndexEdit& d) {
        EXPECT_EQ(d.windowTitle(), "Modify Index ib");
        EXPECT_FALSE(d.cbUnique->isChecked());
        EXPECT_FALSE(d.cbPrimary->isEnabled()) << "the design has its key";
        EXPECT_EQ(GridRows(d), (QStringList{"b||"}));
        // Collations() begins with an empty item, meaning no collation, and then lists the
        // connection's collations, such as NOCASE.
        EXPECT_EQ(d.Collations().value(0), "") << "an empty item first";
        EXPECT_TRUE(d.Collations().contains("NOCASE")) << "then the connection's";
        SetName(d, "ib2");
        AddColumn(d, "c");
        Choose(d, 1, 1, "RTRIM");
        Click(d.cbUnique);
        Click(d.btnOK);
    });
    editors->ModifyIndex("p");
    ASSERT_TRUE(step.Done());
    EXPECT_EQ(Rows("Indexes"), (QStringList{"|Primary|", "pa|Unique|", "ib2|Unique|"}));
    // filter("ib") matches as a substring, so it catches the renamed ib2's rows: b kept with
    // nothing set, and c added with RTRIM.
    EXPECT_EQ(Rows("IndexFields").filter("ib"), (QStringList{"ib2|b|||0", "ib2|c|RTRIM||0"}));
    EXPECT_EQ(Rows("IndexFields").filter(QRegularExpression("^(pa)?\\|")), others)
        << "the other indexes keep their columns";
    EXPECT_EQ(dm->tblIndexes->FieldByName("Name")->AsString(), "ib2");
    EXPECT_TRUE(dm->FTableDesignModified && dm->FIndexesModified);
    EXPECT_FALSE(dm->FFieldsModified);
}

TEST_F(IndexDesign, CancelChangesNothing) {
    OpenParent();
    Locate(dm->tblIndexes, "pa");
    // Snapshots every design row, so the cancelled rename and removal can be shown to leave no
    // trace.
    const QStringList before = AllDesignRows();
    WhenModal<TfrmIndexEdit> step([](TfrmIndexEdit& d) {
        SetName(d, "other");
        Click(d.btnRemove);
        Click(d.btnCancel);
    });
    editors->ModifyIndex("p");
    ASSERT_TRUE(step.Done());
    EXPECT_EQ(AllDesignRows(), before);
    EXPECT_FALSE(dm->FTableDesignModified || dm->FIndexesModified);
}

// Each refusal: the dialog stays open with the reason, Cancel then leaves the design as it was.
TEST_F(IndexDesign, ClashingNamesAreRefusedAtOK) {
    OpenParent();
    struct Case {
        QString name;
        QString message;
    } cases[] = {
        {"IX", "Index IX already exists on table u."},
        {"u", "There is already a table named u."},
        {"V", "There is already a view named V."},
        {"P", "There is already a table named P."},
        {"PA", "The table design already has an index named PA."},
        {"sqlite_autoindex_p_1", "Index names beginning with 'sqlite_' are reserved for use by "
                                 "SQLite."},
    };
    for (const Case& c : cases) {
        const QStringList before = AllDesignRows();
        prompter.AnswerMessage(mrOk);
        // Counting the calls first means each case expects exactly one new message.
        const int calls = int(prompter.Calls().size());
        // The lambda captures the case and the count by reference. The loop waits for step.Done()
        // before the next case replaces them.
        WhenModal<TfrmIndexEdit> step([&](TfrmIndexEdit& d) {
            SetName(d, c.name);
            AddColumn(d, "b");
            Click(d.btnOK);
            EXPECT_TRUE(d.isVisible()) << c.name.toStdString();
            ASSERT_EQ(prompter.Calls().size(), calls + 1) << c.name.toStdString();
            EXPECT_EQ(prompter.Calls().last().Text, c.message);
            Click(d.btnCancel);
        });
        editors->AddIndex("p");
        ASSERT_TRUE(step.Done());
        EXPECT_EQ(AllDesignRows(), before) << c.name.toStdString();
    }
    // The table's own index name is free: the apply drops it first.
    WhenModal<TfrmIndexEdit> step([](TfrmIndexEdit& d) {
        SetName(d, "PA");
        AddColumn(d, "b");
        Click(d.btnOK);
    });
    // Deletes the unnamed key, which is the first row, and pa from the design. The two rows left
    // show the name PA is taken even though the file still holds pa. Unique was not clicked, so PA
    // is plain.
    dm->tblIndexes->First();
    dm->tblIndexes->Delete();
    Locate(dm->tblIndexes, "pa");
    dm->tblIndexes->Delete();
    editors->AddIndex("p");
    EXPECT_EQ(Rows("Indexes"), (QStringList{"ib||", "PA||"}));
}

TEST_F(IndexDesign, AKeyAChildNeedsCannotBeBroken) {
    OpenParent();
    // pa is the unique index that c's foreign key to p(a) relies on. Each case changes it in a way
    // that key could no longer match.
    Locate(dm->tblIndexes, "pa");
    struct Case {
        const char* what;
        std::function<void(TfrmIndexEdit&)> change;
    } cases[] = {
        {"no longer unique", [](TfrmIndexEdit& d) { Click(d.cbUnique); }},
        {"another collation", [](TfrmIndexEdit& d) { Choose(d, 0, 1, "NOCASE"); }},
        {"a wider key", [](TfrmIndexEdit& d) { AddColumn(d, "b"); }},
        {"another column",
         [](TfrmIndexEdit& d) {
             AddColumn(d, "b");
             // After b is added, row 0 is a. Removing it leaves the index on b alone.
             ClickRow(d, 0);
             Click(d.btnRemove);
         }},
    };
    for (const bool empty : {false, true}) {
        // Children without rows fail the same way: the check does not ask for rows.
        if (empty)
            testsupport::SQLiteFile(fileName).exec("delete from p;");
        for (const Case& c : cases) {
            const QStringList before = AllDesignRows();
            prompter.AnswerMessage(mrOk);
            WhenModal<TfrmIndexEdit> step([&](TfrmIndexEdit& d) {
                c.change(d);
                Click(d.btnOK);
                EXPECT_TRUE(d.isVisible()) << c.what;
                EXPECT_TRUE(
                    prompter.Calls().last().Text.startsWith("The foreign key of c (x) refers "
                                                            "to p (a)"))
                    << c.what;
                Click(d.btnCancel);
            });
            editors->ModifyIndex("p");
            ASSERT_TRUE(step.Done());
            EXPECT_EQ(AllDesignRows(), before) << c.what;
        }
    }
    // What was refused is what SQLite would answer with "foreign key mismatch".
    testsupport::SQLiteFile file(fileName);
    // Recreating pa with NOCASE in the file itself repeats the "another collation" case. SQLite's
    // own check then reports the mismatch the dialog refused.
    file.exec("drop index pa; create unique index pa on p(a collate nocase);");
    EXPECT_EQ(RunSQL(file.handle(), "pragma foreign_key_check"),
              "foreign key mismatch - \"c\" referencing \"p\"");
}

TEST_F(IndexDesign, TheKeyOfAnImplicitReferenceKeepsItsColumnsInOrder) {
    // d references q with no column list, so it means q's primary key (a, b) in that order. e
    // references r's text key k, and both q and r hold a row.
    OpenSchema(QStringLiteral("create table q(a, b, primary key(a, b));"
                              "create table d(x, y, foreign key(x, y) references q);"
                              "create table r(k text primary key, v);"
                              "create table e(x references r(k));"
                              "insert into q values(1, 2); insert into r values('k', 1);"),
               QStringLiteral("q"));
    AddDesignField("a", "", QString(), 0);
    AddDesignField("b", "", QString(), 1);
    AddDesignIndex(QString(), "Primary", {{"a"}, {"b"}});
    dm->tblIndexes->First();
    const QStringList before = AllDesignRows();
    prompter.AnswerMessage(mrOk);
    WhenModal<TfrmIndexEdit> step([this](TfrmIndexEdit& d) {
        // Row 1 is b. Moving it up would make the key (b, a), which d's reference would no longer
        // match in order.
        ClickRow(d, 1);
        Click(d.btnMoveUp);
        Click(d.btnOK);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(prompter.Calls().last().Text,
                  "The foreign key of d (x, y) refers to the primary key of q, which would then "
                  "no longer be on the same columns.\nEvery change to d would fail with "
                  "\"foreign key mismatch\".");
        Click(d.btnCancel);
    });
    editors->ModifyIndex("q");
    ASSERT_TRUE(step.Done());
    EXPECT_EQ(AllDesignRows(), before);

    // Opening a referenced key of a table with rows keeps it a key; unchanged, it is accepted.
    dm->Initialize();
    SetCurrent("r");
    AddDesignField("k", "TEXT", QString(), 0);
    AddDesignField("v", "", QString(), 1);
    AddDesignIndex(QString(), "Primary", {{"k"}});
    dm->tblIndexes->First();
    // The referenced key of a non-empty table still comes up checked and enabled. OK with nothing
    // changed closes the dialog.
    WhenModal<TfrmIndexEdit> keep([](TfrmIndexEdit& d) {
        EXPECT_TRUE(d.cbPrimary->isChecked());
        EXPECT_TRUE(d.cbPrimary->isEnabled());
        Click(d.btnOK);
        EXPECT_FALSE(d.isVisible());
    });
    editors->ModifyIndex("r");
    ASSERT_TRUE(keep.Done());
    EXPECT_EQ(Rows("Indexes"), (QStringList{"|Primary|"}));
    // The single key column appears in exactly one IndexFields row after the confirmation.
    EXPECT_EQ(Rows("IndexFields"), (QStringList{"|k|||0"})) << "its column written once";
    EXPECT_TRUE(dm->FFieldsModified) << "it was the key";
}

} // namespace
