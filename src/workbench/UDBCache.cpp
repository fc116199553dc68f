#include "workbench/UDBCache.h"

#include "quenta/core/SQLKeyMask.h"

TDBItem* TDBCache::GetItem(const QString& alias) const {
    for (const auto& item : FItems)
        if (item->Alias() == alias)
            return item.get();
    return nullptr;
}

TDBItem* TDBCache::NewItem(const QString& alias) {
    if (TDBItem* item = GetItem(alias))
        return item;
    FItems.push_back(std::make_unique<TDBItem>(alias));
    return FItems.back().get();
}

QString TDBCache::GetValue(const QString& alias) const {
    const TDBItem* item = GetItem(alias);
    return item ? item->Value() : QString();
}

void TDBCache::SetValue(const QString& alias, const QString& value) {
    NewItem(alias)->SetValue(value);
}

void TDBCache::AddSQL(const QString& alias, const QString& text) {
    const QString entry = HideSQLKeys(text);
    QStringList& history = NewItem(alias)->SQLHistory();
    for (qsizetype i = 0; i < history.size(); ++i)
        if (history.at(i).compare(entry, Qt::CaseInsensitive) == 0) {
            history.removeAt(i);
            break;
        }
    while (history.size() >= TDBItem::MaxHistory)
        history.removeLast();
    history.prepend(entry);
}

void TDBCache::ClearAlias(const QString& alias) {
    for (auto it = FItems.begin(); it != FItems.end(); ++it)
        if ((*it)->Alias() == alias) {
            FItems.erase(it);
            return;
        }
}

void TDBCache::RenameAlias(const QString& oldAlias, const QString& newAlias) {
    NewItem(oldAlias)->SetAlias(newAlias);
}
