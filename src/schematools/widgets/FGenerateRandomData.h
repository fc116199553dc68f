#pragma once

// The dialog "Generate random data": inserts a chosen number of rows of random values into the
// Data page's table, in a savepoint of that table's connection. While it runs, only Cancel
// answers; the progress is painted at most every 100 ms.

#include "schematools/URandomData.h"

#include <QDialog>

#include <functional>
#include <optional>

class IPrompter;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class TQNSQLiteDatabase;
class TQNTable;

class TfrmGenerateRandomData : public QDialog {
public:
    TfrmGenerateRandomData(IPrompter& prompter, QWidget* parent = nullptr);

    // Set by the caller: the table to fill (open), its connection, and the count shown on
    // opening (written back on closing).
    TQNTable* Table = nullptr;
    TQNSQLiteDatabase* Database = nullptr;
    qint64 RandomRecordCount = 100;

    QLineEdit* edRecordCount;
    QProgressBar* pbProgress;
    QLabel* lblProgress;
    QPushButton* btnStart;
    QPushButton* btnClose;

    void GenerateRandomData(TQNTable* table, TQNSQLiteDatabase* database, qint64 count);
    bool Generating() const { return FGenerating; }
    const TRandomDataResult& LastResult() const { return FLastResult; }

    // Tests: a fixed seed, and a look at each progress report (after the pump).
    std::optional<quint64> Seed;
    std::function<void(qint64 inserted)> OnProgress;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void btnStartClick();
    void UpdateStart();
    void ShowProgress(qint64 inserted, qint64 count);
    qint64 EnteredCount() const;

    IPrompter& FPrompter;
    bool FGenerating = false;
    TRandomDataResult FLastResult;
};
