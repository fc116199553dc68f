#pragma once

// The main window's data transfer command: the wizard over the open databases, starting from
// the current one and the last connection string, script folder and script file, which are
// kept afterwards; the databases are read again when the wizard started a transfer.

#include <QObject>

class IMainShell;

class TDataTransferCommands : public QObject {
public:
    explicit TDataTransferCommands(IMainShell& shell);
    ~TDataTransferCommands() override;

    void Bind();
    void Unbind();

    void acDataTransferWizardExecute();

private:
    IMainShell& FShell;
    bool FBound = false;
};
