#pragma once

// The HTML report: the rows of an open dataset written as an XHTML file, optionally split into
// pages of a fixed number of rows, one table per page under the report's title. Pictures held in
// the rows are written beside the report, in the folder named like the report with "_files",
// exactly as they are stored, and shown from there.
//
// Every text that comes from the data or the user (cells, column titles, the title) is escaped,
// so a value such as "<script>" is shown, never run; the file is well-formed XHTML. The report is
// written beside its destination and takes its place only when complete: a failed or stopped
// report leaves whatever was there before, and the pictures it had written are removed again.

#include "platform/db/Exceptions.h"

#include <QString>

#include <functional>

class TDataSet;

// Raised when the progress handler stopped a report.
class EReportStopped : public Exception {
public:
    EReportStopped();
};

// The folder a report file named without one goes to: the user's documents folder (the home
// folder when there is none, or it does not exist).
QString DefaultReportDirectory();
// The report's file name as the report dialog completes it: a name without a folder is placed
// in folder (DefaultReportDirectory() when folder is empty), a name without an extension gets
// ".html". An empty name stays empty.
QString CompleteReportFileName(const QString& fileName, const QString& folder);
// The folder of the report's pictures: the report's name without its extension, followed by
// "_files", beside the report.
QString ReportPicturesFolder(const QString& reportFileName);

class TGenHTML {
public:
    TGenHTML();
    ~TGenHTML();
    TGenHTML(const TGenHTML&) = delete;
    TGenHTML& operator=(const TGenHTML&) = delete;

    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* value) { FDataSet = value; }
    const QString& FileName() const { return FFileName; }
    // A name without a folder is placed in DefaultReportDirectory().
    void SetFileName(const QString& value);
    // The most pages written; 0 or less writes every page.
    int Pages() const { return FPages; }
    void SetPages(int value) { FPages = value; }
    // Rows per page; 0 (or less) writes one table with every row and no page divisions.
    int RowsPerPage() const { return FRowsPerPage; }
    void SetRowsPerPage(int value) { FRowsPerPage = value; }
    // Written above each table and as the document's title; may hold line breaks.
    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& value) { FTitle = value; }
    // Pictures written by the last Generate.
    int ImageCount() const { return FImageCount; }

    // Called after every ProgressInterval rows with the rows written so far; setting stop ends
    // the report with EReportStopped.
    std::function<void(qint64 rows, bool& stop)> OnProgress;
    static constexpr int ProgressInterval = 256;

    // Writes the report from the dataset's first row. Raises Exception when the file or a
    // picture cannot be written; nothing of the report is left behind then.
    void Generate();

private:
    class TWriter;

    TDataSet* FDataSet = nullptr;
    QString FFileName;
    int FPages = 0;
    int FRowsPerPage = 0;
    QString FTitle;
    int FImageCount = 0;
};

// Writes the report of the dataset in one call.
void GenerateHTML(TDataSet* dataSet, const QString& fileName, const QString& title, int rowsPerPage,
                  int pages);
