#pragma once

// The question asked before something would end an open transaction: commit it, roll it back,
// or cancel what was about to happen.

#include "workbench/Prompter.h"

#include <QDialog>

class QLabel;
class QPushButton;

class TfrmTransactionPrompt : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTransactionPrompt(QWidget* parent = nullptr);

    // "There is an active transaction on the database <alias>." and the question below it.
    void SetAlias(const QString& alias);
    // Places the controls by the dialog metrics (done when shown): the label on top, centred,
    // the buttons at the right below it; a label wider than the buttons widens the dialog.
    void LayoutControls();

    QLabel* lblTransactionActive;
    QPushButton* btnCommit;
    QPushButton* btnRollback;
    QPushButton* btnCancel;
    // tcCancel from showing on: only Commit and Rollback change it, so Escape, Cancel and
    // closing the window all answer tcCancel.
    TTransactionChoice Answer = tcNone;

protected:
    // Showing sets Answer to tcCancel and lays the controls out.
    void setVisible(bool visible) override;
};
