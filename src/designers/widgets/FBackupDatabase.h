#pragma once

// The online backup of a database into a new file, with progress and cancel. The copy is
// written under a temporary name beside the target and takes the target's name only when
// complete, never over an existing file.

#include "workbench/MonotonicClock.h"
#include "workbench/Prompter.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class TQNSQLiteDatabase;

class TfrmBackupDatabase : public QDialog {
public:
    explicit TfrmBackupDatabase(IPrompter& prompter, QWidget* parent = nullptr);

    // The connection whose main database is copied (set by the caller).
    TQNSQLiteDatabase* Database = nullptr;
    // A backup is running; cleared to ask it to stop.
    bool FRunning = false;
    // Ready for a backup (also after a cancelled or failed one); false once one completed.
    bool FAborted = true;
    TFileDialogOptions odOpenDB;
    // Whether the backup may start with the connection's open transaction (the transaction
    // prompt); none: it may.
    std::function<bool()> OnCheckTransaction;
    // Delivers pending input while the copy runs; only the allowed widget (the Cancel button)
    // takes input. The guarded pump unless the caller sets another.
    std::function<void(QWidget* allowed)> ProcessMessages;
    // Paces the progress display and the pump while the copy runs.
    const IMonotonicClock* Clock = &SystemMonotonicClock();
    // The least time between two displays of the progress (and turns of the pump).
    static constexpr qint64 ProgressIntervalMs = 50;

    // "Start": cancels a running backup, else checks the target and runs the backup.
    void btnStartClick();
    void btnBrowseClick();
    void edFileNameExit();
    void UpdateButtons();
    // The copy into FileName, with progress; restores the dialog on every path.
    void BackupDatabase(const QString& FileName);

    QLabel* lblFileName;
    QLineEdit* edFileName;
    QPushButton* btnBrowse;
    QProgressBar* pbProgress;
    QLabel* lblProgress;
    QPushButton* btnStart;
    QPushButton* btnClose;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Progress(int remaining, int pageCount, bool& cancel);
    IPrompter& FPrompter;
    // When the progress was last shown (nanoseconds of Clock); negative: not yet.
    qint64 FLastProgress = -1;
    int FPageCount = 0; // the pages of the copy, as its last step counted them
};
