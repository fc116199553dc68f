// The Design page as a user meets it: a table picked in the tree shows its design, and a new
// table is designed from the Design menu with the real column, index and trigger dialogs.

// Readable failures for Qt text: declared before GoogleTest sees the types.
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include "MainWindowFixture.h"
#include "UserDriver.h"
#include "app/AreaInterfaces.h"
#include "app/FSCMain.h"
#include "app/FSQL.h"
#include "app/MainActions.h"
#include "app/MainFrame.h"
#include "app/USingleInstance.h"
#include "app/UStartup.h"
#include "app/areas/BatchArea.h"
#include "app/areas/DesignPagesProbe.h"
#include "app/areas/SelectionArea.h"
#include "designers/UDMKestrane.h"
#include "designers/UTableRebuild.h"
#include "designers/widgets/FFieldEdit.h"
#include "designers/widgets/FIndexEdit.h"
#include "designers/widgets/FTriggerEdit.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "quenta/core/QNBufferedData.h"
#include "quenta/core/QNTable.h"
#include "quenta/core/QNTypeMapping.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteData.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/widgets/QNDBTree.h"
#include "support/TableShape.h"
#include "support/TestSupport.h"
#include "workbench/MonotonicClock.h"
#include "workbench/SettingsStore.h"
#include "workbench/UColumnsCache.h"
#include "workbench/UGlobalData.h"
#include "workbench/WorkbenchTestSupport.h"
#include "workbench/widgets/QsciHeaders.h"
#include "workbench/widgets/QtPrompter.h"
#include "workbench/widgets/UFormPlacement.h"
#include "workbench/widgets/UKestraneDBGrid.h"
#include "workbench/widgets/UXGuide.h"

#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace userdriver;

namespace {

// Helpers that drive the main window the way a user does: menus, tree clicks, grid popups and
// dialogs, each followed by a wait for the outcome. The helpers return false or record a failure
// instead of asserting, so each test chooses whether a failed step ends it.
class DesignE2E : public mainwindowtest::TMainWindowFixture {
protected:
    // Closes the window as the user does, then ends the program.
    void Stop() {
        // The order matters: the window closes first, then the form and the program go, and only
        // then is the store written out and dropped. Whatever they put in the store on closing
        // therefore reaches the file a later Start reads, which the saved-active-page test relies
        // on.
        window->close();
        DestroyForm(window);
        program.reset();
        store->UpdateFile();
        store.reset();
    }
    // Opens the file by the File menu; its alias.
    QString OpenByMenu(const QString& file) {
        // The row count before the open gives the new database's row. With one database already
        // open, `before` is 1, and the new node is row 1 once the count reaches 2.
        const int before = tree().model()->rowCount();
        // The answer is queued before the menu is chosen, so the open-file prompt finds the path
        // waiting.
        prompter.OpenAnswers << file;
        // An empty alias means the menu or the new tree row never came. Callers check for it with
        // ASSERT_FALSE(isEmpty()).
        if (!ChooseMenu(*window, QStringLiteral("File"), QStringLiteral("Open Database")) ||
            !testsupport::waitFor([&] { return tree().model()->rowCount() == before + 1; }))
            return QString();
        // Table nodes must be expanded before FindNode and visualRect are asked for them.
        tree().expandAll();
        return tree().GetNodeAlias(tree().model()->index(before, 0));
    }
    // Clicks the table in the tree and shows its design on the Design page.
    bool ShowDesignOf(const QString& alias, const QString& table, int fields) {
        window->activateWindow();
        // Key presses and menus go to the active window, so every driver first waits for
        // activation and gives up with false if it never comes.
        if (!testsupport::waitFor([this] { return window->isActiveWindow(); }))
            return false;
        window->UpdateControls();
        const QModelIndex node = tree().FindNode(alias, table);
        // FindNode gives an invalid index when the alias or the table is not in the tree.
        if (!node.isValid())
            return false;
        // The node is scrolled into view so its visual rectangle is on screen and the click lands
        // on it.
        tree().scrollTo(node);
        QTest::mouseClick(tree().viewport(), Qt::LeftButton, {}, tree().visualRect(node).center());
        // Waiting for the tree's current index makes sure the click has selected the node before
        // the Design tab is clicked.
        if (!testsupport::waitFor([&] { return tree().currentIndex() == node; }))
            return false;
        window->UpdateControls();
        // Both the name and the field count are waited for: the name can show while the grid still
        // holds another table's rows. For src, `fields` is 3 (id, label, qty).
        return ClickTab(*window->pcMain(), QStringLiteral("Design")) && testsupport::waitFor([&] {
                   return design().edTableName()->text() == table &&
                          design().dbgFields()->View()->model()->rowCount() == fields;
               });
    }
    // Right-clicks the grid's row (its empty space when it has none) and chooses the entry of
    // the popup that opens.
    bool ChooseFromPopup(TKestraneDBGrid* grid, int row, const QString& caption) {
        QTableView* view = grid->View();
        // Column 1 is used for the click point. A row past the model's end gives an invalid index,
        // and the viewport's centre is then the empty space that is clicked.
        const QModelIndex cell = view->model()->index(row, 1);
        const QPoint at =
            cell.isValid() ? view->visualRect(cell).center() : view->viewport()->rect().center();
        // A left click first makes the row current, so the popup's commands act on it.
        if (cell.isValid())
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        // The right button's press, and the popup request the window system makes of it.
        QTest::mouseClick(view->viewport(), Qt::RightButton, {}, at);
        // The global position is mapped from the viewport point, so the menu opens where the click
        // was.
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &request);
        QMenu* popup = nullptr;
        // The popup is polled for as the application's active popup widget, cast to QMenu.
        if (!testsupport::waitFor([&] {
                popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                return popup != nullptr;
            })) {
            ADD_FAILURE() << "no popup";
            return false;
        }
        // When the caption is not found, every entry's text and enabled flag go into the failure
        // output. The popup is then closed so that it does not hold input for later steps.
        if (Choose(popup, caption))
            return true;
        for (QAction* a : popup->actions())
            ADD_FAILURE() << a->text().toStdString() << " " << a->isEnabled();
        popup->close();
        return false;
    }
    // Pastes through the popup and answers the paste question with Yes.
    bool PasteFromPopup(TKestraneDBGrid* grid, const QString& question) {
        QString asked;
        // The watcher is set up before Paste is chosen, because the question box appears while the
        // paste is running. It records the box's text and answers Yes.
        WhenShown yes([] { return ActiveModal<QMessageBox>() != nullptr; },
                      [&asked] {
                          auto* box = ActiveModal<QMessageBox>();
                          asked = box->text();
                          Click(box->button(QMessageBox::Yes));
                      });
        // Row 0 is right-clicked, so each paste starts from the grid's first row.
        if (!ChooseFromPopup(grid, 0, QStringLiteral("Paste")) ||
            !testsupport::waitFor([&] { return yes.Done(); }))
            return false;
        EXPECT_EQ(asked, question);
        return true;
    }
    // Applies the pending design by the Design menu's Apply. It is done once no work can be
    // aborted and the data module no longer flags the design as modified.
    bool ApplyByMenu() {
        window->activateWindow();
        if (!testsupport::waitFor([this] { return window->isActiveWindow(); }))
            return false;
        window->UpdateControls();
        return ChooseMenu(*window, QStringLiteral("Design"), QStringLiteral("Apply")) &&
               testsupport::waitFor(
                   [this] { return !window->CanAbort() && !dmKestrane()->FTableDesignModified; });
    }
    // Walks the data set from First to Eof and collects the field's text in data set order. An
    // empty set gives an empty list, and the cursor is left where Eof stopped it.
    static QStringList Column(TDataSet* rows, const char* field) {
        QStringList values;
        for (rows->First(); !rows->Eof(); rows->Next())
            values << rows->FieldByName(QLatin1String(field))->AsString();
        return values;
    }
    void AddField(const QString& name, const QString& type) {
        // ClickAndAnswer triggers the action and fills in the dialog it opens.
        ClickAndAnswer<TfrmFieldEdit>(acAddField, [&](TfrmFieldEdit& dialog) {
            QTest::keyClicks(dialog.edName, name);
            dialog.cbType->setFocus();
            // The type's text is selected before typing, so the typed type replaces whatever the
            // combo held.
            dialog.cbType->lineEdit()->selectAll();
            QTest::keyClicks(dialog.cbType->lineEdit(), type);
            Click(dialog.btnOK);
        });
    }
};

TEST_F(DesignE2E, ANewTableDesignedAppliedFilledAndRenamedKeepsItsRows) {
    const QString file = files.file(QStringLiteral("shop.db3"));
    // The file starts with one table of two columns, one index and one trigger, so the design
    // shows each grid filled.
    testsupport::createDatabase(
        file, QStringLiteral("create table items(id integer primary key, label text not null);"
                             "create index items_label on items(label);"
                             "create trigger items_ins after insert on items begin select 1; "
                             "end;"));
    Start();
    prompter.OpenAnswers << file;
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("File"), QStringLiteral("Open Database")));
    ASSERT_TRUE(testsupport::waitFor([this] { return tree().model()->rowCount() == 1; }));
    // The only database open is row 0.
    const QString alias = tree().GetNodeAlias(tree().model()->index(0, 0));
    tree().expandAll();
    const QModelIndex node = tree().FindNode(alias, QStringLiteral("items"));
    ASSERT_TRUE(node.isValid());
    tree().scrollTo(node);
    QTest::mouseClick(tree().viewport(), Qt::LeftButton, {}, tree().visualRect(node).center());
    ASSERT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("Design")));
    TdmKestrane& dm = *dmKestrane();
    // The design of items is ready once its name shows and its grid holds its two columns.
    ASSERT_TRUE(testsupport::waitFor([&] {
        return design().edTableName()->text() == QLatin1String("items") &&
               design().dbgFields()->View()->model()->rowCount() == 2;
    }));
    EXPECT_EQ(Column(dm.tblFields, "Name"), (QStringList{"id", "label"}));
    // Only containment is checked, so the index list may hold rows other than the named index.
    EXPECT_TRUE(Column(dm.tblIndexes, "Name").contains(QStringLiteral("items_label")));
    EXPECT_EQ(Column(dm.tblTableTriggers, "Name"), QStringList{"items_ins"});
    // The DDL tab shows the table's text, which includes the index it creates.
    ASSERT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("DDL")));
    EXPECT_TRUE(design().mmoDDL()->text().contains(QStringLiteral("items_label")));

    // A new table from the Design menu.
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("Design"), QStringLiteral("New Table")));
    // Choosing New Table turns the page to creating a table; the checks below wait for that
    // switch.
    ASSERT_TRUE(testsupport::waitFor([this] { return design().CreatingTable(); }));
    EXPECT_EQ(window->Frame().ActivePage(), pgDesign);
    EXPECT_TRUE(design().edTableName()->text().isEmpty());
    // Unlike a shown table, a new table's name can be edited and starts with focus.
    EXPECT_FALSE(design().edTableName()->isReadOnly());
    EXPECT_TRUE(
        testsupport::waitFor([this] { return window->focusWidget() == design().edTableName(); }));
    // The offscreen platform leaves the window inactive after a menu: it is asked back.
    window->activateWindow();
    ASSERT_TRUE(testsupport::waitFor([this] { return window->isActiveWindow(); }));
    // The name can be typed only once the window is active again.
    QTest::keyClicks(design().edTableName(), QStringLiteral("orders"));
    AddField(QStringLiteral("id"), QStringLiteral("INTEGER"));
    AddField(QStringLiteral("customer"), QStringLiteral("TEXT"));
    // Fields keep the order they were added in, and the declared types as they were typed.
    EXPECT_EQ(Column(dm.tblFields, "Name"), (QStringList{"id", "customer"}));
    EXPECT_EQ(Column(dm.tblFields, "DeclaredType"), (QStringList{"INTEGER", "TEXT"}));

    ASSERT_TRUE(ClickTab(*design().pcTableDesign(), QStringLiteral("Indexes")));
    // customer is moved from the available fields into the index by btnAdd before OK.
    ClickAndAnswer<TfrmIndexEdit>(acAddIndex, [](TfrmIndexEdit& dialog) {
        QTest::keyClicks(dialog.edIndexName, QStringLiteral("orders_customer"));
        const QList<QListWidgetItem*> items =
            dialog.lbAvailableFields->findItems(QStringLiteral("customer"), Qt::MatchExactly);
        // A failed ASSERT inside the lambda ends only the lambda, not the test.
        ASSERT_EQ(items.size(), 1);
        dialog.lbAvailableFields->setCurrentItem(items.first());
        Click(dialog.btnAdd);
        Click(dialog.btnOK);
    });
    EXPECT_EQ(Column(dm.tblIndexes, "Name"), QStringList{"orders_customer"});

    ASSERT_TRUE(ClickTab(*design().pcTableDesign(), QStringLiteral("Triggers")));
    ClickAndAnswer<TfrmTriggerEdit>(acAddTableTrigger, [](TfrmTriggerEdit& dialog) {
        QTest::keyClicks(dialog.edTriggerName, QStringLiteral("orders_ins"));
        // An insert trigger: its body reads the new row.
        dialog.cbEvent->setFocus();
        // One Down from the combo's starting entry is expected to land on INSERT, and this is
        // checked before the body is typed.
        QTest::keyClick(dialog.cbEvent, Qt::Key_Down);
        ASSERT_EQ(dialog.cbEvent->currentText(), QStringLiteral("INSERT"));
        // The body between BEGIN and END.
        dialog.mmoTrigger->setFocus();
        // Cursor lines count from zero, so this is the start of the template's second line.
        dialog.mmoTrigger->setCursorPosition(1, 0);
        QTest::keyClicks(dialog.mmoTrigger, QStringLiteral("select new.customer;"));
        Click(dialog.btnOK);
    });
    EXPECT_EQ(Column(dm.tblTableTriggers, "Name"), QStringList{"orders_ins"});
    // The trigger's text shown in the page names its table, here orders.
    EXPECT_TRUE(design().mmoTableTrigger()->text().contains(QStringLiteral("orders")))
        << design().mmoTableTrigger()->text().toStdString();

    // The design waits for Apply: its command is ready, the tree holds still.
    window->UpdateControls();
    // While the design is pending its Apply command is on and the tree is off, so the selection
    // cannot move away from it.
    EXPECT_TRUE(window->Actions()[acApplyTableDesign]->isEnabled());
    EXPECT_FALSE(tree().isEnabled());
    // The page state reports the table being created by the name typed into the page.
    const TDesignPageState state = window->Links().Design->DesignPageState();
    EXPECT_EQ(state.TableName, QStringLiteral("orders"));
    EXPECT_TRUE(state.CreatingTable);

    // Applied from the page's button: the table, its index and its trigger are in the file.
    window->activateWindow();
    ASSERT_TRUE(testsupport::waitFor([this] { return window->isActiveWindow(); }));
    // Apply is clicked on the page's own tool button here; later steps use the Design menu.
    QToolButton* apply = Button(acApplyTableDesign);
    ASSERT_NE(apply, nullptr);
    // No message may show: an error would be one.
    QString message;
    // Any modal widget that is a QMessageBox counts as a message.
    const auto messageBox = [] {
        return dynamic_cast<QMessageBox*>(QApplication::activeModalWidget());
    };
    // A message that appears is read and rejected, so it cannot block the wait. Its text is then
    // printed with any failure.
    WhenShown noMessage(messageBox, [&] {
        message = messageBox()->text();
        messageBox()->reject();
    });
    Click(apply);
    ASSERT_TRUE(testsupport::waitFor([this] {
        return !window->CanAbort() && !design().CreatingTable();
    })) << message.toStdString();
    EXPECT_EQ(message, QString());
    TQNSQLiteDatabase* database = window->Links().Databases->CurrentDatabase();
    ASSERT_NE(database, nullptr);
    // Returns the first column of each result row of the SQL run against the current database.
    const auto names = [database](const char* sql) {
        return database->PragmaColumn(QString::fromLatin1(sql), 0);
    };
    // Sorted by name, the table, its index and its trigger come out as orders, orders_customer,
    // orders_ins.
    EXPECT_EQ(names("select name from sqlite_schema where tbl_name = 'orders' order by name"),
              (QStringList{"orders", "orders_customer", "orders_ins"}));
    // The new table is selected, with its design and DDL pages.
    EXPECT_TRUE(testsupport::waitFor(
        [&] { return tree().currentIndex() == tree().FindNode(alias, QStringLiteral("orders")); }));
    // ClickTab is retried inside the wait until the DDL tab can be clicked.
    EXPECT_TRUE(testsupport::waitFor(
        [this] { return ClickTab(*window->pcMain(), QStringLiteral("DDL")); }));
    EXPECT_TRUE(design().mmoDDL()->text().contains(QStringLiteral("orders_customer")))
        << design().mmoDDL()->text().toStdString();
    // The trigger as typed compiles: the rename below has one to carry the name into.
    EXPECT_EQ(SchemaCompileError(*database, QStringLiteral("main")), QString())
        << names("select sql from sqlite_schema where type = 'trigger'").join('\n').toStdString();

    // Rows from an SQL tab, run with F5.
    window->UpdateControls();
    ASSERT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("SQL")));
    // The SQL tab's editor receives the statement typed below. F5 runs it, and the wait lasts
    // until the run is over and all three rows are counted.
    QsciScintilla* editor = window->BatchArea().GetSQLFrame()->mmoSQL;
    ASSERT_NO_FATAL_FAILURE(ClickInto(editor));
    QTest::keyClicks(editor, QStringLiteral("insert into orders(id, customer) values (1, 'ann'), "
                                            "(2, 'bob'), (3, 'cy');"));
    window->UpdateControls();
    QTest::keyClick(editor, Qt::Key_F5);
    ASSERT_TRUE(testsupport::waitFor([&] {
        return !window->CanAbort() &&
               names("select count(*) from orders") == QStringList{QStringLiteral("3")};
    }));

    // The column renamed through the real column dialog and applied from the Design menu: every
    // row, the index and the trigger follow.
    // Another table first, then this one: the design shown is the refresh's of the click.
    for (const QString table : {QStringLiteral("items"), QStringLiteral("orders")}) {
        window->activateWindow();
        ASSERT_TRUE(testsupport::waitFor([this] { return window->isActiveWindow(); }));
        window->UpdateControls();
        // The tree is on again now that the design has been applied.
        ASSERT_TRUE(tree().isEnabled());
        const QModelIndex node = tree().FindNode(alias, table);
        ASSERT_TRUE(node.isValid());
        tree().scrollTo(node);
        QTest::mouseClick(tree().viewport(), Qt::LeftButton, {}, tree().visualRect(node).center());
        ASSERT_TRUE(testsupport::waitFor([&] { return tree().currentIndex() == node; }));
        window->UpdateControls();
        ASSERT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("Design")));
        ASSERT_TRUE(testsupport::waitFor([&] {
            // Both items (id, label) and orders (id, customer) have two fields, so one count fits
            // either table.
            return design().edTableName()->text() == table &&
                   design().dbgFields()->View()->model()->rowCount() == 2;
        })) << table.toStdString();
    }
    ASSERT_TRUE(ClickTab(*design().pcTableDesign(), QStringLiteral("Fields")));
    QTableView& fields = *design().dbgFields()->View();
    // Row 1 of the fields grid is customer. The wait checks that the data module's cursor reached
    // it, so Modify edits that field.
    QTest::mouseClick(fields.viewport(), Qt::LeftButton, {},
                      fields.visualRect(fields.model()->index(1, 1)).center());
    ASSERT_TRUE(testsupport::waitFor([&] {
        return dm.tblFields->FieldByName(QStringLiteral("Name"))->AsString() ==
               QLatin1String("customer");
    }));
    ClickAndAnswer<TfrmFieldEdit>(acModifyField, [](TfrmFieldEdit& dialog) {
        // Selecting the name first makes the typed name replace customer.
        dialog.edName->selectAll();
        QTest::keyClicks(dialog.edName, QStringLiteral("client"));
        Click(dialog.btnOK);
    });
    window->activateWindow();
    ASSERT_TRUE(testsupport::waitFor([this] { return window->isActiveWindow(); }));
    window->UpdateControls();
    // The same steps as ApplyByMenu, written out.
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("Design"), QStringLiteral("Apply")));
    ASSERT_TRUE(
        testsupport::waitFor([&] { return !window->CanAbort() && !dm.FTableDesignModified; }));
    EXPECT_EQ(names("select name from pragma_table_info('orders')"), (QStringList{"id", "client"}));
    // The table applied stays selected, with its design and DDL pages.
    EXPECT_EQ(tree().currentIndex(), tree().FindNode(alias, QStringLiteral("orders")));
    EXPECT_TRUE(testsupport::waitFor(
        [this] { return ClickTab(*window->pcMain(), QStringLiteral("DDL")); }));
    EXPECT_TRUE(design().mmoDDL()->text().contains(QStringLiteral("client")))
        << design().mmoDDL()->text().toStdString();
    // Ordered by id, each row joins its id and its client: 1ann,2bob,3cy shows every row kept its
    // value under the new column name.
    EXPECT_EQ(
        names("select group_concat(id || client, ',') from (select * from orders order by id)"),
        QStringList{QStringLiteral("1ann,2bob,3cy")});
    // The index now covers the renamed column.
    EXPECT_EQ(names("select name from pragma_index_info('orders_customer')"),
              QStringList{QStringLiteral("client")});
    // The trigger survives the rebuild under its own name, still on orders.
    EXPECT_EQ(names("select name from sqlite_schema where type = 'trigger' and "
                    "tbl_name = 'orders'"),
              QStringList{QStringLiteral("orders_ins")});
}

// Fields and a trigger copied from one database's table through the design grids' popups,
// pasted into another database's table through them and applied there.
TEST_F(DesignE2E, DesignRowsCopiedAndPastedThroughTheGridsPopups) {
    const QString from = files.file(QStringLiteral("from.db3"));
    const QString to = files.file(QStringLiteral("to.db3"));
    // The source table has three columns and a trigger. label is NOT NULL with a default, and that
    // default later fills the destination's existing row.
    testsupport::createDatabase(
        from, QStringLiteral("create table src(id integer primary key, label text not null "
                             "default 'x', qty int);"
                             "create trigger src_ins after insert on src begin select 1; end;"));
    // The destination has one column and one row, with k = 7.
    testsupport::createDatabase(to, QStringLiteral("create table dst(k integer primary key);"
                                                   "insert into dst values (7);"));
    Start();
    // Opening databases and clicking tables leaves the Design page unbuilt until it shows.
    const QString fromAlias = OpenByMenu(from);
    const QString toAlias = OpenByMenu(to);
    ASSERT_FALSE(fromAlias.isEmpty());
    ASSERT_FALSE(toAlias.isEmpty());
    EXPECT_FALSE(design().DesignPageBuilt());
    ASSERT_TRUE(ShowDesignOf(fromAlias, QStringLiteral("src"), 3));
    EXPECT_TRUE(design().DesignPageBuilt());

    // The label field copied from its grid's popup.
    ASSERT_TRUE(ClickTab(*design().pcTableDesign(), QStringLiteral("Fields")));
    // The clipboard is cleared first, so the wait below can only see the copy made through the
    // popup.
    QApplication::clipboard()->clear();
    // Row 1 of src's fields is label.
    ASSERT_TRUE(ChooseFromPopup(design().dbgFields(), 1, QStringLiteral("Copy")));
    ASSERT_TRUE(testsupport::waitFor([] {
        const QMimeData* mime = QApplication::clipboard()->mimeData();
        // The copy is recognised by the grid's own MIME format for fields.
        return mime && mime->hasFormat(QLatin1String(DesignGridMimeType(gkFields)));
    }));

    // Pasted into the other database's table, after its own field, and applied.
    ASSERT_TRUE(ShowDesignOf(toAlias, QStringLiteral("dst"), 1));
    ASSERT_TRUE(
        PasteFromPopup(design().dbgFields(), QStringLiteral("Paste fields from clipboard?")));
    ASSERT_TRUE(testsupport::waitFor(
        [this] { return design().dbgFields()->View()->model()->rowCount() == 2; }));
    // The pasted field keeps its default of 'x'; k has none, which reads as an empty string.
    EXPECT_EQ(Column(dmKestrane()->tblFields, "Name"), (QStringList{"k", "label"}));
    EXPECT_EQ(Column(dmKestrane()->tblFields, "DefaultValue"), (QStringList{"", "'x'"}));
    ASSERT_TRUE(ApplyByMenu());
    TQNSQLiteDatabase* database = window->Links().Databases->CurrentDatabase();
    ASSERT_NE(database, nullptr);
    // Apply left the destination as the current database.
    ASSERT_EQ(database->AliasName(), toAlias);
    // The lambda captures the pointer by reference, so reassigning `database` below also changes
    // the database the queries run on.
    const auto names = [&database](const char* sql) {
        return database->PragmaColumn(QString::fromLatin1(sql), 0);
    };
    EXPECT_EQ(names("select name from pragma_table_info('dst')"), (QStringList{"k", "label"}));
    // The existing row got the pasted column's default, so 7 joined with x gives 7x.
    EXPECT_EQ(names("select k || label from dst"), QStringList{QStringLiteral("7x")});

    // The trigger copied the same way; pasted, its text shows at once, written for its new
    // table.
    ASSERT_TRUE(ShowDesignOf(fromAlias, QStringLiteral("src"), 3));
    ASSERT_TRUE(ClickTab(*design().pcTableDesign(), QStringLiteral("Triggers")));
    ASSERT_TRUE(ChooseFromPopup(design().dbgTableTriggers(), 0, QStringLiteral("Copy")));
    ASSERT_TRUE(testsupport::waitFor([] {
        const QMimeData* mime = QApplication::clipboard()->mimeData();
        return mime && mime->hasFormat(QLatin1String(DesignGridMimeType(gkTableTriggers)));
    }));
    // dst now has two fields, k and label.
    ASSERT_TRUE(ShowDesignOf(toAlias, QStringLiteral("dst"), 2));
    ASSERT_TRUE(ClickTab(*design().pcTableDesign(), QStringLiteral("Triggers")));
    // dst has no trigger, so its trigger text is empty before the paste.
    EXPECT_TRUE(design().mmoTableTrigger()->text().isEmpty());
    ASSERT_TRUE(PasteFromPopup(design().dbgTableTriggers(),
                               QStringLiteral("Paste triggers from clipboard?")));
    ASSERT_TRUE(testsupport::waitFor(
        [this] { return design().dbgTableTriggers()->View()->model()->rowCount() == 1; }));
    const QString text = design().mmoTableTrigger()->text();
    // The pasted text keeps the trigger's name, names dst, and no longer names src as a separate
    // word.
    EXPECT_TRUE(text.contains(QStringLiteral("src_ins")) && text.contains(QStringLiteral("dst")) &&
                !text.contains(QStringLiteral(" src ")))
        << text.toStdString();
    ASSERT_TRUE(ApplyByMenu());
    // The current database is read again after Apply instead of reusing the one read before it.
    database = window->Links().Databases->CurrentDatabase();
    ASSERT_NE(database, nullptr);
    // The trigger is stored against dst in the destination file.
    EXPECT_EQ(names("select tbl_name from sqlite_schema where name = 'src_ins'"),
              QStringList{QStringLiteral("dst")});
}

// The entries of an open menu as the user reads them, separators left out.
QStringList Captions(QMenu* menu) {
    // Hidden entries are left out too, and captions pass through Plain before they are compared.
    QStringList captions;
    for (QAction* entry : menu->actions())
        if (!entry->isSeparator() && entry->isVisible())
            captions << Plain(entry->text());
    return captions;
}

bool EnabledIn(QMenu* menu, const QString& caption) {
    // A caption with no matching entry counts as off.
    QAction* entry = FindByCaption(menu->actions(), caption);
    return entry && entry->isEnabled();
}

// Each menu holds each caption once; the Design menu one entry per command, acting on the
// design shown and the grid in use; with nothing to design its row commands are off, on the menu
// and on the page, and no key opens a design.
TEST_F(DesignE2E, TheDesignMenuHoldsEachCommandOnceAndActsOnTheGridInUse) {
    const QString file = files.file(QStringLiteral("menu.db3"));
    testsupport::createDatabase(
        file, QStringLiteral("create table t(a integer primary key, b text, c real, d blob);"));
    Start();
    // Each visible menu of the menu bar is opened in turn. Its captions are checked for repeats,
    // and the window is activated again after the menu is closed.
    for (QAction* title : window->menuBar()->actions()) {
        if (!title->menu() || !title->isVisible())
            continue;
        SCOPED_TRACE(Plain(title->text()).toStdString());
        QMenu* menu = OpenMenu(*window, Plain(title->text()));
        ASSERT_NE(menu, nullptr);
        const QStringList captions = Captions(menu);
        for (const QString& caption : captions)
            EXPECT_EQ(captions.count(caption), 1) << caption.toStdString();
        menu->close();
        Activate();
    }
    QMenu* menu = OpenMenu(*window, QStringLiteral("Design"));
    ASSERT_NE(menu, nullptr);
    // With nothing open, the row commands carry bare captions such as Add and Modify. Once the
    // fields grid is in use they read Add Field and the like.
    EXPECT_EQ(Captions(menu),
              (QStringList{"New Table", "New View", "New Virtual Table", "Apply", "Cancel", "Add",
                           "Modify", "Delete", "Move Up", "Move Down", "Copy", "Paste"}));
    // Nothing is designed yet, so every entry is off.
    for (const QString& caption : Captions(menu))
        EXPECT_FALSE(EnabledIn(menu, caption)) << caption.toStdString();
    menu->close();
    Activate();

    // The Design page with nothing open: Add Field is off, and its key opens no dialog.
    ASSERT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("Design")));
    window->UpdateControls();
    EXPECT_FALSE(window->Actions()[acAddField]->isEnabled());
    {
        QString opened;
        WhenShown anyDialog([] { return QApplication::activeModalWidget() != nullptr; },
                            [&opened] {
                                QWidget* dialog = QApplication::activeModalWidget();
                                opened = dialog->metaObject()->className();
                                dialog->close();
                            });
        design().dbgFields()->View()->setFocus();
        QTest::keyClick(design().dbgFields()->View(), Qt::Key_Insert);
        EXPECT_TRUE(opened.isEmpty()) << opened.toStdString();
    }
    // The refused key leaves no design being edited.
    EXPECT_FALSE(window->Links().Design->EditingDesign());

    // A table's fields: the row commands name them; two rows dragged over are two to delete.
    const QString alias = OpenByMenu(file);
    ASSERT_FALSE(alias.isEmpty());
    // The table t has four fields: a, b, c, d.
    ASSERT_TRUE(ShowDesignOf(alias, QStringLiteral("t"), 4));
    ASSERT_TRUE(ClickTab(*design().pcTableDesign(), QStringLiteral("Fields")));
    QTableView* fields = design().dbgFields()->View();
    const auto rowAt = [fields](int row) {
        return fields->visualRect(fields->model()->index(row, 1)).center();
    };
    // A press on row 1, a move and a release on row 2 select b and c.
    QTest::mousePress(fields->viewport(), Qt::LeftButton, {}, rowAt(1));
    QTest::mouseMove(fields->viewport(), rowAt(2));
    QTest::mouseRelease(fields->viewport(), Qt::LeftButton, {}, rowAt(2));
    ASSERT_EQ(design().dbgFields()->GetSelectedCount(), 2);
    window->UpdateControls();
    menu = OpenMenu(*window, QStringLiteral("Design"));
    ASSERT_NE(menu, nullptr);
    // With two rows picked, the row commands take the fields' names.
    for (const char* caption : {"Add Field", "Delete Field", "Copy Fields", "Move Up"})
        EXPECT_TRUE(EnabledIn(menu, QLatin1String(caption))) << caption;
    // Modify is expected off with two rows picked. Apply and Cancel are off because nothing has
    // changed yet.
    for (const char* caption : {"Modify Field", "Apply", "Cancel"})
        EXPECT_FALSE(EnabledIn(menu, QLatin1String(caption))) << caption;
    QString asked;
    WhenShown yes([] { return ActiveModal<QMessageBox>() != nullptr; },
                  [&asked] {
                      auto* box = ActiveModal<QMessageBox>();
                      asked = box->text();
                      Click(box->button(QMessageBox::Yes));
                  });
    ASSERT_TRUE(Choose(menu, QStringLiteral("Delete Field")));
    ASSERT_TRUE(testsupport::waitFor([&] { return yes.Done(); }));
    EXPECT_EQ(asked, QStringLiteral("Delete selected fields?"));
    // Deleting b and c leaves a and d.
    ASSERT_TRUE(testsupport::waitFor([fields] { return fields->model()->rowCount() == 2; }));
    EXPECT_EQ(Column(dmKestrane()->tblFields, "Name"), (QStringList{"a", "d"}));

    // The Indexes tab: the same entries name indexes; Cancel throws the edits away.
    Activate();
    ASSERT_TRUE(ClickTab(*design().pcTableDesign(), QStringLiteral("Indexes")));
    window->UpdateControls();
    menu = OpenMenu(*window, QStringLiteral("Design"));
    ASSERT_NE(menu, nullptr);
    // On the Indexes tab the Add entry names indexes. Cancel is on because the deletion left the
    // design pending.
    EXPECT_TRUE(EnabledIn(menu, QStringLiteral("Add Index")));
    EXPECT_TRUE(EnabledIn(menu, QStringLiteral("Cancel")));
    ASSERT_TRUE(Choose(menu, QStringLiteral("Cancel")));
    // Cancel brings back all four fields and ends the editing.
    ASSERT_TRUE(testsupport::waitFor([this] {
        return !window->Links().Design->EditingDesign() &&
               design().dbgFields()->View()->model()->rowCount() == 4;
    }));
    TQNSQLiteDatabase* database = window->Links().Databases->CurrentDatabase();
    ASSERT_NE(database, nullptr);
    // The deletion never reached the file: t still has all four columns.
    EXPECT_EQ(database->PragmaColumn(QStringLiteral("select name from pragma_table_info('t')"), 0),
              (QStringList{"a", "b", "c", "d"}));
}

// The view's and the virtual table's pages have their own Apply and Cancel buttons.
TEST_F(DesignE2E, TheViewAndVirtualTablePagesApplyAndCancelByTheirButtons) {
    const QString file = files.file(QStringLiteral("pages.db3"));
    // The view reads column a; the edits below switch it to b.
    testsupport::createDatabase(file,
                                QStringLiteral("create table t(a, b); insert into t values (1, 2);"
                                               "create view v as select a from t;"));
    Start();
    const QString alias = OpenByMenu(file);
    ASSERT_FALSE(alias.isEmpty());
    TQNSQLiteDatabase* database = window->Links().Databases->CurrentDatabase();
    ASSERT_NE(database, nullptr);
    // The lambda captures the pointer by reference, so it follows reassignments of `database`.
    // QStringList::value(0) gives an empty string when there is no row.
    const auto schemaText = [&database](const char* name) {
        return database
            ->PragmaColumn(QStringLiteral("select sql from sqlite_schema where name = '%1'")
                               .arg(QLatin1String(name)),
                           0)
            .value(0);
    };
    const auto typeViewText = [this](const QString& text) {
        QsciScintilla* editor = design().mmoViewDDL();
        editor->setFocus();
        // Ctrl+A selects the whole text, so the typed text replaces it.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, text);
    };

    const QModelIndex view = tree().FindNode(alias, QStringLiteral("v"));
    ASSERT_TRUE(view.isValid());
    tree().scrollTo(view);
    QTest::mouseClick(tree().viewport(), Qt::LeftButton, {}, tree().visualRect(view).center());
    ASSERT_TRUE(testsupport::waitFor([&] { return tree().currentIndex() == view; }));
    ASSERT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("Design")));
    ASSERT_TRUE(testsupport::waitFor(
        [this] { return design().edViewName()->text() == QLatin1String("v"); }));
    QToolButton* apply = design().btnApplyViewDesign();
    QToolButton* cancel = design().btnCancelViewDesign();
    ASSERT_TRUE(apply && cancel);
    EXPECT_TRUE(apply->isVisible() && cancel->isVisible());
    window->UpdateControls();
    // Apply is off until the view's text is changed.
    EXPECT_FALSE(apply->isEnabled());

    // Cancel by its button: the view's text comes back.
    typeViewText(QStringLiteral("select b from t"));
    window->UpdateControls();
    ASSERT_TRUE(cancel->isEnabled());
    Click(cancel);
    ASSERT_TRUE(testsupport::waitFor([this] {
        return !window->Links().Design->EditingDesign() &&
               design().mmoViewDDL()->text().contains(QLatin1String("select a from t"));
    })) << design().mmoViewDDL()->text().toStdString();
    // Apply by its button: the view is made again from the new text.
    typeViewText(QStringLiteral("select b from t"));
    window->UpdateControls();
    ASSERT_TRUE(apply->isEnabled());
    Click(apply);
    // The current database is read again on every poll, because applying the view can change it.
    ASSERT_TRUE(testsupport::waitFor([&] {
        database = window->Links().Databases->CurrentDatabase();
        return database && !window->Links().Design->EditingDesign() &&
               schemaText("v").contains(QLatin1String("select b from t"));
    })) << schemaText("v").toStdString();

    // A new virtual table: Cancel by its button ends it, Apply by its button makes it.
    QToolButton* applyTable = design().btnApplyVirtualTableDesign();
    QToolButton* cancelTable = design().btnCancelVirtualTableDesign();
    ASSERT_TRUE(applyTable && cancelTable);
    // Cancel runs first and Apply second with the same name, ft. The cancelled table leaves the
    // name free for the applied one.
    for (bool applied : {false, true}) {
        SCOPED_TRACE(applied ? "apply" : "cancel");
        Activate();
        window->UpdateControls();
        ASSERT_TRUE(
            ChooseMenu(*window, QStringLiteral("Design"), QStringLiteral("New Virtual Table")));
        ASSERT_TRUE(testsupport::waitFor([this] { return design().CreatingVirtualTable(); }));
        // The Apply button shows only once the page has switched to the virtual table.
        ASSERT_TRUE(testsupport::waitFor([&] { return applyTable->isVisible(); }));
        QTest::keyClicks(design().edVirtualTableName(), QStringLiteral("ft"));
        QTest::keyClicks(design().edModule(), QStringLiteral("fts5"));
        design().mmoArguments()->setFocus();
        QTest::keyClicks(design().mmoArguments(), QStringLiteral("body"));
        window->UpdateControls();
        QToolButton* button = applied ? applyTable : cancelTable;
        ASSERT_TRUE(button->isEnabled());
        Click(button);
        ASSERT_TRUE(testsupport::waitFor([this] {
            return !design().CreatingVirtualTable() && !window->Links().Design->EditingDesign();
        }));
        database = window->Links().Databases->CurrentDatabase();
        ASSERT_NE(database, nullptr);
        // After Cancel there is no row for ft, so the text is empty and contains no fts5. After
        // Apply it does.
        EXPECT_EQ(schemaText("ft").contains(QLatin1String("fts5")), applied)
            << schemaText("ft").toStdString();
    }
}

// The Design page saved as the active one is built at once at the next start.
TEST_F(DesignE2E, TheDesignPageSavedAsActiveIsBuiltAtTheNextStart) {
    const QString file = files.file(QStringLiteral("one.db3"));
    testsupport::createDatabase(file, QStringLiteral("create table a(x, y);"));
    Start();
    // Neither page is built at start when neither was saved as active.
    EXPECT_FALSE(design().DesignPageBuilt());
    EXPECT_FALSE(design().DDLPageBuilt());
    const QString alias = OpenByMenu(file);
    ASSERT_FALSE(alias.isEmpty());
    ASSERT_TRUE(ShowDesignOf(alias, QStringLiteral("a"), 2));
    // Stop writes the settings with Design as the active page.
    Stop();

    Start();
    EXPECT_EQ(window->Frame().ActivePage(), pgDesign);
    // Only the Design page is built at the next start; the DDL page still waits until it is shown.
    EXPECT_TRUE(design().DesignPageBuilt());
    EXPECT_FALSE(design().DDLPageBuilt());
    EXPECT_TRUE(design().DesignPage()->isVisible());
}

// A table rebuilt by Apply comes back on the DDL page with the constraint names its text gave
// and its declared types as written, not under the engine's names for its indexes.
TEST_F(DesignE2E, TheDDLPageShowsConstraintNamesAndTypesAsWrittenAfterARebuild) {
    const QString file = files.file(QStringLiteral("music.db3"));
    // Names are bracket-quoted and constraints are named. The declared types carry sizes, and both
    // tables hold rows that the rebuild must keep.
    testsupport::createDatabase(
        file, QStringLiteral(
                  "CREATE TABLE [Track] ([TrackId] INTEGER NOT NULL, "
                  "CONSTRAINT [PK_Track] PRIMARY KEY ([TrackId]));"
                  "INSERT INTO [Track] VALUES (1), (2);"
                  "CREATE TABLE [PlaylistTrack] ([PlaylistId] INTEGER NOT NULL, "
                  "[TrackId] INTEGER NOT NULL, [Position] NUMERIC(10,2), [Note] NVARCHAR(200), "
                  "CONSTRAINT [PK_PlaylistTrack] PRIMARY KEY ([PlaylistId], [TrackId]), "
                  "CONSTRAINT [FK_PlaylistTrackTrackId] FOREIGN KEY ([TrackId]) "
                  "REFERENCES [Track] ([TrackId]));"
                  "INSERT INTO [PlaylistTrack] VALUES (1, 1, 1.5, 'a'), (1, 2, 2.5, 'b');"));
    Start();
    const QString alias = OpenByMenu(file);
    ASSERT_FALSE(alias.isEmpty());
    ASSERT_TRUE(ShowDesignOf(alias, QStringLiteral("PlaylistTrack"), 4));
    // A new column forces Apply to rebuild the table.
    AddField(QStringLiteral("Added"), QStringLiteral("VARCHAR(30)"));
    ASSERT_TRUE(ApplyByMenu());

    // The table as the tree shows it now, with its new column, then its DDL page.
    ASSERT_TRUE(ShowDesignOf(alias, QStringLiteral("PlaylistTrack"), 5));
    ASSERT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("DDL")));
    QString ddl;
    // The wait lasts until the DDL text includes the added column, so the text read is from after
    // the rebuild.
    ASSERT_TRUE(testsupport::waitFor([&] {
        ddl = design().mmoDDL()->text();
        return ddl.contains(QStringLiteral("Added"));
    })) << ddl.toStdString();
    // The constraint names are those written in the creating text, compared as the list
    // ConstraintNames gives.
    EXPECT_EQ(testsupport::ConstraintNames(ddl),
              (QStringList{"FK_PlaylistTrackTrackId", "PK_PlaylistTrack"}))
        << ddl.toStdString();
    // No name beginning with sqlite_ may appear in the text.
    EXPECT_FALSE(ddl.contains(QStringLiteral("sqlite_"))) << ddl.toStdString();
    // Each type is matched with its leading space, so it must stand whole after a column name.
    for (const char* type : {" NUMERIC(10,2)", " NVARCHAR(200)", " VARCHAR(30)"})
        EXPECT_TRUE(ddl.contains(QLatin1String(type))) << type << "\n" << ddl.toStdString();
    TQNSQLiteDatabase* database = window->Links().Databases->CurrentDatabase();
    ASSERT_NE(database, nullptr);
    // Every row kept its values through the rebuild: 1:1:1.5 and 1:2:2.5.
    EXPECT_EQ(database->PragmaColumn(QStringLiteral("select group_concat(PlaylistId || ':' || "
                                                    "TrackId || ':' || Position, ' ') from "
                                                    "PlaylistTrack"),
                                     0),
              QStringList{QStringLiteral("1:1:1.5 1:2:2.5")});
}

} // namespace
