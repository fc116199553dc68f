/*
 * Applies the Options dialog to the running program. acOptionsExecute fills a TfrmOptions from the
 * shell's settings and runs it through FDialog->ExecOptions. On acceptance, ApplyDialog sends each
 * value through a setter that stores it in TAppSettings, pushes it to the grids, editors or tree,
 * and reports its name to Applied. Changing the SQLite library or the encoding first asks
 * ConfirmReopen, then goes through ReopenDatabases, which closes every open connection, runs the
 * change and opens them again with their attachments. Bind and Unbind connect the Options and
 * Preferences commands, and SetSkin acts only while bound.
 */
#include "app/areas/OptionsArea.h"

#include "app/AreaInterfaces.h"
#include "app/FOptions.h"
#include "app/MainActions.h"
#include "app/MainCommand.h"
#include "app/MainFrame.h"
#include "app/MainShell.h"
#include "app/areas/SettingsArea.h"
#include "designers/UDMKestrane.h"
#include "designers/widgets/UDMKestraneEditors.h"
#include "platform/db/DBCommon.h"
#include "platform/db/DataSet.h"
#include "platform/db/Exceptions.h"
#include "quenta/core/QNQuery.h"
#include "quenta/core/QNTable.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteData.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/widgets/QNDBTree.h"
#include "workbench/Prompter.h"
#include "workbench/UFeatures.h"
#include "workbench/UGlobalData.h"
#include "workbench/USettings.h"
#include "workbench/UTools.h"
#include "workbench/widgets/CodeTemplates.h"
#include "workbench/widgets/UKestraneDBGrid.h"
#include "workbench/widgets/UXGuide.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QStyle>
#include <QStyleFactory>

namespace {

// Sets a wait cursor for the scope and restores it when the scope ends, including when an
// exception leaves it.
struct TBusyCursor {
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
};

// An empty name, ":memory:" and the URI form "file::memory:" all count as in-memory, whose content
// is gone once the connection closes.
bool IsMemoryDatabase(const TQNSQLiteDatabase& database) {
    const QString name = database.FileName();
    return name.isEmpty() || name == QLatin1String(":memory:") ||
           name.startsWith(QLatin1String("file::memory:"));
}

// Whether the connection holds TEMP tables, views, indexes or triggers.
bool HasTempObjects(TQNSQLiteDatabase& database) {
    // A closed connection holds no TEMP objects that a reopen could lose.
    if (!database.Connected())
        return false;
    // Any failure of the count counts as "none", so ConfirmReopen does not warn because of an
    // error.
    try {
        std::unique_ptr<TDataSet> query = database.CreateQuery();
        database.SetSQL(query.get(), QStringLiteral("select count(*) from temp.sqlite_master"));
        query->Open();
        // temp.sqlite_master has one row per TEMP table, view, index or trigger, so any count
        // above zero means something would be lost.
        return !query->Eof() && query->Fields()[0]->AsLargeInt() > 0;
    } catch (...) {
        return false;
    }
}

// What a connection is reconnected with.
struct TReopen {
    // The connection as it was before the reopen; it is closed whether or not it was connected.
    TQNSQLiteDatabase* Database;
    // Only entries that were connected are opened again and get their attachments back.
    bool WasConnected;
    QList<std::pair<QString, QString>> Attached; // schema name, file
};

} // namespace

// The skins offered are the style names Qt's style factory knows; ApplyStyle and
// SetAlternateBackColor check a skin against this same list, ignoring letter case.
QStringList AvailableSkins() {
    return QStyleFactory::keys();
}

// An empty name and InternalEngineName both mean the built-in engine, so "" and InternalEngineName
// match, while the built-in engine never matches a file. Two files are compared by canonical path
// when both exist, which resolves links, and otherwise by absolute path.
bool SameEngine(const QString& setting, const QString& boundFileName) {
    const bool settingInternal = setting.isEmpty() || setting == InternalEngineName;
    const bool boundInternal = boundFileName.isEmpty() || boundFileName == InternalEngineName;
    if (settingInternal || boundInternal)
        return settingInternal == boundInternal;
    const QFileInfo a(setting), b(boundFileName);
    if (a.exists() && b.exists())
        return a.canonicalFilePath() == b.canonicalFilePath();
    return a.absoluteFilePath() == b.absoluteFilePath();
}

// The main window is the QObject parent, so the area goes with the window. FDesktopStyle keeps the
// style in use at startup, which ApplyStyle uses for the native look.
TOptionsArea::TOptionsArea(IMainShell& shell)
    : QObject(&shell.Window()), FShell(shell),
      FDesktopStyle(QApplication::style() ? QApplication::style()->name() : QString()) {
    // With PreferencesRole, Qt may move this action to the platform's application menu.
    acPreferences = new QAction(QStringLiteral("Pre&ferences..."), this);
    acPreferences->setObjectName(QStringLiteral("acPreferences"));
    acPreferences->setMenuRole(QAction::PreferencesRole);
}

TOptionsArea::~TOptionsArea() {
    Unbind();
}

// A second Bind does nothing, because FBound guards against connecting the commands twice.
void TOptionsArea::Bind() {
    if (FBound)
        return;
    FBound = true;
    // Exceptions from the round trip are caught here and reported, so none escapes into Qt's event
    // loop.
    const auto run = [this] {
        try {
            acOptionsExecute();
        } catch (...) {
            // One override cursor level is restored before the error is shown.
            QApplication::restoreOverrideCursor();
            HandleApplicationException(std::current_exception());
        }
    };
    FConnections << ConnectCommand(FShell.Actions()[acOptions], this, run);
    // Preferences triggers the Options action instead of running the dialog itself, so both share
    // the exception handling above.
    FConnections << ConnectCommand(acPreferences, this,
                                   [this] { FShell.Actions()[acOptions]->trigger(); });
    // Preferences follows the Options command's state.
    FConnections << connect(FShell.Actions()[acOptions], &QAction::changed, this, [this] {
        acPreferences->setEnabled(FShell.Actions()[acOptions]->isEnabled());
    });
    // Preferences goes into the Edit menu with no toolbar button.
    FShell.Frame().Place(acPreferences, mnEdit, NoToolbar, false, true);
}

// Unbind drops only the connections Bind made. The destructor calls it, so no lambda capturing
// this can run after destruction.
void TOptionsArea::Unbind() {
    if (!FBound)
        return;
    FBound = false;
    for (const QMetaObject::Connection& connection : std::as_const(FConnections))
        disconnect(connection);
    FConnections.clear();
}

// Every setter ends by passing its own name here, and FDialog receives that name.
void TOptionsArea::Applied(const char* setter) {
    FDialog->Applied(setter);
}

// The call sends style to ApplyStyle alongside the look-and-feel option already stored in
// settings; while unbound, nothing happens.
void TOptionsArea::SetSkin(const QString& skin) {
    // The style first (this area is told first), then the areas that take its colours.
    if (FBound)
        ApplyStyle(FShell.Settings().LookAndFeel, skin);
}

// --- the round trip ---

int IOptionsDialog::ExecOptions(TfrmOptions& dialog) {
    // Returns the exec result; acOptionsExecute reaches this through FDialog and compares it with
    // QDialog::Accepted.
    return dialog.exec();
}

// Fills the dialog, runs it, and applies it only when accepted. On both success and failure, the
// last page is remembered and the bars and controls are refreshed; a failure is rethrown after
// that.
void TOptionsArea::acOptionsExecute() {
    TAppSettings& s = FShell.Settings();
    TfrmOptions dialog(FShell.Prompter(), &FShell.Window());
    dialog.setFont(FShell.Window().font());
    // 1. the current values
    dialog.Fonts().SetDefaultFont(s.DefaultFont.Font);
    dialog.Fonts().SetFixedFont(FixedFont());
    dialog.TypeMappings().SetTypeMappings(DefaultTypeMappings());
    dialog.Data().SetShowImages(s.ShowImages);
    dialog.Data().SetShowCellHints(s.ShowCellHints);
    dialog.Data().SetShowRecordNumbers(s.ShowRecordNumbers);
    dialog.Data().SetAlternateBackColor(s.AlternateBackColor);
    dialog.Data().SetResultsAsText(s.ResultsAsText);
    dialog.General().SetUnicodeEncoding(s.Unicode);
    dialog.CodeGeneration().SetQuoteChars(Quotes());
    dialog.LookAndFeel().FLookAndFeelOption = s.LookAndFeel;
    dialog.LookAndFeel().FSkinName = s.Skin;
    dialog.General().SetRememberOpenDatabases(s.RememberOpenDatabases);
    dialog.Updates().SetCheckUpdatesOption(s.CheckUpdatesOption);
    dialog.Updates().SetCheckUpdatesDays(s.CheckUpdatesDays);
    dialog.Data().SetEvenColor(s.EvenColor);
    dialog.Data().SetOddColor(s.OddColor);
    dialog.Data().FLibraryFileName = s.LibraryFileName;
    dialog.General().SetUseLargeIcons(s.UseLargeIcons);
    dialog.Data().SetThumbTracking(s.ThumbTracking);
    dialog.General().SetRememberEncryptionKeys(s.RememberEncryptionKeys);
    dialog.Data().SetShowRecordCounts(s.ShowRecordCounts);
    dialog.General().SetConfirmCopyPasteProperties(s.ConfirmCopyPasteProperties);
    dialog.General().SetConfirmCopyPasteObjects(s.ConfirmCopyPasteObjects);
    dialog.General().SetConfirmDragDropObjects(s.ConfirmDragDropObjects);
    dialog.Data().SetShowRowID(s.ShowRowID);
    dialog.Data().SetAutoRefreshData(s.AutoRefreshData);
    dialog.SetLastPage(s.LastOptionsPage);
    dialog.Data().SetTextSizeLimit(s.TextSizeLimit);
    dialog.CodeCompletion().SetEnableCodeCompletion(s.CodeCompletion);
    dialog.CodeCompletion().SetCodeCompletionAutoInvoke(s.AutoInvoke);
    dialog.CodeCompletion().SetCodeCompletionDelay(s.CodeCompletionDelay);
    dialog.CodeCompletion().SetEnableCodeTemplateCompletion(s.CodeTemplateCompletion);
    // An empty template setting shows the default templates, so the dialog never starts with an
    // empty template list.
    dialog.CodeCompletion().SetCodeTemplates(s.CodeTemplates.isEmpty() ? DefaultCodeTemplates()
                                                                       : s.CodeTemplates);
    // The dialog works on its own copy of the features, so cancelling leaves the shell's features
    // unchanged.
    dialog.Features().FFeatures.Assign(&FShell.Features());
    dialog.LookAndFeel().SetPreview(*this);
    dialog.LookAndFeel().FSkins = AvailableSkins();
    dialog.Data().SetRecordEditorOnDblClick(s.RecordEditorOnDblClick);
    dialog.General().SetSingleInstance(s.SingleInstance);
    dialog.Data().SetCellAutoHeight(s.CellAutoHeight);
    dialog.General().SetEditorWordWrap(s.EditorWordWrap);
    dialog.General().SetEditorTabWidth(s.EditorTabWidth);
    // Lists the extensions now associated with this program; ApplyDialog compares the checked ones
    // against this list.
    GetAssociatedExtensions(dialog.Associations().FFileExtensions,
                            QCoreApplication::applicationFilePath());
    // 2. on showing
    dialog.PrepareToShow();

    const int result = FDialog->ExecOptions(dialog);
    try {
        if (result == QDialog::Accepted)
            ApplyDialog(dialog);
    } catch (...) {
        // The same bookkeeping as the normal path runs here, because the throw skips the lines
        // after the try.
        s.LastOptionsPage = dialog.LastPage();
        FShell.Actions().ShowOrHideBars();
        FShell.AsyncUpdateControls();
        throw;
    }
    // 7. in every case
    s.LastOptionsPage = dialog.LastPage();
    FShell.Actions().ShowOrHideBars();
    FShell.AsyncUpdateControls();
    FShell.SetStatus(QStringLiteral("Ready!"));
}

// Associations are applied first, then every setting. Three flags collect what needs refreshing,
// and one refresh follows at the end. Reloading the databases takes the place of a page refresh,
// while a schema change is reported on its own.
void TOptionsArea::ApplyDialog(TfrmOptions& dialog) {
    TAppSettings& s = FShell.Settings();
    TAreaLinks& links = FShell.Links();
    // The file associations: what was unchecked goes, what was added comes.
    const QStringList checked = dialog.Associations().CheckedExtensions();
    const QString program = QCoreApplication::applicationFilePath();
    // Example: listed {.db, .sqlite}, checked {.DB, .s3db}. The comparison ignores case, so
    // .sqlite is deregistered, .s3db is registered and .db is left alone.
    for (const QString& extension : std::as_const(dialog.Associations().FFileExtensions))
        if (!checked.contains(extension, Qt::CaseInsensitive))
            DeregisterFileType(extension);
    for (const QString& extension : checked)
        if (!dialog.Associations().FFileExtensions.contains(extension, Qt::CaseInsensitive))
            RegisterFileType(extension, QStringLiteral("sqlitedb"),
                             QString::fromLatin1(DatabaseMimeComment), program, QString());

    bool reloadDatabases = false, refreshPages = false, schemaChanged = false;
    s.SingleInstance = dialog.General().SingleInstance();
    Applied("SetSingleInstance");
    SetFeatures(dialog.Features().FFeatures);
    SetEnableCodeCompletion(dialog.CodeCompletion().EnableCodeCompletion());
    SetCodeCompletionAutoInvoke(dialog.CodeCompletion().CodeCompletionAutoInvoke());
    SetCodeCompletionDelay(dialog.CodeCompletion().CodeCompletionDelay());
    SetEnableCodeTemplateCompletion(dialog.CodeCompletion().EnableCodeTemplateCompletion());
    SetCodeTemplates(dialog.CodeCompletion().CodeTemplates());
    SetCellAutoHeight(dialog.Data().CellAutoHeight());
    // Each change is detected before its setter runs, because the setter overwrites the value in
    // settings that the check reads.
    if (dialog.Data().ShowRecordCounts() != s.ShowRecordCounts)
        reloadDatabases = true;
    SetShowRecordCounts(dialog.Data().ShowRecordCounts());
    FShell.Links().SQLLog->ClearSQLLog();
    if (dialog.Data().ShowRowID() != s.ShowRowID)
        refreshPages = true;
    s.ShowRowID = dialog.Data().ShowRowID();
    if (dialog.Data().AutoRefreshData() != s.AutoRefreshData)
        refreshPages = true;
    s.AutoRefreshData = dialog.Data().AutoRefreshData();
    {
        // The wait cursor covers only the setters. It is restored before the databases or pages
        // are refreshed below.
        TBusyCursor busy;
        FShell.SetStatus(QStringLiteral("Applying settings..."));
        SetDefaultFont(dialog.Fonts().DefaultFont());
        SetFixedFont(dialog.Fonts().FixedFont());
        if (dialog.TypeMappings().FTypeMappingsChanged)
            SetTypeMappings(dialog.TypeMappings().FTypeMappings);
        SetShowImages(dialog.Data().ShowImages());
        SetShowCellHints(dialog.Data().ShowCellHints());
        if (dialog.Data().ShowRecordNumbers() != s.ShowRecordNumbers)
            refreshPages = true;
        SetShowRecordNumbers(dialog.Data().ShowRecordNumbers());
        SetResultsAsText(dialog.Data().ResultsAsText());
        s.TextSizeLimit = dialog.Data().TextSizeLimit();
        // The encoding setter runs only on a change, since it reopens every database after asking.
        // If the user declines, s.Unicode stays as it was.
        if (dialog.General().UnicodeEncoding() != s.Unicode)
            SetUnicodeEncoding(dialog.General().UnicodeEncoding());
        // Quote characters are compared before SetQuoteChars replaces Quotes().
        if (dialog.CodeGeneration().QuoteChars() != Quotes())
            schemaChanged = true;
        SetQuoteChars(dialog.CodeGeneration().QuoteChars());
        SetLookAndFeelOption(dialog.LookAndFeel().FLookAndFeelOption);
        SetSkinName(dialog.LookAndFeel().FSkinName);
        SetAlternateBackColor(dialog.Data().AlternateBackColor());
        s.RememberOpenDatabases = dialog.General().RememberOpenDatabases();
        s.CheckUpdatesOption = dialog.Updates().CheckUpdatesOption();
        s.CheckUpdatesDays = dialog.Updates().CheckUpdatesDays();
        SetEvenColor(dialog.Data().EvenColor());
        SetOddColor(dialog.Data().OddColor());
        // The old name is kept so the setting can return to it when the library is not switched.
        const QString previousLibrary = s.LibraryFileName;
        s.LibraryFileName = dialog.Data().FLibraryFileName;
        SetUseLargeIcons(dialog.General().UseLargeIcons());
        SetRecordEditorOnDblClick(dialog.Data().RecordEditorOnDblClick());
        SetEditorWordWrap(dialog.General().EditorWordWrap());
        SetEditorTabWidth(dialog.General().EditorTabWidth());
        s.RememberEncryptionKeys = dialog.General().RememberEncryptionKeys();
        // UpdateDriver returns false when the user declines the reopen or the new library fails to
        // load. The setting then goes back, so it names the library still in use.
        if (!SameEngine(s.LibraryFileName, SQLite3Driver->sqlite3drv_filename())) {
            if (UpdateDriver()) {
                refreshPages = true;
                schemaChanged = true;
            } else {
                s.LibraryFileName = previousLibrary;
            }
        }
        s.ConfirmCopyPasteProperties = dialog.General().ConfirmCopyPasteProperties();
        s.ConfirmCopyPasteObjects = dialog.General().ConfirmCopyPasteObjects();
        s.ConfirmDragDropObjects = dialog.General().ConfirmDragDropObjects();
        SetThumbTracking(dialog.Data().ThumbTracking());
        FShell.ForceResize();
    }
    // Reloading every database makes a page refresh unnecessary, which is why refreshPages is
    // looked at only when no reload was needed.
    if (reloadDatabases)
        links.Selection->RefreshAllDatabases(QString(), QString());
    else if (refreshPages)
        FShell.ForceRefreshAll();
    if (schemaChanged)
        links.Selection->DatabasePropertiesChanged();
}

// --- the setters ---

void TOptionsArea::SetAlternateBackColor(bool value) {
    TAppSettings& s = FShell.Settings();
    // A skin paints its own rows.
    const bool skinInUse =
        !s.Skin.isEmpty() && AvailableSkins().contains(s.Skin, Qt::CaseInsensitive);
    s.AlternateBackColor = value && !skinInUse;
    FShell.Links().ResultGrids->ForEachResultGrid(
        [&s](TKestraneDBGrid* grid) { grid->SetAlternateRowColor(s.AlternateBackColor); });
    Applied("SetAlternateBackColor");
}

void TOptionsArea::SetEvenColor(int value) {
    FShell.Settings().EvenColor = value;
    // The stored integer is turned into a QColor once and given to every result grid.
    const QColor color = ColorFromSetting(TColor(value));
    FShell.Links().ResultGrids->ForEachResultGrid(
        [&color](TKestraneDBGrid* grid) { grid->SetEvenRowColor(color); });
    Applied("SetEvenColor");
}

void TOptionsArea::SetOddColor(int value) {
    FShell.Settings().OddColor = value;
    const QColor color = ColorFromSetting(TColor(value));
    FShell.Links().ResultGrids->ForEachResultGrid(
        [&color](TKestraneDBGrid* grid) { grid->SetOddRowColor(color); });
    Applied("SetOddColor");
}

void TOptionsArea::SetShowImages(bool value) {
    FShell.Settings().ShowImages = value;
    PushShowImages(value);
    Applied("SetShowImages");
}

// Pushes the value without storing it, so ApplyLoadedSettings can reuse it for values that are
// already in settings.
void TOptionsArea::PushShowImages(bool value) {
    // The grids read a picture's bytes only for the cells they paint, so the shared blob cache
    // keeps trimming either way: a trimmed value is read again when its cell is painted.
    FShell.Links().ResultGrids->ForEachResultGrid(
        [value](TKestraneDBGrid* grid) { grid->SetShowImages(value); });
}

void TOptionsArea::SetShowCellHints(bool value) {
    FShell.Settings().ShowCellHints = value;
    FShell.Links().ResultGrids->ApplyGridSettings();
    Applied("SetShowCellHints");
}

void TOptionsArea::SetShowRecordNumbers(bool value) {
    FShell.Settings().ShowRecordNumbers = value;
    // Without the data module, the setting is still stored, and only the module's copy is skipped.
    if (TdmKestrane* dm = dmKestrane())
        dm->FShowRecordNumbers = value;
    Applied("SetShowRecordNumbers");
}

void TOptionsArea::SetShowRecordCounts(bool value) {
    FShell.Settings().ShowRecordCounts = value;
    if (TQNDBTree* tree = FShell.tvDatabases())
        tree->SetShowRecordCounts(value);
    PushShowRecordCounts(value);
    Applied("SetShowRecordCounts");
}

void TOptionsArea::PushShowRecordCounts(bool value) {
    // The Data page's datasets count their rows after the first window (an exact "Record n of
    // m"), or report an estimate until the last row has been fetched.
    if (TdmKestrane* dm = dmKestrane()) {
        // Both the table and the query dataset of the Data page get the same counting mode.
        dm->tblData->SetRecordCounting(value);
        dm->qryData->SetRecordCounting(value);
    }
}

// Pushes the values loaded into settings to the grids and data module, without writing settings or
// calling Applied.
void TOptionsArea::ApplyLoadedSettings() {
    const TAppSettings& s = FShell.Settings();
    PushShowImages(s.ShowImages);
    PushShowRecordCounts(s.ShowRecordCounts);
}

void TOptionsArea::SetCellAutoHeight(bool value) {
    FShell.Settings().CellAutoHeight = value;
    FShell.Links().ResultGrids->ApplyGridSettings();
    Applied("SetCellAutoHeight");
}

void TOptionsArea::SetRecordEditorOnDblClick(bool value) {
    FShell.Settings().RecordEditorOnDblClick = value;
    FShell.Links().ResultGrids->ApplyGridSettings();
    Applied("SetRecordEditorOnDblClick");
}

void TOptionsArea::SetResultsAsText(bool value) {
    // The value goes only to ResultGrids; this method does not write it to settings itself.
    FShell.Links().ResultGrids->SetResultsAsText(value);
    Applied("SetResultsAsText");
}

void TOptionsArea::SetEditorWordWrap(bool value) {
    FShell.Settings().EditorWordWrap = value;
    if (TdmKestraneEditors* editors = dmKestraneEditors())
        editors->FWordWrap = value;
    // Each editor-related setter ends with ApplyFonts on the links, after the value is stored.
    FShell.Links().ApplyFonts();
    Applied("SetEditorWordWrap");
}

void TOptionsArea::SetEditorTabWidth(int value) {
    FShell.Settings().EditorTabWidth = value;
    if (TdmKestraneEditors* editors = dmKestraneEditors())
        editors->FTabWidth = value;
    FShell.Links().ApplyFonts();
    Applied("SetEditorTabWidth");
}

void TOptionsArea::SetEnableCodeCompletion(bool value) {
    FShell.Settings().CodeCompletion = value;
    FShell.Links().ApplyFonts();
    Applied("SetEnableCodeCompletion");
}

void TOptionsArea::SetCodeCompletionAutoInvoke(bool value) {
    FShell.Settings().AutoInvoke = value;
    FShell.Links().ApplyFonts();
    Applied("SetCodeCompletionAutoInvoke");
}

void TOptionsArea::SetCodeCompletionDelay(int value) {
    // Other values change nothing.
    if (value < ccdNone || value > ccdHigh)
        return;
    // Only values from ccdNone to ccdHigh are stored and reported to Applied.
    FShell.Settings().CodeCompletionDelay = value;
    FShell.Links().ApplyFonts();
    Applied("SetCodeCompletionDelay");
}

void TOptionsArea::SetEnableCodeTemplateCompletion(bool value) {
    FShell.Settings().CodeTemplateCompletion = value;
    FShell.Links().ApplyFonts();
    Applied("SetEnableCodeTemplateCompletion");
}

void TOptionsArea::SetCodeTemplates(const QString& value) {
    FShell.Settings().CodeTemplates = value;
    FShell.Links().ApplyFonts();
    Applied("SetCodeTemplates");
}

void TOptionsArea::SetDefaultFont(const QFont& value) {
    FShell.Settings().DefaultFont.Font = value;
    FShell.ApplyWindowFonts();
    Applied("SetDefaultFont");
}

void TOptionsArea::SetFixedFont(const QFont& value) {
    FShell.Settings().EditorFont.Font = value;
    // The fixed font is kept in two places: the editor font in settings and the FixedFont() that
    // the dialog is filled from.
    FixedFont() = value;
    FShell.ApplyWindowFonts();
    Applied("SetFixedFont");
}

void TOptionsArea::SetQuoteChars(const QString& value) {
    // Quote characters always come as a pair of two characters. The global quotes are set before
    // the stored setting.
    QN_ASSERT(value.size() == 2);
    SetQuotes(value);
    FShell.Settings().QuoteChars = value;
    Applied("SetQuoteChars");
}

void TOptionsArea::SetLookAndFeelOption(int value) {
    FShell.Settings().LookAndFeel = value;
    Applied("SetLookAndFeelOption");
}

void TOptionsArea::SetSkinName(const QString& value) {
    FShell.Settings().Skin = value;
    // This uses the LookAndFeel already in settings, so SetLookAndFeelOption has to run first, as
    // it does in ApplyDialog.
    ApplyLookAndFeel(FShell.Settings().LookAndFeel, value);
    Applied("SetSkinName");
}

void TOptionsArea::ApplyLookAndFeel(int option, const QString& skin) {
    ApplyStyle(option, skin);
    // The editors and the query builder take the colours of the style now in use.
    for (IAreaLook* area : FShell.Links().Look)
        if (area != this)
            area->SetSkin(skin);
}

void TOptionsArea::ApplyStyle(int option, const QString& skin) {
    // The desktop's style without a skin (native); Fusion for the drawn looks.
    // A skin name that is not one of the styles (an older setting) counts as none.
    QString style = AvailableSkins().contains(skin, Qt::CaseInsensitive) ? skin : QString();
    // Example: with skin "" and option lfoNative, the style is FDesktopStyle; with any other
    // option it is "Fusion".
    if (style.isEmpty())
        style = option == lfoNative ? FDesktopStyle : QStringLiteral("Fusion");
    // setStyle runs only for a name the factory knows that differs from the current style,
    // ignoring case. An empty FDesktopStyle therefore changes nothing.
    if (!style.isEmpty() && QStyleFactory::keys().contains(style, Qt::CaseInsensitive) &&
        (!QApplication::style() ||
         QApplication::style()->name().compare(style, Qt::CaseInsensitive) != 0))
        QApplication::setStyle(style);
}

void TOptionsArea::SetUseLargeIcons(bool value) {
    FShell.Settings().UseLargeIcons = value;
    FShell.Frame().SetLargeIcons(value);
    // The frame's large-icons action may not exist; its check mark follows the value only when it
    // does.
    if (FShell.Frame().acUseLargeIcons)
        FShell.Frame().acUseLargeIcons->setChecked(value);
    Applied("SetUseLargeIcons");
}

void TOptionsArea::SetThumbTracking(bool value) {
    FShell.Settings().ThumbTracking = value;
    FShell.Links().ResultGrids->ForEachResultGrid(
        [value](TKestraneDBGrid* grid) { grid->SetThumbTracking(value); });
    Applied("SetThumbTracking");
}

void TOptionsArea::SetFeatures(const TFeatureList& value) {
    FShell.Features().Assign(&value);
    Applied("SetFeatures");
}

void TOptionsArea::SetSelectedPage(int value) {
    FShell.Frame().ActivatePage(TMainPage(value));
    // What is stored is the page the frame reports as active after ActivatePage, not value itself.
    FShell.Settings().SelectedPage = int(FShell.Frame().ActivePage());
    Applied("SetSelectedPage");
}

void TOptionsArea::SetTypeMappings(const TQNTypeMappings& value) {
    TAreaLinks& links = FShell.Links();
    // The defaults change first, so databases opened later also get the new mappings.
    DefaultTypeMappings().Assign(value);
    const QList<TQNSQLiteDatabase*> open = links.Databases->OpenDatabases();
    TQNDBTree* tree = FShell.tvDatabases();
    // Tree repaints are paused while metadata is refreshed and resumed on both the normal and the
    // exception path.
    if (tree)
        tree->setUpdatesEnabled(false);
    try {
        for (TQNSQLiteDatabase* database : open) {
            database->SetTypeMappings(value);
            // Mappings go to every open database, but only connected ones have their metadata
            // refreshed.
            if (database->Connected())
                links.Databases->RefreshMetadata(database->AliasName());
        }
    } catch (...) {
        if (tree)
            tree->setUpdatesEnabled(true);
        throw;
    }
    if (tree)
        tree->setUpdatesEnabled(true);
    if (TdmKestrane* dm = dmKestrane())
        dm->dbScript->SetTypeMappings(value);
    Applied("SetTypeMappings");
}

// --- reopening ---

bool TOptionsArea::ConfirmReopen(const QString& what) {
    // Returns false when any transaction check declines; that happens before anyone is asked about
    // losses.
    TAreaLinks& links = FShell.Links();
    const QList<TQNSQLiteDatabase*> open = links.Databases->OpenDatabases();
    // A transaction first: Commit, Rollback, or Cancel keeps everything as it is.
    for (TQNSQLiteDatabase* database : open)
        if (!FShell.CheckActiveTransaction(database))
            return false;
    QStringList losing;
    // Only connected databases can lose something: an in-memory one loses its content, and a file
    // one loses its TEMP objects.
    for (TQNSQLiteDatabase* database : open)
        if (database->Connected() && (IsMemoryDatabase(*database) || HasTempObjects(*database)))
            losing << database->AliasName();
    // When nothing would be lost, the reopen goes ahead without asking.
    if (losing.isEmpty())
        return true;
    return FShell.Prompter().MessageDlg(
               what + QStringLiteral(" reopens every database: the in-memory content and the "
                                     "temporary objects of %1 will be lost. Continue?")
                          .arg(losing.join(QStringLiteral(", "))),
               mtConfirmation, mbYes | mbNo) == mrYes;
}

template <class WhileClosed>
void TOptionsArea::ReopenDatabases(const WhileClosed& whileClosed) {
    TAreaLinks& links = FShell.Links();
    const QList<TQNSQLiteDatabase*> open = links.Databases->OpenDatabases();
    QList<TReopen> reopen;
    for (TQNSQLiteDatabase* database : open) {
        TReopen entry{database, database->Connected(), {}};
        if (entry.WasConnected)
            for (const QString& name : database->TrackedDatabaseNames())
                if (name.compare(QLatin1String("main"), Qt::CaseInsensitive) != 0)
                    entry.Attached.append({name, database->GetAttachedFileName(name)});
        reopen << entry;
    }
    for (const TReopen& entry : std::as_const(reopen))
        entry.Database->Close();
    // The change runs while no connection is open, so none of them keeps using the old state.
    whileClosed();
    for (const TReopen& entry : std::as_const(reopen)) {
        if (!entry.WasConnected)
            continue;
        // Each database on its own: one that fails to open is shown, the next one is tried.
        // Its key stays with it, usable again under an engine that can encipher.
        try {
            entry.Database->Open();
            for (const auto& [name, file] : entry.Attached)
                entry.Database->Attach(file, name);
        } catch (...) {
            HandleApplicationException(std::current_exception());
        }
        // Metadata is refreshed even when opening failed, so the tree shows the database's current
        // state.
        try {
            links.Databases->RefreshMetadata(entry.Database->AliasName());
        } catch (...) {
            HandleApplicationException(std::current_exception());
        }
    }
}

// Returns false when the user declines the reopen or the chosen library fails to load.
bool TOptionsArea::UpdateDriver() {
    if (!ConfirmReopen(QStringLiteral("Changing the SQLite library")))
        return false;
    TBusyCursor busy;
    TAppSettings& s = FShell.Settings();
    // An empty setting means the built-in engine.
    const QString library = s.LibraryFileName.isEmpty() ? InternalEngineName : s.LibraryFileName;
    bool loaded = false;
    ReopenDatabases([&] {
        TdmKestrane* dm = dmKestrane();
        if (dm)
            dm->Uninitialize();
        // The library now loaded is kept, so it can be loaded again if the new one fails.
        const QString previous = SQLite3Driver->sqlite3drv_filename();
        try {
            loaded = SQLite3Driver->sqlite3drv_load_library(library);
        } catch (...) {
            loaded = false;
        }
        if (!loaded) {
            FShell.Prompter().MessageDlg(
                QStringLiteral("Could not load SQLite library: ") + library, mtError, mbOK);
            // Falls back to the previous library, or to the built-in one when none was recorded;
            // this load's result is not checked.
            SQLite3Driver->sqlite3drv_load_library(previous.isEmpty() ? InternalEngineName
                                                                      : previous);
        }
        // Whatever library ends up loaded, the auto extensions are registered again and the data
        // module is set up again before the databases reopen.
        FShell.ReRegisterAutoExtensions();
        if (dm)
            dm->Initialize();
    });
    FShell.Links().Selection->RefreshDatabaseInfo();
    Applied("UpdateDriver");
    // ApplyDialog returns the library setting to its earlier value when this is false.
    return loaded;
}

// Returns false only when ConfirmReopen declines; the setting then stays as it was.
bool TOptionsArea::SetUnicodeEncoding(bool value) {
    if (!ConfirmReopen(QStringLiteral("Switching the encoding")))
        return false;
    TBusyCursor busy;
    ReopenDatabases([&] {
        TdmKestrane* dm = dmKestrane();
        if (dm)
            dm->Uninitialize();
        // While every connection is closed, the setting, every open database, the in-memory
        // database and the script database all switch together.
        FShell.Settings().Unicode = value;
        for (TQNSQLiteDatabase* database : FShell.Links().Databases->OpenDatabases())
            database->SetUnicode(value);
        if (dm) {
            dm->memDB->SetUnicode(value);
            dm->dbScript->SetUnicode(value);
            dm->Initialize();
        }
    });
    Applied("SetUnicodeEncoding");
    return true;
}
