/*
 * Builds the General page's widgets, groups them under Encoding, Startup, Toolbars, Editors and
 * Confirmations, and exposes each setting as a getter and setter pair. The page keeps no copy of
 * its own: every getter reads its widget's current state and every setter writes it. So the values
 * read when the dialog closes are whatever the user left checked or typed.
 */
#include "app/options/OptionsGeneralPage.h"

#include "app/options/OptionsControls.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

TOptionsGeneralPage::TOptionsGeneralPage(QWidget* parent) : QWidget(parent) {
    rbUnicode = new QRadioButton(QStringLiteral("Unicode (UTF-8, UTF-16)"));
    rbUnicode->setObjectName(QStringLiteral("rbUnicode"));
    rbAnsi = new QRadioButton(QStringLiteral("Default ANSI code page"));
    rbAnsi->setObjectName(QStringLiteral("rbAnsi"));
    // Each check box is made by OptionCheck from its caption and its object name.
    cbSingleInstance =
        OptionCheck(QStringLiteral("Application is single instance"), "cbSingleInstance");
    cbRememberOpenDatabases =
        OptionCheck(QStringLiteral("Remember open databases"), "cbRememberOpenDatabases");
    cbRememberEncryptionKeys =
        OptionCheck(QStringLiteral("Remember encryption keys"), "cbRememberEncryptionKeys");
    cbUseLargeIcons = OptionCheck(QStringLiteral("Use large icons"), "cbUseLargeIcons");
    cbWordWrap = OptionCheck(QStringLiteral("Word wrap"), "cbWordWrap");
    seTabWidth = new QSpinBox;
    seTabWidth->setObjectName(QStringLiteral("seTabWidth"));
    // The spin box clamps values outside 1 to 32, so SetEditorTabWidth(0) shows 1 and
    // SetEditorTabWidth(40) shows 32.
    seTabWidth->setRange(1, 32);
    cbConfirmCopyPasteProperties =
        OptionCheck(QStringLiteral("Copy/Paste fields, indexes, constraints, triggers"),
                    "cbConfirmCopyPasteProperties");
    cbConfirmCopyPasteObjects = OptionCheck(QStringLiteral("Copy/Paste objects between databases"),
                                            "cbConfirmCopyPasteObjects");
    cbConfirmDragDrop =
        OptionCheck(QStringLiteral("Drag and Drop objects between databases"), "cbConfirmDragDrop");

    // Wraps the label and the spin box in one widget so the Editors group can take the row as a
    // single entry after cbWordWrap; the stretch keeps both at the left.
    auto* tabWidth = new QWidget;
    auto* tabLayout = new QHBoxLayout(tabWidth);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    auto* tabLabel = new QLabel(QStringLiteral("Tab width:"));
    tabLabel->setBuddy(seTabWidth);
    tabLayout->addWidget(tabLabel);
    tabLayout->addWidget(seTabWidth);
    tabLayout->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(OptionGroup(QStringLiteral("Encoding"), {rbUnicode, rbAnsi}));
    layout->addWidget(
        OptionGroup(QStringLiteral("Startup"),
                    {cbSingleInstance, cbRememberOpenDatabases, cbRememberEncryptionKeys}));
    layout->addWidget(OptionGroup(QStringLiteral("Toolbars"), {cbUseLargeIcons}));
    layout->addWidget(OptionGroup(QStringLiteral("Editors"), {cbWordWrap, tabWidth}));
    layout->addWidget(
        OptionGroup(QStringLiteral("Confirmations"),
                    {cbConfirmCopyPasteProperties, cbConfirmCopyPasteObjects, cbConfirmDragDrop}));
    // The final stretch takes the spare height, which keeps the groups packed at the top of the
    // page.
    layout->addStretch();
}

// Reports Unicode only when rbUnicode is checked; before any setter runs neither button is
// checked, so this reads false, the ANSI choice.
bool TOptionsGeneralPage::UnicodeEncoding() const {
    return rbUnicode->isChecked();
}
// Checks one of the two buttons and never unchecks the other itself; clearing the other is left to
// the buttons' exclusivity.
void TOptionsGeneralPage::SetUnicodeEncoding(bool value) {
    (value ? rbUnicode : rbAnsi)->setChecked(true);
}
// The check-box accessors below each mirror one widget's isChecked and setChecked and have no
// other effect.
bool TOptionsGeneralPage::SingleInstance() const {
    return cbSingleInstance->isChecked();
}
void TOptionsGeneralPage::SetSingleInstance(bool value) {
    cbSingleInstance->setChecked(value);
}
bool TOptionsGeneralPage::RememberOpenDatabases() const {
    return cbRememberOpenDatabases->isChecked();
}
void TOptionsGeneralPage::SetRememberOpenDatabases(bool value) {
    cbRememberOpenDatabases->setChecked(value);
}
bool TOptionsGeneralPage::RememberEncryptionKeys() const {
    return cbRememberEncryptionKeys->isChecked();
}
void TOptionsGeneralPage::SetRememberEncryptionKeys(bool value) {
    cbRememberEncryptionKeys->setChecked(value);
}
bool TOptionsGeneralPage::UseLargeIcons() const {
    return cbUseLargeIcons->isChecked();
}
void TOptionsGeneralPage::SetUseLargeIcons(bool value) {
    cbUseLargeIcons->setChecked(value);
}
bool TOptionsGeneralPage::EditorWordWrap() const {
    return cbWordWrap->isChecked();
}
void TOptionsGeneralPage::SetEditorWordWrap(bool value) {
    cbWordWrap->setChecked(value);
}
// Reads the spin box's value, which the spin box keeps within 1 to 32.
int TOptionsGeneralPage::EditorTabWidth() const {
    return seTabWidth->value();
}
void TOptionsGeneralPage::SetEditorTabWidth(int value) {
    seTabWidth->setValue(value);
}
bool TOptionsGeneralPage::ConfirmCopyPasteProperties() const {
    return cbConfirmCopyPasteProperties->isChecked();
}
void TOptionsGeneralPage::SetConfirmCopyPasteProperties(bool value) {
    cbConfirmCopyPasteProperties->setChecked(value);
}
bool TOptionsGeneralPage::ConfirmCopyPasteObjects() const {
    return cbConfirmCopyPasteObjects->isChecked();
}
void TOptionsGeneralPage::SetConfirmCopyPasteObjects(bool value) {
    cbConfirmCopyPasteObjects->setChecked(value);
}
bool TOptionsGeneralPage::ConfirmDragDropObjects() const {
    return cbConfirmDragDrop->isChecked();
}
void TOptionsGeneralPage::SetConfirmDragDropObjects(bool value) {
    cbConfirmDragDrop->setChecked(value);
}
