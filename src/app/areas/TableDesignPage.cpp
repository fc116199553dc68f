/*
 * Table design page of the main window. It builds the name box, the temporary check box and a tab
 * control of grids for fields, indexes, foreign keys, constraints and triggers. It binds those
 * grids and a trigger editor to the data module's design tables, fills those tables from the
 * currently selected table, and reports the page's state for the shell's controls. Refresh reads
 * the table, the reasons the engine would refuse a rebuild and the references other tables make to
 * it. CollectState then uses those cached results rather than reading the schema again, apart from
 * the restructure check. While the widgets are not built, the shown name and temporary flag live
 * in FShownName and FShownTemporary, and ShowValues copies them into the boxes once they exist.
 */
#include "app/areas/TableDesignPage.h"

#include "app/MainActions.h"
#include "app/MainFrame.h"
#include "app/MainShell.h"
#include "designers/UDMKestrane.h"
#include "designers/UDesignApply.h"
#include "designers/UDesignFill.h"
#include "designers/UTableRebuild.h"
#include "platform/db/DataSource.h"
#include "platform/db/Fields.h"
#include "quenta/core/QNBaseMetadata.h"
#include "quenta/core/QNTable.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sql/QNSQLiteParser.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"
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

#include <algorithm>

// The base page is given the data module's FTableDesignModified member, as a pointer to member,
// for this page's modified flag.
TTableDesignPage::TTableDesignPage(IMainShell& shell, IDesignPageHost& host)
    : TDesignPage(shell, host, &TdmKestrane::FTableDesignModified) {}

std::span<const TPageCommand<TTableDesignPage>> TTableDesignPage::Commands() {
    using T = TTableDesignPage;
    // Built once and returned as a span over the same static array; each entry pairs an action
    // with the handler that runs it.
    static const TPageCommand<T> commands[] = {
        {acNewTable, &T::acNewTableExecute},
        {acAddField, &T::acAddFieldExecute},
        {acModifyField, &T::acModifyFieldExecute},
        {acDeleteField, &T::acDeleteFieldExecute},
        {acMoveUpField, &T::acMoveUpFieldExecute},
        {acMoveDownField, &T::acMoveDownFieldExecute},
        {acAddIndex, &T::acAddIndexExecute},
        {acModifyIndex, &T::acModifyIndexExecute},
        {acDeleteIndex, &T::acDeleteIndexExecute},
        {acAddForeignKey, &T::acAddForeignKeyExecute},
        {acModifyForeignKey, &T::acModifyForeignKeyExecute},
        {acDeleteForeignKey, &T::acDeleteForeignKeyExecute},
        {acAddUniqueConstraint, &T::acAddUniqueConstraintExecute},
        {acModifyUniqueConstraint, &T::acModifyUniqueConstraintExecute},
        {acDeleteUniqueConstraint, &T::acDeleteUniqueConstraintExecute},
        {acAddCheckConstraint, &T::acAddCheckConstraintExecute},
        {acModifyCheckConstraint, &T::acModifyCheckConstraintExecute},
        {acDeleteCheckConstraint, &T::acDeleteCheckConstraintExecute},
        {acAddTableTrigger, &T::acAddTableTriggerExecute},
        {acModifyTableTrigger, &T::acModifyTableTriggerExecute},
        {acDeleteTableTrigger, &T::acDeleteTableTriggerExecute},
    };
    return commands;
}

// --- the widgets ---

void TTableDesignPage::BuildContent() {
    tsTableDesign = new QWidget;
    tsTableDesign->setObjectName(QStringLiteral("TableDesign"));
    edTableName = new QLineEdit;
    edTableName->setObjectName(QStringLiteral("edTableName"));
    cbTemporaryTable = new QCheckBox(QStringLiteral("Temporary"));
    cbTemporaryTable->setObjectName(QStringLiteral("cbTemporaryTable"));
    btnApplyTableDesign = CommandButton("btnApplyTableDesign", acApplyTableDesign);
    btnCancelTableDesign = CommandButton("btnCancelTableDesign", acCancelTableDesign);
    lblReferences = new QLabel;
    lblReferences->setObjectName(QStringLiteral("lblReferences"));
    // Starts hidden; BindWidgets hands it to the actions, which decide what it shows.
    lblReferences->hide();
    lblRebuildRefusal = new QLabel;
    lblRebuildRefusal->setObjectName(QStringLiteral("lblRebuildRefusal"));
    lblRebuildRefusal->setWordWrap(true);
    // Hidden until ShowValues finds a rebuild refusal to explain.
    lblRebuildRefusal->hide();

    auto* header = new QHBoxLayout;
    header->addWidget(Caption(QStringLiteral("Table &name:"), edTableName));
    header->addWidget(edTableName, 1);
    header->addWidget(cbTemporaryTable);
    header->addWidget(btnApplyTableDesign);
    header->addWidget(btnCancelTableDesign);
    header->addWidget(lblReferences);

    dbgFields = MakeGrid("dbgFields");
    dbgIndexes = MakeGrid("dbgIndexes");
    dbgIndexFields = MakeGrid("dbgIndexFields");
    dbgForeignKeys = MakeGrid("dbgForeignKeys");
    dbgUniqueConstraints = MakeGrid("dbgUniqueConstraints");
    dbgCheckConstraints = MakeGrid("dbgCheckConstraints");
    dbgTableTriggers = MakeGrid("dbgTableTriggers");
    mmoTableTrigger = MakeEditor("mmoTableTrigger", true);

    pcTableDesign = new QTabWidget;
    pcTableDesign->setObjectName(QStringLiteral("pcTableDesign"));
    // Each tab page stacks its button row above a body that takes all the remaining height.
    const auto page = [](QWidget* buttons, QWidget* body) {
        auto* widget = new QWidget;
        auto* layout = new QVBoxLayout(widget);
        layout->addWidget(buttons);
        layout->addWidget(body, 1);
        return widget;
    };
    pcTableDesign->addTab(
        page(ButtonRow({acAddField, acModifyField, acDeleteField, acMoveUpField, acMoveDownField}),
             dbgFields),
        QStringLiteral("Fields"));
    // The selected index's fields are shown below the list of indexes.
    auto* indexes = new QSplitter(Qt::Vertical);
    indexes->addWidget(dbgIndexes);
    indexes->addWidget(dbgIndexFields);
    pcTableDesign->addTab(page(ButtonRow({acAddIndex, acModifyIndex, acDeleteIndex}), indexes),
                          QStringLiteral("Indexes"));
    pcTableDesign->addTab(
        page(ButtonRow({acAddForeignKey, acModifyForeignKey, acDeleteForeignKey}), dbgForeignKeys),
        QStringLiteral("Foreign Keys"));
    // Unique and check constraints share one tab, each half with its own button row.
    auto* constraints = new QSplitter(Qt::Vertical);
    constraints->addWidget(
        page(ButtonRow({acAddUniqueConstraint, acModifyUniqueConstraint, acDeleteUniqueConstraint}),
             dbgUniqueConstraints));
    constraints->addWidget(
        page(ButtonRow({acAddCheckConstraint, acModifyCheckConstraint, acDeleteCheckConstraint}),
             dbgCheckConstraints));
    pcTableDesign->addTab(constraints, QStringLiteral("Constraints"));
    auto* triggers = new QSplitter(Qt::Vertical);
    triggers->addWidget(dbgTableTriggers);
    triggers->addWidget(mmoTableTrigger);
    pcTableDesign->addTab(
        page(ButtonRow({acAddTableTrigger, acModifyTableTrigger, acDeleteTableTrigger}), triggers),
        QStringLiteral("Triggers"));

    auto* layout = new QVBoxLayout(tsTableDesign);
    layout->addLayout(header);
    layout->addWidget(lblRebuildRefusal);
    layout->addWidget(pcTableDesign, 1);

    // Copies the values kept while the page was unbuilt into the new boxes.
    ShowValues();
    Shell().Links().Editors->AddDesignEditor(mmoTableTrigger);
}

// The index-fields grid has no kind of its own, so it is never returned; any kind not listed gives
// null.
TKestraneDBGrid* TTableDesignPage::Grid(TGridKind kind) const {
    switch (kind) {
    case gkFields:
        return dbgFields;
    case gkIndexes:
        return dbgIndexes;
    case gkUniqueConstraints:
        return dbgUniqueConstraints;
    case gkCheckConstraints:
        return dbgCheckConstraints;
    case gkTableTriggers:
        return dbgTableTriggers;
    case gkForeignKeys:
        return dbgForeignKeys;
    default:
        return nullptr;
    }
}

// All seven grids, including index fields, so Unbind and similar callers reach every one.
void TTableDesignPage::AddGrids(QList<TKestraneDBGrid*>& grids) const {
    grids << dbgFields << dbgIndexes << dbgIndexFields << dbgForeignKeys << dbgUniqueConstraints
          << dbgCheckConstraints << dbgTableTriggers;
}

// --- binding ---

void TTableDesignPage::Bind(std::vector<QMetaObject::Connection>&) {
    // Moving through the triggers shows each one's text.
    if (TdmKestrane* dm = dmKestrane())
        dm->dsTableTriggers->OnDataChange = [this](TDataSource*, TField* field) {
            // A null field means the current row moved rather than one field changing; only then
            // is the trigger text reloaded.
            if (!field)
                UpdateTriggerSQL();
        };
}

void TTableDesignPage::BindWidgets(std::vector<QMetaObject::Connection>& connections) {
    // The trigger text shows the edited table name, so it is rebuilt on every keystroke.
    connections.push_back(connect(edTableName, &QLineEdit::textChanged, this, [this] {
        Edited();
        UpdateTriggerSQL();
        Shell().AsyncUpdateControls();
    }));
    connections.push_back(connect(cbTemporaryTable, &QCheckBox::toggled, this, [this] {
        Edited();
        Shell().AsyncUpdateControls();
    }));
    // The commands enabled depend on the visible tab.
    connections.push_back(connect(pcTableDesign, &QTabWidget::currentChanged, this,
                                  [this] { Shell().AsyncUpdateControls(); }));
    Shell().Actions().SetReferenceLabel(lblReferences);
}

void TTableDesignPage::Unbind() {
    // Clears the callback set in Bind so the data module no longer calls into this page.
    if (TdmKestrane* dm = dmKestrane())
        dm->dsTableTriggers->OnDataChange = nullptr;
    if (Built()) {
        QList<TKestraneDBGrid*> grids;
        AddGrids(grids);
        for (TKestraneDBGrid* grid : grids)
            grid->SetDataSource(nullptr);
    }
    if (lblReferences)
        Shell().Actions().DropReferenceLabel(lblReferences);
}

void TTableDesignPage::AttachGrids(bool attach) {
    // Recorded before the early return, so the wish holds even while the grids or the data module
    // do not exist.
    FGridsAttached = attach;
    TdmKestrane* dm = dmKestrane();
    if (!dm || !Built())
        return;
    dbgFields->SetDataSource(attach ? dm->dsFields : nullptr);
    dbgIndexes->SetDataSource(attach ? dm->dsIndexes : nullptr);
    dbgIndexFields->SetDataSource(attach ? dm->dsIndexFields : nullptr);
    dbgForeignKeys->SetDataSource(attach ? dm->dsForeignKeys : nullptr);
    dbgUniqueConstraints->SetDataSource(attach ? dm->dsUniqueConstraints : nullptr);
    dbgCheckConstraints->SetDataSource(attach ? dm->dsCheckConstraints : nullptr);
    dbgTableTriggers->SetDataSource(attach ? dm->dsTableTriggers : nullptr);
}

// --- state ---

QString TTableDesignPage::TableName() const {
    // Before the widgets exist, the value comes from the last Refresh.
    return Built() ? edTableName->text() : FShownName;
}

bool TTableDesignPage::TemporaryTable() const {
    return Built() ? cbTemporaryTable->isChecked() : FShownTemporary;
}

void TTableDesignPage::AddPageState(TDesignPageState& state) const {
    state.TableName = TableName();
    state.TemporaryTable = TemporaryTable();
    state.CreatingTable = Creating();
}

void TTableDesignPage::CollectState(TUiState& s) const {
    s.EditingTable = Editing();
    s.CreatingTable = Creating();
    const QString tableName = TableName();
    s.TableNameBlank = tableName.trimmed().isEmpty();
    TdmKestrane* dm = dmKestrane();
    // A row counts as primary when its Type column is "Primary" in any case.
    if (dm && HasCurrentRow(dm->tblIndexes)) {
        s.SelectedIndexPrimary = FieldText(dm->tblIndexes, "Type")
                                     .compare(QLatin1String("Primary"), Qt::CaseInsensitive) == 0;
        // Only an existing table can have automatic indexes; the check uses the bare name parsed
        // from the name text.
        s.SelectedIndexAutomatic = !Creating() && IsAutoIndex(TObjectName::FromText(tableName).Name,
                                                              FieldText(dm->tblIndexes, "Name"));
    }
    // What other tables' keys say of the table was read when it was selected; whether it may
    // be restructured follows the apply's rule. SQL only while no batch runs.
    if (Creating())
        return;
    s.References = FReferenceCount;
    if (dm && HasCurrentRow(dm->tblFields)) {
        const QString field = FieldText(dm->tblFields, "Name");
        // Counts the referencing keys that name the current field, ignoring case. For example,
        // with parent keys {"id", "ID", "code"} and field "Id", the count is 2.
        s.FieldReferences = int(std::count_if(
            FReferencedColumns.cbegin(), FReferencedColumns.cend(),
            [&field](const QString& c) { return c.compare(field, Qt::CaseInsensitive) == 0; }));
    }
    // While a batch runs, Rc is left untouched and no SQL is issued.
    if (s.Running)
        return;
    // A known refusal blocks restructuring without asking the database again.
    if (!FRebuildRefusal.isEmpty()) {
        s.Rc = false;
        return;
    }
    TQNSQLiteDatabase* database = CurrentConnection();
    // The restructure check applies only to a connected database with a table item selected.
    if (!database || !database->Connected() || s.Item != itTable)
        return;
    try {
        s.Rc = CanRestructure(*database, FReferenced);
    } catch (...) {
        // A schema that cannot be read leaves the defaults; the commands report the error.
    }
}

// --- filling ---

void TTableDesignPage::Refresh() {
    Refresh(false);
}

void TTableDesignPage::Refresh(bool keepDesign) {
    // Clears the previous table's refusal and references first, so any early return below leaves
    // none of them behind.
    FRebuildRefusal.clear();
    ForgetReferences();
    if (Built())
        lblRebuildRefusal->hide();
    if (!HasGlobalData() || GlobalData().CurrentItemType() != itTable)
        return;
    TBaseTableInfo* table = GlobalData().CurrentTableInfo();
    TQNSQLiteDatabase* database = CurrentConnection();
    TdmKestrane* dm = dmKestrane();
    if (!table || !database || !database->Connected() || !dm)
        return;
    FShownName = table->TableName();
    FShownTemporary = table->IsTemporary();
    // An existing table's name and temporary flag are shown but cannot be edited.
    FNameLocked = true;
    if (keepDesign) {
        // The design tables already hold the table as the file now has it (a rename the
        // engine made): only the texts the engine rewrote are read again.
        RefreshCheckTexts(*dm, *table);
        RewindTableDesign(*dm);
    } else
        FillTableDesign(*dm, *table, *database);
    // A table the engine would refuse to rebuild says why, before the user edits it.
    const TObjectName resolved =
        ResolveSchemaObject(*database, TObjectName::FromText(table->TableName()));
    // A name that does not resolve in the schema leaves no refusal and no references.
    if (!resolved.IsEmpty()) {
        FRebuildRefusal = DesignRefusal(*database, resolved);
        ReadReferences(*database, *table, resolved);
    }
    ShowValues();
}

void TTableDesignPage::ForgetReferences() {
    FReferenceCount = 0;
    FReferenced = false;
    FReferencedColumns.clear();
}

void TTableDesignPage::ReadReferences(TQNSQLiteDatabase& database, TBaseTableInfo& table,
                                      const TObjectName& resolved) {
    try {
        // FReferenced comes from the schema itself, while the count and columns come from the
        // metadata's foreign keys.
        FReferenced = !ReferencingTables(database, resolved).isEmpty();
        if (TBaseMetadata* metadata = table.Metadata()) {
            QList<TBaseForeignKeyInfo*> references;
            metadata->GetReferences(table.TableName(), QString(), references);
            FReferenceCount = int(references.size());
            for (const TBaseForeignKeyInfo* reference : references)
                FReferencedColumns << reference->ParentKey;
        }
    } catch (...) {
        // A schema that cannot be read counts no references; the apply reads them again.
        ForgetReferences();
    }
}

void TTableDesignPage::ShowValues() {
    if (!Built())
        return;
    {
        // The guard lives only in this block, around the two writes that emit textChanged and
        // toggled.
        const auto writing = WritingBoxes();
        edTableName->setText(FShownName);
        cbTemporaryTable->setChecked(FShownTemporary);
    }
    edTableName->setReadOnly(FNameLocked);
    cbTemporaryTable->setEnabled(!FNameLocked);
    UpdateTriggerSQL();
    // The refusal reason is placed inside a sentence that still lists what can be changed.
    if (!FRebuildRefusal.isEmpty()) {
        lblRebuildRefusal->setText(
            QStringLiteral("The table's columns and constraints cannot be changed here: "
                           "%1 Triggers, and indexes that are not partial or on "
                           "expressions, can still be changed.")
                .arg(FRebuildRefusal));
        lblRebuildRefusal->show();
    } else {
        lblRebuildRefusal->hide();
    }
}

void TTableDesignPage::UpdateTriggerSQL() {
    if (!Built())
        return;
    TdmKestrane* dm = dmKestrane();
    // With no trigger row selected, the editor is emptied.
    if (!dm || !HasCurrentRow(dm->tblTableTriggers)) {
        mmoTableTrigger->clear();
        return;
    }
    // The trigger's stored SQL is shown with the table name replaced by the name in the box,
    // quoted when needed, so a renamed table shows its triggers under the new name.
    const TObjectName name = TObjectName::FromText(edTableName->text());
    mmoTableTrigger->setText(ReplaceTableNameInTrigger(
        dm->tblTableTriggers->FieldByName(QStringLiteral("SQL"))->AsString(),
        QuoteRawIdentifierIfNeeded(name.Name)));
}

// --- a new table ---

void TTableDesignPage::acNewTableExecute() {
    TdmKestrane* dm = dmKestrane();
    if (!dm || !CurrentConnection())
        return;
    StartCreating();
    // All four design parts are marked modified, so everything designed counts as new.
    dm->FTableDesignModified = true;
    dm->FFieldsModified = true;
    dm->FIndexesModified = true;
    dm->FTableTriggersModified = true;
    FRebuildRefusal.clear();
    ForgetReferences();
    lblRebuildRefusal->hide();
    {
        const auto writing = WritingBoxes();
        edTableName->setReadOnly(false);
        edTableName->clear();
        cbTemporaryTable->setEnabled(true);
        cbTemporaryTable->setChecked(false);
    }
    // Only design tables that are active and hold rows are emptied; inactive ones are left as they
    // are.
    for (TQNTable* table :
         {dm->tblFields, dm->tblIndexFields, dm->tblIndexes, dm->tblUniqueConstraints,
          dm->tblCheckConstraints, dm->tblForeignKeys, dm->tblTableTriggers})
        if (table->Active() && !table->IsEmpty())
            table->EmptyTable();
    // The columns remembered from the previous table must not carry over to the new one.
    dm->FDesignedColumns.clear();
    mmoTableTrigger->clear();
    Shell().UpdateControls();
    // The page is shown on its Fields tab, the design page is activated, and the name box gets
    // focus once the event loop runs.
    Host().ShowPage(*this);
    pcTableDesign->setCurrentIndex(0);
    Shell().Frame().ActivatePage(pgDesign);
    FocusLater(edTableName);
}
