#pragma once

// The hex editor window of a field's value (TfrmBlobView): the bytes as the hex editor shows
// them, Load, Save, Clear, OK and Cancel; one file dropped on a writable editor is loaded.

#include "workbench/widgets/FValueView.h"

class QScrollBar;
class THexEditor;

class TfrmBlobView : public TfrmValueView {
    Q_OBJECT
public:
    TfrmBlobView(IPrompter& prompter, QWidget* parent = nullptr);

    // Creates, runs and frees the window for the field (nothing for a null field).
    static void EditBlob(TField* field, bool readOnly, IPrompter& prompter);

    // Writes the edited bytes into the field when they differ from those shown (OK does this
    // before closing; an error keeps the window open).
    void ApplyToField() override;

    // Syncs the scroll bar with the editor's rows.
    void UpdateScrollBar();

    QWidget* pnlEditor;
    THexEditor* heEditor;
    QScrollBar* sbVertical;

    void btnLoadClick() override;
    void btnSaveClick() override;
    void btnClearClick() override;
    void LoadFile(const QString& fileName) override;

protected:
    // Raises "Could not load data for field ..." when the value cannot be loaded.
    void ShowValue() override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // The bytes the field's value is shown as, and how to write bytes back.
    QByteArray FieldBytes() const;
    void StoreBytes(const QByteArray& bytes);

    QByteArray FShown;
};
