#include "workbench/widgets/FGenericTextInput.h"

#include <QLabel>
#include <QLineEdit>

TfrmGenericTextInput::TfrmGenericTextInput(QWidget* parent) : TInputDialog(parent) {
    setObjectName(QStringLiteral("frmGenericTextInput"));
    setWindowTitle(QStringLiteral("Title"));
    lblPrompt = new QLabel(QStringLiteral("Prompt:"), pnlTop);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    edValue = new QLineEdit(pnlTop);
    edValue->setObjectName(QStringLiteral("edValue"));
    SetContents(lblPrompt, edValue, Qt::Vertical);
    resize(360, 0);
}
