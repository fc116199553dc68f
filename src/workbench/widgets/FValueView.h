#pragma once

// What the value windows of a field share (the hex, text and image editors): the editor beside
// a column of buttons with Load and Save on top, Clear, OK and Cancel; opening on a field,
// read-only when the field or the caller says so; a dropped file loaded like Load; and OK
// storing the edited value before the window closes.

#include <QDialog>

#include <QList>

class IPrompter;
class QMargins;
class QPushButton;
class QVBoxLayout;
class TDialogMetrics;
class TField;
class TFileDropTarget;

class TfrmValueView : public QDialog {
    Q_OBJECT
public:
    // The creation and destruction handlers the placement hooks call (nothing to do here).
    void FormCreate() {}
    void FormDestroy() {}

    // Shows the field's value; a read-only window offers no Load, Clear or dropping of files.
    void Open(TField* field, bool readOnly);
    // Stores the edited value in the field when the user changed it (OK does this before
    // closing; an error keeps the window open).
    virtual void ApplyToField() = 0;
    bool ReadOnly() const { return FReadOnly; }

    QWidget* pnlRight = nullptr;
    QPushButton* btnLoad = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnClear = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    TFileDropTarget* ddFile = nullptr;

    virtual void btnLoadClick() = 0;
    virtual void btnSaveClick() = 0;
    virtual void btnClearClick() = 0;
    virtual void LoadFile(const QString& fileName) = 0;

    void accept() override;

protected:
    TfrmValueView(IPrompter& prompter, QWidget* parent);

    // Fills in the field's value with FField and FReadOnly set; the editor follows FReadOnly.
    virtual void ShowValue() = 0;

    // The column of buttons, built after the editor so that the focus passes from the editor
    // to the buttons: StartButtons makes it with Load and Save, AddButton appends a button of
    // the viewer's own (its handler is the viewer's to connect), AddClearButton appends Clear,
    // and EndButtons OK (the default button) and Cancel, with the column's free room above OK
    // or below Cancel.
    void StartButtons();
    QPushButton* AddButton(const char* caption);
    void AddClearButton();
    enum class TFreeRoom { AboveOK, BelowCancel };
    void EndButtons(TFreeRoom room);
    // Loads a file dropped on the target like Load.
    void AcceptDroppedFiles(QWidget* target);
    // Every button of the column at the command-button size, the column's margins and the
    // spacing between buttons (done when the window shows).
    void SizeButtons(const TDialogMetrics& metrics, const QMargins& margins);

    IPrompter& FPrompter;
    TField* FField = nullptr;
    bool FReadOnly = false;

private:
    QVBoxLayout* FButtons = nullptr;
    QList<QPushButton*> FColumn;
};
