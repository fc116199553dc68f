#pragma once

// The program's main window over temporary settings, data and home folders, started, activated
// and closed as a user does, and started again over the same settings file: what the window's
// end-to-end fixtures share.

#include <gtest/gtest.h>

#include "UserDriver.h"
#include "app/FSCMain.h"
#include "app/MainActions.h"
#include "app/MainSeams.h"
#include "app/USingleInstance.h"
#include "app/UStartup.h"
#include "app/areas/DesignPagesArea.h"
#include "app/areas/SelectionArea.h"
#include "quenta/core/QNBufferedData.h"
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
#include "workbench/widgets/QtPrompter.h"
#include "workbench/widgets/UFormPlacement.h"
#include "workbench/widgets/UXGuide.h"

#include <QApplication>
#include <QTest>
#include <QToolButton>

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

class TMainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
    }
    void TearDown() override {
        if (window) {
            // A design left open would ask on closing.
            window->Seams().EndCreatingTable();
            window->Seams().EndCreatingView();
            window->SelectionArea().ClearModifiedFlags();
        }
        Stop();
        Quotes = QStringLiteral("[]");
        ColumnsCache().Clear();
        FixedFont() = savedFixedFont;
        DefaultTypeMappings().Assign(savedMappings);
        DATA_BUFFER_SIZE = 512;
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
    TDesignPagesArea& design() { return window->DesignPages(); }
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
