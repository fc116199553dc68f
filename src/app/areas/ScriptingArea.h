#pragma once

// The Scripting page: one Lua or Pascal script at a time, edited and run against the open
// databases. The page's host for a run answers the script's questions (the current database,
// a database by alias, the current data set, a data set to show), collects its printed output
// and times the run.
//
// A run happens on the user-interface thread. While it lasts the window is busy as during a
// batch: the host's poll turns the guarded pump, so only the Stop button, the Stop command of
// the Scripting bar and Esc answer; they end the script at its next check.

#include "app/AreaInterfaces.h"
#include "scripting/UScript.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class IMainShell;
class QComboBox;
class QPushButton;
class QSplitter;
class QTabWidget;
class QPlainTextEdit;
class QWidget;
class QsciScintilla;
class TKestraneDBGrid;
class TQNSQLiteDatabase;
struct TAppSettings;
struct TFileDialogOptions;

// The languages of the language box, by index.
inline constexpr int LuaLanguageIndex = 0;
inline constexpr int PascalLanguageIndex = 1;

// The open and save dialogs' options of a language (title, filter, extension, remembered folder
// and file); none for an index that is neither language.
bool ScriptFileOptions(int languageIndex, bool save, const TAppSettings& settings,
                       TFileDialogOptions& options);

// Watches the polls of a run (tests stop runs there); by default nothing watches.
class IScriptPollWatch {
public:
    virtual void Polled(TScript* script) { Q_UNUSED(script) }

protected:
    ~IScriptPollWatch() = default;
};

class TScriptingArea : public QObject,
                       public IAreaLook,
                       public IGridHolder,
                       public IPageFacts,
                       public IFileDropTarget,
                       private IPageBuilder {
public:
    explicit TScriptingArea(IMainShell& shell);
    ~TScriptingArea() override;

    // Registers the page and connects the commands.
    void Bind();
    void Unbind();

    // --- IPageFacts: the script's language and run, the page's grid ---
    void CollectFacts(TUiState& state) override;
    TGridKind GridKindOf(QWidget* widget) const override;

    // The stored language, editor text, sub-page and editor height.
    void ApplySettings(const TAppSettings& settings);
    void CollectSettings(TAppSettings& settings) const;

    QWidget* Page() const { return FPage; }
    // The editor takes the editor font, word wrap and tab width of the settings.
    void ApplyEditorSettings();

    // Builds the page's controls now if the page has not shown yet.
    void EnsurePage();

    // --- controls (null until the page first shows) ---
    QComboBox* cbLanguage = nullptr;
    QsciScintilla* mmoScript = nullptr;
    QPushButton* btnExecuteScript = nullptr;
    QPushButton* btnStopScript = nullptr;
    QTabWidget* pcScripting = nullptr;
    QPlainTextEdit* mmoScriptingOutput = nullptr;
    TKestraneDBGrid* dbgScriptingData = nullptr;

    // --- remembered between uses (kept in the settings' remembered files) ---
    QString& FLastLuaDirectory;
    QString& FLastLuaFile;
    QString& FLastPascalDirectory;
    QString& FLastPascalFile;

    // The accumulated output of the current run.
    QString FScriptingOutput;

    // --- commands ---
    void acExecuteScriptExecute();
    void acStopScriptExecute();
    void acLoadScriptExecute();
    void acSaveScriptExecute();
    void cbLanguageChange();
    // Loads the file into the editor (its encoding detected) and remembers it.
    void LoadScriptFile(const QString& fileName);

    // --- the host's events ---
    void ScriptPrint(TScript* script, const QString& text);
    void ScriptCallback(TScript* script, TCallbackItem& item);
    void DisplayData(TDataSet* dataSet);

    // Whether a script runs now.
    bool Running() const { return FRunning != nullptr; }
    // --- IAreaLook, IGridHolder ---
    void ApplyFonts() override;
    void SetSkin(const QString& skin) override;
    void AddHeldGrids(QList<TKestraneDBGrid*>& grids) override;
    // A file dropped on the editor loads as a script.
    void LoadDroppedFile(const QString& fileName) override { LoadScriptFile(fileName); }

    // Told of every poll of a run, after the output was painted (tests connect their own).
    TLink<IScriptPollWatch>& PollWatch() { return FPollWatch; }

private:
    // The page's controls, made the first time the page shows; BindPage connects them.
    // IPageBuilder: the page's editors and grid, made when the page first shows
    void BuildPageContent(TMainPage) override { BuildPage(); }
    void BuildPage();
    void BindPage();
    void ScriptPoll(TScript* script);
    // Moves the output printed since the last paint into the memo.
    void FlushOutput();
    void SetRunning(TScript* script);
    QWidget* ToolbarStopButton() const;

    IMainShell& FShell;
    TLink<IScriptPollWatch> FPollWatch;
    QWidget* FPage;
    QSplitter* FSplitter = nullptr;
    // The stored language, script and sub-page until the page is built.
    struct TPendingSettings {
        int Language = -1;
        QString Script;
        int Page = -1;
    };
    std::optional<TPendingSettings> FPending;
    // Output printed but not yet in the memo.
    QString FPendingOutput;
    // The run's host while it runs.
    TScript* FRunning = nullptr;
    bool FStopRequested = false;
    // The databases the run handed out to the script: refreshed after the run.
    QList<QPointer<TQNSQLiteDatabase>> FHandedOut;
    QList<QMetaObject::Connection> FConnections;
    // The editor's height as stored, then as the user drags the splitter.
    std::optional<int> FPanelHeight;
    bool FBound = false;
};
