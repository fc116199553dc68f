#pragma once

// The encoding picker for new database files.

#include "workbench/widgets/TInputDialog.h"

class QComboBox;
class QLabel;

class TfrmSelectEncoding : public TInputDialog {
    Q_OBJECT
public:
    explicit TfrmSelectEncoding(QWidget* parent = nullptr);

    QLabel* lblEncoding;
    // "UTF-8", "UTF-16", "UTF-16le", "UTF-16be"
    QComboBox* cbEncoding;

protected:
    // A command button plus the OK button's margins above and below; the top panel alike.
    int BottomPanelHeight(const TDialogMetrics& m) const override;
    int TopPanelHeight(const TDialogMetrics& m) const override { return BottomPanelHeight(m); }
};
