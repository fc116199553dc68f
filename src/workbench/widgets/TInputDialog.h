#pragma once

// The frame the one-value prompts share: a top panel for the prompt and the value control,
// a bottom panel with OK and Cancel, all laid out by the dialog metrics when shown.

#include <QDialog>

class QLabel;
class QPushButton;
class QWidget;
class TDialogMetrics;

class TInputDialog : public QDialog {
    Q_OBJECT
public:
    QWidget* pnlTop;
    QWidget* pnlBottom;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    explicit TInputDialog(QWidget* parent);
    // Puts the label and the value control into the top panel (below each other, or side by
    // side) and makes the control the one that takes the focus.
    void SetContents(QLabel* label, QWidget* valueControl, Qt::Orientation orientation);
    // The bottom panel's height under the metrics.
    virtual int BottomPanelHeight(const TDialogMetrics& m) const;
    // The top panel's height; 0 leaves it to the layout.
    virtual int TopPanelHeight(const TDialogMetrics&) const { return 0; }
    // Takes the main form's font and applies the metrics before the layout first runs.
    void setVisible(bool visible) override;
    // Puts the focus on the value control.
    void showEvent(QShowEvent* event) override;

private:
    void ApplyMetrics();

    QWidget* FValueControl = nullptr;
};
