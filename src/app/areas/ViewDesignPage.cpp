/*
 * Builds and drives the view designer page: a name box, a Temporary check, an editor for the body
 * after AS, and a Triggers tab whose grid shows the data module's view-trigger table. Refresh
 * reads the current view's DDL into FShownName, FShownSQL, FShownTemporary and FColumnList.
 * ShowValues then copies these into the widgets, so the page state can be read even before the
 * widgets exist. A view whose DDL names its columns is shown locked, and EditRefused blocks its
 * trigger commands. Typing a new name rewrites the shown trigger text, and acNewViewExecute resets
 * everything for a new view.
 */
#include "app/areas/ViewDesignPage.h"

#include "app/MainActions.h"
#include "app/MainFrame.h"
#include "app/MainShell.h"
#include "designers/UDMKestrane.h"
#include "designers/UDesignFill.h"
#include "designers/widgets/UDMKestraneEditors.h"
#include "platform/db/DataSource.h"
#include "platform/db/Fields.h"
#include "quenta/core/QNBaseMetadata.h"
#include "quenta/core/QNTable.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sql/QNSQLiteParser.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "workbench/Prompter.h"
#include "workbench/SQLTextScan.h"
#include "workbench/UGlobalData.h"
#include "workbench/widgets/QsciHeaders.h"
#include "workbench/widgets/UKestraneDBGrid.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

TViewDesignPage::TViewDesignPage(IMainShell& shell, IDesignPageHost& host)
    : TDesignPage(shell, host, &TdmKestrane::FViewDesignModified) {}

std::span<const TPageCommand<TViewDesignPage>> TViewDesignPage::Commands() {
    using T = TViewDesignPage;
    // The table is static, so the returned span stays valid after the call.
    static const TPageCommand<T> commands[] = {
        {acNewView, &T::acNewViewExecute},
        {acAddViewTrigger, &T::acAddViewTriggerExecute},
        {acModifyViewTrigger, &T::acModifyViewTriggerExecute},
        {acDeleteViewTrigger, &T::acDeleteViewTriggerExecute},
    };
    return commands;
}

// --- the widgets ---

void TViewDesignPage::BuildContent() {
    tsViewDesign = new QWidget;
    tsViewDesign->setObjectName(QStringLiteral("ViewDesign"));
    edViewName = new QLineEdit;
    edViewName->setObjectName(QStringLiteral("edViewName"));
    cbTemporaryView = new QCheckBox(QStringLiteral("Temporary"));
    cbTemporaryView->setObjectName(QStringLiteral("cbTemporaryView"));
    lblCreateView = new QLabel;
    lblCreateView->setObjectName(QStringLiteral("lblCreateView"));
    // Plain text format keeps a view name that contains markup characters from being rendered as
    // rich text.
    lblCreateView->setTextFormat(Qt::PlainText);
    lblViewColumns = new QLabel;
    lblViewColumns->setObjectName(QStringLiteral("lblViewColumns"));
    lblViewColumns->setWordWrap(true);
    // This stays hidden until ShowValues finds a column list.
    lblViewColumns->hide();
    mmoViewDDL = MakeEditor("mmoViewDDL", false);
    dbgViewTriggers = MakeGrid("dbgViewTriggers");
    mmoViewTrigger = MakeEditor("mmoViewTrigger", true);

    auto* header = new QHBoxLayout;
    header->addWidget(Caption(QStringLiteral("View &name:"), edViewName));
    header->addWidget(edViewName, 1);
    header->addWidget(cbTemporaryView);
    btnApplyViewDesign = CommandButton("btnApplyViewDesign", acApplyViewDesign);
    btnCancelViewDesign = CommandButton("btnCancelViewDesign", acCancelViewDesign);
    header->addWidget(btnApplyViewDesign);
    header->addWidget(btnCancelViewDesign);

    auto* definition = new QWidget;
    auto* definitionLayout = new QVBoxLayout(definition);
    definitionLayout->addWidget(lblCreateView);
    definitionLayout->addWidget(mmoViewDDL, 1);
    auto* triggers = new QWidget;
    auto* triggersLayout = new QVBoxLayout(triggers);
    triggersLayout->addWidget(
        ButtonRow({acAddViewTrigger, acModifyViewTrigger, acDeleteViewTrigger}));
    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(dbgViewTriggers);
    split->addWidget(mmoViewTrigger);
    triggersLayout->addWidget(split, 1);
    pcViewDesign = new QTabWidget;
    pcViewDesign->setObjectName(QStringLiteral("pcViewDesign"));
    pcViewDesign->addTab(definition, QStringLiteral("View"));
    pcViewDesign->addTab(triggers, QStringLiteral("Triggers"));

    auto* layout = new QVBoxLayout(tsViewDesign);
    layout->addLayout(header);
    layout->addWidget(lblViewColumns);
    layout->addWidget(pcViewDesign, 1);

    // Fills the new widgets from the values that Refresh may have stored before the page was
    // built.
    ShowValues();
    for (QsciScintilla* editor : {mmoViewDDL, mmoViewTrigger})
        Shell().Links().Editors->AddDesignEditor(editor);
}

TKestraneDBGrid* TViewDesignPage::Grid(TGridKind kind) const {
    // Only the triggers grid exists on this page, so any other kind yields null.
    return kind == gkViewTriggers ? dbgViewTriggers : nullptr;
}

void TViewDesignPage::AddGrids(QList<TKestraneDBGrid*>& grids) const {
    grids << dbgViewTriggers;
}

// --- binding ---

void TViewDesignPage::Bind(std::vector<QMetaObject::Connection>&) {
    // Moving through the triggers shows each one's text.
    if (TdmKestrane* dm = dmKestrane())
        dm->dsViewTriggers->OnDataChange = [this](TDataSource*, TField* field) {
            // A null field means the current record changed rather than a single field, so only
            // moving between rows refreshes the text.
            if (!field)
                UpdateTriggerSQL();
        };
}

void TViewDesignPage::BindWidgets(std::vector<QMetaObject::Connection>& connections) {
    // A rename also refreshes the label and the shown trigger text, which carries the typed name.
    connections.push_back(connect(edViewName, &QLineEdit::textChanged, this, [this] {
        UpdateCreateViewLabel();
        Edited();
        UpdateTriggerSQL();
        Shell().AsyncUpdateControls();
    }));
    connections.push_back(connect(cbTemporaryView, &QCheckBox::toggled, this, [this] {
        Edited();
        Shell().AsyncUpdateControls();
    }));
    connections.push_back(connect(mmoViewDDL, &QsciScintilla::textChanged, this, [this] {
        MarkModified();
        Shell().AsyncUpdateControls();
    }));
}

void TViewDesignPage::Unbind() {
    if (TdmKestrane* dm = dmKestrane())
        dm->dsViewTriggers->OnDataChange = nullptr;
    // The grid exists only after BuildContent, so it is detached only when the page has been
    // built.
    if (Built())
        dbgViewTriggers->SetDataSource(nullptr);
}

void TViewDesignPage::AttachGrids(bool attach) {
    // The setting is stored before the check, so it is kept even when the widgets or the data
    // module are not there yet.
    FGridsAttached = attach;
    if (TdmKestrane* dm = dmKestrane(); dm && Built())
        dbgViewTriggers->SetDataSource(attach ? dm->dsViewTriggers : nullptr);
}

// --- state ---

void TViewDesignPage::AddPageState(TDesignPageState& state) const {
    // Until the page is built, the values stored by Refresh stand in for the widgets.
    state.ViewName = Built() ? edViewName->text() : FShownName;
    state.TemporaryView = Built() ? cbTemporaryView->isChecked() : FShownTemporary;
    state.ViewSQL = Built() ? mmoViewDDL->text() : FShownSQL;
    state.CreatingView = Creating();
}

void TViewDesignPage::CollectState(TUiState& s) const {
    TDesignPageState page;
    AddPageState(page);
    s.EditingView = Editing();
    s.CreatingView = Creating();
    s.ViewModified = Modified();
    // Blankness is judged on trimmed text, so a name made only of spaces counts as blank.
    s.ViewNameBlank = page.ViewName.trimmed().isEmpty();
    s.ViewTextBlank = page.ViewSQL.trimmed().isEmpty();
}

// --- filling ---

void TViewDesignPage::Refresh() {
    if (!HasGlobalData() || GlobalData().CurrentItemType() != itView)
        return;
    TBaseViewInfo* view = GlobalData().CurrentViewInfo();
    TQNSQLiteDatabase* database = CurrentConnection();
    TdmKestrane* dm = dmKestrane();
    // If any of these is missing, the page is left as it was.
    if (!view || !database || !database->Connected() || !dm)
        return;
    FShownTemporary = view->IsTemporary();
    FillViewDesign(*dm, *view);
    TViewDataRec record;
    // The editor holds only the AS clause; the label above it shows the CREATE VIEW prefix.
    GetViewRec(view->DDL(), record);
    // A view that names its columns keeps them only when re-created from its whole
    // statement: its design is shown but not changed here.
    FColumnList = ViewColumnList(view->DDL());
    FShownSQL = record.AsClause;
    FShownName = view->ViewName();
    // Once an existing view is shown, ShowValues disables the Temporary box.
    FViewShown = true;
    ShowValues();
}

void TViewDesignPage::ShowValues() {
    if (!Built())
        return;
    cbTemporaryView->setChecked(FShownTemporary);
    mmoViewDDL->setText(FShownSQL);
    {
        // The guard covers only the name write and ends before the lock state is set.
        const auto writing = WritingBoxes();
        edViewName->setText(FShownName);
    }
    // A non-empty column list locks the name and the body and shows the reason; an empty list
    // unlocks both and clears the note.
    const bool locked = !FColumnList.isEmpty();
    edViewName->setReadOnly(locked);
    mmoViewDDL->setReadOnly(locked);
    lblViewColumns->setVisible(locked);
    lblViewColumns->setText(
        locked ? QStringLiteral("This view names its columns %1; change it with an SQL "
                                "statement (DROP VIEW, then CREATE VIEW) to keep them.")
                     .arg(FColumnList)
               : QString());
    cbTemporaryView->setEnabled(!FViewShown);
    UpdateCreateViewLabel();
    UpdateTriggerSQL();
}

void TViewDesignPage::UpdateCreateViewLabel() {
    lblCreateView->setText(
        QStringLiteral("CREATE VIEW %1%2 AS")
            .arg(QuoteObject(edViewName->text()),
                 FColumnList.isEmpty() ? QString() : QLatin1Char(' ') + FColumnList));
}

void TViewDesignPage::UpdateTriggerSQL() {
    if (!Built())
        return;
    TdmKestrane* dm = dmKestrane();
    // If there is no data module or no current trigger row, the trigger editor is cleared.
    if (!dm || !HasCurrentRow(dm->tblViewTriggers)) {
        mmoViewTrigger->clear();
        return;
    }
    // Only the Name part of the parsed text is used, quoted only when needed, so the shown trigger
    // names the view as it is currently typed.
    const TObjectName name = TObjectName::FromText(edViewName->text());
    mmoViewTrigger->setText(ReplaceTableNameInTrigger(
        dm->tblViewTriggers->FieldByName(QStringLiteral("SQL"))->AsString(),
        QuoteRawIdentifierIfNeeded(name.Name)));
}

// --- a new view ---

void TViewDesignPage::acNewViewExecute() {
    TdmKestrane* dm = dmKestrane();
    // Nothing starts without a data module and a connection.
    if (!dm || !CurrentConnection())
        return;
    StartCreating();
    // Clearing the list unlocks the page for the new view.
    FColumnList.clear();
    {
        const auto writing = WritingBoxes();
        edViewName->setReadOnly(false);
        edViewName->clear();
        cbTemporaryView->setEnabled(true);
        cbTemporaryView->setChecked(false);
    }
    lblViewColumns->hide();
    // The table is emptied so that the previous view's triggers do not carry over; a table that is
    // inactive or already empty is left alone.
    if (dm->tblViewTriggers->Active() && !dm->tblViewTriggers->IsEmpty())
        dm->tblViewTriggers->EmptyTable();
    mmoViewTrigger->clear();
    mmoViewDDL->setReadOnly(false);
    mmoViewDDL->clear();
    // The flag is set before UpdateControls, so the new view counts as unsaved from the start.
    dm->FViewDesignModified = true;
    Shell().UpdateControls();
    Host().ShowPage(*this);
    pcViewDesign->setCurrentIndex(0);
    Shell().Frame().ActivatePage(pgDesign);
    FocusLater(edViewName);
}

void TViewDesignPage::NewViewWithText(const QString& text) {
    acNewViewExecute();
    // acNewViewExecute may return without starting, so the text is placed only if creation
    // actually began.
    if (Creating())
        mmoViewDDL->setText(text);
}

// --- the triggers ---

bool TViewDesignPage::EditRefused() {
    // A view that is being created never counts as locked; the refusal applies only to a shown
    // view that has a column list.
    if (FColumnList.isEmpty() || Creating())
        return false;
    Shell().Prompter().MessageDlg(
        QStringLiteral("This view names its columns %1, which re-creating it from the design "
                       "would drop. Change it with an SQL statement instead.")
            .arg(FColumnList),
        mtError, mbOK);
    return true;
}

void TViewDesignPage::acAddViewTriggerExecute() {
    if (EditRefused())
        return;
    // The current name and body are passed, so the trigger is added against the view as currently
    // typed.
    dmKestraneEditors()->AddViewTrigger(edViewName->text(), mmoViewDDL->text());
    UpdateTriggerSQL();
}

void TViewDesignPage::acModifyViewTriggerExecute() {
    if (EditRefused())
        return;
    // Without a current trigger row, the modify call is skipped.
    if (HasCurrentRow(dmKestrane()->tblViewTriggers))
        dmKestraneEditors()->ModifyViewTrigger(edViewName->text(), mmoViewDDL->text());
    UpdateTriggerSQL();
}

void TViewDesignPage::acDeleteViewTriggerExecute() {
    if (EditRefused())
        return;
    if (DeleteRows(dbgViewTriggers, QStringLiteral("Delete selected trigger?"),
                   QStringLiteral("Delete selected triggers?")))
        dmKestrane()->FViewDesignModified = true;
    // Refreshes the trigger text for whichever row is now current.
    UpdateTriggerSQL();
}
