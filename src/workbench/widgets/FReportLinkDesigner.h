#pragma once

// The options of a report link ("Report Designer"): the title printed on every page, the
// page's orientation and margins, page numbers and, for grids, the column captions and the
// lines around the cells. The caller loads a link's options, runs the dialog and takes them
// back after OK.

#include "workbench/widgets/UPrinting.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QLineEdit;

class TfrmReportLinkDesigner : public QDialog {
    Q_OBJECT
public:
    explicit TfrmReportLinkDesigner(QWidget* parent = nullptr);

    // The options shown; the grid's own options only for a grid link.
    void SetOptions(TReportLinkKind kind, const TReportLinkOptions& options);
    TReportLinkOptions Options() const;

    QLineEdit* edTitle;
    QComboBox* cbOrientation;
    QDoubleSpinBox* seLeft;
    QDoubleSpinBox* seTop;
    QDoubleSpinBox* seRight;
    QDoubleSpinBox* seBottom;
    QCheckBox* chkPageNumbers;
    QCheckBox* chkColumnHeaders;
    QCheckBox* chkGridLines;
    QDialogButtonBox* Buttons;
};
