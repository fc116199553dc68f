// The small shared dialogs offscreen with a fixed main-form font, and both prompters.

#include "workbench/ScriptedPrompter.h"
#include "workbench/widgets/FGenericComboInput.h"
#include "workbench/widgets/FGenericTextInput.h"
#include "workbench/widgets/FMemoMessage.h"
#include "workbench/widgets/FSelectEncoding.h"
#include "workbench/widgets/FTransactionPrompt.h"
#include "workbench/widgets/QtPrompter.h"
#include "workbench/widgets/UXGuide.h"

#include "workbench/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace {

using workbenchtest::ScopedMainForm;

void PressKey(QWidget* widget, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

// Runs `action` on the modal dialog once it is shown (the prompters block in exec()).
void WhenModalShown(std::function<void(QWidget*)> action) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            action(modal);
        }
    });
    timer->start(10);
}

class TransactionPrompt : public ::testing::Test {
protected:
    ScopedMainForm mainForm{13};
    TDialogMetrics m = TDialogMetrics::Current();
    int buttonsWidth = 2 * m.SpacingDialogBoxMarginHorz() + 3 * m.CommandButtonWidth() +
                       2 * m.SpacingUnrelatedControlsVert();
};

TEST_F(TransactionPrompt, AShortAliasLeavesTheWidthTheButtonsSet) {
    TfrmTransactionPrompt form;
    form.SetAlias(QStringLiteral("main"));
    EXPECT_EQ(form.lblTransactionActive->text(),
              QStringLiteral("There is an active transaction on the database main.\n"
                             "Would you like to Commit or Rollback?"));
    form.show();
    EXPECT_EQ(form.width(), buttonsWidth);
    EXPECT_EQ(form.Answer, tcCancel);
    // Buttons: command size, Cancel at the right margin, Rollback and Commit to its left.
    for (QPushButton* b : {form.btnCommit, form.btnRollback, form.btnCancel})
        EXPECT_EQ(b->size(), QSize(m.CommandButtonWidth(), m.CommandButtonHeight()));
    const QRect label = form.lblTransactionActive->geometry();
    EXPECT_EQ(label.top(), m.SpacingDialogBoxMarginVert());
    EXPECT_EQ(form.btnCancel->geometry().right() + 1,
              form.width() - m.SpacingDialogBoxMarginHorz());
    EXPECT_EQ(form.btnCancel->y(), label.bottom() + 1 + m.SpacingUnrelatedControlsVert());
    EXPECT_EQ(form.btnRollback->geometry().right() + 1 + m.SpacingBetweenButtonsHorz(),
              form.btnCancel->x());
    EXPECT_EQ(form.btnCommit->geometry().right() + 1 + m.SpacingBetweenButtonsHorz(),
              form.btnRollback->x());
    EXPECT_EQ(form.height(), label.height() + 2 * m.SpacingDialogBoxMarginVert() +
                                 m.CommandButtonHeight() + m.SpacingUnrelatedControlsVert());
    // The label is centred.
    EXPECT_LE(std::abs(label.left() - (form.width() - label.right() - 1)), 1);
}

TEST_F(TransactionPrompt, ALongAliasWidensTheDialogToTheLabel) {
    TfrmTransactionPrompt form;
    const QString alias = QStringLiteral("customers_and_orders_archive_2009_to_2024_backup_copy");
    form.SetAlias(alias);
    form.show();
    const QFontMetrics fm(form.lblTransactionActive->font());
    EXPECT_GT(form.width(), buttonsWidth);
    EXPECT_GE(form.lblTransactionActive->width(), fm.horizontalAdvance(alias + QLatin1Char('.')));
    EXPECT_EQ(form.width(),
              form.lblTransactionActive->width() + 2 * m.SpacingDialogBoxMarginHorz());
}

TEST_F(TransactionPrompt, OnlyCommitAndRollbackAnswerOtherwiseItIsCancel) {
    {
        TfrmTransactionPrompt form;
        form.show();
        PressKey(&form, Qt::Key_Escape);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.result(), QDialog::Rejected);
        EXPECT_EQ(form.Answer, tcCancel);
    }
    {
        TfrmTransactionPrompt form;
        form.show();
        form.close(); // the title bar's close button
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.Answer, tcCancel);
    }
    const std::pair<QPushButton * TfrmTransactionPrompt::*, TTransactionChoice> buttons[] = {
        {&TfrmTransactionPrompt::btnCommit, tcCommit},
        {&TfrmTransactionPrompt::btnRollback, tcRollback},
        {&TfrmTransactionPrompt::btnCancel, tcCancel},
    };
    for (const auto& [button, choice] : buttons) {
        TfrmTransactionPrompt form;
        form.show();
        (form.*button)->click();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.Answer, choice);
    }
}

TEST_F(TransactionPrompt, ThePrompterAnswersCancelForEscape) {
    TQtPrompter prompter;
    WhenModalShown([](QWidget* modal) { PressKey(modal, Qt::Key_Escape); });
    EXPECT_EQ(prompter.TransactionPrompt(QStringLiteral("main")), tcCancel);
    WhenModalShown(
        [](QWidget* modal) { static_cast<TfrmTransactionPrompt*>(modal)->btnRollback->click(); });
    EXPECT_EQ(prompter.TransactionPrompt(QStringLiteral("main")), tcRollback);
}

TEST(SmallDialogs, PromptsAreLaidOutByTheMetricsAndFocusTheirValue) {
    ScopedMainForm mainForm(13);
    const TDialogMetrics m = TDialogMetrics::Current();
    TfrmGenericTextInput text;
    EXPECT_EQ(text.windowTitle(), QStringLiteral("Title"));
    EXPECT_EQ(text.lblPrompt->text(), QStringLiteral("Prompt:"));
    EXPECT_EQ(text.btnOK->text(), QStringLiteral("OK"));
    EXPECT_EQ(text.btnCancel->text(), QStringLiteral("Cancel"));
    text.show();
    QApplication::setActiveWindow(&text);
    EXPECT_EQ(QFontInfo(text.font()).pixelSize(), 13);
    EXPECT_EQ(text.btnOK->size(), QSize(m.CommandButtonWidth(), m.CommandButtonHeight()));
    EXPECT_EQ(text.btnCancel->size(), text.btnOK->size());
    EXPECT_EQ(text.pnlBottom->height(), m.CommandButtonHeight() + m.SpacingUnrelatedControlsVert() +
                                            m.SpacingDialogBoxMarginVert());
    EXPECT_EQ(text.btnCancel->x() - text.btnOK->geometry().right() - 1,
              m.SpacingFromLeftEdgeOfGroupBoxHorz());
    EXPECT_EQ(text.btnCancel->geometry().right() + 1,
              text.pnlBottom->width() - m.SpacingDialogBoxMarginHorz());
    EXPECT_EQ(text.lblPrompt->x(), m.SpacingDialogBoxMarginHorz());
    EXPECT_EQ(text.lblPrompt->y(), m.SpacingDialogBoxMarginVert());
    EXPECT_EQ(text.focusWidget(), text.edValue);

    TfrmGenericComboInput combo;
    combo.show();
    EXPECT_EQ(combo.focusWidget(), combo.cbValues);

    TfrmSelectEncoding encoding;
    EXPECT_EQ(encoding.windowTitle(), QStringLiteral("Select Encoding"));
    EXPECT_EQ(encoding.lblEncoding->text(), QStringLiteral("Encoding:"));
    QStringList items;
    for (int i = 0; i < encoding.cbEncoding->count(); ++i)
        items << encoding.cbEncoding->itemText(i);
    EXPECT_EQ(items, QStringList({"UTF-8", "UTF-16", "UTF-16le", "UTF-16be"}));
    encoding.show();
    const int panel = m.CommandButtonHeight() + 2 * m.SpacingDialogBoxMarginVert();
    EXPECT_EQ(encoding.pnlBottom->height(), panel);
    EXPECT_EQ(encoding.pnlTop->height(), panel);

    TfrmMemoMessage memo;
    EXPECT_EQ(memo.windowTitle(), QStringLiteral("Message"));
    EXPECT_EQ(memo.lblTitle->text(), QStringLiteral("Title:"));
    EXPECT_EQ(memo.btnClose->text(), QStringLiteral("Close"));
    EXPECT_TRUE(memo.mmoMessage->isReadOnly());
    memo.show();
    EXPECT_EQ(QFontInfo(memo.font()).pixelSize(), 13);
    EXPECT_EQ(memo.btnClose->size(), QSize(m.CommandButtonWidth(), m.CommandButtonHeight()));
}

TEST(QtPrompter, ValuesComeBackOnlyAfterOK) {
    TQtPrompter prompter;
    QString value = QStringLiteral("old");
    WhenModalShown([](QWidget* modal) {
        auto* form = static_cast<TfrmGenericTextInput*>(modal);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Select alias"));
        EXPECT_EQ(form->edValue->text(), QStringLiteral("old"));
        form->edValue->setText(QStringLiteral("aux"));
        form->btnOK->click();
    });
    EXPECT_TRUE(
        prompter.InputText(QStringLiteral("Select alias"), QStringLiteral("Select alias"), value));
    EXPECT_EQ(value, QStringLiteral("aux"));

    WhenModalShown([](QWidget* modal) {
        static_cast<TfrmGenericTextInput*>(modal)->edValue->setText(QStringLiteral("typed"));
        PressKey(modal, Qt::Key_Escape);
    });
    EXPECT_FALSE(prompter.InputText(QStringLiteral("T"), QStringLiteral("P"), value));
    EXPECT_EQ(value, QStringLiteral("aux"));

    QString entry = QStringLiteral("b_init");
    WhenModalShown([](QWidget* modal) {
        auto* form = static_cast<TfrmGenericComboInput*>(modal);
        EXPECT_EQ(form->cbValues->currentText(), QStringLiteral("b_init"));
        form->cbValues->setCurrentIndex(0);
        form->btnOK->click();
    });
    EXPECT_TRUE(prompter.InputCombo(QStringLiteral("Entry point"),
                                    QStringLiteral("Select entry point"),
                                    {QStringLiteral("a_init"), QStringLiteral("b_init")}, entry));
    EXPECT_EQ(entry, QStringLiteral("a_init"));

    QString encoding = QStringLiteral("UTF-16le");
    WhenModalShown([](QWidget* modal) {
        auto* form = static_cast<TfrmSelectEncoding*>(modal);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Select encoding for x.db"));
        EXPECT_EQ(form->cbEncoding->currentText(), QStringLiteral("UTF-16le"));
        form->cbEncoding->setCurrentIndex(3);
        form->btnOK->click();
    });
    EXPECT_TRUE(prompter.SelectEncoding(QStringLiteral("Select encoding for x.db"), encoding));
    EXPECT_EQ(encoding, QStringLiteral("UTF-16be"));
}

TEST(QtPrompter, MessageBoxesAnswerTheButtonChosen) {
    TQtPrompter prompter;
    WhenModalShown([](QWidget* modal) {
        for (QPushButton* b : modal->findChildren<QPushButton*>())
            if (b->text().remove(QLatin1Char('&')) == QLatin1String("No"))
                b->click();
    });
    EXPECT_EQ(prompter.MessageDlg(QStringLiteral("Delete all records in table t?"), mtConfirmation,
                                  mbYes | mbNo),
              mrNo);
    WhenModalShown([](QWidget* modal) { PressKey(modal, Qt::Key_Escape); });
    EXPECT_EQ(prompter.MessageDlg(QStringLiteral("Overwrite?"), mtWarning, mbYes | mbNo | mbCancel),
              mrCancel);
    WhenModalShown([](QWidget* modal) {
        auto* memo = static_cast<TfrmMemoMessage*>(modal);
        EXPECT_EQ(memo->windowTitle(), QStringLiteral("Integrity check"));
        EXPECT_EQ(memo->mmoMessage->toPlainText(), QStringLiteral("line 1\nline 2"));
        memo->btnClose->click();
    });
    prompter.MemoMessage(QStringLiteral("Integrity check"), QStringLiteral("Result:"),
                         QStringLiteral("line 1\nline 2"));
}

// A short question leaves room for the whole title the window manager writes: the box's title,
// the program's name and the title bar's buttons.
TEST(QtPrompter, AShortQuestionKeepsTheWholeTitle) {
    const QString savedName = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tavrel 3.0.0"));
    int width = 0, needed = 0;
    WhenModalShown([&](QWidget* modal) {
        QFont bold = modal->font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        needed = metrics.horizontalAdvance(modal->windowTitle() + QStringLiteral(" - ") +
                                           QGuiApplication::applicationDisplayName()) +
                 6 * metrics.height();
        width = modal->width();
        PressKey(modal, Qt::Key_Escape);
    });
    TQtPrompter prompter;
    prompter.MessageDlg(QStringLiteral("Stop?"), mtConfirmation, mbYes | mbNo);
    QGuiApplication::setApplicationDisplayName(savedName);
    EXPECT_GE(width, needed);
}

TEST(ScriptedPrompter, AnswersInOrderAndRecordsEveryQuestion) {
    TScriptedPrompter prompter;
    prompter.AnswerMessage(mrYes);
    prompter.AnswerText(QStringLiteral("aux"));
    prompter.AnswerText(std::nullopt);
    prompter.AnswerTransaction(tcRollback);
    prompter.AnswerTransaction(tcNone); // a close without a button
    prompter.AnswerSaveFile(QStringLiteral("/tmp/x.sql"));

    EXPECT_EQ(prompter.MessageDlg(QStringLiteral("Sure?"), mtConfirmation, mbYes | mbNo), mrYes);
    QString value = QStringLiteral("start");
    EXPECT_TRUE(prompter.InputText(QStringLiteral("Select alias"), QStringLiteral("Alias"), value));
    EXPECT_EQ(value, QStringLiteral("aux"));
    EXPECT_FALSE(
        prompter.InputText(QStringLiteral("Select alias"), QStringLiteral("Alias"), value));
    EXPECT_EQ(value, QStringLiteral("aux"));
    EXPECT_EQ(prompter.TransactionPrompt(QStringLiteral("db1")), tcRollback);
    EXPECT_EQ(prompter.TransactionPrompt(QStringLiteral("db1")), tcCancel);
    // Out of order: a file question meets no scripted answer of its kind.
    QString encoding = QStringLiteral("UTF-8");
    EXPECT_FALSE(prompter.SelectEncoding(QStringLiteral("Select Encoding"), encoding));
    EXPECT_EQ(prompter.Unanswered(), 1);
    EXPECT_EQ(prompter.SaveFileName({}), QStringLiteral("/tmp/x.sql"));
    EXPECT_EQ(prompter.PendingAnswers(), 0);
    EXPECT_EQ(prompter.OpenFileName({}), QString());
    EXPECT_EQ(prompter.Unanswered(), 2);

    ASSERT_EQ(prompter.Calls().size(), 8);
    EXPECT_EQ(prompter.Calls()[0].Text, QStringLiteral("Sure?"));
    EXPECT_EQ(prompter.Calls()[0].Buttons, unsigned(mbYes | mbNo));
    EXPECT_EQ(prompter.Calls()[1].Value, QStringLiteral("start"));
    EXPECT_EQ(prompter.Calls()[3].Text, QStringLiteral("db1"));
    EXPECT_EQ(prompter.Calls()[5].Kind, TScriptedPrompter::TKind::Encoding);
}

} // namespace
