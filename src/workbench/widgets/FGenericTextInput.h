#pragma once

// The one-value text prompt: the caller sets caption, prompt and value, shows it modally and
// reads the value back after OK.

#include "workbench/widgets/TInputDialog.h"

class QLabel;
class QLineEdit;

class TfrmGenericTextInput : public TInputDialog {
    Q_OBJECT
public:
    explicit TfrmGenericTextInput(QWidget* parent = nullptr);

    QLabel* lblPrompt;
    QLineEdit* edValue;
};
