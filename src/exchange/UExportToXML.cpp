/*
 * Writes a dataset as an XML document through one QXmlStreamWriter, which lives from
 * InitializeExport to FinalizeExport and writes to the export stream. ExportHeader opens the
 * document and the dataset element and writes the fields list, each ExportRecord adds one row
 * element, and FinalizeExport closes whatever is still open and drops the writer. After the header
 * and after each row, CheckWritten turns a writer error into an exception carrying the stream's
 * error text. IsXmlText decides for each value whether its text can go as characters or must go in
 * base64.
 */
#include "exchange/UExportToXML.h"

#include "platform/db/Exceptions.h"
#include "platform/db/Fields.h"

#include <QXmlStreamWriter>

bool IsXmlText(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // Tab and line feed are the only characters below 0x20 let through, so "a\rb" fails at its
        // CR and is written in base64.
        if (c < 0x20) {
            // A reader turns a carriage return into a line feed.
            if (c != 0x9 && c != 0xA)
                return false;
        } else if (QChar::isHighSurrogate(c)) {
            // A surrogate pair counts as one character: U+D83D followed by U+DE00 passes and i
            // skips the low half, while a high surrogate at the end or before anything else fails.
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return false;
            ++i;
        } else if (QChar::isLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF) {
            return false;
        }
    }
    return true;
}

namespace {

void CheckWritten(QXmlStreamWriter& writer, QIODevice& stream) {
    if (writer.hasError())
        throw Exception(QStringLiteral("Cannot write the export: %1").arg(stream.errorString()));
}

} // namespace

TXMLExporter::TXMLExporter() = default;
TXMLExporter::~TXMLExporter() = default;

void TXMLExporter::InitializeExport(QIODevice& stream) {
    FWriter = std::make_unique<QXmlStreamWriter>(&stream);
    FWriter->setAutoFormatting(true);
    FWriter->setAutoFormattingIndent(1);
}

void TXMLExporter::ExportHeader(QIODevice& stream) {
    FWriter->writeStartDocument();
    FWriter->writeStartElement(QStringLiteral("dataset"));
    FWriter->writeStartElement(QStringLiteral("fields"));
    for (TField* field : ExportFields()) {
        FWriter->writeEmptyElement(QStringLiteral("field"));
        FWriter->writeAttribute(QStringLiteral("name"), field->DisplayName());
    }
    FWriter->writeEndElement();
    CheckWritten(*FWriter, stream);
}

void TXMLExporter::ExportRecord(QIODevice& stream, int recNo) {
    (void)recNo;
    QXmlStreamWriter& w = *FWriter;
    w.writeStartElement(QStringLiteral("row"));
    for (TField* field : ExportFields()) {
        const TExportCell cell = ReadCell(field, true);
        switch (cell.Kind) {
        case TExportCell::ckNull:
        case TExportCell::ckUnsupported:
            w.writeEmptyElement(QStringLiteral("value"));
            w.writeAttribute(QStringLiteral("null"), QStringLiteral("true"));
            break;
        case TExportCell::ckBlob:
            w.writeStartElement(QStringLiteral("value"));
            w.writeAttribute(QStringLiteral("type"), QStringLiteral("blob"));
            w.writeAttribute(QStringLiteral("encoding"), QStringLiteral("base64"));
            w.writeCharacters(QString::fromLatin1(cell.Bytes.toBase64()));
            w.writeEndElement();
            break;
        default: {
            w.writeStartElement(QStringLiteral("value"));
            const QString type = cell.Kind == TExportCell::ckInteger ? QStringLiteral("integer")
                                 : cell.Kind == TExportCell::ckReal  ? QStringLiteral("real")
                                                                     : QStringLiteral("text");
            w.writeAttribute(QStringLiteral("type"), type);
            if (IsXmlText(cell.Text)) {
                w.writeCharacters(cell.Text);
            } else {
                // The encoding attribute must come before writeCharacters, since attributes can
                // only be added while the start tag is still open.
                w.writeAttribute(QStringLiteral("encoding"), QStringLiteral("base64"));
                w.writeCharacters(QString::fromLatin1(cell.Text.toUtf8().toBase64()));
            }
            w.writeEndElement();
            break;
        }
        }
    }
    w.writeEndElement();
    CheckWritten(w, stream);
}

void TXMLExporter::FinalizeExport(QIODevice& stream) {
    if (!FWriter)
        return;
    // writeEndDocument also closes the dataset element that ExportHeader left open.
    FWriter->writeEndDocument();
    FWriter.reset();
    (void)stream;
}
