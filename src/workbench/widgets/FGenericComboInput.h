#pragma once

// The one-value choice prompt: the caller sets caption, prompt and the list, shows it modally
// and reads the value back after OK.

#include "workbench/widgets/TInputDialog.h"

class QComboBox;
class QLabel;

class TfrmGenericComboInput : public TInputDialog {
    Q_OBJECT
public:
    explicit TfrmGenericComboInput(QWidget* parent = nullptr);

    QLabel* lblPrompt;
    QComboBox* cbValues;
};
