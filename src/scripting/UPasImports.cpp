/*
 * Registers the standard script classes with a binder used for both compiling and running:
 * TObject, TPersistent, TComponent, string lists, streams, form stubs and the application. It also
 * registers the dataset classes TDataSet, TFields and TField. Objects the script creates are
 * TPasObject subclasses passed to host.Adopt and fetched again through host.Self. Field objects
 * are cached on the dataset's wrapper by index and by upper-cased name in PasFieldValue. The
 * fieldRef helper resolves them against the dataset's current fields before each use, and
 * FieldText gives AsString a shortcut that reads the record's stored form.
 */
#include "scripting/UPasImports.h"

#include "platform/db/DataSet.h"
#include "platform/db/FieldType.h"
#include "platform/db/Fields.h"
#include "platform/db/Variant.h"
#include "quenta/core/QNDataSet.h"
#include "quenta/core/QNWideStringField.h"
#include "scripting/UPasScript.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>

#include <memory>

namespace {

using S = QString;

// A string list the script made.
class TPasStrings : public TPasObject {
public:
    static constexpr TPasObjectKind ObjectKind = pokStrings;
    TPasStrings() : TPasObject(pokStrings) {}
    QStringList Items;
    bool Sorted = false;
    // Sort does nothing while Sorted is false, and compares case-insensitively. Add calls it after
    // every append, so an unsorted list keeps insertion order.
    void Sort() {
        if (Sorted)
            std::sort(Items.begin(), Items.end(), [](const QString& a, const QString& b) {
                return a.compare(b, Qt::CaseInsensitive) < 0;
            });
    }
};

// A stream the script made: a file or memory.
class TPasStream : public TPasObject {
public:
    static constexpr TPasObjectKind ObjectKind = pokStream;
    TPasStream() : TPasObject(pokStream) {}
    std::unique_ptr<QIODevice> Device;
    QByteArray Memory; // behind a QBuffer for memory streams
};

// A dataset's Fields object and one field: resolved by the dataset's current fields on every
// use, so a field kept across Close/Open finds its column again and never reaches a field
// that the dataset freed.
class TPasFields : public TPasObject {
public:
    static constexpr TPasObjectKind ObjectKind = pokFields;
    TPasFields() : TPasObject(pokFields) {}
    TPasQObject* Owner = nullptr; // the dataset's own object
};
class TPasField : public TPasObject {
public:
    static constexpr TPasObjectKind ObjectKind = pokField;
    TPasField() : TPasObject(pokField) {}
    TPasQObject* Owner = nullptr; // the dataset's own object
    QString Name;
    // Resolved and Index are the last match; fieldRef checks both against the dataset's fields
    // before each use and looks the field up by name again if either has gone stale.
    TField* Resolved = nullptr;
    int Index = -1;
    // For the field AsString was last read from: its dataset when that can hand out values
    // as its records keep them, and what kind of text the field makes.
    const TField* TextField = nullptr;
    const TDataSet* TextOwner = nullptr;
    TQNDataSet* Stored = nullptr;
    enum class TTextKind { WideText, LargeintText, FloatText, Other } TextKind = TTextKind::Other;
};

// AsString of the field, read from the record as it keeps it where that gives the same text
// (a script that reads rows asks this of every value): no buffer copy and no variant between.
QString FieldText(TPasField& ref, TField& field) {
    using TKind = TPasField::TTextKind;
    // The type analysis is cached per field and dataset and redone only when either changes. Types
    // are matched by exact typeid, so a subclass of these field classes falls to Other and goes
    // through AsString.
    if (ref.TextField != &field || ref.TextOwner != field.DataSet()) {
        ref.TextField = &field;
        ref.TextOwner = field.DataSet();
        ref.Stored = dynamic_cast<TQNDataSet*>(field.DataSet());
        const std::type_info& type = typeid(field);
        switch (field.DataType()) {
        case ftWideString:
            ref.TextKind = type == typeid(TWideStringField) || type == typeid(TQNWideStringField)
                               ? TKind::WideText
                               : TKind::Other;
            break;
        case ftLargeint:
            ref.TextKind = type == typeid(TLargeintField) ? TKind::LargeintText : TKind::Other;
            break;
        case ftFloat:
            ref.TextKind = type == typeid(TFloatField) ? TKind::FloatText : TKind::Other;
            break;
        default:
            ref.TextKind = TKind::Other;
            break;
        }
    }
    // The raw value is used only when the stored form matches the kind expected; every mismatch
    // breaks out to field.AsString(). For example, a TLargeintField stored as Int64 gives
    // QString::number(value), with no variant in between.
    if (ref.Stored && ref.TextKind != TKind::Other) {
        const char* data = nullptr;
        qsizetype size = 0;
        switch (ref.Stored->GetStoredFieldValue(&field, data, size)) {
        case TQNRecData::TStoredForm::Utf8:
            if (ref.TextKind == TKind::WideText) {
                // Reserving size UTF-16 units is enough because no UTF-8 byte yields more than one
                // unit; the string is then cut to the length actually decoded.
                QString text(size, Qt::Uninitialized);
                text.truncate(Utf8ToUtf16(data, size, text.data()));
                return text;
            }
            break;
        case TQNRecData::TStoredForm::Int64:
            if (ref.TextKind == TKind::LargeintText) {
                qint64 value = 0;
                // Copying the bytes into a local avoids depending on the alignment of the record
                // data.
                std::memcpy(&value, data, sizeof value);
                return QString::number(value);
            }
            break;
        case TQNRecData::TStoredForm::Double:
            if (ref.TextKind == TKind::FloatText) {
                double value = 0;
                std::memcpy(&value, data, sizeof value);
                return DoubleToText(value);
            }
            break;
        default:
            break;
        }
    }
    return field.AsString();
}

// Splits on CRLF, LF or CR and drops one trailing empty item, so "a\r\nb\r\n" gives [a, b],
// "a\n\n" gives [a, ""], and an empty text gives an empty list.
void ReadOnlyText(QStringList& items, const QString& text) {
    items = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    if (!items.isEmpty() && items.last().isEmpty())
        items.removeLast();
}

// An item is quoted when it is empty or holds a quote, a comma, or any character at or below
// space; inner quotes are doubled. For example, [a, b c, ""] becomes a,"b c","".
QString CommaText(const QStringList& items) {
    QStringList out;
    for (const QString& item : items) {
        bool plain = !item.isEmpty();
        for (QChar c : item)
            if (c <= QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char('"'))
                plain = false;
        out << (plain ? item
                      : QLatin1Char('"') +
                            QString(item).replace(QStringLiteral("\""), QStringLiteral("\"\"")) +
                            QLatin1Char('"'));
    }
    return out.join(QLatin1Char(','));
}

// The inverse of CommaText. Whitespace (anything at or below space) is skipped between items, a
// quoted item reads a doubled quote as one quote, and an unquoted item ends at whitespace or a
// comma. For example, a b,"x""y" gives [a, b, x"y], and a trailing comma adds no empty item.
QStringList FromCommaText(const QString& text) {
    QStringList out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && text[i] <= QLatin1Char(' '))
            ++i;
        if (i >= n)
            break;
        QString item;
        if (text[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (text[i] == QLatin1Char('"')) {
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            while (i < n && text[i] > QLatin1Char(' ') && text[i] != QLatin1Char(','))
                item += text[i++];
        }
        out << item;
        while (i < n && text[i] <= QLatin1Char(' '))
            ++i;
        if (i < n && text[i] == QLatin1Char(','))
            ++i;
    }
    return out;
}

// Unassigned maps to an empty value and Null to the script's null. Currency and DateTime values
// arrive as floats, and every other type becomes its string form.
PsValue FromVariant(const Variant& v) {
    switch (v.type()) {
    case VarType::Unassigned:
        return {};
    case VarType::Null:
        return PsValue::null();
    case VarType::Boolean:
        return PsValue::fromBool(v.toBool());
    case VarType::Int32:
    case VarType::Int64:
        return PsValue::fromInt(v.toInt64());
    case VarType::Double:
    case VarType::Currency:
    case VarType::DateTime:
        return PsValue::fromFloat(v.toDouble());
    default:
        return PsValue::fromString(v.toString());
    }
}

// Null and Unassigned both clear the field. A Boolean is carried in the integer member, so any
// non-zero value stores true.
void SetFieldValue(TField& field, const PsValue& value) {
    switch (value.kind) {
    case PsKind::Null:
    case PsKind::Unassigned:
        field.Clear();
        break;
    case PsKind::Int:
        field.SetAsLargeInt(value.i);
        break;
    case PsKind::Float:
        field.SetAsFloat(value.d);
        break;
    case PsKind::Bool:
        field.SetAsBoolean(value.i != 0);
        break;
    default:
        field.SetAsString(value.toString());
    }
}

void DefineStrings(TPasScript& host, TPasBinder& b) {
    const S cls = QStringLiteral("TStrings");
    b.Class(cls, QStringLiteral("TPersistent"));
    auto list = [&host](PsCall& k) -> TPasStrings& { return host.Self<TPasStrings>(k); };
    // Throws on an index outside 0..Count-1, then narrows the 64-bit script integer to int.
    auto index = [](TPasStrings& l, int64_t i) {
        if (i < 0 || i >= l.Items.size())
            throw PsHostError{QStringLiteral("List index out of bounds (%1)").arg(i)};
        return int(i);
    };
    b.Method(cls, S("function Add(const S: string): Integer"), [list](PsCall& k) {
        TPasStrings& l = list(k);
        l.Items << k.arg(0).str();
        l.Sort();
        // The result is the position found by a case-sensitive indexOf after sorting, so with
        // duplicates it reports the first equal string, not necessarily the one just added.
        k.result = PsValue::fromInt(l.Items.indexOf(k.arg(0).str()));
    });
    b.Method(cls, S("procedure Delete(Index: Integer)"), [list, index](PsCall& k) {
        TPasStrings& l = list(k);
        l.Items.removeAt(index(l, k.arg(0).i));
    });
    b.Method(cls, S("procedure Insert(Index: Integer; const S: string)"), [list](PsCall& k) {
        TPasStrings& l = list(k);
        // Index may equal Count, which appends at the end; anything beyond that throws.
        if (k.arg(0).i < 0 || k.arg(0).i > l.Items.size())
            throw PsHostError{QStringLiteral("List index out of bounds (%1)").arg(k.arg(0).i)};
        l.Items.insert(int(k.arg(0).i), k.arg(1).str());
    });
    b.Method(cls, S("procedure Clear"), [list](PsCall& k) { list(k).Items.clear(); });
    // Case-insensitive, first match wins, -1 when nothing matches.
    b.Method(cls, S("function IndexOf(const S: string): Integer"), [list](PsCall& k) {
        const TPasStrings& l = list(k);
        int found = -1;
        for (int i = 0; i < l.Items.size() && found < 0; ++i)
            if (l.Items[i].compare(k.arg(0).str(), Qt::CaseInsensitive) == 0)
                found = i;
        k.result = PsValue::fromInt(found);
    });
    b.Method(cls, S("procedure LoadFromFile(const FileName: string)"), [list](PsCall& k) {
        QFile file(k.arg(0).str());
        if (!file.open(QIODevice::ReadOnly))
            throw PsHostError{QStringLiteral("Cannot open file \"%1\". %2")
                                  .arg(k.arg(0).str(), file.errorString())};
        // The whole file is decoded as UTF-8 and replaces the current items.
        ReadOnlyText(list(k).Items, QString::fromUtf8(file.readAll()));
    });
    b.Method(cls, S("procedure SaveToFile(const FileName: string)"), [list](PsCall& k) {
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // write leaves any existing file as it was. Every line, the last included, ends with CRLF.
        QSaveFile file(k.arg(0).str());
        QByteArray text;
        for (const QString& line : list(k).Items)
            text += line.toUtf8() + "\r\n";
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
            throw PsHostError{QStringLiteral("Cannot create file \"%1\". %2")
                                  .arg(k.arg(0).str(), file.errorString())};
    });
    b.Property(cls, S("Count"), S("Integer"),
               [list](PsCall& k) { k.result = PsValue::fromInt(list(k).Items.size()); }, {});
    b.Property(
        cls, S("Strings"), S("string"),
        [list, index](PsCall& k) {
            TPasStrings& l = list(k);
            k.result = PsValue::fromString(l.Items[index(l, k.arg(0).i)]);
        },
        [list, index](PsCall& k) {
            // arg(0) is the index and arg(1) the new text; the setter can only replace an existing
            // item, never extend the list.
            TPasStrings& l = list(k);
            l.Items[index(l, k.arg(0).i)] = k.arg(1).str();
        },
        S("Index: Integer"), true);
    b.Property(
        cls, S("Text"), S("string"),
        [list](PsCall& k) {
            QString text;
            // Every line gets CRLF, the last one too; setting the text back through ReadOnlyText
            // drops the resulting empty tail, so Text round-trips.
            for (const QString& line : list(k).Items)
                text += line + QStringLiteral("\r\n");
            k.result = PsValue::fromString(text);
        },
        [list](PsCall& k) { ReadOnlyText(list(k).Items, k.arg(0).str()); });
    b.Property(
        cls, S("CommaText"), S("string"),
        [list](PsCall& k) { k.result = PsValue::fromString(CommaText(list(k).Items)); },
        [list](PsCall& k) { list(k).Items = FromCommaText(k.arg(0).str()); });

    const S sl = QStringLiteral("TStringList");
    b.Class(sl, cls);
    b.Method(sl, S("constructor Create"), [&host](PsCall& k) {
        k.result = host.Adopt(std::make_unique<TPasStrings>(), QStringLiteral("TStringList"));
    });
    // Setting Sorted to true sorts at once; setting it false keeps the current order.
    b.Property(
        sl, S("Sorted"), S("Boolean"),
        [list](PsCall& k) { k.result = PsValue::fromBool(list(k).Sorted); },
        [list](PsCall& k) {
            TPasStrings& l = list(k);
            l.Sorted = k.arg(0).toBool();
            l.Sort();
        });
}

void DefineStreams(TPasScript& host, TPasBinder& b) {
    const S cls = QStringLiteral("TStream");
    b.Class(cls, QStringLiteral("TObject"));
    // Both constructors below set Device, so every TStream object the script makes has one.
    auto device = [&host](PsCall& k) -> QIODevice& {
        TPasStream& stream = host.Self<TPasStream>(k);
        return *stream.Device;
    };
    b.Property(
        cls, S("Position"), S("Int64"),
        [device](PsCall& k) { k.result = PsValue::fromInt(device(k).pos()); },
        [device](PsCall& k) { device(k).seek(std::max<int64_t>(0, k.arg(0).i)); });
    b.Property(cls, S("Size"), S("Int64"),
               [device](PsCall& k) { k.result = PsValue::fromInt(device(k).size()); }, {});
    b.Method(cls, S("function ReadString(Count: Integer): string"), [device](PsCall& k) {
        // Count is a number of bytes, decoded as UTF-8 afterwards, so a read can split a
        // multi-byte character.
        k.result = PsValue::fromString(
            QString::fromUtf8(device(k).read(std::max<int64_t>(0, k.arg(0).i))));
    });
    b.Method(cls, S("procedure WriteString(const S: string)"), [device](PsCall& k) {
        const QByteArray bytes = k.arg(0).str().toUtf8();
        if (device(k).write(bytes) != bytes.size())
            throw PsHostError{QStringLiteral("Stream write error")};
    });

    const S fs = QStringLiteral("TFileStream");
    b.Class(fs, cls);
    b.Method(fs, S("constructor Create(const FileName: string; Mode: Word)"), [&host](PsCall& k) {
        const QString name = k.arg(0).str();
        const int mode = int(k.arg(1).i);
        auto file = std::make_unique<QFile>(name);
        QIODevice::OpenMode open = QIODevice::ReadOnly;
        // Mode is tested bit by bit: an all-ones high byte means create and truncate, otherwise
        // only the low two bits count (1 = write only, 2 = read/write, 0 or 3 = read only). For
        // example, 0x0022 opens read/write, because the share bits are ignored.
        if ((mode & 0xFF00) == 0xFF00) // fmCreate
            open = QIODevice::ReadWrite | QIODevice::Truncate;
        else if ((mode & 3) == 1)
            open = QIODevice::WriteOnly;
        else if ((mode & 3) == 2)
            open = QIODevice::ReadWrite;
        if (!file->open(open))
            throw PsHostError{
                QStringLiteral("Cannot open file \"%1\". %2").arg(name, file->errorString())};
        auto stream = std::make_unique<TPasStream>();
        stream->Device = std::move(file);
        k.result = host.Adopt(std::move(stream), QStringLiteral("TFileStream"));
    });
    const S ms = QStringLiteral("TMemoryStream");
    b.Class(ms, cls);
    b.Method(ms, S("constructor Create"), [&host](PsCall& k) {
        auto stream = std::make_unique<TPasStream>();
        // The buffer works on the stream's own Memory array, so the bytes live as long as the
        // TPasStream.
        auto buffer = std::make_unique<QBuffer>(&stream->Memory);
        buffer->open(QIODevice::ReadWrite);
        stream->Device = std::move(buffer);
        k.result = host.Adopt(std::move(stream), QStringLiteral("TMemoryStream"));
    });
}

// Every class but TApplication gets a factory that throws NoFormsMessage, so creating a form fails
// only at run time. The members below have empty accessors or handlers.
void DefineForms(TPasScript& host, TPasBinder& b) {
    // Declared so that scripts written for forms compile; nothing can be made of them.
    const struct {
        const char* Name;
        const char* Ancestor;
    } classes[] = {{"TGraphicsObject", "TPersistent"}, {"TFont", "TGraphicsObject"},
                   {"TCanvas", "TPersistent"},         {"TControl", "TComponent"},
                   {"TWinControl", "TControl"},        {"TLabel", "TControl"},
                   {"TEdit", "TWinControl"},           {"TButton", "TWinControl"},
                   {"TMemo", "TWinControl"},           {"TCheckBox", "TWinControl"},
                   {"TForm", "TWinControl"},           {"TApplication", "TComponent"}};
    for (const auto& c : classes) {
        b.Class(QLatin1String(c.Name), QLatin1String(c.Ancestor));
        if (!b.Compiling() && qstrcmp(c.Name, "TApplication") != 0)
            host.SetFactory(QLatin1String(c.Name), [](PsCall&) -> PsValue {
                throw PsHostError{TPasScript::NoFormsMessage};
            });
    }
    b.Property(S("TControl"), S("Caption"), S("string"), {}, {});
    b.Property(S("TWinControl"), S("Text"), S("string"), {}, {});
    b.Method(S("TForm"), S("function ShowModal: Integer"), {});
    b.Method(S("TForm"), S("procedure Show"), {});
    b.Method(S("TForm"), S("procedure Close"), {});

    // The program's application object, as far as a script may reach it.
    const S app = QStringLiteral("TApplication");
    b.Method(app, S("procedure ProcessMessages"), [&host](PsCall& k) {
        // The Self result is discarded; the receiver is only looked up before polling.
        host.Self<TPasObject>(k);
        host.CheckPoll();
    });
    b.Method(app, S("procedure Terminate"), [&host](PsCall& k) {
        host.Self<TPasObject>(k);
        host.Terminate();
    });
}

} // namespace

// First tries the wrapper's slot at the field's index, accepted only when pointer and name both
// still match. Otherwise it finds or creates the object by upper-cased name, adopts a new one into
// the host, and records the current pointer and index. For example, field "Price" at index 2 with
// an empty FieldsByIndex grows the vector to three and stores the object in slot 2.
PsValue PasFieldValue(TPasScript& host, TPasQObject& owner, TField* field) {
    // The same object for the same field each time: a loop over the fields makes no new ones.
    if (!field)
        return PsValue::nilObject();
    const int index = field->Index();
    // A query reopened with other columns may put a new field where an old one was, even at
    // the old one's address: the place counts only for a field of the same name.
    if (index >= 0 && size_t(index) < owner.FieldsByIndex.size())
        if (auto* known = static_cast<TPasField*>(owner.FieldsByIndex[size_t(index)]);
            known && known->Resolved == field && known->Name == field->FieldName())
            return TPasScript::ValueOf(known);
    // Upper-casing makes FieldByName('price') and FieldByName('PRICE') share one TField object.
    const QString key = field->FieldName().toUpper();
    auto* named = static_cast<TPasField*>(owner.FieldsByName.value(key));
    if (!named) {
        auto made = std::make_unique<TPasField>();
        made->Owner = &owner;
        made->Name = field->FieldName();
        named = made.get();
        host.Adopt(std::move(made), QStringLiteral("TField"));
        owner.FieldsByName.insert(key, named);
    }
    named->Resolved = field;
    named->Index = index;
    // A field with a negative index is reachable only through the name map.
    if (index >= 0) {
        if (size_t(index) >= owner.FieldsByIndex.size())
            owner.FieldsByIndex.resize(size_t(index) + 1, nullptr);
        owner.FieldsByIndex[size_t(index)] = named;
    }
    return TPasScript::ValueOf(named);
}

// The base classes are declared before the string, stream and form families that name them as
// ancestors.
void DefineStdClasses(TPasScript& host, TPasBinder& b) {
    // Std: every Free, whatever class the script names, is this one routine.
    const S obj = QStringLiteral("TObject");
    auto freeObject = [&host](PsCall& k) { host.FreeObject(k.self); };
    b.Method(obj, S("constructor Create"), [&host](PsCall& k) {
        k.result = host.Adopt(std::make_unique<TPasObject>(), QStringLiteral("TObject"));
    });
    b.Method(obj, S("procedure Free"), freeObject);
    b.Method(obj, S("function ClassName: string"), [&host](PsCall& k) {
        k.result = PsValue::fromString(host.Self<TPasObject>(k).ClassName);
    });
    b.Class(S("TPersistent"), obj);
    b.Class(S("TComponent"), S("TPersistent"));
    b.Method(S("TComponent"), S("constructor Create(AOwner: TComponent)"),
             [&host](PsCall& k) { k.result = host.Construct(k); });
    // As with the other factories, this is installed only for running.
    if (!b.Compiling())
        host.SetFactory(S("TComponent"), [&host](PsCall&) {
            return host.Adopt(std::make_unique<TPasObject>(), QStringLiteral("TComponent"));
        });
    DefineStrings(host, b);
    DefineStreams(host, b);
    DefineForms(host, b);
}

void DefineDBClasses(TPasScript& host, TPasBinder& b) {
    // The enumeration lists the type names in numeric order from ftUnknown to ftSingle; the
    // DataType property returns int(DataType()) for a field.
    if (b.Compiling()) {
        QStringList names;
        for (int type = ftUnknown; type <= ftSingle; ++type)
            names << FieldTypeName(TFieldType(type));
        b.Compiler()->addType(S("TFieldType"), QLatin1Char('(') + names.join(QStringLiteral(", ")) +
                                                   QLatin1Char(')'));
    }
    const S ds = QStringLiteral("TDataSet");
    const S flds = QStringLiteral("TFields");
    const S fld = QStringLiteral("TField");
    b.Class(fld, QStringLiteral("TComponent"));
    b.Class(flds, QStringLiteral("TObject"));
    b.Class(ds, QStringLiteral("TComponent"));

    auto dataSet = [&host](PsCall& k) { return host.CheckedQ<TDataSet>(k.self); };
    auto fieldValue = [&host](TPasQObject& owner, TField* found) {
        return PasFieldValue(host, owner, found);
    };
    // Throws when the dataset's wrapper has no object or is no longer alive. The cached field is
    // kept only while its index is in range and the same pointer with the same name still sits
    // there; otherwise it is looked up by name again, and a column that has gone throws "not
    // found".
    auto fieldRef = [&host](PsCall& k) -> TPasField& {
        TPasField& ref = host.Self<TPasField>(k);
        // AsDataSet is read only when the wrapper still holds an object.
        TDataSet* owner = ref.Owner->Object ? ref.Owner->AsDataSet : nullptr;
        if (!owner || !ref.Owner->Alive)
            throw PsHostError{TPasScript::FreedObjectMessage};
        const TFields& fields = owner->Fields();
        if (!(ref.Index >= 0 && ref.Index < fields.Count() &&
              fields.Fields(ref.Index) == ref.Resolved && ref.Resolved->FieldName() == ref.Name)) {
            ref.Resolved = owner->FindField(ref.Name);
            ref.Index = ref.Resolved ? ref.Resolved->Index() : -1;
        }
        if (!ref.Resolved)
            throw PsHostError{QStringLiteral("Field '%1' not found").arg(ref.Name)};
        return ref;
    };
    // fieldRef throws rather than return an unresolved field, so the dereference always has a
    // target.
    auto field = [fieldRef](PsCall& k) -> TField& { return *fieldRef(k).Resolved; };

    // TDataSet
    const struct {
        const char* Header;
        void (*Action)(TDataSet&);
    } actions[] = {{"procedure Open", [](TDataSet& d) { d.Open(); }},
                   {"procedure Close", [](TDataSet& d) { d.Close(); }},
                   {"procedure First", [](TDataSet& d) { d.First(); }},
                   {"procedure Last", [](TDataSet& d) { d.Last(); }},
                   {"procedure Next", [](TDataSet& d) { d.Next(); }},
                   {"procedure Prior", [](TDataSet& d) { d.Prior(); }},
                   {"procedure Edit", [](TDataSet& d) { d.Edit(); }},
                   {"procedure Insert", [](TDataSet& d) { d.Insert(); }},
                   {"procedure Append", [](TDataSet& d) { d.Append(); }},
                   {"procedure Post", [](TDataSet& d) { d.Post(); }},
                   {"procedure Cancel", [](TDataSet& d) { d.Cancel(); }},
                   {"procedure Delete", [](TDataSet& d) { d.Delete(); }},
                   {"procedure Refresh", [](TDataSet& d) { d.Refresh(); }}};
    // Each table entry becomes a method whose handler captures the entry's function pointer.
    for (const auto& action : actions)
        b.Method(ds, QLatin1String(action.Header),
                 [dataSet, fn = action.Action](PsCall& k) { fn(*dataSet(k)); });
    auto byName = [&host, dataSet, fieldValue](PsCall& k, bool required) {
        TDataSet* d = dataSet(k);
        // FindField yields nullptr for an unknown name, which PasFieldValue turns into a nil
        // object.
        TField* found = required ? d->FieldByName(k.arg(0).str()) : d->FindField(k.arg(0).str());
        k.result = fieldValue(host.Checked<TPasQObject>(k.self), found);
    };
    b.Method(ds, S("function FieldByName(const FieldName: string): TField"),
             [byName](PsCall& k) { byName(k, true); });
    b.Method(ds, S("function FindField(const FieldName: string): TField"),
             [byName](PsCall& k) { byName(k, false); });
    b.Property(ds, S("Eof"), S("Boolean"),
               [dataSet](PsCall& k) { k.result = PsValue::fromBool(dataSet(k)->Eof()); }, {});
    b.Property(ds, S("Bof"), S("Boolean"),
               [dataSet](PsCall& k) { k.result = PsValue::fromBool(dataSet(k)->Bof()); }, {});
    b.Property(
        ds, S("Active"), S("Boolean"),
        [dataSet](PsCall& k) { k.result = PsValue::fromBool(dataSet(k)->Active()); },
        [dataSet](PsCall& k) { dataSet(k)->SetActive(k.arg(0).toBool()); });
    b.Property(ds, S("RecordCount"), S("Integer"),
               [dataSet](PsCall& k) { k.result = PsValue::fromInt(dataSet(k)->RecordCount()); },
               {});
    b.Property(ds, S("RecNo"), S("Integer"),
               [dataSet](PsCall& k) { k.result = PsValue::fromInt(dataSet(k)->RecNo()); }, {});
    b.Property(ds, S("FieldCount"), S("Integer"),
               [dataSet](PsCall& k) { k.result = PsValue::fromInt(dataSet(k)->FieldCount()); }, {});
    b.Property(ds, S("Fields"), S("TFields"),
               [&host, dataSet](PsCall& k) {
                   // The dataSet result is discarded; the receiver is checked as a dataset before
                   // its wrapper is used.
                   dataSet(k);
                   TPasQObject& owner = host.Checked<TPasQObject>(k.self);
                   // A single TFields object per dataset wrapper, made on the first read and
                   // returned on every later one.
                   if (!owner.FieldsObject) {
                       auto made = std::make_unique<TPasFields>();
                       made->Owner = &owner;
                       owner.FieldsObject = made.get();
                       host.Adopt(std::move(made), QStringLiteral("TFields"));
                   }
                   k.result = TPasScript::ValueOf(owner.FieldsObject);
               },
               {});

    // TFields
    auto fieldsOwner = [&host](PsCall& k) -> std::pair<TDataSet*, TPasQObject*> {
        TPasFields& fields = host.Self<TPasFields>(k);
        TDataSet* owner = fields.Owner->Object ? fields.Owner->AsDataSet : nullptr;
        if (!owner || !fields.Owner->Alive)
            throw PsHostError{TPasScript::FreedObjectMessage};
        return {owner, fields.Owner};
    };
    b.Property(flds, S("Count"), S("Integer"),
               [fieldsOwner](PsCall& k) {
                   k.result = PsValue::fromInt(fieldsOwner(k).first->FieldCount());
               },
               {});
    b.Property(
        flds, S("Fields"), S("TField"),
        [fieldsOwner, fieldValue](PsCall& k) {
            auto [owner, handle] = fieldsOwner(k);
            const int64_t index = k.arg(0).i;
            // Checked against the live FieldCount before the field list is indexed.
            if (index < 0 || index >= owner->FieldCount())
                throw PsHostError{QStringLiteral("List index out of bounds (%1)").arg(index)};
            k.result = fieldValue(*handle, owner->Fields().Fields(int(index)));
        },
        {}, S("Index: Integer"), true);

    // TField
    b.Property(
        fld, S("AsString"), S("string"),
        [fieldRef](PsCall& k) {
            TPasField& ref = fieldRef(k);
            // Only reading goes through FieldText's shortcut; assigning uses the field's own
            // SetAsString.
            k.result = PsValue::fromString(FieldText(ref, *ref.Resolved));
        },
        [field](PsCall& k) { field(k).SetAsString(k.arg(0).str()); });
    b.Property(
        fld, S("AsInteger"), S("Integer"),
        [field](PsCall& k) { k.result = PsValue::fromInt(field(k).AsInteger()); },
        [field](PsCall& k) { field(k).SetAsInteger(qint32(k.arg(0).i)); });
    b.Property(
        fld, S("AsFloat"), S("Double"),
        [field](PsCall& k) { k.result = PsValue::fromFloat(field(k).AsFloat()); },
        [field](PsCall& k) { field(k).SetAsFloat(k.arg(0).toFloat()); });
    b.Property(
        fld, S("AsBoolean"), S("Boolean"),
        [field](PsCall& k) { k.result = PsValue::fromBool(field(k).AsBoolean()); },
        [field](PsCall& k) { field(k).SetAsBoolean(k.arg(0).toBool()); });
    // TDateTime travels as a float in both directions.
    b.Property(
        fld, S("AsDateTime"), S("TDateTime"),
        [field](PsCall& k) { k.result = PsValue::fromFloat(field(k).AsDateTime()); },
        [field](PsCall& k) { field(k).SetAsDateTime(k.arg(0).toFloat()); });
    b.Property(
        fld, S("Value"), S("Variant"),
        [field](PsCall& k) { k.result = FromVariant(field(k).Value()); },
        [field](PsCall& k) { SetFieldValue(field(k), k.arg(0)); });
    b.Property(fld, S("IsNull"), S("Boolean"),
               [field](PsCall& k) { k.result = PsValue::fromBool(field(k).IsNull()); }, {});
    b.Property(fld, S("FieldName"), S("string"),
               [field](PsCall& k) { k.result = PsValue::fromString(field(k).FieldName()); }, {});
    b.Property(fld, S("DisplayName"), S("string"),
               [field](PsCall& k) { k.result = PsValue::fromString(field(k).DisplayName()); }, {});
    // The type is returned as its integer value, matching the TFieldType enumeration declared at
    // compile time.
    b.Property(fld, S("DataType"), S("TFieldType"),
               [field](PsCall& k) { k.result = PsValue::fromInt(int(field(k).DataType())); }, {});
    b.Property(fld, S("Size"), S("Integer"),
               [field](PsCall& k) { k.result = PsValue::fromInt(field(k).Size()); }, {});
    b.Method(fld, S("procedure Clear"), [field](PsCall& k) { field(k).Clear(); });
}
