#pragma once

// The columns cache: which columns the user chose to see for a table of a database alias.

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class ISettingsStore;

class TColumnsCacheItem {
public:
    QString AliasName;
    QString TableName;
    // The visible column names in display order; never empty in the cache.
    QStringList Columns;
};

// Items are found by alias and table name, both compared exactly (case-sensitively).
class TColumnsCache {
public:
    int Count() const { return int(FItems.size()); }
    TColumnsCacheItem* Items(int index) const { return FItems.at(std::size_t(index)).get(); }

    TColumnsCacheItem* Find(const QString& aliasName, const QString& tableName) const;
    // A non-empty list replaces the item's columns (the item is made when missing); an empty
    // or missing list removes the item.
    void SetColumns(const QString& aliasName, const QString& tableName, const QStringList* columns);
    void ClearAlias(const QString& aliasName);
    void RenameAlias(const QString& oldAliasName, const QString& newAliasName);
    void RenameTable(const QString& aliasName, const QString& oldTableName,
                     const QString& newTableName);
    void Clear() { FItems.clear(); }

    // The section is erased, then "Count" and for each item n: Item_n_Alias, Item_n_Table,
    // Item_n_Count and Item_n_m for its columns.
    void SaveToIniFile(ISettingsStore& store, const QString& section) const;
    // Replaces the cache by the section's items; items without alias, table or columns are
    // dropped, and any failure leaves the cache empty.
    void LoadFromIniFile(ISettingsStore& store, const QString& section);

private:
    std::vector<std::unique_ptr<TColumnsCacheItem>> FItems;
};

// The process-wide columns cache.
TColumnsCache& ColumnsCache();
