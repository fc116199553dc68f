#pragma once

// The SQL Builder page: the visual query builder bound to the current database. It follows the
// current database while the page shows, remembers each alias's query (with the boxes'
// places) in the SQL cache, loads and saves SELECT statements through its popup, and hands
// the built statement to an SQL tab (Build SQL, Build and Execute SQL) or takes one from it
// (Load into SQL Builder).

#include "app/AreaInterfaces.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class IMainShell;
class QFont;
class QMenu;
class QWidget;
class TQBPlainTextSQLBuilder;
class TQNSQLiteDatabase;
class TQueryBuilder;
class TSQLiteSyntaxProvider;
class TacSQLiteMetadataProvider;

// What the builder needs of the SQL page: the active tab's editor, a new tab and the Execute
// SQL command.
class ISQLPage {
public:
    virtual ~ISQLPage() = default;
    virtual QString ActiveText() const = 0;
    // The selected text of the active tab's editor; empty when nothing is selected.
    virtual QString ActiveSelection() const = 0;
    // A new tab, made active.
    virtual void NewSQLTab() = 0;
    virtual void SetActiveText(const QString& text) = 0;
    virtual void ExecuteSQL() = 0;
};

class TQueryBuilderArea : public QObject,
                          public IQueryBuilder,
                          public IAreaLook,
                          private IPageBuilder {
public:
    TQueryBuilderArea(IMainShell& shell, ISQLPage& sqlPage);
    ~TQueryBuilderArea() override;

    // Registers nothing twice: the page is registered when the area is made; Bind connects the
    // commands and the seams.
    void Bind();
    void Unbind();

    // The SQL page the commands use (tests put their own in).
    void SetSQLPage(ISQLPage& sqlPage) { FSQLPage = &sqlPage; }

    // The builder: null until its page first shows (Builder() makes it at once).
    TQueryBuilder* acQueryBuilder = nullptr;
    TQueryBuilder* Builder();
    TQBPlainTextSQLBuilder* acSQLBuilderPlainText;
    TSQLiteSyntaxProvider* SQLiteSyntaxProvider;
    TacSQLiteMetadataProvider* FMetadataProvider;

    // Whether the SQL Builder page is the page showing.
    bool PageShowing() const;
    bool BuilderPageShowing() const override { return PageShowing(); }
    // Binds the builder to the current database while the page shows. The same alias with
    // unchanged schemas reads nothing again.
    void RefreshBuilder() override;
    // A text the connection compiles becomes the builder's SQL, any other its layout.
    void SetLayoutSQL(const QString& text);
    void acQueryBuilderPopupMenuCompleted(QMenu* menu);
    void acSQLBuilderPlainTextSQLUpdated();
    // Asks the control and all its children to lay themselves out again.
    static void FixAlign(QWidget* control);

    void acBuildSQLExecute();
    void acBuildAndExecuteSQLExecute();
    void acLoadIntoBuilderExecute();
    void QueryBuilderLoadSQL();
    void QueryBuilderSaveSQL();
    void RearrangeLayout();

    // The look: the builder's colours for the skin (the palette's without one), its fonts and
    // its grids' row height.
    void SetSkinName(const QString& skin);
    void SetDefaultFont(const QFont& font);
    void SetGridRowHeight(int rowHeight);
    void FixQueryBuilderGridHeight(int rowHeight) override { SetGridRowHeight(rowHeight); }

    // --- IAreaLook ---
    void SetSkin(const QString& skin) override { SetSkinName(skin); }
    void ApplyFonts() override;

    // How often the metadata was read (tests and benchmarks count it).
    int MetadataReads() const { return FMetadataReads; }

private:
    // Makes the builder on its page; BindBuilder connects it and gives it the window's look.
    // IPageBuilder: the page's builder, made when the page first shows
    void BuildPageContent(TMainPage) override { BuildPage(); }
    void BuildPage();
    void BindBuilder();
    // Throws "Not a valid SELECT SQL" unless the text is one SELECT that only reads; with a
    // current database the engine checks it too.
    void CheckSelectSQL(const QString& text);
    // The builder takes a statement: a command's text, stored for the alias.
    void SetBuilderSQL(const QString& text);
    void ClearBuilder(bool clearTree);
    TQNSQLiteDatabase* CurrentSQLiteDatabase() const;
    // The alias whose query the builder shows.
    QString BuilderAlias() const;
    // Runs a command's body; its errors reach the application's handler.
    template <class Command>
    void Run(const Command& command);
    // The syntax provider quotes names as the program's quote setting says.
    void FollowQuotes();

    IMainShell& FShell;
    ISQLPage* FSQLPage;
    bool FBound = false;
    QList<QMetaObject::Connection> FCommands;
    QString FSkinName;
    QWidget* FPage;
    QMetaObject::Connection FBuilderConnection;
    // The look set before the builder was made.
    std::optional<QFont> FFont;
    std::optional<int> FRowHeight;
    // What the builder shows: the connection, alias and schema versions it was read for.
    QPointer<TQNSQLiteDatabase> FLoadedConnection;
    QString FLoadedAlias;
    QString FLoadedStamp;
    bool FLoaded = false;
    // Set while the builder is cleared or its stored query put back: no user edit then.
    bool FRestoring = false;
    bool FRefreshDeferred = false;
    int FMetadataReads = 0;
};
