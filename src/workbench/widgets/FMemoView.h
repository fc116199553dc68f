#pragma once

// The text editor window of a field's value (TfrmMemoView): the value as text, Load, Save,
// Clear, word wrap, OK and Cancel; one file dropped on a writable editor is loaded.
// Only a change the user made is stored, with the value's own line breaks and, for bytes that
// are not UTF-8, byte for byte.

#include "platform/widgets/DBControls.h"
#include "workbench/widgets/FValueView.h"

class QCheckBox;
class QPlainTextEdit;

class TfrmMemoView : public TfrmValueView {
    Q_OBJECT
public:
    TfrmMemoView(IPrompter& prompter, QWidget* parent = nullptr);

    // Creates, runs and frees the window for the field (nothing for a null field).
    static void EditText(TField* field, bool readOnly, IPrompter& prompter);
    // The word-wrap state the next window starts with (off at first).
    static bool WordWrap;

    // Stores the edited text when the user changed it (OK does this before closing).
    void ApplyToField() override;

    QCheckBox* cbWordWrap;
    QPlainTextEdit* mmoData;

    void btnLoadClick() override;
    void btnSaveClick() override;
    void btnClearClick() override;
    void LoadFile(const QString& fileName) override;

    void done(int result) override;

protected:
    void ShowValue() override;
    void showEvent(QShowEvent* event) override;

private:
    void ApplyWordWrap(bool on);

    TFieldEditText FOriginal;
};
