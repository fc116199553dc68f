#include "workbench/widgets/FTextSearchDialog.h"

#include "workbench/widgets/UXGuide.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

QStringList HistoryToList(const QString& history) {
    QStringList entries = history.split(QLatin1Char('\n'));
    for (QString& entry : entries)
        if (entry.endsWith(QLatin1Char('\r')))
            entry.chop(1);
    // A text that ends with a line break has no empty last entry.
    if (!entries.isEmpty() && entries.last().isEmpty())
        entries.removeLast();
    return entries;
}

QString ListToHistory(const QStringList& entries) {
    return entries.join(QStringLiteral("\r\n"));
}

namespace {

QCheckBox* CheckBox(const char* text, const char* name, QWidget* parent) {
    auto* box = new QCheckBox(QString::fromUtf8(text), parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

QComboBox* HistoryBox(const char* name, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMinimumContentsLength(30);
    return box;
}

} // namespace

TfrmTextSearchDialog::TfrmTextSearchDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmTextSearchDialog"));
    setWindowTitle(QStringLiteral("Search Text"));
    SetFormFont(this);
    const TDialogMetrics m = TDialogMetrics::Current();

    lblSearchText = new QLabel(QStringLiteral("&Search for:"), this);
    cbSearchText = HistoryBox("cbSearchText", this);
    lblSearchText->setBuddy(cbSearchText);

    gbSearchOptions = new QGroupBox(QStringLiteral("Options"), this);
    gbSearchOptions->setObjectName(QStringLiteral("gbSearchOptions"));
    cbSearchCaseSensitive = CheckBox("C&ase sensitive", "cbSearchCaseSensitive", gbSearchOptions);
    cbSearchWholeWords = CheckBox("&Whole words only", "cbSearchWholeWords", gbSearchOptions);
    cbSearchFromCursor = CheckBox("Search from &cursor", "cbSearchFromCursor", gbSearchOptions);
    cbSearchSelectedOnly = CheckBox("&Selected text only", "cbSearchSelectedOnly", gbSearchOptions);
    cbRegularExpression = CheckBox("&Regular expression", "cbRegularExpression", gbSearchOptions);
    auto* options = new QVBoxLayout(gbSearchOptions);
    options->setSpacing(m.SpacingBetweenControlsInGroupBoxVert());
    for (QCheckBox* box : {cbSearchCaseSensitive, cbSearchWholeWords, cbSearchFromCursor,
                           cbSearchSelectedOnly, cbRegularExpression})
        options->addWidget(box);
    options->addStretch();

    rgSearchDirection = new QGroupBox(QStringLiteral("Direction"), this);
    rgSearchDirection->setObjectName(QStringLiteral("rgSearchDirection"));
    rbForward = new QRadioButton(QStringLiteral("Forward"), rgSearchDirection);
    rbForward->setObjectName(QStringLiteral("rbForward"));
    rbBackward = new QRadioButton(QStringLiteral("Backward"), rgSearchDirection);
    rbBackward->setObjectName(QStringLiteral("rbBackward"));
    rbForward->setChecked(true);
    auto* direction = new QVBoxLayout(rgSearchDirection);
    direction->setSpacing(m.SpacingBetweenControlsInGroupBoxVert());
    direction->addWidget(rbForward);
    direction->addWidget(rbBackward);
    direction->addStretch();

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton* button : {btnOK, btnCancel})
        button->setMinimumSize(m.CommandButtonWidth(), m.CommandButtonHeight());
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* texts = new QFormLayout;
    texts->setHorizontalSpacing(m.SpacingTextLabelHorz());
    texts->setVerticalSpacing(m.SpacingRelatedControlsVert());
    texts->addRow(lblSearchText, cbSearchText);
    FTopLayout = new QVBoxLayout;
    FTopLayout->setSpacing(m.SpacingRelatedControlsVert());
    FTopLayout->addLayout(texts);

    auto* groups = new QHBoxLayout;
    groups->setSpacing(m.SpacingUnrelatedControlsHorz());
    groups->addWidget(gbSearchOptions, 1);
    groups->addWidget(rgSearchDirection, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(m.SpacingBetweenButtonsHorz());
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(m.SpacingDialogBoxMarginHorz(), m.SpacingDialogBoxMarginVert(),
                               m.SpacingDialogBoxMarginHorz(), m.SpacingDialogBoxMarginVert());
    layout->setSpacing(m.SpacingUnrelatedControlsVert());
    layout->addLayout(FTopLayout);
    layout->addLayout(groups);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool TfrmTextSearchDialog::SearchBackwards() const {
    return rbBackward->isChecked();
}
void TfrmTextSearchDialog::SetSearchBackwards(bool value) {
    (value ? rbBackward : rbForward)->setChecked(true);
}
bool TfrmTextSearchDialog::SearchCaseSensitive() const {
    return cbSearchCaseSensitive->isChecked();
}
void TfrmTextSearchDialog::SetSearchCaseSensitive(bool value) {
    cbSearchCaseSensitive->setChecked(value);
}
bool TfrmTextSearchDialog::SearchFromCursor() const {
    return cbSearchFromCursor->isChecked();
}
void TfrmTextSearchDialog::SetSearchFromCursor(bool value) {
    cbSearchFromCursor->setChecked(value);
}
bool TfrmTextSearchDialog::SearchInSelectionOnly() const {
    return cbSearchSelectedOnly->isChecked();
}
void TfrmTextSearchDialog::SetSearchInSelectionOnly(bool value) {
    cbSearchSelectedOnly->setChecked(value);
}
bool TfrmTextSearchDialog::SearchWholeWords() const {
    return cbSearchWholeWords->isChecked();
}
void TfrmTextSearchDialog::SetSearchWholeWords(bool value) {
    cbSearchWholeWords->setChecked(value);
}
bool TfrmTextSearchDialog::SearchRegularExpression() const {
    return cbRegularExpression->isChecked();
}
void TfrmTextSearchDialog::SetSearchRegularExpression(bool value) {
    cbRegularExpression->setChecked(value);
}
QString TfrmTextSearchDialog::SearchText() const {
    return cbSearchText->currentText();
}
void TfrmTextSearchDialog::SetSearchText(const QString& value) {
    cbSearchText->setEditText(value);
}

namespace {

QStringList Items(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// Sets the list and keeps the edit text.
void SetItems(QComboBox* box, const QStringList& items) {
    const QString text = box->currentText();
    box->clear();
    box->addItems(items);
    box->setEditText(text);
}

} // namespace

QString TfrmTextSearchDialog::SearchTextHistory() const {
    return ListToHistory(Items(cbSearchText));
}
void TfrmTextSearchDialog::SetSearchTextHistory(const QString& value) {
    SetItems(cbSearchText, HistoryToList(value));
}

void TfrmTextSearchDialog::PushHistory(QComboBox* box, Qt::CaseSensitivity cs) {
    const QString text = box->currentText();
    if (text.isEmpty())
        return;
    QStringList items = Items(box);
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items.at(i).compare(text, cs) == 0) {
            items.removeAt(i);
            break;
        }
    items.prepend(text);
    SetItems(box, items);
}

void TfrmTextSearchDialog::FormCloseQuery() {
    PushHistory(cbSearchText, Qt::CaseSensitive);
}

void TfrmTextSearchDialog::accept() {
    FormCloseQuery();
    QDialog::accept();
}

// --- replace ---

TfrmTextReplaceDialog::TfrmTextReplaceDialog(QWidget* parent) : TfrmTextSearchDialog(parent) {
    setObjectName(QStringLiteral("frmTextReplaceDialog"));
    setWindowTitle(QStringLiteral("Replace text"));
    lblReplaceText = new QLabel(QStringLiteral("&Replace with:"), this);
    cbReplaceText = HistoryBox("cbReplaceText", this);
    lblReplaceText->setBuddy(cbReplaceText);
    if (auto* texts = qobject_cast<QFormLayout*>(FTopLayout->itemAt(0)->layout()))
        texts->addRow(lblReplaceText, cbReplaceText);
}

QString TfrmTextReplaceDialog::ReplaceText() const {
    return cbReplaceText->currentText();
}
void TfrmTextReplaceDialog::SetReplaceText(const QString& value) {
    cbReplaceText->setEditText(value);
}
QString TfrmTextReplaceDialog::ReplaceTextHistory() const {
    return ListToHistory(Items(cbReplaceText));
}
void TfrmTextReplaceDialog::SetReplaceTextHistory(const QString& value) {
    SetItems(cbReplaceText, HistoryToList(value));
}

void TfrmTextReplaceDialog::FormCloseQuery() {
    TfrmTextSearchDialog::FormCloseQuery();
    PushHistory(cbReplaceText, Qt::CaseInsensitive);
}
