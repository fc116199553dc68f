/*
 * Builds the column dialog as label and control rows laid out by TFormRows, with editable type and
 * collation combos. Any text change in the edit boxes or the type and collation combos, and any
 * NOT NULL toggle, reruns UpdateControls. That enables OK only for a nonempty name and a size that
 * is blank or all digits, and enables the ON CONFLICT choice only while NOT NULL is ticked. OK
 * then checks the default value and the collation name, asks the caller's OnCheck last, and
 * accepts only when none of them gives a reason. Each refusal focuses a control and shows the
 * reason in an error box.
 */
#include "designers/widgets/FFieldEdit.h"

#include "designers/UDesignChecks.h"
#include "designers/widgets/FormRows.h"
#include "workbench/Prompter.h"
#include "workbench/widgets/QtPrompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

namespace {

// A whole number of 0 or more, or nothing.
bool ValidSize(const QString& text) {
    // Built once and reused. The anchors require the whole trimmed text to be digits, so "12"
    // passes while "-1", "1.5" and "1 2" fail.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    const QString size = text.trimmed();
    return size.isEmpty() || digits.match(size).hasMatch();
}

} // namespace

TfrmFieldEdit::TfrmFieldEdit(QWidget* parent)
    : QDialog(parent), lblName(new QLabel(QStringLiteral("Name:"), this)),
      edName(new QLineEdit(this)), lblType(new QLabel(QStringLiteral("Type:"), this)),
      cbType(new QComboBox(this)), lblSize(new QLabel(QStringLiteral("Size:"), this)),
      edSize(new QLineEdit(this)), lblPrecision(new QLabel(QStringLiteral("Precision:"), this)),
      edPrecision(new QLineEdit(this)), lblDefault(new QLabel(QStringLiteral("Default:"), this)),
      edDefault(new QLineEdit(this)), lblCollate(new QLabel(QStringLiteral("Collate:"), this)),
      cbCollate(new QComboBox(this)), lblNotNull(new QLabel(QStringLiteral("Not null:"), this)),
      cbNotNull(new QCheckBox(this)),
      lblNotNullConflict(new QLabel(QStringLiteral("On Conflict:"), this)),
      cbNotNullConflict(new QComboBox(this)), btnOK(new QPushButton(QStringLiteral("OK"), this)),
      btnCancel(new QPushButton(QStringLiteral("Cancel"), this)),
      FRows(std::make_unique<TFormRows>(this, btnOK, btnCancel)) {
    setObjectName(QStringLiteral("frmFieldEdit"));
    edName->setObjectName(QStringLiteral("edName"));
    cbType->setObjectName(QStringLiteral("cbType"));
    edSize->setObjectName(QStringLiteral("edSize"));
    edPrecision->setObjectName(QStringLiteral("edPrecision"));
    edDefault->setObjectName(QStringLiteral("edDefault"));
    cbCollate->setObjectName(QStringLiteral("cbCollate"));
    cbNotNull->setObjectName(QStringLiteral("cbNotNull"));
    cbNotNullConflict->setObjectName(QStringLiteral("cbNotNullConflict"));
    // With NoInsert, a typed type name stays in the edit text but is never added to the list; the
    // collation combo below works the same way.
    cbType->setEditable(true);
    cbType->setInsertPolicy(QComboBox::NoInsert);
    cbType->addItems({"TEXT",     "VARCHAR", "CHAR",      "BOOLEAN",  "SMALLINT",
                      "WORD",     "INTEGER", "DOUBLE",    "NUMERIC",  "CURRENCY",
                      "DATE",     "TIME",    "TIMESTAMP", "DATETIME", "DATETEXT",
                      "LARGEINT", "MEMO",    "BLOB",      "CLOB",     "GRAPHIC"});
    cbCollate->setEditable(true);
    cbCollate->setInsertPolicy(QComboBox::NoInsert);
    // The empty first item lets the column have no collation; the conflict combo starts with an
    // empty item too.
    cbCollate->addItems({QString(), "BINARY", "REVERSE", "NOCASE"});
    cbNotNullConflict->addItems({QString(), "ROLLBACK", "ABORT", "FAIL", "IGNORE", "REPLACE"});
    lblNotNullConflict->setBuddy(cbNotNullConflict);
    btnOK->setDefault(true);

    FRows->AddRow(lblName, edName);
    FRows->AddRow(lblType, cbType);
    FRows->AddRow(lblSize, edSize);
    FRows->AddRow(lblPrecision, edPrecision);
    FRows->AddRow(lblDefault, edDefault);
    FRows->AddRow(lblCollate, cbCollate);
    // The NOT NULL check box sits at the left and the conflict combo takes the spare width, all on
    // one row.
    auto* notNull = new QHBoxLayout;
    notNull->addWidget(cbNotNull);
    notNull->addStretch();
    notNull->addWidget(lblNotNullConflict);
    notNull->addWidget(cbNotNullConflict, 1);
    FRows->AddRow(lblNotNull, notNull);
    lblNotNull->setBuddy(cbNotNull);

    for (QLineEdit* edit : {edName, edSize, edPrecision, edDefault})
        connect(edit, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    for (QComboBox* combo : {cbType, cbCollate})
        connect(combo, &QComboBox::currentTextChanged, this, [this] { UpdateControls(); });
    connect(cbNotNull, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Run once so that OK starts disabled for the empty name and the conflict choice starts
    // disabled with NOT NULL unticked.
    UpdateControls();
}

TfrmFieldEdit::~TfrmFieldEdit() = default;

// The current text is saved before the clear and put back as edit text, so a type the caller
// already set survives a new list even when the list lacks it.
void TfrmFieldEdit::SetTypes(const QStringList& List) {
    const QString text = cbType->currentText();
    cbType->clear();
    cbType->addItems(List);
    cbType->setEditText(text);
}

// FormShow runs only when a hidden dialog is about to become visible, before Qt shows it; a
// repeated setVisible(true) does not redo it.
void TfrmFieldEdit::setVisible(bool visible) {
    if (visible && !isVisible())
        FormShow();
    QDialog::setVisible(visible);
}

void TfrmFieldEdit::FormShow() {
    // Read at each show, so FIsReferenced must be set beforehand. A referenced column gets a
    // locked name box, and both tooltips say why.
    edName->setEnabled(!FIsReferenced);
    const QString hint = FIsReferenced ? QStringLiteral("Current field cannot be renamed due to "
                                                        "external references.")
                                       : QString();
    edName->setToolTip(hint);
    lblName->setToolTip(hint);
    // Clears any selection in the type text, so the shown type is not highlighted.
    cbType->lineEdit()->deselect();
    UpdateControls();
    FRows->Apply(true);
}

void TfrmFieldEdit::UpdateControls() {
    // A size such as "10" or "" passes; precision is not checked here.
    btnOK->setEnabled(!edName->text().isEmpty() && ValidSize(edSize->text()));
    lblNotNullConflict->setEnabled(cbNotNull->isChecked());
    cbNotNullConflict->setEnabled(cbNotNull->isChecked());
}

void TfrmFieldEdit::btnOKClick() {
    // The rules are evaluated again so that OK never accepts on stale button states.
    UpdateControls();
    if (!btnOK->isEnabled())
        return;
    // A prompter given by SetPrompter is used. Otherwise one TQtPrompter is made on first need,
    // owned by the dialog and reused for later refusals.
    if (!FPrompter) {
        FOwnPrompter = std::make_unique<TQtPrompter>(this);
        FPrompter = FOwnPrompter.get();
    }
    // The default and the collation are written into the table's statement as they are.
    auto refuse = [this](QWidget* control, const QString& reason) {
        control->setFocus();
        FPrompter->MessageDlg(reason, mtError, mbOK);
    };
    // A blank default is not checked at all, while the collation is always passed to
    // CollationNameError, trimmed and even when empty.
    if (!edDefault->text().trimmed().isEmpty())
        if (const QString error = DefaultValueError(edDefault->text()); !error.isEmpty())
            return refuse(edDefault, error);
    if (const QString error = CollationNameError(cbCollate->currentText().trimmed());
        !error.isEmpty())
        return refuse(cbCollate, error);
    // The caller's check runs only after the dialog's own checks pass. Its refusal focuses the
    // name box, or the type combo when the name is locked.
    if (OnCheck)
        if (const QString reason = OnCheck(); !reason.isEmpty())
            return refuse(edName->isEnabled() ? static_cast<QWidget*>(edName) : cbType, reason);
    accept();
}
