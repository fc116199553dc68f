/*
 * Copies grid rows to the clipboard and pastes clipboard rows into grids, for both ordinary data
 * grids and the table-design grids. Data rows are exported as tab-separated text, as comma CSV
 * and, when a selected column holds blobs, as CSV including the blobs. Pasting reads that CSV back
 * into a memory dataset, lets the user map fields, and then writes the rows either through one
 * prepared insert or row by row through the dataset. Design rows travel as typed carrier objects
 * read from the design tables in the in-memory database, alongside a CSV copy. On paste they are
 * reinserted under names that do not clash, after which every active design table is refreshed.
 */
#include "app/areas/GridRows.h"

#include "app/AreaInterfaces.h"
#include "app/FAbout.h" // before UApplication.h: its presenter holds a TAboutBox pointer
#include "app/MainActionRules.h"
#include "app/MainActions.h"
#include "app/MainCommand.h"
#include "app/MainShell.h"
#include "app/UApplication.h"
#include "app/areas/ResultGridCommands.h"
#include "app/areas/SettingsArea.h"
#include "designers/UClipObjects.h"
#include "designers/UDMKestrane.h"
#include "designers/widgets/UClipTools.h"
#include "exchange/UDataTransfer.h"
#include "exchange/UExportToCSV.h"
#include "exchange/UTextImport.h"
#include "platform/db/DisabledControls.h"
#include "platform/db/Exceptions.h"
#include "platform/text/CharsetDetector.h"
#include "platform/text/TextEncoding.h"
#include "quenta/core/QNBaseMetadata.h"
#include "quenta/core/QNDateTime.h"
#include "quenta/core/QNMemDataSet.h"
#include "quenta/core/QNSQLDataSet.h"
#include "quenta/core/QNTable.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sql/QNSQLiteParser.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/widgets/QNDBTree.h"
#include "workbench/Prompter.h"
#include "workbench/Savepoint.h"
#include "workbench/UGlobalData.h"
#include "workbench/widgets/FFieldMapping.h"
#include "workbench/widgets/GridSelection.h"
#include "workbench/widgets/UKestraneDBGrid.h"
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QFileInfo>

#include <QApplication>
#include <QBuffer>

namespace {

// Every paste runs under this single savepoint name.
const QString PasteSavepoint = QStringLiteral("kestrane_paste_transaction");

// The wait cursor stays up for the lifetime of the object and is restored by the destructor,
// including when an exception leaves the scope.
class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

bool IsBlobField(TField* field) {
    return field->DataType() == ftBlob || field->DataType() == ftGraphic;
}

template <class Rows>
void CopyRows(TDataSet* dataSet, const Rows& rows, const QStringList& fieldNames) {
    // An inactive or null dataset copies nothing and leaves the clipboard unchanged.
    if (!dataSet || !dataSet->Active())
        return;
    const TWaitCursor wait;
    const TDisabledControls off(dataSet);
    TClipboardBatch batch;
    TCSVExporter exporter;
    exporter.SetDataSet(dataSet);
    // The caller's lambda chooses the rows, either by record numbers or by bookmarks; this is the
    // only difference between the two CopyDataSet overloads.
    rows(exporter);
    exporter.SetFieldNames(fieldNames);
    exporter.SetEncoding(TTextEncoding::Utf8());
    exporter.SetWriteEncodingPreamble(false);
    exporter.SetIncludeBlobs(false);
    QByteArray bytes;
    exporter.SetDelimiter(QLatin1Char('\t'));
    // The same exporter is exported three times: tab-delimited for the plain-text clipboard
    // format, comma CSV under CsvMimeType, and, if needed, CSV with blobs.
    exporter.Export(bytes);
    ClipboardSetText(QString::fromUtf8(bytes));
    exporter.SetDelimiter(QLatin1Char(','));
    exporter.Export(bytes);
    ClipboardSetBytes(QLatin1String(CsvMimeType), bytes);
    bool blobs = false;
    // An empty field list means every field. The blob format is added only when a data field of
    // blob or graphic type is among the copied fields, compared without regard to case.
    for (const auto& field : dataSet->Fields())
        if (field->FieldKind() == fkData && IsBlobField(field.get()) &&
            (fieldNames.isEmpty() || fieldNames.contains(field->FieldName(), Qt::CaseInsensitive)))
            blobs = true;
    if (blobs) {
        exporter.SetIncludeBlobs(true);
        exporter.Export(bytes);
        ClipboardSetBytes(QLatin1String(CsvBinaryMimeType), bytes);
    }
}

// The encoding of pasted bytes: a byte-order mark, else what the detector finds, else UTF-8.
TTextEncoding PastedEncoding(QByteArray& bytes) {
    // The function modifies bytes: a detected byte-order mark is removed before the text is
    // parsed, so it cannot become part of the first column's name.
    int preamble = 0;
    if (std::optional<TTextEncoding> marked = EncodingFromPreamble(bytes, preamble)) {
        bytes.remove(0, preamble);
        return *marked;
    }
    const rCharsetInfo found = DetectCharset(bytes);
    // The detected code page is used only when it is positive and has a matching encoding;
    // anything else falls back to UTF-8.
    if (found.CodePage > 0)
        if (std::optional<TTextEncoding> encoding = TTextEncoding::FromCodePage(found.CodePage))
            return *encoding;
    return TTextEncoding::Utf8();
}

bool IsStringType(TFieldType type) {
    return type == ftString || type == ftMemo || type == ftWideString || type == ftWideMemo ||
           type == ftFixedChar || type == ftFixedWideChar;
}

bool IsDateType(TFieldType type) {
    return type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp;
}

QString DateText(TFieldType destType, TDateTime value) {
    if (destType == ftDate)
        return DateToString(value);
    if (destType == ftTime)
        return TimeToString(value);
    return DateTimeToString(value);
}

// Binds the source value for the destination column: text for the dates a text fills,
// otherwise the value in the storage class its field type stands for.
void BindPasted(sqlite3_stmt* stmt, int position, TField* source, TField* dest) {
    // Positions are 1-based, as the SQLite bind calls require. SQLITE_TRANSIENT makes SQLite keep
    // its own copy, which is needed because the UTF-8 buffers are locals.
    TSQLite3Driver& drv = *SQLite3Driver;
    const auto bindText = [&](const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        return drv.sqlite3_bind_text(stmt, position, utf8.constData(), int(utf8.size()),
                                     SQLITE_TRANSIENT);
    };
    // A null source binds SQL NULL whatever the types involved.
    if (source->IsNull()) {
        drv.sqlite3_bind_null(stmt, position);
        return;
    }
    const TFieldType from = source->DataType();
    // Text going into a date column is parsed and rewritten in the destination's form. For
    // example, a string column feeding an ftDate column is bound as DateToString of the parsed
    // value, not as the original text.
    if (dest && IsDateType(dest->DataType()) && IsStringType(from)) {
        bindText(DateText(dest->DataType(), StringToDateTime(source->AsString())));
        return;
    }
    // Every other value is bound by the source field's type: integers as int64, Boolean as 0 or 1,
    // decimals as double, dates as text, binary data as blob, and any remaining type as text.
    switch (from) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftAutoInc:
    case ftShortint:
    case ftByte:
    case ftLongWord:
        drv.sqlite3_bind_int64(stmt, position, source->AsLargeInt());
        break;
    case ftBoolean:
        drv.sqlite3_bind_int(stmt, position, source->AsBoolean() ? 1 : 0);
        break;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
    case ftExtended:
    case ftSingle:
        drv.sqlite3_bind_double(stmt, position, source->AsFloat());
        break;
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
        bindText(DateText(from, source->AsDateTime()));
        break;
    case ftBlob:
    case ftGraphic:
    case ftBytes:
    case ftVarBytes: {
        const QByteArray bytes = source->AsBytes();
        drv.sqlite3_bind_blob(stmt, position, bytes.constData(), int(bytes.size()),
                              SQLITE_TRANSIENT);
        break;
    }
    default:
        bindText(source->AsString());
        break;
    }
}

// Inserts the source rows into the table behind an SQLite dataset: one statement naming only
// the mapped columns, so the others take their defaults.
void InsertIntoTable(TQNSQLDataSet& dest, TQNSQLiteDatabase& database, TDataSet& source,
                     const QStringList& sourceFields, const QStringList& destFields) {
    // sourceFields and destFields are parallel lists from the mapping dialog; entry i of one feeds
    // entry i of the other.
    QStringList columns, marks;
    std::vector<TField*> from, to;
    for (qsizetype i = 0; i < destFields.size(); ++i) {
        TField* destField = dest.FieldByName(destFields[i]);
        from.push_back(source.FieldByName(sourceFields[i]));
        to.push_back(destField);
        // The column name is the dataset field's origin column, quoted, so fields that were
        // renamed in the query still hit the real table column.
        columns << QuoteRawIdentifier(dest.GetOriginFieldName(destField));
        marks << QStringLiteral("?");
    }
    // The statement is prepared once and only rebound for each source row.
    TEngineStatement statement(database, QStringLiteral("insert into ") + dest.InternalTableName() +
                                             QLatin1Char('(') + columns.join(QStringLiteral(", ")) +
                                             QStringLiteral(") values(") +
                                             marks.join(QStringLiteral(", ")) + QLatin1Char(')'));
    const TDisabledControls off(&source);
    // Walks the whole source from its first row, binding each mapped field at position i + 1 and
    // running the statement.
    for (source.First(); !source.Eof(); source.Next()) {
        for (size_t i = 0; i < from.size(); ++i)
            BindPasted(statement.Stmt(), int(i) + 1, from[i], to[i]);
        statement.Run();
    }
}

// Any other dataset: a row appended and posted per source row.
void AppendToDataSet(TDataSet& dest, TDataSet& source, const QStringList& sourceFields,
                     const QStringList& destFields) {
    const TDisabledControls off(&source);
    for (source.First(); !source.Eof(); source.Next()) {
        // Each source row becomes one appended and posted record; an exception part-way through
        // leaves the record in insert state, which the callers cancel.
        dest.Append();
        for (qsizetype i = 0; i < destFields.size(); ++i) {
            TField* from = source.FieldByName(sourceFields[i]);
            TField* to = dest.FieldByName(destFields[i]);
            // A null source value clears the field, a string going into a date field is parsed,
            // and any other value is copied as a variant.
            if (from->IsNull())
                to->Clear();
            else if (IsDateType(to->DataType()) && IsStringType(from->DataType()))
                to->SetAsDateTime(StringToDateTime(from->AsString()));
            else
                to->SetValue(from->Value());
        }
        dest.Post();
    }
}

} // namespace

void CopyDataSet(TDataSet* dataSet, const std::vector<int>& recordNumbers,
                 const QStringList& fieldNames) {
    CopyRows(
        dataSet, [&](TDataSetExporter& e) { e.SetRecordNumbers(recordNumbers); }, fieldNames);
}

void CopyDataSet(TDataSet* dataSet, const std::vector<TBookmark>& bookmarks,
                 const QStringList& fieldNames) {
    CopyRows(
        dataSet, [&](TDataSetExporter& e) { e.SetBookmarks(bookmarks); }, fieldNames);
}

void CopyGridSelection(TKestraneDBGrid* grid) {
    TDataSet* dataSet = grid ? grid->DataSet() : nullptr;
    if (!dataSet || !dataSet->Active())
        return;
    const QStringList fieldNames = GetSelectedFieldNames(grid);
    std::vector<int> recordNumbers;
    // When every record is selected the list stays empty, and an empty list is passed on only in
    // that case.
    if (!AreAllRecordsSelected(grid)) {
        // With no selection, only the current record is copied, and an empty dataset copies
        // nothing.
        if (grid->Selection().IsEmpty()) {
            if (!dataSet->IsEmpty())
                recordNumbers.push_back(dataSet->RecNo());
        } else {
            const int count = dataSet->RecordCount();
            // Ranges are clipped to the record count. For example, a range 3..10 over 5 records
            // yields record numbers 3, 4 and 5.
            for (const auto& [first, last] : grid->Selection().Ranges())
                for (int recNo = first; recNo <= std::min(last, count); ++recNo)
                    recordNumbers.push_back(recNo);
        }
        if (recordNumbers.empty())
            return;
    }
    CopyDataSet(dataSet, recordNumbers, fieldNames);
}

bool PasteData(TKestraneDBGrid* grid, QWidget* parent, bool alternateColors, int oddColor,
               int evenColor) {
    (void)alternateColors;
    (void)oddColor;
    (void)evenColor;
    TDataSet* dest = grid ? grid->DataSet() : nullptr;
    if (!dest || !dest->Active())
        return false;
    QByteArray bytes;
    // The blob-bearing CSV is preferred. If neither CSV format is on the clipboard, nothing is
    // pasted and false is returned.
    if (!ClipboardGetBytes(QLatin1String(CsvBinaryMimeType), bytes) &&
        !ClipboardGetBytes(QLatin1String(CsvMimeType), bytes))
        return false;
    const TTextEncoding encoding = PastedEncoding(bytes);
    TQNMemDataSet source;
    {
        const TWaitCursor wait;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        // The clipboard CSV is always comma-delimited, matching the CsvMimeType export in
        // CopyRows.
        TextStreamToMemDataSet(&source, &buffer, encoding, QLatin1Char(','));
    }
    TfrmFieldMapping mapping(parent);
    mapping.SetSourceDataSet(&source);
    mapping.SetDestDataSet(dest);
    mapping.SetDescription(
        QStringLiteral("Please select the field mapping for the Paste operation:"));
    // Cancelling the dialog, or mapping no destination field, pastes nothing.
    if (mapping.exec() != QDialog::Accepted || mapping.DestFields().isEmpty())
        return false;
    const QStringList sourceFields = mapping.SourceFields();
    const QStringList destFields = mapping.DestFields();

    const TWaitCursor wait;
    auto* sqlDataSet = dynamic_cast<TQNSQLDataSet*>(dest);
    auto* database =
        sqlDataSet ? dynamic_cast<TQNSQLiteDatabase*>(sqlDataSet->Database()) : nullptr;
    // The destructor refreshes the destination on every exit from here on, exceptions included. A
    // refresh failure is swallowed, because a destructor that throws during unwinding would
    // terminate the program.
    struct TRefresh {
        TDataSet* DataSet;
        ~TRefresh() {
            try {
                if (DataSet->Active())
                    DataSet->Refresh();
            } catch (...) {
            }
        }
    } refresh{dest};
    // An SQLite dataset backed by a named table is filled by direct inserts, so unmapped columns
    // keep their column defaults.
    if (database && !sqlDataSet->InternalTableName().isEmpty()) {
        InSavepoint(*database, PasteSavepoint, [&] {
            InsertIntoTable(*sqlDataSet, *database, source, sourceFields, destFields);
        });
    } else if (database) {
        InSavepoint(*database, PasteSavepoint, [&] {
            try {
                AppendToDataSet(*dest, source, sourceFields, destFields);
            } catch (...) {
                // A pending insert or edit is cancelled before rethrowing, so the grid is not left
                // holding a half-filled record.
                if (dest->State() == dsInsert || dest->State() == dsEdit)
                    dest->Cancel();
                throw;
            }
        });
    } else {
        try {
            AppendToDataSet(*dest, source, sourceFields, destFields);
        } catch (...) {
            if (dest->State() == dsInsert || dest->State() == dsEdit)
                dest->Cancel();
            throw;
        }
    }
    return true;
}

QStringList GetSelectedFieldNames(TKestraneDBGrid* grid) {
    QStringList names;
    // A grid without a dataset gives an empty list, and so does a selection that holds only
    // non-data columns.
    if (!grid->DataSet())
        return names;
    for (const int column : grid->SelectedColumns()) {
        const TField* field = grid->Model()->ColumnField(column);
        // Only stored values can be set: not the record number nor other calculated fields.
        if (field && field->FieldKind() == fkData && field->FieldName() != RecNoFieldName)
            names << field->FieldName();
    }
    return names;
}

// --- rows of the design tables ---

TDesignTable DesignTableOf(TGridKind grid) {
    // Column order matters: DesignRowsToCarrier reads each row by position. For example, in Fields
    // index 5 is "Not Null", which is turned into True/False text.
    switch (grid) {
    case gkFields:
        return {"Fields",
                {"Name", "DeclaredType", "Type", "Size", "Precision", "Not Null",
                 "Not Null On Conflict", "DefaultValue", "Collate"}};
    case gkIndexes:
        return {"Indexes", {"On Conflict", "Name", "Type"}};
    case gkUniqueConstraints:
        return {"UniqueConstraints", {"Name", "Fields", "On Conflict"}};
    case gkCheckConstraints:
        return {"CheckConstraints", {"Name", "Expression"}};
    case gkForeignKeys:
        return {"ForeignKeys",
                {"Name", "Parent Table", "Child Key", "Parent Key", "On Delete", "On Update",
                 "Match", "Deferrable", "Initially"}};
    case gkTableTriggers:
        return {"TableTriggers", {"Name", "SQL", "IsTemporary"}};
    case gkViewTriggers:
        return {"ViewTriggers", {"Name", "SQL", "IsTemporary"}};
    // An empty table name marks a grid kind with no design table, and callers return early on it.
    default:
        return {};
    }
}

namespace {

QString ColumnList(const QStringList& columns) {
    QStringList quoted;
    for (const QString& column : columns)
        quoted << QuoteRawIdentifier(column);
    return quoted.join(QStringLiteral(", "));
}

// The rows of a query as text (null stays a null string), bound to text values.
QList<QStringList> SelectRows(TQNSQLiteDatabase& db, const QString& sql,
                              const QList<QVariant>& values = {}) {
    // Values typed as LongLong bind as integers; everything else, including strings, binds as
    // UTF-8 text.
    TEngineStatement statement(db, sql);
    TSQLite3Driver& drv = *SQLite3Driver;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QByteArray text = values[i].toString().toUtf8();
        if (values[i].typeId() == QMetaType::LongLong)
            drv.sqlite3_bind_int64(statement.Stmt(), int(i) + 1, values[i].toLongLong());
        else
            drv.sqlite3_bind_text(statement.Stmt(), int(i) + 1, text.constData(), int(text.size()),
                                  SQLITE_TRANSIENT);
    }
    QList<QStringList> rows;
    const int columns = drv.sqlite3_column_count(statement.Stmt());
    while (statement.Step()) {
        QStringList row;
        for (int c = 0; c < columns; ++c) {
            // SQLite returns no text pointer for SQL NULL, which becomes a null QString here. The
            // byte length is read after the text call, so it is the length of the UTF-8 form.
            const auto* text =
                reinterpret_cast<const char*>(drv.sqlite3_column_text(statement.Stmt(), c));
            row << (text ? QString::fromUtf8(text, drv.sqlite3_column_bytes(statement.Stmt(), c))
                         : QString());
        }
        rows << row;
    }
    return rows;
}

void InsertRow(TQNSQLiteDatabase& db, const QString& table, const QStringList& columns,
               const QList<QVariant>& values) {
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    TEngineStatement statement(db, QStringLiteral("insert into ") + QuoteRawIdentifier(table) +
                                       QLatin1Char('(') + ColumnList(columns) +
                                       QStringLiteral(") values(") +
                                       marks.join(QStringLiteral(", ")) + QLatin1Char(')'));
    TSQLite3Driver& drv = *SQLite3Driver;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QVariant& value = values[i];
        const int position = int(i) + 1;
        // Null values bind as NULL. LongLong and Bool values bind as int64, so true is stored as
        // 1; anything else binds as text.
        if (value.isNull()) {
            drv.sqlite3_bind_null(statement.Stmt(), position);
        } else if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Bool) {
            drv.sqlite3_bind_int64(statement.Stmt(), position, value.toLongLong());
        } else {
            const QByteArray text = value.toString().toUtf8();
            drv.sqlite3_bind_text(statement.Stmt(), position, text.constData(), int(text.size()),
                                  SQLITE_TRANSIENT);
        }
    }
    statement.Run();
}

// A Boolean column as the carriers hold it.
QString BoolText(const QString& stored) {
    // Null stays null; any other stored value is true only when its integer value is non-zero.
    // Non-numeric text therefore reads as 0 and gives "False".
    if (stored.isNull())
        return QString();
    return stored.toLongLong() != 0 ? QStringLiteral("True") : QStringLiteral("False");
}
QVariant BoolValue(const QString& text) {
    // Matching ignores case; text other than True or False becomes null.
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return QVariant(true);
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return QVariant(false);
    return QVariant();
}
QVariant TextValue(const QString& text) {
    // Empty carrier text is stored as NULL, not as an empty string.
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// The item's name, or "<name>_<n>" with the first n from 1 that no row of the table has
// (letter case aside).
QString FreeName(TQNSQLiteDatabase& db, const QString& table, const QString& name) {
    const QString sql = QStringLiteral("select 1 from ") + QuoteRawIdentifier(table) +
                        QStringLiteral(" where Name = ?1 collate nocase");
    QString candidate = name;
    // Each candidate is checked with one query. For example, if "id" and "id_1" exist (in any
    // letter case), the result is "id_2".
    for (int n = 1; !SelectRows(db, sql, {candidate}).isEmpty(); ++n)
        candidate = QStringLiteral("%1_%2").arg(name).arg(n);
    return candidate;
}

} // namespace

std::unique_ptr<TClipComponent> DesignRowsToCarrier(TdmKestrane& dm, TGridKind grid,
                                                    const QList<qint64>& rowIds) {
    const TDesignTable design = DesignTableOf(grid);
    if (design.Table.isEmpty())
        return nullptr;
    TQNSQLiteDatabase& db = *dm.memDB;
    QList<QStringList> rows;
    // Rows are collected in the order of rowIds; a rowid with no matching row adds nothing.
    for (qint64 rowId : rowIds)
        rows << SelectRows(db,
                           QStringLiteral("select ") + ColumnList(design.Columns) +
                               QStringLiteral(" from ") + QuoteRawIdentifier(design.Table) +
                               QStringLiteral(" where rowid = ?1"),
                           {QVariant(rowId)});
    switch (grid) {
    case gkFields: {
        auto carrier = std::make_unique<TClipFields>();
        for (const QStringList& r : rows)
            carrier->Items << TClipFieldInfo{r[0],           r[1], r[2], r[3], r[4],
                                             BoolText(r[5]), r[6], r[7], r[8]};
        return carrier;
    }
    case gkIndexes: {
        auto carrier = std::make_unique<TClipIndexes>();
        for (const QStringList& r : rows) {
            TClipIndexInfo index{{}, r[0], r[1], r[2]};
            // An index's fields are looked up by its name (r[1]) in IndexFields and kept in rowid
            // order.
            for (const QStringList& f : SelectRows(
                     db,
                     QStringLiteral("select FieldName, \"Collate\", SortOrder, "
                                    "\"Autoincrement\" from IndexFields where IndexName = ?1 "
                                    "order by rowid"),
                     {r[1]}))
                index.Items << TClipIndexFieldInfo{f[0], f[1], f[2], BoolText(f[3])};
            carrier->Items << index;
        }
        return carrier;
    }
    case gkUniqueConstraints: {
        auto carrier = std::make_unique<TClipUniqueConstraints>();
        for (const QStringList& r : rows)
            carrier->Items << TClipUniqueConstraintInfo{r[0], r[1], r[2]};
        return carrier;
    }
    case gkCheckConstraints: {
        auto carrier = std::make_unique<TClipCheckConstraints>();
        for (const QStringList& r : rows)
            carrier->Items << TClipCheckConstraintInfo{r[0], r[1]};
        return carrier;
    }
    case gkForeignKeys: {
        auto carrier = std::make_unique<TClipForeignKeys>();
        for (const QStringList& r : rows)
            carrier->Items << TClipForeignKeyInfo{r[0], r[1], r[2], r[3], r[4],
                                                  r[5], r[6], r[7], r[8]};
        return carrier;
    }
    // Only the two trigger kinds reach this branch, because kinds without a design table have
    // already returned null; r[2] is true when its integer value is non-zero.
    default: {
        auto carrier = std::make_unique<TClipTriggers>();
        for (const QStringList& r : rows)
            carrier->Items << TClipTriggerInfo{r[0], r[1], r[2].toLongLong() != 0};
        return carrier;
    }
    }
}

void CopyDesignRows(TdmKestrane& dm, TGridKind grid, const QList<qint64>& rowIds) {
    const std::unique_ptr<TClipComponent> carrier = DesignRowsToCarrier(dm, grid, rowIds);
    if (!carrier)
        return;
    // Indexed directly by TGridKind, and the static_assert keeps the array's length in step with
    // the enum. The first five kinds have no table.
    TQNTable* tables[] = {nullptr,
                          nullptr,
                          nullptr,
                          nullptr,
                          nullptr,
                          dm.tblFields,
                          dm.tblIndexes,
                          dm.tblUniqueConstraints,
                          dm.tblCheckConstraints,
                          dm.tblTableTriggers,
                          dm.tblViewTriggers,
                          dm.tblForeignKeys};
    static_assert(std::size(tables) == gkGridKindCount);
    TDataSet* dataSet = tables[grid];
    TClipboardBatch batch;
    // The carrier goes onto the clipboard under a format specific to this grid kind, so it can
    // only be pasted into a grid of the same kind.
    ClipboardSetComponent(QLatin1String(DesignGridMimeType(grid)), *carrier);
    std::vector<int> recordNumbers;
    if (dataSet && dataSet->Active() && !rowIds.isEmpty()) {
        // The scan moves the cursor through every record to find the rows whose rowid is listed,
        // then returns to the bookmarked record.
        const TBookmark current = dataSet->GetBookmark();
        const TDisabledControls off(dataSet);
        for (dataSet->First(); !dataSet->Eof(); dataSet->Next())
            if (rowIds.contains(dataSet->FieldByName(QStringLiteral("rowid"))->AsLargeInt()))
                recordNumbers.push_back(dataSet->RecNo());
        dataSet->GotoBookmark(current);
    }
    if (dataSet && dataSet->Active())
        CopyDataSet(dataSet, recordNumbers, {});
}

bool PasteDesignCarrier(TdmKestrane& dm, TGridKind grid, const TClipComponent& carrier,
                        bool skipPrimary) {
    const TDesignTable design = DesignTableOf(grid);
    if (design.Table.isEmpty())
        return false;
    TQNSQLiteDatabase& db = *dm.memDB;
    const QString table = design.Table;
    // Each branch requires both the matching carrier class and the matching grid kind; any other
    // pairing returns false without inserting anything.
    if (auto* fields = dynamic_cast<const TClipFields*>(&carrier); fields && grid == gkFields) {
        for (const TClipFieldInfo& f : fields->Items) {
            // After the last field: the positions stay without gaps or doubles.
            const qint64 position =
                db.GetStringValue(QStringLiteral("select ifnull(max(Position), 0) + 1 from Fields"))
                    .toLongLong();
            InsertRow(db, table, design.Columns + QStringList{"Position"},
                      {FreeName(db, table, f.FieldName), TextValue(f.DeclaredType),
                       TextValue(f.FieldType), TextValue(f.Size), TextValue(f.Precision),
                       BoolValue(f.NotNull), TextValue(f.NotNullOnConflict),
                       TextValue(f.DefaultValue), TextValue(f.Collate), QVariant(position)});
        }
    } else if (auto* indexes = dynamic_cast<const TClipIndexes*>(&carrier);
               indexes && grid == gkIndexes) {
        for (const TClipIndexInfo& index : indexes->Items) {
            // Indexes whose type is "Primary" (any letter case) are skipped when skipPrimary is
            // set.
            if (skipPrimary &&
                index.IndexType.compare(QLatin1String("Primary"), Qt::CaseInsensitive) == 0)
                continue;
            // The index fields are inserted under the same free name, so they attach to the
            // renamed index and not to the original one.
            const QString name = FreeName(db, table, index.IndexName);
            InsertRow(db, table, design.Columns,
                      {TextValue(index.ConflictClause), name, TextValue(index.IndexType)});
            for (const TClipIndexFieldInfo& f : index.Items)
                InsertRow(db, QStringLiteral("IndexFields"),
                          {"IndexName", "FieldName", "Collate", "SortOrder", "Autoincrement"},
                          {name, TextValue(f.FieldName), TextValue(f.Collate),
                           TextValue(f.SortOrder), BoolValue(f.Autoincrement)});
        }
    } else if (auto* uniques = dynamic_cast<const TClipUniqueConstraints*>(&carrier);
               uniques && grid == gkUniqueConstraints) {
        for (const TClipUniqueConstraintInfo& u : uniques->Items)
            InsertRow(db, table, design.Columns,
                      {FreeName(db, table, u.ConstraintName), TextValue(u.Fields),
                       TextValue(u.ConflictClause)});
    } else if (auto* checks = dynamic_cast<const TClipCheckConstraints*>(&carrier);
               checks && grid == gkCheckConstraints) {
        for (const TClipCheckConstraintInfo& c : checks->Items)
            InsertRow(db, table, design.Columns,
                      {FreeName(db, table, c.ConstraintName), TextValue(c.Expression)});
    } else if (auto* keys = dynamic_cast<const TClipForeignKeys*>(&carrier);
               keys && grid == gkForeignKeys) {
        for (const TClipForeignKeyInfo& k : keys->Items)
            InsertRow(db, table, design.Columns,
                      {FreeName(db, table, k.ConstraintName), TextValue(k.ParentTableName),
                       TextValue(k.ChildKey), TextValue(k.ParentKey), TextValue(k.OnDeleteAction),
                       TextValue(k.OnUpdateAction), TextValue(k.MatchName), TextValue(k.Deferrable),
                       TextValue(k.Initially)});
    } else if (auto* triggers = dynamic_cast<const TClipTriggers*>(&carrier);
               triggers && (grid == gkTableTriggers || grid == gkViewTriggers)) {
        for (const TClipTriggerInfo& t : triggers->Items) {
            const QString name = FreeName(db, table, t.TriggerName);
            // The table name inside the trigger SQL is replaced by a quoted "%s" placeholder, and
            // the trigger's own name by the free name.
            const QString sql = ReplaceTriggerName(
                ReplaceTableNameInTrigger(t.SQL, QuoteIdentifier(QStringLiteral("%s"))), name);
            InsertRow(db, table, design.Columns, {name, TextValue(sql), QVariant(t.IsTemporary)});
        }
    } else {
        return false;
    }
    // Every active design table is refreshed, including IndexFields, because a single paste can
    // add rows to more than one of them.
    for (TQNTable* t :
         {dm.tblFields, dm.tblIndexes, dm.tblIndexFields, dm.tblUniqueConstraints,
          dm.tblCheckConstraints, dm.tblForeignKeys, dm.tblTableTriggers, dm.tblViewTriggers})
        if (t->Active())
            t->Refresh();
    return true;
}
