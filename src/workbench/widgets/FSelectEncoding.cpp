#include "workbench/widgets/FSelectEncoding.h"

#include "workbench/widgets/UXGuide.h"

#include <QComboBox>
#include <QLabel>

TfrmSelectEncoding::TfrmSelectEncoding(QWidget* parent) : TInputDialog(parent) {
    setObjectName(QStringLiteral("frmSelectEncoding"));
    setWindowTitle(QStringLiteral("Select Encoding"));
    lblEncoding = new QLabel(QStringLiteral("Encoding:"), pnlTop);
    lblEncoding->setObjectName(QStringLiteral("lblEncoding"));
    cbEncoding = new QComboBox(pnlTop);
    cbEncoding->setObjectName(QStringLiteral("cbEncoding"));
    cbEncoding->addItems({QStringLiteral("UTF-8"), QStringLiteral("UTF-16"),
                          QStringLiteral("UTF-16le"), QStringLiteral("UTF-16be")});
    SetContents(lblEncoding, cbEncoding, Qt::Horizontal);
    resize(320, 0);
}

int TfrmSelectEncoding::BottomPanelHeight(const TDialogMetrics& m) const {
    return m.CommandButtonHeight() + 2 * m.SpacingDialogBoxMarginVert();
}
