#include "workbench/UColumnsCache.h"

#include "workbench/SettingsStore.h"

#include <algorithm>
#include <exception>

namespace {

QString ItemKey(int item, const char* suffix) {
    return QStringLiteral("Item_") + QString::number(item) + QLatin1Char('_') +
           QLatin1String(suffix);
}

QString ColumnKey(int item, int column) {
    return QStringLiteral("Item_") + QString::number(item) + QLatin1Char('_') +
           QString::number(column);
}

// A count read from the store, bounded by the keys the section holds: a damaged count must
// not make loading walk through billions of missing keys.
int StoredCount(ISettingsStore& store, const QString& section, const QString& key, int keyCount) {
    return std::clamp(store.ReadInteger(section, key, 0), 0, keyCount);
}

} // namespace

TColumnsCacheItem* TColumnsCache::Find(const QString& aliasName, const QString& tableName) const {
    for (const auto& item : FItems)
        if (item->AliasName == aliasName && item->TableName == tableName)
            return item.get();
    return nullptr;
}

void TColumnsCache::SetColumns(const QString& aliasName, const QString& tableName,
                               const QStringList* columns) {
    if (!columns || columns->isEmpty()) {
        std::erase_if(FItems, [&](const auto& item) {
            return item->AliasName == aliasName && item->TableName == tableName;
        });
        return;
    }
    TColumnsCacheItem* item = Find(aliasName, tableName);
    if (!item) {
        FItems.push_back(std::make_unique<TColumnsCacheItem>());
        item = FItems.back().get();
        item->AliasName = aliasName;
        item->TableName = tableName;
    }
    item->Columns = *columns;
}

void TColumnsCache::ClearAlias(const QString& aliasName) {
    std::erase_if(FItems, [&](const auto& item) { return item->AliasName == aliasName; });
}

void TColumnsCache::RenameAlias(const QString& oldAliasName, const QString& newAliasName) {
    for (const auto& item : FItems)
        if (item->AliasName == oldAliasName)
            item->AliasName = newAliasName;
}

void TColumnsCache::RenameTable(const QString& aliasName, const QString& oldTableName,
                                const QString& newTableName) {
    if (TColumnsCacheItem* item = Find(aliasName, oldTableName))
        item->TableName = newTableName;
}

void TColumnsCache::SaveToIniFile(ISettingsStore& store, const QString& section) const {
    store.EraseSection(section);
    store.WriteInteger(section, QStringLiteral("Count"), Count());
    for (int n = 0; n < Count(); ++n) {
        const TColumnsCacheItem& item = *FItems[std::size_t(n)];
        store.WriteString(section, ItemKey(n, "Alias"), item.AliasName);
        store.WriteString(section, ItemKey(n, "Table"), item.TableName);
        store.WriteInteger(section, ItemKey(n, "Count"), int(item.Columns.size()));
        for (int m = 0; m < item.Columns.size(); ++m)
            store.WriteString(section, ColumnKey(n, m), item.Columns.at(m));
    }
}

void TColumnsCache::LoadFromIniFile(ISettingsStore& store, const QString& section) {
    Clear();
    try {
        const int keyCount = int(store.ReadSection(section).size());
        const int count = StoredCount(store, section, QStringLiteral("Count"), keyCount);
        for (int n = 0; n < count; ++n) {
            auto item = std::make_unique<TColumnsCacheItem>();
            item->AliasName = store.ReadString(section, ItemKey(n, "Alias"), QString());
            item->TableName = store.ReadString(section, ItemKey(n, "Table"), QString());
            const int columns = StoredCount(store, section, ItemKey(n, "Count"), keyCount);
            for (int m = 0; m < columns; ++m)
                item->Columns << store.ReadString(section, ColumnKey(n, m), QString());
            if (!item->AliasName.isEmpty() && !item->TableName.isEmpty() &&
                !item->Columns.isEmpty())
                FItems.push_back(std::move(item));
        }
    } catch (const std::exception&) {
        Clear();
    }
}

TColumnsCache& ColumnsCache() {
    static TColumnsCache cache;
    return cache;
}
