/*
 * Builds the completion options page and exposes each control's value through a getter and setter
 * pair. The delay slider runs over the TCodeCompletionDelay values, with a caption under each
 * tick. UpdateEnabled runs once at construction and on every toggle of the three check boxes, and
 * greys out each control whose switch is off. The templates memo holds LF lines, and the getter
 * and setter convert to and from CR LF. Reset asks before loading the default templates.
 */
#include "app/options/OptionsCodeCompletionPage.h"

#include "app/options/OptionsControls.h"
#include "workbench/Prompter.h"
#include "workbench/widgets/CodeTemplates.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

TOptionsCodeCompletionPage::TOptionsCodeCompletionPage(IPrompter& prompter, QWidget* parent)
    : QWidget(parent), FPrompter(prompter) {
    cbCodeCompletion = OptionCheck(QStringLiteral("Enabled"), "cbCodeCompletion");
    cbAutoInvoke = OptionCheck(QStringLiteral("Auto-invoke"), "cbAutoInvoke");
    tbDelay = new QSlider(Qt::Horizontal);
    tbDelay->setObjectName(QStringLiteral("tbDelay"));
    // The range ccdNone to ccdHigh with a page step of 1 gives four positions, one per caption
    // below.
    tbDelay->setRange(ccdNone, ccdHigh);
    tbDelay->setPageStep(1);
    tbDelay->setTickPosition(QSlider::TicksBelow);
    cbTemplateCompletion = OptionCheck(QStringLiteral("Enabled"), "cbTemplateCompletion");
    mmoTemplates = new QPlainTextEdit;
    mmoTemplates->setObjectName(QStringLiteral("mmoTemplates"));
    // With wrapping off, each template line shows as one line.
    mmoTemplates->setLineWrapMode(QPlainTextEdit::NoWrap);
    btnResetTemplates = new QPushButton(QStringLiteral("Reset"));
    btnResetTemplates->setObjectName(QStringLiteral("btnResetTemplates"));
    connect(btnResetTemplates, &QPushButton::clicked, this, [this] { ResetTemplates(); });

    auto* delay = new QWidget;
    auto* delayLayout = new QGridLayout(delay);
    delayLayout->setContentsMargins(0, 0, 0, 0);
    auto* delayLabel = new QLabel(QStringLiteral("Delay:"));
    delayLabel->setBuddy(tbDelay);
    delayLayout->addWidget(delayLabel, 0, 0);
    // The slider spans columns 1 to 4 so that each of the four captions in row 1 sits under one
    // column. The first caption is aligned left and the last right, to meet the slider's ends.
    delayLayout->addWidget(tbDelay, 0, 1, 1, 4);
    const QStringList marks = {QStringLiteral("None"), QStringLiteral("Low"),
                               QStringLiteral("Medium"), QStringLiteral("High")};
    for (int i = 0; i < marks.size(); ++i)
        delayLayout->addWidget(new QLabel(marks[i]), 1, i + 1,
                               i == 0 ? Qt::AlignLeft
                                      : (i == 3 ? Qt::AlignRight : Qt::AlignCenter));
    auto* templatesLabel = new QLabel(QStringLiteral("Templates:"));
    templatesLabel->setBuddy(mmoTemplates);
    auto* templates = new QGroupBox(QStringLiteral("Code Template Completion"));
    auto* templatesLayout = new QVBoxLayout(templates);
    templatesLayout->addWidget(cbTemplateCompletion);
    templatesLayout->addWidget(templatesLabel);
    templatesLayout->addWidget(mmoTemplates, 1);
    templatesLayout->addWidget(btnResetTemplates, 0, Qt::AlignLeft);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        OptionGroup(QStringLiteral("Code Completion"), {cbCodeCompletion, cbAutoInvoke, delay}));
    layout->addWidget(templates, 1);

    // The dependent controls follow every change.
    for (QCheckBox* box : {cbCodeCompletion, cbAutoInvoke, cbTemplateCompletion})
        connect(box, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
    // Run once so the enabled state matches the boxes before any toggle.
    UpdateEnabled();
}

bool TOptionsCodeCompletionPage::EnableCodeCompletion() const {
    return cbCodeCompletion->isChecked();
}
void TOptionsCodeCompletionPage::SetEnableCodeCompletion(bool value) {
    cbCodeCompletion->setChecked(value);
}
bool TOptionsCodeCompletionPage::CodeCompletionAutoInvoke() const {
    return cbAutoInvoke->isChecked();
}
void TOptionsCodeCompletionPage::SetCodeCompletionAutoInvoke(bool value) {
    cbAutoInvoke->setChecked(value);
}
// Returns the slider position. QSlider clamps any value given to SetCodeCompletionDelay into the
// ccdNone to ccdHigh range.
int TOptionsCodeCompletionPage::CodeCompletionDelay() const {
    return tbDelay->value();
}
void TOptionsCodeCompletionPage::SetCodeCompletionDelay(int value) {
    tbDelay->setValue(value);
}
bool TOptionsCodeCompletionPage::EnableCodeTemplateCompletion() const {
    return cbTemplateCompletion->isChecked();
}
void TOptionsCodeCompletionPage::SetEnableCodeTemplateCompletion(bool value) {
    cbTemplateCompletion->setChecked(value);
}
// Every LF becomes CR LF, so text set with CR LF lines comes back the same.
QString TOptionsCodeCompletionPage::CodeTemplates() const {
    // The memo keeps its lines apart with LF; the templates with CR LF.
    return mmoTemplates->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}
// Each CR LF pair becomes LF before the text goes into the memo, and a lone CR is kept.
void TOptionsCodeCompletionPage::SetCodeTemplates(const QString& value) {
    QString text = value;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    mmoTemplates->setPlainText(text);
}

void TOptionsCodeCompletionPage::SetTemplatesFont(const QFont& font) {
    mmoTemplates->setFont(font);
}

// Only a Yes answer replaces the memo's text, and the check boxes stay as they are.
void TOptionsCodeCompletionPage::ResetTemplates() {
    if (FPrompter.MessageDlg(QStringLiteral("Reset to default templates?"), mtConfirmation,
                             mbYes | mbNo) == mrYes)
        SetCodeTemplates(DefaultCodeTemplates());
}

// The delay needs both completion and auto-invoke checked. Auto-invoke follows only the completion
// switch and keeps its own check while greyed.
void TOptionsCodeCompletionPage::UpdateEnabled() {
    cbAutoInvoke->setEnabled(cbCodeCompletion->isChecked());
    tbDelay->setEnabled(cbCodeCompletion->isChecked() && cbAutoInvoke->isChecked());
    mmoTemplates->setEnabled(cbTemplateCompletion->isChecked());
}
