#pragma once

// The prompter of a run that has no one to ask (a script host without a window, a
// command-line tool): every question is answered as if its dialog were closed, so the caller
// takes its "cancelled" path instead of waiting for an answer that cannot come.

#include "workbench/Prompter.h"

class TUnattendedPrompter : public IPrompter {
public:
    // mrOk for a box with OK alone, mrCancel otherwise (the answer of closing it).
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
};

// One shared instance: it holds no state.
IPrompter& UnattendedPrompter();
