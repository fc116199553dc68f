#pragma once

// Reading every record of some bytes, for the parser, detection and import tests.

#include "exchange/UCSVParser.h"
#include "exchange/UTSVParser.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace exchangetest {

using Value = std::optional<QString>; // nullopt: Null
using Row = std::vector<Value>;

// A record as read: its values, first line and error text (empty when it parsed).
struct ReadRecord {
    Row values;
    qint64 line = 0;
    QString error;
};

inline std::vector<ReadRecord> ReadAll(const QByteArray& bytes, const TTextEncoding& encoding,
                                       QChar delimiter, qsizetype blockSize,
                                       qint64 maxLength = TTextRecord::DefaultMaxLength,
                                       qint64 maxValues = TTextRecord::DefaultMaxValues) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    std::unique_ptr<TTextParser> parser = CreateTextParser(&buffer, encoding, delimiter, blockSize);
    parser->SetMaxRecordLength(maxLength);
    parser->SetMaxRecordValues(maxValues);
    std::vector<ReadRecord> records;
    TTextRecord record;
    while (parser->ReadRecord(record)) {
        ReadRecord read;
        for (qsizetype i = 0; i < record.Count(); ++i)
            read.values.push_back(record.IsNull(i) ? Value() : Value(record.Value(i).toString()));
        read.line = record.Line();
        read.error = record.Error();
        records.push_back(std::move(read));
    }
    EXPECT_TRUE(parser->Eof());
    return records;
}

inline std::vector<Row> Values(const std::vector<ReadRecord>& records) {
    std::vector<Row> rows;
    for (const ReadRecord& record : records)
        rows.push_back(record.values);
    return rows;
}

inline Value V(const char* utf8) {
    return QString::fromUtf8(utf8);
}
inline const Value Null;

} // namespace exchangetest
