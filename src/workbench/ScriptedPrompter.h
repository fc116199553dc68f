#pragma once

// A prompter that answers from a script, for tests: each question takes the next scripted
// answer, which must be of the question's kind. Every question is recorded. A question that
// finds no answer of its kind is answered as cancelled and counted as unanswered.

#include "workbench/Prompter.h"

#include <QList>

#include <deque>
#include <optional>

class TScriptedPrompter : public IPrompter {
public:
    enum class TKind {
        Message,
        Text,
        Combo,
        Transaction,
        Key,
        Encoding,
        Memo,
        OpenFile,
        OpenFiles,
        SaveFile,
        Directory,
        Beep
    };
    struct TCall {
        TKind Kind = TKind::Message;
        QString Caption;
        QString Text;  // message, prompt, alias, title...
        QString Value; // the value the question started with
        QStringList Items;
        TMsgDlgType MessageType = mtCustom;
        TMsgDlgButtons Buttons = mbNone;
    };

    // --- the script, answered in this order ---
    void AnswerMessage(TModalResult result);
    // A value enters it and presses OK; none presses Cancel.
    void AnswerText(std::optional<QString> value);
    void AnswerCombo(std::optional<QString> value);
    void AnswerTransaction(TTransactionChoice choice);
    // A key enters it and presses OK; none presses Cancel.
    void AnswerKey(std::optional<QString> key);
    void AnswerEncoding(std::optional<QString> encoding);
    // An empty name cancels.
    void AnswerOpenFile(const QString& fileName);
    void AnswerOpenFiles(const QStringList& fileNames);
    void AnswerSaveFile(const QString& fileName);
    void AnswerDirectory(const QString& directory);

    const QList<TCall>& Calls() const { return FCalls; }
    int Unanswered() const { return FUnanswered; }
    int PendingAnswers() const { return int(FAnswers.size()); }

    TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                            TMsgDlgBtn defaultButton = mbNone) override;
    bool InputText(const QString& caption, const QString& prompt, QString& value) override;
    bool InputCombo(const QString& caption, const QString& prompt, const QStringList& items,
                    QString& value) override;
    TTransactionChoice TransactionPrompt(const QString& alias) override;
    // Records the caption, and "confirm" as the text when the key is asked twice.
    bool KeyInputQuery(const QString& caption, QString& key, bool confirm) override;
    bool SelectEncoding(const QString& caption, QString& encoding) override;
    void MemoMessage(const QString& caption, const QString& title, const QString& message) override;
    QString OpenFileName(const TFileDialogOptions& options) override;
    QStringList OpenFileNames(const TFileDialogOptions& options) override;
    QString SaveFileName(const TFileDialogOptions& options) override;
    QString ExistingDirectory(const QString& caption, const QString& directory) override;
    // Recorded only: a beep needs no answer.
    void Beep() override;

private:
    struct TAnswer {
        TKind Kind = TKind::Message;
        bool Accepted = true;
        QStringList Values;
        TModalResult Result = mrNone;
        TTransactionChoice Choice = tcNone;
    };
    static TAnswer Answer(TKind kind, bool accepted, const QStringList& values);
    static TCall Call(TKind kind, const QString& caption, const QString& text, const QString& value,
                      const QStringList& items = QStringList());
    // The next answer when it is of the kind; none (and one more unanswered) otherwise.
    std::optional<TAnswer> Take(TKind kind);
    void Record(TCall call) { FCalls << std::move(call); }

    std::deque<TAnswer> FAnswers;
    QList<TCall> FCalls;
    int FUnanswered = 0;
};
