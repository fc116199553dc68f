#pragma once

// TCSVExporter: comma (or other delimiter) separated values, one row a line ended by CR LF.
// A value is quoted when it is empty or holds the delimiter, a double quote, CR, LF or the
// character 0; a Null writes nothing. With IncludeBlobs a blob is written as an x'HEX'
// literal, else as "(BLOB)".

#include "exchange/UTextExport.h"

class TCSVExporter : public TTextExporter {
protected:
    void ExportHeader(QIODevice& stream) override;
    void ExportRecord(QIODevice& stream, int recNo) override;

    void WriteValue(QIODevice& stream, const QString& text);
    void WriteBytes(QIODevice& stream, const QByteArray& bytes);
};
