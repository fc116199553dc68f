#include "workbench/widgets/FReportLinkDesigner.h"

#include "workbench/widgets/UXGuide.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QDoubleSpinBox* MarginBox(QWidget* parent, const char* name) {
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(0, 100);
    box->setDecimals(1);
    box->setSuffix(QStringLiteral(" mm"));
    return box;
}
} // namespace

TfrmReportLinkDesigner::TfrmReportLinkDesigner(QWidget* parent)
    : QDialog(parent), edTitle(new QLineEdit(this)), cbOrientation(new QComboBox(this)),
      seLeft(MarginBox(this, "seLeft")), seTop(MarginBox(this, "seTop")),
      seRight(MarginBox(this, "seRight")), seBottom(MarginBox(this, "seBottom")),
      chkPageNumbers(new QCheckBox(QStringLiteral("Page &numbers"), this)),
      chkColumnHeaders(new QCheckBox(QStringLiteral("&Column headers"), this)),
      chkGridLines(new QCheckBox(QStringLiteral("&Grid lines"), this)),
      Buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
    setObjectName(QStringLiteral("frmReportLinkDesigner"));
    setWindowTitle(QStringLiteral("Report Designer"));
    edTitle->setObjectName(QStringLiteral("edTitle"));
    cbOrientation->setObjectName(QStringLiteral("cbOrientation"));
    cbOrientation->addItems({QStringLiteral("Portrait"), QStringLiteral("Landscape")});
    chkPageNumbers->setObjectName(QStringLiteral("chkPageNumbers"));
    chkColumnHeaders->setObjectName(QStringLiteral("chkColumnHeaders"));
    chkGridLines->setObjectName(QStringLiteral("chkGridLines"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Title:"), edTitle);
    form->addRow(QStringLiteral("&Orientation:"), cbOrientation);
    form->addRow(QStringLiteral("&Left margin:"), seLeft);
    form->addRow(QStringLiteral("T&op margin:"), seTop);
    form->addRow(QStringLiteral("&Right margin:"), seRight);
    form->addRow(QStringLiteral("&Bottom margin:"), seBottom);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(chkPageNumbers);
    layout->addWidget(chkColumnHeaders);
    layout->addWidget(chkGridLines);
    layout->addStretch();
    layout->addWidget(Buttons);
    // Spacing and buttons grow with the font, as in every dialog.
    SetFormFont(this);
    const TDialogMetrics m = TDialogMetrics::Current();
    layout->setContentsMargins(m.SpacingDialogBoxMarginHorz(), m.SpacingDialogBoxMarginVert(),
                               m.SpacingDialogBoxMarginHorz(), m.SpacingDialogBoxMarginVert());
    layout->setSpacing(m.SpacingRelatedControlsVert());
    form->setHorizontalSpacing(m.SpacingTextLabelHorz());
    form->setVerticalSpacing(m.SpacingRelatedControlsVert());
    for (QAbstractButton* button : Buttons->buttons())
        button->setMinimumSize(m.CommandButtonWidth(), m.CommandButtonHeight());
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TfrmReportLinkDesigner::SetOptions(TReportLinkKind kind, const TReportLinkOptions& options) {
    edTitle->setText(options.Title);
    cbOrientation->setCurrentIndex(options.Orientation == QPageLayout::Landscape ? 1 : 0);
    seLeft->setValue(options.Margins.left());
    seTop->setValue(options.Margins.top());
    seRight->setValue(options.Margins.right());
    seBottom->setValue(options.Margins.bottom());
    chkPageNumbers->setChecked(options.PageNumbers);
    chkColumnHeaders->setChecked(options.ColumnHeaders);
    chkGridLines->setChecked(options.GridLines);
    chkColumnHeaders->setVisible(kind == rlGrid);
    chkGridLines->setVisible(kind == rlGrid);
}

TReportLinkOptions TfrmReportLinkDesigner::Options() const {
    TReportLinkOptions options;
    options.Title = edTitle->text();
    options.Orientation =
        cbOrientation->currentIndex() == 1 ? QPageLayout::Landscape : QPageLayout::Portrait;
    options.Margins =
        QMarginsF(seLeft->value(), seTop->value(), seRight->value(), seBottom->value());
    options.PageNumbers = chkPageNumbers->isChecked();
    options.ColumnHeaders = chkColumnHeaders->isChecked();
    options.GridLines = chkGridLines->isChecked();
    return options;
}
