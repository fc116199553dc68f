#pragma once

// The feature switches: which main pages and which groups of commands are shown.

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TFeature {
public:
    TFeature(const QString& category, const QString& name) : Category(category), Name(name) {}

    QString Category;
    QString Name;
    bool Enabled = false;
};

// Features are found by category and name, both compared without regard to case.
class TFeatureList {
public:
    int Count() const { return int(FItems.size()); }
    TFeature* Items(int index) const { return FItems.at(std::size_t(index)).get(); }

    // The matching feature; a missing one is appended disabled, so that what it controls
    // stays hidden.
    TFeature* GetItems(const QString& category, const QString& name);
    // The list becomes the distinct categories in order of first appearance.
    void GetCategories(QStringList& list) const;
    // The list becomes the distinct names of the category in order.
    void GetCategoryItems(const QString& category, QStringList& list) const;
    // Copies of the source's features replace the contents (cleared for a null source).
    void Assign(const TFeatureList* source);
    // Creates the program's switches, all enabled.
    void SetDefaultFeatures();
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TFeature>> FItems;
};
