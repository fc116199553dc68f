/*
 * Turns each clipboard carrier into a list of named text properties and back. A traits
 * specialization per item type lists its QString members in streaming order; WriteItem writes the
 * non-empty ones and ReadItem matches names without regard to case, with an index's nested Items
 * collection and a trigger's IsTemporary flag handled beside the table. TClipCollection streams
 * its item list as one "Items" collection property, TClipObjects writes its alias, file name and
 * name list, and RegisterClipObjectClasses records a factory for each carrier class name. On
 * reading, an unknown name or a value of the wrong kind ends in BadProperty's exception.
 */
#include "designers/UClipObjects.h"

#include "platform/db/Exceptions.h"

#include <mutex>
#include <utility>

namespace {

// Every reading path ends here for an unknown name, a value of the wrong kind or an unreadable
// flag, so a bad property aborts the whole read.
[[noreturn]] void BadProperty(const QString& name) {
    throw Exception(QStringLiteral("Error reading %1: property does not exist").arg(name));
}

// The text properties of an item type, in streaming order.
template <class TItem>
using TTextMembers = std::vector<std::pair<const char*, QString TItem::*>>;

// Only declared: an item type without a specialization below fails to compile in WriteMembers and
// ReadMember.
template <class TItem>
struct TItemTraits;

template <>
struct TItemTraits<TClipFieldInfo> {
    static TTextMembers<TClipFieldInfo> Members() {
        using I = TClipFieldInfo;
        // These strings are the names written to the clipboard text; text carrying a name no
        // longer listed fails to read through BadProperty.
        return {{"FieldName", &I::FieldName},
                {"DeclaredType", &I::DeclaredType},
                {"FieldType", &I::FieldType},
                {"Size", &I::Size},
                {"Precision", &I::Precision},
                {"NotNull", &I::NotNull},
                {"NotNullOnConflict", &I::NotNullOnConflict},
                {"DefaultValue", &I::DefaultValue},
                {"Collate", &I::Collate}};
    }
};
template <>
struct TItemTraits<TClipIndexFieldInfo> {
    static TTextMembers<TClipIndexFieldInfo> Members() {
        using I = TClipIndexFieldInfo;
        return {{"FieldName", &I::FieldName},
                {"Collate", &I::Collate},
                {"SortOrder", &I::SortOrder},
                {"Autoincrement", &I::Autoincrement}};
    }
};
template <>
struct TItemTraits<TClipIndexInfo> {
    // Items (the index fields) comes first and is handled apart.
    static TTextMembers<TClipIndexInfo> Members() {
        using I = TClipIndexInfo;
        // Items is absent here because WriteItem and ReadItem treat it as a nested collection
        // rather than a text member.
        return {{"ConflictClause", &I::ConflictClause},
                {"IndexName", &I::IndexName},
                {"IndexType", &I::IndexType}};
    }
};
template <>
struct TItemTraits<TClipUniqueConstraintInfo> {
    static TTextMembers<TClipUniqueConstraintInfo> Members() {
        using I = TClipUniqueConstraintInfo;
        return {{"ConstraintName", &I::ConstraintName},
                {"Fields", &I::Fields},
                {"ConflictClause", &I::ConflictClause}};
    }
};
template <>
struct TItemTraits<TClipCheckConstraintInfo> {
    static TTextMembers<TClipCheckConstraintInfo> Members() {
        using I = TClipCheckConstraintInfo;
        return {{"ConstraintName", &I::ConstraintName}, {"Expression", &I::Expression}};
    }
};
template <>
struct TItemTraits<TClipForeignKeyInfo> {
    static TTextMembers<TClipForeignKeyInfo> Members() {
        using I = TClipForeignKeyInfo;
        return {{"ConstraintName", &I::ConstraintName},
                {"ParentTableName", &I::ParentTableName},
                {"ChildKey", &I::ChildKey},
                {"ParentKey", &I::ParentKey},
                {"OnDeleteAction", &I::OnDeleteAction},
                {"OnUpdateAction", &I::OnUpdateAction},
                {"MatchName", &I::MatchName},
                {"Deferrable", &I::Deferrable},
                {"Initially", &I::Initially}};
    }
};
template <>
struct TItemTraits<TClipTriggerInfo> {
    // IsTemporary follows and is handled apart.
    static TTextMembers<TClipTriggerInfo> Members() {
        using I = TClipTriggerInfo;
        // IsTemporary is a bool, so it cannot sit in this table of QString members.
        return {{"TriggerName", &I::TriggerName}, {"SQL", &I::SQL}};
    }
};

// The kind defaults to a plain string; only the trigger flag passes vkIdent.
TTextProperty TextProperty(const char* name, const QString& text,
                           TTextValue::TKind kind = TTextValue::vkString) {
    TTextProperty property;
    property.Name = QLatin1String(name);
    property.Value.Kind = kind;
    property.Value.Text = text;
    return property;
}

template <class TItem>
void WriteMembers(const TItem& item, std::vector<TTextProperty>& out) {
    // Empty members are skipped; reading leaves them at their default empty string, so an item
    // still comes back equal to what was written.
    for (const auto& [name, member] : TItemTraits<TItem>::Members())
        if (!(item.*member).isEmpty())
            out.push_back(TextProperty(name, item.*member));
}

// Takes a text property into its member; false when the item type has no text property of
// that name.
template <class TItem>
bool ReadMember(TItem& item, const TTextProperty& property) {
    // A matching name with a non-string value throws instead of returning false, so ReadItem never
    // tries its extra branches for a member name.
    for (const auto& [name, member] : TItemTraits<TItem>::Members())
        if (property.Name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            if (property.Value.Kind != TTextValue::vkString)
                BadProperty(property.Name);
            item.*member = property.Value.Text;
            return true;
        }
    return false;
}

// Declared ahead because WriteItem and ReadItem call them for TClipIndexInfo's nested Items, and
// they in turn call WriteItem and ReadItem.
template <class TItem>
TTextProperty WriteCollection(const char* name, const QList<TItem>& items);
template <class TItem>
QList<TItem> ReadCollection(const TTextProperty& property);

template <class TItem>
std::vector<TTextProperty> WriteItem(const TItem& item) {
    std::vector<TTextProperty> out;
    // For an index the nested column collection is written before its text members.
    if constexpr (std::is_same_v<TItem, TClipIndexInfo>)
        out.push_back(WriteCollection("Items", item.Items));
    WriteMembers(item, out);
    // The flag is always written, as the identifier True or False, even when false.
    if constexpr (std::is_same_v<TItem, TClipTriggerInfo>)
        out.push_back(TextProperty(
            "IsTemporary", item.IsTemporary ? QStringLiteral("True") : QStringLiteral("False"),
            TTextValue::vkIdent));
    return out;
}

template <class TItem>
TItem ReadItem(const std::vector<TTextProperty>& properties) {
    TItem item;
    // Properties may come in any order; a repeated name overwrites the earlier value.
    for (const TTextProperty& property : properties) {
        if (ReadMember(item, property))
            continue;
        // if constexpr keeps this branch out of every item type that has no Items member.
        if constexpr (std::is_same_v<TItem, TClipIndexInfo>)
            if (property.Name.compare(QLatin1String("Items"), Qt::CaseInsensitive) == 0) {
                item.Items = ReadCollection<TClipIndexFieldInfo>(property);
                continue;
            }
        if constexpr (std::is_same_v<TItem, TClipTriggerInfo>)
            if (property.Name.compare(QLatin1String("IsTemporary"), Qt::CaseInsensitive) == 0) {
                const QString& value = property.Value.Text;
                if (property.Value.Kind != TTextValue::vkIdent)
                    BadProperty(property.Name);
                // Compared without regard to case, so "TRUE" and "true" both read as true; any
                // other identifier throws.
                if (value.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                    item.IsTemporary = true;
                else if (value.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
                    item.IsTemporary = false;
                else
                    BadProperty(property.Name);
                continue;
            }
        // Reached by any name no branch took, such as "IsTemporary" on a field item.
        BadProperty(property.Name);
    }
    return item;
}

template <class TItem>
TTextProperty WriteCollection(const char* name, const QList<TItem>& items) {
    TTextProperty property;
    property.Name = QLatin1String(name);
    property.Value.Kind = TTextValue::vkCollection;
    // Each item becomes its own property list inside the collection's value.
    for (const TItem& item : items)
        property.Value.Items.push_back(WriteItem(item));
    return property;
}

template <class TItem>
QList<TItem> ReadCollection(const TTextProperty& property) {
    // A property named like a collection but carrying another kind of value is rejected before any
    // item is read.
    if (property.Value.Kind != TTextValue::vkCollection)
        BadProperty(property.Name);
    QList<TItem> items;
    for (const std::vector<TTextProperty>& item : property.Value.Items)
        items << ReadItem<TItem>(item);
    return items;
}

} // namespace

template <class TItem>
std::vector<TTextProperty> TClipCollection<TItem>::WriteProperties() const {
    // A carrier's whole state is this single property named Items.
    return {WriteCollection("Items", Items)};
}

template <class TItem>
void TClipCollection<TItem>::ReadProperties(const std::vector<TTextProperty>& properties) {
    // Cleared first, so text with no Items property reads as an empty list; with two Items
    // properties the last one wins.
    Items.clear();
    for (const TTextProperty& property : properties) {
        // Items is the only name accepted; anything else throws.
        if (property.Name.compare(QLatin1String("Items"), Qt::CaseInsensitive) != 0)
            BadProperty(property.Name);
        Items = ReadCollection<TItem>(property);
    }
}

// The member templates are defined only in this file, so each carrier's item type must be
// instantiated here for other files to link.
template class TClipCollection<TClipFieldInfo>;
template class TClipCollection<TClipIndexInfo>;
template class TClipCollection<TClipUniqueConstraintInfo>;
template class TClipCollection<TClipCheckConstraintInfo>;
template class TClipCollection<TClipForeignKeyInfo>;
template class TClipCollection<TClipTriggerInfo>;

std::vector<TTextProperty> TClipObjects::WriteProperties() const {
    std::vector<TTextProperty> out;
    // Alias and file name are left out when empty; Items is always written, as a string list, even
    // when it has no entries.
    if (!DatabaseAlias.isEmpty())
        out.push_back(TextProperty("DatabaseAlias", DatabaseAlias));
    if (!FileName.isEmpty())
        out.push_back(TextProperty("FileName", FileName));
    TTextProperty items;
    items.Name = QStringLiteral("Items");
    items.Value.Kind = TTextValue::vkStrings;
    items.Value.Strings = Items;
    out.push_back(std::move(items));
    return out;
}

void TClipObjects::ReadProperties(const std::vector<TTextProperty>& properties) {
    // Reset first so a property absent from the text reads as empty rather than keeping an old
    // value.
    DatabaseAlias.clear();
    FileName.clear();
    Items.clear();
    for (const TTextProperty& property : properties) {
        const auto is = [&](const char* name) {
            return property.Name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
        };
        // Each name is accepted only with its own value kind; a known name with another kind
        // throws like an unknown one.
        if (is("Items") && property.Value.Kind == TTextValue::vkStrings)
            Items = property.Value.Strings;
        else if (is("DatabaseAlias") && property.Value.Kind == TTextValue::vkString)
            DatabaseAlias = property.Value.Text;
        else if (is("FileName") && property.Value.Kind == TTextValue::vkString)
            FileName = property.Value.Text;
        else
            BadProperty(property.Name);
    }
}

void RegisterClipObjectClasses() {
    // call_once makes repeated or concurrent calls register each class only once.
    static std::once_flag once;
    std::call_once(once, [] {
        const auto add = [](auto make) {
            // make runs once here only to learn the class name; that instance is dropped and the
            // captured factory is what later creations call.
            RegisterClass(make()->ClassName(), [make] { return make(); });
        };
        add([] { return std::unique_ptr<TClipComponent>(new TClipFields); });
        add([] { return std::unique_ptr<TClipComponent>(new TClipIndexes); });
        add([] { return std::unique_ptr<TClipComponent>(new TClipUniqueConstraints); });
        add([] { return std::unique_ptr<TClipComponent>(new TClipCheckConstraints); });
        add([] { return std::unique_ptr<TClipComponent>(new TClipForeignKeys); });
        add([] { return std::unique_ptr<TClipComponent>(new TClipTriggers); });
        add([] { return std::unique_ptr<TClipComponent>(new TClipObjects); });
    });
}
