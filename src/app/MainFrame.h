#pragma once

// The main window's frame: the page control `pcMain` with its tabs, the menu bar `mmKestrane`,
// the toolbars and the schema tree's popup menu.
//
// The frame grows by registration only. An area registers its page (RegisterPage) and the
// places of its own actions (Place); the window's commands have their places in the table
// below. A command is placed only once something handles it (MainCommand.h), so no menu, bar
// or popup shows a command that cannot run. Build lays the menus and bars out again from the
// table and the registered places.

#include "app/AreaInterfaces.h"
#include "app/MainActionRules.h"
#include "app/areas/SettingsArea.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <vector>

class QAction;
class QIcon;
class QMainWindow;
class QMenu;
class QMenuBar;
class QTabWidget;
class QToolBar;
class QWidget;
class TMainActions;

enum TMainMenu {
    mnFile,
    mnEdit,
    mnView,
    mnDatabase,
    mnSQL,
    mnDesign,
    mnTransaction,
    mnImportExport,
    mnScripting,
    mnTools,
    mnHelp,
    mnMenuCount
};

inline constexpr int NoToolbar = -1;
// A place in the tree's popup alone (the popup's own variant of a menu's list).
inline constexpr TMainMenu NoMenu = mnMenuCount;

// Where one action sits in the frame.
struct TActionPlace {
    TActionId Id;
    TMainMenu Menu;
    int Toolbar = NoToolbar; // a TMainToolbar, or none
    bool Popup = false;      // in the schema tree's popup menu
    bool GroupStart = false; // a separator comes before it
};

// The window's commands in menu order.
const std::vector<TActionPlace>& ActionPlaces();
QString MainMenuCaption(TMainMenu menu);
QString MainMenuName(TMainMenu menu);
// The bar's name in the settings ("barDatabase").
QString ToolbarName(TMainToolbar bar);
// The icon theme that draws the commands the desktop's theme has no icon for (a Debian package,
// breeze-icon-theme); a built-in picture remains the last resort.
inline constexpr const char* FallbackIconTheme = "breeze";
// The icon of a command: the desktop theme's, else the fallback theme's, else a built-in one.
QIcon CommandIcon(const QString& actionName, const QString& caption);
// The icon's name in the icon themes (freedesktop naming), empty for none.
QString CommandIconName(const QString& actionName);

// The place of a toolbar in the bar layout: its row and its left position.
struct TBarPosition {
    int Row = 0;
    int Left = 0;
};

// The order in which bars are laid out from their stored rows and left positions: rows from the
// top, within a row from the left; a bar without stored values keeps its default place.
std::vector<int> BarLayoutOrder(const std::vector<TBarPosition>& defaults,
                                const std::vector<std::optional<int>>& rows,
                                const std::vector<std::optional<int>>& lefts);

class TMainFrame : public QObject {
public:
    // The bar switches tell the action states (the bars follow them).
    TMainFrame(QMainWindow& window, QTabWidget& pages, const TLink<IActionStates>& actionStates);
    ~TMainFrame() override;

    // --- pages ---
    // Adds a page's tab; tabs keep the order of TMainPage whatever the registration order.
    void RegisterPage(TMainPage page, QWidget* widget);
    // A page whose content is built when the page first shows (or first is asked for): the tab
    // holds the empty widget until the builder fills it. Start-up builds only what it shows.
    // The builder outlives the frame (the areas are made after it).
    void RegisterPage(TMainPage page, QWidget* widget, IPageBuilder& builder);
    // Builds the page's content now if it waits for its first showing.
    void EnsurePageBuilt(TMainPage page);
    bool HasPage(TMainPage page) const { return FPages[std::size_t(page)] != nullptr; }
    QWidget* PageWidget(TMainPage page) const { return FPages[std::size_t(page)]; }
    std::array<bool, pgPageCount> PagesBuilt() const;
    void ShowPage(TMainPage page, bool visible);
    bool PageVisible(TMainPage page) const;
    // Activates the page; a page that is not built or not shown activates nothing.
    void ActivatePage(TMainPage page);
    TMainPage ActivePage() const;
    TMainPage PageOf(int tabIndex) const;
    // The page control itself (its page changes).
    QTabWidget& pcMain() const { return FTabs; }

    // --- places ---
    // Places an area's own action (a switch of the View menu, a command of its page).
    void Place(QAction* action, TMainMenu menu, int toolbar = NoToolbar, bool popup = false,
               bool groupStart = false);
    // Lays out the menus, the bars and the popup from the places and the commands' actions.
    // Safe to run again when an area has registered more.
    void Build(const TMainActions& actions);
    QMenuBar* MenuBar() const;
    // The command whose entry in the menu bar opens the menu (null: the menu's own entry); the
    // entry then shows, hides and is named with the command.
    void SetMenuAction(TMainMenu menu, QAction* action);
    QMenu* Menu(TMainMenu menu) const { return FMenus[std::size_t(menu)]; }
    QToolBar* Toolbar(TMainToolbar bar) const { return FBars[std::size_t(bar)]; }
    QMenu* DatabasePopup() const { return FPopup; }
    // The View menu's list of bars: each bar's own switch.
    QMenu* BarsMenu() const { return FBarsMenu; }
    // Whether the user has hidden the bar (its switch in the bars menu).
    bool BarHiddenByUser(TMainToolbar bar) const { return FHiddenByUser[std::size_t(bar)]; }
    // The frame's own commands.
    QAction* acExit = nullptr;
    QAction* acAbout = nullptr;
    QAction* acOpenInDataPage = nullptr;
    QAction* acUseLargeIcons = nullptr;

    // --- look and layout ---
    void SetLargeIcons(bool large);
    // Visible, Row and Left of each bar in the settings' order (ToolbarNames).
    void ApplyBarLayout(const std::array<TToolbarLayout, ToolbarNames.size()>& layout);
    void CollectBarLayout(std::array<TToolbarLayout, ToolbarNames.size()>& layout) const;

private:
    struct TExtraPlace {
        QPointer<QAction> Action;
        TMainMenu Menu;
        int Toolbar;
        bool Popup;
        bool GroupStart;
    };
    QToolBar* BarByName(const QString& name) const;
    void Decorate(QAction* action) const;

    QMainWindow& FWindow;
    QTabWidget& FTabs;
    const TLink<IActionStates>& FActionStates;
    std::array<QPointer<QWidget>, pgPageCount> FPages{};
    std::array<QString, pgPageCount> FCaptions{};
    std::array<IPageBuilder*, pgPageCount> FBuilders{};
    std::array<QMenu*, mnMenuCount> FMenus{};
    std::array<QPointer<QAction>, mnMenuCount> FMenuActions{};
    std::array<QToolBar*, tbToolbarCount> FBars{};
    std::array<bool, tbToolbarCount> FHiddenByUser{};
    QMenu* FPopup = nullptr;
    QMenu* FBarsMenu = nullptr;
    std::vector<TExtraPlace> FExtra;
    bool FLargeIcons = false;
};
