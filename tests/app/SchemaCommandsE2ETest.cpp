// The schema-object commands as a user meets them: a query in an SQL tab turned into a view from
// the editor's popup, and a tree selection over two databases that both hold a table "t"
// deleted, emptied and copied: only the current database's table is touched.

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
#include "app/areas/EditorArea.h"
#include "app/areas/SchemaObjectCommands.h"
#include "app/areas/SelectionArea.h"
#include "designers/UClipObjects.h"
#include "designers/UDMKestrane.h"
#include "designers/widgets/UClipTools.h"
#include "quenta/core/QNBufferedData.h"
#include "quenta/core/QNTypeMapping.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/widgets/QNDBTree.h"
#include "support/TestSupport.h"
#include "workbench/MonotonicClock.h"
#include "workbench/SettingsStore.h"
#include "workbench/UColumnsCache.h"
#include "workbench/UGlobalData.h"
#include "workbench/WorkbenchTestSupport.h"
#include "workbench/widgets/QsciHeaders.h"
#include "workbench/widgets/QtPrompter.h"
#include "workbench/widgets/UFormPlacement.h"
#include "workbench/widgets/UXGuide.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace userdriver;

namespace {

// Answers the next message box with Yes and keeps its text.
class TYesToTheBox {
public:
    TYesToTheBox()
        : FWhen([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
                [this] {
                    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                    Text = box->text();
                    QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
                }) {}
    bool Done() const { return FWhen.Done(); }
    QString Text;

private:
    WhenShown FWhen;
};

// Answers the message boxes as they show, in order, with the given buttons, and keeps their
// texts.
class TAnswerBoxes : public QObject {
public:
    explicit TAnswerBoxes(QList<QMessageBox::StandardButton> buttons)
        : FButtons(std::move(buttons)) {
        FTimer = startTimer(10);
    }
    QStringList Texts;

protected:
    void timerEvent(QTimerEvent*) override {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || FButtons.isEmpty())
            return;
        Texts << box->text();
        QAbstractButton* button = box->button(FButtons.takeFirst());
        if (button)
            QTest::mouseClick(button, Qt::LeftButton);
    }

private:
    QList<QMessageBox::StandardButton> FButtons;
    int FTimer = 0;
};

class SchemaCommandsE2E : public mainwindowtest::TMainWindowFixture {
protected:
    // Opens the files by the File menu; their aliases in tree order.
    QStringList Open(const QStringList& files) {
        for (const QString& file : files) {
            prompter.OpenAnswers << file;
            EXPECT_TRUE(
                ChooseMenu(*window, QStringLiteral("File"), QStringLiteral("Open Database")));
        }
        EXPECT_TRUE(
            testsupport::waitFor([&] { return tree().model()->rowCount() == int(files.size()); }));
        QStringList aliases;
        for (int row = 0; row < tree().model()->rowCount(); ++row)
            aliases << tree().GetNodeAlias(tree().model()->index(row, 0));
        tree().expandAll();
        return aliases;
    }
    // Clicks the node (the database's own for an empty name), with Ctrl to add it to the
    // selection.
    void Click(const QString& alias, const QString& name, Qt::KeyboardModifiers keys = {}) {
        Activate();
        const QModelIndex node =
            name.isEmpty() ? tree().FindNodeByAliasName(alias) : tree().FindNode(alias, name);
        ASSERT_TRUE(node.isValid()) << alias.toStdString() << "." << name.toStdString();
        tree().scrollTo(node);
        QTest::mouseClick(tree().viewport(), Qt::LeftButton, keys,
                          tree().visualRect(node).center());
        ASSERT_TRUE(testsupport::waitFor([&] { return tree().currentIndex() == node; }));
        ASSERT_TRUE(testsupport::waitFor([&] {
            return HasGlobalData() && GlobalData().CurrentDatabase() &&
                   GlobalData().CurrentDatabase()->AliasName() == alias;
        }));
    }
    // Selects t of the first alias, then adds t of the second: the second's root is current.
    void SelectBothTables(const QStringList& aliases) {
        Click(aliases[0], QStringLiteral("t"));
        Click(aliases[1], QStringLiteral("t"), Qt::ControlModifier);
        ASSERT_EQ(tree().GetSelectedNodes().size(), 2);
        tree().setFocus();
        window->UpdateControls();
    }
    TQNSQLiteDatabase& Database(const QString& alias) {
        auto* database = dynamic_cast<TQNSQLiteDatabase*>(
            GlobalData().MetaList().FindDatabaseByAliasName(alias));
        EXPECT_NE(database, nullptr);
        return *database;
    }
    static QString Rows(TQNSQLiteDatabase& database, const QString& table) {
        return database.GetStringValue(QStringLiteral("select coalesce(group_concat(v, ','), '') "
                                                      "from (select v from ") +
                                       QuoteRawIdentifier(table) + QStringLiteral(" order by v)"));
    }
    static bool HasTable(TQNSQLiteDatabase& database, const QString& table) {
        return !database
                    .BoundValues(QStringLiteral("select 1 from sqlite_schema where name = ?1"),
                                 {table})
                    .isEmpty();
    }
    QAction* action(TActionId id) { return window->Actions()[id]; }
};

// A SELECT typed into the SQL tab becomes a view through the editor's popup: the view design
// opens with the whole text, takes a name and is applied from the Design bar.
TEST_F(SchemaCommandsE2E, ASelectTypedIntoTheSqlTabBecomesAView) {
    const QString file = files.file(QStringLiteral("shop.db3"));
    testsupport::createDatabase(file, QStringLiteral("create table t(id integer primary key, v);"
                                                     "insert into t values (1, 'a'), (2, 'b'), "
                                                     "(3, 'c');"));
    Start();
    const QString alias = Open({file}).value(0);
    Click(alias, QStringLiteral("t"));
    ASSERT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("SQL")));
    QsciScintilla* editor = window->BatchArea().GetSQLFrame()->mmoSQL;
    const QString sql = QStringLiteral("select id, v from t where id > 1");
    ASSERT_NO_FATAL_FAILURE(ClickInto(editor));
    QTest::keyClicks(editor, sql);
    // A completion list may have opened; the cursor goes back to the start: the view takes the
    // whole text wherever the cursor is.
    QTest::keyClick(editor, Qt::Key_Escape);
    QTest::keyClick(editor, Qt::Key_Home, Qt::ControlModifier);
    ASSERT_EQ(editor->text(), sql);

    // The editor's popup, as a right click opens it.
    const QPoint at = editor->viewport()->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, editor->viewport()->mapToGlobal(at));
    QApplication::sendEvent(editor->viewport(), &event);
    QMenu* popup = window->EditorArea().pmSQL();
    ASSERT_TRUE(testsupport::waitFor([popup] { return popup->isVisible(); }));
    ASSERT_TRUE(Choose(popup, QStringLiteral("Create View from Script")));
    ASSERT_TRUE(testsupport::waitFor([&] {
        return window->Frame().ActivePage() == pgDesign && design().CreatingView() &&
               design().edViewName()->isVisible();
    }));
    EXPECT_EQ(design().mmoViewDDL()->text(), sql);
    EXPECT_TRUE(design().edViewName()->text().isEmpty());
    EXPECT_FALSE(design().edViewName()->isReadOnly());

    QTest::mouseClick(design().edViewName(), Qt::LeftButton);
    QTest::keyClicks(design().edViewName(), QStringLiteral("later"));
    ASSERT_EQ(design().edViewName()->text(), QStringLiteral("later"));
    Activate();
    window->UpdateControls();
    // The Design bar's Apply: the view's, as the Design page shows the view.
    // An error box would otherwise wait unseen.
    QString error;
    WhenShown noError([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
                      [&error] {
                          auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                          error = box->text();
                          box->reject();
                      });
    ASSERT_TRUE(ClickToolButton(*window->Frame().Toolbar(tbDesign), action(acDesignApply)));
    TQNSQLiteDatabase& database = Database(alias);
    ASSERT_TRUE(testsupport::waitFor([&] { return HasTable(database, QStringLiteral("later")); }))
        << error.toStdString();
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(Rows(database, QStringLiteral("later")), QStringLiteral("b,c"));
    ASSERT_TRUE(testsupport::waitFor([&] { return !design().CreatingView(); }));
}

// Two databases hold a table "t"; the selection takes both, the second database's root is the
// current one. Delete, Empty Table and Copy act on that database's t alone.
TEST_F(SchemaCommandsE2E, ASelectionOverTwoDatabasesTouchesTheCurrentRootsTableOnly) {
    const QString first = files.file(QStringLiteral("first.db3"));
    const QString second = files.file(QStringLiteral("second.db3"));
    const QString third = files.file(QStringLiteral("third.db3"));
    testsupport::createDatabase(first, QStringLiteral("create table t(v); insert into t values "
                                                      "('first 1'), ('first 2');"));
    testsupport::createDatabase(second, QStringLiteral("create table t(v); insert into t values "
                                                       "('second 1');"));
    testsupport::createDatabase(third, QStringLiteral("create table other(x);"));
    Start();
    const QStringList aliases = Open({first, second, third});
    ASSERT_EQ(aliases.size(), 3);
    TQNSQLiteDatabase& one = Database(aliases[0]);
    TQNSQLiteDatabase& two = Database(aliases[1]);
    TQNSQLiteDatabase& three = Database(aliases[2]);

    // Copy: the carrier names the second database and its t once; pasted into the third, it
    // brings the second's rows.
    QGuiApplication::clipboard()->clear();
    SelectBothTables(aliases);
    QTest::keyClick(&tree(), Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(testsupport::waitFor([] {
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        return mime && mime->hasFormat(QStringLiteral("application/x-kestrane-objects"));
    }));
    std::unique_ptr<TClipComponent> carrier;
    ASSERT_TRUE(ClipboardGetComponent(QStringLiteral("application/x-kestrane-objects"), carrier));
    auto* objects = dynamic_cast<TClipObjects*>(carrier.get());
    ASSERT_NE(objects, nullptr);
    EXPECT_EQ(objects->DatabaseAlias, aliases[1]);
    EXPECT_EQ(objects->Items, QStringList{QStringLiteral("t")});
    Click(aliases[2], QString());
    tree().setFocus();
    window->UpdateControls();
    {
        TYesToTheBox yes;
        QTest::keyClick(&tree(), Qt::Key_V, Qt::ControlModifier);
        ASSERT_TRUE(testsupport::waitFor([&] { return HasTable(three, QStringLiteral("t")); }));
    }
    EXPECT_EQ(Rows(three, QStringLiteral("t")), QStringLiteral("second 1"));

    // Empty Table: the question names the one table; the first database keeps its rows.
    tree().expandAll();
    SelectBothTables(aliases);
    {
        TYesToTheBox yes;
        ASSERT_TRUE(
            ChooseMenu(*window, QStringLiteral("Database"), QStringLiteral("Empty Tables")));
        ASSERT_TRUE(testsupport::waitFor([&] { return yes.Done(); }));
        EXPECT_EQ(yes.Text, QStringLiteral("Delete all records in table t?"));
    }
    ASSERT_TRUE(testsupport::waitFor([&] { return Rows(two, QStringLiteral("t")).isEmpty(); }));
    EXPECT_EQ(Rows(one, QStringLiteral("t")), QStringLiteral("first 1,first 2"));

    // Delete: only the second database's t is dropped.
    tree().expandAll();
    SelectBothTables(aliases);
    {
        TYesToTheBox yes;
        ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("Database"), QStringLiteral("Delete")));
        ASSERT_TRUE(testsupport::waitFor([&] { return yes.Done(); }));
        EXPECT_EQ(yes.Text, QStringLiteral("Delete table t?"));
    }
    ASSERT_TRUE(testsupport::waitFor([&] { return !HasTable(two, QStringLiteral("t")); }));
    EXPECT_TRUE(HasTable(one, QStringLiteral("t")));
    EXPECT_EQ(Rows(one, QStringLiteral("t")), QStringLiteral("first 1,first 2"));
    EXPECT_EQ(Rows(three, QStringLiteral("t")), QStringLiteral("second 1"));
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return !tree().FindNode(aliases[1], QStringLiteral("t")).isValid(); }));
    EXPECT_TRUE(tree().FindNode(aliases[0], QStringLiteral("t")).isValid());
}

} // namespace

// A table copied into another database without the table its foreign key refers to: the
// paste warns, names the key, and No leaves the destination as it was; copied along with its
// parent, no warning shows and the copy keeps its keys whole.
TEST_F(SchemaCommandsE2E, CopyingATableWithoutItsForeignKeyParentWarnsFirst) {
    const QString shop = files.file(QStringLiteral("shop.db"));
    const QString target = files.file(QStringLiteral("target.db"));
    const QString whole = files.file(QStringLiteral("whole.db"));
    testsupport::createDatabase(
        shop, QStringLiteral("create table customers(id integer primary key, name text);"
                             "create table invoices(id integer primary key, customer integer "
                             "references customers(id), total real);"
                             "insert into customers values (1, 'a'), (2, 'b');"
                             "insert into invoices values (1, 1, 2.5), (2, 2, 3.5), (3, 1, 1);"));
    for (const QString& file : {target, whole})
        testsupport::createDatabase(file, QStringLiteral("create table other(x);"));
    Start();
    const QStringList aliases = Open({shop, target, whole});
    ASSERT_EQ(aliases.size(), 3);
    TQNSQLiteDatabase& into = Database(aliases[1]);
    TQNSQLiteDatabase& intoWhole = Database(aliases[2]);

    const auto copy = [&](const QStringList& tables) {
        QGuiApplication::clipboard()->clear();
        for (int i = 0; i < tables.size(); ++i)
            Click(aliases[0], tables[i], i ? Qt::ControlModifier : Qt::NoModifier);
        tree().setFocus();
        window->UpdateControls();
        QTest::keyClick(&tree(), Qt::Key_C, Qt::ControlModifier);
        ASSERT_TRUE(testsupport::waitFor([] {
            const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
            return mime && mime->hasFormat(QStringLiteral("application/x-kestrane-objects"));
        }));
    };
    const auto paste = [&](const QString& alias) {
        Click(alias, QString());
        tree().setFocus();
        window->UpdateControls();
        QTest::keyClick(&tree(), Qt::Key_V, Qt::ControlModifier);
    };

    // The confirmation, then the warning answered No: nothing is copied.
    copy({QStringLiteral("invoices")});
    {
        TAnswerBoxes answers({QMessageBox::Yes, QMessageBox::No});
        paste(aliases[1]);
        ASSERT_TRUE(testsupport::waitFor([&] { return answers.Texts.size() == 2; }));
        EXPECT_TRUE(answers.Texts[1].contains(QStringLiteral("invoices -> customers")))
            << answers.Texts[1].toStdString();
        EXPECT_TRUE(answers.Texts[1].contains(QStringLiteral("Copy anyway?")));
    }
    EXPECT_FALSE(HasTable(into, QStringLiteral("invoices")));

    // Yes to both: the copy is made as asked.
    {
        TAnswerBoxes answers({QMessageBox::Yes, QMessageBox::Yes});
        paste(aliases[1]);
        ASSERT_TRUE(
            testsupport::waitFor([&] { return HasTable(into, QStringLiteral("invoices")); }));
        EXPECT_EQ(answers.Texts.size(), 2);
    }

    // With its parent along, only the confirmation shows.
    copy({QStringLiteral("customers"), QStringLiteral("invoices")});
    {
        TAnswerBoxes answers({QMessageBox::Yes, QMessageBox::Yes});
        paste(aliases[2]);
        ASSERT_TRUE(
            testsupport::waitFor([&] { return HasTable(intoWhole, QStringLiteral("invoices")); }));
        EXPECT_EQ(answers.Texts.size(), 1) << answers.Texts.join('|').toStdString();
    }
    EXPECT_EQ(
        intoWhole.GetStringValue(QStringLiteral("select count(*) from pragma_foreign_key_check")),
        QStringLiteral("0"));
}
