#pragma once

// The main window's SQL area: the SQL tabs (one frame each, at least one at all times), the
// editor commands, the commands that run the active tab's text and stop a running batch, and
// the progress handler every connection reports to. The running itself is TBatchRunner's;
// this area is its host in the window.

#include "app/AreaInterfaces.h"
#include "app/MainActions.h"
#include "app/areas/BatchRunner.h"
#include "app/areas/SettingsArea.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class QMenu;
class QTabWidget;
class QWidget;
class QsciScintilla;
class TCodeCompletion;
class TCodeCompletionPopup;
class TCodeTemplateExpander;
class TRichTextFind;
class TSynSearch;
class IMainShell;
class TfrmSQL;

class TBatchArea : public QObject,
                   public ISQLTabs,
                   public IAreaLook,
                   public IPageFacts,
                   public IFileDropTarget,
                   private IBatchHost {
public:
    explicit TBatchArea(IMainShell& shell);
    ~TBatchArea() override;

    // --- ISQLTabs ---
    void CloseSQLTab() override { CloseCurrentSQLTab(); }
    void CloseOtherSQLTabs() override;
    QWidget* CurrentMemo() override { return GetCurrentMemo(); }
    TKestraneDBGrid* SQLTabGrid() override;
    TDataSet* SQLTabDataSet() override;
    QString ActiveTabText() override;
    void ShowSQLResultsAsText() override;
    void DatabaseProgress(QObject* sender, bool& go) override;

    // --- IAreaLook ---
    void ApplyFonts() override;
    void SetSkin(const QString& skin) override;
    void ResizeArea(int textHeight) override;

    // --- IPageFacts: the SQL tabs' texts, the find texts, the history, the tabs' grids ---
    void CollectFacts(TUiState& state) override;
    TGridKind GridKindOf(QWidget* widget) const override;

    // --- IFileDropTarget: a file dropped on a tab's editor loads as the load command does ---
    void LoadDroppedFile(const QString& fileName) override { LoadSQLFile(fileName); }

    // Connects the actions and the Stop button.
    void Bind();
    void Unbind();

    // The SQL page: one tab per frame, its tab row hidden while only one exists. The frames
    // (editor, highlighter, grid) are made when the page first shows or when a caller first
    // asks for the page or a frame; until then the stored tabs wait as settings.
    QTabWidget* pcSQL() const;
    bool SQLTabsBuilt() const { return FTabsBuilt; }
    // The active SQL tab's frame.
    TfrmSQL* GetSQLFrame() const;
    TfrmSQL* SQLFrame(int index) const;
    int SQLTabCount() const;

    // A new tab, made active.
    TfrmSQL* NewSQLTab();
    // Closes that tab, never the last one.
    void CloseSQLTab(TfrmSQL* frame);
    void CloseCurrentSQLTab();
    // Captions "SQL 1", "SQL 2", ... by position.
    void RenumberSQLTabs();
    // Once the result areas exist: the tabs' grids join the grids' commands (popup, selection
    // mode, cell height), and so does every later tab's.
    void BindResultAreas();
    // The stored tabs: as many as stored (never fewer than there are), each with its text
    // (an empty one keeps the editor's) and its editor's height, and the stored active tab.
    void ApplySQLTabSettings(const TAppSettings& settings);
    // The tabs as the settings keep them.
    void CollectSQLTabSettings(TAppSettings& settings) const;

    // Code completion: one list and one template expander serve every tab's editor. The list
    // and its popup are made with the first editor (or the first batch, or when asked for).
    TCodeCompletion& CompletionService();
    TCodeCompletionPopup& CompletionProposal();
    TCodeTemplateExpander& AutoComplete() { return *FAutoComplete; }
    // The editors and the completion take the loaded settings.
    void ApplySettings();

    // Files: the active tab's editor from and to a file chosen by the prompter.
    void acLoadSQLExecute();
    void acSaveSQLExecute();
    void LoadSQLFile(const QString& fileName);
    // The history of the current alias as menu entries (at most maxEntries); choosing one
    // puts its text into the active tab's editor.
    void FillSQLHistoryMenu(QMenu* menu, int maxEntries);
    void SetSQLFromHistory(const QString& text);
    QMenu* pmiSQLHistory() const { return FHistoryMenu; }
    // The main menu's history submenu (every entry); the menu bar places it.
    QMenu* mmiSQLHistory() const { return FMainHistoryMenu; }

    // The focused editor, memo or rich-text box, or null.
    QWidget* GetCurrentMemo() const;
    // The find dialog of the rich-text boxes (made when first asked for).
    TRichTextFind& RichTextFind();
    // The font commands: the window's font and the editors' font, one point at a time.
    void ChangeFontSize(int delta);
    TBatchRunner& Runner() { return FRunner; }
    // The editors' search and replace, with its options and histories for the whole run.
    TSynSearch& SynSearch() { return *FSynSearch; }

    void acExecuteSQLExecute();
    void acExecuteCurrentLineSQLExecute();
    void acExecuteCurrentStatementSQLExecute();
    void acNewSQLTabExecute() { NewSQLTab(); }
    void acStopQueryExecute() { FRunner.CheckAbortQuery(); }
    void ExecuteSQL(const QString& text) { FRunner.ExecuteSQL(text); }
    // The text of the active tab's editor from its byte Origin on: a failing statement is
    // shown there.
    void ExecuteEditorSQL(const QString& text, qsizetype origin);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Makes the frames of the waiting tabs, once.
    void EnsureSQLTabs() const;
    void BuildSQLTabs();
    TfrmSQL* AddSQLTab();
    // The active tab's text, read from the waiting settings while the frames are not made.
    QString ActiveSQLText() const;

    // IBatchHost
    TQNSQLiteDatabase* CurrentDatabase() override;
    TQNQuery* ResultQuery() override;
    void SetStaticFields(TDataSet* dataSet) override;
    void SetStatus(const QString& text) override;
    void SetRowsAffected(const QString& text) override;
    void SetEditableLabel(const QString& text) override;
    void SetQueryControlsEnabled(bool enabled) override;
    void SetBusyCursor(bool busy) override;
    void SetCanAbort(bool canAbort) override;
    void PumpStopButton() override;
    void RefreshCurrentDatabase() override;
    void DoAutoRefreshData() override;
    void AsyncUpdateControls() override;
    void AddSQLHistory(TQNSQLiteDatabase* database, const QString& text) override;
    void ShowException(std::exception_ptr error) override;
    void ShowStatementFailure(std::exception_ptr error, const TStatementFailure& where) override;

    void InitCodeCompletion();
    void EnsureCompletion();
    void ApplyCompletionSettings();
    void BindMainHistoryMenu();
    // The tab's Execute button, navigator and grid as the window's settings and commands say.
    void SetUpResultControls(TfrmSQL* frame);
    // The tab's results as a grid or as text, as the setting says.
    void ShowResultsAsText(TfrmSQL* frame);
    void ApplyEditorSettings(TfrmSQL* frame);
    void ConnectEditorCommands();
    QsciScintilla* CurrentSynMemo() const;
    // Find and Find Next in a focused rich-text box; false when another control has the focus.
    bool FindInRichTextBox(bool findNext);

    IMainShell& FShell;
    QTabWidget* FTabs;
    bool FTabsBuilt = false;
    // The tabs as stored, until their frames are made.
    QList<TSQLTabSettings> FPendingTabs{TSQLTabSettings()};
    std::optional<int> FPendingPage;
    QMenu* FHistoryMenu = nullptr;
    QMenu* FMainHistoryMenu = nullptr;
    bool FResultGridsReady = false;
    TCodeCompletion* FCompletion = nullptr;
    TCodeCompletionPopup* FCompletionProposal = nullptr;
    TCodeTemplateExpander* FAutoComplete = nullptr;
    TBatchRunner FRunner;
    // The editor whose text runs and the byte where the run's text starts in it.
    QPointer<TfrmSQL> FRunFrame;
    qsizetype FRunOrigin = 0;
    std::unique_ptr<TRichTextFind> FRichTextFind;
    std::unique_ptr<TSynSearch> FSynSearch;
    QList<QMetaObject::Connection> FConnections;
    // Whether the active tab's text is a SELECT, analysed again only when its first statement
    // changes.
    TStatementKindMemo FStatementKind;
};
