#pragma once

// TTSVExporter: tab separated values without quoting, one row a line ended by CR LF. A value
// holding a tab, CR or LF is written as "[INVALID_DATA]" and a blob as "[BLOB_DATA]"; the
// error log says so at the end.

#include "exchange/UTextExport.h"

class TTSVExporter : public TTextExporter {
public:
    TTSVExporter() { SetDelimiter(QLatin1Char('\t')); }

    static QString InvalidDataMessage();
    static QString BlobDataMessage();

protected:
    void ExportHeader(QIODevice& stream) override;
    void ExportRecord(QIODevice& stream, int recNo) override;
    void FinalizeExport(QIODevice& stream) override;

    void WriteValue(QIODevice& stream, const QString& text);

private:
    bool FHasTabsOrCRLF = false;
    bool FHasBlobs = false;
};
