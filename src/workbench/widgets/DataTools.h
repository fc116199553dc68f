#pragma once

// Results as text: the rows of a dataset as a fixed-width text table (header, underline and
// one line per row), for the result pages that show text instead of a grid.

#include "platform/db/FieldType.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QPlainTextEdit;
class QTextEdit;
class TDataSet;
class TField;

// The cell texts of a result table, one list per row with FieldCount entries.
class TDataSetData {
public:
    explicit TDataSetData(int fieldCount) : FFieldCount(fieldCount) {}

    int FieldCount() const { return FFieldCount; }
    int RowCount() const { return int(FRows.size()); }
    // Grows the table with empty rows up to the row first. A negative field or row, or a
    // field not below FieldCount, fails the core's assertion.
    void SetValues(int field, int row, const QString& text);
    // Fails the assertion for a row not below RowCount too.
    const QString& GetValues(int field, int row) const;
    // Drops the rows from count on.
    void Truncate(int count);

private:
    void Check(int field, int row) const;

    int FFieldCount;
    std::vector<QStringList> FRows;
};

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// Progress texts of the text table ("Scanning 314 records...").
using TTextProgressEvent = std::function<void(const QString& text)>;

// Numbers are right-aligned, everything else left-aligned.
TAlignment GetAlignment(TFieldType type);
// A run of width "-" characters.
QString GetUnderscore(int width);
// "(null)", "(blob)", or the display text; text fields show their first line only, with
// " (more...)" when there was more.
QString GetFieldAsString(TField* field);
void AddString(QStringList& list, const QString& line);

// Fills list with the text table of an open dataset (nothing for a closed one). The lines
// padded to the widest cells may hold at most sizeLimit characters: rows past that are left
// out and the table ends with a line that says so. The dataset's controls are disabled while
// its rows are read; it stays on its last row read.
void DataSetToStrings(TDataSet* dataSet, QStringList& list, const TTextProgressEvent& progress,
                      qint64 sizeLimit);
// The text table in a plain-text memo (the hourglass showing meanwhile), caret at the start.
void DataSetToMemo(TDataSet* dataSet, QPlainTextEdit* memo, qint64 sizeLimit,
                   const TTextProgressEvent& progress = {});
// The same in a rich-text box, as plain text.
void DataSetToMemo(TDataSet* dataSet, QTextEdit* memo, qint64 sizeLimit,
                   const TTextProgressEvent& progress = {});
