/*
 * Shows FFeatures as a two-level tree of checkable items and writes the checks back. Fill puts
 * each category at the top level, with its feature names as children checked from each feature's
 * Enabled. Accept walks the same tree and looks each feature up again by its group's text and its
 * own text, so those texts must stay equal to the category and name Fill used.
 */
#include "app/options/OptionsFeaturesPage.h"

#include <QTreeWidget>
#include <QVBoxLayout>

TOptionsFeaturesPage::TOptionsFeaturesPage(QWidget* parent) : QWidget(parent) {
    tvFeatures = new QTreeWidget;
    tvFeatures->setObjectName(QStringLiteral("tvFeatures"));
    tvFeatures->setHeaderLabel(QStringLiteral("Show or Hide features"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tvFeatures);
}

void TOptionsFeaturesPage::Fill() {
    tvFeatures->clear();
    QStringList categories;
    FFeatures.GetCategories(categories);
    for (const QString& category : std::as_const(categories)) {
        auto* group = new QTreeWidgetItem(tvFeatures, {category});
        QStringList names;
        FFeatures.GetCategoryItems(category, names);
        for (const QString& name : std::as_const(names)) {
            auto* item = new QTreeWidgetItem(group, {name});
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, FFeatures.GetItems(category, name)->Enabled ? Qt::Checked
                                                                               : Qt::Unchecked);
        }
    }
    tvFeatures->expandAll();
}

// Only the children carry checks; the top-level category items serve only for their names.
void TOptionsFeaturesPage::Accept() {
    for (int i = 0; i < tvFeatures->topLevelItemCount(); ++i) {
        QTreeWidgetItem* group = tvFeatures->topLevelItem(i);
        for (int j = 0; j < group->childCount(); ++j)
            FFeatures.GetItems(group->text(0), group->child(j)->text(0))->Enabled =
                group->child(j)->checkState(0) == Qt::Checked;
    }
}
