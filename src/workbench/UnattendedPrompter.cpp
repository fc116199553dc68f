#include "workbench/UnattendedPrompter.h"

TModalResult TUnattendedPrompter::MessageDlg(const QString&, TMsgDlgType, TMsgDlgButtons buttons,
                                             TMsgDlgBtn) {
    return buttons == mbOK ? mrOk : mrCancel;
}

bool TUnattendedPrompter::InputText(const QString&, const QString&, QString&) {
    return false;
}

bool TUnattendedPrompter::InputCombo(const QString&, const QString&, const QStringList&, QString&) {
    return false;
}

TTransactionChoice TUnattendedPrompter::TransactionPrompt(const QString&) {
    return tcCancel;
}

bool TUnattendedPrompter::KeyInputQuery(const QString&, QString&, bool) {
    return false;
}

bool TUnattendedPrompter::SelectEncoding(const QString&, QString&) {
    return false;
}

void TUnattendedPrompter::MemoMessage(const QString&, const QString&, const QString&) {}

QString TUnattendedPrompter::OpenFileName(const TFileDialogOptions&) {
    return QString();
}

QStringList TUnattendedPrompter::OpenFileNames(const TFileDialogOptions&) {
    return QStringList();
}

QString TUnattendedPrompter::SaveFileName(const TFileDialogOptions&) {
    return QString();
}

QString TUnattendedPrompter::ExistingDirectory(const QString&, const QString&) {
    return QString();
}

void TUnattendedPrompter::Beep() {}

IPrompter& UnattendedPrompter() {
    static TUnattendedPrompter prompter;
    return prompter;
}
