#pragma once

// The text editor window of a field's value (TfrmMemoView): the value as text, Load, Save,
// Clear, word wrap, OK and Cancel; one file dropped on a writable editor is loaded.
// Only a change the user made is stored, with the value's own line breaks and, for bytes that
// are not UTF-8, byte for byte.

#include "platform/widgets/DBControls.h"

#include <QDialog>

class IPrompter;
class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class TField;
class TFileDropTarget;

class TfrmMemoView : public QDialog {
    Q_OBJECT
public:
    TfrmMemoView(IPrompter& prompter, QWidget* parent = nullptr);

    // Creates, runs and frees the window for the field (nothing for a null field).
    static void EditText(TField* field, bool readOnly, IPrompter& prompter);
    // The word-wrap state the next window starts with (off at first).
    static bool WordWrap;

    // The creation and destruction handlers the placement hooks call (nothing to do here).
    void FormCreate() {}
    void FormDestroy() {}

    void Open(TField* field, bool readOnly);
    // Stores the edited text when the user changed it (OK does this before closing).
    void ApplyToField();
    bool ReadOnly() const { return FReadOnly; }

    QWidget* pnlRight;
    QPushButton* btnLoad;
    QPushButton* btnSave;
    QPushButton* btnClear;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QCheckBox* cbWordWrap;
    QPlainTextEdit* mmoData;
    TFileDropTarget* ddFile;

    void btnLoadClick();
    void btnSaveClick();
    void btnClearClick();
    void LoadFile(const QString& fileName);

public:
    void accept() override;
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ApplyWordWrap(bool on);

    IPrompter& FPrompter;
    TField* FField = nullptr;
    bool FReadOnly = false;
    TFieldEditText FOriginal;
};
