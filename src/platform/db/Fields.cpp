/*
 * Implements the field objects that read and write a dataset's current record, the ordered list
 * that owns them, and the table that picks a field class for each field type. Typed getters fetch
 * raw bytes through TField::GetData, which asks the owning TDataSet, and decode them according to
 * DataType; setters encode the value and pass the bytes to SetBuffer. Blob fields instead go
 * through the dataset's blob data and write streams. TFields keeps each field's FIndex, its
 * dataset link and the list's calculated-field count in step as fields are added, moved or
 * removed.
 */
#include "platform/db/Fields.h"

#include "platform/db/DataSet.h"
#include "platform/db/FieldBuffers.h"

#include <QLocale>
#include <QRegularExpression>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Reads the bytes as UTF-16 code units in native byte order, so four bytes give two characters.
QString WideToString(const QByteArray& bytes) {
    // A trailing odd byte is no whole code unit: leave it out.
    return QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
}

// The reverse of WideToString: each code unit becomes two bytes in native order, so "ab" becomes
// four bytes.
QByteArray StringToWide(const QString& text) {
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// Parse and conversion failures raise EConvertError through this helper, while range violations in
// SetAsLargeIntValue go through DatabaseError instead.
[[noreturn]] void ConvertError(const QString& message) {
    throw EConvertError(message);
}

} // namespace

// --- TField ---

int TField::DataSize() const {
    return NativeDataSize(FDataType);
}

// A read-only flag or a missing dataset always blocks edits. Fields of any kind other than fkData
// skip the dataset's own CanModify check, so they can stay writable on a dataset that is otherwise
// read-only.
bool TField::CanModify() const {
    if (FReadOnly || FDataSet == nullptr)
        return false;
    return FFieldKind != fkData || FDataSet->CanModify();
}

// A null buffer only asks whether the field holds a value, and IsNull relies on that. The
// const_cast is there because GetFieldData takes a non-const field.
bool TField::GetData(QByteArray* buffer) const {
    if (FDataSet == nullptr)
        DatabaseError(QString::fromLatin1(dbmsg::NoDataSet).arg(DisplayName()));
    return FDataSet->GetFieldData(const_cast<TField*>(this), buffer);
}

// The checks run in order: no dataset, then no write state, then read-only. The read-only check
// covers only data fields in dsEdit or dsInsert, so other states that IsWriteState accepts can
// still store into a read-only field.
void TField::SetData(const QByteArray* buffer) {
    if (FDataSet == nullptr)
        DatabaseError(QString::fromLatin1(dbmsg::NoDataSet).arg(DisplayName()));
    const TDataSetState state = FDataSet->State();
    if (!IsWriteState(state))
        DatabaseError(QString::fromLatin1(dbmsg::NotEditing));
    if (FReadOnly && FFieldKind == fkData && (state == dsEdit || state == dsInsert))
        DatabaseError(QString::fromLatin1(dbmsg::FieldReadOnly).arg(DisplayName()));
    FDataSet->SetFieldData(this, buffer);
}

// The field pointer travels as the event's integer argument, so listeners can tell which field
// changed.
void TField::DataChanged() {
    if (FDataSet)
        FDataSet->DataEvent(deFieldChange, reinterpret_cast<qintptr>(this));
}

bool TField::IsNull() const {
    return !GetData(nullptr);
}

// Clearing is a SetData with no buffer, so it needs the same write state as any other assignment.
void TField::Clear() {
    SetData(nullptr);
}

void TField::AccessError(const char* typeName) const {
    DatabaseError(QStringLiteral("Cannot access field '%1' as type %2")
                      .arg(DisplayName(), QString::fromLatin1(typeName)));
}

Variant TField::OldValue() const {
    if (FDataSet == nullptr)
        DatabaseError(QString::fromLatin1(dbmsg::NoDataSet).arg(DisplayName()));
    return FDataSet->GetStateFieldValue(dsOldValue, this);
}

Variant TField::NewValue() const {
    if (FDataSet == nullptr)
        DatabaseError(QString::fromLatin1(dbmsg::NoDataSet).arg(DisplayName()));
    return FDataSet->GetStateFieldValue(dsNewValue, this);
}

// The base accessors go through the field's Variant; a null value reads as the type's zero.
QString TField::GetAsString() const {
    return GetAsVariant().toString();
}
void TField::SetAsStringValue(const QString& value) {
    SetAsVariant(Variant(value));
}

// A null or unassigned value reads as 0 instead of going through the Variant conversion;
// GetAsLargeInt, GetAsFloat, GetAsBoolean and GetAsDateTime follow the same rule.
qint32 TField::GetAsInteger() const {
    const Variant v = GetAsVariant();
    return v.isNullOrUnassigned() ? 0 : v.toInt();
}
void TField::SetAsIntegerValue(qint32 value) {
    SetAsVariant(Variant(value));
}

qint64 TField::GetAsLargeInt() const {
    const Variant v = GetAsVariant();
    return v.isNullOrUnassigned() ? 0 : v.toInt64();
}
void TField::SetAsLargeIntValue(qint64 value) {
    SetAsVariant(Variant(value));
}

double TField::GetAsFloat() const {
    const Variant v = GetAsVariant();
    return v.isNullOrUnassigned() ? 0.0 : v.toDouble();
}
void TField::SetAsFloatValue(double value) {
    SetAsVariant(Variant(value));
}

bool TField::GetAsBoolean() const {
    const Variant v = GetAsVariant();
    return v.isNullOrUnassigned() ? false : v.toBool();
}
void TField::SetAsBooleanValue(bool value) {
    SetAsVariant(Variant(value));
}

TDateTime TField::GetAsDateTime() const {
    const Variant v = GetAsVariant();
    return v.isNullOrUnassigned() ? 0.0 : v.toDateTime();
}
void TField::SetAsDateTimeValue(TDateTime value) {
    SetAsVariant(Variant::fromDateTime(value));
}

// Gives an empty array both for a null field and for one holding zero bytes, so IsNull is the way
// to tell the two apart.
QByteArray TField::GetAsBytes() const {
    QByteArray buffer;
    if (!GetData(&buffer))
        return {};
    return buffer;
}
void TField::SetAsBytesValue(const QByteArray& value) {
    SetBuffer(value);
}

// The base class has no value of its own. In a subclass that overrides neither method, the string,
// number, Boolean and date accessors above, which all route through these, raise "Cannot access
// field ... as type Variant".
Variant TField::GetAsVariant() const {
    AccessError("Variant");
}
void TField::SetAsVariant(const Variant&) {
    AccessError("Variant");
}

// The base ignores displayText; TFloatField uses it to apply its display format.
QString TField::GetText(bool) const {
    return GetAsString();
}
void TField::SetTextValue(const QString& value) {
    SetAsStringValue(value);
}

// --- text fields ---

TStringField::TStringField() {
    SetDataType(ftString);
    SetSize(20);
}

// Decodes with the system's local 8-bit codec, the same codec SetAsStringValue encodes with.
QString TStringField::GetAsString() const {
    QByteArray buffer;
    if (!GetData(&buffer))
        return {};
    return QString::fromLocal8Bit(buffer);
}

void TStringField::SetAsStringValue(const QString& value) {
    SetBuffer(value.toLocal8Bit());
}

Variant TStringField::GetAsVariant() const {
    if (IsNull())
        return Variant::null();
    return Variant(GetAsString());
}

void TStringField::SetAsVariant(const Variant& value) {
    if (value.isNullOrUnassigned())
        Clear();
    else
        SetAsStringValue(value.toString());
}

TWideStringField::TWideStringField() {
    SetDataType(ftWideString);
}

QString TWideStringField::GetAsString() const {
    QByteArray buffer;
    if (!GetData(&buffer))
        return {};
    return WideToString(buffer);
}

void TWideStringField::SetAsStringValue(const QString& value) {
    SetBuffer(StringToWide(value));
}

TGuidField::TGuidField() {
    SetDataType(ftGuid);
    SetSize(38);
}

// --- integer fields ---

TIntegerField::TIntegerField() {
    SetDataType(ftInteger);
}
TSmallintField::TSmallintField() {
    SetDataType(ftSmallint);
}
TWordField::TWordField() {
    SetDataType(ftWord);
}
TAutoIncField::TAutoIncField() {
    SetDataType(ftAutoInc);
}
TLargeintField::TLargeintField() {
    SetDataType(ftLargeint);
}

// The bounds follow DataType rather than the class, because TIntegerField also serves ftShortint,
// ftByte and ftLongWord. Unlisted types such as ftInteger and ftAutoInc get the 32-bit signed
// range.
qint64 TIntegerField::MinValue() const {
    switch (DataType()) {
    case ftShortint:
        return std::numeric_limits<qint8>::min();
    case ftByte:
    case ftWord:
    case ftLongWord:
        return 0;
    case ftSmallint:
        return std::numeric_limits<qint16>::min();
    case ftLargeint:
        return std::numeric_limits<qint64>::min();
    default:
        return std::numeric_limits<qint32>::min();
    }
}

// For example, ftWord allows 0 to 65535 and ftLongWord allows 0 to 4294967295, which still fits
// the qint64 result.
qint64 TIntegerField::MaxValue() const {
    switch (DataType()) {
    case ftShortint:
        return std::numeric_limits<qint8>::max();
    case ftByte:
        return std::numeric_limits<quint8>::max();
    case ftSmallint:
        return std::numeric_limits<qint16>::max();
    case ftWord:
        return std::numeric_limits<quint16>::max();
    case ftLongWord:
        return std::numeric_limits<quint32>::max();
    case ftLargeint:
        return std::numeric_limits<qint64>::max();
    default:
        return std::numeric_limits<qint32>::max();
    }
}

qint64 TIntegerField::GetAsLargeInt() const {
    QByteArray b;
    if (!GetData(&b))
        return 0;
    return BufferValue(b);
}

// Decodes with the width and signedness of the stored type: the byte 0xC8 reads as 200 for ftByte
// and as -56 for ftShortint.
qint64 TIntegerField::BufferValue(const QByteArray& b) const {
    switch (DataType()) {
    case ftShortint:
        return BufferToValue<qint8>(b);
    case ftByte:
        return BufferToValue<quint8>(b);
    case ftSmallint:
        return BufferToValue<qint16>(b);
    case ftWord:
        return BufferToValue<quint16>(b);
    case ftLongWord:
        return BufferToValue<quint32>(b);
    case ftLargeint:
        return BufferToValue<qint64>(b);
    default:
        return BufferToValue<qint32>(b);
    }
}

// The range check runs first, so the narrowing casts below never wrap: 70000 on a ftSmallint field
// raises the error with the range -32768 to 32767 instead of storing 4464.
void TIntegerField::SetAsLargeIntValue(qint64 value) {
    if (value < MinValue() || value > MaxValue())
        DatabaseError(
            QStringLiteral("%1 is not a valid value for field '%2'. The allowed range is %3 to %4")
                .arg(QString::number(value), DisplayName(), QString::number(MinValue()),
                     QString::number(MaxValue())));
    switch (DataType()) {
    case ftShortint:
        return SetBuffer(ValueToBuffer<qint8>(qint8(value)));
    case ftByte:
        return SetBuffer(ValueToBuffer<quint8>(quint8(value)));
    case ftSmallint:
        return SetBuffer(ValueToBuffer<qint16>(qint16(value)));
    case ftWord:
        return SetBuffer(ValueToBuffer<quint16>(quint16(value)));
    case ftLongWord:
        return SetBuffer(ValueToBuffer<quint32>(quint32(value)));
    case ftLargeint:
        return SetBuffer(ValueToBuffer<qint64>(value));
    default:
        return SetBuffer(ValueToBuffer<qint32>(qint32(value)));
    }
}

// ftLongWord and ftLargeint values can exceed 32 bits; 3000000000, for example, raises
// EConvertError rather than being truncated.
qint32 TIntegerField::GetAsInteger() const {
    const qint64 value = GetAsLargeInt();
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        ConvertError(QStringLiteral("%1 is not a valid integer value").arg(value));
    return qint32(value);
}

void TIntegerField::SetAsIntegerValue(qint32 value) {
    SetAsLargeIntValue(value);
}

// Rejects NaN, infinities and magnitudes above 9.2e18, which is just under the qint64 limit of
// about 9.22e18, so llround cannot overflow. llround rounds halves away from zero (2.5 gives 3,
// -2.5 gives -3), and then the type's range check applies.
void TIntegerField::SetAsFloatValue(double value) {
    if (!std::isfinite(value) || std::fabs(value) > 9.2e18)
        ConvertError(QStringLiteral("%1 is not a valid integer value").arg(value));
    SetAsLargeIntValue(std::llround(value));
}

QString TIntegerField::GetAsString() const {
    QByteArray b; // one read, and no locale: a grid asks this of every cell it paints
    if (!GetData(&b))
        return {};
    // 24 bytes cover the longest qint64, -9223372036854775808 at 20 characters, so to_chars always
    // has room.
    char text[24];
    const auto written = std::to_chars(text, text + sizeof text, BufferValue(b));
    return QString::fromLatin1(text, qsizetype(written.ptr - text));
}

// Blank or whitespace-only text clears the field. " 42 " gives 42, while "4.5" or "1e3" fail
// toLongLong and raise an error quoting the untrimmed input.
void TIntegerField::SetAsStringValue(const QString& value) {
    const QString text = value.trimmed();
    if (text.isEmpty()) {
        Clear();
        return;
    }
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    if (!ok)
        ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(value));
    SetAsLargeIntValue(number);
}

// ftLargeint and ftLongWord come back as 64-bit variants because their values can exceed qint32
// (up to 4294967295 for ftLongWord); the other integer types use a 32-bit variant.
Variant TIntegerField::GetAsVariant() const {
    if (IsNull())
        return Variant::null();
    const qint64 value = GetAsLargeInt();
    if (DataType() == ftLargeint || DataType() == ftLongWord)
        return Variant(value);
    return Variant(qint32(value));
}

void TIntegerField::SetAsVariant(const Variant& value) {
    if (value.isNullOrUnassigned())
        Clear();
    else
        SetAsLargeIntValue(value.toInt64());
}

// --- float fields ---

TFloatField::TFloatField() {
    SetDataType(ftFloat);
}

// Formatting applies only to display text with a format set; edit text and null values fall back
// to GetAsString.
QString TFloatField::GetText(bool displayText) const {
    if (!displayText || FDisplayFormat.isEmpty() || IsNull())
        return GetAsString();
    // "0" or "0.000": that many decimals, always shown.
    static const QRegularExpression fixed(QStringLiteral("^0(\\.(0+))?$"));
    const QRegularExpressionMatch match = fixed.match(FDisplayFormat);
    if (!match.hasMatch())
        return GetAsString();
    // capturedLength(2) is the number of zeros after the point, and 0 when there is no fraction
    // part: "0.00" shows 3.14159 as "3.14", and "0" shows it as "3".
    return QString::number(GetAsFloat(), 'f', int(match.capturedLength(2)));
}
TCurrencyField::TCurrencyField() {
    SetDataType(ftCurrency);
}

// Every type served by this class, including ftBCD and ftSingle, is read as an 8-byte double
// whatever its DataType.
double TFloatField::GetAsFloat() const {
    QByteArray b;
    if (!GetData(&b))
        return 0;
    return BufferToValue<double>(b);
}

void TFloatField::SetAsFloatValue(double value) {
    SetBuffer(ValueToBuffer<double>(value));
}

qint32 TFloatField::GetAsInteger() const {
    return Variant(GetAsFloat()).toInt();
}
qint64 TFloatField::GetAsLargeInt() const {
    return Variant(GetAsFloat()).toInt64();
}

QString TFloatField::GetAsString() const {
    QByteArray b; // one read: a grid asks this of every cell it paints
    if (!GetData(&b))
        return {};
    return Variant(BufferToValue<double>(b)).toString();
}

// Blank text clears the field. Variant's conversion throws EVariantError on text it cannot parse,
// and this catches it and raises EConvertError quoting the original input.
void TFloatField::SetAsStringValue(const QString& value) {
    const QString text = value.trimmed();
    if (text.isEmpty()) {
        Clear();
        return;
    }
    double number = 0;
    try {
        number = Variant(text).toDouble();
    } catch (const EVariantError&) {
        ConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(value));
    }
    SetAsFloatValue(number);
}

Variant TFloatField::GetAsVariant() const {
    if (IsNull())
        return Variant::null();
    return Variant(GetAsFloat());
}

void TFloatField::SetAsVariant(const Variant& value) {
    if (value.isNullOrUnassigned())
        Clear();
    else
        SetAsFloatValue(value.toDouble());
}

// Returns a Currency variant when tryFromDouble accepts the amount, and otherwise the plain
// double.
Variant TCurrencyField::GetAsVariant() const {
    if (IsNull())
        return Variant::null();
    Currency amount;
    if (Currency::tryFromDouble(GetAsFloat(), amount))
        return Variant(amount);
    return Variant(GetAsFloat());
}

// --- Boolean ---

TBooleanField::TBooleanField() {
    SetDataType(ftBoolean);
}

bool TBooleanField::GetAsBoolean() const {
    QByteArray b;
    if (!GetData(&b))
        return false;
    // Any non-zero 16-bit value reads as true; writes always store 1 or 0.
    return BufferToValue<qint16>(b) != 0;
}

void TBooleanField::SetAsBooleanValue(bool value) {
    SetBuffer(ValueToBuffer<qint16>(value ? 1 : 0));
}

QString TBooleanField::GetAsString() const {
    if (IsNull())
        return {};
    return GetAsBoolean() ? QStringLiteral("True") : QStringLiteral("False");
}

void TBooleanField::SetAsStringValue(const QString& value) {
    const QString text = value.trimmed();
    if (text.isEmpty()) {
        Clear();
        return;
    }
    // Accepts any case-insensitive prefix: "t", "TR" and "true" give true, "f" gives false, and
    // "yes" raises. The blank check above must come first, because an empty string is a prefix of
    // "True".
    if (QStringLiteral("True").startsWith(text, Qt::CaseInsensitive))
        SetAsBooleanValue(true);
    else if (QStringLiteral("False").startsWith(text, Qt::CaseInsensitive))
        SetAsBooleanValue(false);
    else
        ConvertError(QStringLiteral("'%1' is not a valid boolean value for field '%2'")
                         .arg(value, DisplayName()));
}

Variant TBooleanField::GetAsVariant() const {
    if (IsNull())
        return Variant::null();
    return Variant(GetAsBoolean());
}

void TBooleanField::SetAsVariant(const Variant& value) {
    if (value.isNullOrUnassigned())
        Clear();
    else
        SetAsBooleanValue(value.toBool());
}

// --- date and time ---

TDateTimeField::TDateTimeField() {
    SetDataType(ftDateTime);
}
TDateField::TDateField() {
    SetDataType(ftDate);
}
TTimeField::TTimeField() {
    SetDataType(ftTime);
}

TDateTime TDateTimeField::GetAsDateTime() const {
    QByteArray b;
    if (!GetData(&b))
        return 0;
    // The conversion depends on DataType, so TDateField and TTimeField reuse these methods with
    // their own stored forms.
    return NativeToDateTime(DataType(), b);
}

void TDateTimeField::SetAsDateTimeValue(TDateTime value) {
    SetBuffer(DateTimeToNative(DataType(), value));
}

QString TDateTimeField::GetAsString() const {
    if (IsNull())
        return {};
    const TDateTime value = GetAsDateTime();
    switch (DataType()) {
    case ftDate:
        return DateTimeToQDate(value).toString(QStringLiteral("yyyy-MM-dd"));
    case ftTime:
        return DateTimeToQTime(value).toString(QStringLiteral("hh:mm:ss"));
    default:
        return DateTimeToStr(value);
    }
}

// Whitespace-only input clears the field; other input goes to TryStrToDateTime untrimmed.
void TDateTimeField::SetAsStringValue(const QString& value) {
    if (value.trimmed().isEmpty()) {
        Clear();
        return;
    }
    TDateTime result = 0;
    if (!TryStrToDateTime(value, result))
        ConvertError(QStringLiteral("'%1' is not a valid date and time").arg(value));
    SetAsDateTimeValue(result);
}

Variant TDateTimeField::GetAsVariant() const {
    if (IsNull())
        return Variant::null();
    return Variant::fromDateTime(GetAsDateTime());
}

void TDateTimeField::SetAsVariant(const Variant& value) {
    if (value.isNullOrUnassigned())
        Clear();
    else
        SetAsDateTimeValue(value.toDateTime());
}

// --- blobs ---

TBlobField::TBlobField() {
    SetDataType(ftBlob);
}
TMemoField::TMemoField() {
    SetDataType(ftMemo);
}
TWideMemoField::TWideMemoField() {
    SetDataType(ftWideMemo);
}
TGraphicField::TGraphicField() {
    SetDataType(ftGraphic);
}

// Blob content comes from the dataset's GetBlobFieldData rather than from GetData.
QByteArray TBlobField::GetAsBytes() const {
    if (DataSet() == nullptr)
        DatabaseError(QString::fromLatin1(dbmsg::NoDataSet).arg(DisplayName()));
    return DataSet()->GetBlobFieldData(const_cast<TBlobField*>(this));
}

void TBlobField::SetAsBytesValue(const QByteArray& value) {
    if (DataSet() == nullptr)
        DatabaseError(QString::fromLatin1(dbmsg::NoDataSet).arg(DisplayName()));
    // Writing uses a write-mode stream; if the dataset returns no stream, the call raises "Cannot
    // access field ... as type Blob".
    std::unique_ptr<QIODevice> stream = DataSet()->CreateBlobStream(this, bmWrite);
    if (!stream)
        AccessError("Blob");
    stream->write(value);
    // The stream stores its content when it is freed.
}

// Clearing writes empty content through the blob stream instead of calling SetData with no buffer.
void TBlobField::Clear() {
    SetAsBytesValue({});
}

// Reads the whole content just to measure it.
qint64 TBlobField::BlobSize() const {
    return GetAsBytes().size();
}

void TBlobField::LoadFromStream(QIODevice& stream) {
    SetAsBytesValue(stream.readAll());
}

void TBlobField::SaveToStream(QIODevice& stream) const {
    stream.write(GetAsBytes());
}

// Blob bytes read as text one byte per character (lossless both ways).
QString TBlobField::GetAsString() const {
    return QString::fromLatin1(GetAsBytes());
}
void TBlobField::SetAsStringValue(const QString& value) {
    SetAsBytesValue(value.toLatin1());
}

Variant TBlobField::GetAsVariant() const {
    if (IsNull())
        return Variant::null();
    return Variant(GetAsBytes());
}

// String variants go through SetAsStringValue; any other variant is converted with toBytes.
void TBlobField::SetAsVariant(const Variant& value) {
    if (value.isNullOrUnassigned())
        Clear();
    else if (value.type() == VarType::String)
        SetAsStringValue(value.toString());
    else
        SetAsBytesValue(value.toBytes());
}

// Shows a placeholder instead of the content: "(MEMO)" when the field has data and "(memo)" when
// it is null. Types not listed, such as ftBlob or ftOraBlob, show BLOB.
QString TBlobField::GetText(bool) const {
    QString label;
    switch (DataType()) {
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob:
        label = QStringLiteral("MEMO");
        break;
    case ftWideMemo:
        label = QStringLiteral("WIDEMEMO");
        break;
    case ftGraphic:
        label = QStringLiteral("GRAPHIC");
        break;
    default:
        label = QStringLiteral("BLOB");
        break;
    }
    return u'(' + (IsNull() ? label.toLower() : label) + u')';
}

QString TMemoField::GetAsString() const {
    return QString::fromLocal8Bit(GetAsBytes());
}
void TMemoField::SetAsStringValue(const QString& value) {
    SetAsBytesValue(value.toLocal8Bit());
}

Variant TMemoField::GetAsVariant() const {
    if (IsNull())
        return Variant::null();
    return Variant(GetAsString());
}

QString TWideMemoField::GetAsString() const {
    return WideToString(GetAsBytes());
}
void TWideMemoField::SetAsStringValue(const QString& value) {
    SetAsBytesValue(StringToWide(value));
}

// Keeps the owning list's calculated-field count in step: data to calc adds 1, calc to data
// subtracts 1, and an unchanged kind adds 0. A field with no list only stores the new kind.
void TField::SetFieldKind(TFieldKind value) {
    if (FFieldList != nullptr)
        FFieldList->FCalcFieldCount +=
            int(TFields::IsCalcKind(value)) - int(TFields::IsCalcKind(FFieldKind));
    FFieldKind = value;
}

// --- TFields ---

TField* TFields::Add(std::unique_ptr<TField> field, int index) {
    QN_ASSERT(field != nullptr);
    // The list takes ownership and ties the field to its own dataset, replacing any earlier link.
    field->FDataSet = FDataSet;
    field->FFieldList = this;
    if (IsCalcKind(field->FieldKind()))
        ++FCalcFieldCount;
    TField* result = field.get();
    // Any index outside 0..Count, such as the -1 default, appends. Renumber then rewrites every
    // shifted FIndex before the dataset hears deFieldListChange.
    if (index < 0 || index > Count())
        FList.push_back(std::move(field));
    else
        FList.insert(FList.begin() + index, std::move(field));
    Renumber();
    if (FDataSet)
        FDataSet->DataEvent(deFieldListChange);
    return result;
}

// Hands ownership back to the caller and detaches the field, setting FIndex to -1. A field not in
// the list gives an empty pointer and sends no event.
std::unique_ptr<TField> TFields::Remove(TField* field) {
    const int i = IndexOf(field);
    if (i < 0)
        return {};
    std::unique_ptr<TField> result = std::move(FList[size_t(i)]);
    FList.erase(FList.begin() + i);
    result->FDataSet = nullptr;
    result->FFieldList = nullptr;
    if (IsCalcKind(result->FieldKind()))
        --FCalcFieldCount;
    result->FIndex = -1;
    Renumber();
    if (FDataSet)
        FDataSet->DataEvent(deFieldListChange);
    return result;
}

// Destroys every field; unlike Add and Remove, it sends no deFieldListChange event.
void TFields::Clear() {
    FList.clear();
    FCalcFieldCount = 0;
}

// The target is clamped, so 99 in a five-field list moves the field to the end, index 4. No
// field-list event is sent.
void TFields::SetFieldIndex(TField* field, int index) {
    const int from = IndexOf(field);
    if (from < 0)
        return;
    index = std::clamp(index, 0, Count() - 1);
    std::unique_ptr<TField> moving = std::move(FList[size_t(from)]);
    FList.erase(FList.begin() + from);
    FList.insert(FList.begin() + index, std::move(moving));
    Renumber();
}

int TFields::IndexOf(const TField* field) const {
    for (size_t i = 0; i < FList.size(); ++i)
        if (FList[i].get() == field)
            return int(i);
    return -1;
}

// Linear, case-insensitive search; when two fields share a name, the first one in list order wins.
TField* TFields::FindField(const QString& name) const {
    for (const auto& field : FList)
        if (field->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return field.get();
    return nullptr;
}

TField* TFields::FieldByName(const QString& name) const {
    TField* field = FindField(name);
    if (field == nullptr)
        DatabaseError(QString::fromLatin1(dbmsg::FieldNotFound).arg(name));
    return field;
}

// FIndex must match the position in FList after every insert, erase or move; Add, Remove and
// SetFieldIndex keep this by calling it.
void TFields::Renumber() {
    for (size_t i = 0; i < FList.size(); ++i)
        FList[i]->FIndex = int(i);
}

// --- default field classes ---

namespace {

std::array<TFieldClass, FieldTypeCount>& DefaultClasses() {
    // The lambda builds the table once, on first use. Types it does not assign, such as ftUnknown,
    // ftADT or ftVariant, stay null.
    static std::array<TFieldClass, FieldTypeCount> classes = [] {
        std::array<TFieldClass, FieldTypeCount> c{};
        c[ftString] = c[ftFixedChar] = &MakeField<TStringField>;
        c[ftWideString] = c[ftFixedWideChar] = &MakeField<TWideStringField>;
        c[ftSmallint] = &MakeField<TSmallintField>;
        // ftShortint, ftByte and ftLongWord share TIntegerField, which takes its range and width
        // from DataType.
        c[ftInteger] = c[ftShortint] = c[ftByte] = c[ftLongWord] = &MakeField<TIntegerField>;
        c[ftWord] = &MakeField<TWordField>;
        c[ftAutoInc] = &MakeField<TAutoIncField>;
        c[ftLargeint] = &MakeField<TLargeintField>;
        c[ftBoolean] = &MakeField<TBooleanField>;
        c[ftFloat] = c[ftBCD] = c[ftFMTBcd] = c[ftExtended] = c[ftSingle] = &MakeField<TFloatField>;
        c[ftCurrency] = &MakeField<TCurrencyField>;
        c[ftDate] = &MakeField<TDateField>;
        c[ftTime] = &MakeField<TTimeField>;
        c[ftDateTime] = c[ftTimeStamp] = &MakeField<TDateTimeField>;
        c[ftBlob] = c[ftParadoxOle] = c[ftDBaseOle] = c[ftTypedBinary] = c[ftOraBlob] =
            &MakeField<TBlobField>;
        c[ftMemo] = c[ftFmtMemo] = c[ftOraClob] = &MakeField<TMemoField>;
        c[ftWideMemo] = &MakeField<TWideMemoField>;
        c[ftGraphic] = &MakeField<TGraphicField>;
        c[ftGuid] = &MakeField<TGuidField>;
        return c;
    }();
    return classes;
}

} // namespace

// Numbers outside the enum and types with no assigned class both return null.
TFieldClass DefaultFieldClass(TFieldType type) {
    if (type < 0 || type >= FieldTypeCount)
        return nullptr;
    return DefaultClasses()[size_t(type)];
}

// Replaces the entry in the one shared table, so every later DefaultFieldClass call sees the
// change; a type outside the range is ignored.
void SetDefaultFieldClass(TFieldType type, TFieldClass fieldClass) {
    if (type >= 0 && type < FieldTypeCount)
        DefaultClasses()[size_t(type)] = fieldClass;
}
