// The core's field classes, its blob stream and its GUID and blob variant types, through an
// in-memory dataset; dates under a German locale to show the fixed texts.

#include "quenta/core/QNBlobVariant.h"
#include "quenta/core/QNBlobs.h"
#include "quenta/core/QNDateTime.h"
#include "quenta/core/QNGUIDVariant.h"
#include "quenta/core/QNMemDataSet.h"
#include "quenta/core/QNWideStringField.h"

#include "support/LocaleSupport.h"

#include <gtest/gtest.h>

namespace {

// Each test gets a dataset with one column per kind of core field and a single posted record whose
// fields are all null, so tests call Edit before changing values.
class FieldsFixture : public testing::Test {
protected:
    void SetUp() override {
        // The declared size 50 is a minimum for the stored size, not a limit on the text;
        // LongValuesAreNotCut shows this.
        ds.FieldDefs().Add(QStringLiteral("S"), ftString, 50);
        ds.FieldDefs().Add(QStringLiteral("W"), ftWideString, 50);
        ds.FieldDefs().Add(QStringLiteral("M"), ftMemo);
        ds.FieldDefs().Add(QStringLiteral("WM"), ftWideMemo);
        ds.FieldDefs().Add(QStringLiteral("B"), ftBlob);
        ds.FieldDefs().Add(QStringLiteral("D"), ftDate);
        ds.FieldDefs().Add(QStringLiteral("T"), ftTime);
        ds.FieldDefs().Add(QStringLiteral("DT"), ftDateTime);
        ds.FieldDefs().Add(QStringLiteral("G"), ftGuid);
        ds.FieldDefs().Add(QStringLiteral("BOOL"), ftBoolean);
        ds.Open();
        // Append followed by Post leaves exactly one record, and it is the active row.
        ds.Append();
        ds.Post();
    }

    // Shortens FieldByName for the Latin-1 names used in these tests.
    TField* F(const char* name) const { return ds.FieldByName(QString::fromLatin1(name)); }

    TQNMemDataSet ds;
};

// 2013-07-27 17:49:00.000
TDateTime Sample() {
    return EncodeDateTime(2013, 7, 27, 17, 49, 0, 0);
}

} // namespace

// Each pair ties a field type to the class its default factory must build. Several blob-like types
// share the blob class, and ftOraClob maps to the wide memo class.
TEST(CoreFieldClasses, AreTheProcessWideDefaults) {
    const std::vector<std::pair<TFieldType, const char*>> cases = {
        {ftString, "TQNStringField"},    {ftWideString, "TQNWideStringField"},
        {ftBlob, "TQNBlobField"},        {ftFmtMemo, "TQNBlobField"},
        {ftParadoxOle, "TQNBlobField"},  {ftDBaseOle, "TQNBlobField"},
        {ftTypedBinary, "TQNBlobField"}, {ftOraBlob, "TQNBlobField"},
        {ftMemo, "TQNMemoField"},        {ftWideMemo, "TQNWideMemoField"},
        {ftOraClob, "TQNWideMemoField"}, {ftDateTime, "TQNDateTimeField"},
        {ftDate, "TQNDateField"},        {ftTime, "TQNTimeField"},
    };
    for (const auto& [type, name] : cases) {
        ASSERT_NE(DefaultFieldClass(type), nullptr) << name;
        // The factory returns a new field that the unique_ptr owns and frees at the end of each
        // loop pass.
        const std::unique_ptr<TField> field = DefaultFieldClass(type)();
        const QString cls = QString::fromLatin1(name);
        bool ok = false;
        // The class name string selects which dynamic_cast to try. The date-time case also checks
        // that the field reports ftDateTime.
        if (cls == QStringLiteral("TQNStringField"))
            ok = dynamic_cast<TQNStringField*>(field.get()) != nullptr;
        else if (cls == QStringLiteral("TQNWideStringField"))
            ok = dynamic_cast<TQNWideStringField*>(field.get()) != nullptr;
        else if (cls == QStringLiteral("TQNBlobField"))
            ok = dynamic_cast<TQNBlobField*>(field.get()) != nullptr;
        else if (cls == QStringLiteral("TQNMemoField"))
            ok = dynamic_cast<TQNMemoField*>(field.get()) != nullptr;
        else if (cls == QStringLiteral("TQNWideMemoField"))
            ok = dynamic_cast<TQNWideMemoField*>(field.get()) != nullptr;
        else if (cls == QStringLiteral("TQNDateTimeField"))
            ok = dynamic_cast<TQNDateTimeField*>(field.get()) != nullptr &&
                 field->DataType() == ftDateTime;
        else if (cls == QStringLiteral("TQNDateField"))
            ok = dynamic_cast<TQNDateField*>(field.get()) != nullptr;
        else if (cls == QStringLiteral("TQNTimeField"))
            ok = dynamic_cast<TQNTimeField*>(field.get()) != nullptr;
        EXPECT_TRUE(ok) << "type " << FieldTypeName(type).toStdString() << " wants " << name;
    }
    // The platform keeps its picture class; the variant types exist.
    const std::unique_ptr<TField> graphic = DefaultFieldClass(ftGraphic)();
    // ftGraphic must not produce the core blob class.
    EXPECT_EQ(dynamic_cast<TQNBlobField*>(graphic.get()), nullptr);
    ASSERT_NE(GUIDVariantType, nullptr);
    ASSERT_NE(BlobVariantType, nullptr);
    // The registered variant types report the GUID and byte-array type codes.
    EXPECT_EQ(GUIDVariantType->VarTypeCode(), VarType::Guid);
    EXPECT_EQ(BlobVariantType->VarTypeCode(), VarType::Bytes);
}

TEST_F(FieldsFixture, FieldsAreMadeOfTheCoreClasses) {
    // Fields created by Open come from the same defaults. Date and time fields each take four
    // bytes.
    EXPECT_NE(dynamic_cast<TQNStringField*>(F("S")), nullptr);
    EXPECT_NE(dynamic_cast<TQNWideMemoField*>(F("WM")), nullptr);
    EXPECT_NE(dynamic_cast<TQNDateField*>(F("D")), nullptr);
    EXPECT_EQ(F("D")->DataSize(), 4);
    EXPECT_EQ(F("T")->DataSize(), 4);
}

// --- null and empty ---

TEST_F(FieldsFixture, EmptyTextIsAValueNotNull) {
    // For each text column: a new record's field is null. Setting an empty string makes it
    // non-null, both before and after Post, and it reads back as an empty-string variant. Clear
    // makes it null again.
    for (const char* name : {"S", "W", "M", "WM"}) {
        ds.Edit();
        EXPECT_TRUE(F(name)->IsNull()) << name;
        F(name)->SetAsString(QString());
        EXPECT_FALSE(F(name)->IsNull()) << name;
        ds.Post();
        EXPECT_FALSE(F(name)->IsNull()) << name;
        EXPECT_EQ(F(name)->Value(), Variant(QString())) << name;
        ds.Edit();
        F(name)->Clear();
        ds.Post();
        EXPECT_TRUE(F(name)->IsNull()) << name;
        EXPECT_TRUE(F(name)->Value().isNull()) << name;
    }
}

TEST_F(FieldsFixture, LongValuesAreNotCut) {
    // A 300-character value is not cut at the declared size 50. The wide field stores at least two
    // bytes per character, so 301 characters need at least 602 bytes.
    const QString longText(300, QLatin1Char('x'));
    ds.Edit();
    F("S")->SetAsString(longText);
    F("W")->SetAsString(longText + QStringLiteral("ÿ"));
    ds.Post();
    EXPECT_EQ(F("S")->AsString(), longText);
    EXPECT_EQ(F("W")->AsString(), longText + QStringLiteral("ÿ"));
    EXPECT_GE(F("S")->DataSize(), 300);
    EXPECT_GE(F("W")->DataSize(), 602);
    ds.Edit();
    F("S")->SetAsString(QStringLiteral("ab"));
    ds.Post();
    // A short value brings the size back to the declared 50.
    EXPECT_EQ(F("S")->DataSize(), 50);
}

TEST_F(FieldsFixture, MemoTextsAreShownWhole) {
    // Display text, text and value all return the whole memo, including newlines and accented
    // letters.
    ds.Edit();
    F("M")->SetAsString(QStringLiteral("line one\nline two"));
    F("WM")->SetAsString(QStringLiteral("Grüße\nzweite"));
    ds.Post();
    EXPECT_EQ(F("M")->DisplayText(), QStringLiteral("line one\nline two"));
    EXPECT_EQ(F("M")->Text(), QStringLiteral("line one\nline two"));
    EXPECT_EQ(F("WM")->DisplayText(), QStringLiteral("Grüße\nzweite"));
    EXPECT_EQ(static_cast<TQNWideMemoField*>(F("WM"))->AsWideString(),
              QStringLiteral("Grüße\nzweite"));
    EXPECT_EQ(F("M")->Value(), Variant(QStringLiteral("line one\nline two")));
}

TEST_F(FieldsFixture, BlobFieldNullEmptyAndBytes) {
    // A blob is either null, an empty byte array or bytes. Setting empty bytes counts as a value.
    TQNBlobField* blob = static_cast<TQNBlobField*>(F("B"));
    EXPECT_TRUE(blob->IsNull());
    EXPECT_TRUE(blob->Value().isNull());
    ds.Edit();
    blob->SetAsBytes({});
    ds.Post();
    EXPECT_FALSE(blob->IsNull()) << "an empty blob has a value";
    EXPECT_EQ(blob->Value(), Variant(QByteArray()));
    ds.Edit();
    const QString wide = QStringLiteral("wide");
    // Four UTF-16 characters take 8 bytes, copied raw from the string's buffer, so AsWideString
    // reads the same text back.
    blob->SetAsBytes(QByteArray(reinterpret_cast<const char*>(wide.utf16()), 8));
    ds.Post();
    EXPECT_EQ(blob->AsWideString(), wide);
    ds.Edit();
    blob->Clear();
    ds.Post();
    EXPECT_TRUE(blob->IsNull());
}

// --- dates ---

TEST_F(FieldsFixture, DatesShowTheFixedTextsWhateverTheLocale) {
    // The German locale is active, so these fixed texts show that date fields ignore the locale.
    testsupport::ScopedGermanLocale german;
    for (const char* name : {"D", "T", "DT"})
        EXPECT_EQ(F(name)->DisplayText(), QString()) << "null shows nothing";
    ds.Edit();
    for (const char* name : {"D", "T", "DT"})
        F(name)->SetAsDateTime(Sample());
    ds.Post();
    EXPECT_EQ(F("D")->DisplayText(), QStringLiteral("2013-07-27"));
    EXPECT_EQ(F("T")->DisplayText(), QStringLiteral("17:49:00.000"));
    EXPECT_EQ(F("DT")->DisplayText(), QStringLiteral("2013-07-27 17:49:00.000"));
    EXPECT_EQ(F("DT")->Text(), QStringLiteral("2013-07-27 17:49:00.000"));
    EXPECT_EQ(F("DT")->AsString(), QStringLiteral("2013-07-27 17:49:00.000"));
    EXPECT_EQ(F("DT")->Value(), Variant::fromDateTime(Sample()));
    // A date field drops the time of day, so its value equals EncodeDate alone.
    EXPECT_EQ(F("D")->Value(), Variant::fromDateTime(EncodeDate(2013, 7, 27)));

    ds.Edit();
    // ".5" is half a second and shows as .500. A time field given unreadable text stores 0, which
    // is midnight, not null.
    F("DT")->SetAsString(QStringLiteral("2001-02-03 04:05:06.5"));
    F("D")->SetText(QStringLiteral("2020-12-31"));
    F("T")->SetAsString(QStringLiteral("not a time")); // unreadable: 0
    ds.Post();
    EXPECT_EQ(F("DT")->AsString(), QStringLiteral("2001-02-03 04:05:06.500"));
    EXPECT_EQ(F("D")->AsString(), QStringLiteral("2020-12-31"));
    EXPECT_EQ(F("T")->AsString(), QStringLiteral("00:00:00.000"));
    EXPECT_FALSE(F("T")->IsNull());
    ds.Edit();
    // An empty string makes a date-time field null, unlike text fields, where it stays a value.
    F("DT")->SetAsString(QString());
    ds.Post();
    EXPECT_TRUE(F("DT")->IsNull());

    // A filter compares dates in the fixed format too.
    ds.SetFilter(QStringLiteral("D = '2020-12-31'"));
    // The filter literal in the fixed format matches the one record that holds 2020-12-31.
    ds.SetFiltered(true);
    EXPECT_EQ(ds.GetFilteredCount(), 1);
}

// --- GUIDs and Booleans through the record's forms ---

TEST_F(FieldsFixture, GuidAndBooleanValuesRoundTrip) {
    // The GUID goes in as text and is stored as its raw bytes. The Boolean is stored as a single
    // byte of value one. Locate finds the record by the GUID and by true, but not by false.
    const TGUID guid = TGUID::fromString(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
    ds.Edit();
    F("G")->SetAsString(guid.toString());
    F("BOOL")->SetAsBoolean(true);
    ds.Post();
    EXPECT_EQ(F("G")->AsString(), guid.toString());
    EXPECT_EQ(ds.ActiveRecData()->GetRawData(F("G")->Index()), guid.toByteArray());
    EXPECT_TRUE(F("BOOL")->AsBoolean());
    EXPECT_EQ(ds.ActiveRecData()->GetRawData(F("BOOL")->Index()), QByteArray(1, '\1'));
    EXPECT_TRUE(ds.Locate(QStringLiteral("G"), Variant(guid), {}));
    EXPECT_TRUE(ds.Locate(QStringLiteral("BOOL"), Variant(true), {}));
    EXPECT_FALSE(ds.Locate(QStringLiteral("BOOL"), Variant(false), {}));
}

// --- blob streams ---

TEST_F(FieldsFixture, BlobStreamReadsWritesAndStoresOnFree) {
    // A write stream starts empty. Writing six bytes and truncating at position 2 leaves "ab".
    // Seeking to 4 and writing "z" fills positions 2 and 3 with zero bytes, giving five bytes.
    // Leaving the scope stores the bytes into the field.
    TField* blob = F("B");
    ds.Edit();
    {
        TQNBlobStream stream(blob, bmWrite);
        EXPECT_EQ(stream.write("abcdef"), 6);
        EXPECT_TRUE(stream.seek(2));
        stream.Truncate();
        EXPECT_EQ(stream.size(), 2);
        EXPECT_TRUE(stream.seek(4)); // past the end: the gap is zero bytes
        EXPECT_EQ(stream.write("z"), 1);
    }
    // The field already holds the stream's bytes before Post.
    EXPECT_EQ(blob->AsBytes(), QByteArray("ab\0\0z", 5));
    {
        // A read-write stream starts with the current bytes. After readAll the position is at the
        // end, so "!" is appended.
        TQNBlobStream stream(blob, bmReadWrite);
        EXPECT_EQ(stream.readAll(), QByteArray("ab\0\0z", 5));
        stream.write("!");
        // Seeking to a negative position is refused.
        EXPECT_FALSE(stream.seek(-1));
    }
    ds.Post();
    EXPECT_EQ(blob->AsBytes(), QByteArray("ab\0\0z!", 6));
    // After Post, a read stream sees all six bytes and reports no modification.
    TQNBlobStream reader(blob, bmRead);
    EXPECT_EQ(reader.read(3), QByteArray("ab\0", 3));
    EXPECT_FALSE(reader.Modified());
}

TEST_F(FieldsFixture, AWriteStreamCountsAsAChangeEvenWhenNothingIsWritten) {
    // Opening a write stream empties the blob, fires OnChange once, and marks the field and the
    // dataset modified even though nothing is written. The field becomes an empty value, not null,
    // and stays so after Post.
    ds.Edit();
    F("B")->SetAsBytes(QByteArray("old"));
    ds.Post();
    ds.Edit();
    // Clearing the flags first means the checks below see only what the stream did.
    ds.ActiveRecData()->ClearModifiedFlag();
    int changes = 0;
    F("B")->OnChange = [&](TField*) { ++changes; };
    { TQNBlobStream stream(F("B"), bmWrite); }
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(ds.ActiveRecData()->GetModified(F("B")->Index()));
    EXPECT_TRUE(ds.Modified());
    EXPECT_FALSE(F("B")->IsNull());
    EXPECT_TRUE(F("B")->AsBytes().isEmpty());
    ds.Post();
    EXPECT_FALSE(F("B")->IsNull());
    EXPECT_TRUE(F("B")->AsBytes().isEmpty());

    // A read stream changes nothing.
    ds.Edit();
    // Clearing the flags again shows that the read stream alone sets nothing. Cancel then drops
    // the edit.
    ds.ActiveRecData()->ClearModifiedFlag();
    { TQNBlobStream stream(F("B"), bmRead); }
    EXPECT_FALSE(ds.ActiveRecData()->GetModified(F("B")->Index()));
    ds.Cancel();
}

TEST_F(FieldsFixture, BlobStreamRefusesWritesOutsideEditingAndOnReadOnlyFields) {
    // Write mode outside Edit raises "Not editing " with its trailing space, while read mode is
    // allowed. On a read-only field the message ends with the display label, so the label "Memo"
    // gives "Field is ReadOnly Memo".
    try {
        TQNBlobStream stream(F("B"), bmWrite);
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Not editing "));
    }
    EXPECT_NO_THROW(TQNBlobStream(F("B"), bmRead));
    F("M")->SetReadOnly(true);
    F("M")->SetDisplayLabel(QStringLiteral("Memo"));
    ds.Edit();
    try {
        TQNBlobStream stream(F("M"), bmReadWrite);
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Field is ReadOnly Memo"));
    }
    ds.Cancel();
}

TEST_F(FieldsFixture, MemoStreamsGrowInStepsOf64Bytes) {
    // Writing 65 bytes to a memo stream needs more than one 64-byte step, so capacity reaches at
    // least 128 and stays a multiple of 64. A smaller Realloc does not release it.
    ds.Edit();
    TQNBlobStream memo(F("M"), bmWrite);
    memo.write(QByteArray(65, 'm'));
    EXPECT_EQ(memo.Capacity() % 64, 0);
    EXPECT_GE(memo.Capacity(), 128);
    memo.Realloc(1);
    EXPECT_GE(memo.Capacity(), 128) << "shrinking keeps the memory";
}

TEST_F(FieldsFixture, BlobStreamWithoutAnActiveRecordIsEmpty) {
    // After the only record is deleted there is no active row, yet a read stream still opens and
    // reports size 0.
    ds.Delete();
    ASSERT_TRUE(ds.IsEmpty());
    TQNBlobStream stream(F("B"), bmRead);
    EXPECT_EQ(stream.size(), 0);
}

// --- variant types ---

TEST(BlobVariantType, ComparesBytesThenLengths) {
    // Bytes are compared as unsigned values, so 0x80 is greater than 0x7f and 01ff is less than
    // 0200. When one value is a prefix of the other, the shorter one is less.
    ASSERT_NE(BlobVariantType, nullptr);
    const auto b = [](const char* hex) { return Variant(QByteArray::fromHex(hex)); };
    struct Case {
        Variant left, right;
        int expected;
    };
    const std::vector<Case> cases = {
        // A value that is a prefix of another is less than it.
        {b("0102"), b("010203"), -1}, {b("010203"), b("0102"), 1}, {b(""), b("01"), -1},
        {b("01"), b(""), 1},          {b(""), b(""), 0},           {b("01ff"), b("0200"), -1},
        {b("80"), b("7f"), 1},        {b("0102"), b("0102"), 0},
    };
    // Each case is checked both through the type directly and through Variant::compare, and the
    // two must agree.
    for (const Case& c : cases) {
        EXPECT_EQ(BlobVariantType->Compare(c.left, c.right), c.expected)
            << c.left.debugString().toStdString() << " " << c.right.debugString().toStdString();
        // Variant compares blobs by this type.
        EXPECT_EQ(Variant::compare(c.left, c.right), c.expected)
            << c.left.debugString().toStdString() << " " << c.right.debugString().toStdString();
    }
    // Comparing a blob with an integer is an invalid operation, not a conversion.
    EXPECT_THROW(BlobVariantType->Compare(b("01"), Variant(1)), EVariantInvalidOpError);

    // Casting text keeps each character as one byte, so "A" and \xff give two bytes. An integer is
    // first turned into its text, "12".
    EXPECT_EQ(BlobVariantType->Cast(Variant(QStringLiteral("A\xff"))),
              Variant(QByteArray("A\xff", 2)));
    EXPECT_EQ(BlobVariantType->Cast(Variant(12)), Variant(QByteArray("12")));
    EXPECT_EQ(BlobVariantType->CastTo(b("4142"), VarType::String), Variant(QStringLiteral("AB")));
    // BytesToString followed by StringToBytes returns zero and high bytes unchanged.
    EXPECT_EQ(TBlobVariantType::StringToBytes(
                  TBlobVariantType::BytesToString(QByteArray::fromHex("00ff80"))),
              QByteArray::fromHex("00ff80"));
    Variant copy;
    // Copy followed by Clear leaves the target Unassigned, not Null.
    BlobVariantType->Copy(copy, b("01"));
    EXPECT_EQ(copy, b("01"));
    BlobVariantType->Clear(copy);
    EXPECT_TRUE(copy.isUnassigned());
}

// Once registered, the two types are how every Variant converts to and from GUIDs and blobs
// and how it compares them.
TEST(CoreVariantTypes, VariantConvertsAndComparesByThem) {
    // Lookups by type code return the same registered objects the other tests use.
    ASSERT_EQ(FindCustomVariantType(VarType::Guid), GUIDVariantType);
    ASSERT_EQ(FindCustomVariantType(VarType::Bytes), BlobVariantType);
    const QString text = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    const Variant guid = Variant(TGUID::fromString(text));
    const Variant blob = Variant(QByteArray("AB"));

    // Casts: any value is read as text on its way to a blob or a GUID.
    EXPECT_EQ(Variant(12).cast(VarType::Bytes), Variant(QByteArray("12")));
    EXPECT_EQ(Variant(12).toBytes(), QByteArray("12"));
    EXPECT_EQ(Variant(true).toBytes(), QByteArray("True"));
    EXPECT_THROW(Variant(5).cast(VarType::Guid), EConvertError);
    EXPECT_THROW(Variant(2.5).toGuid(), EConvertError);
    EXPECT_THROW(Variant(QStringLiteral("no guid")).toGuid(), EConvertError);
    // GUID text is read without regard to letter case.
    EXPECT_EQ(Variant(text.toLower()).toGuid(), guid.toGuid());
    // A character that is no 8-bit character is refused, not replaced.
    EXPECT_THROW(Variant(QStringLiteral("\u20ac")).toBytes(), EVariantTypeCastError);
    // From GUIDs and blobs: the text forms, and 16 bytes in the GUID's memory layout.
    EXPECT_EQ(guid.toString(), text);
    EXPECT_EQ(blob.toString(), QStringLiteral("AB"));
    // Turning the 16 bytes back into a GUID gives the same GUID, so the byte form round-trips.
    EXPECT_EQ(guid.toBytes().size(), 16);
    EXPECT_EQ(Variant(guid.toBytes()).toGuid(), guid.toGuid());
    EXPECT_THROW(blob.toInt(), EVariantTypeCastError);
    // Null and Unassigned keep the standard rules.
    EXPECT_THROW(Variant::null().cast(VarType::Guid), EVariantTypeCastError);
    EXPECT_THROW(Variant::null().toBytes(), EVariantTypeCastError);
    EXPECT_EQ(Variant().toBytes(), QByteArray());

    // Comparisons: text is read as the other side's type first; another pair is invalid.
    EXPECT_EQ(Variant::compare(Variant(text.toLower()), guid), 0);
    EXPECT_EQ(Variant::compare(guid, Variant(QStringLiteral("{00000000-0000-0000-0000-"
                                                            "000000000000}"))),
              1);
    EXPECT_EQ(Variant::compare(Variant(QStringLiteral("AB")), blob), 0);
    EXPECT_THROW(Variant::compare(guid, Variant(1)), EVariantInvalidOpError);
    EXPECT_THROW(Variant::compare(Variant(1), blob), EVariantInvalidOpError);
    EXPECT_THROW(Variant::compare(blob, guid), EVariantInvalidOpError);
    EXPECT_THROW(Variant::compare(Variant(QStringLiteral("x")), guid), EConvertError);
}

TEST(GUIDVariantType, CastsAndCompares) {
    // Casting lower-case text gives a Guid-typed variant whose string form is the upper-case text
    // in braces. Its byte form is 16 bytes.
    ASSERT_NE(GUIDVariantType, nullptr);
    const QString text = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    const Variant guid = GUIDVariantType->Cast(Variant(text.toLower()));
    ASSERT_EQ(guid.type(), VarType::Guid);
    EXPECT_EQ(GUIDVariantType->CastTo(guid, VarType::String), Variant(text));
    EXPECT_EQ(GUIDVariantType->CastTo(guid, VarType::Bytes).toBytes().size(), 16);
    EXPECT_THROW(GUIDVariantType->Cast(Variant(QStringLiteral("no guid"))), EConvertError);
    EXPECT_THROW(GUIDVariantType->Cast(Variant(5)), EConvertError);

    // The two values differ only in the first group, 1 versus FF, and compare in that order.
    const Variant low =
        GUIDVariantType->Cast(Variant(QStringLiteral("{00000001-0000-0000-0000-000000000000}")));
    const Variant high =
        GUIDVariantType->Cast(Variant(QStringLiteral("{000000FF-0000-0000-0000-000000000000}")));
    EXPECT_EQ(GUIDVariantType->Compare(low, high), -1);
    EXPECT_EQ(GUIDVariantType->Compare(high, low), 1);
    EXPECT_EQ(GUIDVariantType->Compare(guid, guid), 0);
    // The type's own Compare takes only two GUIDs and refuses text, whereas Variant::compare
    // converts text first.
    EXPECT_THROW(GUIDVariantType->Compare(guid, Variant(text)), EVariantInvalidOpError);
}
