#pragma once

// TXMLExporter: the rows of a dataset as an XML document in UTF-8:
//
//   <dataset>
//     <fields><field name="id"/>...</fields>
//     <row><value type="integer">1</value><value null="true"/>...</row>
//   </dataset>
//
// Each value says what it holds (integer, real, text or blob). Blobs, and texts holding
// characters that XML 1.0 cannot carry, are written in base64 (encoding="base64"; a text's
// UTF-8 bytes); so are texts holding a carriage return, which a reader would turn into a line
// feed. A Null is an empty value marked null="true".

#include "exchange/UDataSetExporter.h"

#include <memory>

class QXmlStreamWriter;

class TXMLExporter : public TDataSetExporter {
public:
    TXMLExporter();
    ~TXMLExporter() override;

protected:
    void InitializeExport(QIODevice& stream) override;
    void ExportHeader(QIODevice& stream) override;
    void ExportRecord(QIODevice& stream, int recNo) override;
    void FinalizeExport(QIODevice& stream) override;

private:
    std::unique_ptr<QXmlStreamWriter> FWriter;
};

// Whether XML 1.0 carries the text as characters that read back unchanged (no control
// characters but tab and line feed, no unpaired surrogates, no U+FFFE or U+FFFF).
bool IsXmlText(const QString& text);
