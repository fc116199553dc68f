/*
 * Writes a data set as delimited text: ExportHeader writes the fields' display names as the first
 * line and ExportRecord one line per record, both through WriteValue, which quotes only where
 * NeedsQuotes asks.
 */
#include "exchange/UExportToCSV.h"

#include "platform/db/Fields.h"
#include "quenta/core/QNTools.h"

namespace {

const QString LineEnd = QStringLiteral("\r\n");

bool NeedsQuotes(const QString& text, QChar delimiter) {
    // An empty text is quoted so it differs from a Null, which leaves nothing between two
    // delimiters.
    if (text.isEmpty())
        return true;
    for (const QChar c : text)
        if (c == delimiter || c == QLatin1Char('"') || c == QLatin1Char('\r') ||
            c == QLatin1Char('\n') || c.unicode() == 0)
            return true;
    return false;
}

} // namespace

void TCSVExporter::WriteValue(QIODevice& stream, const QString& text) {
    if (!NeedsQuotes(text, Delimiter())) {
        WriteString(stream, text);
        return;
    }
    QString quoted = text;
    // Inner quotes are doubled before wrapping: the text say "hi" is written as "say ""hi""".
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    WriteString(stream, QLatin1Char('"') + quoted + QLatin1Char('"'));
}

void TCSVExporter::WriteBytes(QIODevice& stream, const QByteArray& bytes) {
    WriteString(stream, EncodeBinary(bytes));
}

void TCSVExporter::ExportHeader(QIODevice& stream) {
    // The encoding preamble, when asked for, precedes the field names.
    if (WriteEncodingPreamble())
        WritePreamble(stream);
    const std::vector<TField*>& fields = ExportFields();
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            WriteString(stream, QString(Delimiter()));
        WriteValue(stream, fields[i]->DisplayName());
    }
    WriteString(stream, LineEnd);
}

void TCSVExporter::ExportRecord(QIODevice& stream, int recNo) {
    (void)recNo;
    const std::vector<TField*>& fields = ExportFields();
    const QString delimiter(Delimiter());
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            WriteString(stream, delimiter);
        const TExportCell cell = ReadCell(fields[i], IncludeBlobs());
        switch (cell.Kind) {
        case TExportCell::ckNull:
        case TExportCell::ckUnsupported:
            break;
        case TExportCell::ckBlob:
            if (IncludeBlobs())
                WriteBytes(stream, cell.Bytes);
            else
                WriteValue(stream, QStringLiteral("(BLOB)"));
            break;
        case TExportCell::ckInteger:
        case TExportCell::ckReal:
            WriteString(stream, cell.Text); // digits, signs and letters never need quotes
            break;
        default:
            WriteValue(stream, cell.Text);
            break;
        }
    }
    WriteString(stream, LineEnd);
}
