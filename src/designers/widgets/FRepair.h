#pragma once

// The repair of a damaged database with a log: into a new file, or in place, where the main
// window closes and reopens its connection around the replacement.

#include "quenta/sqlite/QNSQLiteRepair.h"
#include "workbench/Prompter.h"

#include <QDialog>

#include <functional>

class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class TQNSQLiteDatabase;

// The proposed destination: "_repaired" before the extension, or appended without one.
QString RepairedFileName(const QString& fileName);

class TfrmRepair : public QDialog {
public:
    explicit TfrmRepair(IPrompter& prompter, QWidget* parent = nullptr);

    // The connection of the database to repair (set by the caller).
    TQNSQLiteDatabase* FDatabase = nullptr;
    // Handed to the repair engine: the main window closes and reopens its connection.
    TSQLiteRepair::TNotifyEvent FOnOpenDatabase;
    TSQLiteRepair::TNotifyEvent FOnCloseDatabase;
    // Whether the repair may go on with the connection's open transaction; none: it may.
    std::function<bool()> OnCheckTransaction;
    // Delivers pending paint events while the repair runs (nothing takes input).
    std::function<void(QWidget* allowed)> ProcessMessages;

    void btnStartClick();
    void btnBrowseClick();
    void UpdateButtons();
    // Appends the line to the log and shows it at once.
    void Log(const QString& text);

    QGroupBox* gbDestination;
    QRadioButton* rbSameDatabase;
    QRadioButton* rbNewDatabase;
    QLineEdit* edFileName;
    QPushButton* btnBrowse;
    QGroupBox* gbLog;
    QPlainTextEdit* mmoLog;
    QPushButton* btnStart;
    QPushButton* btnClose;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    // Why the destination cannot be used, or empty.
    QString DestinationProblem(const QString& destination) const;
    IPrompter& FPrompter;
    bool FRunning = false;
};
