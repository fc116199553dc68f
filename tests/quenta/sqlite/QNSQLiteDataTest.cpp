#include "quenta/sqlite/QNSQLiteData.h"

#include "platform/db/Exceptions.h"
#include "quenta/core/QNDateTime.h"
#include "quenta/core/QNListData.h"
#include "quenta/core/QNMemDataSet.h"
#include "quenta/core/QNTools.h"
#include "quenta/core/QNTypeMapping.h"
#include "quenta/sql/QNSQLiteParser.h"
#include "quenta/sqlite/QNSQLite3API.h"

#include "SQLiteTestSupport.h"

#include <QStringEncoder>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A dataset stand-in with one field per type under test.
class Owner : public TQNStoreOwner {
public:
    std::vector<TFieldType> types;
    int StoreFieldCount() const override { return int(types.size()); }
    TFieldType StoreFieldType(int field) const override { return types.at(size_t(field)); }
    QString StoreFieldName(int field) const override { return QStringLiteral("f%1").arg(field); }
    int StoreRecordCount() override { return 0; }
};

class ListStore : public TQNListData {
public:
    using TQNListData::TQNListData;
    class Bookmark : public TBookmarkData {
    public:
        using TBookmarkData::TBookmarkData;
        TBookmark GetBookmark() override { return {}; }
        void SetBookmarkData(const TBookmark&) override {}
        int GetBookmarkSize() const override { return 0; }
    };
    std::unique_ptr<TQNRecData> CreateRecData(TQNRecDataClass recDataClass) override {
        return recDataClass(this, &MakeBookmarkData<Bookmark>);
    }
    int GetBookmarkIndex(const TBookmark&) override { return -1; }
    bool AllRecordsLoaded() override { return true; }
    int GetBookmarkSize() override { return 0; }
    bool BookmarkValid(const TBookmark&) override { return false; }
    int CompareBookmarks(const TBookmark&, const TBookmark&) override { return 0; }
};

struct Fixture {
    Owner owner;
    ListStore store{&owner};
    std::unique_ptr<TQNRecData> rec;
    explicit Fixture(std::vector<TFieldType> types) {
        owner.types = std::move(types);
        rec = store.CreateRecData(&MakeRecData<TQNSQLiteRecData>);
    }
    TQNSQLiteRecData& r() { return static_cast<TQNSQLiteRecData&>(*rec); }
};

// Records filled by the driver's row loader: each value is a real result column, of the
// storage class its SQL expression has, read into a field of the type under test.
class Loader {
public:
    using Columns = std::vector<std::pair<TFieldType, QString>>;

    // A connection to a new file of the text encoding ("UTF-8", "UTF-16le"...).
    explicit Loader(const QString& encoding = QStringLiteral("UTF-8")) {
        EXPECT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
        const QString file = dir.file(QStringLiteral("rows.db"));
        testsupport::createDatabase(file,
                                    "pragma encoding = '" + encoding + "'; create table x(a)");
        db.SetFileName(file);
        db.Open();
    }
    ~Loader() {
        rows.reset();
        handle.reset();
        db.Close();
    }
    Loader(const Loader&) = delete;
    Loader& operator=(const Loader&) = delete;

    // The record of "select <expressions>", valid until the next load.
    TQNSQLiteRecData& Load(const Columns& columns) {
        rows.reset();
        QStringList expressions;
        rows = std::make_unique<SQLiteResultDataSet>();
        for (const auto& [type, expression] : columns) {
            const bool text = type == ftString || type == ftWideString;
            rows->FieldDefs().Add(QStringLiteral("f%1").arg(expressions.size()), type,
                                  text ? 50 : 0);
            expressions << expression;
        }
        handle = db.CreateSQLHandle("select " + expressions.join(QStringLiteral(", ")));
        db.Prepare(handle.get());
        rows->Open();
        db.LoadRecords(rows.get(), handle.get(), 0, 1);
        QN_ASSERT(rows->Recs()->GetCount() == 1);
        return static_cast<TQNSQLiteRecData&>(*rows->Recs()->GetItems(0));
    }

private:
    testsupport::TempDir dir;
    TQNSQLiteDatabase db;
    std::unique_ptr<TSQLHandle> handle;
    std::unique_ptr<SQLiteResultDataSet> rows;
};

// SQL literals of values.
QString Text(const QString& text) {
    return QLatin1Char('\'') + QString(text).replace(u'\'', QStringLiteral("\'\'")) +
           QLatin1Char('\'');
}
QString Blob(const QByteArray& bytes) {
    return QStringLiteral("x'") + QString::fromLatin1(bytes.toHex()) + QLatin1Char('\'');
}

QByteArray I(qint64 v) {
    return Int64ToRaw(v);
}
QByteArray F(double v) {
    return FloatToRaw(v);
}
QByteArray T(const QString& v) {
    return StringToRaw(v);
}

// The record-buffer form of a type shown as text, so the cases read as a table.
QString Show(TFieldType type, const QByteArray& buffer) {
    switch (type) {
    case ftString:
    case ftMemo:
        return QString::fromLocal8Bit(buffer);
    case ftWideString:
    case ftWideMemo:
        return RawToString(buffer);
    case ftBoolean:
        return RawToBool(buffer) ? "true" : "false";
    case ftFloat:
    case ftCurrency:
        return QString::number(RawToFloat(buffer), 'g', 17);
    case ftDate:
    case ftTime:
    case ftDateTime:
        return DateTimeToString(RawToFloat(buffer));
    case ftLargeint:
        return QString::number(RawToInt64(buffer));
    case ftGuid:
        return RawToGUID(buffer).toString();
    default:
        return "?";
    }
}

const QString kGuid = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";

// Every storage class into every field type, as the row loader reads result rows: from files
// in UTF-8 (text decoded by the driver) and in UTF-16 (text taken as the engine gives it).
TEST(SQLiteRecData, ConversionMatrix) {
    const TGUID guid = TGUID::fromString(kGuid);
    const struct {
        TFieldType type;
        int storage;
        QString sql;
        const char* expected;
    } cases[] = {
        // text fields
        {ftWideString, SQLITE_STORAGE_INTEGER, "-42", "-42"},
        {ftWideString, SQLITE_STORAGE_FLOAT, "0.1", "0.1"},
        {ftWideString, SQLITE_STORAGE_TEXT, Text("h\u00e9llo"), "h\u00e9llo"},
        {ftWideString, SQLITE_STORAGE_BLOB, Blob(T("bytes")), "bytes"},
        {ftString, SQLITE_STORAGE_INTEGER, "7", "7"},
        {ftString, SQLITE_STORAGE_FLOAT, "1e20", "1E20"},
        {ftString, SQLITE_STORAGE_TEXT, Text("abc"), "abc"},
        {ftWideMemo, SQLITE_STORAGE_FLOAT, "2.5", "2.5"},
        // Boolean
        {ftBoolean, SQLITE_STORAGE_INTEGER, "0", "false"},
        {ftBoolean, SQLITE_STORAGE_INTEGER, "5", "true"},
        {ftBoolean, SQLITE_STORAGE_FLOAT, "0.4", "false"},
        {ftBoolean, SQLITE_STORAGE_FLOAT, "0.6", "true"},
        {ftBoolean, SQLITE_STORAGE_TEXT, Text("true"), "true"},
        {ftBoolean, SQLITE_STORAGE_TEXT, Text("True"), "true"},
        {ftBoolean, SQLITE_STORAGE_TEXT, Text("0"), "false"},
        {ftBoolean, SQLITE_STORAGE_TEXT, Text("12"), "true"},
        {ftBoolean, SQLITE_STORAGE_TEXT, Text("yes"), "false"},
        {ftBoolean, SQLITE_STORAGE_BLOB, Blob(I(1)), "true"},
        {ftBoolean, SQLITE_STORAGE_BLOB, Blob(QByteArray("\1", 1)), "false"},
        // float and currency
        {ftFloat, SQLITE_STORAGE_INTEGER, "3", "3"},
        {ftFloat, SQLITE_STORAGE_FLOAT, "-1.5", "-1.5"},
        {ftFloat, SQLITE_STORAGE_TEXT, Text("2.25"), "2.25"},
        {ftFloat, SQLITE_STORAGE_TEXT, Text("1,5"), "0"},
        {ftFloat, SQLITE_STORAGE_TEXT, Text("abc"), "0"},
        {ftFloat, SQLITE_STORAGE_BLOB, Blob(F(4.5)), "4.5"},
        {ftCurrency, SQLITE_STORAGE_TEXT, Text("12.3456"), "12.345599999999999"},
        // dates: numbers are native values or Julian days, texts are read leniently
        {ftDateTime, SQLITE_STORAGE_INTEGER, "41482", "2013-07-27 00:00:00.000"},
        {ftDateTime, SQLITE_STORAGE_FLOAT, "2456500.5", "2013-07-27 00:00:00.000"},
        {ftDateTime, SQLITE_STORAGE_TEXT, Text("2013-07-27 17:49:05.5"), "2013-07-27 17:49:05.500"},
        {ftDateTime, SQLITE_STORAGE_TEXT, Text("not a date"), "1899-12-30 00:00:00.000"},
        {ftDate, SQLITE_STORAGE_BLOB, Blob(T("2001-02-03")), "2001-02-03 00:00:00.000"},
        // 64-bit integers: text beyond 32 bits, rounding, and doubles with no integer value
        {ftLargeint, SQLITE_STORAGE_INTEGER, "(-9223372036854775807 - 1)", "-9223372036854775808"},
        {ftLargeint, SQLITE_STORAGE_FLOAT, "2.5", "2"},
        {ftLargeint, SQLITE_STORAGE_FLOAT, "-3.7", "-4"},
        {ftLargeint, SQLITE_STORAGE_FLOAT, "1e300", "9223372036854775807"},
        {ftLargeint, SQLITE_STORAGE_FLOAT, "-1e300", "-9223372036854775808"},
        {ftLargeint, SQLITE_STORAGE_TEXT, Text("9007199254740993"), "9007199254740993"},
        {ftLargeint, SQLITE_STORAGE_TEXT, Text("4294967296"), "4294967296"},
        {ftLargeint, SQLITE_STORAGE_TEXT, Text("abc"), "0"},
        {ftLargeint, SQLITE_STORAGE_TEXT, Text("1.5"), "0"},
        {ftLargeint, SQLITE_STORAGE_BLOB, Blob(I(1234567890123)), "1234567890123"},
        // GUIDs
        {ftGuid, SQLITE_STORAGE_INTEGER, "1", "{00000000-0000-0000-0000-000000000000}"},
        {ftGuid, SQLITE_STORAGE_TEXT, Text(kGuid), "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"},
        {ftGuid, SQLITE_STORAGE_TEXT, Text(kGuid.mid(1, 36).toLower()),
         "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"},
        {ftGuid, SQLITE_STORAGE_TEXT, Text("no guid"), "{00000000-0000-0000-0000-000000000000}"},
        {ftGuid, SQLITE_STORAGE_BLOB, Blob(guid.toByteArray()),
         "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"},
    };
    for (const QString& encoding : {QStringLiteral("UTF-8"), QStringLiteral("UTF-16le")}) {
        Loader loader(encoding);
        for (const auto& c : cases) {
            TQNSQLiteRecData& rec = loader.Load({{c.type, c.sql}});
            const std::string where = FieldTypeName(c.type).toStdString() + " from " +
                                      c.sql.toStdString() + " in " + encoding.toStdString();
            EXPECT_EQ(rec.GetStorageClass(0), c.storage) << where;
            QByteArray buffer;
            ASSERT_TRUE(rec.GetField(0, &buffer)) << where;
            EXPECT_EQ(Show(c.type, buffer), QString::fromUtf8(c.expected)) << where;
        }
    }
}

TEST(SQLiteRecData, NullReadsAsNoValueForEveryType) {
    Loader loader;
    for (TFieldType type : {ftWideString, ftBoolean, ftFloat, ftLargeint, ftGuid, ftDate, ftBlob}) {
        TQNSQLiteRecData& rec = loader.Load({{type, "null"}});
        EXPECT_EQ(rec.GetStorageClass(0), SQLITE_STORAGE_NULL);
        QByteArray buffer("unchanged");
        EXPECT_FALSE(rec.GetField(0, &buffer));
        EXPECT_EQ(buffer, "unchanged");
    }
}

TEST(SQLiteRecData, IntegerColumnHoldingTextKeepsItsTextAndNativeBytes) {
    Loader loader;
    TQNSQLiteRecData& rec = loader.Load({{ftLargeint, Text("abc")}, {ftWideString, Text("abc")}});
    QByteArray buffer;
    rec.GetField(0, &buffer);
    EXPECT_EQ(RawToInt64(buffer), 0);
    rec.GetField(1, &buffer);
    EXPECT_EQ(RawToString(buffer), "abc");
    // Native data: the bytes as the file holds them.
    EXPECT_EQ(rec.Encoding(), QStringConverter::Utf8);
    EXPECT_EQ(rec.GetNativeData(0), QByteArray("abc"));
    rec.SetEncoding(QStringConverter::Utf16BE);
    EXPECT_EQ(rec.GetNativeData(0), QByteArray("\0a\0b\0c", 6));
    rec.SetNativeData(0, QByteArray("\0x\0y", 4));
    EXPECT_EQ(rec.GetRawData(0), T("xy"));
    EXPECT_TRUE(rec.GetModified(0));
    // A byte-order mark in the value is a character of it, kept both ways.
    rec.SetEncoding(QStringConverter::Utf8);
    const QByteArray marked("\xEF\xBB\xBFmark");
    rec.SetNativeData(0, marked);
    EXPECT_EQ(RawToString(rec.GetRawData(0)), QStringLiteral("\uFEFFmark"));
    EXPECT_EQ(rec.GetNativeData(0), marked);
    rec.SetNativeData(0, QByteArray("A\xC3"));
    EXPECT_EQ(RawToString(rec.GetRawData(0)), QStringLiteral("A\uFFFD"));
    // Non-text values are native already.
    TQNSQLiteRecData& number = loader.Load({{ftWideString, "9"}});
    EXPECT_EQ(number.GetNativeData(0), I(9));
}

TEST(SQLiteRecData, SetFieldStoresTheStorageClassOfTheType) {
    Fixture fx({ftDate, ftTime, ftDateTime, ftLargeint, ftFloat, ftBoolean, ftWideString, ftString,
                ftGuid});
    const TDateTime when = EncodeDate(2013, 7, 27) + EncodeTime(17, 49, 5, 123);
    const QByteArray w = F(when);
    fx.r().SetField(0, &w);
    fx.r().SetField(1, &w);
    fx.r().SetField(2, &w);
    EXPECT_EQ(fx.r().GetRawData(0), T("2013-07-27"));
    EXPECT_EQ(fx.r().GetRawData(1), T("17:49:05.123"));
    EXPECT_EQ(fx.r().GetRawData(2), T("2013-07-27 17:49:05.123"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fx.r().GetStorageClass(i), SQLITE_STORAGE_TEXT);
        EXPECT_TRUE(fx.r().GetHasData(i));
        EXPECT_TRUE(fx.r().GetModified(i));
    }
    // Reading back gives the same value.
    QByteArray buffer;
    fx.r().GetField(2, &buffer);
    EXPECT_EQ(RawToFloat(buffer), when);

    const QByteArray big = I(1LL << 40), real = F(0.25), yes = BoolToRaw(true);
    const QByteArray wide = T("w"), ansi = QByteArray("a");
    const QByteArray guid = TGUID::fromString(kGuid).toByteArray();
    fx.r().SetField(3, &big);
    fx.r().SetField(4, &real);
    fx.r().SetField(5, &yes);
    fx.r().SetField(6, &wide);
    fx.r().SetField(7, &ansi);
    fx.r().SetField(8, &guid);
    EXPECT_EQ(fx.r().GetStorageClass(3), SQLITE_STORAGE_INTEGER);
    EXPECT_EQ(fx.r().GetStorageClass(4), SQLITE_STORAGE_FLOAT);
    EXPECT_EQ(fx.r().GetStorageClass(5), SQLITE_STORAGE_INTEGER);
    EXPECT_EQ(fx.r().GetRawData(5), I(1)); // an integer value, as the engine would hold it
    EXPECT_EQ(fx.r().GetStorageClass(6), SQLITE_STORAGE_TEXT);
    EXPECT_EQ(fx.r().GetRawData(7), T("a")); // text values are UTF-16 whatever the field
    EXPECT_EQ(fx.r().GetStorageClass(8), SQLITE_STORAGE_BLOB);
    fx.r().GetField(8, &buffer);
    EXPECT_EQ(RawToGUID(buffer).toString(), kGuid);

    // Null: no data, modified, null class.
    fx.r().ClearModifiedFlag();
    fx.r().SetField(0, nullptr);
    fx.r().SetField(3, nullptr);
    for (int i : {0, 3}) {
        EXPECT_FALSE(fx.r().GetHasData(i));
        EXPECT_TRUE(fx.r().GetModified(i));
        EXPECT_EQ(fx.r().GetStorageClass(i), SQLITE_STORAGE_NULL);
        EXPECT_TRUE(fx.r().GetRawData(i).isEmpty());
    }
}

TEST(SQLiteRecData, StorageClassTravelsWithCopiesAndInitClearsIt) {
    Loader loader;
    TQNSQLiteRecData& a = loader.Load({{ftWideString, "12"}, {ftLargeint, Text("x")}});
    Fixture b({ftWideString, ftLargeint});
    b.r().Assign(a);
    EXPECT_EQ(b.r().GetStorageClass(0), SQLITE_STORAGE_INTEGER);
    EXPECT_EQ(b.r().GetStorageClass(1), SQLITE_STORAGE_TEXT);
    EXPECT_EQ(b.r().Encoding(), QStringConverter::Utf8);
    QByteArray buffer;
    b.r().GetField(0, &buffer);
    EXPECT_EQ(RawToString(buffer), "12");

    b.r().Init();
    EXPECT_EQ(b.r().GetStorageClass(0), SQLITE_STORAGE_NULL);
    b.r().CopyFieldData(a, 0, 1);
    EXPECT_EQ(b.r().GetStorageClass(0), SQLITE_STORAGE_TEXT);
    b.r().GetField(0, &buffer);
    EXPECT_EQ(RawToString(buffer), "x");
}

// Both ways of emptying a record (Init, and Reuse for a loader refilling it) leave every field
// without a value and of the null storage class, whatever the row held.
TEST(SQLiteRecData, EmptyingARecordLeavesNullStorageClasses) {
    const std::pair<const char*, void (*)(TQNSQLiteRecData&)> ways[] = {
        {"Init", [](TQNSQLiteRecData& r) { r.Init(); }},
        {"Reuse", [](TQNSQLiteRecData& r) { r.Reuse(); }}};
    for (const auto& [name, empty] : ways) {
        SCOPED_TRACE(name);
        Loader loader;
        TQNSQLiteRecData& a =
            loader.Load({{ftWideString, "'text'"}, {ftLargeint, "7"}, {ftBlob, "x'0102'"}});
        Fixture b({ftWideString, ftLargeint, ftBlob});
        b.r().Assign(a);
        empty(b.r());
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(b.r().GetStorageClass(i), SQLITE_STORAGE_NULL) << i;
            EXPECT_FALSE(b.r().GetHasData(i)) << i;
            EXPECT_TRUE(b.r().GetRawData(i).isEmpty()) << i;
        }
    }
}

// The driver's records keep members of their own after the core's: a bookmark still finds
// its record.
TEST(SQLiteRecData, BookmarksLeadBackToTheirRecords) {
    Fixture fx({ftString, ftLargeint});
    EXPECT_EQ(fx.rec->BookmarkData()->RecData(), fx.rec.get());
    EXPECT_EQ(fx.rec->BookmarkData()->RecData()->FieldCount(), 2);
}

TEST(SQLiteRecData, BlobDataOfMemosIsText) {
    Loader loader;
    const auto memo = [&](TFieldType type, const QString& sql) -> TQNSQLiteRecData& {
        return loader.Load({{type, sql}});
    };
    EXPECT_EQ(RawToString(memo(ftWideMemo, "77").GetBlobData(0)), "77");
    EXPECT_EQ(RawToString(memo(ftWideMemo, "1.5").GetBlobData(0)), "1.5");
    EXPECT_EQ(RawToString(memo(ftWideMemo, Text("memo")).GetBlobData(0)), "memo");
    EXPECT_TRUE(memo(ftWideMemo, "null").GetBlobData(0).isEmpty());
    EXPECT_EQ(memo(ftMemo, "-5").GetBlobData(0), QByteArray("-5"));
    EXPECT_EQ(memo(ftMemo, Text("plain")).GetBlobData(0), QByteArray("plain"));
    // A blob field holds the bytes the engine gives for the value, whatever its class.
    EXPECT_EQ(memo(ftBlob, "1").GetBlobData(0), QByteArray("1"));
    EXPECT_EQ(memo(ftBlob, Blob(QByteArray("\x00\xff", 2))).GetBlobData(0),
              QByteArray("\x00\xff", 2));

    TQNSQLiteRecData& rec = loader.Load({{ftWideMemo, "1"}, {ftMemo, "1"}, {ftBlob, "1"}});
    rec.SetBlobData(0, T("new"));
    EXPECT_EQ(rec.GetStorageClass(0), SQLITE_STORAGE_TEXT);
    rec.SetBlobData(1, QByteArray("8-bit"));
    EXPECT_EQ(rec.GetRawData(1), T("8-bit"));
    rec.SetBlobData(2, QByteArray("\x00\xff", 2));
    EXPECT_EQ(rec.GetStorageClass(2), SQLITE_STORAGE_BLOB);
}

TEST(SQLiteTypeMappings, DefaultRows) {
    TQNTypeMappings m;
    m.AddTypeMapping("CUSTOM", ftBlob);
    ResetTypeMappings(m);
    ASSERT_EQ(m.Count(), 47);
    EXPECT_EQ(m.FindDeclaredType("CUSTOM"), nullptr);
    EXPECT_EQ(m.FindDeclaredType("INTEGER")->DataType(), ftLargeint);
    EXPECT_EQ(m.FindDeclaredType("TEXT")->DataType(), ftWideString);
    EXPECT_EQ(m.FindDeclaredType("DOUBLE PRECISION")->DataType(), ftFloat);
    EXPECT_EQ(m.FindDeclaredType("UNIQUEIDENTIFIER")->DataType(), ftGuid);
    EXPECT_EQ(m.FindDeclaredType("MEMO")->DataType(), ftWideMemo);
    EXPECT_EQ(m.FindDeclaredType("PHOTO")->DataType(), ftGraphic);
    for (int i = 1; i < m.Count(); ++i)
        EXPECT_LT(
            m.Items(i - 1)->DeclaredType().compare(m.Items(i)->DeclaredType(), Qt::CaseInsensitive),
            0);
    EXPECT_EQ(DefaultTypeMappings().Count(), 47);
}

TEST(SQLiteStorageClass, DefaultsByType) {
    EXPECT_EQ(DefaultStorageClass(ftBoolean), SQLITE_STORAGE_INTEGER);
    EXPECT_EQ(DefaultStorageClass(ftLargeint), SQLITE_STORAGE_INTEGER);
    EXPECT_EQ(DefaultStorageClass(ftCurrency), SQLITE_STORAGE_FLOAT);
    EXPECT_EQ(DefaultStorageClass(ftGuid), SQLITE_STORAGE_BLOB);
    EXPECT_EQ(DefaultStorageClass(ftGraphic), SQLITE_STORAGE_BLOB);
    EXPECT_EQ(DefaultStorageClass(ftSmallint), SQLITE_STORAGE_TEXT);
    EXPECT_EQ(DefaultStorageClass(ftDateTime), SQLITE_STORAGE_TEXT);
}

} // namespace

namespace {

// An in-memory dataset whose rows are SQLite records, as a result's rows are.
class SQLiteMemDataSet : public TQNMemDataSet {
public:
    TQNRecDataClass RecDataClass() override { return &MakeRecData<TQNSQLiteRecData>; }
    TQNSQLiteRecData* Rec() { return static_cast<TQNSQLiteRecData*>(ActiveRecData()); }
};

QString Literal(TField* field) {
    QString s = "unchanged";
    const bool ok = SQLiteFieldToSQLStr(field, s);
    return (ok ? "ok:" : "no:") + s;
}

TEST(SQLiteLiterals, FieldToSQLStrByType) {
    SQLiteMemDataSet ds;
    ds.FieldDefs().Add("s", ftWideString, 20);
    ds.FieldDefs().Add("i", ftLargeint);
    ds.FieldDefs().Add("f", ftFloat);
    ds.FieldDefs().Add("b", ftBoolean);
    ds.FieldDefs().Add("d", ftDate);
    ds.FieldDefs().Add("dt", ftDateTime);
    ds.FieldDefs().Add("blob", ftBlob);
    ds.FieldDefs().Add("g", ftGuid);
    ds.FieldDefs().Add("n", ftWideString, 20);
    ds.Open();
    ds.Append();
    ds.FieldByName("s")->SetAsString("it's");
    ds.FieldByName("i")->SetAsLargeInt(1LL << 40);
    ds.FieldByName("f")->SetAsFloat(2.5);
    ds.FieldByName("b")->SetAsBoolean(true);
    ds.FieldByName("d")->SetAsDateTime(EncodeDate(2013, 7, 27));
    ds.FieldByName("dt")->SetAsDateTime(EncodeDate(2013, 7, 27) + EncodeTime(1, 2, 3, 4));
    ds.FieldByName("blob")->SetAsBytes(QByteArray("\x01\xab", 2));
    ds.FieldByName("g")->SetAsString(kGuid);
    ds.Post();
    EXPECT_EQ(Literal(ds.FieldByName("s")), "ok:'it''s'");
    EXPECT_EQ(Literal(ds.FieldByName("i")), "ok:1099511627776");
    EXPECT_EQ(Literal(ds.FieldByName("f")), "ok:2.5");
    EXPECT_EQ(Literal(ds.FieldByName("b")), "ok:1");
    EXPECT_EQ(Literal(ds.FieldByName("d")), "ok:'2013-07-27'");
    EXPECT_EQ(Literal(ds.FieldByName("dt")), "ok:'2013-07-27 01:02:03.004'");
    EXPECT_EQ(Literal(ds.FieldByName("blob")), "ok:x'01AB'");
    EXPECT_EQ(Literal(ds.FieldByName("n")), "ok:null");
    // A GUID set through its field is stored as a blob: its literal is the 16 bytes.
    EXPECT_EQ(Literal(ds.FieldByName("g")),
              "ok:" + EncodeBinary(TGUID::fromString(kGuid).toByteArray()));
}

TEST(SQLiteLiterals, GuidKeepsTheFormItWasStoredIn) {
    SQLiteMemDataSet ds;
    ds.FieldDefs().Add("g", ftGuid);
    ds.Open();
    ds.Append();
    ds.FieldByName("g")->SetAsString(kGuid);
    ds.Post();
    TField* g = ds.FieldByName("g");
    // Stored as text without braces, in lower case: the field reads the GUID, the literal is
    // the stored text.
    const QString bare = kGuid.mid(1, 36).toLower();
    ds.Rec()->SetRawData(0, StringToRaw(bare));
    ds.Rec()->SetStorageClass(0, SQLITE_STORAGE_TEXT);
    EXPECT_EQ(g->AsString(), kGuid);
    QString s;
    GetGUIDFieldAsString(g, true, s);
    EXPECT_EQ(s, "'" + bare + "'");
    GetGUIDFieldAsString(g, false, s);
    EXPECT_EQ(s, bare);
    // Stored as a 16-byte blob: x'...' with 32 upper-case digits.
    ds.Rec()->SetRawData(0, TGUID::fromString(kGuid).toByteArray());
    ds.Rec()->SetStorageClass(0, SQLITE_STORAGE_BLOB);
    GetGUIDFieldAsString(g, true, s);
    EXPECT_EQ(s, "x'FF19966F868B11D0B42D00C04FC964FF'");
}

TEST(SQLiteFilters, DateGuidAndRenamedFieldsAreLeftToTheClient) {
    SQLiteMemDataSet ds;
    ds.FieldDefs().SetItemClass([] { return std::make_unique<QNDatabase::TQNFieldDef>(); });
    auto add = [&](const QString& name, TFieldType type, const QString& original) {
        auto* def = static_cast<QNDatabase::TQNFieldDef*>(ds.FieldDefs().AddFieldDef());
        def->SetName(name);
        def->SetDataType(type);
        if (type == ftWideString)
            def->SetSize(10);
        def->OriginalFieldName = original;
    };
    add("id", ftLargeint, "id");
    add("id_1", ftLargeint, "id");
    add("born", ftDate, "born");
    add("g", ftGuid, "g");
    add("name", ftWideString, "");
    ds.Open();
    EXPECT_FALSE(IsRenamedField(&ds, ds.FieldByName("id")));
    EXPECT_TRUE(IsRenamedField(&ds, ds.FieldByName("id_1")));
    EXPECT_FALSE(IsRenamedField(&ds, ds.FieldByName("name")));
    const QString filter = "id = 1 and id_1 = 2 and born = '2001-01-01' and name = 'x'";
    QStringList excluded{"id_1", "born", "g"};
    EXPECT_EQ(FixSQLiteFilterExpression(filter, &ds), FixFilterExpression(filter, excluded));
}

} // namespace
