/*
 * Edits the type mappings as a two-column grid of declared type names and combo boxes of supported
 * field types. SetTypeMappings loads the grid and keeps a copy in FTypeMappings. Add, Delete and
 * Reset change the grid and set FTypeMappingsChanged, as do the user's cell and combo edits.
 * Accept checks every row before it rebuilds FTypeMappings, so an invalid row leaves the stored
 * mappings untouched.
 */
#include "app/options/OptionsTypeMappingsPage.h"

#include "quenta/sqlite/QNSQLiteData.h"
#include "workbench/Prompter.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

// Returns the message for the first row whose mapped name is no known type or no supported one,
// for example "Invalid type mapping: MONEY -> Foo"; an empty list, or rows that are all valid,
// give an empty string.
QString CheckTypeMappingRows(const QList<std::pair<QString, QString>>& rows) {
    for (const auto& [declared, mapped] : rows) {
        const TFieldType type = StrToDataType(mapped);
        if (type == ftUnknown || !TQNTypeMappings::SupportedDataTypes().contains(type))
            return QStringLiteral("Invalid type mapping: ") + declared + QStringLiteral(" -> ") +
                   mapped;
    }
    return QString();
}

TOptionsTypeMappingsPage::TOptionsTypeMappingsPage(IPrompter& prompter, QWidget* parent)
    : QWidget(parent), FPrompter(prompter) {
    DataTypesToStrings(TQNTypeMappings::SupportedDataTypes(), FFieldTypeNames);
    grdTypeMappings = new QTableWidget(0, 2);
    grdTypeMappings->setObjectName(QStringLiteral("grdTypeMappings"));
    grdTypeMappings->setHorizontalHeaderLabels(
        {QStringLiteral("Declared Type"), QStringLiteral("Mapped to")});
    grdTypeMappings->horizontalHeader()->setStretchLastSection(true);
    grdTypeMappings->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Row additions from code block the grid's signals, so only the user's cell edits set the flag
    // here.
    connect(grdTypeMappings, &QTableWidget::itemChanged, this,
            [this] { FTypeMappingsChanged = true; });
    btnAddMapping = new QPushButton(QStringLiteral("Add"));
    btnAddMapping->setObjectName(QStringLiteral("btnAddMapping"));
    btnDeleteMapping = new QPushButton(QStringLiteral("Delete"));
    btnDeleteMapping->setObjectName(QStringLiteral("btnDeleteMapping"));
    btnResetMappings = new QPushButton(QStringLiteral("Reset"));
    btnResetMappings->setObjectName(QStringLiteral("btnResetMappings"));
    connect(btnAddMapping, &QPushButton::clicked, this, [this] {
        // A new row starts with an empty declared type and the first supported type name; the flag
        // is set here because AddMappingRow blocks the grid's signals.
        AddMappingRow(QString(), FFieldTypeNames.value(0));
        grdTypeMappings->setCurrentCell(grdTypeMappings->rowCount() - 1, 0);
        FTypeMappingsChanged = true;
    });
    connect(btnDeleteMapping, &QPushButton::clicked, this, [this] { DeleteSelectedRows(); });
    connect(btnResetMappings, &QPushButton::clicked, this, [this] { ResetMappings(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnAddMapping);
    buttons->addWidget(btnDeleteMapping);
    buttons->addWidget(btnResetMappings);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grdTypeMappings, 1);
    layout->addLayout(buttons);
}

void TOptionsTypeMappingsPage::SetTypeMappings(const TQNTypeMappings& value) {
    const QSignalBlocker blocker(grdTypeMappings);
    grdTypeMappings->setRowCount(0);
    for (int i = 0; i < value.Count(); ++i)
        AddMappingRow(value.Items(i)->DeclaredType(), DataTypeToStr(value.Items(i)->DataType()));
    // The flag is cleared after loading, so a freshly loaded grid counts as unchanged.
    FTypeMappings.Assign(value);
    FTypeMappingsChanged = false;
}

void TOptionsTypeMappingsPage::AddMappingRow(const QString& declared, const QString& mapped) {
    const QSignalBlocker blocker(grdTypeMappings);
    const int row = grdTypeMappings->rowCount();
    grdTypeMappings->insertRow(row);
    // Declared names are cut to their first 30 characters.
    grdTypeMappings->setItem(row, 0, new QTableWidgetItem(declared.left(30)));
    auto* box = new QComboBox;
    box->addItems(FFieldTypeNames);
    // A mapped name that is not among the supported names, ignoring case, is appended so that the
    // combo can still show it.
    if (!FFieldTypeNames.contains(mapped, Qt::CaseInsensitive))
        box->addItem(mapped);
    box->setCurrentIndex(box->findText(mapped, Qt::MatchFixedString));
    // Connected after the current index is set, so showing the loaded value does not set the flag.
    connect(box, &QComboBox::currentIndexChanged, this, [this] { FTypeMappingsChanged = true; });
    grdTypeMappings->setCellWidget(row, 1, box);
}

void TOptionsTypeMappingsPage::DeleteSelectedRows() {
    QList<int> rows;
    for (const QModelIndex& index : grdTypeMappings->selectionModel()->selectedRows())
        rows << index.row();
    // With no whole row selected, the current row is deleted instead.
    if (rows.isEmpty() && grdTypeMappings->currentRow() >= 0)
        rows << grdTypeMappings->currentRow();
    if (rows.isEmpty())
        return;
    if (FPrompter.MessageDlg(rows.size() == 1 ? QStringLiteral("Delete record?")
                                              : QStringLiteral("Delete all selected records?"),
                             mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    // Removing from the highest row down keeps the lower indices valid: rows 2 and 5 go as 5, then
    // 2.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int row : rows)
        grdTypeMappings->removeRow(row);
    FTypeMappingsChanged = true;
}

void TOptionsTypeMappingsPage::ResetMappings() {
    if (FPrompter.MessageDlg(QStringLiteral("Reset to default mappings?"), mtConfirmation,
                             mbYes | mbNo) != mrYes)
        return;
    TQNTypeMappings defaults;
    ResetTypeMappings(defaults);
    SetTypeMappings(defaults);
    // SetTypeMappings has cleared the flag and already put the defaults into FTypeMappings; the
    // flag is set again so the reset counts as a change.
    FTypeMappingsChanged = true;
}

QString TOptionsTypeMappingsPage::Accept() {
    QList<std::pair<QString, QString>> rows;
    for (int row = 0; row < grdTypeMappings->rowCount(); ++row) {
        const QTableWidgetItem* declared = grdTypeMappings->item(row, 0);
        const auto* mapped = qobject_cast<QComboBox*>(grdTypeMappings->cellWidget(row, 1));
        rows.append({declared ? declared->text().trimmed() : QString(),
                     mapped ? mapped->currentText() : QString()});
    }
    if (QString message = CheckTypeMappingRows(rows); !message.isEmpty())
        return message;
    TQNTypeMappings edited;
    for (const auto& [declared, mapped] : rows) {
        // A row with an empty declared type is dropped, and so is a row whose declared type
        // FindDeclaredType already finds in edited, so the earlier row wins.
        if (declared.isEmpty() || edited.FindDeclaredType(declared))
            continue;
        edited.AddTypeMapping(declared, StrToDataType(mapped));
    }
    FTypeMappings.Assign(edited);
    return QString();
}
