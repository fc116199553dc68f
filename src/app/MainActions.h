#pragma once

// The main window's one set of commands: every action with its caption, hint and shortcut,
// the state update that enables, shows and names them (gather a TUiState, compute, apply) and
// the window's own keys for copy, paste and delete in the tree and the grids.
//
// The commands of the open-databases area are that area's actions; the set takes them in.
// Commands whose areas are not built yet are actions without a handler.

#include "app/AreaInterfaces.h"
#include "app/MainActionRules.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <array>
#include <optional>

class QAbstractItemView;
class QsciScintilla;
class QAction;
class QEvent;
class QLabel;
class QMenu;
class QToolBar;
class QWidget;
class TDatabasesArea;
class IMainShell;

class TQNSQLiteDatabase;

// Whether an SQL text's first statement is a SELECT, read from the first characters of the
// text alone: an editor's text may be megabytes and changes with every key. The answer stays
// while the text still starts with the finished first statement it was analysed from, so keys
// typed after that statement analyse nothing.
class TStatementKindMemo {
public:
    bool IsSelect(QStringView head);
    int Analyses() const { return FAnalyses; }

private:
    QString FFirstStatement; // ends with its ';'; empty while the first statement is unfinished
    bool FSelect = false;
    int FAnalyses = 0;
};

// Frees the keys an editor would otherwise take from the window's commands (Ctrl+/ moves a
// word part left in the editor; here it comments lines). Each SQL and script editor calls it.
void ReleaseEditorKeys(QsciScintilla* editor);

class TMainActions : public QObject, public IActionStates {
public:
    TMainActions(IMainShell& shell, TDatabasesArea& databases);
    ~TMainActions() override;

    QAction* Action(TActionId id) const { return FActions[std::size_t(id)]; }
    QAction* operator[](TActionId id) const { return Action(id); }

    // --- the update ---
    // Watches the application's keys (Bind) or stops watching them (Unbind).
    void Bind();
    void Unbind();
    void InternalUpdateControls() override;
    TUiState CollectUiState() const;
    void ApplyActionStates(const TActionStates& states);
    // The toolbars follow the toolbar switch and the feature switches now.
    void ShowOrHideBars() override;

    // --- pages, toolbars and labels the update drives (null until their areas set them) ---
    // Runs the command an entry of the Design menu stands for now (its Target), when enabled.
    void RunTarget(TActionId entry);
    // The bar that shows or hides with its switches.
    void SetToolbar(TMainToolbar bar, QToolBar* toolbar);
    // The table design's label of the references: it shows, names and explains them.
    void SetReferenceLabel(QLabel* label);
    // The label no longer follows the states (when it is the one set).
    void DropReferenceLabel(const QLabel* label);

    // --- the window's keys ---
    // Claims the window's keys before Qt matches action shortcuts or the focused widget
    // sees them; true when the key is the window's. With run false it only answers that.
    bool FormKeyDown(QWidget* focus, int key, Qt::KeyboardModifiers modifiers, bool run = true);

    // --- frame commands ---
    // The help file beside the program; a message when it is missing.
    void acHelpContentsExecute();
    // Opens a path or an address with the desktop's handler; false when nothing opened it.
    bool LaunchURL(const QString& pathOrAddress);
    QString HelpFileName() const;
    // The folder where the files the program ships are looked for (the program's own).
    void SetProgramFolder(const QString& folder) { FProgramFolder = folder; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyToolbars(const TActionStates& states);
    TGridKind GridKindOf(QWidget* widget) const;
    QAbstractItemView* GridOf(QWidget* widget) const;

    IMainShell& FMain;
    TDatabasesArea& FDatabases;
    std::array<QAction*, acActionCount> FActions{};
    std::array<QPointer<QToolBar>, tbToolbarCount> FToolbars{};
    QPointer<QLabel> FReferenceLabel;
    QString FProgramFolder = QCoreApplication::applicationDirPath();
};
