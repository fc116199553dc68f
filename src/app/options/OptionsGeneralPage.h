/*
 * Declares the General page: getter and setter pairs for the encoding, start-up, toolbar, editor
 * and confirmation settings, each backed directly by one widget, with the widgets themselves as
 * public members.
 */
#pragma once

// The options dialog's "General" page: encoding, start-up, toolbars, editors and
// confirmations.

#include <QWidget>

class QCheckBox;
class QRadioButton;
class QSpinBox;

class TOptionsGeneralPage : public QWidget {
public:
    explicit TOptionsGeneralPage(QWidget* parent = nullptr);

    // UnicodeEncoding folds the rbUnicode and rbAnsi pair into one flag, where true means
    // rbUnicode.
    bool UnicodeEncoding() const;
    void SetUnicodeEncoding(bool value);
    bool SingleInstance() const;
    void SetSingleInstance(bool value);
    bool RememberOpenDatabases() const;
    void SetRememberOpenDatabases(bool value);
    bool RememberEncryptionKeys() const;
    void SetRememberEncryptionKeys(bool value);
    bool UseLargeIcons() const;
    void SetUseLargeIcons(bool value);
    bool EditorWordWrap() const;
    void SetEditorWordWrap(bool value);
    int EditorTabWidth() const;
    void SetEditorTabWidth(int value);
    bool ConfirmCopyPasteProperties() const;
    void SetConfirmCopyPasteProperties(bool value);
    bool ConfirmCopyPasteObjects() const;
    void SetConfirmCopyPasteObjects(bool value);
    bool ConfirmDragDropObjects() const;
    void SetConfirmDragDropObjects(bool value);

    // The constructor creates these and they stay public, so code outside the page can reach each
    // widget by member as well as by object name.
    QRadioButton* rbUnicode;
    QRadioButton* rbAnsi;
    QCheckBox *cbSingleInstance, *cbRememberOpenDatabases, *cbRememberEncryptionKeys;
    QCheckBox* cbUseLargeIcons;
    QCheckBox* cbWordWrap;
    QSpinBox* seTabWidth;
    QCheckBox *cbConfirmCopyPasteProperties, *cbConfirmCopyPasteObjects, *cbConfirmDragDrop;
};
