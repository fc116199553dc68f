#include "querybuilder/QBQuery.h"

namespace {

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

bool TQBSource::Matches(const QString& Database, const QString& Qualifier) const {
    if (!Alias.isEmpty())
        return Database.isEmpty() && SameName(Alias, Qualifier);
    if (IsDerived() || !SameName(Name.Name, Qualifier))
        return false;
    if (Database.isEmpty())
        return true;
    // "main.t" names a source written as "t" too.
    return SameName(Database, Name.Database.isEmpty() ? QStringLiteral("main") : Name.Database);
}

TQBSelectItem& TQBPart::AddItem(const TQBExpression& Expression, const QString& Alias) {
    TQBSelectItem item;
    item.Id = NextItemId++;
    item.Expression = Expression;
    item.Alias = Alias;
    Items.push_back(item);
    return Items.back();
}

int TQBPart::IndexOfItem(int Id) const {
    for (int i = 0; i < int(Items.size()); ++i)
        if (Items[i].Id == Id)
            return i;
    return -1;
}

const TQBSelectItem* TQBPart::Item(int Id) const {
    const int index = IndexOfItem(Id);
    return index < 0 ? nullptr : &Items[index];
}

int TQBPart::OutputPosition(int Id) const {
    int position = 0;
    for (const TQBSelectItem& item : Items) {
        if (!item.Output)
            continue;
        if (item.Expression.IsStar())
            return 0;
        ++position;
        if (item.Id == Id)
            return position;
    }
    return 0;
}

const TQBSelectItem* TQBPart::ItemAtOutputPosition(int Position) const {
    int position = 0;
    for (const TQBSelectItem& item : Items) {
        if (!item.Output)
            continue;
        if (item.Expression.IsStar())
            return nullptr;
        if (++position == Position)
            return &item;
    }
    return nullptr;
}

int TQBPart::FindSource(const QString& Database, const QString& Qualifier) const {
    int found = -1;
    for (int i = 0; i < int(Sources.size()); ++i)
        if (Sources[i].Matches(Database, Qualifier)) {
            if (found >= 0)
                return -1;
            found = i;
        }
    return found;
}

TQBQuery::TQBQuery() {
    Parts.push_back(std::make_unique<TQBPart>());
}

bool TQBQuery::IsEmpty() const {
    return Parts.size() == 1 && First().Sources.empty() && First().Items.empty();
}
