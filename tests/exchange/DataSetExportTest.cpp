// The CSV and TSV writers over real SQLite files and in-memory datasets: exact bytes.

#include "ExportTestSupport.h"

#include "exchange/UExportToCSV.h"
#include "exchange/UExportToTSV.h"
#include "quenta/core/QNMemDataSet.h"

#include <QDir>
#include <QFile>

namespace {

using exporttest::ExportFixture;

// The bytes start empty and Export writes into them. NothingWithoutADataSet shows that Export also
// empties a buffer that already held data.
QByteArray ExportBytes(TTextExporter& exporter, TDataSet& dataSet) {
    exporter.SetDataSet(&dataSet);
    QByteArray bytes;
    exporter.Export(bytes);
    return bytes;
}

// One value stored in a column of the declared type, and how each writer writes it.
struct CellCase {
    // This is the type as written in CREATE TABLE; the empty string gives a column with no
    // declared type.
    const char* declared;
    const char* value; // an SQL expression
    // This is the field exactly as it should appear between the header line and the closing CRLF.
    QByteArray csv;
    QByteArray tsv;
};

const std::vector<CellCase>& CellCases() {
    // The vector is built once; the index of a case is also the suffix of its table c0, c1 and so
    // on. Through column affinity, a REAL column stores 3 as the real 3.0, text that cannot
    // convert stays text in an INTEGER column, and 9e999 overflows to infinity. The NUL case
    // spells out its byte length so the embedded zero byte is kept.
    static const std::vector<CellCase> cases = {
        // Values go by the class they are stored in, not by the column's declared type.
        {"INTEGER", "'abc'", "abc", "abc"},
        {"INTEGER", "1.5", "1.5", "1.5"},
        {"INTEGER", "9223372036854775807", "9223372036854775807", "9223372036854775807"},
        {"INTEGER", "-42", "-42", "-42"},
        {"REAL", "0.1 + 0.2", "0.30000000000000004", "0.30000000000000004"},
        {"REAL", "3", "3.0", "3.0"},
        {"REAL", "1e300", "1e+300", "1e+300"},
        {"REAL", "9e999", "Inf", "Inf"},
        {"BOOLEAN", "1", "1", "1"},
        {"DATE", "'2013-7-27'", "2013-7-27", "2013-7-27"},
        {"DATETIME", "2456500.5", "2456500.5", "2456500.5"},
        // Quoting.
        {"TEXT", "'say \"hi\"'", "\"say \"\"hi\"\"\"", "say \"hi\""},
        {"TEXT", "'a,b'", "\"a,b\"", "a,b"},
        {"TEXT", "'a;b'", "a;b", "a;b"},
        {"TEXT", "''", "\"\"", ""},
        {"TEXT", "NULL", "", ""},
        {"TEXT", "'l1' || char(13, 10) || 'l2'", "\"l1\r\nl2\"", "[INVALID_DATA]"},
        {"TEXT", "'l1' || char(10) || 'l2'", "\"l1\nl2\"", "[INVALID_DATA]"},
        {"TEXT", "'a' || char(9) || 'b'", "a\tb", "[INVALID_DATA]"},
        {"TEXT", "'a' || char(0) || 'b'", QByteArray("\"a\0b\"", 5), QByteArray("a\0b", 3)},
        {"TEXT", "'  padded  '", "  padded  ", "  padded  "},
        {"TEXT", "'é€😀'", "é€😀", "é€😀"},
        // Blobs, wherever they are stored.
        {"BLOB", "x'01FF'", "x'01FF'", "[BLOB_DATA]"},
        {"TEXT", "x'00FF10'", "x'00FF10'", "[BLOB_DATA]"},
        {"INTEGER", "x'41'", "x'41'", "[BLOB_DATA]"},
        {"", "x''", "x''", "[BLOB_DATA]"},
        // A column declared as a blob keeps the bytes of whatever it holds.
        {"BLOB", "'plain'", "x'706C61696E'", "[BLOB_DATA]"},
        {"MEMO", "'memo' || char(10) || 'x'", "\"memo\nx\"", "[INVALID_DATA]"},
        {"GUID", "'6F9619FF-8B86-D011-B42D-00C04FC964FF'", "6F9619FF-8B86-D011-B42D-00C04FC964FF",
         "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
    };
    return cases;
}

class CellExport : public ExportFixture {
protected:
    void SetUp() override {
        ExportFixture::SetUp();
        QString script;
        // One table per case, each with a single column v of the declared type and one row, all
        // created in one script.
        for (size_t i = 0; i < CellCases().size(); ++i) {
            const CellCase& c = CellCases()[i];
            script += QStringLiteral("create table c%1(v %2); insert into c%1 values(%3);\n")
                          .arg(QString::number(i), QString::fromUtf8(c.declared),
                               QString::fromUtf8(c.value));
        }
        open(script);
    }
    TQNQuery& caseQuery(size_t i) {
        return query(QStringLiteral("select v from c%1").arg(QString::number(i)));
    }
};

TEST_F(CellExport, CsvWritesEachStoredValueExactly) {
    for (size_t i = 0; i < CellCases().size(); ++i) {
        const CellCase& c = CellCases()[i];
        SCOPED_TRACE(std::string(c.declared) + " " + c.value);
        TCSVExporter csv;
        csv.SetEncoding(TTextEncoding::Utf8());
        // Each expected value is the header line "v", then the value, each ended by CRLF.
        EXPECT_EQ(ExportBytes(csv, caseQuery(i)), "v\r\n" + c.csv + "\r\n");
    }
}

TEST_F(CellExport, TsvWritesEachStoredValueWithoutQuoting) {
    for (size_t i = 0; i < CellCases().size(); ++i) {
        const CellCase& c = CellCases()[i];
        SCOPED_TRACE(std::string(c.declared) + " " + c.value);
        TTSVExporter tsv;
        tsv.SetEncoding(TTextEncoding::Utf8());
        // A fresh log for each case, so it holds only the messages of this one export.
        QStringList log;
        tsv.SetErrorLog(&log);
        EXPECT_EQ(ExportBytes(tsv, caseQuery(i)), "v\r\n" + c.tsv + "\r\n");
        QStringList expectedLog;
        // The log must hold exactly one message for a marker case and none for a case written as a
        // plain value.
        if (c.tsv == "[INVALID_DATA]")
            expectedLog << TTSVExporter::InvalidDataMessage();
        if (c.tsv == "[BLOB_DATA]")
            expectedLog << TTSVExporter::BlobDataMessage();
        EXPECT_EQ(log, expectedLog);
    }
}

TEST_F(CellExport, CsvWithoutBlobsWritesAMarker) {
    for (size_t i = 0; i < CellCases().size(); ++i) {
        const CellCase& c = CellCases()[i];
        SCOPED_TRACE(std::string(c.declared) + " " + c.value);
        TCSVExporter csv;
        csv.SetEncoding(TTextEncoding::Utf8());
        csv.SetIncludeBlobs(false);
        // The TSV column marks which cases are blobs. With blobs switched off, CSV writes (BLOB)
        // for exactly those cases, including the text 'plain' stored in a BLOB column.
        const QByteArray expected = c.tsv == "[BLOB_DATA]" ? QByteArray("(BLOB)") : c.csv;
        EXPECT_EQ(ExportBytes(csv, caseQuery(i)), "v\r\n" + expected + "\r\n");
    }
}

// --- rows and columns ---

class RowExport : public ExportFixture {
protected:
    // Rows 1..count with a name, a blob every third row.
    void openRows(int count) {
        // The recursive query counts 0 up to count, and the insert keeps i > 0, so ids run from 1
        // to count. data is a 4-byte random blob when i is a multiple of 3 and NULL otherwise; a
        // count of 0 leaves the table empty.
        open(QStringLiteral("create table t(id integer primary key, name text, data blob);"
                            "with recursive n(i) as (select 0 union all select i + 1 from n "
                            "where i < %1) insert into t select i, 'row ' || i, "
                            "case when i % 3 = 0 then randomblob(4) end from n where i > 0;")
                 .arg(count));
    }
    QList<QByteArray> lines(const QByteArray& bytes) {
        // Lines are split at LF alone. The empty last element proves the output ends with a line
        // break, and every line must end in CR, which is then chopped off.
        QList<QByteArray> result = bytes.split('\n');
        EXPECT_EQ(result.takeLast(), QByteArray()); // the last line ends too
        for (QByteArray& line : result) {
            EXPECT_TRUE(line.endsWith('\r'));
            line.chop(1);
        }
        return result;
    }
};

TEST_F(RowExport, HeaderQuotesLabelsAndTheDelimiterIsTheChosenOne) {
    open("create table t(\"a;b\" text, \"say \"\"x\"\"\" integer, plain real);"
         "insert into t values('1;2', 3, 4.5);");
    TQNQuery& q = query("select * from t");
    // The header uses the display label for plain but the field names for the other two, which are
    // quoted because they hold the delimiter or quotes.
    q.FieldByName("plain")->SetDisplayLabel(QStringLiteral("Plain label"));
    TCSVExporter csv;
    csv.SetDelimiter(QLatin1Char(';'));
    // With ';' as the delimiter, '1;2' must be quoted; with the default comma it would not need
    // quotes.
    EXPECT_EQ(ExportBytes(csv, q), "\"a;b\";\"say \"\"x\"\"\";Plain label\r\n\"1;2\";3;4.5\r\n");
}

TEST_F(RowExport, EveryRowOfALargeResultIsWritten) {
    openRows(5000);
    TCSVExporter csv;
    const QList<QByteArray> written = lines(ExportBytes(csv, query("select id, name from t")));
    // 5000 rows plus the header line give 5001 lines.
    ASSERT_EQ(written.size(), 5001);
    EXPECT_EQ(written.front(), "id,name");
    for (int i = 1; i <= 5000; ++i)
        ASSERT_EQ(written[i], QByteArray::number(i) + ",row " + QByteArray::number(i));
}

TEST_F(RowExport, LargeBlobsAreWrittenWhole) {
    open("create table t(id integer primary key, data blob);"
         "insert into t values(1, zeroblob(300000)), (2, x'CAFE');"
         "update t set data = randomblob(300000) where id = 1;");
    testsupport::SQLiteFile check(file);
    // The expected hex is read through a separate connection, independent of the exporter.
    const QString hex = check.scalar("select hex(data) from t where id = 1");
    // Without cached blobs the rows hold only the start of the large blob: the export loads
    // the rest.
    TQNQuery& q = *queries.emplace_back(std::make_unique<TQNQuery>());
    q.SetDatabase(&db);
    q.SetCacheBlobs(false);
    q.SQL().SetText(QStringLiteral("select * from t"));
    q.Open();
    // This precondition makes sure the export really has to load the rest of the blob.
    EXPECT_FALSE(q.HasFullData(q.FieldByName("data")));
    TCSVExporter csv;
    // Only the data column is written, so the id column is left out of the output.
    csv.SetFieldNames({QStringLiteral("data")});
    EXPECT_EQ(ExportBytes(csv, q), "data\r\nx'" + hex.toLatin1() + "'\r\nx'CAFE'\r\n");
}

TEST_F(RowExport, SelectedRowsInTheirOrder) {
    openRows(10);
    TQNQuery& q = query("select id from t");
    struct Selection {
        std::vector<int> recNos;
        QList<QByteArray> expected;
    };
    const std::vector<Selection> selections = {
        {{3, 4, 7}, {"id", "3", "4", "7"}},
        {{7, 3, 4}, {"id", "7", "3", "4"}},
        {{10, 1}, {"id", "10", "1"}},
    };
    for (const Selection& s : selections) {
        TCSVExporter csv;
        // Record numbers start at 1 and are written in the order given, not table order: 7, 3, 4
        // writes 7 first.
        csv.SetRecordNumbers(s.recNos);
        EXPECT_EQ(lines(ExportBytes(csv, q)), s.expected);
    }
    // Bookmarks, when no record numbers are given.
    std::vector<TBookmark> marks;
    // Moving to records 9, 2 and 5 and taking a bookmark at each must write them in that order.
    for (int recNo : {9, 2, 5}) {
        q.SetRecNo(recNo);
        marks.push_back(q.GetBookmark());
    }
    TCSVExporter csv;
    csv.SetBookmarks(marks);
    EXPECT_EQ(lines(ExportBytes(csv, q)), (QList<QByteArray>{"id", "9", "2", "5"}));
}

TEST_F(RowExport, FieldNamesChooseAndOrderTheColumns) {
    openRows(2);
    TQNQuery& q = query("select id, name, data from t");
    // With no field names given, a hidden field is left out.
    q.FieldByName("data")->SetVisible(false);
    TCSVExporter all;
    EXPECT_EQ(lines(ExportBytes(all, q)), (QList<QByteArray>{"id,name", "1,row 1", "2,row 2"}));
    TCSVExporter chosen;
    // Chosen names set both which columns appear and their order. "ID" finds the field id, whose
    // own name is written in the header.
    chosen.SetFieldNames({QStringLiteral("name"), QStringLiteral("ID")});
    EXPECT_EQ(lines(ExportBytes(chosen, q)), (QList<QByteArray>{"name,id", "row 1,1", "row 2,2"}));
}

TEST_F(RowExport, ProgressEvery67RowsAndAtTheEnd) {
    // Progress is reported after each 67 rows and once more at the end with the total. So 67 rows
    // report 67 twice, 134 rows report 67, 134, 134, 200 rows report 67, 134, 200, and an empty
    // table still reports 0 once.
    const std::vector<std::pair<int, std::vector<int>>> cases = {
        {0, {0}}, {66, {66}}, {67, {67, 67}}, {134, {67, 134, 134}}, {200, {67, 134, 200}},
    };
    for (const auto& [rows, expected] : cases) {
        SCOPED_TRACE(rows);
        // The file is closed and removed so each case starts from a new table of exactly that many
        // rows.
        db.Close();
        QFile::remove(file);
        openRows(rows);
        TCSVExporter csv;
        std::vector<int> counts;
        csv.OnProgress = [&](TDataSetExporter* sender, int count) {
            EXPECT_EQ(sender, &csv);
            counts.push_back(count);
        };
        ExportBytes(csv, query("select * from t"));
        EXPECT_EQ(counts, expected);
    }
}

// --- encodings ---

TEST_F(RowExport, EncodingsAndTheirMarks) {
    open("create table t(v text); insert into t values('é');");
    struct EncodingCase {
        TTextEncoding encoding;
        bool preamble;
        QByteArray expected;
    };
    // The UTF-16 expectations are made by encoding this same text, so only the byte-order mark in
    // front is what the exporter adds.
    const QString text = QStringLiteral("v\r\né\r\n");
    const auto utf16le = [&] {
        QByteArray b;
        TTextEncoding::Utf16LE().Encode(text, b);
        return b;
    }();
    const auto utf16be = [&] {
        QByteArray b;
        TTextEncoding::Utf16BE().Encode(text, b);
        return b;
    }();
    const std::vector<EncodingCase> cases = {
        {TTextEncoding::Utf16LE(), true, "\xFF\xFE" + utf16le},
        {TTextEncoding::Utf16LE(), false, utf16le},
        {TTextEncoding::Utf16BE(), true, "\xFE\xFF" + utf16be},
        {TTextEncoding::Utf8(), true, "\xEF\xBB\xBFv\r\n\xC3\xA9\r\n"},
        {TTextEncoding::Utf8(), false, "v\r\n\xC3\xA9\r\n"},
        {TTextEncoding::Windows1252(), true, "v\r\n\xE9\r\n"},
    };
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.encoding.Name().toStdString());
        // CSV and TSV must give identical bytes here, since the single value needs no quoting.
        for (bool tsv : {false, true}) {
            std::unique_ptr<TTextExporter> exporter;
            if (tsv)
                exporter = std::make_unique<TTSVExporter>();
            else
                exporter = std::make_unique<TCSVExporter>();
            exporter->SetEncoding(c.encoding);
            exporter->SetWriteEncodingPreamble(c.preamble);
            EXPECT_EQ(ExportBytes(*exporter, query("select v from t")), c.expected);
        }
    }
}

// The locale's character set writes no mark; characters it cannot hold are counted and
// reported instead of being lost silently.
TEST_F(RowExport, LocaleCharsetWritesNoMarkAndReportsLostCharacters) {
    open("create table t(v text); insert into t values('é€'), ('plain'), ('ü😀');");
    struct LocaleCase {
        QByteArray charset;
        QByteArray expected;
        qint64 lost;
    };
    const std::vector<LocaleCase> cases = {
        {"ISO-8859-1", "v\r\n\xE9?\r\nplain\r\n\xFC?\r\n", 2},
        {"ISO-8859-15", "v\r\n\xE9\xA4\r\nplain\r\n\xFC?\r\n", 1},
        {"UTF-8", "v\r\né€\r\nplain\r\nü😀\r\n", 0},
        {"ANSI_X3.4-1968", "v\r\n??\r\nplain\r\n??\r\n", 4},
    };
    for (const LocaleCase& c : cases) {
        SCOPED_TRACE(c.charset.toStdString());
        SetLocaleCharsetOverride(c.charset);
        TCSVExporter csv;
        // A preamble is requested, yet the expected bytes show no mark for any of the charsets.
        csv.SetWriteEncodingPreamble(true);
        QStringList log;
        csv.SetErrorLog(&log);
        const QByteArray bytes = ExportBytes(csv, query("select v from t"));
        // The override is reset before any check, so later cases and tests see the real locale.
        SetLocaleCharsetOverride({});
        EXPECT_EQ(bytes, c.expected);
        EXPECT_EQ(csv.LostCharacters(), c.lost);
        // The message carries the number of lost characters and appears only when that number is
        // not zero.
        EXPECT_EQ(log, c.lost ? QStringList{TTextExporter::LostCharactersMessage(c.lost)}
                              : QStringList());
    }
}

// --- files and failures ---

TEST_F(RowExport, FileIsReplacedOnlyByACompleteExport) {
    openRows(300);
    const QString target = temp.file(QStringLiteral("out.csv"));
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old contents");
    }
    TQNQuery& q = query("select id from t");
    TCSVExporter failing;
    failing.SetDataSet(&q);
    failing.OnProgress = [](TDataSetExporter*, int count) {
        // 134 is the second progress report of the 300 rows, so the export fails halfway through.
        if (count == 134)
            throw Exception(QStringLiteral("stopped"));
    };
    EXPECT_THROW(failing.Export(target), Exception);
    // The grid is live again and the old file untouched, with nothing left beside it.
    EXPECT_FALSE(q.ControlsDisabled());
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old contents");
    old.close();
    // Only out.csv and the database file remain, so no partial or temporary output is left beside
    // the target.
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files),
              (QStringList{QStringLiteral("out.csv"), QStringLiteral("test.db")}));

    TCSVExporter csv;
    csv.SetDataSet(&q);
    csv.Export(target);
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The complete export replaces the old file: 300 rows plus the header give 301 lines.
    EXPECT_EQ(lines(written.readAll()).size(), 301);
}

TEST_F(RowExport, UnwritableFileIsAClearError) {
    openRows(1);
    TCSVExporter csv;
    csv.SetDataSet(&query("select * from t"));
    try {
        // The directory does not exist, so the file cannot be created.
        csv.Export(temp.file(QStringLiteral("missing/out.csv")));
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Cannot create the file ")))
            << e.message().toStdString();
    }
}

TEST(DataSetExport, NothingWithoutADataSet) {
    TCSVExporter csv;
    QByteArray bytes("old");
    csv.Export(bytes);
    // Without a dataset nothing is written, and the buffer that held "old" ends up empty.
    EXPECT_EQ(bytes, QByteArray());
}

// Datasets that hold no SQLite records write each field by its type.
TEST(DataSetExport, InMemoryRowsByFieldType) {
    TQNMemDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("I"), ftLargeint);
    ds.FieldDefs().Add(QStringLiteral("F"), ftFloat);
    ds.FieldDefs().Add(QStringLiteral("S"), ftWideString, 20);
    ds.FieldDefs().Add(QStringLiteral("B"), ftBlob);
    ds.Open();
    ds.Append();
    ds.FieldByName("I")->SetAsLargeInt(-7);
    ds.FieldByName("F")->SetAsFloat(0.1 + 0.2);
    ds.FieldByName("S")->SetAsString(QStringLiteral("x,y"));
    ds.FieldByName("B")->SetAsBytes(QByteArray("\x01\xFF", 2));
    ds.Post();
    // The second row is posted with no values set, so every field is NULL and writes as an empty
    // field.
    ds.Append();
    ds.Post();
    TCSVExporter csv;
    csv.SetEncoding(TTextEncoding::Utf8());
    // CSV quotes x,y for its comma and writes the blob as hex. The float keeps every digit it
    // needs to round-trip.
    EXPECT_EQ(ExportBytes(csv, ds), "I,F,S,B\r\n-7,0.30000000000000004,\"x,y\",x'01FF'\r\n,,,\r\n");
    TTSVExporter tsv;
    tsv.SetEncoding(TTextEncoding::Utf8());
    // TSV writes x,y unquoted and replaces the blob with the marker.
    EXPECT_EQ(ExportBytes(tsv, ds),
              "I\tF\tS\tB\r\n-7\t0.30000000000000004\tx,y\t[BLOB_DATA]\r\n\t\t\t\r\n");
}

} // namespace
