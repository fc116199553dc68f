// XML and Excel exports over real SQLite files, read back: the XML with QXmlStreamReader, the
// workbook's sheet out of its zip container.

#include "ExportTestSupport.h"

#include "exchange/UExportToCSV.h"
#include "exchange/UExportToExcel.h"
#include "exchange/UExportToXML.h"
#include "platform/db/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <functional>
#include <optional>

namespace {

using exporttest::ExportFixture;

// One value as read back: its type attribute and its text or bytes; nullopt for a Null.
struct XmlValue {
    QString type;
    QByteArray data; // text as UTF-8, blobs as bytes
    bool operator==(const XmlValue&) const = default;
};
void PrintTo(const XmlValue& v, std::ostream* os) {
    *os << v.type.toStdString() << ":" << v.data.toHex().toStdString();
}
using XmlRow = std::vector<std::optional<XmlValue>>;

// Holds the field names in the order their elements appear, and one row per row element, each with
// one entry per value element in document order.
struct XmlDocument {
    QStringList fields;
    std::vector<XmlRow> rows;
};

// Reads the export back through the dataset, fields and row elements. The loop continues into
// dataset instead of skipping it, so its children come up on the next pass. Any other element
// fails the test and is skipped so that reading can go on.
XmlDocument ReadXml(const QByteArray& bytes) {
    XmlDocument doc;
    QXmlStreamReader r(bytes);
    // readNextStartElement returns false at the parent's end element, so this loop stops at the
    // end of dataset and each inner loop stops at the end of fields or row.
    while (r.readNextStartElement()) {
        if (r.name() == u"dataset")
            continue;
        if (r.name() == u"fields") {
            while (r.readNextStartElement()) {
                doc.fields << r.attributes().value(QLatin1String("name")).toString();
                r.skipCurrentElement();
            }
        } else if (r.name() == u"row") {
            XmlRow row;
            while (r.readNextStartElement()) {
                // The attributes are copied before readElementText, because reading the text moves
                // the reader past this element.
                const QXmlStreamAttributes a = r.attributes();
                const bool null = a.value(QLatin1String("null")) == u"true";
                const bool base64 = a.value(QLatin1String("encoding")) == u"base64";
                const QString type = a.value(QLatin1String("type")).toString();
                // The text is read even for a Null so that the reader leaves the element;
                // otherwise the next readNextStartElement would land inside it.
                const QString text = r.readElementText();
                if (null) {
                    row.push_back(std::nullopt);
                    continue;
                }
                // The base64 alphabet is ASCII, so Latin-1 gives its exact bytes. Plain texts are
                // turned back into UTF-8 so that both kinds compare as bytes.
                row.push_back(XmlValue{type, base64 ? QByteArray::fromBase64(text.toLatin1())
                                                    : text.toUtf8()});
            }
            doc.rows.push_back(std::move(row));
        } else {
            ADD_FAILURE() << "unexpected element " << r.name().toString().toStdString();
            r.skipCurrentElement();
        }
    }
    // Malformed XML, or a document cut off before its end, leaves the reader in error here even
    // when the loop ended quietly.
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    return doc;
}

// Each column receives values of other storage classes, and the expected rows follow what SQLite
// stored. For example, 'abc' in the INTEGER column stays text, 1.5 stays real, and 3 in the REAL
// column comes back as real "3.0". 0.1 + 0.2 is written with all its digits,
// "0.30000000000000004".
TEST_F(ExportFixture, XmlRoundTripKeepsEveryValueAndItsKind) {
    open("create table t(id integer primary key, i INTEGER, r REAL, s TEXT, b BLOB);"
         "insert into t values(1, 'abc', 0.1 + 0.2, 'a<b>&\"c\"', x'00FF');"
         "insert into t values(2, 1.5, 3, 'bell' || char(7) || char(0), null);"
         "insert into t values(3, null, null, '', x'');"
         "insert into t values(4, 9223372036854775807, -1e-300, 'é😀 ' || char(13, 10), 'text');");
    TXMLExporter xml;
    xml.SetDataSet(&query("select * from t"));
    QByteArray bytes;
    xml.Export(bytes);
    const XmlDocument doc = ReadXml(bytes);
    EXPECT_EQ(doc.fields, (QStringList{"id", "i", "r", "s", "b"}));
    const auto integer = [](const char* v) { return XmlValue{"integer", v}; };
    const auto real = [](const char* v) { return XmlValue{"real", v}; };
    const auto text = [](const QByteArray& v) { return XmlValue{"text", v}; };
    const auto blob = [](const QByteArray& v) { return XmlValue{"blob", v}; };
    // In row 2 the text holds char(7) and char(0), which XML 1.0 cannot carry. It is expected to
    // go out base64 and decode to the same six bytes.
    const std::vector<XmlRow> expected = {
        {integer("1"), text("abc"), real("0.30000000000000004"), text("a<b>&\"c\""),
         blob(QByteArray("\0\xFF", 2))},
        {integer("2"), real("1.5"), real("3.0"), text(QByteArray("bell\x07\0", 6)), std::nullopt},
        {integer("3"), std::nullopt, std::nullopt, text(""), blob("")},
        {integer("4"), integer("9223372036854775807"), real("-1e-300"), text("é😀 \r\n"),
         blob("text")},
    };
    EXPECT_EQ(doc.rows, expected);
    // Texts XML can carry are plain characters; the others are marked.
    EXPECT_TRUE(bytes.contains("<value type=\"text\">a&lt;b"));
    EXPECT_TRUE(bytes.contains("<value type=\"text\" encoding=\"base64\">"));
}

// An export walks every row but leaves the record the user was on current, so the grid
// showing the rows stays where it was.
TEST_F(ExportFixture, EveryExportLeavesTheCurrentRecordWhereItWas) {
    // Forty rows, so that the record left current sits in the middle, away from both ends.
    open("create table t(id integer primary key, name text);"
         "with recursive n(i) as (select 1 union all select i + 1 from n where i < 40) "
         "insert into t select i, 'row ' || i from n;");
    // Each export gets a fresh query, so no run starts where the previous one left the cursor.
    const std::vector<std::pair<const char*, std::function<void(TDataSet&)>>> exports = {
        {"csv",
         [](TDataSet& rows) {
             TCSVExporter csv;
             csv.SetDataSet(&rows);
             QByteArray bytes;
             csv.Export(bytes);
         }},
        {"xml",
         [this](TDataSet& rows) {
             TXMLExporter xml;
             xml.SetDataSet(&rows);
             xml.Export(temp.file(QStringLiteral("rows.xml")));
         }},
        {"excel",
         [this](TDataSet& rows) {
             DataSetToExcel(&rows, QStringLiteral("t"), temp.file(QStringLiteral("rows.xlsx")));
         }},
    };
    for (const auto& [name, run] : exports) {
        SCOPED_TRACE(name);
        TDataSet& rows = query("select * from t");
        // From the first record (RecNo 1), moving by 16 gives record 17.
        rows.MoveBy(16);
        ASSERT_EQ(rows.RecNo(), 17);
        run(rows);
        EXPECT_EQ(rows.RecNo(), 17);
        // Checks the field value as well as the number, so the row's data must be that of record
        // 17 and not only the position.
        EXPECT_EQ(rows.FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("row 17"));
    }
}

TEST(XmlText, CharactersXml10Forbids) {
    // Tab and line feed are allowed, as are a surrogate pair (the emoji) and U+FFFD. A lone
    // surrogate, a low surrogate before a high one, and U+FFFE are not.
    const std::vector<std::pair<QString, bool>> cases = {
        {QStringLiteral("plain\t\n"), true},
        {QStringLiteral("a\r\n"),
         false}, // a reader would make it a line feed {QString(QChar(0)), false},
        {QString(QChar(0x1F)), false},
        {QStringLiteral("😀"), true},
        {QString(QChar(0xD800)), false},
        {QString(QChar(0xDC00)) + QChar(0xD800), false},
        {QString(QChar(0xFFFE)), false},
        {QString(QChar(0xFFFD)), true},
    };
    for (const auto& [text, ok] : cases)
        EXPECT_EQ(IsXmlText(text), ok) << text.toStdString();
}

// --- the workbook ---

// The cells of the first worksheet of an .xlsx file: "A1" -> value ("n:" numbers, "s:" texts).
std::map<QString, QString> ReadSheet(const QString& fileName) {
    // Uses unzip -p to stream one entry of the container to standard output. ref and kind keep the
    // last c element seen, so each later v or t element is filed under its enclosing cell. A cell
    // with neither element never enters the map. Texts count only when they are written inline or
    // as "str"; a shared-string index would be read as a number.
    std::map<QString, QString> cells;
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"),
                {QStringLiteral("-p"), fileName, QStringLiteral("xl/worksheets/sheet1.xml")});
    EXPECT_TRUE(unzip.waitForFinished(60000));
    QXmlStreamReader r(unzip.readAllStandardOutput());
    QString ref;
    QString kind;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement())
            continue;
        if (r.name() == u"c") {
            ref = r.attributes().value(QLatin1String("r")).toString();
            kind = r.attributes().value(QLatin1String("t")).toString();
        } else if (r.name() == u"v") {
            cells[ref] =
                (kind == u"inlineStr" || kind == u"str" ? "s:" : "n:") + r.readElementText();
        } else if (r.name() == u"t") {
            cells[ref] = "s:" + r.readElementText();
        }
    }
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    return cells;
}

// Returns the name of the first sheet element of the workbook, or an empty string when there is
// none.
QString SheetName(const QString& fileName) {
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"),
                {QStringLiteral("-p"), fileName, QStringLiteral("xl/workbook.xml")});
    EXPECT_TRUE(unzip.waitForFinished(60000));
    QXmlStreamReader r(unzip.readAllStandardOutput());
    while (!r.atEnd())
        if (r.readNext() == QXmlStreamReader::StartElement && r.name() == u"sheet")
            return r.attributes().value(QLatin1String("name")).toString();
    return {};
}

class ExcelExport : public ExportFixture {
protected:
    void SetUp() override {
        ExportFixture::SetUp();
        // ReadSheet and SheetName both need unzip, so without it every workbook test is skipped,
        // not failed.
        if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
            GTEST_SKIP() << "unzip is not installed";
        target = temp.file(QStringLiteral("out.xlsx"));
    }
    QString target;
};

TEST_F(ExcelExport, ValuesByTheirStoredKind) {
    open("create table t(id integer primary key, i INTEGER, r REAL, s TEXT, b BLOB);"
         "insert into t values(1, 'abc', 0.1 + 0.2, 'a<b>&', x'01FF');"
         "insert into t values(2, 1.5, 9e999, '', null);"
         "insert into t values(3, 9223372036854775807, null, 'é😀', 'x');");
    DataSetToExcel(&query("select * from t"), QStringLiteral("t"), target);
    // Null values leave no cell: E3 and C4 are absent. 9e999 is stored as infinity and expected as
    // the text "Inf". The largest 64-bit integer is expected as text. The blob and the text 'x' in
    // the BLOB column are both expected as x'…' hex, 78 being 'x'.
    const std::map<QString, QString> expected = {
        {"A1", "s:id"},      {"B1", "s:i"},     {"C1", "s:r"},
        {"D1", "s:s"},       {"E1", "s:b"},     {"A2", "n:1"},
        {"B2", "s:abc"},     {"C2", "n:0.3"},   {"D2", "s:a<b>&"},
        {"E2", "s:x'01FF'"}, {"A3", "n:2"},     {"B3", "n:1.5"},
        {"C3", "s:Inf"},     {"A4", "n:3"},     {"B4", "s:9223372036854775807"},
        {"D4", "s:é😀"},      {"E4", "s:x'78'"},
    };
    EXPECT_EQ(ReadSheet(target), expected);
    EXPECT_EQ(SheetName(target), "t");
}

TEST_F(ExcelExport, WorksheetNames) {
    open("create table t(v); insert into t values(1);");
    const std::vector<std::pair<QString, QString>> cases = {
        {"a/b[1]", "ab1"},   {"'quoted'", "quoted"},
        {"x:y*z?\\", "xyz"}, {"", "Sheet1"},
        {"[]", "Sheet1"},    {QString(40, QLatin1Char('n')), QString(31, QLatin1Char('n'))},
    };
    for (const auto& [name, sheet] : cases) {
        SCOPED_TRACE(name.toStdString());
        DataSetToExcel(&query("select * from t"), name, target);
        EXPECT_EQ(SheetName(target), sheet);
    }
}

// Limits of a worksheet stop the export with a message; a file already there stays as it was.
TEST_F(ExcelExport, LimitsStopWithAMessageAndKeepTheOldFile) {
    // The third value is 32768 characters long, one more than the limit given in the expected
    // message.
    open("create table t(s text);"
         "insert into t values('short'), ('two'), (printf('%.*c', 32768, 'x'));");
    {
        // "old" marks the existing file, so each failing case can show that it was left untouched.
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    struct LimitCase {
        QString sql;
        qint64 maxRows;
        QString message;
    };
    // The second case keeps the two short rows, but with the header that makes 3 rows, one over a
    // MaxRows of 2.
    const std::vector<LimitCase> cases = {
        {"select * from t", 1048576,
         "The value of column \"s\" in row 3 has 32768 characters; a worksheet cell holds at "
         "most 32767."},
        {"select * from t where length(s) < 10", 2,
         "The result has more rows than a worksheet holds (2 rows with the header row)."},
    };
    for (const LimitCase& c : cases) {
        TExcelExportOptions options;
        options.MaxRows = c.maxRows;
        TQNQuery& q = query(c.sql);
        try {
            DataSetToExcel(&q, QStringLiteral("t"), target, options);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        // A failed export must still give the query its controls back.
        EXPECT_FALSE(q.ControlsDisabled());
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), "old");
        // Hidden files are listed too, so a temporary file left behind under a dot name would also
        // fail the check.
        EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{"out.xlsx", "test.db"}));
    }
    // Within the limits it takes the old file's place.
    TExcelExportOptions options;
    // A header and two rows make 3, exactly the limit.
    options.MaxRows = 3;
    std::vector<int> progress;
    options.OnProgress = [&](int count) { progress.push_back(count); };
    DataSetToExcel(&query("select * from t where length(s) < 10"), QStringLiteral("t"), target,
                   options);
    EXPECT_EQ(ReadSheet(target),
              (std::map<QString, QString>{{"A1", "s:s"}, {"A2", "s:short"}, {"A3", "s:two"}}));
    // A single progress call is expected, reporting 2.
    EXPECT_EQ(progress, std::vector<int>{2});
}

} // namespace
