#pragma once

// The long-message window: a title and a read-only memo, for texts too long for a message box.

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

class TfrmMemoMessage : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMemoMessage(QWidget* parent = nullptr);

    QLabel* lblTitle;
    QPlainTextEdit* mmoMessage;
    QWidget* pnlBottom;
    QPushButton* btnClose;

protected:
    // Takes the main form's font and lays the controls out by the dialog metrics before the
    // layout first runs.
    void setVisible(bool visible) override;
};

// Shows the window modally with the caption, the title label and the message.
void ShowMemoMessage(const QString& caption, const QString& title, const QString& message);
