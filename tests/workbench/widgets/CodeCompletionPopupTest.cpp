// The completion list over a real editor: opened by Ctrl+Space or by itself after typing, it
// never takes the editor's focus, follows the typed word and inserts the chosen entry.

#include "workbench/widgets/CodeCompletionPopup.h"

#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"
#include "workbench/widgets/QsciHeaders.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

class CompletionPopup : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
        const QString file = temp.file(QStringLiteral("popup.db"));
        testsupport::createDatabase(file, "create table people(id, name); "
                                          "create table places(id, city); create table t(a, b); "
                                          "create table [my table](x);");
        db.SetFileName(file);
        db.Open();
        metadata.SetDatabase(&db);
        metadata.Refresh();
        popup.AddEditor(&editor);
        popup.SetMetadataSource([this] { return &metadata; });
        editor.setUtf8(true);
        editor.resize(600, 400);
        editor.show();
        editor.activateWindow();
        editor.setFocus();
        ASSERT_TRUE(testsupport::waitFor([this] { return editor.hasFocus(); }));
    }

    void Type(const QString& text) {
        for (const QChar c : text)
            QTest::keyClick(&editor, c.toLatin1());
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&editor, key, modifiers);
    }
    QStringList ShownWords() const {
        QStringList words;
        for (const TCompletionEntry& entry : popup.ShownEntries())
            words << entry.Word;
        return words;
    }
    bool WaitShown() {
        return testsupport::waitFor([this] { return popup.isVisible(); });
    }

    testsupport::TempDir temp;
    TQNSQLiteDatabase db;
    TQNSQLiteMetadata metadata;
    TCodeCompletion service;
    QsciScintilla editor;
    TCodeCompletionPopup popup{&service};
};

TEST_F(CompletionPopup, CtrlSpaceOpensWithoutTakingTheFocusAndEnterInserts) {
    popup.SetAutoInvoke(false);
    Type(QStringLiteral("select * from p"));
    Key(Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(WaitShown());
    EXPECT_TRUE(editor.hasFocus());
    EXPECT_EQ(QApplication::focusWidget(), &editor);
    // Limited to the typed word.
    EXPECT_EQ(ShownWords(), QStringList({"people", "places"}));
    Type(QStringLiteral("l"));
    ASSERT_TRUE(testsupport::waitFor([this] { return ShownWords() == QStringList{"places"}; }));
    Key(Qt::Key_Return);
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(editor.text(), QStringLiteral("select * from places"));
    // One undo step takes the inserted word back out.
    editor.undo();
    EXPECT_EQ(editor.text(), QStringLiteral("select * from pl"));
}

TEST_F(CompletionPopup, ArrowsChooseAndEscapeCloses) {
    popup.SetAutoInvoke(false);
    Type(QStringLiteral("select * from "));
    Key(Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(WaitShown());
    const QStringList words = ShownWords();
    ASSERT_GE(words.size(), 3);
    Key(Qt::Key_Down);
    Key(Qt::Key_Tab);
    EXPECT_EQ(editor.text(), QStringLiteral("select * from ") + words.at(1));

    Key(Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(WaitShown());
    Key(Qt::Key_Escape);
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(editor.text(), QStringLiteral("select * from ") + words.at(1));
    EXPECT_TRUE(editor.hasFocus());
}

TEST_F(CompletionPopup, AnEndCharacterCompletesTheTypedWord) {
    popup.SetAutoInvoke(false);
    Type(QStringLiteral("select * from pe"));
    Key(Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(WaitShown());
    Type(QStringLiteral(" "));
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(editor.text(), QStringLiteral("select * from people "));
}

TEST_F(CompletionPopup, OpensByItselfAfterTheDelay) {
    popup.SetDelay(1);
    Type(QStringLiteral("select t."));
    ASSERT_TRUE(WaitShown());
    EXPECT_EQ(ShownWords(), QStringList({"a", "b", "*"}));
    EXPECT_TRUE(editor.hasFocus());
    // A list that opened by itself completes nothing on an end character: typing goes on.
    Type(QStringLiteral("a "));
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(editor.text(), QStringLiteral("select t.a "));
    Type(QStringLiteral("fr"));
    ASSERT_TRUE(WaitShown());
    Type(QStringLiteral(","));
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(editor.text(), QStringLiteral("select t.a fr,"));
}

TEST_F(CompletionPopup, ANameBegunWithABracketIsCompletedQuotedOnce) {
    popup.SetAutoInvoke(false);
    Type(QStringLiteral("select * from [my"));
    Key(Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(WaitShown());
    EXPECT_EQ(ShownWords(), QStringList({"[my table]"}));
    // A blank inside the bracket is part of the name: the list stays and follows it.
    Type(QStringLiteral(" t"));
    EXPECT_TRUE(popup.isVisible());
    EXPECT_EQ(ShownWords(), QStringList({"[my table]"}));
    Key(Qt::Key_Return);
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(editor.text(), QStringLiteral("select * from [my table]"));
    editor.undo();
    EXPECT_EQ(editor.text(), QStringLiteral("select * from [my t"));

    // Closing the bracket by hand ends the name as typed: nothing is completed.
    Key(Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(WaitShown());
    Type(QStringLiteral("]"));
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(editor.text(), QStringLiteral("select * from [my t]"));
}

TEST_F(CompletionPopup, EveryCategoryHasAnIconOfItsOwnBesideItsEntries) {
    ASSERT_EQ(popup.ilCodeCompletion.size(), CompletionCategories().size());
    QList<QImage> images;
    for (const QString& category : CompletionCategories()) {
        const QIcon icon = popup.ilCodeCompletion.value(category);
        ASSERT_FALSE(icon.isNull()) << qPrintable(category);
        const QImage image = icon.pixmap(16, 16).toImage();
        EXPECT_FALSE(images.contains(image)) << qPrintable(category);
        images << image;
    }
    popup.SetAutoInvoke(false);
    // No rule matches the last tokens: every fixed word and every live name is offered.
    Type(QStringLiteral("select a from t where a = "));
    Key(Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(WaitShown());
    QSet<QString> categories;
    for (int i = 0; i < popup.List()->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = popup.List()->topLevelItem(i);
        const QString category = item->text(0);
        categories << category;
        EXPECT_EQ(item->icon(0).pixmap(16, 16).toImage(),
                  popup.ilCodeCompletion.value(category).pixmap(16, 16).toImage())
            << qPrintable(category);
    }
    for (const char* category :
         {"database", "table", "field", "collation", "command", "keyword", "type", "pragma"})
        EXPECT_TRUE(categories.contains(QLatin1String(category))) << category;
}

// --- a context menu over the editor ---

// Shows a menu of its own for a context menu asked for on the editor or its text area, before
// anything else sees the request, as the program's editors do.
class TEditorMenu : public QObject {
public:
    explicit TEditorMenu(QsciScintilla& editor) {
        editor.installEventFilter(this);
        editor.viewport()->installEventFilter(this);
        menu.addAction(QStringLiteral("Copy"));
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::ContextMenu)
            return false;
        menu.popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    QMenu menu;
};

enum class TMenuRequest { RightButton, MenuKey, RequestAlone };

struct ContextMenuCase {
    const char* name;
    TMenuRequest request;
    // The program's menu takes the request before the list sees it; else the editor's own
    // menu opens.
    bool programMenu;
};

class CompletionPopupMenu : public CompletionPopup,
                            public ::testing::WithParamInterface<ContextMenuCase> {};

TEST_P(CompletionPopupMenu, ClosesTheListWhenAContextMenuOpens) {
    const ContextMenuCase& c = GetParam();
    std::unique_ptr<TEditorMenu> programMenu;
    if (c.programMenu)
        programMenu = std::make_unique<TEditorMenu>(editor);
    popup.SetDelay(1);
    Type(QStringLiteral("select * from p"));
    ASSERT_TRUE(WaitShown());
    const long caret = editor.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    const QPoint at(int(editor.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, caret)),
                    int(editor.SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, caret)) +
                        2);
    // The press or the key closes the list at once, as a click elsewhere does; then comes the
    // popup request the window system makes of it.
    QWidget* target = editor.viewport();
    QContextMenuEvent::Reason reason = QContextMenuEvent::Mouse;
    if (c.request == TMenuRequest::RightButton) {
        QTest::mousePress(editor.viewport(), Qt::RightButton, {}, at);
        EXPECT_FALSE(popup.isVisible());
        QTest::mouseRelease(editor.viewport(), Qt::RightButton, {}, at);
    } else if (c.request == TMenuRequest::MenuKey) {
        QTest::keyPress(&editor, Qt::Key_Menu);
        EXPECT_FALSE(popup.isVisible());
        QTest::keyRelease(&editor, Qt::Key_Menu);
        target = &editor;
        reason = QContextMenuEvent::Keyboard;
    }
    QContextMenuEvent request(reason, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &request);
    QMenu* menu = nullptr;
    ASSERT_TRUE(testsupport::waitFor([&menu] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu != nullptr;
    }));
    if (programMenu) {
        EXPECT_EQ(menu, &programMenu->menu);
    }
    EXPECT_FALSE(popup.isVisible());
    // Closing the menu brings nothing back; the text is as typed.
    menu->close();
    ASSERT_TRUE(testsupport::waitFor([] { return QApplication::activePopupWidget() == nullptr; }));
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(editor.text(), QStringLiteral("select * from p"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CompletionPopupMenu,
    ::testing::Values(
        ContextMenuCase{"right button, the program's menu", TMenuRequest::RightButton, true},
        ContextMenuCase{"menu key, the program's menu", TMenuRequest::MenuKey, true},
        ContextMenuCase{"right button, the editor's menu", TMenuRequest::RightButton, false},
        ContextMenuCase{"a request alone, the editor's menu", TMenuRequest::RequestAlone, false}),
    [](const auto& info) { return testsupport::paramName(info.param.name); });

} // namespace
