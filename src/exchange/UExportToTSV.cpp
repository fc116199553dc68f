/*
 * Writes a dataset as tab-separated text for the TTextExporter run. ExportHeader clears both
 * flags, may write the encoding preamble, then writes a line of field display names. ExportRecord
 * writes one CR LF ended line per record, and FinalizeExport logs what was replaced before handing
 * over to the base class. WriteValue is the single gate for text values, so a header name holding
 * a tab is replaced just as a cell is.
 */
#include "exchange/UExportToTSV.h"

#include "platform/db/Fields.h"

namespace {

const QString LineEnd = QStringLiteral("\r\n");
const QString Tab = QStringLiteral("\t");

} // namespace

QString TTSVExporter::InvalidDataMessage() {
    return QStringLiteral(
        "Columns containing TAB, CR or LF characters have been saved as [INVALID_DATA]");
}

QString TTSVExporter::BlobDataMessage() {
    return QStringLiteral("Columns containing BLOB data have been saved as [BLOB_DATA]");
}

void TTSVExporter::WriteValue(QIODevice& stream, const QString& text) {
    if (text.contains(QLatin1Char('\t')) || text.contains(QLatin1Char('\r')) ||
        text.contains(QLatin1Char('\n'))) {
        WriteString(stream, QStringLiteral("[INVALID_DATA]"));
        FHasTabsOrCRLF = true;
        return;
    }
    WriteString(stream, text);
}

void TTSVExporter::ExportHeader(QIODevice& stream) {
    // Reset here so each export reports only the replacements it made itself.
    FHasTabsOrCRLF = false;
    FHasBlobs = false;
    if (WriteEncodingPreamble())
        WritePreamble(stream);
    const std::vector<TField*>& fields = ExportFields();
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            WriteString(stream, Tab);
        WriteValue(stream, fields[i]->DisplayName());
    }
    WriteString(stream, LineEnd);
}

void TTSVExporter::ExportRecord(QIODevice& stream, int recNo) {
    (void)recNo;
    const std::vector<TField*>& fields = ExportFields();
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            WriteString(stream, Tab);
        const TExportCell cell = ReadCell(fields[i], false);
        switch (cell.Kind) {
        // A Null leaves the field empty; the tab written before it still keeps the columns
        // aligned.
        case TExportCell::ckNull:
            break;
        case TExportCell::ckBlob:
        case TExportCell::ckUnsupported:
            WriteString(stream, QStringLiteral("[BLOB_DATA]"));
            FHasBlobs = true;
            break;
        default:
            WriteValue(stream, cell.Text);
            break;
        }
    }
    WriteString(stream, LineEnd);
}

void TTSVExporter::FinalizeExport(QIODevice& stream) {
    if (FHasTabsOrCRLF)
        AddToErrorLog(InvalidDataMessage());
    if (FHasBlobs)
        AddToErrorLog(BlobDataMessage());
    TTextExporter::FinalizeExport(stream);
}
