/*
 * Runs the random-data dialog. The count typed in the edit enables Start, and Start passes Table,
 * Database and that count to GenerateRandomData, which drives a TRandomDataGenerator through a
 * progress callback. During a run FGenerating is the shared flag: closing and done are refused,
 * and Esc or the Start button (now labelled Cancel) only clear the flag. The callback returns the
 * flag, so the generator stops at its next report. Afterwards the table is closed and reopened,
 * and one message reports the result.
 */
#include "schematools/widgets/FGenerateRandomData.h"

#include "platform/db/DBCommon.h"
#include "platform/db/Exceptions.h"
#include "quenta/core/QNTable.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "workbench/Prompter.h"
#include "workbench/widgets/GuardedPump.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <climits>

namespace {

// A library Exception gives its message, a standard exception its what() text read as UTF-8, and
// anything else "Unknown error".
QString ErrorMessage(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace

TfrmGenerateRandomData::TfrmGenerateRandomData(IPrompter& prompter, QWidget* parent)
    : QDialog(parent), FPrompter(prompter) {
    setObjectName(QStringLiteral("frmGenerateRandomData"));
    setWindowTitle(QStringLiteral("Generate random data"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    edRecordCount = new QLineEdit(QStringLiteral("100"), this);
    edRecordCount->setObjectName(QStringLiteral("edRecordCount"));
    auto* label = new QLabel(QStringLiteral("Number of records to generate:"), this);
    label->setBuddy(edRecordCount);
    form->addRow(label, edRecordCount);
    layout->addLayout(form);
    pbProgress = new QProgressBar(this);
    pbProgress->setRange(0, 100);
    pbProgress->setValue(0);
    layout->addWidget(pbProgress);
    lblProgress = new QLabel(this);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    layout->addWidget(lblProgress);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnStart = new QPushButton(QStringLiteral("Start"), this);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    btnStart->setDefault(true);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnStart);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    connect(btnStart, &QPushButton::clicked, this, [this] { btnStartClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(edRecordCount, &QLineEdit::textChanged, this, [this] { UpdateStart(); });
    UpdateStart();
}

// Text that is not a whole number after trimming, such as "12a" or "", reads as 0. A negative
// number also fails the check in UpdateStart, so Start stays disabled.
qint64 TfrmGenerateRandomData::EnteredCount() const {
    bool ok = false;
    const qint64 count = edRecordCount->text().trimmed().toLongLong(&ok);
    return ok ? count : 0;
}

// During a run the button is Cancel and must stay enabled whatever the edit holds.
void TfrmGenerateRandomData::UpdateStart() {
    if (!FGenerating)
        btnStart->setEnabled(EnteredCount() > 0);
}

void TfrmGenerateRandomData::showEvent(QShowEvent* event) {
    // The edit is refilled on every show, so the count that done writes back appears the next time
    // the dialog opens.
    edRecordCount->setText(QString::number(RandomRecordCount));
    if (parentWidget())
        move(parentWidget()->window()->geometry().center() - rect().center());
    QDialog::showEvent(event);
}

void TfrmGenerateRandomData::done(int result) {
    // Returning without calling QDialog::done keeps the dialog open.
    if (FGenerating)
        return; // only Cancel ends a run
    // Stored whether the dialog was accepted or rejected, and stored as 0 when the text is
    // unreadable.
    RandomRecordCount = EnteredCount();
    QDialog::done(result);
}

void TfrmGenerateRandomData::closeEvent(QCloseEvent* event) {
    if (FGenerating)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void TfrmGenerateRandomData::keyPressEvent(QKeyEvent* event) {
    // Returning here skips QDialog's Esc handling, which would reject the dialog.
    if (FGenerating && event->key() == Qt::Key_Escape) {
        FGenerating = false; // Esc asks to cancel, like the button
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmGenerateRandomData::btnStartClick() {
    // During a run this button reads Cancel.
    if (FGenerating) {
        FGenerating = false; // a cancel request, seen at the next report
        return;
    }
    GenerateRandomData(Table, Database, EnteredCount());
}

void TfrmGenerateRandomData::ShowProgress(qint64 inserted, qint64 count) {
    // For example, a count of 3,000,000,000 exceeds INT_MAX, so the bar runs from 0 to 1,000,000,
    // and 1,500,000,000 inserted rows show as 500,000.
    if (count <= INT_MAX) {
        pbProgress->setRange(0, int(count));
        pbProgress->setValue(int(inserted));
    } else {
        pbProgress->setRange(0, 1000000);
        pbProgress->setValue(int(double(inserted) / double(count) * 1000000.0));
    }
    lblProgress->setText(QStringLiteral("Generating... %1/%2").arg(inserted).arg(count));
}

void TfrmGenerateRandomData::GenerateRandomData(TQNTable* table, TQNSQLiteDatabase* database,
                                                qint64 count) {
    // An early return here leaves no cursor override or button change to undo.
    if (!table || !database || count <= 0)
        return;
    FGenerating = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    btnStart->setText(QStringLiteral("Cancel"));
    btnClose->setEnabled(false);
    // Cleared so that a failed run shows no result left from an earlier one.
    FLastResult = {};
    QString error;
    try {
        // A fixed Seed makes runs repeatable. Otherwise the time in milliseconds is mixed with the
        // dialog's address.
        const quint64 seed =
            Seed ? *Seed : quint64(QDateTime::currentMSecsSinceEpoch()) ^ quint64(quintptr(this));
        TRandomDataGenerator generator(*database, TObjectName::FromText(table->TableName()), seed);
        generator.Prepare(count);
        QElapsedTimer painted;
        painted.start();
        ShowProgress(0, count);
        FLastResult = generator.Run(count, [&](qint64 inserted, qint64) {
            // The bar is repainted at most every 100 ms, and always for the last row, so it ends
            // full. Messages are pumped on every report, so clicks on Cancel and Esc presses reach
            // the flag that is returned.
            if (painted.elapsed() >= 100 || inserted == count) {
                ShowProgress(inserted, count);
                painted.restart();
            }
            ProcessGuardedMessages(btnStart);
            if (OnProgress)
                OnProgress(inserted);
            return FGenerating;
        });
        ShowProgress(FLastResult.Inserted, count);
    } catch (...) {
        error = ErrorMessage(std::current_exception());
    }
    // The table is reopened even after a failed run. An error from reopening is kept only when
    // generation itself raised none.
    try {
        table->Close();
        table->Open();
    } catch (...) {
        if (error.isEmpty())
            error = ErrorMessage(std::current_exception());
    }
    btnStart->setText(QStringLiteral("Start"));
    btnClose->setEnabled(true);
    // The flag is cleared before UpdateStart, so Start is enabled again from the edit's count.
    FGenerating = false;
    UpdateStart();
    QApplication::restoreOverrideCursor();
    // On an error only the error is shown. Otherwise a summary such as "Inserted 98 of 100 rows"
    // is shown, with the failures and the last error added. It appears as an error when the
    // generator stopped with an error.
    if (!error.isEmpty()) {
        FPrompter.MessageDlg(error, mtError, mbOK);
        return;
    }
    QString text = QStringLiteral("Inserted %1 of %2 rows").arg(FLastResult.Inserted).arg(count);
    if (FLastResult.Failures > 0)
        text += QStringLiteral("\nFailed rows: %1\nLast error: %2")
                    .arg(FLastResult.Failures)
                    .arg(FLastResult.LastError);
    if (!FLastResult.StopError.isEmpty())
        text += QStringLiteral("\n") + FLastResult.StopError;
    FPrompter.MessageDlg(text, FLastResult.StopError.isEmpty() ? mtInformation : mtError, mbOK);
}
