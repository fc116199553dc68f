#pragma once

// The Design and DDL pages: the design of the table, view or virtual table selected in the
// tree (or of a new one) in the data module's design tables, the grids and editors that show
// it, the commands that add, change, delete and move its rows, and the New Table, New View
// and New Virtual Table commands. The Apply and Cancel commands belong to another area: the
// two meet through the shell's design seams, which this area fills.

#include "app/AreaInterfaces.h"
#include "app/MainActionRules.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

class IMainShell;
class QCheckBox;
class QLabel;
class QPoint;
class QLineEdit;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QWidget;
class QsciScintilla;
class TBaseTableInfo;
class TKestraneDBGrid;
class TObjectName;
class TQNSQLiteDatabase;
class TDataSource;

// The module arguments of a virtual table one per line: the text is kept as written, with a
// line break after every comma that separates two arguments (not inside parentheses, strings,
// quoted names or comments). Leading and trailing blanks of each argument go, as the engine
// drops them too.
QString FormatArguments(const QString& arguments);
// The column list a CREATE VIEW statement gives between the view's name and AS ("(a, b)"),
// as written; empty when it has none.
QString ViewColumnList(const QString& createView);

class TDesignPagesArea : public QObject, public IDesignPages, public IGridHolder {
public:
    explicit TDesignPagesArea(IMainShell& shell);
    ~TDesignPagesArea() override;

    // Connects the commands, the grids' events and the shell's design seams.
    void Bind();
    void Unbind();

    // --- the pages ---
    // Both pages are built when they first show, or when a command first needs their widgets;
    // until then the widgets below are null, and the state the selection gave them waits in
    // the area (PageState answers from it).
    QWidget* DesignPage() const { return FDesignPage; }
    QWidget* DDLPage() const { return FDDLPage; }
    bool DesignPageBuilt() const { return FDesignBuilt; }
    bool DDLPageBuilt() const { return FDDLBuilt; }
    // Builds the Design page now if it has not been built.
    void EnsureDesignPage();
    QStackedWidget* nbkDesign = nullptr;
    QWidget* tsTableDesign = nullptr;
    QWidget* tsViewDesign = nullptr;
    QWidget* tsVirtualTableDesign = nullptr;
    QWidget* tsShadowTableDesign = nullptr;
    // table design
    QLineEdit* edTableName = nullptr;
    QCheckBox* cbTemporaryTable = nullptr;
    // Each design page's Apply and Cancel buttons show their commands.
    QToolButton* btnApplyTableDesign = nullptr;
    QToolButton* btnCancelTableDesign = nullptr;
    QLabel* lblReferences = nullptr;
    QLabel* lblRebuildRefusal = nullptr;
    QTabWidget* pcTableDesign = nullptr;
    TKestraneDBGrid* dbgFields = nullptr;
    TKestraneDBGrid* dbgIndexes = nullptr;
    TKestraneDBGrid* dbgIndexFields = nullptr;
    TKestraneDBGrid* dbgForeignKeys = nullptr;
    TKestraneDBGrid* dbgUniqueConstraints = nullptr;
    TKestraneDBGrid* dbgCheckConstraints = nullptr;
    TKestraneDBGrid* dbgTableTriggers = nullptr;
    QsciScintilla* mmoTableTrigger = nullptr;
    // view design
    QLineEdit* edViewName = nullptr;
    QCheckBox* cbTemporaryView = nullptr;
    QLabel* lblCreateView = nullptr;
    QLabel* lblViewColumns = nullptr;
    QTabWidget* pcViewDesign = nullptr;
    QsciScintilla* mmoViewDDL = nullptr;
    QToolButton* btnApplyViewDesign = nullptr;
    QToolButton* btnCancelViewDesign = nullptr;
    TKestraneDBGrid* dbgViewTriggers = nullptr;
    QsciScintilla* mmoViewTrigger = nullptr;
    // virtual-table design
    QLineEdit* edVirtualTableName = nullptr;
    QLineEdit* edModule = nullptr;
    QsciScintilla* mmoArguments = nullptr;
    QToolButton* btnApplyVirtualTableDesign = nullptr;
    QToolButton* btnCancelVirtualTableDesign = nullptr;
    // DDL page
    QsciScintilla* mmoDDL = nullptr;

    // --- state ---
    // Set while the page itself writes the name boxes: their change events then mark nothing.
    bool FUpdating = false;
    bool FCreatingTable = false;
    bool FCreatingView = false;
    bool FCreatingVirtualTable = false;
    // Why the engine refuses to rebuild the current table (empty: it may).
    QString FRebuildRefusal;
    // Read when the table is selected: the foreign keys of other tables that refer to it,
    // whether any table's keys do (its own included), and the parent columns they name.
    int FReferenceCount = 0;
    bool FReferenced = false;
    QStringList FReferencedColumns;
    // The current view's column list as its CREATE statement gives it (empty: none).
    QString FViewColumnList;
    bool FDDLStale = true;

    bool EditingTable() const;
    bool EditingView() const;
    bool EditingVirtualTable() const;
    TDesignPageState PageState() const;

    // --- IDesignPages ---
    bool EditingDesign() override;
    bool CreatingObject() override;
    TDesignPageState DesignPageState() override { return PageState(); }
    void NewViewWithText(const QString& text) override;
    // The view design and the DDL page read again.
    void RefreshViewDesign() override;

    // --- IGridHolder: the grids follow the options' row colours with the result grids ---
    void AddHeldGrids(QList<TKestraneDBGrid*>& grids) override;
    void GridOptionsChanged() override { ApplyGridColors(); }

    // --- filling (the selection refresh calls them for the current item) ---
    void ShowDesignPage(int itemType) override;
    void RefreshTableInfo() override;
    void KeepTableDesign(const QString& alias, const QString& itemName) override;
    bool KeepsTableDesign() override;
    void RefreshViewInfo();
    // The current item's DDL changed: the DDL page reads it now when it shows, else when it
    // next shows.
    void DDLChanged();
    void ShowDDL();
    void UpdateTableTriggerSQL();
    void UpdateViewTriggerSQL();

    // --- new designs ---
    void acNewTableExecute();
    void acNewViewExecute();
    void acNewVirtualTableExecute();
    void EndCreatingTable() override;
    void EndCreatingView() override;
    void EndCreatingVirtualTable() override;
    void AttachTableDesignGrids(bool attach) override;
    void AttachViewDesignGrids(bool attach) override;

    // --- the design rows ---
    void acAddFieldExecute();
    void acModifyFieldExecute();
    void acDeleteFieldExecute();
    void acMoveUpFieldExecute();
    void acMoveDownFieldExecute();
    void acAddIndexExecute();
    void acModifyIndexExecute();
    void acDeleteIndexExecute();
    void acAddForeignKeyExecute();
    void acModifyForeignKeyExecute();
    void acDeleteForeignKeyExecute();
    void acAddUniqueConstraintExecute();
    void acModifyUniqueConstraintExecute();
    void acDeleteUniqueConstraintExecute();
    void acAddCheckConstraintExecute();
    void acModifyCheckConstraintExecute();
    void acDeleteCheckConstraintExecute();
    void acAddTableTriggerExecute();
    void acModifyTableTriggerExecute();
    void acDeleteTableTriggerExecute();
    void acAddViewTriggerExecute();
    void acModifyViewTriggerExecute();
    void acDeleteViewTriggerExecute();

    // The design grid of a kind (null for other kinds) and the kind of a widget.
    TKestraneDBGrid* Grid(TGridKind kind) const;
    TGridKind GridKind(QWidget* widget) const;
    // The grids' row colours follow the settings; the data module's dialogs take them too.
    void ApplyGridColors();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TGridCommands {
        TGridKind Kind;
        TActionId Add, Modify, Delete;
        TActionId Copy, Paste;
    };
    static const std::array<TGridCommands, 7>& GridCommands();

    // What the selection last gave the pages' boxes: the boxes show it once they are built.
    struct TShownDesign {
        int ItemType = -1;
        QString TableName;
        bool TemporaryTable = false;
        bool TableLocked = false;
        QString ViewName;
        bool TemporaryView = false;
        bool ViewShown = false;
        QString ViewSQL;
        QString VirtualTableName;
        bool VirtualTableLocked = false;
        QString Module;
        QString Arguments;
    };

    void BuildDesignContent();
    void BuildDDLContent();
    // Connects what the built page's widgets report; the area must be bound.
    void BindWidgets();
    void ShowTableValues();
    void ForgetReferences();
    void ReadReferences(TQNSQLiteDatabase& database, TBaseTableInfo& table,
                        const TObjectName& resolved);
    void ShowViewValues();
    void ShowVirtualTableValues();
    void UpdateCreateViewLabel();
    void ShowGridPopup(const TGridCommands& commands, const QPoint& globalPos);
    void BuildTablePage();
    void BuildViewPage();
    void BuildVirtualTablePage();
    QWidget* ButtonRow(std::initializer_list<TActionId> ids);
    QToolButton* CommandButton(const char* name, TActionId id);
    void BindGrid(TKestraneDBGrid* grid, TDataSource* source);
    void CollectState(TUiState& state);
    // The design grid on the current tab of the design shown (gkNone: none there).
    TGridKind CurrentTabGrid() const;
    // Runs a command's body; its errors reach the application's handler; the action states
    // follow afterwards.
    void Run(const std::function<void()>& body);
    // Asks the one-row or several-rows question for the grid; true for Yes.
    bool ConfirmDelete(TKestraneDBGrid* grid, const QString& one, const QString& several);
    void DeleteRows(TKestraneDBGrid* grid, const QString& one, const QString& several,
                    const std::function<void()>& flags);
    void MoveFields(bool up);
    // Refuses a change of a view whose CREATE statement names its columns (an apply would
    // drop the names).
    bool ViewEditRefused();
    QString QualifiedTableName() const;
    void RefreshAfterCreating();

    IMainShell& FShell;
    QPointer<QWidget> FDesignPage;
    QPointer<QWidget> FDDLPage;
    std::vector<QMetaObject::Connection> FConnections;
    bool FBound = false;
    bool FProviderAdded = false;
    bool FDesignBuilt = false;
    bool FDDLBuilt = false;
    bool FTableGridsAttached = true;
    bool FViewGridsAttached = true;
    TShownDesign FShown;
    // The table whose design tables the next refresh keeps (empty: none).
    QString FKeptAlias;
    QString FKeptItem;
    // The design grid that last had the focus.
    TGridKind FLastGrid = gkNone;
};
