#pragma once

// The program's main window over temporary settings, data and home folders, started, activated
// and closed as a user does, and started again over the same settings file: what the window's
// end-to-end fixtures share.

#include <gtest/gtest.h>

#include "UserDriver.h"
#include "app/AreaInterfaces.h"
#include "app/FSCMain.h"
#include "app/FSQL.h"
#include "app/MainActions.h"
#include "app/USingleInstance.h"
#include "app/UStartup.h"
#include "app/areas/BatchArea.h"
#include "app/areas/DataPageArea.h"
#include "app/areas/DesignPagesProbe.h"
#include "app/areas/SelectionArea.h"
#include "designers/widgets/FDBProps.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "quenta/core/QNBufferedData.h"
#include "quenta/core/QNMemDataSet.h"
#include "quenta/core/QNTypeMapping.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteData.h"
#include "quenta/sqlite/widgets/QNDBTree.h"
#include "support/TestSupport.h"
#include "workbench/MonotonicClock.h"
#include "workbench/SettingsStore.h"
#include "workbench/UColumnsCache.h"
#include "workbench/WorkbenchTestSupport.h"
#include "workbench/widgets/QsciHeaders.h"
#include "workbench/widgets/QtPrompter.h"
#include "workbench/widgets/UFormPlacement.h"
#include "workbench/widgets/UKestraneDBGrid.h"
#include "workbench/widgets/UXGuide.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <functional>
#include <memory>

namespace mainwindowtest {

// The real message boxes and prompts; the file dialogs answer with the files queued, in order
// (the dialog itself is the platform's).
class TFileAnswersPrompter : public TQtPrompter {
public:
    QStringList OpenAnswers, SaveAnswers;
    // The platform's own open or save dialog shows instead, for the tests about that dialog.
    bool RealOpenDialog = false;
    bool RealSaveDialog = false;
    QString OpenFileName(const TFileDialogOptions& options) override {
        if (RealOpenDialog)
            return TQtPrompter::OpenFileName(options);
        return OpenAnswers.isEmpty() ? QString() : OpenAnswers.takeFirst();
    }
    QString SaveFileName(const TFileDialogOptions& options) override {
        if (RealSaveDialog)
            return TQtPrompter::SaveFileName(options);
        return SaveAnswers.isEmpty() ? QString() : SaveAnswers.takeFirst();
    }
};

// Overwrites a page in the middle of the database file, of pages of the size, with junk.
inline void OverwriteMiddlePage(const QString& file, qint64 pageSize) {
    QFile bytes(file);
    ASSERT_TRUE(bytes.open(QIODevice::ReadWrite));
    const qint64 pages = bytes.size() / pageSize;
    ASSERT_GT(pages, 20);
    ASSERT_TRUE(bytes.seek(pageSize * (pages / 2)));
    bytes.write(QByteArray(int(pageSize), '\x5a'));
}

// Takes the URLs the program asks the desktop to open, instead of opening them.
class TOpenedUrls : public QObject {
    Q_OBJECT
public:
    TOpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    ~TOpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    Q_INVOKABLE void Open(const QUrl& url) { Urls << url; }
    QList<QUrl> Urls;
};

class TMainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
    }
    void TearDown() override {
        if (window) {
            // A design left open would ask on closing.
            window->Links().Design->EndCreatingTable();
            window->Links().Design->EndCreatingView();
            window->SelectionArea().ClearModifiedFlags();
        }
        Stop();
        SetQuotes(QStringLiteral("[]"));
        ColumnsCache().Clear();
        FixedFont() = savedFixedFont;
        DefaultTypeMappings().Assign(savedMappings);
        SetDataBufferSize(512);
    }
    // Starts the program as its main does, over the same settings file each time.
    void Start() {
        store = std::make_unique<TIniSettingsStore>(settingsFile);
        program = std::make_unique<TProgramScope>(*store, prompter, nullptr, ini);
        const TMainDependencies dependencies{*store, prompter, SystemMonotonicClock(),
                                             params, {},       program->Ini()};
        window = CreateForm<TfrmSCMain>(dependencies);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        Activate();
    }
    // Closes the window as the user does, then ends the program and writes its settings.
    void Stop() {
        if (!window)
            return;
        window->close();
        DestroyForm(window);
        program.reset();
        store->UpdateFile();
        store.reset();
    }
    // The offscreen platform leaves the window inactive after a menu or a dialog: it is asked
    // back, as a click on it would.
    void Activate() {
        window->activateWindow();
        ASSERT_TRUE(testsupport::waitFor([this] { return window->isActiveWindow(); }));
    }

    TQNDBTree& tree() { return *window->tvDatabases(); }

    // Opens the file by File > Open Database and shows the table's rows on the Data page.
    void OpenAndBrowse(const QString& file, const QString& table) {
        prompter.OpenAnswers << file;
        ASSERT_TRUE(userdriver::ChooseMenu(*window, QStringLiteral("File"),
                                           QStringLiteral("Open Database")));
        ASSERT_TRUE(testsupport::waitFor([this] { return tree().model()->rowCount() == 1; }));
        ShowRows(table);
    }
    // Clicks the table of the open database in the tree and shows its rows on the Data page.
    void ShowRows(const QString& table) {
        const QString alias = tree().GetNodeAlias(tree().model()->index(0, 0));
        tree().expandAll();
        const QModelIndex node = tree().FindNode(alias, table);
        ASSERT_TRUE(node.isValid()) << table.toStdString();
        tree().scrollTo(node);
        QTest::mouseClick(tree().viewport(), Qt::LeftButton, {}, tree().visualRect(node).center());
        ASSERT_TRUE(userdriver::ClickTab(*window->pcMain(), QStringLiteral("Data")));
        TKestraneDBGrid& grid = *window->DataPage().dbgData;
        ASSERT_TRUE(testsupport::waitFor([&] {
            TDataSet* rows = grid.DataSet();
            return rows && rows->Active() && grid.View()->model()->rowCount() > 0;
        }));
    }

    // Waits until a window of the class among the main window's children shows; it, or null.
    template <typename T>
    T* ShownChild() {
        T* shown = nullptr;
        testsupport::waitFor([&] {
            for (T* child : window->findChildren<T*>())
                if (child->isVisible())
                    shown = child;
            return shown != nullptr;
        });
        return shown;
    }

    // Goes down the Database page's pragma list with keys, from its first row to the pragma.
    void GoToPragma(TfrmDBProps& page, const QString& name) {
        int row = 0;
        for (page.tblDBProps->First(); !page.tblDBProps->Eof(); page.tblDBProps->Next(), ++row)
            if (page.tblDBProps->FieldByName(QStringLiteral("Name"))->AsString() == name)
                break;
        QTableView& pragmas = *page.dbgDBProps->View();
        page.tblDBProps->First();
        ASSERT_NO_FATAL_FAILURE(Activate());
        QTest::mouseClick(pragmas.viewport(), Qt::LeftButton, {},
                          pragmas.visualRect(pragmas.model()->index(0, 0)).center());
        for (int down = 0; down < row; ++down)
            QTest::keyClick(&pragmas, Qt::Key_Down);
        ASSERT_EQ(page.tblDBProps->FieldByName(QStringLiteral("Name"))->AsString(), name);
    }

    // Clicks into the editor, with the window active, and waits until it has the focus.
    void ClickInto(QsciScintilla* editor) {
        // A click activates the window on a desktop; the offscreen platform needs asking.
        ASSERT_NO_FATAL_FAILURE(Activate());
        QTest::mouseClick(editor->viewport(), Qt::LeftButton);
        ASSERT_TRUE(testsupport::waitFor([editor] {
            QWidget* focus = QApplication::focusWidget();
            return focus == editor || editor->isAncestorOf(focus);
        })) << QApplication::focusWidget();
    }
    // Replaces the editor's text with keys: all selected, deleted, the text typed.
    void TypeInto(QsciScintilla* editor, const QString& text) {
        ASSERT_NO_FATAL_FAILURE(ClickInto(editor));
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClicks(editor, text);
        ASSERT_EQ(editor->text(), text);
    }
    // Types a query into the current SQL tab's editor and runs it with F5.
    void RunQuery(const QString& sql) {
        QsciScintilla* editor = window->BatchArea().GetSQLFrame()->mmoSQL;
        ASSERT_NO_FATAL_FAILURE(TypeInto(editor, sql));
        window->UpdateControls();
        ASSERT_TRUE(window->Actions()[acExecuteSQL]->isEnabled());
        QTest::keyClick(editor, Qt::Key_F5);
    }
    TDesignPagesProbe design() { return TDesignPagesProbe(window->DesignPages()); }
    // The Design page's button that runs the command.
    QToolButton* Button(TActionId id) {
        for (QToolButton* button : design().DesignPage()->findChildren<QToolButton*>())
            if (button->defaultAction() == window->Actions()[id] && button->isVisible())
                return button;
        return nullptr;
    }
    // Clicks the command's button on the Design page and runs the step on the dialog of class T.
    template <typename T>
    void ClickAndAnswer(TActionId id, std::function<void(T&)> step) {
        window->UpdateControls();
        QToolButton* button = Button(id);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        userdriver::WhenShown answer(
            [] { return dynamic_cast<T*>(QApplication::activeModalWidget()); },
            [step] {
                auto* dialog = dynamic_cast<T*>(QApplication::activeModalWidget());
                step(*dialog);
                if (dialog->isVisible())
                    dialog->reject();
            });
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        ASSERT_TRUE(testsupport::waitFor([&] { return answer.Done(); }));
    }

    testsupport::TempDir config, data, home, files;
    workbenchtest::ScopedEnv configHome{"XDG_CONFIG_HOME", config.path()};
    workbenchtest::ScopedEnv dataHome{"XDG_DATA_HOME", data.path()};
    workbenchtest::ScopedEnv homeEnv{"HOME", home.path()};
    const QString settingsFile = config.file(QStringLiteral("3.x.ini"));
    TExecutableIni ini;
    TFileAnswersPrompter prompter;
    TInstParams params;
    std::unique_ptr<TIniSettingsStore> store;
    std::unique_ptr<TProgramScope> program;
    std::unique_ptr<TfrmSCMain> window;
    const QFont savedFixedFont{FixedFont()};
    const TQNTypeMappings savedMappings{DefaultTypeMappings()};
};

} // namespace mainwindowtest
