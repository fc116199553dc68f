/*
 * Hosts the visual query builder page and keeps it following the current SQLite database. The page
 * widget is registered with the frame at construction, and the builder is created in BuildPage and
 * reached through Builder(). RefreshBuilder points the metadata provider at the database and
 * reloads metadata only when the connection, alias or schema stamp changed. It then restores the
 * layout stored for the alias in the DB cache. Every builder edit writes the layout back unless a
 * TFlagScope has set FRestoring. Commands move SQL between the builder and the SQL page after
 * checking that it is one read-only SELECT, and load or save it as script files.
 */
#include "app/areas/QueryBuilderArea.h"

#include "app/AreaInterfaces.h"
#include "app/MainActions.h"
#include "app/MainCommand.h"
#include "app/MainFrame.h"
#include "app/MainShell.h"
#include "app/areas/SettingsArea.h"
#include "platform/db/DBCommon.h"
#include "platform/db/Exceptions.h"
#include "platform/text/TextEncoding.h"
#include "platform/text/Vmx_System_DetectEncoding.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sql/QNSQLiteParser.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "querybuilder/QBGuard.h"
#include "querybuilder/QBPlainTextSQLBuilder.h"
#include "querybuilder/QBProviders.h"
#include "querybuilder/widgets/QueryBuilder.h"
#include "workbench/Prompter.h"
#include "workbench/UDBCache.h"
#include "workbench/UFeatures.h"
#include "workbench/UGlobalData.h"
#include "workbench/UTools.h"

#include <QFileInfo>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QStyle>
#include <QVBoxLayout>

namespace {

const QString NotASelect = QStringLiteral("Not a valid SELECT SQL");

// Shared by the load and save dialogs: SQL files with an all-files fallback, and "sql" added when
// the user types no suffix.
TFileDialogOptions SQLScriptOptions(const QString& caption, const QString& directory,
                                    const QString& fileName) {
    TFileDialogOptions options;
    options.Caption = caption;
    options.Directory = directory;
    options.FileName = fileName;
    options.Filter = QStringLiteral("SQL files (*.sql);;All files (*)");
    options.DefaultSuffix = QStringLiteral("sql");
    return options;
}

// The schema versions of every database of the connection; empty when one of them is not
// known without reading (an attached database, a transaction), so that the builder reads again.
QString SchemaStamp(TQNSQLiteDatabase& database) {
    QStringList parts;
    // "temp" is added so that changes to TEMP objects count too. With versions 12 and 4 the stamp
    // is "main=12;temp=4". One unknown version makes the whole stamp empty, and RefreshBuilder
    // never treats an empty stamp as a match.
    QStringList names = database.TrackedDatabaseNames();
    names << QStringLiteral("temp");
    for (const QString& name : names) {
        const QString version = database.SchemaVersion(name);
        if (version.isEmpty())
            return QString();
        parts << name + QLatin1Char('=') + version;
    }
    return parts.join(QLatin1Char(';'));
}

// The flag is true for the scope's life and then gets its previous value back. A nested scope,
// such as ClearBuilder inside RefreshBuilder's, therefore does not clear it early. Copying is
// deleted so the restore happens exactly once.
class TFlagScope {
public:
    explicit TFlagScope(bool& flag) : FFlag(flag), FOld(flag) { FFlag = true; }
    ~TFlagScope() { FFlag = FOld; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& FFlag;
    bool FOld;
};

} // namespace

// The builder itself is not created here. The page is registered together with this object, whose
// BuildPage fills it.
TQueryBuilderArea::TQueryBuilderArea(IMainShell& shell, ISQLPage& sqlPage)
    : QObject(&shell.Window()), acSQLBuilderPlainText(new TQBPlainTextSQLBuilder(this)),
      SQLiteSyntaxProvider(new TSQLiteSyntaxProvider(this)),
      FMetadataProvider(new TacSQLiteMetadataProvider(this)), FShell(shell), FSQLPage(&sqlPage),
      FPage(new QWidget) {
    FPage->setObjectName(QStringLiteral("tsSQLBuilder"));
    (new QVBoxLayout(FPage))->setContentsMargins(0, 0, 0, 0);
    shell.Frame().RegisterPage(pgSQLBuilder, FPage, *this);
}

TQueryBuilder* TQueryBuilderArea::Builder() {
    // EnsurePageBuilt is asked first, so the page is built before the pointer is returned. Callers
    // go through Builder() rather than reading acQueryBuilder directly.
    FShell.Frame().EnsurePageBuilt(pgSQLBuilder);
    return acQueryBuilder;
}

// If Bind already ran, the builder is connected now; otherwise Bind connects it later. Either
// order ends connected.
void TQueryBuilderArea::BuildPage() {
    acQueryBuilder = new TQueryBuilder(FPage);
    acQueryBuilder->setObjectName(QStringLiteral("acQueryBuilder"));
    acQueryBuilder->SetSyntaxProvider(SQLiteSyntaxProvider);
    acQueryBuilder->SetMetadataProvider(FMetadataProvider);
    acSQLBuilderPlainText->SetQueryDocument(acQueryBuilder->Document());
    FPage->layout()->addWidget(acQueryBuilder);
    if (FBound)
        BindBuilder();
}

// Besides the popup signal and the tree icons, this applies the font and row height that the
// setters remembered before the builder existed.
void TQueryBuilderArea::BindBuilder() {
    FBuilderConnection = connect(acQueryBuilder, &TQueryBuilder::PopupMenuCompleted, this,
                                 &TQueryBuilderArea::acQueryBuilderPopupMenuCompleted);
    // The tree's pictures of tables and views.
    const QStyle* style = FShell.Window().style();
    acQueryBuilder->MetadataTree()->SetIcons(
        style->standardIcon(QStyle::SP_FileIcon),
        style->standardIcon(QStyle::SP_FileDialogContentsView));
    acQueryBuilder->ApplyStyles();
    // The look the window has set meanwhile.
    if (FFont)
        acQueryBuilder->setFont(*FFont);
    if (FRowHeight)
        acQueryBuilder->SetGridRowHeight(*FRowHeight);
}

TQueryBuilderArea::~TQueryBuilderArea() {
    // Unbinding here drops the command connections and the provider's database.
    Unbind();
}

void TQueryBuilderArea::Bind() {
    if (FBound)
        return;
    FBound = true;
    TMainActions& actions = FShell.Actions();
    // Each command runs inside Run, so an exception is reported instead of escaping the signal.
    // The connections are kept in FCommands for Unbind.
    FCommands << ConnectCommand(actions[acBuildSQL], this,
                                [this] { Run([this] { acBuildSQLExecute(); }); });
    FCommands << ConnectCommand(actions[acBuildAndExecuteSQL], this,
                                [this] { Run([this] { acBuildAndExecuteSQLExecute(); }); });
    FCommands << ConnectCommand(actions[acLoadIntoBuilder], this,
                                [this] { Run([this] { acLoadIntoBuilderExecute(); }); });
    FCommands << connect(acSQLBuilderPlainText, &TQBPlainTextSQLBuilder::SQLUpdated, this,
                         &TQueryBuilderArea::acSQLBuilderPlainTextSQLUpdated);

    if (acQueryBuilder)
        BindBuilder();
}

void TQueryBuilderArea::ApplyFonts() {
    SetDefaultFont(FShell.Window().font());
}

void TQueryBuilderArea::Unbind() {
    if (!FBound)
        return;
    FBound = false;
    for (const QMetaObject::Connection& connection : FCommands)
        disconnect(connection);
    FCommands.clear();
    disconnect(FBuilderConnection);
    // The provider lets go of the database, so an unbound area holds no connection.
    FMetadataProvider->SetConnection(nullptr);
}

template <class Command>
void TQueryBuilderArea::Run(const Command& command) {
    try {
        command();
    } catch (...) {
        // Every exception from a command, of any type, goes to the application's handler.
        HandleApplicationException(std::current_exception());
    }
}

void TQueryBuilderArea::FollowQuotes() {
    // Only a two-character setting splits into a begin and an end quote: "[]" gives "[" and "]".
    // Any other length leaves the provider's quotes unchanged.
    if (Quotes().size() != 2)
        return;
    SQLiteSyntaxProvider->SetQuoteBegin(Quotes().left(1));
    SQLiteSyntaxProvider->SetQuoteEnd(Quotes().right(1));
}

TQNSQLiteDatabase* TQueryBuilderArea::CurrentSQLiteDatabase() const {
    return HasGlobalData() ? dynamic_cast<TQNSQLiteDatabase*>(GlobalData().CurrentDatabase())
                           : nullptr;
}

QString TQueryBuilderArea::BuilderAlias() const {
    // While a load is recorded, the alias it was made for wins over the current database. A layout
    // is therefore stored under the alias it belongs to.
    if (FLoaded && FLoadedConnection)
        return FLoadedAlias;
    TQNSQLiteDatabase* database = CurrentSQLiteDatabase();
    return database ? database->AliasName() : QString();
}

bool TQueryBuilderArea::PageShowing() const {
    const TMainFrame& frame = FShell.Frame();
    // The page must be both visible and the active page.
    return frame.PageVisible(pgSQLBuilder) && frame.ActivePage() == pgSQLBuilder;
}

// --- following the current database ---

void TQueryBuilderArea::ClearBuilder(bool clearTree) {
    // Clearing runs under FRestoring, so the empty builder is not written over the stored layout.
    // With clearTree false the metadata tree is kept.
    const TFlagScope restoring(FRestoring);
    if (clearTree)
        Builder()->ClearMetadata();
    Builder()->Clear();
    FLoaded = false;
    FLoadedConnection = nullptr;
    FLoadedAlias.clear();
    FLoadedStamp.clear();
}

void TQueryBuilderArea::RefreshBuilder() {
    // Nothing is read while the area is unbound or the page is hidden.
    if (!FBound || !PageShowing())
        return;
    FollowQuotes();
    // The builder reads the engine: never from inside a running batch.
    if (FShell.CanAbort()) {
        // FRefreshDeferred queues at most one callback per busy spell. The callback clears the
        // flag and runs every check again.
        if (FRefreshDeferred)
            return;
        FRefreshDeferred = true;
        FShell.RunWhenNotBusy(this, [this] {
            FRefreshDeferred = false;
            Run([this] { RefreshBuilder(); });
        });
        return;
    }
    TQNSQLiteDatabase* database = CurrentSQLiteDatabase();
    const TDatabaseStatus status = database ? database->GetStatus() : dsDisconnected;
    // With no database, the builder is cleared only if something was loaded or the tree has rows,
    // so repeated calls cost nothing.
    if (!database || status == dsDisconnected) {
        FMetadataProvider->SetConnection(nullptr);
        if (FLoaded || Builder()->MetadataTree()->Model()->rowCount() > 0)
            ClearBuilder(true);
        return;
    }
    FMetadataProvider->SetConnection(database);
    // The provider keeps the database, but an unavailable or refused database shows an empty
    // builder.
    if (status == dsUnavailable || status == dsAccessError) {
        ClearBuilder(true);
        return;
    }
    const QString alias = database->AliasName();
    const QString stamp = SchemaStamp(*database);
    // Metadata is not read again for the same connection and alias with an equal, non-empty stamp.
    // An empty stamp always forces a reread.
    if (FLoaded && FLoadedConnection == database && FLoadedAlias == alias && !stamp.isEmpty() &&
        stamp == FLoadedStamp)
        return;
    try {
        // A failed connect empties the builder but keeps the tree, and the error reaches Run's
        // handler.
        if (!FMetadataProvider->IsConnected())
            FMetadataProvider->Connect();
    } catch (...) {
        ClearBuilder(false);
        throw;
    }
    if (!FMetadataProvider->IsConnected()) {
        ClearBuilder(false);
        return;
    }
    // Clearing and putting the stored query back are no edits: the stored value stays as it is
    // whatever happens here.
    const QString stored = FShell.DBCache().GetValue(alias);
    const TFlagScope restoring(FRestoring);
    Builder()->Clear();
    // Counts each full metadata read.
    ++FMetadataReads;
    Builder()->RefreshMetadata();
    FLoaded = true;
    FLoadedConnection = database;
    FLoadedAlias = alias;
    FLoadedStamp = stamp;
    // The loaded state stays recorded even when restoring fails. The builder is emptied and the
    // error reported without rethrowing, so the same stamp is not read again.
    try {
        SetLayoutSQL(stored);
    } catch (...) {
        Builder()->Clear();
        HandleApplicationException(std::current_exception());
    }
}

void TQueryBuilderArea::SetLayoutSQL(const QString& text) {
    // Text that the connected database accepts as SQL is set as SQL. Any other stored value is
    // taken as a builder layout. With no database at all, the builder gets an empty layout.
    TQNSQLiteDatabase* database = CurrentSQLiteDatabase();
    if (database && database->Connected() && database->IsValidSQL(text))
        Builder()->SetSQL(text);
    else
        Builder()->SetLayout(database ? text : QString());
}

void TQueryBuilderArea::acSQLBuilderPlainTextSQLUpdated() {
    // The layout is stored under the builder's alias after each edit, except while restoring or
    // when no SQLite database is current. The grid height and the controls are updated in every
    // case.
    if (!FRestoring && CurrentSQLiteDatabase()) {
        const QString alias = BuilderAlias();
        if (!alias.isEmpty())
            FShell.DBCache().SetValue(alias, Builder()->Layout());
    }
    FShell.FixQueryBuilderGridHeight();
    FShell.AsyncUpdateControls();
}

// --- the popup ---

void TQueryBuilderArea::acQueryBuilderPopupMenuCompleted(QMenu* menu) {
    // The builder's own items stay, and these are added only while a SQLite database is current.
    // Each one runs through Run and is named after its caption.
    if (!CurrentSQLiteDatabase())
        return;
    TMainActions& actions = FShell.Actions();
    const auto add = [&](const QString& caption, const QIcon& icon,
                         void (TQueryBuilderArea::*run)()) {
        QAction* item = Builder()->PopupMenuAddItem(
            menu, caption, icon, [this, run] { Run([this, run] { (this->*run)(); }); });
        item->setObjectName(caption);
    };
    Builder()->PopupMenuAddItem(menu, QStringLiteral("-"));
    add(QStringLiteral("Load SQL script"), actions[acLoadSQL]->icon(),
        &TQueryBuilderArea::QueryBuilderLoadSQL);
    add(QStringLiteral("Save SQL script"), actions[acSaveSQL]->icon(),
        &TQueryBuilderArea::QueryBuilderSaveSQL);
    Builder()->PopupMenuAddItem(menu, QStringLiteral("-"));
    add(QStringLiteral("Build SQL"), actions[acBuildSQL]->icon(),
        &TQueryBuilderArea::acBuildSQLExecute);
    add(QStringLiteral("Build and Execute SQL"), actions[acBuildAndExecuteSQL]->icon(),
        &TQueryBuilderArea::acBuildAndExecuteSQLExecute);
    Builder()->PopupMenuAddItem(menu, QStringLiteral("-"));
    add(QStringLiteral("Rearrange layout"),
        CommandIcon(QStringLiteral("acRearrangeLayout"), QStringLiteral("Rearrange layout")),
        &TQueryBuilderArea::RearrangeLayout);
}

// --- statements in and out ---

void TQueryBuilderArea::CheckSelectSQL(const QString& text) {
    // The command kind is checked first and needs no database. Validity and the single read-only
    // statement are checked only against a connected database.
    if (GetSQLCommand(text) != stSelect)
        throw Exception(NotASelect);
    TQNSQLiteDatabase* database = CurrentSQLiteDatabase();
    if (!database || !database->Connected())
        return;
    database->CheckValidSQL(text);
    // The kind is the first statement's: a second one after it, or a first one that writes
    // (a WITH ... INSERT), is no query for the builder.
    if (!QBGuard::IsOneReadOnlyStatement(*database, text))
        throw Exception(NotASelect);
}

void TQueryBuilderArea::SetBuilderSQL(const QString& text) {
    // The quotes are set first, so the text is parsed with the current quote characters.
    FollowQuotes();
    CheckSelectSQL(text);
    Builder()->SetSQL(text);
}

void TQueryBuilderArea::acBuildSQLExecute() {
    // Builder() is called so the page exists before its SQL is read. A non-blank SQL tab gets a
    // new tab, so its text is not replaced. The SQL tab's feature is enabled and the page shown
    // before the text is set.
    Builder();
    const QString sql = acSQLBuilderPlainText->SQL();
    if (TQNSQLiteDatabase* database = CurrentSQLiteDatabase(); database && database->Connected())
        database->CheckValidSQL(sql);
    FShell.Features().GetItems(QStringLiteral("Show/Hide tabs"), QStringLiteral("SQL"))->Enabled =
        true;
    FShell.Frame().ShowPage(pgSQL, true);
    if (!FSQLPage->ActiveText().trimmed().isEmpty())
        FSQLPage->NewSQLTab();
    FSQLPage->SetActiveText(sql);
    FShell.Frame().ActivatePage(pgSQL);
    FShell.AsyncUpdateControls();
}

void TQueryBuilderArea::acBuildAndExecuteSQLExecute() {
    // The SQL runs only if building did not throw.
    acBuildSQLExecute();
    FSQLPage->ExecuteSQL();
}

void TQueryBuilderArea::acLoadIntoBuilderExecute() {
    // The selection is preferred; with none, the whole active text is used.
    FShell.Frame().ActivatePage(pgSQLBuilder);
    QString text = FSQLPage->ActiveSelection();
    if (text.isEmpty())
        text = FSQLPage->ActiveText();
    SetBuilderSQL(text);
}

void TQueryBuilderArea::QueryBuilderLoadSQL() {
    TAppSettings& settings = FShell.Settings();
    // Slot 0 of the last directories and files is shared by loading and saving scripts. A
    // cancelled dialog returns an empty name and leaves them unchanged.
    const QString fileName = FShell.Prompter().OpenFileName(SQLScriptOptions(
        QStringLiteral("Load SQL script"), settings.LastDirectories[0], settings.LastFiles[0]));
    if (fileName.isEmpty())
        return;
    settings.LastDirectories[0] = QFileInfo(fileName).absolutePath();
    settings.LastFiles[0] = QFileInfo(fileName).fileName();
    // The SQL tab's reading: the file's own encoding, detected.
    const TTextEncoding encoding = GetFileEncoding(fileName);
    SetBuilderSQL(LoadStringFromFile(fileName, &encoding));
}

void TQueryBuilderArea::QueryBuilderSaveSQL() {
    TAppSettings& settings = FShell.Settings();
    const QString fileName = FShell.Prompter().SaveFileName(SQLScriptOptions(
        QStringLiteral("Save SQL script"), settings.LastDirectories[0], settings.LastFiles[0]));
    if (fileName.isEmpty())
        return;
    settings.LastDirectories[0] = QFileInfo(fileName).absolutePath();
    settings.LastFiles[0] = QFileInfo(fileName).fileName();
    Builder();
    const QString text = acSQLBuilderPlainText->SQL();
    // The locale's character set when it holds the text as it is, else UTF-8 with its mark;
    // the old file stays whole until the new one is written.
    const TTextEncoding locale = TTextEncoding::Locale();
    QByteArray bytes;
    // Checking the round trip catches characters the locale silently replaces rather than
    // refusing. For such text the decoded result differs from the original, so UTF-8 is chosen.
    const bool fitsLocale = locale.Encode(text, bytes) && locale.Decode(bytes) == text;
    const TTextEncoding encoding = fitsLocale ? locale : TTextEncoding::Utf8();
    SaveStringToFile(text, fileName, &encoding);
}

void TQueryBuilderArea::RearrangeLayout() {
    // Laid out afresh in place: clearing and pumping would let timers and clicks run against
    // an empty builder.
    Builder()->Rearrange();
    // The rearranged layout is stored only when there is an alias to store it under.
    if (CurrentSQLiteDatabase() && !BuilderAlias().isEmpty())
        FShell.DBCache().SetValue(BuilderAlias(), Builder()->Layout());
}

// --- look ---

void TQueryBuilderArea::FixAlign(QWidget* control) {
    if (!control)
        return;
    // Children are handled before their parent, so each layout is recomputed after the sizes
    // inside it have changed.
    for (QWidget* child : control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        FixAlign(child);
    if (control->layout())
        control->layout()->invalidate();
    control->updateGeometry();
}

void TQueryBuilderArea::SetSkinName(const QString& skin) {
    // The program has no skin painter: every skin shows in the palette's colours.
    FSkinName = skin;
    if (acQueryBuilder)
        acQueryBuilder->ApplyStyles();
}

void TQueryBuilderArea::SetDefaultFont(const QFont& font) {
    // The font is kept for a builder built later. The grid height is fixed in every case, since
    // the font changes row size.
    FFont = font;
    if (acQueryBuilder)
        acQueryBuilder->setFont(font);
    FShell.FixQueryBuilderGridHeight();
}

void TQueryBuilderArea::SetGridRowHeight(int rowHeight) {
    // The height is kept so that BindBuilder can apply it to a builder built later.
    FRowHeight = rowHeight;
    if (acQueryBuilder)
        acQueryBuilder->SetGridRowHeight(rowHeight);
}
