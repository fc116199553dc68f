/*
 * Edits one index or the primary key: the list on the left shows the design's columns not yet in
 * the index, and the grid on the right shows the index's columns, each held as one row (name,
 * collation, sort order) of an in-memory dataset. FIndexFieldNames mirrors the grid's rows in the
 * same order, so AddField, btnRemoveClick and MoveRow change both together. UpdateControls runs
 * after every change, guarded by FUpdating against re-entry, and enables or fills the controls
 * from the rules. PostPending has to run before the rows are read or moved, so that a value still
 * open in a combo reaches its row. FormShow loads the caller's fields into the controls the first
 * time the dialog becomes visible.
 */
#include "designers/widgets/FIndexEdit.h"

#include "designers/UDesignChecks.h"
#include "platform/db/DataSource.h"
#include "platform/db/Fields.h"
#include "quenta/core/QNMemDataSet.h"
#include "workbench/Prompter.h"
#include "workbench/widgets/QtPrompter.h"
#include "workbench/widgets/UKestraneDBGrid.h"
#include "workbench/widgets/UXGuide.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString FieldNameField = QStringLiteral("FieldName");
const QString CollateField = QStringLiteral("Collate");
const QString SortOrderField = QStringLiteral("SortOrder");

TField* AddStaticField(TQNMemDataSet* dataSet, TFieldType type, const QString& name, int size,
                       const QString& label) {
    std::unique_ptr<TField> field = DefaultFieldClass(type)();
    field->SetFieldName(name);
    field->SetSize(size);
    field->SetDisplayLabel(label);
    return dataSet->Fields().Add(std::move(field));
}

// RowValues and WriteRowValues index values by this order, so a value list taken from one row can
// be written back into another.
const QStringList& RowFields() {
    static const QStringList fields = {FieldNameField, CollateField, SortOrderField};
    return fields;
}

// Reads the dataset's current record, in RowFields order.
QList<Variant> RowValues(TDataSet* table) {
    QList<Variant> values;
    for (const QString& name : RowFields())
        values << table->FieldByName(name)->Value();
    return values;
}

// Writes a row being edited; the name is read-only for the grid, not for the dialog.
void WriteRowValues(TDataSet* table, const QList<Variant>& values) {
    // Each field's read-only flag is lifted only for the write and then restored, so the name
    // stays locked in the grid while AddField and MoveRow can still set it.
    for (int i = 0; i < RowFields().size(); ++i) {
        TField* field = table->FieldByName(RowFields()[i]);
        const bool readOnly = field->ReadOnly();
        field->SetReadOnly(false);
        field->SetValue(values[i]);
        field->SetReadOnly(readOnly);
    }
}

} // namespace

// A cell edited by choosing one of a fixed list of texts.
class TfrmIndexEdit::TComboDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Filled by the constructor; for the collation delegate, SetCollations replaces it.
    QStringList Items;

    // The editor is remembered so that CommitOpenEditor can reach it; the QPointer reads null once
    // Qt deletes the editor.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        auto* combo = new QComboBox(parent);
        combo->addItems(Items);
        FEditor = combo;
        return combo;
    }

    // Writes the choice of a list still open into its cell and closes the list.
    void CommitOpenEditor() {
        // Only a visible editor is committed; a deleted editor reads as null and is skipped.
        if (QWidget* editor = FEditor; editor != nullptr && editor->isVisible()) {
            Q_EMIT commitData(editor);
            Q_EMIT closeEditor(editor);
        }
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* combo = static_cast<QComboBox*>(editor);
        const QString text = index.data(Qt::EditRole).toString();
        // MatchFixedString matches without regard to case, so a stored "nocase" selects "NOCASE".
        int item = combo->findText(text, Qt::MatchFixedString);
        // A value the list does not offer (a collation the connection lacks) stays choosable.
        if (item < 0 && !text.isEmpty()) {
            combo->addItem(text);
            item = combo->count() - 1;
        }
        // An empty value, or one not found, selects the first item; in the default lists that is
        // the empty entry.
        combo->setCurrentIndex(std::max(item, 0));
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        const QString text = static_cast<QComboBox*>(editor)->currentText();
        // Writing only on a change keeps an editor that is opened and closed without a choice from
        // editing the row.
        if (text != index.data(Qt::EditRole).toString())
            model->setData(index, text, Qt::EditRole);
    }

private:
    // Mutable because createEditor is const but has to record the editor.
    mutable QPointer<QWidget> FEditor;
};

TfrmIndexEdit::TfrmIndexEdit(QWidget* parent)
    : QDialog(parent), lblIndexName(new QLabel(QStringLiteral("Index Name:"), this)),
      edIndexName(new QLineEdit(this)),
      lblAvailableFields(new QLabel(QStringLiteral("Available fields:"), this)),
      lbAvailableFields(new QListWidget(this)),
      lblIndexFields(new QLabel(QStringLiteral("Index fields:"), this)),
      dbgIndexFields(new TKestraneDBGrid(this)), tblIndexFieldsEdit(new TQNMemDataSet(this)),
      dsIndexFieldsEdit(new TDataSource(this)),
      btnAdd(new QPushButton(QStringLiteral("Add"), this)),
      btnRemove(new QPushButton(QStringLiteral("Remove"), this)),
      btnMoveUp(new QPushButton(QStringLiteral("Move Up"), this)),
      btnMoveDown(new QPushButton(QStringLiteral("Move Down"), this)),
      cbPrimary(new QCheckBox(QStringLiteral("Primary"), this)),
      cbUnique(new QCheckBox(QStringLiteral("Unique"), this)),
      cbAutoincrement(new QCheckBox(QStringLiteral("Autoincrement"), this)),
      lblPrimaryKeyConflict(new QLabel(QStringLiteral("On Conflict:"), this)),
      cbPrimaryKeyConflict(new QComboBox(this)), btnOK(new QPushButton(QStringLiteral("OK"), this)),
      btnCancel(new QPushButton(QStringLiteral("Cancel"), this)),
      FCollateDelegate(new TComboDelegate(this)), FSortOrderDelegate(new TComboDelegate(this)) {
    setObjectName(QStringLiteral("frmIndexEdit"));
    edIndexName->setObjectName(QStringLiteral("edIndexName"));
    lbAvailableFields->setObjectName(QStringLiteral("lbAvailableFields"));
    dbgIndexFields->setObjectName(QStringLiteral("dbgIndexFields"));
    tblIndexFieldsEdit->setObjectName(QStringLiteral("tblIndexFieldsEdit"));
    cbPrimary->setObjectName(QStringLiteral("cbPrimary"));
    cbUnique->setObjectName(QStringLiteral("cbUnique"));
    cbAutoincrement->setObjectName(QStringLiteral("cbAutoincrement"));
    cbPrimaryKeyConflict->setObjectName(QStringLiteral("cbPrimaryKeyConflict"));
    lblIndexName->setBuddy(edIndexName);
    lblAvailableFields->setBuddy(lbAvailableFields);
    lblPrimaryKeyConflict->setBuddy(cbPrimaryKeyConflict);
    btnOK->setDefault(true);
    // The empty first item stands for no conflict clause; FormShow falls back to it for any text
    // the list lacks.
    cbPrimaryKeyConflict->addItems({QString(), QStringLiteral("ROLLBACK"), QStringLiteral("ABORT"),
                                    QStringLiteral("FAIL"), QStringLiteral("IGNORE"),
                                    QStringLiteral("REPLACE")});

    // The index's columns in the order they were added.
    AddStaticField(tblIndexFieldsEdit, ftWideString, FieldNameField, 30,
                   QStringLiteral("Field Name"))
        ->SetReadOnly(true);
    AddStaticField(tblIndexFieldsEdit, ftWideString, CollateField, 30, QString());
    AddStaticField(tblIndexFieldsEdit, ftString, SortOrderField, 8, QStringLiteral("Order"));
    // The dataset is created and opened before the data source and grid are attached to it.
    tblIndexFieldsEdit->CreateDataSet();
    tblIndexFieldsEdit->Open();
    dsIndexFieldsEdit->SetDataSet(tblIndexFieldsEdit);
    dbgIndexFields->SetDataSource(dsIndexFieldsEdit);
    dbgIndexFields->SetFilterRowVisible(false);
    // Three short columns share the grid's width.
    dbgIndexFields->SetAdjustColumnByText(false);
    // The rows' order is the index's: no column sorts them.
    dbgIndexFields->View()->horizontalHeader()->setSectionsClickable(false);
    FCollateDelegate->Items = {QString(), QStringLiteral("BINARY"), QStringLiteral("REVERSE"),
                               QStringLiteral("NOCASE")};
    FSortOrderDelegate->Items = {QString(), QStringLiteral("ASC"), QStringLiteral("DESC")};
    // Columns 1 and 2 follow the order of the AddStaticField calls above; reordering those fields
    // means moving these delegates too.
    dbgIndexFields->View()->setItemDelegateForColumn(1, FCollateDelegate);
    dbgIndexFields->View()->setItemDelegateForColumn(2, FSortOrderDelegate);
    // A posted edit, an append, a delete or a cursor move reruns the rules, so Move Up and Move
    // Down follow the current row.
    dsIndexFieldsEdit->OnDataChange = [this](TDataSource*, TField*) { UpdateControls(); };

    connect(edIndexName, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    connect(lbAvailableFields, &QListWidget::currentRowChanged, this, [this] { UpdateControls(); });
    connect(lbAvailableFields, &QListWidget::itemDoubleClicked, this, [this] { btnAddClick(); });
    for (QCheckBox* box : {cbPrimary, cbUnique, cbAutoincrement})
        connect(box, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    connect(cbPrimaryKeyConflict, &QComboBox::currentIndexChanged, this,
            [this] { UpdateControls(); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnRemove, &QPushButton::clicked, this, [this] { btnRemoveClick(); });
    connect(btnMoveUp, &QPushButton::clicked, this, [this] { btnMoveUpClick(); });
    connect(btnMoveDown, &QPushButton::clicked, this, [this] { btnMoveDownClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    // Cancel closes the dialog without any of OK's checks.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Name above; the two lists with the buttons between them; the key's options; OK and
    // Cancel at the bottom right.
    auto* buttons = new QVBoxLayout;
    // The stretches above and below centre the four buttons between the two lists.
    buttons->addStretch();
    for (QPushButton* button : {btnAdd, btnRemove, btnMoveUp, btnMoveDown})
        buttons->addWidget(button);
    buttons->addStretch();
    auto* lists = new QGridLayout;
    lists->addWidget(lblAvailableFields, 0, 0);
    lists->addWidget(lblIndexFields, 0, 2);
    lists->addWidget(lbAvailableFields, 1, 0);
    lists->addLayout(buttons, 1, 1);
    lists->addWidget(dbgIndexFields, 1, 2);
    // The available list and the grid split the spare width 2:4.
    lists->setColumnStretch(0, 2);
    lists->setColumnStretch(2, 4);
    lists->setRowStretch(1, 1);
    auto* options = new QHBoxLayout;
    options->addWidget(cbPrimary);
    options->addWidget(cbUnique);
    options->addWidget(cbAutoincrement);
    options->addStretch();
    options->addWidget(lblPrimaryKeyConflict);
    options->addWidget(cbPrimaryKeyConflict);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btnOK);
    bottom->addWidget(btnCancel);
    auto* root = new QVBoxLayout(this);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(lblIndexName);
    nameRow->addWidget(edIndexName, 1);
    root->addLayout(nameRow);
    root->addLayout(lists, 1);
    root->addLayout(options);
    root->addLayout(bottom);
    resize(620, 360);
    // The grid is still empty here, so OK, Remove and both Move buttons start disabled.
    UpdateControls();
}

TfrmIndexEdit::~TfrmIndexEdit() {
    // The grid lets go of the dataset before either goes.
    dsIndexFieldsEdit->OnDataChange = nullptr;
    dbgIndexFields->SetDataSource(nullptr);
}

// The layouts are reached by position: root item 1 is the lists' grid and item 3 the OK/Cancel
// row. The order of addLayout calls in the constructor must stay as it is, or the static_cast
// below reads the wrong layout.
void TfrmIndexEdit::ApplyMetrics() {
    SetFormFont(this);
    const TDialogMetrics m = TDialogMetrics::Current();
    auto* root = static_cast<QVBoxLayout*>(layout());
    root->setContentsMargins(m.SpacingDialogBoxMarginHorz(), m.SpacingDialogBoxMarginVert(),
                             m.SpacingDialogBoxMarginHorz(), m.SpacingDialogBoxMarginVert());
    root->setSpacing(m.SpacingUnrelatedControlsVert());
    // QGridLayout is not a QBoxLayout, so this pass sets only the name, options and bottom rows;
    // the bottom row is then given button spacing below.
    for (int i = 0; i < root->count(); ++i)
        if (auto* row = qobject_cast<QBoxLayout*>(root->itemAt(i)->layout()))
            row->setSpacing(m.SpacingRelatedControlsHorz());
    if (auto* lists = qobject_cast<QGridLayout*>(root->itemAt(1)->layout())) {
        lists->setHorizontalSpacing(m.SpacingRelatedControlsHorz());
        lists->setVerticalSpacing(m.SpacingTextLabelVert());
        if (auto* buttons = qobject_cast<QBoxLayout*>(lists->itemAtPosition(1, 1)->layout()))
            buttons->setSpacing(m.SpacingBetweenButtonsVert());
    }
    static_cast<QBoxLayout*>(root->itemAt(3)->layout())->setSpacing(m.SpacingBetweenButtonsHorz());
    for (QPushButton* button : {btnAdd, btnRemove, btnMoveUp, btnMoveDown, btnOK, btnCancel})
        button->setFixedSize(m.CommandButtonWidth(), m.CommandButtonHeight());
    edIndexName->setFixedHeight(m.TextBoxHeight());
}

void TfrmIndexEdit::setVisible(bool visible) {
    // Loading happens only on the change from hidden to shown, and before the base call, so the
    // controls are filled before the dialog appears.
    if (visible && !isVisible())
        FormShow();
    QDialog::setVisible(visible);
}

void TfrmIndexEdit::FormShow() {
    // While the flag is set, the signals raised by the setters below do not run the rules on
    // half-loaded controls; the rules then run once, on the full state.
    FUpdating = true;
    cbPrimary->setChecked(FIsPrimaryKey);
    cbUnique->setChecked(FIsUnique);
    cbAutoincrement->setChecked(FIsAutoincrement);
    edIndexName->setText(FIndexName);
    // The match ignores case; an empty or unknown clause falls back to index 0.
    cbPrimaryKeyConflict->setCurrentIndex(
        std::max(0, cbPrimaryKeyConflict->findText(FPrimaryKeyConflict, Qt::MatchFixedString)));
    FUpdating = false;
    UpdateControls();
    ApplyMetrics();
}

// --- the rows ---

void TfrmIndexEdit::AddField(const QString& FieldName, const QString& Collate,
                             const QString& SortOrder) {
    // A pending edit is posted first so that Append does not cut it off.
    PostPending();
    tblIndexFieldsEdit->Append();
    WriteRowValues(tblIndexFieldsEdit, {Variant(FieldName), Variant(Collate), Variant(SortOrder)});
    tblIndexFieldsEdit->Post();
    // The name is added only once the row is posted; Append places the row last, matching the end
    // of the list.
    FIndexFieldNames << FieldName;
    UpdateControls();
}

void TfrmIndexEdit::SetCollations(const QStringList& List) {
    FCollateDelegate->Items = List;
}

QStringList TfrmIndexEdit::Collations() const {
    return FCollateDelegate->Items;
}

QList<TfrmIndexEdit::TIndexRow> TfrmIndexEdit::IndexRows() {
    PostPending();
    QList<TIndexRow> rows;
    TQNMemDataSet* table = tblIndexFieldsEdit;
    // The bookmark restores the current row after the walk, and DisableControls keeps the grid
    // from following the cursor through every row.
    const TBookmark position = table->GetBookmark();
    table->DisableControls();
    for (table->First(); !table->Eof(); table->Next())
        rows.append({table->FieldByName(FieldNameField)->AsString(),
                     table->FieldByName(CollateField)->AsString(),
                     table->FieldByName(SortOrderField)->AsString()});
    // An empty grid gives no usable bookmark, so the cursor is left as it is.
    if (!position.isEmpty() && table->BookmarkValid(position))
        table->GotoBookmark(position);
    table->EnableControls();
    return rows;
}

void TfrmIndexEdit::PostPending() {
    // The combos are committed first so that their choice reaches the field before CheckBrowseMode
    // posts the row.
    FCollateDelegate->CommitOpenEditor();
    FSortOrderDelegate->CommitOpenEditor();
    tblIndexFieldsEdit->CheckBrowseMode();
}

void TfrmIndexEdit::btnAddClick() {
    QListWidgetItem* item = lbAvailableFields->currentItem();
    // With no column selected in the list, nothing is added; a new row starts with an empty
    // collation and sort order.
    if (item == nullptr)
        return;
    AddField(item->text(), QString(), QString());
}

void TfrmIndexEdit::btnRemoveClick() {
    PostPending();
    if (tblIndexFieldsEdit->IsEmpty())
        return;
    // The names are kept in the rows' order.
    const int row = tblIndexFieldsEdit->RecNo() - 1;
    tblIndexFieldsEdit->Delete();
    // A position outside the list leaves FIndexFieldNames unchanged.
    if (row >= 0 && row < FIndexFieldNames.size())
        FIndexFieldNames.removeAt(row);
    UpdateControls();
}

void TfrmIndexEdit::btnMoveUpClick() {
    MoveRow(-1);
}

void TfrmIndexEdit::btnMoveDownClick() {
    MoveRow(1);
}

// The step is -1 for up and +1 for down. Example: on row 3 of 3, a step of +1 gives target 4,
// which is above RecordCount, so nothing moves.
void TfrmIndexEdit::MoveRow(int step) {
    PostPending();
    TQNMemDataSet* table = tblIndexFieldsEdit;
    const int recNo = table->RecNo();
    const int target = recNo + step;
    if (table->IsEmpty() || target < 1 || target > table->RecordCount())
        return;
    // The two rows exchange their values: name, collation and sort order travel together.
    auto write = [table](const QList<Variant>& row) {
        table->Edit();
        WriteRowValues(table, row);
        table->Post();
    };
    // Trace for row 2 and step -1: row 2's values are read, the cursor goes to row 1 and reads it,
    // row 2's values are written there, the cursor goes back to row 2 for row 1's values, then
    // ends on row 1, so the moved column stays selected.
    table->DisableControls();
    try {
        const QList<Variant> mine = RowValues(table);
        table->MoveBy(step);
        const QList<Variant> theirs = RowValues(table);
        write(mine);
        table->MoveBy(-step);
        write(theirs);
        table->MoveBy(step);
    } catch (...) {
        table->EnableControls();
        throw;
    }
    table->EnableControls();
    // The list swaps the same pair, converted to 0-based: rows 2 and 1 become entries 1 and 0.
    FIndexFieldNames.swapItemsAt(recNo - 1, target - 1);
    UpdateControls();
}

// --- the rules ---

bool TfrmIndexEdit::PrimaryKeyAllowed() const {
    // The key being edited stays a key: whether its children still find it is checked at OK.
    if (FIsPrimaryKey)
        return true;
    // Another primary key in the design rules out a second one.
    if (FHasPrimaryKey)
        return false;
    // A table not yet in the database, or one without rows, takes a key on any columns.
    if (!FTableExists || FTableIsEmpty)
        return true;
    // An existing table with rows refuses a new key that includes any column another table
    // references.
    for (const QString& name : FIndexFieldNames)
        if (IndexOfSQLiteName(FReferencedFieldNames, name) >= 0)
            return false;
    return true;
}

void TfrmIndexEdit::UpdateAvailableFields() {
    // The selected position is kept so that the same position can be selected again after a
    // rebuild.
    const int row = lbAvailableFields->currentRow();
    QStringList available;
    // The available columns keep the design's order and leave out those already in the index.
    for (const QString& name : FFieldNames)
        if (IndexOfSQLiteName(FIndexFieldNames, name) < 0)
            available << name;
    QStringList shown;
    for (int i = 0; i < lbAvailableFields->count(); ++i)
        shown << lbAvailableFields->item(i)->text();
    // The list is rebuilt only when its contents differ, so selection and scrolling survive an
    // unrelated update.
    if (shown != available) {
        lbAvailableFields->clear();
        lbAvailableFields->addItems(available);
        if (row >= 0 && row < lbAvailableFields->count())
            lbAvailableFields->setCurrentRow(row);
    }
    // A list that still has items but no selection gets its first row selected, which enables Add.
    if (lbAvailableFields->count() > 0 && lbAvailableFields->currentRow() < 0)
        lbAvailableFields->setCurrentRow(0);
}

void TfrmIndexEdit::UpdateControls() {
    if (FUpdating)
        return;
    // The flag also stops recursion: setChecked and clear below raise signals that are connected
    // back to this method.
    FUpdating = true;
    // 1. the columns not in the index
    UpdateAvailableFields();
    // 2. the primary key where it is allowed
    const bool keyAllowed = PrimaryKeyAllowed();
    if (!keyAllowed)
        cbPrimary->setChecked(false);
    cbPrimary->setEnabled(keyAllowed);
    const bool primary = cbPrimary->isChecked();
    // 3. a primary key carries no name
    edIndexName->setEnabled(!primary);
    // A primary key clears the name; unchecking it puts FIndexName back when the box is empty.
    if (primary)
        edIndexName->clear();
    else if (edIndexName->text().isEmpty() && !FIndexName.isEmpty())
        edIndexName->setText(FIndexName);
    // 4. AUTOINCREMENT: one column declared INTEGER
    bool autoincrement = false;
    // Example: a key on the single column "id", declared "integer", enables the box because the
    // comparison ignores case; "INT", or two key columns, disables and unchecks it.
    // FDeclaredTypes.value gives an empty string when the list is shorter.
    if (primary && FIndexFieldNames.size() == 1) {
        const int field = IndexOfSQLiteName(FFieldNames, FIndexFieldNames.first());
        autoincrement = field >= 0 && FDeclaredTypes.value(field).compare(QLatin1String("INTEGER"),
                                                                          Qt::CaseInsensitive) == 0;
    }
    cbAutoincrement->setEnabled(autoincrement);
    if (!autoincrement)
        cbAutoincrement->setChecked(false);
    // 5.
    lblPrimaryKeyConflict->setEnabled(primary);
    cbPrimaryKeyConflict->setEnabled(primary);
    // 6.
    const int rows = tblIndexFieldsEdit->Active() ? tblIndexFieldsEdit->RecordCount() : 0;
    // OK needs at least one column, and a name that is not blank unless the index is the primary
    // key.
    btnOK->setEnabled(rows > 0 && (primary || !edIndexName->text().trimmed().isEmpty()));
    // 7.
    const int recNo = rows > 0 ? tblIndexFieldsEdit->RecNo() : 0;
    btnAdd->setEnabled(lbAvailableFields->currentItem() != nullptr);
    btnRemove->setEnabled(rows > 0);
    // RecNo counts from 1: the first row cannot move up, and the last row (recNo equal to rows)
    // cannot move down.
    btnMoveUp->setEnabled(rows > 0 && recNo > 1);
    btnMoveDown->setEnabled(rows > 0 && recNo >= 1 && recNo < rows);
    FUpdating = false;
}

void TfrmIndexEdit::btnOKClick() {
    // Posting first lets OnDataChange rerun the rules, so the enabled check sees the final rows;
    // that check also stops a direct call while OK is disabled.
    PostPending();
    if (!btnOK->isEnabled())
        return;
    if (!FPrompter) {
        // The fallback prompter is created once, owned by the dialog, and reused on later clicks.
        FOwnPrompter = std::make_unique<TQtPrompter>(this);
        FPrompter = FOwnPrompter.get();
    }
    // Example: "SQLITE_idx1" is refused because the first seven characters are compared without
    // regard to case; a primary key has no name, so it skips this check.
    if (!cbPrimary->isChecked() &&
        edIndexName->text().left(7).compare(QLatin1String("sqlite_"), Qt::CaseInsensitive) == 0) {
        edIndexName->setFocus();
        FPrompter->MessageDlg(QStringLiteral("Index names beginning with 'sqlite_' are reserved "
                                             "for use by SQLite."),
                              mtError, mbOK);
        return;
    }
    if (OnCheck) {
        // The caller's check runs only after the dialog's own rules have passed; a non-empty
        // reason keeps the dialog open.
        if (const QString reason = OnCheck(); !reason.isEmpty()) {
            if (edIndexName->isEnabled())
                edIndexName->setFocus();
            FPrompter->MessageDlg(reason, mtError, mbOK);
            return;
        }
    }
    accept();
}
