#pragma once

// The CSV parser: values separated by the delimiter, optionally enclosed in double quotes
// (a doubled quote inside stands for one); an empty unquoted value is Null, "" an empty text.
// CR, LF and CR LF all end a line; empty lines are skipped.

#include "exchange/UTextParser.h"

class ECSVParserError : public ETextParserError {
public:
    using ETextParserError::ETextParserError;
};

class TCSVParser : public TTextParser {
public:
    using TTextParser::TTextParser;

    bool ReadRecord(TTextRecord& record) override;

protected:
    [[noreturn]] void RaiseError(const QString& message) override;
};
