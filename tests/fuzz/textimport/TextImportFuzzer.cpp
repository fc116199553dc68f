// Arbitrary bytes through the decoding buffer, both parsers, the detectors and field
// detection with loading. The first bytes choose the encoding, the delimiter, the block size
// and whether the first line names the fields; the rest is the text. Checks:
// - every block size reads the same records (values, Nulls, lines, errors);
// - a record that parsed, written back as CSV (or TSV), parses the same;
// - the detectors finish;
// - each detected field type accepts the values of its column: loading the text into the
//   detected fields skips exactly the records that failed to parse or have too many values.
// Short run: bash tests/fuzz/textimport/run.sh [SECONDS]
#include "exchange/UCSVParser.h"
#include "exchange/UDelimitedDetect.h"
#include "exchange/UTSVParser.h"
#include "exchange/UTextImport.h"
#include "quenta/core/QNMemDataSet.h"

#include <QBuffer>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

struct Record {
    std::vector<QString> values;
    std::vector<bool> nulls;
    qint64 line;
    QString error;
    bool operator==(const Record&) const = default;
};

class Stream : public QBuffer {
public:
    explicit Stream(const QByteArray& bytes) {
        setData(bytes);
        open(QIODevice::ReadOnly);
    }
};

std::vector<Record> ReadAll(const QByteArray& bytes, const TTextEncoding& encoding, QChar delimiter,
                            qsizetype blockSize) {
    Stream stream(bytes);
    std::unique_ptr<TTextParser> parser = CreateTextParser(&stream, encoding, delimiter, blockSize);
    std::vector<Record> records;
    TTextRecord record;
    while (parser->ReadRecord(record)) {
        Record r{{}, {}, record.Line(), record.Error()};
        for (qsizetype i = 0; i < record.Count(); ++i) {
            r.values.push_back(record.Value(i).toString());
            r.nulls.push_back(record.IsNull(i));
        }
        records.push_back(std::move(r));
        Check(records.size() <= size_t(bytes.size()));
    }
    Check(parser->Eof());
    return records;
}

// The record as the writer of a file would put it: every value quoted (CSV), Null empty.
QByteArray WriteBack(const Record& record, QChar delimiter) {
    const bool tsv = delimiter == QLatin1Char('\t');
    QString line;
    for (size_t i = 0; i < record.values.size(); ++i) {
        if (i > 0)
            line += delimiter;
        if (tsv || record.nulls[i]) {
            line += record.values[i];
        } else {
            QString value = record.values[i];
            value.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            line += QLatin1Char('"') + value + QLatin1Char('"');
        }
    }
    // With a byte-order mark, as a value may begin with the mark's character.
    return "\xEF\xBB\xBF" + line.toUtf8() + "\r\n";
}

TTextEncoding PickEncoding(uint8_t choice) {
    switch (choice % 6) {
    case 0:
        return TTextEncoding::Utf8();
    case 1:
        return TTextEncoding::Utf16LE();
    case 2:
        return TTextEncoding::Utf16BE();
    case 3:
        return TTextEncoding::Windows1252();
    case 4:
        return *TTextEncoding::FromCodePage(932);
    default:
        return *TTextEncoding::FromCodePage(CP_UTF32LE);
    }
}

QChar PickDelimiter(uint8_t choice) {
    static const char16_t usual[] = {u',', u';', u'\t', u'|'};
    if (choice < 4)
        return QChar(usual[choice]);
    // Any other printable ASCII character but the quote.
    const char16_t c = char16_t(33 + choice % 94);
    return c == u'"' ? QChar(u',') : QChar(c);
}

// Loads the text into the fields detected from it and checks that only records that failed
// to parse or had too many values were skipped.
void CheckDetectedTypes(const QByteArray& bytes, const TTextEncoding& encoding, QChar delimiter,
                        bool names, const std::vector<Record>& records) {
    TQNMemDataSet dataSet;
    Stream stream(bytes);
    TTextImporter importer;
    try {
        importer.DetectFields(&dataSet, &stream, true, delimiter, encoding, names);
    } catch (const Exception&) {
        return; // a malformed first line, or names twice
    }
    const qsizetype columns = dataSet.FieldCount();
    qint64 failing = 0;
    for (size_t i = names ? 1 : 0; i < records.size(); ++i)
        if (!records[i].error.isEmpty() || qsizetype(records[i].values.size()) > columns)
            ++failing;
    importer.SetIgnoreErrors(true);
    importer.LoadDataSet(&dataSet, &stream, delimiter, encoding, names);
    if (importer.RowsSkipped() != failing) {
        for (const QString& error : importer.Errors())
            std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        Check(false);
    }
    Check(importer.RowsImported() + importer.RowsSkipped() ==
          qint64(records.size()) - (names && !records.empty() ? 1 : 0));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    const TTextEncoding encoding = PickEncoding(data[0]);
    const QChar delimiter = PickDelimiter(data[1]);
    const qsizetype blockSize = 1 + data[2] % 97;
    const bool names = data[3] & 1;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 4, qsizetype(size - 4));

    const std::vector<Record> records = ReadAll(bytes, encoding, delimiter, blockSize);
    for (qsizetype other : {qsizetype(1), qsizetype(3), TBuffer::DefaultBlockSize})
        Check(ReadAll(bytes, encoding, delimiter, other) == records);

    for (const Record& record : records) {
        Check(record.line >= 1 && record.values.size() == record.nulls.size());
        if (!record.error.isEmpty())
            continue;
        const std::vector<Record> again =
            ReadAll(WriteBack(record, delimiter), TTextEncoding::Utf8(), delimiter, 7);
        Check(again.size() == 1 && again[0].error.isEmpty() && again[0].values == record.values &&
              again[0].nulls == record.nulls);
    }

    {
        Stream stream(bytes);
        (void)FindDelimiter(&stream, encoding);
    }
    {
        Stream stream(bytes);
        (void)FirstLineHasFieldNames(&stream, encoding, delimiter);
    }
    CheckDetectedTypes(bytes, encoding, delimiter, names, records);
    return 0;
}
