#pragma once

// TDataSetExporter: walks the rows of an open dataset and hands each one to the writer's
// hooks. The writers (text, CSV, TSV) derive from it. Rows are read from the dataset itself,
// so an export holds every row of the result, not just the rows a grid has fetched; values the
// dataset left out of its window (blobs) are loaded as they are written.

#include "platform/db/DBCommon.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TDataSet;
class TField;
class TQNSQLiteRecData;
class TDataSetExporter;

// --- a cell as the writers see it ---

// What a cell holds for an export. Values of SQLite records go by the storage class each value
// has, whatever type the column declares ('abc' in an INTEGER column stays text, 1.5 stays a
// real); values of other datasets by the field's type.
struct TExportCell {
    enum TKind { ckNull, ckInteger, ckReal, ckText, ckBlob, ckUnsupported };
    TKind Kind = ckNull;
    QString Text;     // Integer, Real and Text: the text written
    qint64 Int = 0;   // Integer
    double Float = 0; // Real
    QByteArray Bytes; // Blob (only when asked for)
};

// Reads the cells of a dataset's current row. The kind of record the row is kept in is found
// once per row, not once per cell.
class TExportCellReader {
public:
    // The row the dataset stands on now.
    void BeginRow(TDataSet* dataSet);
    // The cell of the field (a field of the dataset given to BeginRow). Blob bytes are read
    // (and loaded when the dataset left them out) only with wantBytes.
    TExportCell Read(TField* field, bool wantBytes) const;

private:
    TQNSQLiteRecData* FRecord = nullptr;
};

// Raised with the number of rows exported so far.
using TExportProgressEvent = std::function<void(TDataSetExporter* sender, int count)>;

class TDataSetExporter {
public:
    TDataSetExporter() = default;
    virtual ~TDataSetExporter() = default;
    TDataSetExporter(const TDataSetExporter&) = delete;
    TDataSetExporter& operator=(const TDataSetExporter&) = delete;

    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* value) { FDataSet = value; }
    // Receives warnings (borrowed; none by default).
    QStringList* ErrorLog() const { return FErrorLog; }
    void SetErrorLog(QStringList* value) { FErrorLog = value; }
    bool IncludeBlobs() const { return FIncludeBlobs; }
    void SetIncludeBlobs(bool value) { FIncludeBlobs = value; }
    // 1-based record numbers of the rows to export, in this order (empty: see Bookmarks).
    const std::vector<int>& RecordNumbers() const { return FRecordNumbers; }
    void SetRecordNumbers(std::vector<int> value) { FRecordNumbers = std::move(value); }
    // Bookmarks of the rows to export, in this order (used when RecordNumbers is empty).
    const std::vector<TBookmark>& Bookmarks() const { return FBookmarks; }
    void SetBookmarks(std::vector<TBookmark> value) { FBookmarks = std::move(value); }
    // The fields to export by name; empty: every visible data field, in field order.
    const QStringList& FieldNames() const { return FFieldNames; }
    void SetFieldNames(const QStringList& value) { FFieldNames = value; }
    TExportProgressEvent OnProgress;

    // Progress is raised after every this many rows, and once more at the end.
    static constexpr int ProgressInterval = 67;

    // Writes the rows to the stream. The writer's FinalizeExport runs whatever happens; an
    // error propagates after it.
    void Export(QIODevice& stream);
    // Writes a new file in place of any file of that name. The file is written beside its
    // destination and takes its place only when the export is complete, so a failed or
    // stopped export leaves whatever was there before.
    void Export(const QString& fileName);
    // Writes into a byte array (replacing its contents).
    void Export(QByteArray& bytes);

protected:
    virtual void InitializeExport(QIODevice& stream) { (void)stream; }
    virtual void ExportHeader(QIODevice& stream) { (void)stream; }
    virtual void ExportRecord(QIODevice& stream, int recNo) {
        (void)stream;
        (void)recNo;
    }
    virtual void FinalizeExport(QIODevice& stream) { (void)stream; }

    // The fields named by FieldNames, looked up once when the export starts.
    const std::vector<TField*>& ExportFields() const { return FFields; }
    // The current row's cell of the field.
    TExportCell ReadCell(TField* field, bool wantBytes) const {
        return FCells.Read(field, wantBytes);
    }
    void AddToErrorLog(const QString& line) {
        if (FErrorLog)
            FErrorLog->append(line);
    }

private:
    void ResolveFields();
    void WalkRows(QIODevice& stream);
    void ExportCurrent(QIODevice& stream);

    TDataSet* FDataSet = nullptr;
    QStringList* FErrorLog = nullptr;
    bool FIncludeBlobs = true;
    std::vector<int> FRecordNumbers;
    int FCurrent = 0;
    int FRecNo = 0;
    QStringList FFieldNames;
    std::vector<TBookmark> FBookmarks;
    std::vector<TField*> FFields;
    TExportCellReader FCells;
};

// The current row's cell of the field (one cell alone; walks use TExportCellReader).
TExportCell ReadExportCell(TField* field, bool wantBytes);
// A double in the shortest text that reads back as the same double; integral values keep
// ".0" so that they read back as reals ("Inf", "-Inf" for the infinities, "NaN").
QString RealToExactText(double value);
