#include "designers/UObjectPersist.h"

#include "platform/db/Exceptions.h"

#include <QBuffer>
#include <QHash>
#include <QMutex>

namespace {

constexpr int PieceLength = 64;
// Deeper nesting than any carrier has is refused, so a hostile text cannot exhaust the stack.
constexpr int MaxDepth = 16;

// --- writing ---

class TTextFormWriter {
public:
    QByteArray Result() const { return FOut; }

    void Object(const TTextObject& object) {
        Line(0, "object " + object.ClassName.toLatin1());
        Properties(1, object.Properties);
        Line(0, "end");
    }

private:
    void Line(int level, const QByteArray& text) {
        FOut += QByteArray(level * 2, ' ');
        FOut += text;
        FOut += "\r\n";
    }
    // Removes the last line end, so the next text continues that line.
    void Unbreak() { FOut.chop(2); }

    void Properties(int level, const std::vector<TTextProperty>& properties) {
        for (const TTextProperty& property : properties)
            Property(level, property);
    }

    void Property(int level, const TTextProperty& property) {
        const QByteArray head = property.Name.toLatin1() + " = ";
        const TTextValue& value = property.Value;
        switch (value.Kind) {
        case TTextValue::vkIdent:
        case TTextValue::vkInteger:
            Line(level, head + value.Text.toLatin1());
            break;
        case TTextValue::vkString:
            if (value.Text.size() <= PieceLength) {
                Line(level, head + Quoted(value.Text));
            } else {
                // "Name = " ends its line; the pieces follow one level deeper.
                Line(level, head);
                for (qsizetype at = 0; at < value.Text.size(); at += PieceLength) {
                    const bool last = at + PieceLength >= value.Text.size();
                    Line(level + 1, Quoted(value.Text.mid(at, PieceLength)) + (last ? "" : " +"));
                }
            }
            break;
        case TTextValue::vkCollection:
            Line(level, head + "<");
            if (value.Items.empty()) {
                Unbreak();
                FOut += ">\r\n";
                break;
            }
            for (const std::vector<TTextProperty>& item : value.Items) {
                Line(level + 1, "item");
                Properties(level + 2, item);
                Line(level + 1, "end");
            }
            Unbreak();
            FOut += ">\r\n";
            break;
        case TTextValue::vkStrings:
            Line(level, property.Name.toLatin1() + ".Strings = (");
            if (value.Strings.isEmpty()) {
                Unbreak();
                FOut += ")\r\n";
                break;
            }
            for (const QString& text : value.Strings)
                Line(level + 1, Quoted(text));
            Unbreak();
            FOut += ")\r\n";
            break;
        }
    }

    static QByteArray Quoted(const QString& text) {
        if (text.isEmpty())
            return "''";
        QByteArray out;
        bool open = false;
        for (QChar c : text) {
            const ushort code = c.unicode();
            const bool plain = code >= 32 && code < 127 && code != '\'';
            if (plain != open) {
                out += '\'';
                open = plain;
            }
            if (plain)
                out += char(code);
            else
                out += '#' + QByteArray::number(code);
        }
        if (open)
            out += '\'';
        return out;
    }

    QByteArray FOut;
};

// --- reading ---

class TTextFormReader {
public:
    explicit TTextFormReader(const QByteArray& text) : FText(text) {}

    TTextObject Object() {
        Expect("object");
        TTextObject object;
        QByteArray name = Identifier();
        if (Peek(':')) {
            ++FPos;
            name = Identifier();
        }
        object.ClassName = QString::fromLatin1(name);
        object.Properties = Properties(1);
        Expect("end");
        SkipBlanks();
        if (FPos != FText.size())
            Fail();
        return object;
    }

private:
    [[noreturn]] static void Fail() { throw Exception(QStringLiteral("Invalid stream format")); }

    void SkipBlanks() {
        while (FPos < FText.size() && (FText[FPos] == ' ' || FText[FPos] == '\t' ||
                                       FText[FPos] == '\r' || FText[FPos] == '\n'))
            ++FPos;
    }
    bool Peek(char c) {
        SkipBlanks();
        return FPos < FText.size() && FText[FPos] == c;
    }
    void ExpectChar(char c) {
        if (!Peek(c))
            Fail();
        ++FPos;
    }
    static bool IdentChar(char c, bool first) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
               (!first && ((c >= '0' && c <= '9') || c == '.'));
    }
    QByteArray Identifier() {
        SkipBlanks();
        const qsizetype start = FPos;
        while (FPos < FText.size() && IdentChar(FText[FPos], FPos == start))
            ++FPos;
        if (FPos == start)
            Fail();
        return FText.mid(start, FPos - start);
    }
    // An optional minus and up to 18 digits: always a 64-bit value.
    QByteArray Integer() {
        const qsizetype start = FPos;
        if (FText[FPos] == '-')
            ++FPos;
        const qsizetype digits = FPos;
        while (FPos < FText.size() && FText[FPos] >= '0' && FText[FPos] <= '9')
            ++FPos;
        if (FPos == digits || FPos - digits > 18 ||
            (FPos < FText.size() && IdentChar(FText[FPos], false)))
            Fail();
        return FText.mid(start, FPos - start);
    }
    void Expect(const char* word) {
        if (Identifier().compare(word, Qt::CaseInsensitive) != 0)
            Fail();
    }
    bool AtWord(const char* word) {
        SkipBlanks();
        const qsizetype save = FPos;
        if (FPos >= FText.size() || !IdentChar(FText[FPos], true))
            return false;
        const bool at = Identifier().compare(word, Qt::CaseInsensitive) == 0;
        FPos = save;
        return at;
    }

    std::vector<TTextProperty> Properties(int depth) {
        if (depth > MaxDepth)
            Fail();
        std::vector<TTextProperty> properties;
        while (!AtWord("end")) {
            TTextProperty property;
            property.Name = QString::fromLatin1(Identifier());
            ExpectChar('=');
            property.Value = Value(depth);
            if (property.Value.Kind == TTextValue::vkStrings) {
                // A string list is written as "<name>.Strings".
                if (!property.Name.endsWith(QLatin1String(".Strings")))
                    Fail();
                property.Name.chop(8);
            }
            properties.push_back(std::move(property));
        }
        return properties;
    }

    TTextValue Value(int depth) {
        TTextValue value;
        SkipBlanks();
        if (FPos >= FText.size())
            Fail();
        const char c = FText[FPos];
        if (c == '\'' || c == '#') {
            value.Kind = TTextValue::vkString;
            value.Text = String();
        } else if (c == '<') {
            ++FPos;
            value.Kind = TTextValue::vkCollection;
            while (!Peek('>')) {
                Expect("item");
                value.Items.push_back(Properties(depth + 1));
                Expect("end");
            }
            ++FPos;
        } else if (c == '(') {
            ++FPos;
            value.Kind = TTextValue::vkStrings;
            while (!Peek(')'))
                value.Strings << String();
            ++FPos;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            value.Kind = TTextValue::vkInteger;
            value.Text = QString::fromLatin1(Integer());
        } else {
            value.Kind = TTextValue::vkIdent;
            value.Text = QString::fromLatin1(Identifier());
        }
        return value;
    }

    // Quoted runs and #codes, pieces joined by "+".
    QString String() {
        QString text;
        for (;;) {
            SkipBlanks();
            bool any = false;
            while (FPos < FText.size() && (FText[FPos] == '\'' || FText[FPos] == '#')) {
                any = true;
                if (FText[FPos] == '#') {
                    ++FPos;
                    const qsizetype start = FPos;
                    uint code = 0;
                    while (FPos < FText.size() && FText[FPos] >= '0' && FText[FPos] <= '9' &&
                           code <= 0xFFFF)
                        code = code * 10 + uint(FText[FPos++] - '0');
                    if (FPos == start || code > 0xFFFF)
                        Fail();
                    text += QChar(char16_t(code));
                } else {
                    ++FPos;
                    for (;;) {
                        if (FPos >= FText.size() || FText[FPos] == '\r' || FText[FPos] == '\n')
                            Fail();
                        const char ch = FText[FPos++];
                        if (ch == '\'') {
                            // A doubled quote stands for one.
                            if (FPos < FText.size() && FText[FPos] == '\'') {
                                ++FPos;
                                text += QLatin1Char('\'');
                                continue;
                            }
                            break;
                        }
                        text += QLatin1Char(ch);
                    }
                }
            }
            if (!any)
                Fail();
            if (!Peek('+'))
                return text;
            ++FPos;
        }
    }

    const QByteArray& FText;
    qsizetype FPos = 0;
};

QHash<QString, TClipComponentFactory>& Registry() {
    static QHash<QString, TClipComponentFactory> registry;
    return registry;
}
QMutex& RegistryLock() {
    static QMutex lock;
    return lock;
}

} // namespace

QByteArray WriteTextForm(const TTextObject& object) {
    TTextFormWriter writer;
    writer.Object(object);
    return writer.Result();
}

TTextObject ReadTextForm(const QByteArray& text) {
    return TTextFormReader(text).Object();
}

void RegisterClass(const QString& className, TClipComponentFactory factory) {
    const QMutexLocker locker(&RegistryLock());
    Registry().insert(className.toLower(), std::move(factory));
}

std::unique_ptr<TClipComponent> CreateRegisteredComponent(const QString& className) {
    TClipComponentFactory factory;
    {
        const QMutexLocker locker(&RegistryLock());
        factory = Registry().value(className.toLower());
    }
    return factory ? factory() : nullptr;
}

void ComponentToStream(const TClipComponent& instance, QIODevice& output) {
    TTextObject object;
    object.ClassName = instance.ClassName();
    object.Properties = instance.WriteProperties();
    const QByteArray bytes = WriteTextForm(object);
    if (output.write(bytes) != bytes.size())
        throw Exception(QStringLiteral("Stream write error"));
}

std::unique_ptr<TClipComponent> StreamToComponent(QIODevice& input, TClipComponent* instance) {
    const TTextObject object = ReadTextForm(input.readAll());
    std::unique_ptr<TClipComponent> created;
    if (instance == nullptr) {
        created = CreateRegisteredComponent(object.ClassName);
        if (!created)
            throw Exception(QStringLiteral("Class %1 not found").arg(object.ClassName));
        instance = created.get();
    } else if (object.ClassName.compare(instance->ClassName(), Qt::CaseInsensitive) != 0) {
        throw Exception(QStringLiteral("Invalid stream format"));
    }
    instance->ReadProperties(object.Properties);
    return created;
}

QString ComponentToString(const TClipComponent& component) {
    QByteArray bytes;
    ComponentToBytes(component, bytes);
    return QString::fromUtf8(bytes);
}

std::unique_ptr<TClipComponent> StringToComponent(const QString& text, TClipComponent* component) {
    if (text.isEmpty())
        return nullptr;
    return BytesToComponent(text.toUtf8(), component);
}

void ComponentToBytes(const TClipComponent& component, QByteArray& bytes) {
    bytes.clear();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ComponentToStream(component, buffer);
}

std::unique_ptr<TClipComponent> BytesToComponent(const QByteArray& bytes,
                                                 TClipComponent* component) {
    if (bytes.isEmpty())
        return nullptr;
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return StreamToComponent(buffer, component);
}
