#include "workbench/UFeatures.h"

namespace {

bool Same(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

const char* const TabsCategory = "Show/Hide tabs";
const char* const FeaturesCategory = "Show/Hide features";

// The program's switches in the order the options dialog shows them.
const std::pair<const char*, const char*> DefaultFeatures[] = {
    {TabsCategory, "Database"},
    {TabsCategory, "Extensions"},
    {TabsCategory, "Schema"},
    {TabsCategory, "SQL Builder"},
    {TabsCategory, "SQL"},
    {TabsCategory, "Data"},
    {TabsCategory, "Design"},
    {TabsCategory, "DDL"},
    {TabsCategory, "Scripting"},
    {FeaturesCategory, "SQL history"},
    {FeaturesCategory, "Find/Replace"},
    {FeaturesCategory, "Select columns"},
    {FeaturesCategory, "Transaction options"},
    {FeaturesCategory, "Import/Export"},
    {FeaturesCategory, "Attach/Detach databases"},
    {FeaturesCategory, "Load/Unload extensions"},
    {FeaturesCategory, "Generate random data"},
    {FeaturesCategory, "Generate statement to Clipboard"},
    {FeaturesCategory, "Scripting"},
    {FeaturesCategory, "Printing"},
};

} // namespace

TFeature* TFeatureList::GetItems(const QString& category, const QString& name) {
    for (const auto& feature : FItems)
        if (Same(feature->Category, category) && Same(feature->Name, name))
            return feature.get();
    FItems.push_back(std::make_unique<TFeature>(category, name));
    return FItems.back().get();
}

void TFeatureList::GetCategories(QStringList& list) const {
    list.clear();
    for (const auto& feature : FItems)
        if (!list.contains(feature->Category, Qt::CaseInsensitive))
            list << feature->Category;
}

void TFeatureList::GetCategoryItems(const QString& category, QStringList& list) const {
    list.clear();
    for (const auto& feature : FItems)
        if (Same(feature->Category, category) && !list.contains(feature->Name, Qt::CaseInsensitive))
            list << feature->Name;
}

void TFeatureList::Assign(const TFeatureList* source) {
    Clear();
    if (!source)
        return;
    for (const auto& feature : source->FItems)
        FItems.push_back(std::make_unique<TFeature>(*feature));
}

void TFeatureList::SetDefaultFeatures() {
    for (const auto& [category, name] : DefaultFeatures)
        GetItems(QLatin1String(category), QLatin1String(name))->Enabled = true;
}
