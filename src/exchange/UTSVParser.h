#pragma once

// The TSV parser: values separated by tabs, without quoting; every value is text (an empty
// one included). CR, LF and CR LF all end a line; empty lines are skipped.

#include "exchange/UTextParser.h"

class TTSVParser : public TTextParser {
public:
    TTSVParser(QIODevice* stream, const TTextEncoding& encoding,
               qsizetype blockSize = TBuffer::DefaultBlockSize);
    explicit TTSVParser(const QString& text);

    bool ReadRecord(TTextRecord& record) override;
};
