#pragma once

// A main window made as the program makes it, over temporary settings and folders, with a
// scripted prompter and a clock moved by hand. What it changes process-wide comes back when
// the fixture ends.

#include <gtest/gtest.h>

#include <QDir>
#include <QTabWidget>

#include "AreaStandIns.h"
#include "app/FAbout.h"
#include "app/FSCMain.h"
#include "app/USingleInstance.h"
#include "quenta/core/QNBufferedData.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteData.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "support/TestSupport.h"
#include "workbench/MonotonicClock.h"
#include "workbench/ScriptedPrompter.h"
#include "workbench/SettingsStore.h"
#include "workbench/UColumnsCache.h"
#include "workbench/UGlobalData.h"
#include "workbench/widgets/UFormPlacement.h"
#include "workbench/widgets/UXGuide.h"
#include "workbench/widgets/WidgetTestSupport.h"

#include <functional>
#include <memory>

namespace maintest {

using workbenchtest::ScopedEnv;

class MainWindowTest : public ::testing::Test {
protected:
    // Connections made before the window binds the engine (each test runs in its own process).
    void SetUp() override {
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
    }
    void TearDown() override {
        DestroyForm(window);
        SetQuotes(QStringLiteral("[]"));
        DefaultTypeMappings().Assign(savedMappings);
        ColumnsCache().Clear();
        FixedFont() = savedFixedFont;
        SetDataBufferSize(512);
    }

    // The window as CreateForm makes it; `before` runs between construction and FormCreate
    // (where the areas connect their seams).
    void Create(const QStringList& arguments = {}, TExecutableIni ini = TExecutableIni(),
                const std::function<void(TfrmSCMain&)>& before = {}, TAboutBox* splash = nullptr) {
        const TMainDependencies dependencies{store,     prompter, clock, params,
                                             arguments, ini,      splash};
        window = std::make_unique<TfrmSCMain>(dependencies);
        if (before)
            before(*window);
        window->FormCreate();
    }
    // The window made and shown, after the work it keeps for its first paint has run (as a
    // user sees it).
    void CreateShown(const QStringList& arguments = {}) {
        Create(arguments);
        window->show();
        ASSERT_TRUE(testsupport::waitFor([this] { return window->Painted(); }));
        Drain();
    }
    // Runs the event loop until everything queued before now has run.
    void Drain() {
        bool done = false;
        QMetaObject::invokeMethod(
            window.get(), [&done] { done = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(testsupport::waitFor([&done] { return done; }));
    }
    // Closes the window as the user would; whether it closed.
    bool Close() { return window->close(); }
    QString Stored(const char* section, const QString& key) {
        return TIniSettingsStore(settingsFile)
            .ReadString(QLatin1String(section), key, QStringLiteral("<none>"));
    }

    // The open databases outlive the window, as in the program.
    TGlobalDataScope globalData;
    testsupport::TempDir config, data, home;
    ScopedEnv configHome{"XDG_CONFIG_HOME", config.path()};
    ScopedEnv dataHome{"XDG_DATA_HOME", data.path()};
    ScopedEnv homeEnv{"HOME", home.path()};
    const QString settingsFile = config.file(QStringLiteral("3.x.ini"));
    TIniSettingsStore store{settingsFile};
    TScriptedPrompter prompter;
    TManualClock clock;
    TInstParams params;
    std::unique_ptr<TfrmSCMain> window;
    const TQNTypeMappings savedMappings{DefaultTypeMappings()};
    const QFont savedFixedFont{FixedFont()};
};

// Connections the open-databases area would hold: real files, owned here.
class TOpenDatabases {
public:
    TQNSQLiteDatabase* Open(const QString& fileName, const QString& alias) {
        auto database = std::make_unique<TQNSQLiteDatabase>();
        database->SetFileName(fileName);
        database->SetAliasName(alias);
        database->Open();
        Databases.push_back(std::move(database));
        return Databases.back().get();
    }
    QList<TQNSQLiteDatabase*> List() const {
        QList<TQNSQLiteDatabase*> list;
        for (const auto& database : Databases)
            list << database.get();
        return list;
    }
    void Connect(TfrmSCMain& window) {
        Link = std::make_unique<TDatabasesStandIn>(window, window.Links().Databases);
        Link->OnOpenDatabases = [this] { return List(); };
        Link->OnOpenDatabase = [this](const QString& fileName, const QString& alias, const QString&,
                                      const QString&) {
            Requests << QStringList{fileName, alias};
            return Open(fileName, alias);
        };
    }

    std::vector<std::unique_ptr<TQNSQLiteDatabase>> Databases;
    QList<QStringList> Requests;
    // Held after the connections: it goes first and gives the window its area back.
    std::unique_ptr<TDatabasesStandIn> Link;
};

} // namespace maintest
