#pragma once

// Every question the program asks the user goes through an IPrompter: message boxes, the
// one-value prompts, the transaction prompt, the encoding picker, the long-message window
// and the file dialogs. The program uses TQtPrompter (workbench/widgets/QtPrompter.h); tests
// script the answers with TScriptedPrompter; a run without a window answers every question as
// cancelled (TUnattendedPrompter).

#include <QString>
#include <QStringList>

// The answer to the transaction prompt.
enum TTransactionChoice { tcNone, tcCommit, tcRollback, tcCancel };

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn : unsigned {
    mbNone = 0,
    mbYes = 0x1,
    mbNo = 0x2,
    mbOK = 0x4,
    mbCancel = 0x8,
    mbAbort = 0x10,
    mbRetry = 0x20,
    mbIgnore = 0x40,
    mbAll = 0x80,
    mbNoToAll = 0x100,
    mbYesToAll = 0x200,
    mbClose = 0x400,
};
using TMsgDlgButtons = unsigned; // TMsgDlgBtn flags

enum TModalResult {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrClose = 8,
    mrAll = 12,
    mrNoToAll = 13,
    mrYesToAll = 14,
};

// A file dialog's settings. Filters are in Qt's form: "SQL files (*.sql);;All files (*)".
struct TFileDialogOptions {
    QString Caption;
    QString Directory;
    QString FileName;
    QString Filter;
    QString DefaultSuffix;       // without the dot
    bool OverwritePrompt = true; // save dialogs
};

class IPrompter {
public:
    virtual ~IPrompter() = default;

    // The answer of the button chosen; closing the box without one answers mrCancel (mrOk
    // for a box with OK alone). defaultButton mbNone: the first of the buttons.
    virtual TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                    TMsgDlgBtn defaultButton = mbNone) = 0;
    // A message with an OK button.
    void ShowMessage(const QString& text) { MessageDlg(text, mtInformation, mbOK); }
    // The text prompt: true and the entered value after OK; the value is unchanged otherwise.
    virtual bool InputText(const QString& caption, const QString& prompt, QString& value) = 0;
    // The choice prompt over the items, starting at value.
    virtual bool InputCombo(const QString& caption, const QString& prompt, const QStringList& items,
                            QString& value) = 0;
    // tcCommit, tcRollback, or tcCancel for every other way of closing.
    virtual TTransactionChoice TransactionPrompt(const QString& alias) = 0;
    // The database key prompt (the entry starts empty and is masked); with confirm the key is
    // typed twice. True and the entered key after OK; the key is unchanged otherwise.
    virtual bool KeyInputQuery(const QString& caption, QString& key, bool confirm) = 0;
    // The encoding picker ("UTF-8", "UTF-16", "UTF-16le", "UTF-16be"), starting at encoding.
    virtual bool SelectEncoding(const QString& caption, QString& encoding) = 0;
    // The long-message window.
    virtual void MemoMessage(const QString& caption, const QString& title,
                             const QString& message) = 0;
    // The chosen file or files; empty when cancelled.
    virtual QString OpenFileName(const TFileDialogOptions& options) = 0;
    virtual QStringList OpenFileNames(const TFileDialogOptions& options) = 0;
    virtual QString SaveFileName(const TFileDialogOptions& options) = 0;
    virtual QString ExistingDirectory(const QString& caption, const QString& directory) = 0;
    // The system's short sound for "nothing found".
    virtual void Beep() = 0;
};
