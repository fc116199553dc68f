/*
 * Builds and runs the Scripting page: a language combo, a script editor, an output pane and a
 * result grid, created lazily when the page first shows. Settings that arrive before that are held
 * in FPending and FPanelHeight; BuildPage applies them, and CollectSettings reports them back
 * until then. A run creates a new Lua or Pascal host and routes its print, poll and callback
 * events into this object. FRunning holds the host during the run so Stop can reach it while polls
 * pump the event loop. Afterwards the current database, and every other open database handed to
 * the script, are refreshed.
 */
#include "app/areas/ScriptingArea.h"

#include "app/AreaInterfaces.h"
#include "app/MainActions.h"
#include "app/MainCommand.h"
#include "app/MainFrame.h"
#include "app/MainShell.h"
#include "app/areas/SettingsArea.h"
#include "designers/UDMKestrane.h"
#include "platform/db/DBCommon.h"
#include "platform/db/Exceptions.h"
#include "platform/text/TextEncoding.h"
#include "platform/text/Vmx_System_DetectEncoding.h"
#include "quenta/core/QNSQLDataSet.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "scripting/ULuaDB.h"
#include "scripting/UPasDB.h"
#include "workbench/Prompter.h"
#include "workbench/UGlobalData.h"
#include "workbench/UTimers.h"
#include "workbench/UTools.h"
#include "workbench/widgets/EditorBulkEdit.h"
#include "workbench/widgets/GuardedPump.h"
#include "workbench/widgets/QsciHeaders.h"
#include "workbench/widgets/UKestraneDBGrid.h"
#include "workbench/widgets/UToolsGui.h"
#include "workbench/widgets/UXGuide.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTextCursor>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The remembered files of the two languages in the settings' list (LastFileKeys).
constexpr std::size_t LuaFileSlot = 2;
constexpr std::size_t PascalFileSlot = 3;

// The hourglass for the length of a scope.
struct TBusyCursor {
    // Restored in the destructor, so the cursor comes back even when the scope ends by an
    // exception.
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
};

// Runs the text with a new host for the language (Lua or Pascal); any other index is a
// programming error. The host lives for this run only. False with the error message when the
// script failed or was stopped. started gets the host before it runs, so the caller can stop it.
template <class Started>
bool ExecuteScript(int languageIndex, const QString& text, QString& errorMessage,
                   TPrintEvent printHandler, TCallbackEvent callbackHandler, TPollEvent pollHandler,
                   const Started& started) {
    // The assert is the only guard; callers check the index before calling.
    QN_ASSERT(languageIndex == LuaLanguageIndex || languageIndex == PascalLanguageIndex);
    std::unique_ptr<TScript> script;
    if (languageIndex == LuaLanguageIndex)
        script = std::make_unique<TLuaDBScript>();
    else
        script = std::make_unique<TPasDBScript>();
    script->SetOnCallback(std::move(callbackHandler));
    script->SetOnPrint(std::move(printHandler));
    script->SetOnPoll(std::move(pollHandler));
    // started sees the host before RunScript, so the caller can mark it running and stop it from a
    // poll.
    started(script.get());
    return script->RunScript(text, errorMessage);
}

} // namespace

// Fills the dialog options for loading or saving a script of the given language; any other index
// returns false and leaves options untouched. The folder and file come from the settings' slot for
// that language.
bool ScriptFileOptions(int languageIndex, bool save, const TAppSettings& settings,
                       TFileDialogOptions& options) {
    std::size_t slot = 0;
    if (languageIndex == LuaLanguageIndex) {
        options.Caption =
            save ? QStringLiteral("Save Lua script") : QStringLiteral("Load Lua script");
        options.Filter = QStringLiteral("Lua files (*.lua);;All files (*)");
        options.DefaultSuffix = QStringLiteral("lua");
        slot = LuaFileSlot;
    } else if (languageIndex == PascalLanguageIndex) {
        options.Caption =
            save ? QStringLiteral("Save Pascal script") : QStringLiteral("Load Pascal script");
        options.Filter = QStringLiteral("Pascal files (*.pas *.dpr);;All files (*)");
        options.DefaultSuffix = QStringLiteral("pas");
        slot = PascalFileSlot;
    } else {
        return false;
    }
    options.Directory = settings.LastDirectories[slot];
    options.FileName = settings.LastFiles[slot];
    options.OverwritePrompt = save;
    return true;
}

// The last Lua and Pascal folders and files start from the settings. The page widget starts with
// only a zero-margin layout and is registered together with this area.
TScriptingArea::TScriptingArea(IMainShell& shell)
    : QObject(&shell.Window()), FLastLuaDirectory(shell.Settings().LastDirectories[LuaFileSlot]),
      FLastLuaFile(shell.Settings().LastFiles[LuaFileSlot]),
      FLastPascalDirectory(shell.Settings().LastDirectories[PascalFileSlot]),
      FLastPascalFile(shell.Settings().LastFiles[PascalFileSlot]), FShell(shell),
      FPage(new QWidget) {
    FPage->setObjectName(QStringLiteral("tsScripting"));
    (new QVBoxLayout(FPage))->setContentsMargins(0, 0, 0, 0);
    shell.Frame().RegisterPage(pgScripting, FPage, *this);
}

void TScriptingArea::EnsurePage() {
    // Commands that touch the widgets call this first; it asks the frame to build the page if it
    // is not built yet.
    FShell.Frame().EnsurePageBuilt(pgScripting);
}

void TScriptingArea::BuildPage() {
    cbLanguage = new QComboBox;
    cbLanguage->setObjectName(QStringLiteral("cbLanguage"));
    cbLanguage->addItems({QStringLiteral("Lua"), QStringLiteral("Pascal")});
    btnExecuteScript = new QPushButton(QStringLiteral("Execute"));
    btnExecuteScript->setObjectName(QStringLiteral("btnExecuteScript"));
    btnExecuteScript->setToolTip(QStringLiteral("Execute Script"));
    btnStopScript = new QPushButton(QStringLiteral("Stop"));
    btnStopScript->setObjectName(QStringLiteral("btnStopScript"));
    btnStopScript->setToolTip(QStringLiteral("Stop the script"));
    // Stop starts disabled; only SetRunning enables it.
    btnStopScript->setEnabled(false);
    mmoScript = new QsciScintilla;
    mmoScript->setObjectName(QStringLiteral("mmoScript"));
    mmoScript->setUtf8(true);
    mmoScriptingOutput = new QPlainTextEdit;
    mmoScriptingOutput->setObjectName(QStringLiteral("mmoScriptingOutput"));
    mmoScriptingOutput->setReadOnly(true);
    mmoScriptingOutput->setUndoRedoEnabled(false);
    dbgScriptingData = new TKestraneDBGrid;
    dbgScriptingData->setObjectName(QStringLiteral("dbgScriptingData"));
    dbgScriptingData->SetPrompter(&FShell.Prompter());
    pcScripting = new QTabWidget;
    pcScripting->setObjectName(QStringLiteral("pcScripting"));
    pcScripting->addTab(mmoScriptingOutput, QStringLiteral("Output"));
    pcScripting->addTab(dbgScriptingData, QStringLiteral("Data"));

    auto* bar = new QHBoxLayout;
    bar->addWidget(cbLanguage);
    bar->addWidget(btnExecuteScript);
    bar->addWidget(btnStopScript);
    bar->addStretch();
    auto* top = new QWidget;
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addLayout(bar);
    topLayout->addWidget(mmoScript);
    FSplitter = new QSplitter(Qt::Vertical);
    FSplitter->setObjectName(QStringLiteral("splScripting"));
    FSplitter->addWidget(top);
    FSplitter->addWidget(pcScripting);
    // Every drag remembers the first pane's height, which CollectSettings saves.
    connect(FSplitter, &QSplitter::splitterMoved, this,
            [this](int position) { FPanelHeight = position; });
    FPage->layout()->addWidget(FSplitter);

    FShell.Links().Editors->SetScriptEditor(mmoScript, *this);
    // When Bind came before the page existed, the page connections are made here; when the page
    // already exists, Bind makes them itself, so they are made once either way.
    if (FBound)
        BindPage();
    if (FPending) {
        // std::exchange clears FPending, so later calls use the live widgets. Out-of-range
        // language or page values are ignored, and an empty script leaves the editor as it is.
        const TPendingSettings pending = *std::exchange(FPending, std::nullopt);
        if (pending.Language >= 0 && pending.Language < cbLanguage->count())
            cbLanguage->setCurrentIndex(pending.Language);
        if (!pending.Script.isEmpty())
            mmoScript->setText(pending.Script);
        if (pending.Page >= 0 && pending.Page < pcScripting->count())
            pcScripting->setCurrentIndex(pending.Page);
    }
    if (FPanelHeight && *FPanelHeight > 0)
        FSplitter->setSizes({*FPanelHeight, qMax(1, FSplitter->height() - *FPanelHeight)});
    ApplyEditorSettings();
}

TScriptingArea::~TScriptingArea() {
    Unbind();
}

void TScriptingArea::Bind() {
    if (FBound)
        return;
    FBound = true;
    TMainActions& actions = FShell.Actions();
    const auto on = [&](TActionId id, auto handler) {
        FConnections << ConnectCommand(actions[id], this, handler);
    };
    // Execute, Load and Save are wrapped so an exception reaches the application handler instead
    // of leaving the action's slot; Stop is not wrapped.
    const auto guarded = [](auto body) {
        return [body] {
            try {
                body();
            } catch (...) {
                HandleApplicationException(std::current_exception());
            }
        };
    };
    on(acExecuteScript, guarded([this] { acExecuteScriptExecute(); }));
    on(acStopScript, [this] { acStopScriptExecute(); });
    on(acLoadScript, guarded([this] { acLoadScriptExecute(); }));
    on(acSaveScript, guarded([this] { acSaveScriptExecute(); }));
    if (mmoScript)
        BindPage();
}

void TScriptingArea::CollectFacts(TUiState& state) {
    // Before the page exists the language comes from the pending settings: Pascal only when that
    // index is stored, otherwise Lua.
    if (cbLanguage)
        state.ScriptLanguage = cbLanguage->currentText();
    else
        state.ScriptLanguage = FPending && FPending->Language == PascalLanguageIndex
                                   ? QStringLiteral("Pascal")
                                   : QStringLiteral("Lua");
    state.ScriptRunning = Running();
}

TGridKind TScriptingArea::GridKindOf(QWidget* widget) const {
    // Only the script grid or a widget inside it counts as this page's grid; null or any other
    // widget gives gkNone.
    return widget && dbgScriptingData &&
                   (widget == dbgScriptingData || dbgScriptingData->isAncestorOf(widget))
               ? gkOther
               : gkNone;
}

void TScriptingArea::BindPage() {
    TMainActions& actions = FShell.Actions();
    // The Execute button triggers the action, so a click runs through the guarded handler; the
    // Stop button calls the stop directly.
    FConnections << connect(btnExecuteScript, &QPushButton::clicked, actions[acExecuteScript],
                            &QAction::trigger);
    FConnections << connect(btnStopScript, &QPushButton::clicked, this,
                            [this] { acStopScriptExecute(); });
    // The Execute button follows the action's enabled state except during a run, when SetRunning
    // controls it.
    FConnections << connect(actions[acExecuteScript], &QAction::changed, this, [this] {
        if (!Running())
            btnExecuteScript->setEnabled(FShell.Actions()[acExecuteScript]->isEnabled());
    });
    FConnections << connect(cbLanguage, &QComboBox::currentIndexChanged, this,
                            [this] { cbLanguageChange(); });

    if (TdmKestrane* module = dmKestrane())
        dbgScriptingData->SetDataSource(module->dsScriptData);
    FShell.Links().ResultGrids->RegisterResultGrid(dbgScriptingData);
    // Sets the lexer for the language the combo shows at bind time.
    cbLanguageChange();
}

void TScriptingArea::ApplyEditorSettings() {
    if (!mmoScript)
        return;
    const TAppSettings& settings = FShell.Settings();
    // The editor, its lexer and the output pane all take the fixed font; the colours are applied
    // last.
    mmoScript->setWrapMode(settings.EditorWordWrap ? QsciScintilla::WrapWord
                                                   : QsciScintilla::WrapNone);
    mmoScript->setTabWidth(settings.EditorTabWidth);
    const QFont& font = FixedFont();
    mmoScript->setFont(font);
    if (QsciLexer* lexer = mmoScript->lexer()) {
        lexer->setDefaultFont(font);
        lexer->setFont(font);
    }
    mmoScriptingOutput->setFont(font);
    ApplyEditorColors(mmoScript);
}

void TScriptingArea::ApplyFonts() {
    if (FBound)
        ApplyEditorSettings();
}

void TScriptingArea::SetSkin(const QString& skin) {
    Q_UNUSED(skin)
    // The editor takes the colours of the skin applied before it.
    if (FBound && mmoScript)
        ApplyEditorColors(mmoScript);
}

void TScriptingArea::AddHeldGrids(QList<TKestraneDBGrid*>& grids) {
    // The script's result grid is one of the grids the grid options reach.
    if (FBound && dbgScriptingData)
        grids << dbgScriptingData;
}

// All connections, including the page's, are dropped, so the next Bind makes them again; the grid
// is detached from its data source.
void TScriptingArea::Unbind() {
    if (!FBound)
        return;
    FBound = false;
    for (const QMetaObject::Connection& connection : std::as_const(FConnections))
        disconnect(connection);
    FConnections.clear();
    if (dbgScriptingData)
        dbgScriptingData->SetDataSource(nullptr);
}

void TScriptingArea::ApplySettings(const TAppSettings& settings) {
    // Missing optional values are stored as -1, which BuildPage's range checks then skip.
    if (!mmoScript) {
        // Kept for the page: it is built when it first shows.
        FPending = TPendingSettings{settings.ScriptLanguageID.value_or(-1), settings.LastScript,
                                    settings.ScriptingPage.value_or(-1)};
        FPanelHeight = settings.ScriptPanelHeight;
        return;
    }
    ApplyEditorSettings();
    if (settings.ScriptLanguageID && *settings.ScriptLanguageID >= 0 &&
        *settings.ScriptLanguageID < cbLanguage->count())
        cbLanguage->setCurrentIndex(*settings.ScriptLanguageID);
    if (!settings.LastScript.isEmpty())
        mmoScript->setText(settings.LastScript);
    if (settings.ScriptingPage && *settings.ScriptingPage >= 0 &&
        *settings.ScriptingPage < pcScripting->count())
        pcScripting->setCurrentIndex(*settings.ScriptingPage);
    FPanelHeight = settings.ScriptPanelHeight;
    if (settings.ScriptPanelHeight && *settings.ScriptPanelHeight > 0) {
        const int height = *settings.ScriptPanelHeight;
        FSplitter->setSizes({height, qMax(1, FSplitter->height() - height)});
    }
}

void TScriptingArea::CollectSettings(TAppSettings& settings) const {
    // Without the page, pending values of -1 are not written, so the settings keep what they held
    // before.
    if (!mmoScript) {
        if (FPending) {
            if (FPending->Language >= 0)
                settings.ScriptLanguageID = FPending->Language;
            settings.LastScript = FPending->Script;
            if (FPending->Page >= 0)
                settings.ScriptingPage = FPending->Page;
        }
        if (FPanelHeight)
            settings.ScriptPanelHeight = FPanelHeight;
        return;
    }
    settings.ScriptLanguageID = cbLanguage->currentIndex();
    settings.LastScript = mmoScript->text();
    settings.ScriptingPage = pcScripting->currentIndex();
    if (FPanelHeight)
        settings.ScriptPanelHeight = FPanelHeight;
}

// --- running ---

void TScriptingArea::acExecuteScriptExecute() {
    // Builds the page if needed, since the run reads the combo and the editor.
    EnsurePage();
    // Polls pump events, so Execute can be triggered during a run; that second request returns at
    // once.
    if (Running())
        return;
    const int language = cbLanguage->currentIndex();
    if (language != LuaLanguageIndex && language != PascalLanguageIndex)
        return;
    const QString text = mmoScript->text();
    QString errorMessage;
    bool succeeded = false;
    bool stopped = false;
    // Collects each database the script receives through callbacks, for the refresh after the run.
    FHandedOut.clear();
    {
        TBusyCursor busy;
        THiresTimer timer(FShell.Clock());
        FScriptingOutput.clear();
        FPendingOutput.clear();
        mmoScriptingOutput->clear();
        // The repaint shows the cleared pane before the script takes over the thread.
        mmoScriptingOutput->repaint();

        // TEndRun clears the running state at the end of the scope even when ExecuteScript throws,
        // so the buttons and the abort flag always come back.
        struct TEndRun {
            TScriptingArea& Area;
            ~TEndRun() { Area.SetRunning(nullptr); }
        } endRun{*this};
        succeeded = ExecuteScript(
            language, text, errorMessage,
            [this](TScript* script, const QString& value) { ScriptPrint(script, value); },
            [this](TScript* script, TCallbackItem& item) { ScriptCallback(script, item); },
            [this](TScript* script) { ScriptPoll(script); },
            [this](TScript* script) {
                // The host gets the shell's prompter before it runs; it is then marked running,
                // which enables Stop.
                if (auto* lua = dynamic_cast<TLuaScript*>(script))
                    lua->SetPrompter(&FShell.Prompter());
                else if (auto* pascal = dynamic_cast<TPasScript*>(script))
                    pascal->SetPrompter(&FShell.Prompter());
                SetRunning(script);
            });
        // Read before endRun's destructor calls SetRunning(nullptr), which resets FStopRequested.
        // A run counts as stopped if Stop was asked for or the host reported its stop message.
        stopped = FStopRequested || (!succeeded && errorMessage == TScript::StoppedMessage);
        FlushOutput();
        // The error is appended to both buffers: the kept output with CR LF, the pending part with
        // LF for the pane.
        if (!succeeded && !errorMessage.isEmpty()) {
            FScriptingOutput += QStringLiteral("\r\n") + errorMessage;
            FPendingOutput += QStringLiteral("\n") + errorMessage;
            FlushOutput();
        }
        // Stopped takes precedence over failed; a successful run updates the status only when the
        // elapsed text is not empty.
        const QString elapsed = NiceFormatTime(timer.Total());
        if (stopped)
            FShell.SetStatus(QStringLiteral("Script stopped"));
        else if (!succeeded)
            FShell.SetStatus(QStringLiteral("Script failed"));
        else if (!elapsed.isEmpty())
            FShell.SetStatus(QStringLiteral("Script executed in ") + elapsed);
    }

    // The script may have changed schema or data: the current database and every other one
    // it was handed.
    TAreaLinks& links = FShell.Links();
    links.Selection->RefreshCurrentDatabase(QString(), QString());
    // The current database was refreshed just above. Another handed-out database is refreshed only
    // if it still exists, is still open and is connected.
    TQNDatabase* current = HasGlobalData() ? GlobalData().CurrentDatabase() : nullptr;
    const QList<TQNSQLiteDatabase*> open = links.Databases->OpenDatabases();
    for (const QPointer<TQNSQLiteDatabase>& database : std::as_const(FHandedOut))
        if (database && database != current && open.contains(database.data()) &&
            database->Connected())
            links.Databases->RefreshMetadata(database->AliasName());
    FHandedOut.clear();
    FShell.AsyncUpdateControls();
}

void TScriptingArea::acStopScriptExecute() {
    // Does nothing unless a host is running; the flag lets the run report a stop even when the
    // host's message differs.
    if (!FRunning)
        return;
    FStopRequested = true;
    FRunning->Stop();
}

// Called with the host at the start of a run and with null at its end; both calls reset the stop
// request.
void TScriptingArea::SetRunning(TScript* script) {
    FRunning = script;
    FStopRequested = false;
    const bool running = script != nullptr;
    btnStopScript->setEnabled(running);
    btnExecuteScript->setEnabled(!running);
    FShell.SetCanAbort(running);
    // Stop answers from the first poll on; the other commands wait for the end.
    FShell.UpdateControls();
    if (!running)
        btnExecuteScript->setEnabled(FShell.Actions()[acExecuteScript]->isEnabled());
}

QWidget* TScriptingArea::ToolbarStopButton() const {
    QToolBar* bar = FShell.Frame().Toolbar(tbScripting);
    return bar ? bar->widgetForAction(FShell.Actions()[acStopScript]) : nullptr;
}

// Each poll first shows the output printed so far, then processes pending events, which is how
// Stop gets clicked mid-run, and then reports the poll to FPollWatch.
void TScriptingArea::ScriptPoll(TScript* script) {
    FlushOutput();
    {
        const TPumpGuard guard(btnStopScript, ToolbarStopButton());
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    FPollWatch->Polled(script);
}

void TScriptingArea::ScriptPrint(TScript*, const QString& text) {
    // FScriptingOutput keeps the whole output as printed; FPendingOutput holds only what the pane
    // does not show yet.
    FScriptingOutput += text;
    FPendingOutput += text;
    // Outside a run's polls (a host printing before its first one) nothing else paints it.
    if (!FRunning)
        FlushOutput();
}

void TScriptingArea::FlushOutput() {
    if (FPendingOutput.isEmpty())
        return;
    QString text;
    // The swap empties the pending buffer first. CR LF and a lone CR both become LF: "a\r\nb\rc"
    // is appended as "a\nb\nc".
    text.swap(FPendingOutput);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QScrollBar* scroll = mmoScriptingOutput->verticalScrollBar();
    // The pane follows the new text only when it was already scrolled to the bottom.
    const bool atEnd = scroll->value() == scroll->maximum();
    // Appended as plain text: what looks like markup shows as printed, and a long output costs
    // only what was added.
    QTextCursor cursor(mmoScriptingOutput->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    if (atEnd)
        scroll->setValue(scroll->maximum());
}

// Answers the host's requests for the current database, the current data set, a database by alias,
// or showing a data set. A data set's database is recorded only when it is an SQL data set on a
// SQLite connection. Each database is recorded in FHandedOut once.
void TScriptingArea::ScriptCallback(TScript*, TCallbackItem& item) {
    TQNSQLiteDatabase* handedOut = nullptr;
    if (auto* current = dynamic_cast<TGetCurrentDatabaseItem*>(&item)) {
        current->Database = HasGlobalData()
                                ? dynamic_cast<TQNSQLiteDatabase*>(GlobalData().CurrentDatabase())
                                : nullptr;
        handedOut = current->Database;
    } else if (auto* dataSetItem = dynamic_cast<TGetCurrentDataSetItem*>(&item)) {
        dataSetItem->DataSet = HasGlobalData() ? GlobalData().GetCurrentDataSet() : nullptr;
        if (auto* sql = dynamic_cast<TQNSQLDataSet*>(dataSetItem->DataSet))
            handedOut = dynamic_cast<TQNSQLiteDatabase*>(sql->Database());
    } else if (auto* byAlias = dynamic_cast<TGetDatabaseItem*>(&item)) {
        byAlias->Database = nullptr;
        // The exact alias: another spelling is another database.
        for (TQNSQLiteDatabase* database : FShell.Links().Databases->OpenDatabases())
            if (database && database->AliasName() == byAlias->Alias) {
                byAlias->Database = database;
                break;
            }
        handedOut = byAlias->Database;
    } else if (auto* display = dynamic_cast<TDisplayDataItem*>(&item)) {
        DisplayData(display->DataSet);
    }
    if (handedOut && !FHandedOut.contains(handedOut))
        FHandedOut << handedOut;
}

void TScriptingArea::DisplayData(TDataSet* dataSet) {
    // Builds the page first, so the script grid exists when the module's script data changes.
    EnsurePage();
    if (TdmKestrane* module = dmKestrane())
        module->SetScriptData(dataSet);
}

// --- files and language ---

void TScriptingArea::acLoadScriptExecute() {
    EnsurePage();
    const int language = cbLanguage->currentIndex();
    TFileDialogOptions options;
    if (!ScriptFileOptions(language, false, FShell.Settings(), options))
        return;
    const QString fileName = FShell.Prompter().OpenFileName(options);
    if (fileName.isEmpty())
        return;
    // A path that does not exist, or names a folder, is reported and nothing is loaded.
    if (!QFileInfo(fileName).isFile()) {
        FShell.Prompter().MessageDlg(QStringLiteral("File not found: %1").arg(fileName), mtError,
                                     mbOK);
        return;
    }
    LoadScriptFile(fileName);
}

void TScriptingArea::LoadScriptFile(const QString& fileName) {
    EnsurePage();
    QStringList lines;
    {
        TBusyCursor busy;
        LoadStrings(lines, fileName);
        // The lines are joined with LF before going into the editor.
        LoadEditorText(mmoScript, lines.join(QLatin1Char('\n')));
    }
    const QFileInfo info(fileName);
    // The remembered folder and file follow the combo's language: Pascal's for Pascal, Lua's for
    // anything else.
    if (cbLanguage->currentIndex() == PascalLanguageIndex) {
        FLastPascalDirectory = info.absolutePath();
        FLastPascalFile = info.fileName();
    } else {
        FLastLuaDirectory = info.absolutePath();
        FLastLuaFile = info.fileName();
    }
    FShell.AsyncUpdateControls();
}

void TScriptingArea::acSaveScriptExecute() {
    EnsurePage();
    const int language = cbLanguage->currentIndex();
    TFileDialogOptions options;
    if (!ScriptFileOptions(language, true, FShell.Settings(), options))
        return;
    const QString fileName = FShell.Prompter().SaveFileName(options);
    if (fileName.isEmpty())
        return;
    const QString text = mmoScript->text();
    // The locale's character set when it holds the text as it is, else UTF-8 with its mark.
    const TTextEncoding locale = TTextEncoding::Locale();
    QByteArray bytes;
    // The locale is used only if encoding succeeds and decoding gives back the same text; text
    // with a character the locale lacks is saved as UTF-8.
    const bool fitsLocale = locale.Encode(text, bytes) && locale.Decode(bytes) == text;
    const TTextEncoding encoding = fitsLocale ? locale : TTextEncoding::Utf8();
    SaveStringToFile(text, fileName, &encoding);
    const QFileInfo info(fileName);
    if (language == PascalLanguageIndex) {
        FLastPascalDirectory = info.absolutePath();
        FLastPascalFile = info.fileName();
    } else {
        FLastLuaDirectory = info.absolutePath();
        FLastLuaFile = info.fileName();
    }
}

void TScriptingArea::cbLanguageChange() {
    const bool pascal = cbLanguage->currentIndex() == PascalLanguageIndex;
    // The lexer is replaced only when the language and the current lexer disagree; Lua runs with
    // no lexer. The old lexer is deleted after the new one is set.
    if (pascal != (qobject_cast<QsciLexerPascal*>(mmoScript->lexer()) != nullptr)) {
        QsciLexer* old = mmoScript->lexer();
        if (pascal) {
            auto* lexer = new QsciLexerPascal(mmoScript);
            lexer->setDefaultFont(FixedFont());
            lexer->setFont(FixedFont());
            mmoScript->setLexer(lexer);
        } else {
            mmoScript->setLexer(nullptr);
        }
        delete old;
        ApplyEditorColors(mmoScript);
    }
    FShell.AsyncUpdateControls();
}
