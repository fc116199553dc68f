#include "workbench/widgets/FGenericComboInput.h"

#include <QComboBox>
#include <QLabel>

TfrmGenericComboInput::TfrmGenericComboInput(QWidget* parent) : TInputDialog(parent) {
    setObjectName(QStringLiteral("frmGenericComboInput"));
    setWindowTitle(QStringLiteral("Title"));
    lblPrompt = new QLabel(QStringLiteral("Prompt:"), pnlTop);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    cbValues = new QComboBox(pnlTop);
    cbValues->setObjectName(QStringLiteral("cbValues"));
    SetContents(lblPrompt, cbValues, Qt::Vertical);
    resize(360, 0);
}
