#include "workbench/widgets/UKestraneDBGridModel.h"

#include "platform/db/DBCommon.h"
#include "platform/db/Fields.h"
#include "platform/widgets/DBControls.h"
#include "quenta/core/QNSQLDataSet.h"

#include <QBuffer>
#include <QDateTimeEdit>
#include <QHeaderView>

#include <algorithm>
#include <optional>

// --- TColumnWidths ---

int TColumnWidths::IndexOf(const QString& fieldName) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].first.compare(fieldName, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

int TColumnWidths::GetWidth(const QString& fieldName) const {
    const int index = IndexOf(fieldName);
    return index < 0 ? 0 : FItems[size_t(index)].second;
}

void TColumnWidths::SetWidth(const QString& fieldName, int value) {
    const int index = IndexOf(fieldName);
    if (index < 0)
        FItems.emplace_back(fieldName, value);
    else
        FItems[size_t(index)].second = value;
    FUpdated = true;
}

void TColumnWidths::UpdateWidth(const QString& fieldName, int value) {
    if (value > GetWidth(fieldName))
        SetWidth(fieldName, value);
}

void TColumnWidths::Clear() {
    FItems.clear();
    FUpdated = true;
}

// --- TRecordSelection ---

bool TRecordSelection::Contains(int recNo) const {
    auto it = std::upper_bound(FRanges.begin(), FRanges.end(), recNo,
                               [](int value, const auto& range) { return value < range.first; });
    return it != FRanges.begin() && recNo <= std::prev(it)->second;
}

void TRecordSelection::Select(int first, int last) {
    if (first > last)
        std::swap(first, last);
    std::vector<std::pair<int, int>> merged;
    merged.reserve(FRanges.size() + 1);
    bool placed = false;
    for (const auto& range : FRanges) {
        // Touching or overlapping ranges merge (last + 1 == first touches).
        if (qint64(range.second) + 1 < first) {
            merged.push_back(range);
        } else if (qint64(last) + 1 < range.first) {
            if (!placed) {
                merged.emplace_back(first, last);
                placed = true;
            }
            merged.push_back(range);
        } else {
            first = std::min(first, range.first);
            last = std::max(last, range.second);
        }
    }
    if (!placed)
        merged.emplace_back(first, last);
    std::sort(merged.begin(), merged.end());
    FRanges = std::move(merged);
}

void TRecordSelection::Deselect(int first, int last) {
    if (first > last)
        std::swap(first, last);
    std::vector<std::pair<int, int>> kept;
    for (const auto& range : FRanges) {
        if (range.second < first || range.first > last) {
            kept.push_back(range);
            continue;
        }
        if (range.first < first)
            kept.emplace_back(range.first, first - 1);
        if (range.second > last)
            kept.emplace_back(last + 1, range.second);
    }
    FRanges = std::move(kept);
}

void TRecordSelection::Toggle(int recNo) {
    if (Contains(recNo))
        Deselect(recNo, recNo);
    else
        Select(recNo, recNo);
}

qint64 TRecordSelection::Count(int recordCount) const {
    qint64 count = 0;
    for (const auto& [first, last] : FRanges) {
        const int end = std::min(last, recordCount);
        if (end >= first)
            count += qint64(end) - first + 1;
    }
    return count;
}

// --- BLOB cells ---

namespace {
constexpr qsizetype ImageTestSize = 128;
}

bool IsBinaryBlobField(const TField* field) {
    return field->IsBlob() && !IsMemoField(field);
}

bool IsMemoField(const TField* field) {
    return field->DataType() == ftMemo || field->DataType() == ftWideMemo;
}

TBlobCell GetBlobProperties(TField* field, bool showImages, TImageFormat* format) {
    if (format)
        *format = ifNone;
    if (field == nullptr || field->DataSet() == nullptr)
        return bcBlobEditor;
    TDataSet* dataSet = field->DataSet();
    if (field->IsNull()) {
        // Without cached BLOBs an empty value may only be one not fetched yet.
        auto* sqlDataSet = dynamic_cast<TQNSQLDataSet*>(dataSet);
        return sqlDataSet != nullptr && !sqlDataSet->CacheBlobs() ? bcBlobLabel : bcNullLabel;
    }
    if (!showImages)
        return bcBlobLabel;
    // The first bytes are enough for the picture-format test; a value left out of its row
    // is not loaded for it.
    QByteArray head;
    if (auto* qnDataSet = dynamic_cast<TQNDataSet*>(dataSet))
        head = qnDataSet->GetBlobPreview(field);
    if (head.isEmpty())
        head = dataSet->GetBlobFieldData(field).left(ImageTestSize);
    head.truncate(ImageTestSize);
    QBuffer buffer(&head);
    buffer.open(QIODevice::ReadOnly);
    const TImageFormat found = GetImageFormat(buffer);
    if (!IsSupportedFormat(found))
        return bcBlobEditor;
    if (format)
        *format = found;
    return bcPicture;
}

// --- TKestraneGridModel ---

TKestraneGridModel::TKestraneGridModel(TDataLink* link, QObject* parent)
    : QAbstractTableModel(parent), FLink(link) {}

int TKestraneGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FRowCount;
}

int TKestraneGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(FColumnNames.size());
}

TField* TKestraneGridModel::ColumnField(int column) const {
    TDataSet* dataSet = FLink->DataSet();
    if (dataSet == nullptr || !dataSet->Active() || column < 0 || column >= FColumnNames.size())
        return nullptr;
    return dataSet->FindField(FColumnNames.at(column));
}

QVariant TKestraneGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= FRowCount || index.row() >= FLink->RecordCount())
        return {};
    if (role == Qt::BackgroundRole) {
        if (!FAlternateRowColor)
            return {};
        TDataSet* dataSet = FLink->DataSet();
        if (dataSet == nullptr || !dataSet->Active())
            return {};
        const int recNo = dataSet->RecNo() - FLink->ActiveRecord() + index.row();
        const QColor& color = recNo % 2 != 0 ? FOddColor : FEvenColor;
        return color.isValid() ? QVariant(color) : QVariant();
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::DecorationRole)
        return {};
    TField* field = ColumnField(index.column());
    if (field == nullptr)
        return {};
    TActiveBufferScope scope(FLink, index.row());
    if (IsBinaryBlobField(field)) {
        if (role == Qt::EditRole)
            return {};
        switch (GetBlobProperties(field, FShowImages)) {
        case bcNullLabel:
            return role == Qt::DisplayRole ? QStringLiteral("(null)") : QVariant();
        case bcPicture:
            return role == Qt::DecorationRole ? QVariant(CellPicture(field)) : QVariant();
        default:
            return role == Qt::DisplayRole ? QStringLiteral("(BLOB)") : QVariant();
        }
    }
    if (role == Qt::DecorationRole)
        return {};
    if (role == Qt::EditRole)
        return field->Text();
    if (field->IsNull())
        return QStringLiteral("<null>");
    const QString text = field->DisplayText().left(MaxCellText);
    if (OnTextShown)
        OnTextShown(field, text);
    return text;
}

QVariant TKestraneGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= FColumnNames.size())
        return {};
    if (TField* field = ColumnField(section))
        return field->DisplayName();
    return FColumnNames.at(section);
}

void TKestraneGridModel::SetShowImages(bool value) {
    if (value == FShowImages)
        return;
    FShowImages = value;
    if (FRowCount > 0 && !FColumnNames.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(FRowCount - 1, int(FColumnNames.size()) - 1));
}

void TKestraneGridModel::SetRowColors(bool alternate, const QColor& odd, const QColor& even) {
    FAlternateRowColor = alternate;
    FOddColor = odd;
    FEvenColor = even;
    if (FRowCount > 0 && !FColumnNames.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(FRowCount - 1, int(FColumnNames.size()) - 1),
                           {Qt::BackgroundRole});
}

QImage TKestraneGridModel::CellPicture(TField* field) const {
    TDataSet* dataSet = field->DataSet();
    const QByteArray key = dataSet->GetBookmark() + '\0' + field->FieldName().toUtf8();
    if (const QImage* cached = FPictures.object(key)) {
        if (OnPictureShown)
            OnPictureShown(cached->height());
        return *cached;
    }
    // Only a picture that is painted is read whole.
    if (auto* qnDataSet = dynamic_cast<TQNDataSet*>(dataSet))
        qnDataSet->LoadMissingData(field);
    QByteArray bytes = dataSet->GetBlobFieldData(field);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TPicture picture;
    LoadPictureFromStream(picture, buffer);
    // Kept and painted as a thumbnail: a large picture is decoded and scaled once.
    QImage decoded = picture.Image();
    if (decoded.width() > ThumbnailSize || decoded.height() > ThumbnailSize)
        decoded = decoded.scaled(ThumbnailSize, ThumbnailSize, Qt::KeepAspectRatio,
                                 Qt::SmoothTransformation);
    auto* image = new QImage(std::move(decoded));
    if (OnPictureShown)
        OnPictureShown(image->height());
    const qsizetype cost = std::max<qsizetype>(1, image->sizeInBytes());
    const QImage result = *image;
    FPictures.insert(key, image, cost);
    return result;
}

void TKestraneGridModel::SetSortColumns(std::vector<std::pair<QString, Qt::SortOrder>> value) {
    FSortColumns = std::move(value);
    UpdateSortIndicator();
}

void TKestraneGridModel::CycleSort(int column, bool adding) {
    if (column < 0 || column >= FColumnNames.size())
        return;
    const QString& name = FColumnNames.at(column);
    auto it = std::find_if(FSortColumns.begin(), FSortColumns.end(), [&](const auto& sorted) {
        return sorted.first.compare(name, Qt::CaseInsensitive) == 0;
    });
    std::optional<Qt::SortOrder> next = Qt::AscendingOrder;
    if (it != FSortColumns.end())
        next = it->second == Qt::AscendingOrder ? std::optional(Qt::DescendingOrder) : std::nullopt;
    if (!adding) {
        FSortColumns.clear();
        if (next)
            FSortColumns.emplace_back(name, *next);
    } else if (it == FSortColumns.end()) {
        FSortColumns.emplace_back(name, *next);
    } else if (next) {
        it->second = *next;
    } else {
        FSortColumns.erase(it);
    }
    UpdateSortIndicator();
}

void TKestraneGridModel::UpdateSortIndicator() {
    // The header shows one indicator: the first sorted column's.
    QHeaderView* header = FHeader;
    if (header == nullptr)
        return;
    header->setSortIndicatorShown(!FSortColumns.empty());
    if (!FSortColumns.empty()) {
        const int column = int(FColumnNames.indexOf(FSortColumns.front().first));
        header->setSortIndicator(column, FSortColumns.front().second);
    }
}

Qt::ItemFlags TKestraneGridModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    TField* field = ColumnField(index.column());
    TDataSet* dataSet = FLink->DataSet();
    if (FEditingEnabled && field != nullptr && !IsBinaryBlobField(field) && !field->ReadOnly() &&
        dataSet != nullptr && dataSet->CanModify())
        result |= Qt::ItemIsEditable;
    return result;
}

bool TKestraneGridModel::DateEditorKind(const TField* field, int* kind) {
    if (field == nullptr || (field->DataType() != ftDate && field->DataType() != ftDateTime))
        return false;
    if (kind)
        *kind = field->DataType() == ftDate ? TDBDateEdit::dkDate : TDBDateEdit::dkDateTime;
    return true;
}

bool TKestraneGridModel::LoadDateEditor(const QModelIndex& index, QDateTimeEdit* editor) const {
    TField* field = ColumnField(index.column());
    int kind = 0;
    if (!DateEditorKind(field, &kind) || index.row() >= FLink->RecordCount())
        return false;
    TActiveBufferScope scope(FLink, index.row());
    return LoadDateTimeEdit(editor, TDBDateEdit::TKind(kind), field);
}

bool TKestraneGridModel::StoreDateEditor(const QModelIndex& index, const QDateTime& value) {
    if (!(flags(index) & Qt::ItemIsEditable))
        return false;
    try {
        if (index.row() != FLink->ActiveRecord())
            FLink->SetActiveRecord(index.row());
        TField* field = ColumnField(index.column());
        int kind = 0;
        if (!DateEditorKind(field, &kind) || !FLink->Edit())
            return false;
        StoreDateTimeEdit(value, TDBDateEdit::TKind(kind), field);
        return true;
    } catch (...) {
        HandleApplicationException(std::current_exception());
        return false;
    }
}

bool TKestraneGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    try {
        if (index.row() != FLink->ActiveRecord())
            FLink->SetActiveRecord(index.row());
        TField* field = ColumnField(index.column());
        if (field == nullptr || !FLink->Edit())
            return false;
        field->SetText(value.toString());
        return true;
    } catch (...) {
        HandleApplicationException(std::current_exception());
        return false;
    }
}

void TKestraneGridModel::RecreateColumns() {
    beginResetModel();
    FPictures.clear();
    FColumnNames.clear();
    TDataSet* dataSet = FLink->DataSet();
    if (dataSet != nullptr && dataSet->Active())
        for (int i = 0; i < dataSet->FieldCount(); ++i)
            if (dataSet->Fields()[i]->Visible())
                FColumnNames << dataSet->Fields()[i]->FieldName();
    FRowCount = FLink->Active() ? FLink->RecordCount() : 0;
    endResetModel();
    // A sort survives for the columns that are still there.
    std::erase_if(FSortColumns, [this](const auto& sorted) {
        return !FColumnNames.contains(sorted.first, Qt::CaseInsensitive);
    });
    UpdateSortIndicator();
}

void TKestraneGridModel::RowsChanged() {
    const int rows = FLink->Active() ? FLink->RecordCount() : 0;
    if (rows != FRowCount) {
        beginResetModel();
        FRowCount = rows;
        endResetModel();
    } else if (rows > 0 && !FColumnNames.isEmpty()) {
        Q_EMIT dataChanged(index(0, 0), index(rows - 1, int(FColumnNames.size()) - 1));
    }
}
