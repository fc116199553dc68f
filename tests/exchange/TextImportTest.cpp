// The import engine: field detection, loading a dataset, the callback and compiled-statement
// routes into tables, and the whole file import with its transaction rules.

#include "ExchangeTestSupport.h"
#include "support/TestSupport.h"

#include "exchange/ImportTextFile.h"
#include "exchange/UTextImport.h"
#include "platform/db/Params.h"
#include "quenta/core/QNMemDataSet.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// A stream over bytes that a test can read again.
class Stream : public QBuffer {
public:
    explicit Stream(const QByteArray& bytes) {
        setData(bytes);
        open(QIODevice::ReadOnly);
    }
};

struct DetectedField {
    QString name;
    TFieldType type;
    int size;
    bool operator==(const DetectedField&) const = default;
};

std::ostream& operator<<(std::ostream& out, const DetectedField& f) {
    return out << f.name.toStdString() << ":" << FieldTypeName(f.type).toStdString() << "("
               << f.size << ")";
}

std::vector<DetectedField> Detect(const QByteArray& text, bool autoDetect = true, bool names = true,
                                  QChar delimiter = QLatin1Char(',')) {
    TQNMemDataSet ds;
    Stream stream(text);
    TTextImporter importer;
    importer.DetectFields(&ds, &stream, autoDetect, delimiter, TTextEncoding::Utf8(), names);
    std::vector<DetectedField> fields;
    for (const auto& f : ds.Fields())
        fields.push_back({f->FieldName(), f->DataType(), f->HasSize() ? f->Size() : 0});
    return fields;
}

TEST(DetectFields, TypesFollowEveryValueOfTheColumn) {
    const std::vector<DetectedField> fields =
        Detect("ints,reals,zeros,flags,empty,memo,blob,big,huge,mixed,mas\r\n"
               "1,1,007,TRUE,,\"a\",x'0A0B',3000000000,12345678901234567890,word,x'mas'\r\n"
               "2,2.5,008,false,,\"two\nlines\",X'FF',-1,1,x'41',1\r\n"
               "3,1e3,09,True,,b,,7,2,other,2\r\n");
    const std::vector<DetectedField> expected = {
        {"ints", ftLargeint, 0},    {"reals", ftFloat, 0},       {"zeros", ftWideString, 3},
        {"flags", ftBoolean, 0},    {"empty", ftWideString, 50}, {"memo", ftWideMemo, 0},
        {"blob", ftBlob, 0},        {"big", ftLargeint, 0},      {"huge", ftWideString, 20},
        {"mixed", ftWideString, 5}, {"mas", ftWideString, 6},
    };
    EXPECT_EQ(fields, expected);
}

TEST(DetectFields, NamesFromTheFirstLineOrNumbered) {
    EXPECT_EQ(
        Detect("1,a\n2,b\n", true, false),
        (std::vector<DetectedField>{{"Field_1", ftLargeint, 0}, {"Field_2", ftWideString, 1}}));
    // A column without a name gets a number; without detection every column is a memo.
    EXPECT_EQ(Detect("id,,\"Name\"\n1,2,3\n", false),
              (std::vector<DetectedField>{
                  {"id", ftWideMemo, 0}, {"Field_2", ftWideMemo, 0}, {"Name", ftWideMemo, 0}}));
    try {
        Detect("ID,name,id\n1,2,3\n");
        ADD_FAILURE() << "duplicate names were taken";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Error: duplicate field name: 'id'"));
    }
    try {
        Detect("a,\"b\n1,2\n");
        ADD_FAILURE() << "a malformed first line was taken";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Line 1: CSV parser error"))) << e.what();
    }
}

TEST(DetectFields, CancelingLeavesTheFieldsAsTheyWere) {
    QByteArray text = "a,b\n";
    for (int i = 0; i < 5000; ++i)
        text += QByteArray::number(i) + ",x\n";
    TQNMemDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("keep"), ftLargeint);
    ds.Open();
    Stream stream(text);
    TTextImporter importer;
    QStringList messages;
    importer.OnProgress = [&](TTextImporter*, const QString& msg, bool& canceled) {
        messages << msg;
        canceled = messages.size() == 2;
    };
    importer.DetectFields(&ds, &stream, true, u',', TTextEncoding::Utf8(), true);
    EXPECT_EQ(messages, (QStringList{"Detecting fields, 1024 lines read",
                                     "Detecting fields, 2048 lines read"}));
    EXPECT_TRUE(importer.Canceled());
    ASSERT_EQ(ds.FieldCount(), 1);
    EXPECT_EQ(ds.Fields()[0]->FieldName(), QStringLiteral("keep"));
    EXPECT_TRUE(ds.Active());
}

TEST(TextStreamToMemDataSet, LoadsEveryRecordWithTypedValues) {
    TQNMemDataSet ds;
    Stream stream("id,price,data,note\r\n1,1.5,x'4142',a\r\n2,,x'',\"\"\r\n3,2,,\"c,d\"\r\n");
    EXPECT_EQ(TextStreamToMemDataSet(&ds, &stream, TTextEncoding::Utf8(), u','), 0);
    ASSERT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(ds.RecNo(), 1);
    QStringList rows;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        QStringList cells;
        for (const auto& f : ds.Fields())
            cells << (f->IsNull()               ? QStringLiteral("NULL")
                      : f->DataType() == ftBlob ? QString::fromLatin1(f->AsBytes().toHex())
                                                : f->AsString());
        rows << cells.join(QLatin1Char('|'));
    }
    EXPECT_EQ(rows, (QStringList{"1|1.5|4142|a", "2|NULL||", "3|2|NULL|c,d"}));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("data"))->DataType(), ftBlob);
}

TEST(TextStreamToMemDataSet, NumbersAreReadAsDetectionReadsThem) {
    TQNMemDataSet ds;
    Stream stream("n,r,b\r\n +12 ,1.,TRUE\r\n-3,.5,false\r\n\t7 ,-2E-2,True\r\n\"\",\"\",\"\"\r\n");
    TextStreamToMemDataSet(&ds, &stream, TTextEncoding::Utf8(), u',');
    ASSERT_EQ(ds.RecordCount(), 4);
    QStringList rows;
    for (ds.First(); !ds.Eof(); ds.Next())
        rows << QStringLiteral("%1|%2|%3")
                    .arg(QString::number(ds.Fields()[0]->AsLargeInt()),
                         QString::number(ds.Fields()[1]->AsFloat()),
                         ds.Fields()[2]->AsBoolean() ? "y" : "n");
    EXPECT_EQ(rows, (QStringList{"12|1|y", "-3|0.5|n", "7|-0.02|y", "0|0|n"}));
    // Empty text in a number field is Null.
    EXPECT_TRUE(ds.Fields()[0]->IsNull() && ds.Fields()[1]->IsNull() && ds.Fields()[2]->IsNull());
    // Into fields of given types a value that is no number fails its line.
    TQNMemDataSet typed;
    typed.FieldDefs().Add(QStringLiteral("n"), ftLargeint);
    TTextImporter importer;
    importer.SetIgnoreErrors(true);
    Stream values("n\n1\nx\n2\n");
    importer.LoadDataSet(&typed, &values, u',', TTextEncoding::Utf8(), true);
    EXPECT_EQ(typed.RecordCount(), 2);
    EXPECT_EQ(importer.Errors(),
              QStringList{"Line 3: 'x' is not a valid number for the field 'n'."});
}

TEST(TextStreamToMemDataSet, AFailingRecordFailsTheLoadWithItsLine) {
    for (const auto& [text, message] : std::vector<std::pair<QByteArray, QString>>{
             {"a,b\n1,2\n\"x\ny\",3\n4,5\"\n",
              "Line 5: CSV parser error: unexpected double-quote character."},
             {"a,b\n1,2,3\n", "Line 2: The line has 3 values for 2 columns."},
             {"a,b\n1,x\n", ""}}) {
        TQNMemDataSet ds;
        Stream stream(text);
        try {
            TextStreamToMemDataSet(&ds, &stream, TTextEncoding::Utf8(), u',');
            EXPECT_TRUE(message.isEmpty()) << text.data();
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), message);
            EXPECT_NE(ds.State(), dsInsert);
        }
    }
}

// --- into tables ---

class TableImport : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
        dbFile = temp.file(QStringLiteral("import.db"));
    }
    void TearDown() override { db.Close(); }
    void open(const QString& script) {
        testsupport::createDatabase(dbFile, script);
        db.SetFileName(dbFile);
        db.Open();
    }
    QString write(const QByteArray& bytes, const QString& name = QStringLiteral("data.csv")) {
        const QString path = temp.file(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }
    QStringList rows(const QString& sql) {
        testsupport::SQLiteFile check(dbFile);
        return check.query(sql);
    }
    TTextImportOptions options(const QByteArray& text, const QString& table) {
        TTextImportOptions o;
        o.FileName = write(text);
        o.Table = TObjectName(table);
        return o;
    }
    // Runs the import; the message it raised, empty when it succeeded.
    QString run(const TTextImportOptions& o) {
        try {
            ImportTextFile(db, o, result);
            return QString();
        } catch (const Exception& e) {
            EXPECT_EQ(result.Log, (QStringList{e.message(), "No data has been imported."}));
            return e.message();
        }
    }

    testsupport::TempDir temp;
    QString dbFile;
    TQNSQLiteDatabase db;
    TTextImportResult result;
};

TEST_F(TableImport, ANewTableTakesTheDetectedFieldsAndRawNames) {
    open("create table other(x)");
    TTextImportOptions o = options("\"\"\"Name\"\"\",a]b,,n\r\n\"x, y\",1,2.5,7\r\nz,,3,8\r\n",
                                   QStringLiteral("orders.2019"));
    o.NewTable = true;
    o.AutoDetect = true;
    o.FieldNamesOnFirstRow = true;
    o.FormatTime = [](qint64) { return QStringLiteral("no time"); };
    EXPECT_EQ(run(o), QString());
    EXPECT_EQ(result.Log,
              (QStringList{"2 rows imported, 0 rows skipped", "Import complete in no time"}));
    EXPECT_EQ(result.RowsImported, 2);
    EXPECT_EQ(result.ImportedTable.Name, QStringLiteral("orders.2019"));
    EXPECT_EQ(rows("select name, type from pragma_table_info('orders.2019')"),
              (QStringList{"\"Name\"|CHAR(4)", "a]b|INTEGER", "Field_3|FLOAT", "n|INTEGER"}));
    EXPECT_EQ(rows("select \"\"\"Name\"\"\", typeof(\"a]b\"), \"a]b\", Field_3, n from "
                   "\"orders.2019\""),
              (QStringList{"x, y|integer|1|2.5|7", "z|null|NULL|3.0|8"}));
}

// Whole numbers may reach a new table's numeric columns as numbers rather than as text: what
// is stored must be what the engine makes of the same text in a table of the same types.
TEST_F(TableImport, NumbersInANewTableAreStoredAsTheEngineStoresTheirText) {
    open("create table other(x)");
    const QStringList values = {"5",
                                "-12",
                                "-0",
                                "+7",
                                " 8",
                                "0",
                                "123456789012345678",
                                "1234567890123456789",
                                "-9223372036854775808"};
    QByteArray text = "i,f\n";
    QStringList literals;
    for (const QString& value : values) {
        text += "\"" + value.toUtf8() + "\"," + value.toUtf8() + "\n";
        literals << QStringLiteral("('%1', '%1')").arg(value);
    }
    TTextImportOptions o = options(text, QStringLiteral("t"));
    o.NewTable = true;
    o.AutoDetect = true;
    o.FieldNamesOnFirstRow = true;
    ASSERT_EQ(run(o), QString());
    ASSERT_EQ(rows("select type from pragma_table_info('t')"), (QStringList{"INTEGER", "INTEGER"}));
    {
        testsupport::SQLiteFile check(dbFile);
        check.exec("create table reference(i integer, f integer); insert into reference values " +
                   literals.join(QStringLiteral(", ")));
    }
    const QString shown = QStringLiteral("select typeof(i), quote(i), typeof(f), quote(f) from %1 "
                                         "order by rowid");
    EXPECT_EQ(rows(shown.arg(QStringLiteral("t"))), rows(shown.arg(QStringLiteral("reference"))));
    // The same in a column detected as FLOAT, where whole numbers are stored as reals.
    text = "f\n2.5\n";
    literals = QStringList{"('2.5')"};
    for (const QString& value : values) {
        text += value.toUtf8() + "\n";
        literals << QStringLiteral("('%1')").arg(value);
    }
    o = options(text, QStringLiteral("r"));
    o.NewTable = true;
    o.AutoDetect = true;
    o.FieldNamesOnFirstRow = true;
    ASSERT_EQ(run(o), QString());
    ASSERT_EQ(rows("select type from pragma_table_info('r')"), QStringList{"FLOAT"});
    {
        testsupport::SQLiteFile check(dbFile);
        check.exec("create table real_reference(f float); insert into real_reference values " +
                   literals.join(QStringLiteral(", ")));
    }
    const QString reals = QStringLiteral("select typeof(f), quote(f) from %1 order by rowid");
    EXPECT_EQ(rows(reals.arg(QStringLiteral("r"))),
              rows(reals.arg(QStringLiteral("real_reference"))));
}

// Into a table of its own the import writes rows in groups: every row arrives once, in the
// file's order, also around a record too large for a group, short records and a last group
// that is not full.
TEST_F(TableImport, RowsOfANewTableArriveInTheFilesOrderWhateverTheirGrouping) {
    open("create table other(x)");
    QByteArray text = "n,name,code\r\n";
    QStringList expected;
    const QString large(70000, QLatin1Char('w'));
    for (int i = 1; i <= 75; ++i) {
        const QString name = i == 40 ? large : QStringLiteral("row %1").arg(i);
        if (i % 10 == 3) { // short of its last value: imported with a Null
            text += QStringLiteral("%1,\"%2\"\r\n").arg(i).arg(name).toUtf8();
            expected << QStringLiteral("%1|%1|%2|NULL").arg(i).arg(name.size());
        } else {
            text += QStringLiteral("%1,\"%2\",x'%3'\r\n")
                        .arg(i)
                        .arg(name)
                        .arg(i, 2, 16, QLatin1Char('0'))
                        .toUtf8();
            expected << QStringLiteral("%1|%1|%2|%3")
                            .arg(i)
                            .arg(name.size())
                            .arg(i, 2, 16, QLatin1Char('0'))
                            .toUpper();
        }
    }
    TTextImportOptions o = options(text, QStringLiteral("t"));
    o.NewTable = true;
    o.AutoDetect = true;
    o.FieldNamesOnFirstRow = true;
    ASSERT_EQ(run(o), QString());
    EXPECT_EQ(result.RowsImported, 75);
    EXPECT_EQ(result.Log.filter(QStringLiteral("were imported as NULL")).size(), 8);
    EXPECT_TRUE(result.Log.contains(QStringLiteral(
        "Line 74: The line has 2 values for 3 columns; the missing ones were imported as NULL.")));
    EXPECT_EQ(rows("select type from pragma_table_info('t')"),
              (QStringList{"INTEGER", "CHAR(70000)", "BLOB"}));
    EXPECT_EQ(rows("select rowid, n, length(name), iif(code is null, 'NULL', hex(code)) from t "
                   "order by rowid"),
              expected);
}

TEST_F(TableImport, HeaderNamesAreCheckedBeforeAnythingIsWritten) {
    open("create table t(id integer, name text, \"\"\"Name\"\"\" text)");
    const struct {
        const char* header;
        const char* message;
    } cases[] = {
        {"ID,id", "Line 1: The column name \"id\" appears more than once."},
        {"rowid,name", "Line 1: The column \"rowid\" names the row id, which the table has no "
                       "column for."},
        {"id,missing", "Line 1: The table has no column \"missing\"."},
    };
    for (const auto& c : cases) {
        TTextImportOptions o = options(QByteArray(c.header) + "\n1,2\n", QStringLiteral("t"));
        o.FieldNamesOnFirstRow = true;
        o.SkipFailingLines = true;
        EXPECT_EQ(run(o), QString::fromUtf8(c.message));
    }
    // A new table refuses a column that would be the row id.
    TTextImportOptions o = options("id,ROWID\n1,2\n", QStringLiteral("fresh"));
    o.NewTable = o.AutoDetect = o.FieldNamesOnFirstRow = true;
    EXPECT_EQ(run(o), QStringLiteral("The column \"ROWID\" names the row id; a new table cannot "
                                     "have a column of that name."));
    o = options("id,ID\n1,2\n", QStringLiteral("fresh"));
    o.NewTable = o.FieldNamesOnFirstRow = true;
    EXPECT_EQ(run(o), QStringLiteral("Error: duplicate field name: 'ID'"));
    EXPECT_EQ(rows("select count(*) from sqlite_master where name = 'fresh'"), QStringList{"0"});
    EXPECT_EQ(rows("select count(*) from t"), QStringList{"0"});
    // A quoted header names the column of that very name, quotes and all.
    o = options("\"\"\"Name\"\"\",id\nquoted,1\n", QStringLiteral("t"));
    o.FieldNamesOnFirstRow = true;
    EXPECT_EQ(run(o), QString());
    EXPECT_EQ(rows("select id, name, \"\"\"Name\"\"\" from t"), QStringList{"1|NULL|quoted"});
}

TEST_F(TableImport, RaggedLinesAndFailingLinesStopOrAreSkippedAsChosen) {
    open("create table t(a integer check (a > 0), b, c)");
    const QByteArray text = "1,x,y\n2,short\n-3,fails,check\n4,x,y,extra\n5,\"two\nlines\",z\n"
                            "6,\"bad\" quote,z\n7,x,y\n";
    TTextImportOptions o = options(text, QStringLiteral("t"));
    EXPECT_EQ(run(o), QStringLiteral("Line 3: CHECK constraint failed: a > 0"));
    EXPECT_EQ(rows("select count(*) from t"), QStringList{"0"});

    o.SkipFailingLines = true;
    EXPECT_EQ(run(o), QString());
    EXPECT_EQ(rows("select a, b, c from t"),
              (QStringList{"1|x|y", "2|short|NULL", "5|two\nlines|z", "7|x|y"}));
    EXPECT_EQ(result.RowsImported, 4);
    EXPECT_EQ(result.RowsSkipped, 3);
    EXPECT_EQ(result.Log,
              (QStringList{"4 rows imported, 3 rows skipped",
                           "Line 2: The line has 2 values for 3 columns; the missing ones were "
                           "imported as NULL.",
                           "Line 3: CHECK constraint failed: a > 0",
                           "Line 4: The line has 4 values for 3 columns.",
                           "Line 7: CSV parser error: unexpected character after a closing "
                           "double-quote.",
                           "Import complete"}));
}

TEST_F(TableImport, InsideTheUsersTransactionASavepointHoldsTheImport) {
    open("create table t(a integer check (a > 0))");
    db.Execute(QStringLiteral("pragma synchronous = NORMAL"));
    db.BeginTransaction();
    db.Execute(QStringLiteral("insert into t values(100)"));
    TTextImportOptions o = options("1\n2\n-3\n4\n", QStringLiteral("t"));
    EXPECT_EQ(run(o), QStringLiteral("Line 3: CHECK constraint failed: a > 0"));
    EXPECT_TRUE(db.GetInTransaction());
    EXPECT_EQ(db.GetSavepointCount(), 0);
    EXPECT_EQ(db.GetStringValue(QStringLiteral("select group_concat(a) from t")),
              QStringLiteral("100"));
    o = options("1\n2\n", QStringLiteral("t"));
    EXPECT_EQ(run(o), QString());
    EXPECT_TRUE(db.GetInTransaction());
    db.Commit();
    EXPECT_EQ(rows("select group_concat(a) from t"), QStringList{"100,1,2"});
    // The synchronous setting was never touched, and outside a transaction it comes back.
    EXPECT_EQ(db.GetStringValue(QStringLiteral("pragma synchronous")), QStringLiteral("1"));
    EXPECT_EQ(run(options("5\n", QStringLiteral("t"))), QString());
    EXPECT_EQ(db.GetStringValue(QStringLiteral("pragma synchronous")), QStringLiteral("1"));
    EXPECT_EQ(run(options("-5\n", QStringLiteral("t"))),
              QStringLiteral("Line 1: CHECK constraint failed: a > 0"));
    EXPECT_EQ(db.GetStringValue(QStringLiteral("pragma synchronous")), QStringLiteral("1"));
    EXPECT_FALSE(db.GetInTransaction());
}

TEST_F(TableImport, CancelRollsEverythingBack) {
    open("create table t(a, b); insert into t values('old', 'row')");
    QByteArray text = "a,b\n";
    for (int i = 0; i < 3000; ++i)
        text += QByteArray::number(i) + ",x\n";
    for (bool newTable : {false, true}) {
        TTextImportOptions o =
            options(text, newTable ? QStringLiteral("created") : QStringLiteral("t"));
        o.NewTable = newTable;
        o.AutoDetect = newTable;
        o.FieldNamesOnFirstRow = true;
        o.DeleteExistingData = !newTable;
        QStringList messages;
        o.OnProgress = [&](TTextImporter*, const QString& msg, bool& canceled) {
            messages << msg;
            canceled = msg == QStringLiteral("2048 rows imported, 0 rows skipped");
        };
        EXPECT_EQ(run(o), QStringLiteral("The import has been canceled."));
        EXPECT_EQ(messages.last(), QStringLiteral("2048 rows imported, 0 rows skipped"));
    }
    EXPECT_EQ(rows("select * from t"), QStringList{"old|row"});
    EXPECT_EQ(rows("select count(*) from sqlite_master where name = 'created'"), QStringList{"0"});
}

TEST_F(TableImport, OnlyBlobColumnsDecodeBlobLiterals) {
    open("create table t(data blob, note text)");
    TTextImportOptions o = options("x'0A0B',x'41'\nx'mas',x'4\n", QStringLiteral("t"));
    o.DeleteExistingData = true;
    EXPECT_EQ(run(o), QString());
    EXPECT_EQ(rows("select typeof(data), hex(data), typeof(note), note from t"),
              (QStringList{"blob|0A0B|text|x'41'", "text|78276D617327|text|x'4"}));
    // The callback route follows the same rule.
    TQNMemDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("data"), ftBlob);
    ds.FieldDefs().Add(QStringLiteral("note"), ftWideString, 20);
    ds.Open();
    TTextImporter importer;
    QStringList statements;
    importer.OnSQLCallback = [&](const QString& sql, TParams* params) {
        statements << sql;
        db.Execute(sql, params);
    };
    Stream stream("x'FF',x'41'\n,\n");
    importer.SQLImport(&ds, &stream, TObjectName(QStringLiteral("t")), u',', TTextEncoding::Utf8(),
                       false);
    EXPECT_EQ(statements, (QStringList{"insert into [t]([data], [note]) values(?, ?)",
                                       "insert into [t]([data], [note]) values(?, ?)"}));
    EXPECT_EQ(rows("select typeof(data), hex(data), typeof(note), note from t where rowid > 2"),
              (QStringList{"blob|FF|text|x'41'", "null||null|NULL"}));
}

TEST_F(TableImport, ErrorsAreKeptUpToALimitAndCounted) {
    open("create table t(a integer check (a > 0))");
    QByteArray text;
    for (int i = 0; i < 1500; ++i)
        text += "-1\n";
    text += "1\n";
    TTextImportOptions o = options(text, QStringLiteral("t"));
    o.SkipFailingLines = true;
    EXPECT_EQ(run(o), QString());
    ASSERT_EQ(result.Log.size(), 1 + TTextImporter::MaxErrors + 2);
    EXPECT_EQ(result.Log[1000], QStringLiteral("Line 1000: CHECK constraint failed: a > 0"));
    EXPECT_EQ(result.Log[1001], QStringLiteral("500 more lines were reported; the first 1000 are "
                                               "listed."));
    EXPECT_EQ(result.RowsSkipped, 1500);
    EXPECT_EQ(rows("select a from t"), QStringList{"1"});
}

TEST_F(TableImport, ErrorsOfTheDatabaseNameNoLineAndAreNeverSkipped) {
    open("create table t(a)");
    QByteArray text;
    for (int i = 0; i < 2000; ++i)
        text += QByteArray(200, 'v') + QByteArray::number(i) + "\n";
    const int pages = db.GetStringValue(QStringLiteral("pragma page_count")).toInt();
    db.Execute(QStringLiteral("pragma max_page_count = %1").arg(pages + 4));
    for (const bool skip : {false, true}) {
        SCOPED_TRACE(skip);
        TTextImportOptions o = options(text, QStringLiteral("t"));
        o.SkipFailingLines = skip;
        EXPECT_EQ(run(o), QStringLiteral("database or disk is full"));
        EXPECT_EQ(rows("select count(*) from t"), QStringList{"0"});
        EXPECT_FALSE(db.GetInTransaction());
    }
    db.Execute(QStringLiteral("pragma max_page_count = 1000000"));

    // Inside the user's transaction, which has read already, another connection's write lock
    // cannot be waited for.
    testsupport::SQLiteFile other(dbFile);
    db.BeginTransaction();
    EXPECT_EQ(db.GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("0"));
    other.exec(QStringLiteral("begin immediate; insert into t values('other')"));
    for (const bool skip : {false, true}) {
        SCOPED_TRACE(skip);
        TTextImportOptions o = options("1\n2\n", QStringLiteral("t"));
        o.SkipFailingLines = skip;
        EXPECT_EQ(run(o), QStringLiteral("database is locked"));
        EXPECT_TRUE(db.GetInTransaction());
    }
    db.Rollback();
    other.exec(QStringLiteral("commit"));
    EXPECT_EQ(rows("select a from t"), QStringList{"other"});
}

TEST_F(TableImport, AnotherConnectionsWriteLockIsWaitedForAndTheWaitCanBeStopped) {
    open("create table t(a)");
    testsupport::SQLiteFile other(dbFile);
    db.SetBusyTimeout(60000);
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop);
        other.exec(QStringLiteral("begin immediate; insert into t values('other')"));
        // The wait calls the connection's progress event: the test ends the other transaction,
        // or stops the wait, from there.
        int calls = 0;
        db.OnProgress = [&](QObject*, bool& proceed) {
            if (++calls == 3) {
                if (stop)
                    proceed = false;
                else
                    other.exec(QStringLiteral("commit"));
            }
        };
        const QString error = run(options("1\n2\n", QStringLiteral("t")));
        db.OnProgress = nullptr;
        EXPECT_GE(calls, 3);
        if (stop) {
            EXPECT_TRUE(error.startsWith(QLatin1String("database is locked")))
                << error.toStdString();
            other.exec(QStringLiteral("rollback"));
            EXPECT_EQ(rows("select count(*) from t"), QStringList{"0"});
        } else {
            EXPECT_EQ(error, QString());
            EXPECT_EQ(rows("select a from t"), (QStringList{"other", "1", "2"}));
        }
        EXPECT_FALSE(db.GetInTransaction());
    }
}

TEST_F(TableImport, AFileThatCannotBeReadChangesNothing) {
    open("create table t(a)");
    TTextImportOptions o;
    o.FileName = temp.file(QStringLiteral("missing.csv"));
    o.Table = TObjectName(QStringLiteral("t"));
    EXPECT_TRUE(run(o).startsWith(QStringLiteral("Cannot open the file")));
    o = options("a\xFF\n", QStringLiteral("t"));
    EXPECT_EQ(run(o), QStringLiteral("Line 1: The text holds bytes that are not valid UTF-8 (at "
                                     "byte offset 1)."));
    o = options("1\n", QStringLiteral("nowhere"));
    EXPECT_EQ(run(o), QStringLiteral("The table nowhere does not exist."));
    EXPECT_EQ(db.GetStringValue(QStringLiteral("pragma synchronous")), QStringLiteral("2"));
}

} // namespace
