/*
 * Builds the Updates page as a "Never" radio button and an "Every N days" row whose spin box takes
 * 1 to 365, and maps the checked button to cuNever or cuLimit. The getters and setters read and
 * write the widgets directly, so the page keeps no state of its own beyond them.
 */
#include "app/options/OptionsUpdatesPage.h"

#include "app/options/OptionsControls.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

TOptionsUpdatesPage::TOptionsUpdatesPage(QWidget* parent) : QWidget(parent) {
    rbNever = new QRadioButton(QStringLiteral("Never"));
    rbNever->setObjectName(QStringLiteral("rbNever"));
    rbEvery = new QRadioButton(QStringLiteral("Every"));
    rbEvery->setObjectName(QStringLiteral("rbEvery"));
    seDays = new QSpinBox;
    seDays->setObjectName(QStringLiteral("seDays"));
    seDays->setRange(1, 365);
    auto* every = new QWidget;
    auto* everyLayout = new QHBoxLayout(every);
    everyLayout->setContentsMargins(0, 0, 0, 0);
    everyLayout->addWidget(rbEvery);
    everyLayout->addWidget(seDays);
    everyLayout->addWidget(new QLabel(QStringLiteral("days")));
    everyLayout->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(OptionGroup(QStringLiteral("Check for updates"), {rbNever, every}));
    layout->addStretch();
    // The days apply only to a check every so many days.
    connect(rbEvery, &QRadioButton::toggled, seDays, &QSpinBox::setEnabled);
    // The toggled signal fires only on a later change, so the spin box's starting enabled state is
    // taken here from the current check.
    seDays->setEnabled(rbEvery->isChecked());
}

int TOptionsUpdatesPage::CheckUpdatesOption() const {
    return rbEvery->isChecked() ? cuLimit : cuNever;
}
// Any value other than cuLimit, including one outside the enum, checks "Never".
void TOptionsUpdatesPage::SetCheckUpdatesOption(int value) {
    (value == cuLimit ? rbEvery : rbNever)->setChecked(true);
}
int TOptionsUpdatesPage::CheckUpdatesDays() const {
    return seDays->value();
}
void TOptionsUpdatesPage::SetCheckUpdatesDays(int value) {
    // QSpinBox clamps a value outside 1..365 to the nearest bound, so 0 is stored as 1 and 400 as
    // 365.
    seDays->setValue(value);
}
