/*
 * Builds the main window's frame: the menus, the command toolbars, the database popup, the page
 * tabs and the frame's own actions (Exit, About, Open in Data Page, Large Icons and the F10 menu
 * key). The Places table gives each command its menu, toolbar, popup entry and group start; Build
 * walks it and then the places areas added with Place, adding only actions marked as handled, with
 * separators at group starts, then appends the Toolbars submenu, Large Icons, Exit and About and
 * fills the menu bar with the menus that have entries. Icons come lazily from the desktop's theme,
 * the fallback theme, the style or a letter tile, cached per action name. Pages are tabbed in enum
 * order and built on first show; the bar layout is read from and written to stored rows, left
 * positions and visibility.
 */
#include "app/MainFrame.h"

#include "app/MainActions.h"
#include "app/MainCommand.h"
#include "platform/widgets/StyleIcons.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>

#include <algorithm>
#include <numeric>
#include <tuple>
#include <utility>

namespace {

// Short aliases so each row of the Places table stays on one line.
constexpr int DB = tbDatabase;
constexpr int DS = tbDesign;
constexpr int SQ = tbSQL;
constexpr int TL = tbTools;
constexpr int HP = tbHelp;
constexpr int IE = tbImportExport;
constexpr int SC = tbScripting;
constexpr int TR = tbTransaction;
constexpr int NO = NoToolbar;

// Menus follow the toolbars' groups, plus the File, Edit, View and Help places.
const std::vector<TActionPlace> Places = {
    // File
    {acOpenDatabase, mnFile, DB, true},
    {acCreateDatabase, mnFile, DB, true},
    {acOpenRecentDatabase, mnFile, NO},
    {acOpenDemoDatabase, mnFile, NO},
    {acCloseDatabase, mnFile, DB, true, true},
    {acCloseAllDatabases, mnFile, NO, true},
    {acLoadSQL, mnFile, NO, false, true},
    {acSaveSQL, mnFile, NO},
    {acPageSetup, mnFile, NO, false, true},
    {acPreview, mnFile, NO},
    {acPrint, mnFile, NO},
    {acReportDesigner, mnFile, NO},
    // Edit
    {acEditCut, mnEdit, NO},
    {acEditCopy, mnEdit, NO},
    {acEditPaste, mnEdit, NO},
    {acEditSelectAll, mnEdit, NO},
    {acCopyGridSelection, mnEdit, NO, false, true},
    {acPasteData, mnEdit, NO},
    {acDeleteRecords, mnEdit, NO},
    {acCellSelect, mnEdit, NO},
    {acCopyObjects, mnEdit, NO, true, true},
    {acPasteObjects, mnEdit, NO, true},
    {acFind, mnEdit, NO, false, true},
    {acFindNext, mnEdit, NO},
    {acFindPrev, mnEdit, NO},
    {acReplace, mnEdit, NO},
    {acCommentLines, mnEdit, NO, false, true},
    {acEditComment, mnEdit, NO},
    {acIncreaseFontSize, mnEdit, NO},
    {acDecreaseFontSize, mnEdit, NO},
    {acClearSQL, mnEdit, NO},
    // View (the area's switches follow)
    {acRefreshData, mnView, NO},
    // Database
    {acRefreshDatabase, mnDatabase, DB, true},
    {acEditDatabaseRegistration, mnDatabase, DB, true},
    {acAttachDatabase, mnDatabase, DB, true, true},
    {acDetachDatabase, mnDatabase, DB, true},
    {acDetach, mnDatabase, NO, true},
    {acNewTable, mnDesign, DS, true},
    {acNewView, mnDesign, DS, true},
    {acNewVirtualTable, mnDesign, DS, true},
    {acRenameTable, mnDatabase, NO, true},
    {acDeleteObjects, mnDatabase, NO, true},
    {acEmptyTable, mnDatabase, NO, true},
    {acReindexTable, mnDatabase, DB, true},
    {acIntegrityCheck, mnDatabase, DB, true, true},
    {acReindexAllTables, mnDatabase, DB, true},
    {acVacuum, mnDatabase, DB, true},
    {acRepairDatabase, mnDatabase, DB, true},
    {acBackupDatabase, mnDatabase, DB, true},
    {acSetEncryptionKey, mnDatabase, DB, true, true},
    {acSetDefaultEncryptionKey, mnDatabase, NO},
    {acLoadExtension, mnDatabase, NO, false, true},
    {acUnloadExtension, mnDatabase, NO},
    {acUnload, NoMenu, NO, true},
    // SQL
    {acNewSQLTab, mnSQL, SQ, true},
    {acCloseSQLTab, mnSQL, NO},
    {acCloseOtherSQLTabs, mnSQL, NO},
    {acExecuteSQL, mnSQL, SQ, false, true},
    {acExecuteCurrentLineSQL, mnSQL, SQ},
    {acExecuteCurrentStatementSQL, mnSQL, SQ},
    {acStopQuery, mnSQL, SQ},
    {acSQLHistory, mnSQL, NO, false, true},
    {acCreateViewFromScript, mnSQL, NO},
    {acBuildSQL, mnSQL, NO, false, true},
    {acBuildAndExecuteSQL, mnSQL, NO},
    {acLoadIntoBuilder, mnSQL, NO},
    {acGenerateSelectSQL, mnSQL, NO, true, true},
    {acGenerateInsertSQL, mnSQL, NO, true},
    {acGenerateUpdateSQL, mnSQL, NO, true},
    {acGenerateDeleteSQL, mnSQL, NO, true},
    // Design: one entry per command; each acts on the design page and grid in use (the
    // grids' own commands stay on the pages' buttons, the grids' popups and their keys).
    {acDesignApply, mnDesign, DS, false, true},
    {acDesignCancel, mnDesign, DS},
    {acDesignAdd, mnDesign, NO, false, true},
    {acDesignModify, mnDesign, NO},
    {acDesignDelete, mnDesign, NO},
    {acMoveUpField, mnDesign, NO},
    {acMoveDownField, mnDesign, NO},
    {acDesignCopy, mnDesign, NO, false, true},
    {acDesignPaste, mnDesign, NO},
    // Transaction
    {acBeginTransaction, mnTransaction, TR, true, true},
    {acCommit, mnTransaction, TR, true},
    {acRollback, mnTransaction, TR, true},
    {acSavepoint, mnTransaction, TR, true, true},
    {acRelease, mnTransaction, TR, true},
    {acRollbackTo, mnTransaction, TR, true},
    // Import/Export
    {acDataTransferWizard, mnImportExport, IE},
    {acImportTextFile, mnImportExport, IE, true, true},
    {acExportToTextFile, mnImportExport, IE, false, true},
    {acExportToExcel, mnImportExport, IE},
    {acExportToXML, mnImportExport, IE},
    {acGenerateHTMLReport, mnImportExport, IE, true},
    // Scripting
    {acExecuteScript, mnScripting, SC},
    {acStopScript, mnScripting, SC},
    {acLoadScript, mnScripting, SC, false, true},
    {acSaveScript, mnScripting, SC},
    {acClearScript, mnScripting, SC},
    // Tools
    {acSelectColumns, mnTools, TL},
    {acGenerateRandomData, mnTools, TL},
    {acCompareSchema, mnTools, TL},
    {acAutoExtensions, mnTools, NO, false, true},
    {acOptions, mnTools, TL, false, true},
    // Help
    {acHelpContents, mnHelp, HP},
    {acKestraneOnline, mnHelp, NO, false, true},
    {acSQLiteOnline, mnHelp, NO},
    {acSQLiteOnlineHelp, mnHelp, NO},
    {acSendFeedback, mnHelp, NO},
    {acCheckForUpdate, mnHelp, NO, false, true},
};

// Icon names by action, in the freedesktop naming: the desktop's icon theme draws them, and
// where it has no such icon the theme shipped as the fallback does (FallbackIconTheme).
const QHash<QString, QString>& ThemeIconNames() {
    // Keys are action object names; an action missing here gets no theme lookup at all, only the
    // style's picture or a letter tile.
    static const QHash<QString, QString> names = {
        {QStringLiteral("acOpenDatabase"), QStringLiteral("document-open")},
        {QStringLiteral("acOpenDemoDatabase"), QStringLiteral("folder-documents")},
        {QStringLiteral("acCreateDatabase"), QStringLiteral("document-new")},
        {QStringLiteral("acCloseDatabase"), QStringLiteral("document-close")},
        {QStringLiteral("acCloseAllDatabases"), QStringLiteral("window-close")},
        {QStringLiteral("acRefreshDatabase"), QStringLiteral("view-refresh")},
        {QStringLiteral("acRefreshData"), QStringLiteral("view-refresh")},
        {QStringLiteral("acEditDatabaseRegistration"), QStringLiteral("document-properties")},
        {QStringLiteral("acAttachDatabase"), QStringLiteral("list-add")},
        {QStringLiteral("acDetachDatabase"), QStringLiteral("list-remove")},
        {QStringLiteral("acDetach"), QStringLiteral("list-remove")},
        {QStringLiteral("acLoadSQL"), QStringLiteral("document-open")},
        {QStringLiteral("acSaveSQL"), QStringLiteral("document-save")},
        {QStringLiteral("acPrint"), QStringLiteral("document-print")},
        {QStringLiteral("acPreview"), QStringLiteral("document-print-preview")},
        {QStringLiteral("acPageSetup"), QStringLiteral("configure")},
        {QStringLiteral("acReportDesigner"), QStringLiteral("document-edit")},
        {QStringLiteral("acEditCut"), QStringLiteral("edit-cut")},
        {QStringLiteral("acEditCopy"), QStringLiteral("edit-copy")},
        {QStringLiteral("acEditPaste"), QStringLiteral("edit-paste")},
        {QStringLiteral("acDesignApply"), QStringLiteral("dialog-ok-apply")},
        {QStringLiteral("acDesignCancel"), QStringLiteral("dialog-cancel")},
        {QStringLiteral("acDesignAdd"), QStringLiteral("list-add")},
        {QStringLiteral("acDesignDelete"), QStringLiteral("list-remove")},
        {QStringLiteral("acDesignCopy"), QStringLiteral("edit-copy")},
        {QStringLiteral("acDesignPaste"), QStringLiteral("edit-paste")},
        {QStringLiteral("acEditSelectAll"), QStringLiteral("edit-select-all")},
        {QStringLiteral("acCopyGridSelection"), QStringLiteral("edit-copy")},
        {QStringLiteral("acPasteData"), QStringLiteral("edit-paste")},
        {QStringLiteral("acDeleteRecords"), QStringLiteral("edit-table-delete-row")},
        {QStringLiteral("acCellSelect"), QStringLiteral("edit-select")},
        {QStringLiteral("acCopyObjects"), QStringLiteral("edit-copy")},
        {QStringLiteral("acPasteObjects"), QStringLiteral("edit-paste")},
        {QStringLiteral("acFind"), QStringLiteral("edit-find")},
        {QStringLiteral("acFindNext"), QStringLiteral("go-down-search")},
        {QStringLiteral("acFindPrev"), QStringLiteral("go-up-search")},
        {QStringLiteral("acReplace"), QStringLiteral("edit-find-replace")},
        {QStringLiteral("acCommentLines"), QStringLiteral("code-context")},
        {QStringLiteral("acEditComment"), QStringLiteral("edit-comment")},
        {QStringLiteral("acIncreaseFontSize"), QStringLiteral("zoom-in")},
        {QStringLiteral("acDecreaseFontSize"), QStringLiteral("zoom-out")},
        {QStringLiteral("acClearSQL"), QStringLiteral("edit-clear")},
        {QStringLiteral("acNewTable"), QStringLiteral("insert-table")},
        {QStringLiteral("acNewView"), QStringLiteral("view-list-details")},
        {QStringLiteral("acNewVirtualTable"), QStringLiteral("view-list-tree")},
        {QStringLiteral("acRenameTable"), QStringLiteral("edit-rename")},
        {QStringLiteral("acDeleteObjects"), QStringLiteral("edit-delete")},
        {QStringLiteral("acEmptyTable"), QStringLiteral("edit-clear-all")},
        {QStringLiteral("acReindexTable"), QStringLiteral("view-sort-ascending")},
        {QStringLiteral("acReindexAllTables"), QStringLiteral("view-sort")},
        {QStringLiteral("acIntegrityCheck"), QStringLiteral("checkmark")},
        {QStringLiteral("acVacuum"), QStringLiteral("edit-clear-history")},
        {QStringLiteral("acRepairDatabase"), QStringLiteral("tools-wizard")},
        {QStringLiteral("acBackupDatabase"), QStringLiteral("document-save-all")},
        {QStringLiteral("acSetEncryptionKey"), QStringLiteral("document-encrypt")},
        {QStringLiteral("acSetDefaultEncryptionKey"), QStringLiteral("document-encrypted")},
        {QStringLiteral("acLoadExtension"), QStringLiteral("plugins")},
        {QStringLiteral("acUnloadExtension"), QStringLiteral("edit-delete-remove")},
        {QStringLiteral("acUnload"), QStringLiteral("edit-delete-remove")},
        {QStringLiteral("acNewSQLTab"), QStringLiteral("tab-new")},
        {QStringLiteral("acCloseSQLTab"), QStringLiteral("tab-close")},
        {QStringLiteral("acCloseOtherSQLTabs"), QStringLiteral("tab-close-other")},
        {QStringLiteral("acExecuteSQL"), QStringLiteral("media-playback-start")},
        {QStringLiteral("acExecuteCurrentLineSQL"), QStringLiteral("go-next")},
        {QStringLiteral("acExecuteCurrentStatementSQL"), QStringLiteral("go-jump")},
        {QStringLiteral("acStopQuery"), QStringLiteral("process-stop")},
        {QStringLiteral("acSQLHistory"), QStringLiteral("document-open-recent")},
        {QStringLiteral("acCreateViewFromScript"), QStringLiteral("view-list-details")},
        {QStringLiteral("acBuildSQL"), QStringLiteral("run-build")},
        {QStringLiteral("acBuildAndExecuteSQL"), QStringLiteral("run-build-install")},
        {QStringLiteral("acLoadIntoBuilder"), QStringLiteral("document-import")},
        {QStringLiteral("acGenerateSelectSQL"), QStringLiteral("edit-copy")},
        {QStringLiteral("acGenerateInsertSQL"), QStringLiteral("edit-copy")},
        {QStringLiteral("acGenerateUpdateSQL"), QStringLiteral("edit-copy")},
        {QStringLiteral("acGenerateDeleteSQL"), QStringLiteral("edit-copy")},
        {QStringLiteral("acApplyTableDesign"), QStringLiteral("dialog-ok-apply")},
        {QStringLiteral("acCancelTableDesign"), QStringLiteral("dialog-cancel")},
        {QStringLiteral("acApplyViewDesign"), QStringLiteral("dialog-ok-apply")},
        {QStringLiteral("acCancelViewDesign"), QStringLiteral("dialog-cancel")},
        {QStringLiteral("acApplyVirtualTableDesign"), QStringLiteral("dialog-ok-apply")},
        {QStringLiteral("acCancelVirtualTableDesign"), QStringLiteral("dialog-cancel")},
        {QStringLiteral("acAddField"), QStringLiteral("list-add")},
        {QStringLiteral("acModifyField"), QStringLiteral("document-edit")},
        {QStringLiteral("acDeleteField"), QStringLiteral("list-remove")},
        {QStringLiteral("acMoveUpField"), QStringLiteral("go-up")},
        {QStringLiteral("acMoveDownField"), QStringLiteral("go-down")},
        {QStringLiteral("acCopyFields"), QStringLiteral("edit-copy")},
        {QStringLiteral("acPasteFields"), QStringLiteral("edit-paste")},
        {QStringLiteral("acAddIndex"), QStringLiteral("list-add")},
        {QStringLiteral("acModifyIndex"), QStringLiteral("document-edit")},
        {QStringLiteral("acDeleteIndex"), QStringLiteral("list-remove")},
        {QStringLiteral("acCopyIndexes"), QStringLiteral("edit-copy")},
        {QStringLiteral("acPasteIndexes"), QStringLiteral("edit-paste")},
        {QStringLiteral("acAddForeignKey"), QStringLiteral("list-add")},
        {QStringLiteral("acModifyForeignKey"), QStringLiteral("document-edit")},
        {QStringLiteral("acDeleteForeignKey"), QStringLiteral("list-remove")},
        {QStringLiteral("acCopyForeignKeys"), QStringLiteral("edit-copy")},
        {QStringLiteral("acPasteForeignKeys"), QStringLiteral("edit-paste")},
        {QStringLiteral("acAddUniqueConstraint"), QStringLiteral("list-add")},
        {QStringLiteral("acModifyUniqueConstraint"), QStringLiteral("document-edit")},
        {QStringLiteral("acDeleteUniqueConstraint"), QStringLiteral("list-remove")},
        {QStringLiteral("acCopyUniqueConstraints"), QStringLiteral("edit-copy")},
        {QStringLiteral("acPasteUniqueConstraints"), QStringLiteral("edit-paste")},
        {QStringLiteral("acAddCheckConstraint"), QStringLiteral("list-add")},
        {QStringLiteral("acModifyCheckConstraint"), QStringLiteral("document-edit")},
        {QStringLiteral("acDeleteCheckConstraint"), QStringLiteral("list-remove")},
        {QStringLiteral("acCopyCheckConstraints"), QStringLiteral("edit-copy")},
        {QStringLiteral("acPasteCheckConstraints"), QStringLiteral("edit-paste")},
        {QStringLiteral("acAddTableTrigger"), QStringLiteral("list-add")},
        {QStringLiteral("acModifyTableTrigger"), QStringLiteral("document-edit")},
        {QStringLiteral("acDeleteTableTrigger"), QStringLiteral("list-remove")},
        {QStringLiteral("acCopyTableTriggers"), QStringLiteral("edit-copy")},
        {QStringLiteral("acPasteTableTriggers"), QStringLiteral("edit-paste")},
        {QStringLiteral("acAddViewTrigger"), QStringLiteral("list-add")},
        {QStringLiteral("acModifyViewTrigger"), QStringLiteral("document-edit")},
        {QStringLiteral("acDeleteViewTrigger"), QStringLiteral("list-remove")},
        {QStringLiteral("acCopyViewTriggers"), QStringLiteral("edit-copy")},
        {QStringLiteral("acPasteViewTriggers"), QStringLiteral("edit-paste")},
        {QStringLiteral("acBeginTransaction"), QStringLiteral("media-record")},
        {QStringLiteral("acCommit"), QStringLiteral("dialog-ok")},
        {QStringLiteral("acRollback"), QStringLiteral("edit-undo")},
        {QStringLiteral("acSavepoint"), QStringLiteral("bookmark-new")},
        {QStringLiteral("acRelease"), QStringLiteral("bookmark-remove")},
        {QStringLiteral("acRollbackTo"), QStringLiteral("edit-undo-history")},
        {QStringLiteral("acDataTransferWizard"), QStringLiteral("tools-wizard")},
        {QStringLiteral("acImportExport"), QStringLiteral("document-export")},
        {QStringLiteral("acImportTextFile"), QStringLiteral("document-import")},
        {QStringLiteral("acExportToTextFile"), QStringLiteral("text-x-generic")},
        {QStringLiteral("acExportToExcel"), QStringLiteral("x-office-spreadsheet")},
        {QStringLiteral("acExportToXML"), QStringLiteral("text-html")},
        {QStringLiteral("acGenerateHTMLReport"), QStringLiteral("x-office-document")},
        {QStringLiteral("acScripting"), QStringLiteral("text-x-script")},
        {QStringLiteral("acExecuteScript"), QStringLiteral("media-playback-start")},
        {QStringLiteral("acStopScript"), QStringLiteral("process-stop")},
        {QStringLiteral("acLoadScript"), QStringLiteral("document-open")},
        {QStringLiteral("acSaveScript"), QStringLiteral("document-save")},
        {QStringLiteral("acClearScript"), QStringLiteral("edit-clear")},
        {QStringLiteral("acSelectColumns"), QStringLiteral("view-choose")},
        {QStringLiteral("acGenerateRandomData"), QStringLiteral("roll")},
        {QStringLiteral("acCompareSchema"), QStringLiteral("kompare")},
        {QStringLiteral("acAutoExtensions"), QStringLiteral("plugins")},
        {QStringLiteral("acOptions"), QStringLiteral("configure")},
        {QStringLiteral("acPreferences"), QStringLiteral("configure")},
        {QStringLiteral("acHelpContents"), QStringLiteral("help-contents")},
        {QStringLiteral("acKestraneOnline"), QStringLiteral("internet-web-browser")},
        {QStringLiteral("acSQLiteOnline"), QStringLiteral("internet-web-browser")},
        {QStringLiteral("acSQLiteOnlineHelp"), QStringLiteral("help-browser")},
        {QStringLiteral("acSendFeedback"), QStringLiteral("mail-send")},
        {QStringLiteral("acCheckForUpdate"), QStringLiteral("system-software-update")},
        {QStringLiteral("acExit"), QStringLiteral("application-exit")},
        {QStringLiteral("acAbout"), QStringLiteral("help-about")},
        {QStringLiteral("acOpenInDataPage"), QStringLiteral("view-list-details")},
        {QStringLiteral("acUseLargeIcons"), QStringLiteral("zoom-in")},
        {QStringLiteral("acSetCellsToValue"), QStringLiteral("edit-entry")},
        {QStringLiteral("acSetCellsToNull"), QStringLiteral("edit-clear")},
        {QStringLiteral("acShowCellHints"), QStringLiteral("help-hint")},
        {QStringLiteral("acCellAutoHeight"), QStringLiteral("zoom-fit-height")},
        {QStringLiteral("acResultsAsText"), QStringLiteral("text-plain")},
        {QStringLiteral("acShowFilterRows"), QStringLiteral("view-filter")},
        {QStringLiteral("acShowToolbar"), QStringLiteral("configure-toolbars")},
        {QStringLiteral("acSetWindowSize"), QStringLiteral("view-fullscreen")},
        {QStringLiteral("acOpenRecentDatabase"), QStringLiteral("document-open-recent")},
    };
    return names;
}

// A built-in icon: the caption's first letter on a tile whose colour follows the name.
QIcon LetterIcon(const QString& actionName, const QString& caption) {
    // The '&' mnemonic marks are dropped first: a caption of "&Open Database" gives the letter
    // "O". An empty caption gives a tile with no letter.
    QString plain = caption;
    plain.remove(QLatin1Char('&'));
    const QString letter = plain.trimmed().left(1).toUpper();
    // The hue comes from the action's name, not its caption, so two actions with the same first
    // letter usually differ in colour.
    const int hue = int(qHash(actionName) % 360u);
    QIcon icon;
    // Three sizes, so the icon has a pixmap near each of the bars' small and large sizes.
    for (int size : {16, 24, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromHsv(hue, 150, 170));
        painter.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 5.0, size / 5.0);
        QFont font = QApplication::font();
        font.setBold(true);
        // About five eighths of the tile, at least 8 pixels: 10 pixels at 16, 15 at 24, 20 at 32.
        font.setPixelSize(std::max(8, size * 5 / 8));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, letter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// The fallback theme draws what the desktop's theme lacks. Icon themes are looked for in the
// data folders too, where a platform without a desktop theme (a plain X server, offscreen)
// does not look; changing the paths also drops themes read before the fallback was named.
void UseFallbackIconTheme() {
    // Adds each existing "icons" folder under the generic data locations that is not already a
    // search path.
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& data :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString icons = QDir(data).filePath(QStringLiteral("icons"));
        if (!paths.contains(icons) && QFileInfo(icons).isDir())
            paths << icons;
    }
    QIcon::setFallbackThemeName(QLatin1String(FallbackIconTheme));
    QIcon::setThemeSearchPaths(paths);
    // Without a desktop theme, ours, which inherits the freedesktop base theme: looked up
    // first, it spares reading the base theme's long index for every icon ours has.
    if (QIcon::themeName().isEmpty())
        QIcon::setThemeName(QLatin1String(FallbackIconTheme));
}

// Where the bars sit before the user moves them: rows from the top, left positions in a row.
const std::vector<std::pair<QString, TBarPosition>>& DefaultBarPlaces() {
    // Row 0 holds the eight command bars left to right; the header bar sits alone on row 1.
    static const std::vector<std::pair<QString, TBarPosition>> places = {
        {QStringLiteral("barDatabase"), {0, 0}},     {QStringLiteral("barSQL"), {0, 1}},
        {QStringLiteral("barTransaction"), {0, 2}},  {QStringLiteral("barDesign"), {0, 3}},
        {QStringLiteral("barImportExport"), {0, 4}}, {QStringLiteral("barScripting"), {0, 5}},
        {QStringLiteral("barTools"), {0, 6}},        {QStringLiteral("barHelp"), {0, 7}},
        {QStringLiteral("barHeader"), {1, 0}},
    };
    return places;
}

// The bar's index in ToolbarNames, which also indexes the stored layout array; -1 when the name is
// not there.
int SettingsIndexOf(const QString& barName) {
    for (std::size_t i = 0; i < ToolbarNames.size(); ++i)
        if (barName == QLatin1String(ToolbarNames[i]))
            return int(i);
    return -1;
}

} // namespace

// The placement table, read by Build and exposed to others.
const std::vector<TActionPlace>& ActionPlaces() {
    return Places;
}

// Indexed by TMainMenu, so the order here must follow the enum's; '&' marks each menu's access
// key.
QString MainMenuCaption(TMainMenu menu) {
    static const char* const captions[mnMenuCount] = {
        "&File",        "&Edit",          "&View",      "&Database", "S&QL", "D&esign",
        "T&ransaction", "&Import/Export", "Scri&pting", "&Tools",    "&Help"};
    return QLatin1String(captions[menu]);
}

QString MainMenuName(TMainMenu menu) {
    static const char* const names[mnMenuCount] = {
        "mnFile",        "mnEdit",         "mnView",      "mnDatabase", "mnSQL", "mnDesign",
        "mnTransaction", "mnImportExport", "mnScripting", "mnTools",    "mnHelp"};
    return QLatin1String(names[menu]);
}

// Indexed by TMainToolbar, in the enum's order, which is not the left-to-right order of
// DefaultBarPlaces.
QString ToolbarName(TMainToolbar bar) {
    static const char* const names[tbToolbarCount] = {
        "barDatabase", "barDesign",       "barSQL",       "barTools",
        "barHelp",     "barImportExport", "barScripting", "barTransaction"};
    return QLatin1String(names[bar]);
}

// Empty when the action has no theme name.
QString CommandIconName(const QString& actionName) {
    return ThemeIconNames().value(actionName);
}

// Cached by action name alone: the caption given on the first call decides a letter tile's letter
// for every later call.
QIcon CommandIcon(const QString& actionName, const QString& caption) {
    static QHash<QString, QIcon> made;
    const auto found = made.constFind(actionName);
    if (found != made.constEnd())
        return *found;
    // The style's own pictures where one fits, else a letter tile.
    static const QHash<QString, QStyle::StandardPixmap> standard = {
        {QStringLiteral("acOpenDatabase"), QStyle::SP_DialogOpenButton},
        {QStringLiteral("acCreateDatabase"), QStyle::SP_FileIcon},
        {QStringLiteral("acCloseDatabase"), QStyle::SP_DialogCloseButton},
        {QStringLiteral("acRefreshDatabase"), QStyle::SP_BrowserReload},
        {QStringLiteral("acRefreshData"), QStyle::SP_BrowserReload},
        {QStringLiteral("acLoadSQL"), QStyle::SP_DialogOpenButton},
        {QStringLiteral("acSaveSQL"), QStyle::SP_DialogSaveButton},
        {QStringLiteral("acExecuteSQL"), QStyle::SP_MediaPlay},
        {QStringLiteral("acExecuteCurrentLineSQL"), QStyle::SP_MediaSeekForward},
        {QStringLiteral("acExecuteCurrentStatementSQL"), QStyle::SP_MediaSkipForward},
        {QStringLiteral("acStopQuery"), QStyle::SP_BrowserStop},
        {QStringLiteral("acHelpContents"), QStyle::SP_DialogHelpButton},
        {QStringLiteral("acAbout"), QStyle::SP_MessageBoxInformation},
        {QStringLiteral("acExit"), QStyle::SP_DialogCloseButton},
        {QStringLiteral("acEditDatabaseRegistration"), QStyle::SP_FileDialogDetailedView},
        {QStringLiteral("acFindNext"), QStyle::SP_ArrowDown},
        {QStringLiteral("acFindPrev"), QStyle::SP_ArrowUp},
        {QStringLiteral("acPrint"), QStyle::SP_FileDialogContentsView},
    };
    const auto pixmap = standard.constFind(actionName);
    // The fallback is the style's picture when the table above names one, otherwise a letter tile
    // drawn only when needed.
    const QIcon fallback =
        pixmap != standard.constEnd()
            ? LazyStandardIcon(*pixmap)
            : LazyIcon([actionName, caption] { return LetterIcon(actionName, caption); });
    const QString themeName = ThemeIconNames().value(actionName);
    // Looked up in the themes when first painted: start-up pays only for the bars' icons.
    const QIcon icon = themeName.isEmpty() ? fallback : LazyIcon([themeName, fallback] {
        return QIcon::fromTheme(themeName, fallback);
    });
    made.insert(actionName, icon);
    return icon;
}

// Returns indexes into defaults in the order bars are added: by row, then stored bars by pixel
// left, then unstored bars by default rank, then by index. Example: three bars on row 0 with
// defaults ranks 0, 1, 2, where only the second has a stored left of 300 and the third of 10, give
// keys (0,1,0,0), (0,0,300,1), (0,0,10,2) and the order 2, 1, 0. A stored row overrides the
// default row even when no left is stored.
std::vector<int> BarLayoutOrder(const std::vector<TBarPosition>& defaults,
                                const std::vector<std::optional<int>>& rows,
                                const std::vector<std::optional<int>>& lefts) {
    std::vector<int> order(defaults.size());
    std::iota(order.begin(), order.end(), 0);
    const auto key = [&](int i) {
        const std::size_t at = std::size_t(i);
        // Stored left positions are pixels; default ones are ranks within the row, so a
        // stored bar keeps its pixel place and a bar without one follows its row's stored bars.
        const bool stored = at < lefts.size() && lefts[at].has_value();
        return std::make_tuple(at < rows.size() && rows[at] ? *rows[at] : defaults[at].Row,
                               stored ? 0 : 1, stored ? *lefts[at] : defaults[at].Left, i);
    };
    // The index is the last key, so no two keys tie and the result is fully determined.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return key(a) < key(b); });
    return order;
}

TMainFrame::TMainFrame(QMainWindow& window, QTabWidget& pages,
                       const TLink<IActionStates>& actionStates)
    : QObject(&window), FWindow(window), FTabs(pages), FActionStates(actionStates) {
    // The menu bar's object name doubles as its key in the stored layout.
    window.menuBar()->setObjectName(QStringLiteral("mmKestrane"));
    // Done before any icon is made, so every later theme lookup sees the fallback theme and the
    // added search paths.
    UseFallbackIconTheme();
    // The menus exist from here on but reach the menu bar only in Build, and only when they have
    // entries.
    for (int menu = 0; menu < mnMenuCount; ++menu) {
        FMenus[std::size_t(menu)] = new QMenu(MainMenuCaption(TMainMenu(menu)), &window);
        FMenus[std::size_t(menu)]->setObjectName(MainMenuName(TMainMenu(menu)));
    }
    for (int bar = 0; bar < tbToolbarCount; ++bar) {
        auto* toolbar = new QToolBar(&window);
        toolbar->setObjectName(ToolbarName(TMainToolbar(bar)));
        // The title is the object name without its "bar" prefix, with "ImportExport" shown as
        // "Import/Export".
        QString title = ToolbarName(TMainToolbar(bar)).mid(3);
        if (title == QLatin1String("SQL"))
            toolbar->setWindowTitle(title);
        else
            toolbar->setWindowTitle(
                title.replace(QLatin1String("ImportExport"), QLatin1String("Import/Export")));
        FBars[std::size_t(bar)] = toolbar;
    }
    FPopup = new QMenu(&window);
    FPopup->setObjectName(QStringLiteral("pmDatabase"));
    FBarsMenu = new QMenu(QStringLiteral("&Toolbars"), &window);
    FBarsMenu->setObjectName(QStringLiteral("miToolbars"));

    // The four frame actions are owned by the window, not by TMainActions; being added to the
    // window makes their shortcuts work without a menu.
    const auto frameAction = [&](const char* name, const QString& caption) {
        auto* action = new QAction(caption, &window);
        action->setObjectName(QLatin1String(name));
        return action;
    };
    acExit = frameAction("acExit", QStringLiteral("E&xit"));
    acExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    acExit->setMenuRole(QAction::QuitRole);
    acAbout = frameAction("acAbout", QStringLiteral("&About"));
    acAbout->setMenuRole(QAction::AboutRole);
    acOpenInDataPage = frameAction("acOpenInDataPage", QStringLiteral("&Open in Data Page"));
    acUseLargeIcons = frameAction("acUseLargeIcons", QStringLiteral("&Large Icons"));
    acUseLargeIcons->setCheckable(true);
    for (QAction* action : {acExit, acAbout, acOpenInDataPage, acUseLargeIcons})
        window.addAction(action);
    // F10 opens the menu bar, as on the desktops that use it.
    auto* menuKey = new QAction(&window);
    menuKey->setObjectName(QStringLiteral("acMenuBar"));
    menuKey->setShortcut(QKeySequence(Qt::Key_F10));
    // Does nothing while the menu bar is empty, before Build has filled it.
    connect(menuKey, &QAction::triggered, this, [this] {
        QMenuBar* bar = FWindow.menuBar();
        if (!bar->actions().isEmpty())
            bar->setActiveAction(bar->actions().constFirst());
    });
    window.addAction(menuKey);

    FTabs.setDocumentMode(true);
    // A page with a builder is built the first time its tab becomes current; index is -1 when no
    // tab is left.
    connect(&FTabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (index >= 0)
            EnsurePageBuilt(PageOf(index));
    });
    // Gives the bars their initial icon size and lays them out before any stored layout is
    // applied.
    SetLargeIcons(false);
    ApplyBarLayout({});
}

TMainFrame::~TMainFrame() = default;

// --- pages ---

void TMainFrame::RegisterPage(TMainPage page, QWidget* widget) {
    const std::size_t at = std::size_t(page);
    FPages[at] = widget;
    FCaptions[at] = MainPageName(page);
    int index = 0;
    for (int before = 0; before < int(page); ++before)
        if (FPages[std::size_t(before)])
            ++index;
    FTabs.insertTab(index, widget, FCaptions[at]);
}

// The builder is stored before the tab is inserted, so the currentChanged that inserting the first
// tab fires finds it; the check below builds a page that became current without that signal.
// EnsurePageBuilt clears the builder, so it runs at most once.
void TMainFrame::RegisterPage(TMainPage page, QWidget* widget, IPageBuilder& builder) {
    FBuilders[std::size_t(page)] = &builder;
    RegisterPage(page, widget);
    if (FTabs.currentWidget() == widget)
        EnsurePageBuilt(page);
}

void TMainFrame::EnsurePageBuilt(TMainPage page) {
    // Taken out first: the builder may show the page, which asks again.
    if (IPageBuilder* builder = std::exchange(FBuilders[std::size_t(page)], nullptr))
        builder->BuildPageContent(page);
}

// True for each page registered with a widget, whether or not its builder has run yet.
std::array<bool, pgPageCount> TMainFrame::PagesBuilt() const {
    std::array<bool, pgPageCount> built{};
    for (int page = 0; page < pgPageCount; ++page)
        built[std::size_t(page)] = FPages[std::size_t(page)] != nullptr;
    return built;
}

// Does nothing for a page without a widget and touches the tab only when its visibility actually
// changes.
void TMainFrame::ShowPage(TMainPage page, bool visible) {
    QWidget* widget = PageWidget(page);
    if (!widget)
        return;
    const int index = FTabs.indexOf(widget);
    if (index >= 0 && FTabs.isTabVisible(index) != visible)
        FTabs.setTabVisible(index, visible);
}

bool TMainFrame::PageVisible(TMainPage page) const {
    QWidget* widget = PageWidget(page);
    const int index = widget ? FTabs.indexOf(widget) : -1;
    return index >= 0 && FTabs.isTabVisible(index);
}

// A hidden tab is never made current.
void TMainFrame::ActivatePage(TMainPage page) {
    if (PageVisible(page))
        FTabs.setCurrentWidget(PageWidget(page));
}

// Any index without a registered page widget, including -1, maps to the database page.
TMainPage TMainFrame::PageOf(int tabIndex) const {
    QWidget* widget = FTabs.widget(tabIndex);
    for (int page = 0; page < pgPageCount; ++page)
        if (widget && FPages[std::size_t(page)] == widget)
            return TMainPage(page);
    return pgDatabase;
}

TMainPage TMainFrame::ActivePage() const {
    return PageOf(FTabs.currentIndex());
}

// --- places ---

void TMainFrame::Place(QAction* action, TMainMenu menu, int toolbar, bool popup, bool groupStart) {
    FExtra.push_back({action, menu, toolbar, popup, groupStart});
}

QMenuBar* TMainFrame::MenuBar() const {
    return FWindow.menuBar();
}

// The given action stands for the menu in the menu bar instead of the menu itself, and is added
// only while that menu has entries.
void TMainFrame::SetMenuAction(TMainMenu menu, QAction* action) {
    FMenuActions[std::size_t(menu)] = action;
}

// An icon already set on the action is kept.
void TMainFrame::Decorate(QAction* action) const {
    if (action->icon().isNull())
        action->setIcon(CommandIcon(action->objectName(), action->text()));
}

// Clears every menu, bar and the popup first, so Build can run again after more commands get
// handlers. The group flags keep a separator pending until the next entry, and a group start only
// sets one when the target already has entries, so no menu, bar or popup starts with a separator.
// Example: in File, acOpenDatabase adds no separator to the empty menu, while acCloseDatabase, a
// group start, gets one before it.
void TMainFrame::Build(const TMainActions& actions) {
    for (QMenu* menu : FMenus)
        menu->clear();
    for (QToolBar* bar : FBars)
        bar->clear();
    FPopup->clear();
    std::array<bool, mnMenuCount> menuGroup{};
    std::array<bool, tbToolbarCount> barGroup{};
    bool popupGroup = false;
    const auto add = [&](QAction* action, TMainMenu menu, int toolbar, bool popup,
                         bool groupStart) {
        if (!action)
            return;
        Decorate(action);
        if (menu != NoMenu) {
            QMenu* target = FMenus[std::size_t(menu)];
            if (groupStart && !target->isEmpty())
                menuGroup[std::size_t(menu)] = true;
            if (menuGroup[std::size_t(menu)])
                target->addSeparator();
            menuGroup[std::size_t(menu)] = false;
            target->addAction(action);
        }
        // Actions that carry a submenu go to menus only, never to toolbars.
        if (toolbar != NoToolbar && !action->menu()) {
            QToolBar* bar = FBars[std::size_t(toolbar)];
            if (groupStart && !bar->actions().isEmpty())
                barGroup[std::size_t(toolbar)] = true;
            if (barGroup[std::size_t(toolbar)])
                bar->addSeparator();
            barGroup[std::size_t(toolbar)] = false;
            bar->addAction(action);
        }
        if (popup) {
            if (groupStart && !FPopup->isEmpty())
                popupGroup = true;
            if (popupGroup)
                FPopup->addSeparator();
            popupGroup = false;
            FPopup->addAction(action);
        }
    };
    // Only actions with a handler are placed, in the table's order.
    for (const TActionPlace& place : Places) {
        QAction* action = actions[place.Id];
        if (HasHandler(action))
            add(action, place.Menu, place.Toolbar, place.Popup, place.GroupStart);
    }
    for (const TExtraPlace& place : FExtra)
        if (HasHandler(place.Action))
            add(place.Action, place.Menu, place.Toolbar, place.Popup, place.GroupStart);

    // The frame's own entries close their menus.
    QMenu* view = FMenus[mnView];
    // The separator is added only when the area's own entries are in the View menu.
    if (!view->isEmpty())
        view->addSeparator();
    view->addMenu(FBarsMenu);
    view->addAction(acUseLargeIcons);
    Decorate(acUseLargeIcons);
    FBarsMenu->clear();
    // One switch per command bar that received actions; its object name is "miShow" plus the bar's
    // name, which ApplyBarLayout strips again. Clearing the menu first deletes the switches made
    // by an earlier Build.
    for (int bar = 0; bar < tbToolbarCount; ++bar) {
        QToolBar* toolbar = FBars[std::size_t(bar)];
        if (toolbar->actions().isEmpty())
            continue;
        QAction* toggle = FBarsMenu->addAction(toolbar->windowTitle());
        toggle->setObjectName(QStringLiteral("miShow") + toolbar->objectName());
        toggle->setCheckable(true);
        toggle->setChecked(!FHiddenByUser[std::size_t(bar)]);
        // The switch only records the user's wish; the action states decide whether the bar shows,
        // since feature switches can hide it too.
        connect(toggle, &QAction::toggled, this, [this, bar](bool on) {
            FHiddenByUser[std::size_t(bar)] = !on;
            FActionStates->ShowOrHideBars();
        });
    }
    // Exit and About close their menus only when some area marked them handled.
    if (HasHandler(acExit)) {
        QMenu* file = FMenus[mnFile];
        if (!file->isEmpty())
            file->addSeparator();
        file->addAction(acExit);
        Decorate(acExit);
    }
    if (HasHandler(acAbout)) {
        QMenu* help = FMenus[mnHelp];
        if (!help->isEmpty())
            help->addSeparator();
        help->addAction(acAbout);
        Decorate(acAbout);
    }

    // The menu bar is rebuilt from scratch, skipping menus that ended up empty.
    QMenuBar* bar = FWindow.menuBar();
    bar->clear();
    for (int menu = 0; menu < mnMenuCount; ++menu) {
        QMenu* entries = FMenus[std::size_t(menu)];
        if (entries->isEmpty())
            continue;
        if (QAction* own = FMenuActions[std::size_t(menu)])
            bar->addAction(own);
        else
            bar->addMenu(entries);
    }
    // Re-applies the current icon size to the bars and keeps the Large Icons check in step.
    SetLargeIcons(FLargeIcons);
}

// --- look and layout ---

void TMainFrame::SetLargeIcons(bool large) {
    // Example: with a style small icon size of 16, small is 16 and large 32; with 20, small is 20
    // and large 40.
    FLargeIcons = large;
    const int small = FWindow.style()->pixelMetric(QStyle::PM_SmallIconSize);
    const int size = large ? std::max(32, small * 2) : std::max(16, small);
    for (QToolBar* bar : FBars)
        bar->setIconSize(QSize(size, size));
    if (acUseLargeIcons->isChecked() != large)
        acUseLargeIcons->setChecked(large);
}

// Only the window's direct children are searched; the bars are created with the window as parent.
QToolBar* TMainFrame::BarByName(const QString& name) const {
    return FWindow.findChild<QToolBar*>(name, Qt::FindDirectChildrenOnly);
}

// Only bars that exist take part. A stored visibility sets the user's switch for a command bar,
// leaving actual showing to ShowOrHideBars, but shows or hides the header bar directly.
void TMainFrame::ApplyBarLayout(const std::array<TToolbarLayout, ToolbarNames.size()>& layout) {
    const auto& places = DefaultBarPlaces();
    std::vector<TBarPosition> defaults;
    std::vector<std::optional<int>> rows, lefts;
    std::vector<QToolBar*> bars;
    for (const auto& [name, position] : places) {
        QToolBar* bar = BarByName(name);
        if (!bar)
            continue;
        const TToolbarLayout& stored = layout[std::size_t(SettingsIndexOf(name))];
        bars.push_back(bar);
        defaults.push_back(position);
        rows.push_back(stored.Row);
        lefts.push_back(stored.Left);
        if (stored.Visible) {
            for (int command = 0; command < tbToolbarCount; ++command)
                if (FBars[std::size_t(command)] == bar)
                    FHiddenByUser[std::size_t(command)] = !*stored.Visible;
            if (bar->objectName() == QLatin1String("barHeader"))
                bar->setVisible(*stored.Visible);
        }
    }
    // Brings the Toolbars switches in line with the visibility just read; "miShow" is six
    // characters.
    for (QAction* toggle : FBarsMenu->actions()) {
        const QString name = toggle->objectName().mid(6);
        for (int command = 0; command < tbToolbarCount; ++command)
            if (FBars[std::size_t(command)]->objectName() == name)
                toggle->setChecked(!FHiddenByUser[std::size_t(command)]);
    }
    const std::vector<int> order = BarLayoutOrder(defaults, rows, lefts);
    // All breaks are removed first, then each bar is re-added in the computed order with a break
    // wherever the row changes.
    for (QToolBar* bar : bars)
        FWindow.removeToolBarBreak(bar);
    std::optional<int> row;
    for (int i : order) {
        QToolBar* bar = bars[std::size_t(i)];
        const int barRow = rows[std::size_t(i)].value_or(defaults[std::size_t(i)].Row);
        // Visibility is taken before the bar is moved and put back after, so re-adding leaves it
        // as it was.
        const bool visible = bar->isVisibleTo(&FWindow);
        if (row && *row != barRow)
            FWindow.addToolBarBreak(Qt::TopToolBarArea);
        row = barRow;
        FWindow.addToolBar(Qt::TopToolBarArea, bar);
        bar->setVisible(visible);
    }
    // The status bar is shown or hidden only when a visibility was stored for it.
    const TToolbarLayout& status = layout[std::size_t(SettingsIndexOf(QStringLiteral("sbStatus")))];
    if (status.Visible)
        FWindow.statusBar()->setVisible(*status.Visible);
}

// A bar's row is the rank of its top edge among the distinct tops of the shown bars in the top
// area. Example: tops 0, 0 and 30 become 0 and 30, so a bar at y 30 is stored as row 1. Left is
// the bar's pixel x. Hidden bars and bars in other areas keep whatever Row and Left the layout
// already held.
void TMainFrame::CollectBarLayout(std::array<TToolbarLayout, ToolbarNames.size()>& layout) const {
    // Rows are told apart by their top edges among the bars that show.
    std::vector<int> tops;
    for (const auto& [name, position] : DefaultBarPlaces())
        if (QToolBar* bar = BarByName(name);
            bar && bar->isVisible() && FWindow.toolBarArea(bar) == Qt::TopToolBarArea)
            tops.push_back(bar->y());
    std::sort(tops.begin(), tops.end());
    tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
    for (const auto& [name, position] : DefaultBarPlaces()) {
        QToolBar* bar = BarByName(name);
        if (!bar)
            continue;
        TToolbarLayout& entry = layout[std::size_t(SettingsIndexOf(name))];
        // For a command bar the user's switch is stored, not whether it shows now, so a bar hidden
        // only by a feature switch keeps its wanted state.
        bool visible = bar->isVisibleTo(&FWindow);
        for (int command = 0; command < tbToolbarCount; ++command)
            if (FBars[std::size_t(command)] == bar)
                visible = !FHiddenByUser[std::size_t(command)];
        entry.Visible = visible;
        if (bar->isVisible() && FWindow.toolBarArea(bar) == Qt::TopToolBarArea) {
            entry.Row = int(std::lower_bound(tops.begin(), tops.end(), bar->y()) - tops.begin());
            entry.Left = bar->x();
        }
    }
    // The menu bar is always stored as visible; the status bar as it is set on the window.
    layout[std::size_t(SettingsIndexOf(QStringLiteral("mmKestrane")))].Visible = true;
    layout[std::size_t(SettingsIndexOf(QStringLiteral("sbStatus")))].Visible =
        FWindow.statusBar()->isVisibleTo(&FWindow);
}
