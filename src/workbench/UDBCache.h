#pragma once

// The per-alias SQL cache: for each database alias, the query builder's last statement and the
// history of executed SQL texts.

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TDBItem {
public:
    explicit TDBItem(const QString& alias) : FAlias(alias) {}

    const QString& Alias() const { return FAlias; }
    void SetAlias(const QString& value) { FAlias = value; }
    // The query builder's last SQL text for the alias.
    const QString& Value() const { return FValue; }
    void SetValue(const QString& value) { FValue = value; }
    // Executed SQL texts, newest first, at most MaxHistory.
    QStringList& SQLHistory() { return FSQLHistory; }
    const QStringList& SQLHistory() const { return FSQLHistory; }

    static constexpr int MaxHistory = 20;

private:
    QString FAlias;
    QString FValue;
    QStringList FSQLHistory;
};

// Items are found by alias, compared exactly (case-sensitively).
class TDBCache {
public:
    int Count() const { return int(FItems.size()); }
    TDBItem* Items(int index) const { return FItems.at(std::size_t(index)).get(); }

    // The first item with the alias, or null.
    TDBItem* GetItem(const QString& alias) const;
    // GetItem, or a new item with the alias appended.
    TDBItem* NewItem(const QString& alias);
    QString GetValue(const QString& alias) const;
    void SetValue(const QString& alias, const QString& value);
    // Puts the text at the front of the alias's history: an entry equal to it ignoring case
    // goes, and the oldest entries go while there are MaxHistory or more. A database key in
    // the text is replaced by ":key" first (HideSQLKeys).
    void AddSQL(const QString& alias, const QString& text);
    // Deletes the first item with the alias.
    void ClearAlias(const QString& alias);
    // NewItem(oldAlias) takes the new alias.
    void RenameAlias(const QString& oldAlias, const QString& newAlias);
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TDBItem>> FItems;
};
