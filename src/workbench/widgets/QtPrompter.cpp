#include "workbench/widgets/QtPrompter.h"

#include "workbench/widgets/FEncryptionKey.h"
#include "workbench/widgets/FGenericComboInput.h"
#include "workbench/widgets/FGenericTextInput.h"
#include "workbench/widgets/FMemoMessage.h"
#include "workbench/widgets/FSelectEncoding.h"
#include "workbench/widgets/FTransactionPrompt.h"
#include "workbench/widgets/UXGuide.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

struct TButtonInfo {
    TMsgDlgBtn Button;
    QMessageBox::StandardButton Standard;
    TModalResult Result;
};

// In the order the buttons are offered.
const TButtonInfo Buttons[] = {
    {mbYes, QMessageBox::Yes, mrYes},
    {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},
    {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbAbort, QMessageBox::Abort, mrAbort},
    {mbRetry, QMessageBox::Retry, mrRetry},
    {mbIgnore, QMessageBox::Ignore, mrIgnore},
    {mbAll, QMessageBox::YesAll, mrAll},
    {mbNoToAll, QMessageBox::NoToAll, mrNoToAll},
    {mbYesToAll, QMessageBox::YesToAll, mrYesToAll},
    {mbClose, QMessageBox::Close, mrClose},
};

QString CaptionOf(TMsgDlgType type) {
    switch (type) {
    case mtWarning:
        return QStringLiteral("Warning");
    case mtError:
        return QStringLiteral("Error");
    case mtInformation:
        return QStringLiteral("Information");
    case mtConfirmation:
        return QStringLiteral("Confirm");
    case mtCustom:
        break;
    }
    return QApplication::applicationName();
}

QMessageBox::Icon IconOf(TMsgDlgType type) {
    switch (type) {
    case mtWarning:
        return QMessageBox::Warning;
    case mtError:
        return QMessageBox::Critical;
    case mtInformation:
        return QMessageBox::Information;
    case mtConfirmation:
        return QMessageBox::Question;
    case mtCustom:
        break;
    }
    return QMessageBox::NoIcon;
}

// The window manager writes the program's name after a box's title ("Confirm - Tavrel 3.0.0")
// in a bar that also holds its buttons: a box as narrow as a short question cuts the title. The
// box is made wide enough for the whole title and the bar's buttons.
void KeepTitleWhole(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const QFontMetrics metrics(titleFont);
    const QString title =
        box.windowTitle() + QStringLiteral(" \u2014 ") + QGuiApplication::applicationDisplayName();
    const int buttons = 6 * metrics.height();
    grid->addItem(new QSpacerItem(metrics.horizontalAdvance(title) + buttons, 0,
                                  QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

} // namespace

QWidget* TQtPrompter::Parent() const {
    return FParent ? FParent : GetMainForm();
}

TModalResult TQtPrompter::MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                     TMsgDlgBtn defaultButton) {
    if (buttons == mbNone)
        buttons = mbOK;
    QMessageBox box(IconOf(type), CaptionOf(type), text, QMessageBox::NoButton, Parent());
    QAbstractButton* first = nullptr;
    for (const TButtonInfo& info : Buttons) {
        if (!(buttons & info.Button))
            continue;
        QPushButton* button = box.addButton(info.Standard);
        if (!first)
            first = button;
        if (info.Button == defaultButton)
            box.setDefaultButton(button);
    }
    if (!box.defaultButton())
        box.setDefaultButton(static_cast<QPushButton*>(first));
    KeepTitleWhole(box);
    box.exec();
    const QMessageBox::StandardButton clicked = box.standardButton(box.clickedButton());
    for (const TButtonInfo& info : Buttons)
        if (info.Standard == clicked && (buttons & info.Button))
            return info.Result;
    return buttons == mbOK ? mrOk : mrCancel;
}

bool TQtPrompter::InputText(const QString& caption, const QString& prompt, QString& value) {
    TfrmGenericTextInput form(Parent());
    form.setWindowTitle(caption);
    form.lblPrompt->setText(prompt);
    form.edValue->setText(value);
    if (form.exec() != QDialog::Accepted)
        return false;
    value = form.edValue->text();
    return true;
}

bool TQtPrompter::InputCombo(const QString& caption, const QString& prompt,
                             const QStringList& items, QString& value) {
    TfrmGenericComboInput form(Parent());
    form.setWindowTitle(caption);
    form.lblPrompt->setText(prompt);
    form.cbValues->addItems(items);
    form.cbValues->setCurrentIndex(std::max(0, int(items.indexOf(value))));
    if (form.exec() != QDialog::Accepted || form.cbValues->currentIndex() < 0)
        return false;
    value = form.cbValues->currentText();
    return true;
}

TTransactionChoice TQtPrompter::TransactionPrompt(const QString& alias) {
    TfrmTransactionPrompt form(Parent());
    form.SetAlias(alias);
    form.exec();
    return form.Answer == tcNone ? tcCancel : form.Answer;
}

bool TQtPrompter::KeyInputQuery(const QString& caption, QString& key, bool confirm) {
    return ::KeyInputQuery(Parent(), caption, key, confirm);
}

bool TQtPrompter::SelectEncoding(const QString& caption, QString& encoding) {
    TfrmSelectEncoding form(Parent());
    if (!caption.isEmpty())
        form.setWindowTitle(caption);
    const int index = form.cbEncoding->findText(encoding, Qt::MatchFixedString);
    form.cbEncoding->setCurrentIndex(std::max(0, index));
    if (form.exec() != QDialog::Accepted)
        return false;
    encoding = form.cbEncoding->currentText();
    return true;
}

void TQtPrompter::MemoMessage(const QString& caption, const QString& title,
                              const QString& message) {
    TfrmMemoMessage form(Parent());
    form.setWindowTitle(caption);
    form.lblTitle->setText(title);
    form.mmoMessage->setPlainText(message);
    form.exec();
}

namespace {

QString StartPath(const TFileDialogOptions& options) {
    if (options.FileName.isEmpty())
        return options.Directory;
    if (options.Directory.isEmpty())
        return options.FileName;
    return QDir(options.Directory).filePath(options.FileName);
}

void Configure(QFileDialog& dialog, const TFileDialogOptions& options) {
    dialog.setWindowTitle(options.Caption);
    if (!options.Filter.isEmpty())
        dialog.setNameFilter(options.Filter);
    dialog.setDefaultSuffix(options.DefaultSuffix);
}

} // namespace

QString TQtPrompter::OpenFileName(const TFileDialogOptions& options) {
    QFileDialog dialog(Parent(), options.Caption, StartPath(options), options.Filter);
    Configure(dialog, options);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

QStringList TQtPrompter::OpenFileNames(const TFileDialogOptions& options) {
    QFileDialog dialog(Parent(), options.Caption, StartPath(options), options.Filter);
    Configure(dialog, options);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted)
        return QStringList();
    return dialog.selectedFiles();
}

QString TQtPrompter::SaveFileName(const TFileDialogOptions& options) {
    QFileDialog dialog(Parent(), options.Caption, StartPath(options), options.Filter);
    Configure(dialog, options);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.OverwritePrompt);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

QString TQtPrompter::ExistingDirectory(const QString& caption, const QString& directory) {
    return QFileDialog::getExistingDirectory(Parent(), caption, directory);
}

void TQtPrompter::Beep() {
    QApplication::beep();
}
