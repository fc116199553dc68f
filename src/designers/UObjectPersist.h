#pragma once

// The component text form the clipboard carriers travel in, and the routines that turn a
// carrier into text or bytes and back. The form is the one a component writer produces:
//
//   object TClipTriggers
//     Items = <
//       item
//         TriggerName = 'trg'
//         SQL = 'create trigger trg ...'#13#10'begin ...'
//         IsTemporary = False
//       end>
//   end
//
// Lines end with CR LF and indent by two blanks a level. A text value is single-quoted runs of
// printable ASCII; control characters, the quote and everything above 127 are "#" and their
// decimal UTF-16 code. Values longer than 64 characters are cut into pieces joined by "+". An
// integer is its decimal digits.
// Only ASCII is ever written; the reader rejects anything it does not understand.

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// The parsed form: an object is its class name and its properties in order.
struct TTextProperty;
struct TTextValue {
    enum TKind { vkString, vkIdent, vkCollection, vkStrings, vkInteger };
    TKind Kind = vkString;
    QString Text;                                  // vkString, vkIdent, vkInteger (decimal)
    std::vector<std::vector<TTextProperty>> Items; // vkCollection: each item's properties
    QStringList Strings;                           // vkStrings
};
struct TTextProperty {
    QString Name;
    TTextValue Value;
};
struct TTextObject {
    QString ClassName;
    std::vector<TTextProperty> Properties;
};

// Writes the object in the text form (ASCII, CR LF line ends).
QByteArray WriteTextForm(const TTextObject& object);
// Reads the text form; raises an Exception for anything else.
TTextObject ReadTextForm(const QByteArray& text);

// A carrier: a class the text form can name, with properties it writes and reads.
class TClipComponent {
public:
    virtual ~TClipComponent() = default;
    virtual QString ClassName() const = 0;
    // The properties in streaming order; empty text values left out.
    virtual std::vector<TTextProperty> WriteProperties() const = 0;
    // Takes the properties read; raises for a name the class does not have or a value of the
    // wrong kind.
    virtual void ReadProperties(const std::vector<TTextProperty>& properties) = 0;
};

// The classes StreamToComponent may create by name.
using TClipComponentFactory = std::function<std::unique_ptr<TClipComponent>()>;
void RegisterClass(const QString& className, TClipComponentFactory factory);
// A new instance of the registered class, or null.
std::unique_ptr<TClipComponent> CreateRegisteredComponent(const QString& className);

// Writes the component's text form to Output.
void ComponentToStream(const TClipComponent& instance, QIODevice& output);
// Reads the text form from Input. With an instance, fills it (the class named must be its
// own) and returns null; without one, creates the registered class named and returns it.
// Raises an Exception when the text cannot be read.
std::unique_ptr<TClipComponent> StreamToComponent(QIODevice& input,
                                                  TClipComponent* instance = nullptr);
QString ComponentToString(const TClipComponent& component);
// Null for an empty text.
std::unique_ptr<TClipComponent> StringToComponent(const QString& text,
                                                  TClipComponent* component = nullptr);
void ComponentToBytes(const TClipComponent& component, QByteArray& bytes);
// Null for an empty array.
std::unique_ptr<TClipComponent> BytesToComponent(const QByteArray& bytes,
                                                 TClipComponent* component = nullptr);
