#include "app/areas/TableDesignPage.h"

#include "app/MainActions.h"
#include "app/MainFrame.h"
#include "app/MainShell.h"
#include "app/areas/ResultGridCommands.h"
#include "designers/UDMKestrane.h"
#include "designers/UDesignApply.h"
#include "designers/UDesignFill.h"
#include "designers/UTableRebuild.h"
#include "designers/widgets/UDMKestraneEditors.h"
#include "platform/db/DBCommon.h"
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

TTableDesignPage::TTableDesignPage(IMainShell& shell, IDesignPageHost& host)
    : TDesignPage(shell, host, &TdmKestrane::FTableDesignModified) {}

std::span<const TPageCommand<TTableDesignPage>> TTableDesignPage::Commands() {
    using T = TTableDesignPage;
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
    lblReferences->hide();
    lblRebuildRefusal = new QLabel;
    lblRebuildRefusal->setObjectName(QStringLiteral("lblRebuildRefusal"));
    lblRebuildRefusal->setWordWrap(true);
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
    auto* indexes = new QSplitter(Qt::Vertical);
    indexes->addWidget(dbgIndexes);
    indexes->addWidget(dbgIndexFields);
    pcTableDesign->addTab(page(ButtonRow({acAddIndex, acModifyIndex, acDeleteIndex}), indexes),
                          QStringLiteral("Indexes"));
    pcTableDesign->addTab(
        page(ButtonRow({acAddForeignKey, acModifyForeignKey, acDeleteForeignKey}), dbgForeignKeys),
        QStringLiteral("Foreign Keys"));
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

    ShowValues();
    Shell().Links().Editors->AddDesignEditor(mmoTableTrigger);
}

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

void TTableDesignPage::AddGrids(QList<TKestraneDBGrid*>& grids) const {
    grids << dbgFields << dbgIndexes << dbgIndexFields << dbgForeignKeys << dbgUniqueConstraints
          << dbgCheckConstraints << dbgTableTriggers;
}

// --- binding ---

void TTableDesignPage::Bind(std::vector<QMetaObject::Connection>&) {
    // Moving through the triggers shows each one's text.
    if (TdmKestrane* dm = dmKestrane())
        dm->dsTableTriggers->OnDataChange = [this](TDataSource*, TField* field) {
            if (!field)
                UpdateTriggerSQL();
        };
}

void TTableDesignPage::BindWidgets(std::vector<QMetaObject::Connection>& connections) {
    connections.push_back(connect(edTableName, &QLineEdit::textChanged, this, [this] {
        Edited();
        UpdateTriggerSQL();
        Shell().AsyncUpdateControls();
    }));
    connections.push_back(connect(cbTemporaryTable, &QCheckBox::toggled, this, [this] {
        Edited();
        Shell().AsyncUpdateControls();
    }));
    connections.push_back(connect(pcTableDesign, &QTabWidget::currentChanged, this,
                                  [this] { Shell().AsyncUpdateControls(); }));
    Shell().Actions().ReferenceLabel = lblReferences;
}

void TTableDesignPage::Unbind() {
    if (TdmKestrane* dm = dmKestrane())
        dm->dsTableTriggers->OnDataChange = nullptr;
    if (Built()) {
        QList<TKestraneDBGrid*> grids;
        AddGrids(grids);
        for (TKestraneDBGrid* grid : grids)
            grid->SetDataSource(nullptr);
    }
    if (lblReferences && Shell().Actions().ReferenceLabel == lblReferences)
        Shell().Actions().ReferenceLabel = nullptr;
}

void TTableDesignPage::AttachGrids(bool attach) {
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
    if (dm && HasCurrentRow(dm->tblIndexes)) {
        s.SelectedIndexPrimary = FieldText(dm->tblIndexes, "Type")
                                     .compare(QLatin1String("Primary"), Qt::CaseInsensitive) == 0;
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
        s.FieldReferences = int(std::count_if(
            FReferencedColumns.cbegin(), FReferencedColumns.cend(),
            [&field](const QString& c) { return c.compare(field, Qt::CaseInsensitive) == 0; }));
    }
    if (s.Running)
        return;
    if (!FRebuildRefusal.isEmpty()) {
        s.Rc = false;
        return;
    }
    TQNSQLiteDatabase* database = CurrentConnection();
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
    FNameLocked = true;
    FillTableDesign(*dm, *table, *database);
    // A table the engine would refuse to rebuild says why, before the user edits it.
    const TObjectName resolved =
        ResolveSchemaObject(*database, TObjectName::FromText(table->TableName()));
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
        const auto writing = WritingBoxes();
        edTableName->setText(FShownName);
        cbTemporaryTable->setChecked(FShownTemporary);
    }
    edTableName->setReadOnly(FNameLocked);
    cbTemporaryTable->setEnabled(!FNameLocked);
    UpdateTriggerSQL();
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
    if (!dm || !HasCurrentRow(dm->tblTableTriggers)) {
        mmoTableTrigger->clear();
        return;
    }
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
    for (TQNTable* table :
         {dm->tblFields, dm->tblIndexFields, dm->tblIndexes, dm->tblUniqueConstraints,
          dm->tblCheckConstraints, dm->tblForeignKeys, dm->tblTableTriggers})
        if (table->Active() && !table->IsEmpty())
            table->EmptyTable();
    dm->FDesignedColumns.clear();
    mmoTableTrigger->clear();
    Shell().UpdateControls();
    Host().ShowPage(*this);
    pcTableDesign->setCurrentIndex(0);
    Shell().Frame().ActivatePage(pgDesign);
    FocusLater(edTableName);
}

// --- the rows ---

void TTableDesignPage::acAddFieldExecute() {
    dmKestraneEditors()->EditField(true, edTableName->text());
    dbgFields->ClearSelection();
}

void TTableDesignPage::acModifyFieldExecute() {
    if (HasCurrentRow(dmKestrane()->tblFields))
        dmKestraneEditors()->EditField(false, edTableName->text());
}

void TTableDesignPage::acDeleteFieldExecute() {
    TdmKestrane* dm = dmKestrane();
    TQNTable* table = dm->tblFields;
    if (!HasCurrentRow(table) || !ConfirmDelete(dbgFields, QStringLiteral("Delete selected field?"),
                                                QStringLiteral("Delete selected fields?")))
        return;
    const int recNo = table->RecNo();
    dbgFields->DeleteSelected(false);
    dbgFields->ClearSelection();
    {
        // The positions close the gap: each row takes its record number.
        table->DisableControls();
        try {
            TField* position = table->FieldByName(QStringLiteral("Position"));
            for (table->First(); !table->Eof(); table->Next())
                if (position->AsInteger() != table->RecNo()) {
                    const int number = table->RecNo();
                    table->Edit();
                    position->SetAsInteger(number);
                    table->Post();
                }
            table->SetOrderClause(QStringLiteral("order by Position"));
        } catch (...) {
            table->EnableControls();
            throw;
        }
        table->EnableControls();
    }
    if (!table->IsEmpty())
        table->SetRecNo(std::min(recNo, table->RecordCount()));
    dm->FTableDesignModified = true;
    dm->FFieldsModified = true;
}

void TTableDesignPage::MoveFields(bool up) {
    TdmKestrane* dm = dmKestrane();
    TQNTable* table = dm->tblFields;
    if (!HasCurrentRow(table))
        return;
    if (dbgFields->Selection().IsEmpty()) {
        up ? dm->MoveUpField() : dm->MoveDownField();
        return;
    }
    // The selected rows in position order (whatever order they were clicked in): up from the
    // first, down from the last, so no row passes over another selected one. A block already
    // at the edge stays.
    std::vector<int> recNos;
    const int count = table->RecordCount();
    for (const auto& [first, last] : dbgFields->Selection().Ranges())
        for (int recNo = first; recNo <= std::min(last, count); ++recNo)
            recNos.push_back(recNo);
    std::sort(recNos.begin(), recNos.end());
    if (recNos.empty() || (up ? recNos.front() <= 1 : recNos.back() >= count))
        return;
    if (!up)
        std::reverse(recNos.begin(), recNos.end());
    std::vector<qint64> rowIDs;
    for (const int recNo : recNos) {
        table->SetRecNo(recNo);
        rowIDs.push_back(table->FieldByName(QStringLiteral("rowid"))->AsLargeInt());
    }
    // Each move reorders the table: the rows are found again by their row ids.
    for (const qint64 rowID : rowIDs) {
        table->Locate(QStringLiteral("rowid"), Variant(rowID), {});
        up ? dm->MoveUpField() : dm->MoveDownField();
    }
    // The same rows stay selected at their new places.
    dbgFields->ClearSelection();
    for (const qint64 rowID : rowIDs)
        if (table->Locate(QStringLiteral("rowid"), Variant(rowID), {}))
            dbgFields->SelectRecords(table->RecNo(), table->RecNo());
}

void TTableDesignPage::acMoveUpFieldExecute() {
    MoveFields(true);
}

void TTableDesignPage::acMoveDownFieldExecute() {
    MoveFields(false);
}

void TTableDesignPage::acAddIndexExecute() {
    dmKestraneEditors()->AddIndex(edTableName->text());
}

void TTableDesignPage::acModifyIndexExecute() {
    if (HasCurrentRow(dmKestrane()->tblIndexes))
        dmKestraneEditors()->ModifyIndex(edTableName->text());
}

void TTableDesignPage::acDeleteIndexExecute() {
    TdmKestrane* dm = dmKestrane();
    TQNTable* table = dm->tblIndexes;
    if (!HasCurrentRow(table) ||
        !ConfirmDelete(dbgIndexes, QStringLiteral("Delete selected index?"),
                       QStringLiteral("Delete selected indexes?")))
        return;
    // A primary key that goes changes the table: the apply rebuilds it.
    if (!dm->FFieldsModified) {
        const TBookmark current = table->GetBookmark();
        for (const TBookmark& bookmark : GetSelectedBookmarks(dbgIndexes)) {
            table->GotoBookmark(bookmark);
            if (FieldText(table, "Type").compare(QLatin1String("Primary"), Qt::CaseInsensitive) ==
                0)
                dm->FFieldsModified = true;
        }
        table->GotoBookmark(current);
    }
    dbgIndexes->DeleteSelected(false);
    dbgIndexes->ClearSelection();
    dm->FTableDesignModified = true;
    dm->FIndexesModified = true;
}

void TTableDesignPage::acAddForeignKeyExecute() {
    dmKestraneEditors()->AddForeignKey(edTableName->text(), cbTemporaryTable->isChecked());
}

void TTableDesignPage::acModifyForeignKeyExecute() {
    if (HasCurrentRow(dmKestrane()->tblForeignKeys))
        dmKestraneEditors()->ModifyForeignKey(edTableName->text(), cbTemporaryTable->isChecked());
}

void TTableDesignPage::acDeleteForeignKeyExecute() {
    if (!DeleteRows(dbgForeignKeys, QStringLiteral("Delete selected foreign key?"),
                    QStringLiteral("Delete selected foreign keys?")))
        return;
    TdmKestrane* dm = dmKestrane();
    dm->FTableDesignModified = true;
    dm->FIndexesModified = true;
    dm->FFieldsModified = true;
}

void TTableDesignPage::acAddUniqueConstraintExecute() {
    dmKestraneEditors()->AddUniqueConstraint(edTableName->text());
}

void TTableDesignPage::acModifyUniqueConstraintExecute() {
    if (HasCurrentRow(dmKestrane()->tblUniqueConstraints))
        dmKestraneEditors()->ModifyUniqueConstraint(edTableName->text());
}

void TTableDesignPage::acDeleteUniqueConstraintExecute() {
    if (!DeleteRows(dbgUniqueConstraints, QStringLiteral("Delete selected unique constraint?"),
                    QStringLiteral("Delete selected unique constraints?")))
        return;
    TdmKestrane* dm = dmKestrane();
    dm->FFieldsModified = true;
    dm->FTableDesignModified = true;
    dm->FIndexesModified = true;
}

void TTableDesignPage::acAddCheckConstraintExecute() {
    dmKestraneEditors()->AddCheckConstraint();
}

void TTableDesignPage::acModifyCheckConstraintExecute() {
    if (HasCurrentRow(dmKestrane()->tblCheckConstraints))
        dmKestraneEditors()->ModifyCheckConstraint();
}

void TTableDesignPage::acDeleteCheckConstraintExecute() {
    if (!DeleteRows(dbgCheckConstraints, QStringLiteral("Delete selected check constraint?"),
                    QStringLiteral("Delete selected check constraints?")))
        return;
    TdmKestrane* dm = dmKestrane();
    dm->FFieldsModified = true;
    dm->FTableDesignModified = true;
    dm->FIndexesModified = true;
}

void TTableDesignPage::acAddTableTriggerExecute() {
    dmKestraneEditors()->AddTableTrigger(edTableName->text());
    UpdateTriggerSQL();
}

void TTableDesignPage::acModifyTableTriggerExecute() {
    if (HasCurrentRow(dmKestrane()->tblTableTriggers))
        dmKestraneEditors()->ModifyTableTrigger(edTableName->text());
    UpdateTriggerSQL();
}

void TTableDesignPage::acDeleteTableTriggerExecute() {
    if (DeleteRows(dbgTableTriggers, QStringLiteral("Delete selected trigger?"),
                   QStringLiteral("Delete selected triggers?"))) {
        TdmKestrane* dm = dmKestrane();
        dm->FTableDesignModified = true;
        dm->FTableTriggersModified = true;
    }
    UpdateTriggerSQL();
}
