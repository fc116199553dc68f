#pragma once

// The hex editor window of a field's value (TfrmBlobView): the bytes as the hex editor shows
// them, Load, Save, Clear, OK and Cancel; one file dropped on a writable editor is loaded.

#include <QDialog>

class IPrompter;
class QPushButton;
class QScrollBar;
class TField;
class THexEditor;
class TFileDropTarget;

class TfrmBlobView : public QDialog {
    Q_OBJECT
public:
    TfrmBlobView(IPrompter& prompter, QWidget* parent = nullptr);

    // Creates, runs and frees the window for the field (nothing for a null field).
    static void EditBlob(TField* field, bool readOnly, IPrompter& prompter);

    // Shows the field's value; raises "Could not load data for field ..." when it cannot be
    // loaded.
    // The creation and destruction handlers the placement hooks call (nothing to do here).
    void FormCreate() {}
    void FormDestroy() {}

    void Open(TField* field, bool readOnly);
    // Writes the edited bytes into the field when they differ from those shown (OK does this
    // before closing; an error keeps the window open).
    void ApplyToField();
    bool ReadOnly() const { return FReadOnly; }

    // Syncs the scroll bar with the editor's rows.
    void UpdateScrollBar();

    QWidget* pnlRight;
    QPushButton* btnLoad;
    QPushButton* btnSave;
    QPushButton* btnClear;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QWidget* pnlEditor;
    THexEditor* heEditor;
    QScrollBar* sbVertical;
    TFileDropTarget* ddFile;

    void btnLoadClick();
    void btnSaveClick();
    void btnClearClick();
    void LoadFile(const QString& fileName);

public:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // The bytes the field's value is shown as, and how to write bytes back.
    QByteArray FieldBytes() const;
    void StoreBytes(const QByteArray& bytes);

    IPrompter& FPrompter;
    TField* FField = nullptr;
    bool FReadOnly = false;
    QByteArray FShown;
};
