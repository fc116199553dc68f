#pragma once

// The HTML report as the user makes it: the dialog that asks for the report's file, title and
// paging, and GenHTML, which shows it, writes the report of a dataset and opens the file with
// the desktop's application for it.

#include <QDialog>
#include <QString>

#include <functional>

class IPrompter;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TDataSet;

class TfrmReportDialog : public QDialog {
    Q_OBJECT
public:
    explicit TfrmReportDialog(IPrompter& prompter, QWidget* parent = nullptr);
    ~TfrmReportDialog() override;

    // The folder of the save dialog, and of a file name given without one.
    const QString& ReportDirectory() const { return FReportDirectory; }
    void SetReportDirectory(const QString& value) { FReportDirectory = value; }
    QString FileName() const;
    void SetFileName(const QString& value);
    QString Title() const;
    // 0 with "All".
    int Pages() const;
    int RowsPerPage() const;

    // Leaving the file edit completes the name: the report folder in front of a name without
    // one, ".html" after a name without an extension.
    void edFileNameExit();
    // OK asks before replacing a file; No keeps the dialog open.
    void btnOKClick();

    // --- controls ---
    QLabel* lblTitle;
    QPlainTextEdit* mmoTitle;
    QLabel* lblFileName;
    QLineEdit* edFileName;
    QPushButton* btnBrowse;
    QGroupBox* grpPageRange;
    QRadioButton* rbAll;
    QRadioButton* rbPages;
    QSpinBox* sePages;
    QGroupBox* grpOptions;
    QLabel* lblRowsPerPage;
    QSpinBox* seRowsPerPage;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildLayout();
    void btnBrowseClick();
    void UpdateOK();

    IPrompter& FPrompter;
    QString FReportDirectory;
};

// The dialog's run; exec() unless a test answers it.
using TReportDialogRunner = std::function<int(TfrmReportDialog& dialog)>;

// Shows the report dialog with the folder and file name; on OK writes both back, writes the
// report of the dataset (with its controls disabled meanwhile, showing progress that can stop
// it) and opens the file with the desktop's application. False when the dialog was cancelled
// or the report stopped. Errors of the report propagate; the dataset's controls are enabled
// again in every case.
bool GenHTML(TDataSet* dataSet, QString& reportDirectory, QString& fileName, IPrompter& prompter,
             QWidget* parent = nullptr, const TReportDialogRunner& run = {});

// The message shown when no application opens the report.
QString NoBrowserMessage(const QString& fileName);
