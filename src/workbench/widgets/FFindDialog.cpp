#include "workbench/widgets/FFindDialog.h"

#include "workbench/Prompter.h"
#include "workbench/widgets/UEditorSearch.h"
#include "workbench/widgets/UXGuide.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

bool FindInRichText(QTextEdit* edit, const QString& text, const TFindOptions& options) {
    if (edit == nullptr || text.isEmpty())
        return false;
    // The plain text has one character per document position (block breaks and objects
    // included), so its indices are the cursor's positions.
    const QString plain = edit->document()->toPlainText();
    const QTextCursor selection = edit->textCursor();
    const TTextMatcher matcher(text, false, options.MatchCase, options.WholeWord);
    const TTextMatcher::TMatch match =
        options.Down ? matcher.Next(plain, selection.selectionEnd(), plain.size())
                     : matcher.Previous(plain, 0, selection.selectionStart());
    if (!match.Found())
        return false;
    QTextCursor cursor(edit->document());
    cursor.setPosition(int(match.Start));
    cursor.setPosition(int(match.End()), QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
    return true;
}

QPoint FindDialogPosition(const QRect& dialog, const QRect& caret, const QRect& screen) {
    if (!dialog.intersects(caret))
        return dialog.topLeft();
    constexpr int Gap = 40;
    const bool upperHalf = caret.top() < screen.top() + screen.height() / 2;
    const int top = upperHalf ? caret.top() + Gap : caret.top() - Gap - dialog.height();
    const int highest = screen.top();
    const int lowest = std::max(highest, screen.bottom() + 1 - dialog.height());
    return {dialog.left(), std::clamp(top, highest, lowest)};
}

// --- the dialog ---

TFindDialog::TFindDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FindDialog"));
    setWindowTitle(QStringLiteral("Find"));
    setModal(false);
    SetFormFont(this);
    const TDialogMetrics m = TDialogMetrics::Current();

    lblFindText = new QLabel(QStringLiteral("Fi&nd what:"), this);
    edFindText = new QLineEdit(this);
    edFindText->setObjectName(QStringLiteral("edFindText"));
    lblFindText->setBuddy(edFindText);
    cbWholeWord = new QCheckBox(QStringLiteral("Match &whole word only"), this);
    cbWholeWord->setObjectName(QStringLiteral("cbWholeWord"));
    cbMatchCase = new QCheckBox(QStringLiteral("Match &case"), this);
    cbMatchCase->setObjectName(QStringLiteral("cbMatchCase"));

    gbDirection = new QGroupBox(QStringLiteral("Direction"), this);
    gbDirection->setObjectName(QStringLiteral("gbDirection"));
    rbUp = new QRadioButton(QStringLiteral("&Up"), gbDirection);
    rbUp->setObjectName(QStringLiteral("rbUp"));
    rbDown = new QRadioButton(QStringLiteral("&Down"), gbDirection);
    rbDown->setObjectName(QStringLiteral("rbDown"));
    rbDown->setChecked(true);
    auto* direction = new QHBoxLayout(gbDirection);
    direction->addWidget(rbUp);
    direction->addWidget(rbDown);

    btnFindNext = new QPushButton(QStringLiteral("&Find Next"), this);
    btnFindNext->setObjectName(QStringLiteral("btnFindNext"));
    btnFindNext->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton* button : {btnFindNext, btnCancel})
        button->setMinimumWidth(m.CommandButtonWidth());

    auto* findRow = new QHBoxLayout;
    findRow->addWidget(lblFindText);
    findRow->addWidget(edFindText, 1);
    auto* options = new QHBoxLayout;
    auto* checks = new QVBoxLayout;
    checks->addWidget(cbWholeWord);
    checks->addWidget(cbMatchCase);
    checks->addStretch();
    options->addLayout(checks, 1);
    options->addWidget(gbDirection);
    auto* left = new QVBoxLayout;
    left->addLayout(findRow);
    left->addLayout(options);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btnFindNext);
    buttons->addWidget(btnCancel);
    buttons->addStretch();
    auto* top = new QHBoxLayout(this);
    top->addLayout(left, 1);
    top->addLayout(buttons);

    btnFindNext->setEnabled(false);
    connect(edFindText, &QLineEdit::textChanged, this,
            [this](const QString& value) { btnFindNext->setEnabled(!value.isEmpty()); });
    connect(btnFindNext, &QPushButton::clicked, this, [this] {
        if (OnFind)
            OnFind();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TFindDialog::FindText() const {
    return edFindText->text();
}

void TFindDialog::SetFindText(const QString& value) {
    edFindText->setText(value);
}

TFindOptions TFindDialog::Options() const {
    return {rbDown->isChecked(), cbMatchCase->isChecked(), cbWholeWord->isChecked(), FFindNext};
}

void TFindDialog::SetOptions(const TFindOptions& options) {
    rbDown->setChecked(options.Down);
    rbUp->setChecked(!options.Down);
    cbMatchCase->setChecked(options.MatchCase);
    cbWholeWord->setChecked(options.WholeWord);
    FFindNext = options.FindNext;
}

void TFindDialog::done(int result) {
    QDialog::done(result);
    if (OnClose)
        OnClose();
}

// --- the window's find ---

TRichTextFind::TRichTextFind(IPrompter& prompter, QWidget* parent)
    : FPrompter(prompter), FDialog(new TFindDialog(parent)) {
    FDialog->OnFind = [this] { FindDialogFind(); };
    FDialog->OnClose = [this] {
        if (OnClose)
            OnClose();
    };
}

TRichTextFind::~TRichTextFind() {
    delete FDialog.data();
}

void TRichTextFind::Find(QTextEdit* target) {
    if (target == nullptr)
        return;
    QTextCursor cursor = target->textCursor();
    cursor.setPosition(cursor.selectionStart());
    target->setTextCursor(cursor);
    Show(target, false);
}

void TRichTextFind::FindNext(QTextEdit* target) {
    if (target == nullptr)
        return;
    Show(target, true);
    if (TextExists())
        FindDialogFind();
}

bool TRichTextFind::TextExists() const {
    return FDialog && !FDialog->FindText().isEmpty();
}

void TRichTextFind::Show(QTextEdit* target, bool findNext) {
    FTarget = target;
    TFindOptions options = FDialog->Options();
    options.FindNext = findNext;
    FDialog->SetOptions(options);
    FDialog->show();
    FDialog->raise();
    FDialog->activateWindow();
    FDialog->edFindText->setFocus();
}

void TRichTextFind::FindDialogFind() {
    if (!FTarget || !FDialog)
        return;
    if (!FindInRichText(FTarget, FDialog->FindText(), FDialog->Options())) {
        FPrompter.MessageDlg(QStringLiteral("Text not found"), mtInformation, mbOK);
        return;
    }
    FTarget->setFocus();
    FTarget->ensureCursorVisible();
    // Placing a window works where the window system lets applications place them.
    const QRect caret(FTarget->viewport()->mapToGlobal(FTarget->cursorRect().topLeft()),
                      FTarget->cursorRect().size());
    const QScreen* screen = FDialog->screen();
    if (screen && FDialog->isVisible())
        FDialog->move(FindDialogPosition(FDialog->frameGeometry(), caret, screen->geometry()));
}
