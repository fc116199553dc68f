/*
 * Builds the unique-constraint dialog: a name edit, a checkable column list laid out in two
 * columns, and a conflict-clause combo, placed in rows by TFormRows above OK and Cancel. Every
 * edit of these controls re-runs UpdateControls, which enables OK only while at least one column
 * is checked. OK tests that rule again, then asks OnCheck and, for a non-empty reason, shows it
 * and keeps the dialog open. Metrics are applied each time the dialog goes from hidden to shown,
 * and the list's grid is recomputed whenever its viewport changes size.
 */
#include "designers/widgets/FUniqueConstraintEdit.h"

#include "designers/widgets/FormRows.h"
#include "workbench/Prompter.h"
#include "workbench/widgets/QtPrompter.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

TfrmUniqueConstraintEdit::TfrmUniqueConstraintEdit(QWidget* parent)
    : QDialog(parent), lblConstraintName(new QLabel(QStringLiteral("Constraint Name:"), this)),
      edConstraintName(new QLineEdit(this)), lblFields(new QLabel(QStringLiteral("Fields:"), this)),
      lbFields(new QListWidget(this)),
      lblConflictClause(new QLabel(QStringLiteral("On Conflict:"), this)),
      cbConflictClause(new QComboBox(this)), btnOK(new QPushButton(QStringLiteral("OK"), this)),
      btnCancel(new QPushButton(QStringLiteral("Cancel"), this)),
      FRows(std::make_unique<TFormRows>(this, btnOK, btnCancel)) {
    setObjectName(QStringLiteral("frmUniqueConstraintEdit"));
    setWindowTitle(QStringLiteral("Unique Constraint"));
    edConstraintName->setObjectName(QStringLiteral("edConstraintName"));
    lbFields->setObjectName(QStringLiteral("lbFields"));
    cbConflictClause->setObjectName(QStringLiteral("cbConflictClause"));
    // Items run down the first column, then the second.
    lbFields->setFlow(QListView::TopToBottom);
    lbFields->setWrapping(true);
    lbFields->setResizeMode(QListView::Adjust);
    lbFields->setUniformItemSizes(true);
    // The filter sits on the viewport, not the list, because the viewport's width is what
    // ArrangeColumns halves.
    lbFields->viewport()->installEventFilter(this);
    // The empty first item, at index 0, stands for no conflict clause.
    cbConflictClause->addItems({QString(), "ROLLBACK", "ABORT", "FAIL", "IGNORE", "REPLACE"});
    // Enter accepts through OK; Cancel does not become the default when it takes focus.
    btnOK->setDefault(true);
    btnCancel->setAutoDefault(false);

    FRows->AddRow(lblConstraintName, edConstraintName);
    // true: the column list takes the height the dialog gains.
    FRows->AddRow(lblFields, lbFields, true);
    FRows->AddRow(lblConflictClause, cbConflictClause);

    connect(edConstraintName, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    // itemChanged fires on a check-state change, so checking or unchecking a column re-evaluates
    // OK.
    connect(lbFields, &QListWidget::itemChanged, this, [this] { UpdateControls(); });
    connect(cbConflictClause, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The list is still empty here, so OK starts disabled.
    UpdateControls();
}

TfrmUniqueConstraintEdit::~TfrmUniqueConstraintEdit() = default;

// Replaces every item; each new item is checkable and unchecked, so OK is disabled until the user
// checks one. Duplicate names give duplicate items.
void TfrmUniqueConstraintEdit::SetFields(const std::vector<QString>& Fields) {
    lbFields->clear();
    for (const QString& name : Fields) {
        auto* item = new QListWidgetItem(name, lbFields);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    UpdateControls();
}

// Counts by building the full name list, so it costs one pass over the items.
int TfrmUniqueConstraintEdit::GetSelectedCount() const {
    return int(SelectedFields().size());
}

QStringList TfrmUniqueConstraintEdit::SelectedFields() const {
    QStringList names;
    for (int i = 0; i < lbFields->count(); ++i)
        if (lbFields->item(i)->checkState() == Qt::Checked)
            names << lbFields->item(i)->text();
    return names;
}

void TfrmUniqueConstraintEdit::setVisible(bool visible) {
    // Only on the hidden-to-shown transition: Apply(false) leaves the dialog resizable, and the
    // resize raises a smaller size to at least 360×280 without shrinking a larger one; a width of
    // 300 becomes 360, a width of 500 stays.
    if (visible && !isVisible()) {
        FRows->Apply(false);
        resize(std::max(width(), 360), std::max(height(), 280));
        UpdateControls();
    }
    QDialog::setVisible(visible);
}

bool TfrmUniqueConstraintEdit::eventFilter(QObject* watched, QEvent* event) {
    // The event always goes on to QDialog, so the filter only observes.
    if (watched == lbFields->viewport() && event->type() == QEvent::Resize)
        ArrangeColumns();
    return QDialog::eventFilter(watched, event);
}

void TfrmUniqueConstraintEdit::ArrangeColumns() {
    // Cells are one text line plus 6 pixels high and half the viewport wide, so two columns fit; a
    // 300-pixel viewport gives 150-pixel cells, a 50-pixel one is raised to 40.
    const int rowHeight = lbFields->fontMetrics().height() + 6;
    lbFields->setGridSize(QSize(std::max(40, lbFields->viewport()->width() / 2), rowHeight));
}

void TfrmUniqueConstraintEdit::UpdateControls() {
    btnOK->setEnabled(GetSelectedCount() > 0);
}

void TfrmUniqueConstraintEdit::btnOKClick() {
    // The rule is recomputed here rather than trusting the button's current state.
    UpdateControls();
    if (!btnOK->isEnabled())
        return;
    if (OnCheck)
        if (const QString reason = OnCheck(); !reason.isEmpty()) {
            // Without a prompter from SetPrompter, a TQtPrompter is made on first need and kept in
            // FOwnPrompter, so it lives as long as the dialog and later refusals reuse it.
            if (!FPrompter) {
                FOwnPrompter = std::make_unique<TQtPrompter>(this);
                FPrompter = FOwnPrompter.get();
            }
            // Focus moves to the columns before the message, so the user is returned there after
            // it.
            lbFields->setFocus();
            FPrompter->MessageDlg(reason, mtError, mbOK);
            return;
        }
    accept();
}
