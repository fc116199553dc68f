/*
 * Exports a data set to an .xlsx workbook through libxlsxwriter, whose entry points XlsxWriter
 * binds on first use for all later calls. DataSetToExcel creates a hidden part file beside the
 * destination, has WriteRows fill one worksheet with a bold header row and one row per record,
 * then closes the workbook and renames the part over the destination. A failure throws Exception,
 * and a scoped guard then removes the part. ValidWorksheetName and ChooseDataSetName derive a
 * sheet name the library accepts.
 */
#include "exchange/UExportToExcel.h"

#include "exchange/UDataSetExporter.h"
#include "platform/db/DataSet.h"
#include "platform/db/DisabledControls.h"
#include "platform/db/Exceptions.h"
#include "platform/system/DelayLoad.h"
#include "quenta/core/QNDatabase.h"
#include "quenta/core/QNSQLDataSet.h"
#include "quenta/core/QNTable.h"
#include "quenta/core/QNTools.h"
#include "quenta/sql/QNQuoteTools.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// libxlsxwriter's entry points, bound at the first export: the library and the zip library
// it links are loaded by the command that writes a workbook, not by every start.
struct TXlsxWriterLibrary {
    decltype(&::workbook_new_opt) workbook_new_opt = nullptr;
    decltype(&::workbook_add_worksheet) workbook_add_worksheet = nullptr;
    decltype(&::workbook_add_format) workbook_add_format = nullptr;
    decltype(&::workbook_close) workbook_close = nullptr;
    decltype(&::worksheet_write_string) worksheet_write_string = nullptr;
    decltype(&::worksheet_write_number) worksheet_write_number = nullptr;
    decltype(&::format_set_bold) format_set_bold = nullptr;
    decltype(&::lxw_strerror) lxw_strerror = nullptr;
};

bool BindAll(TDelayLoadedLibrary& library, TXlsxWriterLibrary& api) {
    // The chained && stops at the first entry that fails to bind, failing the whole binding.
    return TAVREL_BIND_ENTRY(library, api, workbook_new_opt) &&
           TAVREL_BIND_ENTRY(library, api, workbook_add_worksheet) &&
           TAVREL_BIND_ENTRY(library, api, workbook_add_format) &&
           TAVREL_BIND_ENTRY(library, api, workbook_close) &&
           TAVREL_BIND_ENTRY(library, api, worksheet_write_string) &&
           TAVREL_BIND_ENTRY(library, api, worksheet_write_number) &&
           TAVREL_BIND_ENTRY(library, api, format_set_bold) &&
           TAVREL_BIND_ENTRY(library, api, lxw_strerror);
}

const TXlsxWriterLibrary& XlsxWriter() {
    // The static is built once, on the first call; every call checks Entries() and throws while it
    // is empty.
    static const TDelayLoadedApi<TXlsxWriterLibrary> library("libxlsxwriter.so." LXW_SOVERSION,
                                                             BindAll);
    if (!library.Entries())
        throw Exception(QStringLiteral("Excel export needs the library libxlsxwriter.so.%1: %2")
                            .arg(QLatin1String(LXW_SOVERSION), library.ErrorText()));
    return *library.Entries();
}

// The longest text a cell holds.
constexpr qsizetype MaxCellText = 32767;
// Integers beyond this lose digits as a worksheet's numbers: they are written as text.
constexpr qint64 MaxExactInteger = qint64(1) << 53;

struct TWorkbookCloser {
    // Closing on destruction covers exceptions thrown while rows are written; the success path
    // releases the pointer and closes it itself so the close error is checked.
    void operator()(lxw_workbook* workbook) const {
        if (workbook != nullptr)
            XlsxWriter().workbook_close(workbook);
    }
};
using TWorkbook = std::unique_ptr<lxw_workbook, TWorkbookCloser>;

void Check(lxw_error error) {
    if (error != LXW_NO_ERROR)
        throw Exception(QStringLiteral("Cannot write the workbook: %1")
                            .arg(QString::fromUtf8(XlsxWriter().lxw_strerror(error))));
}

class TSheetWriter {
public:
    TSheetWriter(lxw_worksheet* sheet, lxw_format* bold) : FSheet(sheet), FBold(bold) {}

    void Text(lxw_row_t row, lxw_col_t column, const QString& text, const QString& fieldName,
              lxw_format* format = nullptr) {
        // The row in the message is the zero-based worksheet row, which with the header at row 0
        // equals the record's number counted from 1.
        if (text.size() > MaxCellText)
            throw Exception(
                QStringLiteral("The value of column \"%1\" in row %2 has %3 characters; a "
                               "worksheet cell holds at most 32767.")
                    .arg(fieldName, QString::number(row), QString::number(text.size())));
        Check(XlsxWriter().worksheet_write_string(FSheet, row, column, text.toUtf8().constData(),
                                                  format));
    }
    void Number(lxw_row_t row, lxw_col_t column, double value) {
        Check(XlsxWriter().worksheet_write_number(FSheet, row, column, value, nullptr));
    }
    lxw_format* Bold() const { return FBold; }

private:
    lxw_worksheet* FSheet;
    lxw_format* FBold;
};

void WriteCell(TSheetWriter& writer, lxw_row_t row, lxw_col_t column, TField* field,
               const TExportCellReader& cells) {
    const TExportCell cell = cells.Read(field, true);
    switch (cell.Kind) {
    case TExportCell::ckNull:
    case TExportCell::ckUnsupported:
        break;
    case TExportCell::ckInteger:
        // Beyond 2^53 a double cannot hold every integer: 9007199254740993 (2^53 + 1) is written
        // as its text rather than rounded.
        if (cell.Int >= -MaxExactInteger && cell.Int <= MaxExactInteger)
            writer.Number(row, column, double(cell.Int));
        else
            writer.Text(row, column, cell.Text, field->DisplayName());
        break;
    case TExportCell::ckReal:
        // Infinities and NaN are written as their text.
        if (std::isfinite(cell.Float))
            writer.Number(row, column, cell.Float);
        else
            writer.Text(row, column, cell.Text, field->DisplayName());
        break;
    case TExportCell::ckBlob:
        // The encoded blob is bound by the same 32767-character limit in Text.
        writer.Text(row, column, EncodeBinary(cell.Bytes), field->DisplayName());
        break;
    case TExportCell::ckText:
        writer.Text(row, column, cell.Text, field->DisplayName());
        break;
    }
}

void WriteRows(TDataSet* dataSet, lxw_workbook* workbook, const QString& worksheetName,
               const TExcelExportOptions& options) {
    const QString sheetName = ValidWorksheetName(worksheetName);
    const QByteArray sheetName8 = sheetName.toUtf8();
    lxw_worksheet* sheet = XlsxWriter().workbook_add_worksheet(
        workbook, sheetName.isEmpty() ? nullptr : sheetName8.constData());
    if (sheet == nullptr)
        throw Exception(QStringLiteral("Cannot add the worksheet \"%1\".").arg(sheetName));
    lxw_format* bold = XlsxWriter().workbook_add_format(workbook);
    XlsxWriter().format_set_bold(bold);
    TSheetWriter writer(sheet, bold);

    std::vector<TField*> fields;
    // Only visible data fields are exported; their positions in this vector are the column
    // numbers.
    for (const auto& field : dataSet->Fields())
        if (field->Visible() && field->FieldKind() == fkData)
            fields.push_back(field.get());
    for (size_t i = 0; i < fields.size(); ++i)
        writer.Text(0, lxw_col_t(i), fields[i]->DisplayName(), fields[i]->DisplayName(), bold);

    // Both guards live until WriteRows returns, around the First/Next walk below.
    const TDisabledControls disabled(dataSet);
    const TKeptCurrentRecord kept(dataSet);
    lxw_row_t row = 0;
    TExportCellReader cells;
    dataSet->First();
    while (!dataSet->Eof()) {
        ++row;
        // The row is counted before the check, so MaxRows includes the header: with MaxRows 3,
        // data rows 1 and 2 are written and a third record throws.
        if (qint64(row) >= options.MaxRows)
            throw Exception(QStringLiteral("The result has more rows than a worksheet holds "
                                           "(%1 rows with the header row).")
                                .arg(options.MaxRows));
        cells.BeginRow(dataSet);
        for (size_t i = 0; i < fields.size(); ++i)
            WriteCell(writer, row, lxw_col_t(i), fields[i], cells);
        // Progress comes every ProgressInterval data rows and once more at the end with the full
        // count.
        if (options.OnProgress && row % TDataSetExporter::ProgressInterval == 0)
            options.OnProgress(int(row));
        dataSet->Next();
    }
    if (options.OnProgress)
        options.OnProgress(int(row));
}

} // namespace

QString ValidWorksheetName(const QString& name) {
    QString result;
    for (const QChar c : name)
        if (!QStringLiteral("*/:?[\\]").contains(c))
            result += c;
    // Cutting comes before the apostrophes are stripped, so the result can be shorter than the
    // maximum; "'Q1: Sales'" gives "Q1 Sales".
    result.truncate(LXW_SHEETNAME_MAX);
    while (result.startsWith(QLatin1Char('\'')))
        result.remove(0, 1);
    while (result.endsWith(QLatin1Char('\'')))
        result.chop(1);
    return result;
}

void DataSetToExcel(TDataSet* dataSet, const QString& worksheetName, const QString& fileName,
                    const TExcelExportOptions& options) {
    // A null data set writes no file and raises nothing.
    if (dataSet == nullptr)
        return;
    // Called only for its exception.
    XlsxWriter(); // a missing library is reported before any file is made
    // The workbook is written beside its destination and moved over it when complete.
    const QFileInfo target(fileName);
    QString partName;
    {
        // A hidden name in the destination's own directory keeps the final std::rename on one file
        // system: "report.xlsx" gets ".report.xlsx." plus six generated characters.
        QTemporaryFile part(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                            QStringLiteral(".XXXXXX"));
        // The file must outlive the QTemporaryFile, which closes it at the end of this block; only
        // its name is kept.
        part.setAutoRemove(false);
        if (!part.open())
            throw Exception(
                QStringLiteral("Cannot create the file %1: %2").arg(fileName, part.errorString()));
        partName = part.fileName();
    }
    // Removes the part on every exit until its name is cleared after the rename.
    struct TRemovePart {
        QString Name;
        ~TRemovePart() {
            if (!Name.isEmpty())
                QFile::remove(Name);
        }
    } removePart{partName};

    const QByteArray partName8 = QFile::encodeName(partName);
    const QByteArray tmpDir = QFile::encodeName(QDir::tempPath());
    lxw_workbook_options workbookOptions{};
    // Constant-memory mode writes each row as it comes, keeping scratch files in the system
    // temporary directory set below.
    workbookOptions.constant_memory = LXW_TRUE;
    workbookOptions.tmpdir = const_cast<char*>(tmpDir.constData());
    TWorkbook workbook(XlsxWriter().workbook_new_opt(partName8.constData(), &workbookOptions));
    if (!workbook)
        throw Exception(QStringLiteral("Cannot create the file %1.").arg(fileName));
    WriteRows(dataSet, workbook.get(), worksheetName, options);
    // Released first so the deleter does not close the workbook a second time, and the close error
    // goes through Check.
    Check(XlsxWriter().workbook_close(workbook.release()));
    if (std::rename(partName8.constData(), QFile::encodeName(fileName).constData()) != 0)
        throw Exception(QStringLiteral("Cannot write the file %1: %2")
                            .arg(fileName, QString::fromLocal8Bit(std::strerror(errno))));
    // Cleared so the guard does not delete the finished file.
    removePart.Name.clear();
    // The part was made private to this user; the workbook gets a document's usual rights.
    QFile::setPermissions(fileName, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                        QFile::ReadOther);
}

QString ChooseDataSetName(TDataSet* dataSet) {
    QString name;
    // A table gives the name part of its table name; a query gives its table's unquoted name only
    // when its SQL names exactly one table; anything else yields an empty name.
    if (auto* table = dynamic_cast<TQNTable*>(dataSet))
        name = TObjectName::FromText(table->TableName()).Name;
    else if (auto* query = dynamic_cast<TQNSQLDataSet*>(dataSet); query && query->Database()) {
        const QString sql = query->SQLStr();
        if (query->Database()->GetTableCountFromSQL(sql) == 1)
            name = UnQuoteIdentifier(query->Database()->GetTableNameFromSQL(sql));
    }
    return ValidWorksheetName(name);
}
