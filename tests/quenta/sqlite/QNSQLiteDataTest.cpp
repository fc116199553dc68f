#include "quenta/sqlite/QNSQLiteData.h"

#include "platform/db/Exceptions.h"
#include "quenta/core/QNDateTime.h"
#include "quenta/core/QNListData.h"
#include "quenta/core/QNMemDataSet.h"
#include "quenta/core/QNSQLiteParser.h"
#include "quenta/core/QNTools.h"
#include "quenta/core/QNTypeMapping.h"
#include "quenta/sqlite/QNSQLite3API.h"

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
    // Stores a value the way the row loader does: raw bytes of its storage class.
    void load(int field, int storage, const QByteArray& raw) {
        r().SetStorageClass(field, storage);
        r().SetHasData(field, storage != SQLITE_STORAGE_NULL);
        r().SetRawData(field, raw);
    }
};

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

TEST(SQLiteRecData, ConversionMatrix) {
    TGUID guid = TGUID::fromString(kGuid);
    const struct {
        TFieldType type;
        int storage;
        QByteArray raw;
        const char* expected;
    } cases[] = {
        // text fields
        {ftWideString, SQLITE_STORAGE_INTEGER, I(-42), "-42"},
        {ftWideString, SQLITE_STORAGE_FLOAT, F(0.1), "0.1"},
        {ftWideString, SQLITE_STORAGE_TEXT, T("h\u00e9llo"), "h\u00e9llo"},
        {ftWideString, SQLITE_STORAGE_BLOB, T("bytes"), "bytes"},
        {ftString, SQLITE_STORAGE_INTEGER, I(7), "7"},
        {ftString, SQLITE_STORAGE_FLOAT, F(1e20), "1E20"},
        {ftString, SQLITE_STORAGE_TEXT, T("abc"), "abc"},
        {ftWideMemo, SQLITE_STORAGE_FLOAT, F(2.5), "2.5"},
        // Boolean
        {ftBoolean, SQLITE_STORAGE_INTEGER, I(0), "false"},
        {ftBoolean, SQLITE_STORAGE_INTEGER, I(5), "true"},
        {ftBoolean, SQLITE_STORAGE_FLOAT, F(0.4), "false"},
        {ftBoolean, SQLITE_STORAGE_FLOAT, F(0.6), "true"},
        {ftBoolean, SQLITE_STORAGE_TEXT, T("true"), "true"},
        {ftBoolean, SQLITE_STORAGE_TEXT, T("True"), "true"},
        {ftBoolean, SQLITE_STORAGE_TEXT, T("0"), "false"},
        {ftBoolean, SQLITE_STORAGE_TEXT, T("12"), "true"},
        {ftBoolean, SQLITE_STORAGE_TEXT, T("yes"), "false"},
        {ftBoolean, SQLITE_STORAGE_BLOB, I(1), "true"},
        {ftBoolean, SQLITE_STORAGE_BLOB, QByteArray("\1", 1), "false"},
        // float and currency
        {ftFloat, SQLITE_STORAGE_INTEGER, I(3), "3"},
        {ftFloat, SQLITE_STORAGE_FLOAT, F(-1.5), "-1.5"},
        {ftFloat, SQLITE_STORAGE_TEXT, T("2.25"), "2.25"},
        {ftFloat, SQLITE_STORAGE_TEXT, T("1,5"), "0"},
        {ftFloat, SQLITE_STORAGE_TEXT, T("abc"), "0"},
        {ftFloat, SQLITE_STORAGE_BLOB, F(4.5), "4.5"},
        {ftCurrency, SQLITE_STORAGE_TEXT, T("12.3456"), "12.345599999999999"},
        // dates: numbers are native values or Julian days, texts are read leniently
        {ftDateTime, SQLITE_STORAGE_INTEGER, I(41482), "2013-07-27 00:00:00.000"},
        {ftDateTime, SQLITE_STORAGE_FLOAT, F(2456500.5), "2013-07-27 00:00:00.000"},
        {ftDateTime, SQLITE_STORAGE_TEXT, T("2013-07-27 17:49:05.5"), "2013-07-27 17:49:05.500"},
        {ftDateTime, SQLITE_STORAGE_TEXT, T("not a date"), "1899-12-30 00:00:00.000"},
        {ftDate, SQLITE_STORAGE_BLOB, T("2001-02-03"), "2001-02-03 00:00:00.000"},
        // 64-bit integers: text beyond 32 bits, rounding, and doubles with no integer value
        {ftLargeint, SQLITE_STORAGE_INTEGER, I(std::numeric_limits<qint64>::min()),
         "-9223372036854775808"},
        {ftLargeint, SQLITE_STORAGE_FLOAT, F(2.5), "2"},
        {ftLargeint, SQLITE_STORAGE_FLOAT, F(-3.7), "-4"},
        {ftLargeint, SQLITE_STORAGE_FLOAT, F(std::nan("")), "0"},
        {ftLargeint, SQLITE_STORAGE_FLOAT, F(1e300), "9223372036854775807"},
        {ftLargeint, SQLITE_STORAGE_FLOAT, F(-1e300), "-9223372036854775808"},
        {ftLargeint, SQLITE_STORAGE_TEXT, T("9007199254740993"), "9007199254740993"},
        {ftLargeint, SQLITE_STORAGE_TEXT, T("4294967296"), "4294967296"},
        {ftLargeint, SQLITE_STORAGE_TEXT, T("abc"), "0"},
        {ftLargeint, SQLITE_STORAGE_TEXT, T("1.5"), "0"},
        {ftLargeint, SQLITE_STORAGE_BLOB, I(1234567890123), "1234567890123"},
        // GUIDs
        {ftGuid, SQLITE_STORAGE_INTEGER, I(1), "{00000000-0000-0000-0000-000000000000}"},
        {ftGuid, SQLITE_STORAGE_TEXT, T(kGuid), "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"},
        {ftGuid, SQLITE_STORAGE_TEXT, T(kGuid.mid(1, 36).toLower()),
         "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"},
        {ftGuid, SQLITE_STORAGE_TEXT, T("no guid"), "{00000000-0000-0000-0000-000000000000}"},
        {ftGuid, SQLITE_STORAGE_BLOB, guid.toByteArray(), "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"},
    };
    for (const auto& c : cases) {
        Fixture fx({c.type});
        fx.load(0, c.storage, c.raw);
        QByteArray buffer;
        ASSERT_TRUE(fx.r().GetField(0, &buffer));
        EXPECT_EQ(Show(c.type, buffer), QString::fromUtf8(c.expected))
            << FieldTypeName(c.type).toStdString() << " from storage class " << c.storage;
    }
}

TEST(SQLiteRecData, NullReadsAsNoValueForEveryType) {
    for (TFieldType type : {ftWideString, ftBoolean, ftFloat, ftLargeint, ftGuid, ftDate}) {
        Fixture fx({type});
        fx.load(0, SQLITE_STORAGE_NULL, {});
        QByteArray buffer("unchanged");
        EXPECT_FALSE(fx.r().GetField(0, &buffer));
        EXPECT_EQ(buffer, "unchanged");
    }
}

TEST(SQLiteRecData, IntegerColumnHoldingTextKeepsItsTextAndNativeBytes) {
    Fixture fx({ftLargeint, ftWideString});
    fx.load(0, SQLITE_STORAGE_TEXT, T("abc"));
    fx.load(1, SQLITE_STORAGE_TEXT, T("abc"));
    QByteArray buffer;
    fx.r().GetField(0, &buffer);
    EXPECT_EQ(RawToInt64(buffer), 0);
    fx.r().GetField(1, &buffer);
    EXPECT_EQ(RawToString(buffer), "abc");
    // Native data: the bytes as the file holds them.
    fx.r().SetEncoding(QStringConverter::Utf8);
    EXPECT_EQ(fx.r().GetNativeData(0), QByteArray("abc"));
    fx.r().SetEncoding(QStringConverter::Utf16BE);
    EXPECT_EQ(fx.r().GetNativeData(0), QByteArray("\0a\0b\0c", 6));
    fx.r().SetNativeData(0, QByteArray("\0x\0y", 4));
    EXPECT_EQ(fx.r().GetRawData(0), T("xy"));
    EXPECT_TRUE(fx.r().GetModified(0));
    // A byte-order mark in the value is a character of it, kept both ways.
    fx.r().SetEncoding(QStringConverter::Utf8);
    const QByteArray marked("\xEF\xBB\xBFmark");
    fx.r().SetNativeData(0, marked);
    EXPECT_EQ(RawToString(fx.r().GetRawData(0)), QStringLiteral("\uFEFFmark"));
    EXPECT_EQ(fx.r().GetNativeData(0), marked);
    fx.r().SetNativeData(0, QByteArray("A\xC3"));
    EXPECT_EQ(RawToString(fx.r().GetRawData(0)), QStringLiteral("A\uFFFD"));
    // Non-text values are native already.
    fx.load(1, SQLITE_STORAGE_INTEGER, I(9));
    EXPECT_EQ(fx.r().GetNativeData(1), I(9));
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
    Fixture a({ftWideString, ftLargeint});
    Fixture b({ftWideString, ftLargeint});
    a.load(0, SQLITE_STORAGE_INTEGER, I(12));
    a.load(1, SQLITE_STORAGE_TEXT, T("x"));
    a.r().SetEncoding(QStringConverter::Utf8);
    b.r().Assign(a.r());
    EXPECT_EQ(b.r().GetStorageClass(0), SQLITE_STORAGE_INTEGER);
    EXPECT_EQ(b.r().GetStorageClass(1), SQLITE_STORAGE_TEXT);
    EXPECT_EQ(b.r().Encoding(), QStringConverter::Utf8);
    QByteArray buffer;
    b.r().GetField(0, &buffer);
    EXPECT_EQ(RawToString(buffer), "12");

    b.r().Init();
    EXPECT_EQ(b.r().GetStorageClass(0), SQLITE_STORAGE_NULL);
    b.r().CopyFieldData(a.r(), 0, 1);
    EXPECT_EQ(b.r().GetStorageClass(0), SQLITE_STORAGE_TEXT);
    b.r().GetField(0, &buffer);
    EXPECT_EQ(RawToString(buffer), "x");
}

TEST(SQLiteRecData, BlobDataOfMemosIsText) {
    Fixture fx({ftWideMemo, ftMemo, ftBlob});
    fx.load(0, SQLITE_STORAGE_INTEGER, I(77));
    EXPECT_EQ(RawToString(fx.r().GetBlobData(0)), "77");
    fx.load(0, SQLITE_STORAGE_FLOAT, F(1.5));
    EXPECT_EQ(RawToString(fx.r().GetBlobData(0)), "1.5");
    fx.load(0, SQLITE_STORAGE_TEXT, T("memo"));
    EXPECT_EQ(RawToString(fx.r().GetBlobData(0)), "memo");
    fx.load(0, SQLITE_STORAGE_NULL, {});
    EXPECT_TRUE(fx.r().GetBlobData(0).isEmpty());
    fx.load(1, SQLITE_STORAGE_INTEGER, I(-5));
    EXPECT_EQ(fx.r().GetBlobData(1), QByteArray("-5"));
    fx.load(1, SQLITE_STORAGE_TEXT, T("plain"));
    EXPECT_EQ(fx.r().GetBlobData(1), QByteArray("plain"));
    fx.load(2, SQLITE_STORAGE_INTEGER, I(1)); // a blob field gives what is stored
    EXPECT_EQ(fx.r().GetBlobData(2), I(1));

    fx.r().SetBlobData(0, T("new"));
    EXPECT_EQ(fx.r().GetStorageClass(0), SQLITE_STORAGE_TEXT);
    fx.r().SetBlobData(1, QByteArray("8-bit"));
    EXPECT_EQ(fx.r().GetRawData(1), T("8-bit"));
    fx.r().SetBlobData(2, QByteArray("\x00\xff", 2));
    EXPECT_EQ(fx.r().GetStorageClass(2), SQLITE_STORAGE_BLOB);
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
