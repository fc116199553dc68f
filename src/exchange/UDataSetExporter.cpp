#include "exchange/UDataSetExporter.h"

#include "platform/db/DataSet.h"
#include "platform/db/DisabledControls.h"
#include "platform/db/Exceptions.h"
#include "quenta/core/QNDataSet.h"
#include "quenta/sqlite/QNSQLiteData.h"

#include <QBuffer>
#include <QSaveFile>

#include <algorithm>
#include <charconv>
#include <cmath>

// --- the walk ---

void TDataSetExporter::ResolveFields() {
    if (FFieldNames.isEmpty()) {
        for (const auto& field : FDataSet->Fields())
            if (field->Visible() && field->FieldKind() == fkData)
                FFieldNames.append(field->FieldName());
    }
    FFields.clear();
    for (const QString& name : std::as_const(FFieldNames))
        FFields.push_back(FDataSet->FieldByName(name));
}

void TDataSetExporter::ExportCurrent(QIODevice& stream) {
    FCells.BeginRow(FDataSet);
    ExportRecord(stream, FRecNo);
    ++FRecNo;
    if (FRecNo % ProgressInterval == 0 && OnProgress)
        OnProgress(this, FRecNo);
}

void TDataSetExporter::WalkRows(QIODevice& stream) {
    if (!FRecordNumbers.empty()) {
        for (FCurrent = 0; FCurrent < int(FRecordNumbers.size()); ++FCurrent) {
            const int wanted = FRecordNumbers[size_t(FCurrent)];
            const int current = FDataSet->RecNo();
            if (FCurrent > 0 && wanted == current + 1)
                FDataSet->Next();
            else
                FDataSet->MoveBy(wanted - current);
            ExportCurrent(stream);
        }
    } else if (!FBookmarks.empty()) {
        for (FCurrent = 0; FCurrent < int(FBookmarks.size()); ++FCurrent) {
            FDataSet->GotoBookmark(FBookmarks[size_t(FCurrent)]);
            ExportCurrent(stream);
        }
    } else {
        FDataSet->First();
        while (!FDataSet->Eof()) {
            ExportCurrent(stream);
            FDataSet->Next();
        }
    }
}

void TDataSetExporter::Export(QIODevice& stream) {
    if (FDataSet == nullptr)
        return;
    ResolveFields();
    FCurrent = 0;
    FRecNo = 0;
    InitializeExport(stream);
    try {
        ExportHeader(stream);
        {
            const TDisabledControls disabled(FDataSet);
            const TKeptCurrentRecord kept(FDataSet);
            WalkRows(stream);
        }
        if (OnProgress)
            OnProgress(this, FRecNo);
    } catch (...) {
        // The writer finishes what it can; the first error is the one reported.
        try {
            FinalizeExport(stream);
        } catch (...) {
        }
        throw;
    }
    FinalizeExport(stream);
}

void TDataSetExporter::Export(const QString& fileName) {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(
            QStringLiteral("Cannot create the file %1: %2").arg(fileName, file.errorString()));
    Export(static_cast<QIODevice&>(file));
    if (!file.commit())
        throw Exception(
            QStringLiteral("Cannot write the file %1: %2").arg(fileName, file.errorString()));
}

void TDataSetExporter::Export(QByteArray& bytes) {
    QByteArray written;
    QBuffer buffer(&written);
    buffer.open(QIODevice::WriteOnly);
    Export(static_cast<QIODevice&>(buffer));
    buffer.close();
    bytes = written;
}

// --- cells ---

QString RealToExactText(double value) {
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Inf") : QStringLiteral("-Inf");
    // The shortest digits that read back as the same double (std::to_chars), "." whatever
    // the locale.
    char digits[40];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof(digits) - 2, value);
    qsizetype length = end.ptr - digits;
    if (std::find_if(digits, end.ptr, [](char c) { return c == '.' || c == 'e'; }) == end.ptr) {
        digits[length++] = '.';
        digits[length++] = '0';
    }
    return QString::fromLatin1(digits, length);
}

namespace {

TExportCell IntegerCell(qint64 value) {
    TExportCell cell;
    cell.Kind = TExportCell::ckInteger;
    cell.Int = value;
    char digits[24];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof(digits), value);
    cell.Text = QString::fromLatin1(digits, end.ptr - digits);
    return cell;
}

TExportCell RealCell(double value) {
    TExportCell cell;
    cell.Kind = TExportCell::ckReal;
    cell.Float = value;
    cell.Text = RealToExactText(value);
    return cell;
}

TExportCell TextCell(QString text) {
    TExportCell cell;
    cell.Kind = TExportCell::ckText;
    cell.Text = std::move(text);
    return cell;
}

TExportCell BlobCell(TField* field, bool wantBytes) {
    TExportCell cell;
    cell.Kind = TExportCell::ckBlob;
    if (wantBytes)
        cell.Bytes = field->DataSet()->GetBlobFieldData(field);
    return cell;
}

// A value of an SQLite record, by the storage class it was read with.
TExportCell StoredCell(TQNSQLiteRecData& record, TField* field, bool wantBytes) {
    const int i = field->Index();
    auto* dataSet = static_cast<TQNDataSet*>(field->DataSet());
    switch (record.GetStorageClass(i)) {
    case SQLITE_STORAGE_INTEGER:
        return IntegerCell(RawToInt64(record.GetRawData(i)));
    case SQLITE_STORAGE_FLOAT:
        return RealCell(RawToFloat(record.GetRawData(i)));
    case SQLITE_STORAGE_TEXT: {
        if (record.GetFullData(i))
            return TextCell(RawToString(record.GetRawData(i)));
        // A text the window left out (a long memo) is loaded first.
        QByteArray raw;
        dataSet->GetRawFieldData(field, raw);
        return TextCell(RawToString(raw));
    }
    case SQLITE_STORAGE_BLOB: {
        TExportCell cell;
        cell.Kind = TExportCell::ckBlob;
        if (wantBytes)
            dataSet->GetRawFieldData(field, cell.Bytes);
        return cell;
    }
    default:
        return {};
    }
}

} // namespace

void TExportCellReader::BeginRow(TDataSet* dataSet) {
    auto* qnDataSet = dynamic_cast<TQNDataSet*>(dataSet);
    FRecord = qnDataSet != nullptr && qnDataSet->Active()
                  ? dynamic_cast<TQNSQLiteRecData*>(qnDataSet->ActiveRecData())
                  : nullptr;
}

TExportCell TExportCellReader::Read(TField* field, bool wantBytes) const {
    const TFieldType type = field->DataType();
    if (FRecord != nullptr && type != ftGuid && field->FieldKind() == fkData &&
        field->Index() >= 0 && field->Index() < FRecord->FieldCount()) {
        // SQLite records: straight from the stored value.
        if (!FRecord->GetHasData(field->Index()))
            return {};
        return StoredCell(*FRecord, field, wantBytes);
    }
    if (field->IsNull())
        return {};
    if (type == ftGuid) {
        QString text;
        GetGUIDFieldAsString(field, false, text);
        return TextCell(text);
    }
    switch (type) {
    case ftBlob:
    case ftGraphic:
        return BlobCell(field, wantBytes);
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
        return IntegerCell(field->AsLargeInt());
    case ftFloat:
        return RealCell(field->AsFloat());
    case ftString:
    case ftBoolean:
    case ftCurrency:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftMemo:
    case ftFixedChar:
    case ftWideString:
    case ftTimeStamp:
    case ftFixedWideChar:
    case ftWideMemo:
        return TextCell(field->AsString());
    default: {
        TExportCell cell;
        cell.Kind = TExportCell::ckUnsupported;
        return cell;
    }
    }
}

TExportCell ReadExportCell(TField* field, bool wantBytes) {
    TExportCellReader reader;
    reader.BeginRow(field->DataSet());
    return reader.Read(field, wantBytes);
}
