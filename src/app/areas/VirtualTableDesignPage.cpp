/*
 * Shows a virtual table's name, module and module arguments for editing, and starts the creation
 * of a new one. Refresh copies the selected table's values into the FShown fields, and ShowValues
 * writes them into the boxes once BuildContent has made them, so Refresh may run before the page
 * is built. Changes to the name box go through Edited, while changes to the module and arguments
 * go through MarkModified. AddPageState and CollectState read the boxes once built and the kept
 * values before that. FormatArguments lays the module arguments out one per line for display.
 */
#include "app/areas/VirtualTableDesignPage.h"

#include "app/MainFrame.h"
#include "app/MainShell.h"
#include "designers/UDMKestrane.h"
#include "quenta/core/QNBaseMetadata.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"
#include "workbench/SQLTextScan.h"
#include "workbench/UGlobalData.h"
#include "workbench/widgets/QsciHeaders.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// Walks the text once, stepping over each quoted run that StartsQuoted recognises and counting
// parenthesis depth, and ends an argument at each comma found at depth zero. For example "a, f(b,
// c), 'x,y'" gives the parts "a", "f(b, c)" and "'x,y'", joined into three lines.
QString FormatArguments(const QString& arguments) {
    QStringList parts;
    int depth = 0;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < arguments.size()) {
        if (StartsQuoted(arguments, i)) {
            i = SkipQuoted(arguments, i);
            continue;
        }
        const QChar c = arguments.at(i);
        // Depth never drops below zero, so after a stray ')' the top-level commas still split.
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            depth = std::max(0, depth - 1);
        else if (c == QLatin1Char(',') && depth == 0) {
            // Each part is trimmed, and an empty part between two commas is kept as an empty line.
            parts << arguments.mid(start, i - start).trimmed();
            start = i + 1;
        }
        ++i;
    }
    // A blank text gives no parts and so an empty result. Once a comma has split the text, the
    // last part is kept even when empty, so "a," gives "a" followed by an empty line.
    const QString last = arguments.mid(start).trimmed();
    if (!last.isEmpty() || !parts.isEmpty())
        parts << last;
    return parts.join(QStringLiteral(",\n"));
}

// The base class gets the data module's member that records this design as modified, the same flag
// acNewVirtualTableExecute sets directly.
TVirtualTableDesignPage::TVirtualTableDesignPage(IMainShell& shell, IDesignPageHost& host)
    : TDesignPage(shell, host, &TdmKestrane::FVirtualTableDesignModified) {}

// Pairs each command this page handles with the member that runs it. The array is static, so the
// span stays valid after the call returns.
std::span<const TPageCommand<TVirtualTableDesignPage>> TVirtualTableDesignPage::Commands() {
    static const TPageCommand<TVirtualTableDesignPage> commands[] = {
        {acNewVirtualTable, &TVirtualTableDesignPage::acNewVirtualTableExecute},
    };
    return commands;
}

void TVirtualTableDesignPage::BuildContent() {
    tsVirtualTableDesign = new QWidget;
    tsVirtualTableDesign->setObjectName(QStringLiteral("VirtualTableDesign"));
    edVirtualTableName = new QLineEdit;
    edVirtualTableName->setObjectName(QStringLiteral("edVirtualTableName"));
    edModule = new QLineEdit;
    edModule->setObjectName(QStringLiteral("edModule"));
    mmoArguments = MakeEditor("mmoArguments", false);
    auto* header = new QHBoxLayout;
    header->addWidget(Caption(QStringLiteral("Table &name:"), edVirtualTableName));
    header->addWidget(edVirtualTableName, 1);
    header->addWidget(Caption(QStringLiteral("&Module:"), edModule));
    header->addWidget(edModule, 1);
    btnApplyVirtualTableDesign =
        CommandButton("btnApplyVirtualTableDesign", acApplyVirtualTableDesign);
    btnCancelVirtualTableDesign =
        CommandButton("btnCancelVirtualTableDesign", acCancelVirtualTableDesign);
    header->addWidget(btnApplyVirtualTableDesign);
    header->addWidget(btnCancelVirtualTableDesign);
    auto* layout = new QVBoxLayout(tsVirtualTableDesign);
    layout->addLayout(header);
    layout->addWidget(Caption(QStringLiteral("&Arguments:"), mmoArguments));
    layout->addWidget(mmoArguments, 1);

    // Runs after the boxes exist, so they show whatever Refresh kept before the page was built.
    // The arguments editor is then registered with the shell's design editors.
    ShowValues();
    Shell().Links().Editors->AddDesignEditor(mmoArguments);
}

void TVirtualTableDesignPage::BindWidgets(std::vector<QMetaObject::Connection>& connections) {
    // Each handler also asks the shell for a deferred update of its controls.
    connections.push_back(connect(edVirtualTableName, &QLineEdit::textChanged, this, [this] {
        Edited();
        Shell().AsyncUpdateControls();
    }));
    // The module's and the arguments' changes mark the design whoever makes them.
    const auto mark = [this] {
        MarkModified();
        Shell().AsyncUpdateControls();
    };
    connections.push_back(connect(edModule, &QLineEdit::textChanged, this, mark));
    connections.push_back(connect(mmoArguments, &QsciScintilla::textChanged, this, mark));
}

// Reads the boxes once built and the values Refresh kept otherwise, so the state is the same
// before and after building.
void TVirtualTableDesignPage::AddPageState(TDesignPageState& state) const {
    state.VirtualTableName = Built() ? edVirtualTableName->text() : FShownName;
    state.Module = Built() ? edModule->text() : FShownModule;
    state.Arguments = Built() ? mmoArguments->text() : FShownArguments;
    state.CreatingVirtualTable = Creating();
}

void TVirtualTableDesignPage::CollectState(TUiState& s) const {
    TDesignPageState page;
    AddPageState(page);
    s.EditingVirtualTable = Editing();
    s.CreatingVirtualTable = Creating();
    s.VirtualTableModified = Modified();
    // The blank flags test trimmed text, so a name or module of only spaces counts as blank.
    s.VirtualTableNameBlank = page.VirtualTableName.trimmed().isEmpty();
    s.VirtualTableModuleBlank = page.Module.trimmed().isEmpty();
}

// Does nothing, and the values shown before stay, unless the current item is a virtual table, its
// table info and a connected database exist, and the data module exists.
void TVirtualTableDesignPage::Refresh() {
    if (!HasGlobalData() || GlobalData().CurrentItemType() != itVirtualTable)
        return;
    TBaseTableInfo* table = GlobalData().CurrentTableInfo();
    TQNSQLiteDatabase* database = CurrentConnection();
    if (!table || !database || !database->Connected() || !dmKestrane())
        return;
    // A table info of another kind still shows its name, with an empty module and arguments.
    auto* sqlite = dynamic_cast<TSQLiteTableInfo*>(table);
    FShownName = table->TableName();
    // The name of an existing table is locked, and ShowValues makes its box read-only.
    FNameLocked = true;
    FShownModule = sqlite ? sqlite->ModuleName() : QString();
    FShownArguments = FormatArguments(sqlite ? sqlite->ModuleArguments() : QString());
    ShowValues();
}

// Does nothing before BuildContent. Only the name is written under the guard that WritingBoxes
// returns, which lasts to the closing brace. The module and the arguments are written outside it.
void TVirtualTableDesignPage::ShowValues() {
    if (!Built())
        return;
    {
        const auto writing = WritingBoxes();
        edVirtualTableName->setText(FShownName);
    }
    edVirtualTableName->setReadOnly(FNameLocked);
    edModule->setText(FShownModule);
    mmoArguments->setText(FShownArguments);
}

// Needs the data module and a connection. It unlocks and clears the name, clears the module and
// the arguments, marks the design modified, updates the controls at once rather than deferred,
// shows this page on the design tab and focuses the name box.
void TVirtualTableDesignPage::acNewVirtualTableExecute() {
    TdmKestrane* dm = dmKestrane();
    if (!dm || !CurrentConnection())
        return;
    StartCreating();
    {
        const auto writing = WritingBoxes();
        edVirtualTableName->setReadOnly(false);
        edVirtualTableName->clear();
    }
    edModule->clear();
    mmoArguments->clear();
    // Set explicitly, so the new design counts as modified even when the boxes were already empty.
    dm->FVirtualTableDesignModified = true;
    Shell().UpdateControls();
    Host().ShowPage(*this);
    Shell().Frame().ActivatePage(pgDesign);
    FocusLater(edVirtualTableName);
}
