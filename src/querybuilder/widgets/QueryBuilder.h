#pragma once

// The visual query builder control: the metadata tree on the left, on the right a tab per
// sub-query (each part of the query and of every derived table) with its diagram and column
// grid. It edits a query document and runs no statement; the plain-text SQL builder bound to
// its document gives the statement out.

#include "querybuilder/QBQueryDocument.h"
#include "querybuilder/widgets/QBColumnGrid.h"
#include "querybuilder/widgets/QBDiagram.h"
#include "querybuilder/widgets/QBMetadataTree.h"

#include <QIcon>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QMenu;
class QSplitter;
class QTabWidget;

// The colours the binding sets from the skin.
struct TQBColors {
    QColor Border = QColor(Qt::darkGray);
    QColor GridLine = QColor(Qt::lightGray);
    QColor Background = QColor(Qt::lightGray);
    QColor SubQueryTab = QColor(Qt::lightGray);
    QColor Grid = QColor(Qt::white);
    QColor Table = QColor(Qt::white);
    QColor AlternateRow = QColor(Qt::white);
    QColor GridFont = QColor(Qt::black);
};

class TQueryBuilder : public QWidget {
    Q_OBJECT

public:
    explicit TQueryBuilder(QWidget* Parent = nullptr);
    ~TQueryBuilder() override;

    // The control's texts by key, in the user's language ("acAddSubQuery", "acUnionSubMenu",
    // "acQBEdit", "acQBNoSyntaxProvider", "acQBNoMetadataProvider").
    static QString LocalizedText(const QString& Key);

    TQBQueryDocument* Document() const { return FDocument; }
    TQBMetadataProvider* MetadataProvider() const { return FDocument->MetadataProvider(); }
    void SetMetadataProvider(TQBMetadataProvider* Value) { FDocument->SetMetadataProvider(Value); }
    TSQLiteSyntaxProvider* SyntaxProvider() const { return FDocument->SyntaxProvider(); }
    void SetSyntaxProvider(TSQLiteSyntaxProvider* Value) { FDocument->SetSyntaxProvider(Value); }

    QString SQL() const { return FDocument->SQL(); }
    // Throws EQBUnsupported (or the engine's message) and keeps the query as it was.
    void SetSQL(const QString& Value) { FDocument->SetSQL(Value); }
    QString Layout() const { return FDocument->Layout(); }
    void SetLayout(const QString& Value) { FDocument->SetLayout(Value); }
    void Clear() { FDocument->Clear(); }
    // Lays the boxes out afresh; the query stays as it is.
    void Rearrange();

    // Reads the metadata anew under the hourglass: the default database first, then the others.
    // Raises "acQBNoSyntaxProvider" or "acQBNoMetadataProvider" when a provider is missing.
    void RefreshMetadata();
    void ClearMetadata();

    // The popup of the diagram's background: "Add Derived Table", the "Union" submenu and
    // "Edit", then PopupMenuCompleted. The caller owns the menu.
    QMenu* BuildPopupMenu(QWidget* Parent = nullptr);
    // Adds an entry to the popup ("-" adds a separator).
    QAction* PopupMenuAddItem(QMenu* Parent, const QString& Caption, const QIcon& Icon = QIcon(),
                              std::function<void()> OnClick = {});

    void SetColors(const TQBColors& Colors);
    // The colours of the palette: button face for the surfaces, base for the tables and the
    // grid, text for the grid's font, the style's grid lines for borders and lines.
    void ApplyStyles();
    const TQBColors& Colors() const { return FColors; }
    int GridRowHeight() const { return FGridRowHeight; }
    void SetGridRowHeight(int Value);

    // A process-wide hourglass: the first StartWait shows it, the last StopWait takes it away.
    static void StartWait();
    static void StopWait();
    static int WaitCount();

    TQBMetadataTree* MetadataTree() const { return FTree; }
    QTabWidget* SubQueryTabs() const { return FTabs; }
    TQBDiagramView* Diagram(int Tab) const;
    TQBColumnGrid* Grid(int Tab) const;
    // The part of the current tab.
    TQBPart* CurrentPart() const;
    // The last refused edit's message; empty after a successful one.
    QString LastError() const;

Q_SIGNALS:
    void PopupMenuCompleted(QMenu* Menu);

protected:
    void changeEvent(QEvent* Event) override;

private:
    struct TPage {
        TQBPart* Part;
        QWidget* Widget;
        TQBDiagramView* Diagram;
        TQBColumnGrid* Grid;
    };
    struct TPartEntry {
        TQBPart* Part;
        QString Title;
    };
    std::vector<TPartEntry> PartEntries();
    void ModelReset();
    void Edited();
    void RebuildNow();
    void ApplyColors(const TPage& Page);
    void ShowError(const QString& Message);
    void AddObject(const TObjectName& Name);

    TQBQueryDocument* FDocument;
    QSplitter* FSplitter;
    TQBMetadataTree* FTree;
    QTabWidget* FTabs;
    QLabel* FMessage;
    std::vector<TPage> FPages;
    bool FRebuildPending = false;
    TQBColors FColors;
    int FGridRowHeight = 0;
};
