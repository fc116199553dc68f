#pragma once

// What every page of the Design and DDL tabs shares (TDesignPage), what a page asks of the area
// that holds it (IDesignPageHost), and the SQL text scanning the pages' texts use. The pages are
// TableDesignPage, ViewDesignPage, VirtualTableDesignPage and DDLDesignPage; DesignPagesArea
// holds them.

#include "app/AreaInterfaces.h"
#include "app/MainActionRules.h"

#include <QList>
#include <QObject>
#include <QScopedValueRollback>
#include <QString>

#include <initializer_list>
#include <span>
#include <vector>

class IMainShell;
class QLabel;
class QToolButton;
class QWidget;
class QsciScintilla;
class TDataSet;
class TKestraneDBGrid;
class TQNSQLiteDatabase;
class TDesignPage;
class TdmKestrane;

// What a page asks of the area that holds it.
class IDesignPageHost {
public:
    // The Design tab's notebook shows the page (a new design starts on it).
    virtual void ShowPage(TDesignPage& page) = 0;

protected:
    ~IDesignPageHost() = default;
};

// A command of a page: the action and the page's handler.
template <class TPage>
struct TPageCommand {
    TActionId Id;
    void (TPage::*Execute)();
};

// What every page shares: the object it shows, read again by Refresh from the selection;
// whether a new one is being created; its dirty state (the data module's flag for the page's
// design); the Apply and Cancel buttons of its header. A page's widgets are built when first
// needed; until then what the selection gave it waits in the page, and it answers from that.
class TDesignPage : public QObject {
public:
    // The data module's flag that says the page's design was changed (null: none).
    using TModifiedFlag = bool TdmKestrane::*;
    TDesignPage(IMainShell& shell, IDesignPageHost& host, TModifiedFlag modified);

    // The page's widget (null until built).
    virtual QWidget* Widget() const = 0;
    bool Built() const { return FBuilt; }
    // Builds the widgets; they show what the selection gave the page.
    void Build();
    // The selected object is read into the page again (when it is of the page's kind).
    virtual void Refresh() = 0;

    // --- the dirty state ---
    bool Modified() const;
    bool Creating() const { return FCreating; }
    // A changed or new design: Apply or Cancel ends it.
    bool Editing() const { return Modified() || FCreating; }
    // The new object has been created or its design cancelled.
    void EndCreating() { FCreating = false; }

    // --- what the page gives the area ---
    virtual void AddPageState(TDesignPageState& state) const { Q_UNUSED(state) }
    virtual void CollectState(TUiState& state) const { Q_UNUSED(state) }
    // The page's grid of a kind (null: not the page's).
    virtual TKestraneDBGrid* Grid(TGridKind kind) const {
        Q_UNUSED(kind)
        return nullptr;
    }
    // Every grid of the built page, the ones without commands included.
    virtual void AddGrids(QList<TKestraneDBGrid*>& grids) const { Q_UNUSED(grids) }
    // Connects the data module's events (Bind) and, once built, the widgets' (BindWidgets);
    // Unbind ends both. The area keeps the connections.
    virtual void Bind(std::vector<QMetaObject::Connection>& connections) { Q_UNUSED(connections) }
    virtual void BindWidgets(std::vector<QMetaObject::Connection>& connections) {
        Q_UNUSED(connections)
    }
    virtual void Unbind() {}

    // --- helpers of the pages ---
    static bool HasCurrentRow(TDataSet* dataSet);
    static QString FieldText(TDataSet* dataSet, const char* name);
    // The connection of the selection, or null.
    static TQNSQLiteDatabase* CurrentConnection();

protected:
    virtual void BuildContent() = 0;
    IMainShell& Shell() const { return FShell; }
    IDesignPageHost& Host() const { return FHost; }
    void StartCreating() { FCreating = true; }
    // Marks the design as changed; Edited does so unless the page itself writes its boxes
    // (while a WritingBoxes scope lasts).
    void MarkModified() const;
    void Edited() const;
    [[nodiscard]] QScopedValueRollback<bool> WritingBoxes() {
        return QScopedValueRollback<bool>(FWritingBoxes, true);
    }

    // The header's Apply or Cancel button and a row of command buttons.
    QToolButton* CommandButton(const char* name, TActionId id) const;
    QWidget* ButtonRow(std::initializer_list<TActionId> ids) const;
    static QsciScintilla* MakeEditor(const char* name, bool readOnly);
    static TKestraneDBGrid* MakeGrid(const char* name);
    static QLabel* Caption(const QString& text, QWidget* buddy);
    // Focuses the box once the command's menu has closed (closing gives the focus back).
    static void FocusLater(QWidget* widget);
    // Asks the one-row or several-rows question for the grid; true for Yes.
    bool ConfirmDelete(TKestraneDBGrid* grid, const QString& one, const QString& several) const;
    // Deletes the grid's selected rows (the current one without a selection) after asking;
    // true when they went.
    bool DeleteRows(TKestraneDBGrid* grid, const QString& one, const QString& several) const;

private:
    IMainShell& FShell;
    IDesignPageHost& FHost;
    TModifiedFlag FModified;
    bool FBuilt = false;
    bool FCreating = false;
    bool FWritingBoxes = false;
};
