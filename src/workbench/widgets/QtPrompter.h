#pragma once

// The questions of IPrompter asked with Qt's dialogs and the small dialogs of the workbench.

#include "workbench/Prompter.h"

class QWidget;

// The prompts as Qt dialogs, owned by the given window (the main form when none is given).
class TQtPrompter : public IPrompter {
public:
    explicit TQtPrompter(QWidget* parent = nullptr) : FParent(parent) {}

    TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                            TMsgDlgBtn defaultButton = mbNone) override;
    bool InputText(const QString& caption, const QString& prompt, QString& value) override;
    bool InputCombo(const QString& caption, const QString& prompt, const QStringList& items,
                    QString& value) override;
    TTransactionChoice TransactionPrompt(const QString& alias) override;
    bool KeyInputQuery(const QString& caption, QString& key, bool confirm) override;
    bool SelectEncoding(const QString& caption, QString& encoding) override;
    void MemoMessage(const QString& caption, const QString& title, const QString& message) override;
    QString OpenFileName(const TFileDialogOptions& options) override;
    QStringList OpenFileNames(const TFileDialogOptions& options) override;
    QString SaveFileName(const TFileDialogOptions& options) override;
    QString ExistingDirectory(const QString& caption, const QString& directory) override;
    void Beep() override;

private:
    QWidget* Parent() const;

    QWidget* FParent;
};
