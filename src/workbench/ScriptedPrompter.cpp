/*
 * Answers IPrompter's questions from a queue of scripted answers for tests. Each question first
 * records a TCall with its caption, text and starting value. Take then looks only at the front of
 * the queue: an answer of the same kind is removed and used. An answer of another kind leaves the
 * queue as it is, counts one unanswered question, and the question acts as cancelled. The Answer
 * methods fill the queue in call order, marking an empty file name or list, or a missing optional
 * value, as a cancel.
 */
#include "workbench/ScriptedPrompter.h"

// Builds an answer with no message result or transaction choice; the callers that need them set
// them afterwards.
TScriptedPrompter::TAnswer TScriptedPrompter::Answer(TKind kind, bool accepted,
                                                     const QStringList& values) {
    TAnswer answer;
    answer.Kind = kind;
    answer.Accepted = accepted;
    answer.Values = values;
    return answer;
}

TScriptedPrompter::TCall TScriptedPrompter::Call(TKind kind, const QString& caption,
                                                 const QString& text, const QString& value,
                                                 const QStringList& items) {
    TCall call;
    call.Kind = kind;
    call.Caption = caption;
    call.Text = text;
    call.Value = value;
    call.Items = items;
    return call;
}

// A message answer is always accepted, and the button it stands for is carried in Result alone.
void TScriptedPrompter::AnswerMessage(TModalResult result) {
    TAnswer answer = Answer(TKind::Message, true, {});
    answer.Result = result;
    FAnswers.push_back(answer);
}

void TScriptedPrompter::AnswerText(std::optional<QString> value) {
    // A missing value stores one empty string, so Values always has an entry.
    FAnswers.push_back(Answer(TKind::Text, value.has_value(), {value.value_or(QString())}));
}

void TScriptedPrompter::AnswerKey(std::optional<QString> key) {
    FAnswers.push_back(Answer(TKind::Key, key.has_value(), {key.value_or(QString())}));
}

void TScriptedPrompter::AnswerCombo(std::optional<QString> value) {
    FAnswers.push_back(Answer(TKind::Combo, value.has_value(), {value.value_or(QString())}));
}

void TScriptedPrompter::AnswerTransaction(TTransactionChoice choice) {
    TAnswer answer = Answer(TKind::Transaction, true, {});
    answer.Choice = choice;
    FAnswers.push_back(answer);
}

void TScriptedPrompter::AnswerEncoding(std::optional<QString> encoding) {
    FAnswers.push_back(
        Answer(TKind::Encoding, encoding.has_value(), {encoding.value_or(QString())}));
}

void TScriptedPrompter::AnswerOpenFile(const QString& fileName) {
    // Example: AnswerOpenFile("") queues an OpenFile answer that is not accepted, so OpenFileName
    // returns an empty name.
    FAnswers.push_back(Answer(TKind::OpenFile, !fileName.isEmpty(), {fileName}));
}

void TScriptedPrompter::AnswerOpenFiles(const QStringList& fileNames) {
    FAnswers.push_back(Answer(TKind::OpenFiles, !fileNames.isEmpty(), fileNames));
}

void TScriptedPrompter::AnswerSaveFile(const QString& fileName) {
    FAnswers.push_back(Answer(TKind::SaveFile, !fileName.isEmpty(), {fileName}));
}

void TScriptedPrompter::AnswerDirectory(const QString& directory) {
    FAnswers.push_back(Answer(TKind::Directory, !directory.isEmpty(), {directory}));
}

std::optional<TScriptedPrompter::TAnswer> TScriptedPrompter::Take(TKind kind) {
    // A wrong kind is not consumed. If the script expects a Text answer but a Message question
    // comes first, the message gets mrCancel and the Text answer stays for the next text question.
    if (FAnswers.empty() || FAnswers.front().Kind != kind) {
        ++FUnanswered;
        return std::nullopt;
    }
    TAnswer answer = FAnswers.front();
    FAnswers.pop_front();
    return answer;
}

// The default button is not used. With no matching answer the result is mrCancel, whatever buttons
// were offered.
TModalResult TScriptedPrompter::MessageDlg(const QString& text, TMsgDlgType type,
                                           TMsgDlgButtons buttons, TMsgDlgBtn) {
    TCall call = Call(TKind::Message, QString(), text, QString());
    call.MessageType = type;
    call.Buttons = buttons;
    Record(call);
    const std::optional<TAnswer> answer = Take(TKind::Message);
    return answer ? answer->Result : mrCancel;
}

bool TScriptedPrompter::InputText(const QString& caption, const QString& prompt, QString& value) {
    // The call is recorded before the answer is applied, so it keeps the value the prompt started
    // with.
    Record(Call(TKind::Text, caption, prompt, value));
    const std::optional<TAnswer> answer = Take(TKind::Text);
    if (!answer || !answer->Accepted)
        return false;
    // value(0) gives an empty string should an accepted answer hold no values.
    value = answer->Values.value(0);
    return true;
}

bool TScriptedPrompter::KeyInputQuery(const QString& caption, QString& key, bool confirm) {
    // The key itself is never recorded.
    Record(Call(TKind::Key, caption, confirm ? QStringLiteral("confirm") : QString(), QString()));
    const std::optional<TAnswer> answer = Take(TKind::Key);
    if (!answer || !answer->Accepted)
        return false;
    key = answer->Values.value(0);
    return true;
}

bool TScriptedPrompter::InputCombo(const QString& caption, const QString& prompt,
                                   const QStringList& items, QString& value) {
    Record(Call(TKind::Combo, caption, prompt, value, items));
    const std::optional<TAnswer> answer = Take(TKind::Combo);
    if (!answer || !answer->Accepted)
        return false;
    value = answer->Values.value(0);
    return true;
}

TTransactionChoice TScriptedPrompter::TransactionPrompt(const QString& alias) {
    // The recorded caption is fixed, and the alias goes in as the text.
    Record(Call(TKind::Transaction, QStringLiteral("Active Transaction"), alias, QString()));
    const std::optional<TAnswer> answer = Take(TKind::Transaction);
    // As in the dialog: anything but Commit or Rollback is Cancel.
    if (!answer || (answer->Choice != tcCommit && answer->Choice != tcRollback))
        return tcCancel;
    return answer->Choice;
}

bool TScriptedPrompter::SelectEncoding(const QString& caption, QString& encoding) {
    // The four encodings are recorded as the items offered.
    Record(Call(TKind::Encoding, caption, QString(), encoding,
                {QStringLiteral("UTF-8"), QStringLiteral("UTF-16"), QStringLiteral("UTF-16le"),
                 QStringLiteral("UTF-16be")}));
    const std::optional<TAnswer> answer = Take(TKind::Encoding);
    if (!answer || !answer->Accepted)
        return false;
    encoding = answer->Values.value(0);
    return true;
}

void TScriptedPrompter::MemoMessage(const QString& caption, const QString& title,
                                    const QString& message) {
    // Only recorded: the title goes in as the text and the message as the value. No answer is
    // taken, so it never counts as unanswered.
    Record(Call(TKind::Memo, caption, title, message));
}

QString TScriptedPrompter::OpenFileName(const TFileDialogOptions& options) {
    // The filter is recorded as the text and the directory as the value; the file name and default
    // suffix are not recorded.
    Record(Call(TKind::OpenFile, options.Caption, options.Filter, options.Directory));
    const std::optional<TAnswer> answer = Take(TKind::OpenFile);
    return answer && answer->Accepted ? answer->Values.value(0) : QString();
}

QStringList TScriptedPrompter::OpenFileNames(const TFileDialogOptions& options) {
    Record(Call(TKind::OpenFiles, options.Caption, options.Filter, options.Directory));
    const std::optional<TAnswer> answer = Take(TKind::OpenFiles);
    // An accepted answer returns its whole list of names.
    return answer && answer->Accepted ? answer->Values : QStringList();
}

QString TScriptedPrompter::SaveFileName(const TFileDialogOptions& options) {
    Record(Call(TKind::SaveFile, options.Caption, options.Filter, options.Directory));
    const std::optional<TAnswer> answer = Take(TKind::SaveFile);
    return answer && answer->Accepted ? answer->Values.value(0) : QString();
}

QString TScriptedPrompter::ExistingDirectory(const QString& caption, const QString& directory) {
    Record(Call(TKind::Directory, caption, QString(), directory));
    const std::optional<TAnswer> answer = Take(TKind::Directory);
    return answer && answer->Accepted ? answer->Values.value(0) : QString();
}

void TScriptedPrompter::Beep() {
    Record(Call(TKind::Beep, QString(), QString(), QString()));
}
