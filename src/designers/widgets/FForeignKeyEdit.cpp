/*
 * Builds the foreign key dialog: a name, a parent table combo, child and parent key boxes filled
 * only through a field picker, and combos for ON DELETE, ON UPDATE, MATCH, DEFERRABLE and
 * INITIALLY. The caller supplies the child fields and table names and may preset the parent table.
 * Each change of parent table asks OnGetParentFields for that table's fields, which the parent key
 * picker then offers. Keys live as text in read-only boxes and are read back as lists. OK is
 * enabled only with a parent table and accepts only when OnCheck gives no reason.
 */
#include "designers/widgets/FForeignKeyEdit.h"

#include "designers/UDesignChecks.h"
#include "designers/widgets/FSelectFields.h"
#include "designers/widgets/FormRows.h"
#include "quenta/sql/QNQuoteTools.h"
#include "workbench/Prompter.h"
#include "workbench/widgets/QtPrompter.h"
#include "workbench/widgets/UXGuide.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// One constant serves as both the combo item and the text UpdateControls compares against, so the
// two always match.
const QString Deferrable = QStringLiteral("DEFERRABLE");

QStringList KeyNames(const QString& text) {
    QStringList names;
    FieldsToList(text, names, QLatin1Char(','));
    return names;
}

} // namespace

TfrmForeignKeyEdit::TfrmForeignKeyEdit(QWidget* parent)
    : QDialog(parent), lblName(new QLabel(QStringLiteral("Name:"), this)),
      edName(new QLineEdit(this)),
      lblParentTable(new QLabel(QStringLiteral("Parent Table:"), this)),
      cbParentTable(new QComboBox(this)),
      lblChildKey(new QLabel(QStringLiteral("Child Key:"), this)), edChildKey(new QLineEdit(this)),
      btnChildKey(new QPushButton(QStringLiteral("..."), this)),
      lblParentKey(new QLabel(QStringLiteral("Parent Key:"), this)),
      edParentKey(new QLineEdit(this)), btnParentKey(new QPushButton(QStringLiteral("..."), this)),
      lblOnDelete(new QLabel(QStringLiteral("On Delete:"), this)), cbOnDelete(new QComboBox(this)),
      lblOnUpdate(new QLabel(QStringLiteral("On Update:"), this)), cbOnUpdate(new QComboBox(this)),
      lblMatch(new QLabel(QStringLiteral("Match:"), this)), cbMatch(new QComboBox(this)),
      lblDeferrable(new QLabel(QStringLiteral("Deferrable:"), this)),
      cbDeferrable(new QComboBox(this)),
      lblInitially(new QLabel(QStringLiteral("Initially:"), this)),
      cbInitially(new QComboBox(this)), btnOK(new QPushButton(QStringLiteral("OK"), this)),
      btnCancel(new QPushButton(QStringLiteral("Cancel"), this)),
      FRows(std::make_unique<TFormRows>(this, btnOK, btnCancel)) {
    setObjectName(QStringLiteral("frmForeignKeyEdit"));
    edName->setObjectName(QStringLiteral("edName"));
    cbParentTable->setObjectName(QStringLiteral("cbParentTable"));
    edChildKey->setObjectName(QStringLiteral("edChildKey"));
    btnChildKey->setObjectName(QStringLiteral("btnChildKey"));
    edParentKey->setObjectName(QStringLiteral("edParentKey"));
    btnParentKey->setObjectName(QStringLiteral("btnParentKey"));
    cbOnDelete->setObjectName(QStringLiteral("cbOnDelete"));
    cbOnUpdate->setObjectName(QStringLiteral("cbOnUpdate"));
    cbMatch->setObjectName(QStringLiteral("cbMatch"));
    cbDeferrable->setObjectName(QStringLiteral("cbDeferrable"));
    cbInitially->setObjectName(QStringLiteral("cbInitially"));
    // Read-only, so a key changes only through its picker or through the caller setting the text.
    edChildKey->setReadOnly(true);
    edParentKey->setReadOnly(true);
    // The empty first item lets each action stay unset.
    for (QComboBox* actions : {cbOnDelete, cbOnUpdate})
        actions->addItems(
            {QString(), "SET NULL", "SET DEFAULT", "CASCADE", "RESTRICT", "NO ACTION"});
    cbMatch->addItems({QString(), "SIMPLE", "FULL", "PARTIAL"});
    cbDeferrable->addItems({QString(), Deferrable, "NOT DEFERRABLE"});
    // No item is preselected for INITIALLY, so InitiallyText stays empty until the user picks one.
    cbInitially->addItems({"INITIALLY DEFERRED", "INITIALLY IMMEDIATE"});
    cbInitially->setCurrentIndex(-1);
    btnOK->setDefault(true);
    // Only OK reacts to Enter. The pickers and Cancel are not auto-default, so pressing Enter
    // while one of them has focus does not click it.
    for (QPushButton* button : {btnChildKey, btnParentKey, btnCancel})
        button->setAutoDefault(false);

    // Puts a key box beside its picker button, with the box taking the spare width.
    auto keyRow = [](QLineEdit* box, QPushButton* button) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(box, 1);
        row->addWidget(button);
        return row;
    };
    FRows->AddRow(lblName, edName);
    FRows->AddRow(lblParentTable, cbParentTable);
    FRows->AddRow(lblChildKey, keyRow(edChildKey, btnChildKey));
    lblChildKey->setBuddy(edChildKey);
    FRows->AddRow(lblParentKey, keyRow(edParentKey, btnParentKey));
    lblParentKey->setBuddy(edParentKey);
    FRows->AddRow(lblOnDelete, cbOnDelete);
    FRows->AddRow(lblOnUpdate, cbOnUpdate);
    FRows->AddRow(lblMatch, cbMatch);
    FRows->AddRow(lblDeferrable, cbDeferrable);
    FRows->AddRow(lblInitially, cbInitially);

    connect(edName, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    // A new parent table reloads its fields before the rules run again.
    connect(cbParentTable, &QComboBox::currentIndexChanged, this, [this] { ParentTableChanged(); });
    for (QComboBox* combo : {cbOnDelete, cbDeferrable, cbInitially})
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
    connect(btnChildKey, &QPushButton::clicked, this, [this] { btnChildKeyClick(); });
    connect(btnParentKey, &QPushButton::clicked, this, [this] { btnParentKeyClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    UpdateControls();
}

TfrmForeignKeyEdit::~TfrmForeignKeyEdit() = default;

// Copied into a QStringList, the form the child key picker takes.
void TfrmForeignKeyEdit::SetChildFields(const std::vector<QString>& Fields) {
    FChildFields = QStringList(Fields.cbegin(), Fields.cend());
}

// Signals are blocked while the list is replaced, so ParentTableChanged does not fire and fetch
// fields. The combo ends with no selection, and UpdateControls then disables OK and the parent key
// picker.
void TfrmForeignKeyEdit::SetTableNames(const QStringList& Names) {
    FTableNames = Names;
    const QSignalBlocker block(cbParentTable);
    cbParentTable->clear();
    cbParentTable->addItems(Names);
    cbParentTable->setCurrentIndex(-1);
    UpdateControls();
}

// An empty name clears the selection. A name missing from the list is appended and selected, so a
// table outside the list can still be shown. A change of index fires ParentTableChanged, which
// loads that table's fields.
void TfrmForeignKeyEdit::SetParentTable(const QString& Name) {
    if (Name.isEmpty()) {
        cbParentTable->setCurrentIndex(-1);
        return;
    }
    int item = cbParentTable->findText(Name, Qt::MatchExactly);
    if (item < 0) {
        cbParentTable->addItem(Name);
        item = cbParentTable->count() - 1;
    }
    cbParentTable->setCurrentIndex(item);
}

// Empty whenever INITIALLY is disabled, that is whenever DEFERRABLE is not chosen, whatever item
// the combo still holds.
QString TfrmForeignKeyEdit::InitiallyText() const {
    return cbInitially->isEnabled() ? cbInitially->currentText() : QString();
}

QStringList TfrmForeignKeyEdit::ChildKey() const {
    return KeyNames(edChildKey->text());
}

QStringList TfrmForeignKeyEdit::ParentKey() const {
    return KeyNames(edParentKey->text());
}

void TfrmForeignKeyEdit::setVisible(bool visible) {
    // Runs on each change from hidden to shown, so the button size comes from the metrics in force
    // at show time.
    if (visible && !isVisible()) {
        UpdateControls();
        // The pickers' buttons: square, as high as the boxes beside them.
        const int side = TDialogMetrics::Current().TextBoxHeight();
        for (QPushButton* button : {btnChildKey, btnParentKey})
            button->setFixedSize(side, side);
        FRows->Apply(false);
        // At least 420 pixels wide, with the height kept as it is.
        resize(std::max(width(), 420), height());
    }
    QDialog::setVisible(visible);
}

void TfrmForeignKeyEdit::UpdateControls() {
    // NOT DEFERRABLE checks at once whatever INITIALLY says.
    const bool deferrable = cbDeferrable->currentText() == Deferrable;
    lblInitially->setEnabled(deferrable);
    cbInitially->setEnabled(deferrable);
    // An empty parent table text disables both OK and the parent key picker.
    const bool parent = !cbParentTable->currentText().isEmpty();
    btnOK->setEnabled(parent);
    btnParentKey->setEnabled(parent);
}

void TfrmForeignKeyEdit::ParentTableChanged() {
    RefreshParentFields();
    UpdateControls();
}

// Cleared first, so with no handler or no table the picker offers nothing rather than the previous
// table's fields. FDatabaseName goes to the handler as the caller set it.
void TfrmForeignKeyEdit::RefreshParentFields() {
    FParentFields.clear();
    if (OnGetParentFields && !cbParentTable->currentText().isEmpty())
        OnGetParentFields(this, FDatabaseName, FParentFields, cbParentTable->currentText());
}

// Opens the picker with the names already in the box preselected. Only an accepted picker rewrites
// the box, through KeyText.
void TfrmForeignKeyEdit::SelectKey(const QString& caption, const QStringList& names,
                                   QLineEdit* box) {
    TfrmSelectFields dialog(this);
    dialog.setWindowTitle(caption);
    dialog.FAvailableFieldNames = names;
    dialog.FSelectedFieldNames = KeyNames(box->text());
    if (dialog.exec() == QDialog::Accepted)
        box->setText(KeyText(dialog.FSelectedFieldNames));
}

void TfrmForeignKeyEdit::btnChildKeyClick() {
    SelectKey(QStringLiteral("Select Child Key"), FChildFields, edChildKey);
}

// The guard also covers direct calls while no parent table is chosen. The fields are fetched again
// at each click, so the picker shows the handler's current answer.
void TfrmForeignKeyEdit::btnParentKeyClick() {
    if (!btnParentKey->isEnabled())
        return;
    RefreshParentFields();
    SelectKey(QStringLiteral("Select Parent Key"), FParentFields, edParentKey);
}

// The rules are evaluated again so that OK never accepts without a parent table.
void TfrmForeignKeyEdit::btnOKClick() {
    UpdateControls();
    if (!btnOK->isEnabled())
        return;
    // A refusal shows the reason and leaves the dialog open without moving focus. The TQtPrompter
    // is made once, on first need, when no prompter was set.
    if (OnCheck)
        if (const QString reason = OnCheck(); !reason.isEmpty()) {
            if (!FPrompter) {
                FOwnPrompter = std::make_unique<TQtPrompter>(this);
                FPrompter = FOwnPrompter.get();
            }
            FPrompter->MessageDlg(reason, mtError, mbOK);
            return;
        }
    accept();
}
