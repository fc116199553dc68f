#pragma once

// The data grid's model: one row per record buffer of the grid's data link, one column per
// field (bound by name and looked up again at every read), BLOB cells painted by what they
// hold; with the remembered column widths and the record selection of the grid.

#include "imagetools/UImageTools.h"
#include "platform/db/DataSource.h"

#include <QAbstractTableModel>
#include <QCache>
#include <QColor>
#include <QImage>

#include <functional>
#include <utility>
#include <vector>

class QDateTimeEdit;
class QHeaderView;

// Binary BLOB fields (not memos): shown by what they hold, never as text.
bool IsBinaryBlobField(const TField* field);
bool IsMemoField(const TField* field);

// Makes one of a link's rows the dataset's active buffer for the lifetime of the scope.
class TActiveBufferScope {
public:
    TActiveBufferScope(TDataLink* link, int row)
        : FLink(link), FSaved(link->SwitchActiveBuffer(row)) {}
    ~TActiveBufferScope() { FLink->RestoreActiveBuffer(FSaved); }
    TActiveBufferScope(const TActiveBufferScope&) = delete;
    TActiveBufferScope& operator=(const TActiveBufferScope&) = delete;

private:
    TDataLink* FLink;
    int FSaved;
};

// How a cell of a BLOB column is painted.
enum TBlobCell {
    bcBlobEditor, // a value that is not a picture shown: the BLOB editor
    bcNullLabel,  // "(null)"
    bcBlobLabel,  // "(BLOB)"
    bcPicture,    // the decoded picture
};

// The painter of a BLOB cell of the active record, from at most the value's first 128 bytes
// (a value the dataset left out of its row is not loaded). format receives the picture
// format for bcPicture.
TBlobCell GetBlobProperties(TField* field, bool showImages, TImageFormat* format = nullptr);

// Remembered column widths by field name (names match without regard to case, in insertion
// order). Updated is set by every change and cleared once the widths have been applied.
class TColumnWidths {
public:
    // The stored width; 0 when the name is absent.
    int GetWidth(const QString& fieldName) const;
    // Adds or replaces.
    void SetWidth(const QString& fieldName, int value);
    // Stores value only when it is wider than what is stored, so a width only grows.
    void UpdateWidth(const QString& fieldName, int value);
    void Clear();
    int Count() const { return int(FItems.size()); }
    const QString& Name(int index) const { return FItems.at(size_t(index)).first; }
    bool Updated() const { return FUpdated; }
    void SetUpdated(bool value) { FUpdated = value; }

private:
    int IndexOf(const QString& fieldName) const;

    std::vector<std::pair<QString, int>> FItems;
    bool FUpdated = true;
};

// Record-number ranges (1-based, inclusive, sorted and disjoint).
class TRecordSelection {
public:
    bool Contains(int recNo) const;
    void Select(int first, int last);
    void Deselect(int first, int last);
    void Toggle(int recNo);
    void Clear() { FRanges.clear(); }
    bool IsEmpty() const { return FRanges.empty(); }
    // Selected records, the ranges cut at recordCount.
    qint64 Count(int recordCount) const;
    const std::vector<std::pair<int, int>>& Ranges() const { return FRanges; }

private:
    std::vector<std::pair<int, int>> FRanges;
};

// The model over the link's buffers: one row per buffer the link sees, one column per field,
// columns bound by field name and looked up again at every read.
class TKestraneGridModel : public QAbstractTableModel {
public:
    // What a cell paints, measures and hints at most.
    static constexpr int MaxCellText = 4000;

    explicit TKestraneGridModel(TDataLink* link, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Writes a cell of the current record: the dataset goes into edit state and the field
    // takes the text; moving to another record posts it.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // Date and date-time cells edit in a date editor: whether a cell does, and its kind.
    static bool DateEditorKind(const TField* field, int* kind = nullptr);
    // Shows a cell's value in a date editor; false when it cannot (then the cell edits as
    // text).
    bool LoadDateEditor(const QModelIndex& index, QDateTimeEdit* editor) const;
    // Writes a date editor's value to a cell of the current record (edit state as setData).
    bool StoreDateEditor(const QModelIndex& index, const QDateTime& value);

    bool EditingEnabled() const { return FEditingEnabled; }
    void SetEditingEnabled(bool value) { FEditingEnabled = value; }
    bool ShowImages() const { return FShowImages; }
    void SetShowImages(bool value);
    // Pictures are shown as thumbnails of at most this many pixels each way.
    static constexpr int ThumbnailSize = 96;
    // A record's value changed: its picture is decoded again when next painted.
    void ForgetPictures() { FPictures.clear(); }

    // Odd and even records in their own colours (on by default: odd in the button colour,
    // even in the base colour).
    void SetRowColors(bool alternate, const QColor& odd, const QColor& even);

    // The sorted columns by field name, in sort order.
    const std::vector<std::pair<QString, Qt::SortOrder>>& SortColumns() const {
        return FSortColumns;
    }
    void SetSortColumns(std::vector<std::pair<QString, Qt::SortOrder>> value);
    // A header click: none, ascending, descending, none again. Without adding, the column
    // becomes the only sorted one.
    void CycleSort(int column, bool adding);
    // The header that shows the sort indicator.
    void SetHeader(QHeaderView* value) { FHeader = value; }

    // The field of a column in the open dataset; null when it is gone.
    TField* ColumnField(int column) const;
    const QStringList& ColumnNames() const { return FColumnNames; }
    // Takes the dataset's field list again (columns by name) and the link's rows.
    void RecreateColumns();
    // The link's rows changed: a reset only when the row count changed.
    void RowsChanged();

private:
    TDataLink* FLink;
    QStringList FColumnNames;
    // The picture of a cell, decoded once (the whole value is loaded only here).
    QImage CellPicture(TField* field) const;

    void UpdateSortIndicator();

    std::vector<std::pair<QString, Qt::SortOrder>> FSortColumns;
    QHeaderView* FHeader = nullptr;
    int FRowCount = 0;
    bool FEditingEnabled = true;
    bool FShowImages = false;
    bool FAlternateRowColor = true;
    QColor FOddColor;
    QColor FEvenColor;

public:
    // Each displayed text of a field (the grid sizes columns by them).
    std::function<void(TField*, const QString&)> OnTextShown;
    // The height of each picture shown (the grid makes its rows tall enough).
    std::function<void(int)> OnPictureShown;

private:
    // Decoded pictures by record bookmark and field name.
    mutable QCache<QByteArray, QImage> FPictures{32 * 1024 * 1024};
};
