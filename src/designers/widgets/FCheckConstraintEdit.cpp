/*
 * Builds the check constraint editor: a name line and an unwrapped, always-scrolling expression
 * box laid out as form rows over OK and Cancel. OK is disabled each time the dialog goes from
 * hidden to shown and is enabled by the first edit made while it is visible. On OK the expression
 * must be non-blank and pass ExpressionError; otherwise the error is shown through the prompter,
 * focus goes to the expression and the dialog stays open.
 */
#include "designers/widgets/FCheckConstraintEdit.h"

#include "designers/UDesignChecks.h"
#include "designers/widgets/FormRows.h"
#include "workbench/Prompter.h"
#include "workbench/widgets/QtPrompter.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

TfrmCheckConstraintEdit::TfrmCheckConstraintEdit(QWidget* parent)
    : QDialog(parent), lblConstraintName(new QLabel(QStringLiteral("Constraint Name:"), this)),
      edConstraintName(new QLineEdit(this)),
      lblExpression(new QLabel(QStringLiteral("Expression:"), this)),
      mmoExpression(new QPlainTextEdit(this)), btnOK(new QPushButton(QStringLiteral("OK"), this)),
      btnCancel(new QPushButton(QStringLiteral("Cancel"), this)),
      FRows(std::make_unique<TFormRows>(this, btnOK, btnCancel)) {
    setObjectName(QStringLiteral("frmCheckConstraintEdit"));
    setWindowTitle(QStringLiteral("Edit Check Constraint"));
    edConstraintName->setObjectName(QStringLiteral("edConstraintName"));
    mmoExpression->setObjectName(QStringLiteral("mmoExpression"));
    mmoExpression->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmoExpression->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmoExpression->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves focus out of the expression box instead of inserting a tab character.
    mmoExpression->setTabChangesFocus(true);
    btnOK->setDefault(true);
    btnOK->setEnabled(false);

    FRows->AddRow(lblConstraintName, edConstraintName);
    FRows->AddRow(lblExpression, mmoExpression, true);

    // What the caller fills in before showing is no change.
    auto changed = [this] {
        if (isVisible())
            btnOK->setEnabled(true);
    };
    connect(edConstraintName, &QLineEdit::textChanged, this, changed);
    connect(mmoExpression, &QPlainTextEdit::textChanged, this, changed);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmCheckConstraintEdit::~TfrmCheckConstraintEdit() = default;

// Only a hidden-to-shown change resets OK, applies the rows and grows the dialog to at least 420
// by 240; hiding, or showing an already visible dialog, goes straight to QDialog.
void TfrmCheckConstraintEdit::setVisible(bool visible) {
    if (visible && !isVisible()) {
        btnOK->setEnabled(false);
        FRows->Apply(false);
        resize(std::max(width(), 420), std::max(height(), 240));
    }
    QDialog::setVisible(visible);
}

void TfrmCheckConstraintEdit::btnOKClick() {
    // The method is public and can be called without a click, so the disabled state is checked
    // again: with no edit since showing, OK does nothing.
    if (!btnOK->isEnabled())
        return;
    // The expression is written into the table's statement as it is.
    const QString expression = mmoExpression->toPlainText();
    QString error = expression.trimmed().isEmpty()
                        ? QStringLiteral("The check constraint needs an expression.")
                        : ExpressionError(expression, QStringLiteral("The expression"));
    if (!error.isEmpty()) {
        // With no prompter given through SetPrompter, one TQtPrompter is made on the first error
        // and kept in FOwnPrompter, so later errors reuse it.
        if (!FPrompter) {
            FOwnPrompter = std::make_unique<TQtPrompter>(this);
            FPrompter = FOwnPrompter.get();
        }
        // Focus goes to the expression before the modal message, so the user is back in the box to
        // correct it once the message closes.
        mmoExpression->setFocus();
        FPrompter->MessageDlg(error, mtError, mbOK);
        return;
    }
    accept();
}
