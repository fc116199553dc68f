/*
 * Lists the looks and the skins as two groups of checkable items and makes each group behave like
 * radio buttons. Fill saves the loaded choice and builds the tree. A click checks one item and
 * previews the tree's choice through FPreview. Accept copies the tree's choice into the public
 * fields, and Revert reapplies the saved choice if any click previewed another.
 */
#include "app/options/OptionsLookAndFeelPage.h"

#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Listed in the order of TLookAndFeelOption, so an item's index is its option: index 1 is
// lfoOffice11.
const QStringList LookAndFeelCaptions = {QStringLiteral("Flat"), QStringLiteral("Office11"),
                                         QStringLiteral("Standard"), QStringLiteral("Ultra Flat"),
                                         QStringLiteral("Native")};
// Always the first skin item; ReadChoice skips it, so checking it yields an empty skin name.
const QString NoSkin = QStringLiteral("<none>");

// Previews nothing (until the window's preview is set).
class TNoPreview final : public ILookAndFeelPreview {};
TNoPreview NoPreview;

} // namespace

TOptionsLookAndFeelPage::TOptionsLookAndFeelPage(QWidget* parent)
    : QWidget(parent), FPreview(&NoPreview) {
    tvLookAndFeel = new QTreeWidget;
    tvLookAndFeel->setObjectName(QStringLiteral("tvLookAndFeel"));
    tvLookAndFeel->setHeaderHidden(true);
    connect(tvLookAndFeel, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { Clicked(item); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tvLookAndFeel);
}

void TOptionsLookAndFeelPage::Fill() {
    FOldLookAndFeelOption = FLookAndFeelOption;
    FOldSkinName = FSkinName;
    tvLookAndFeel->clear();
    auto* looks = new QTreeWidgetItem(tvLookAndFeel, {QStringLiteral("Look and Feel")});
    for (int i = 0; i < LookAndFeelCaptions.size(); ++i) {
        auto* item = new QTreeWidgetItem(looks, {LookAndFeelCaptions[i]});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, i == FLookAndFeelOption ? Qt::Checked : Qt::Unchecked);
    }
    auto* skins = new QTreeWidgetItem(tvLookAndFeel, {QStringLiteral("Skins")});
    for (const QString& name : QStringList{NoSkin} + FSkins) {
        auto* item = new QTreeWidgetItem(skins, {name});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        const bool current = name == NoSkin ? !FSkins.contains(FSkinName, Qt::CaseInsensitive)
                                            : name.compare(FSkinName, Qt::CaseInsensitive) == 0;
        item->setCheckState(0, current ? Qt::Checked : Qt::Unchecked);
    }
    tvLookAndFeel->expandAll();
}

void TOptionsLookAndFeelPage::Clicked(QTreeWidgetItem* item) {
    QTreeWidgetItem* group = item ? item->parent() : nullptr;
    if (!group)
        return;
    // Each group is a set of radio items: the clicked one is the checked one.
    for (int i = 0; i < group->childCount(); ++i)
        group->child(i)->setCheckState(0, group->child(i) == item ? Qt::Checked : Qt::Unchecked);
    // Seeded with the current option so that, if no look is checked, the preview keeps the loaded
    // look.
    int option = FLookAndFeelOption;
    QString skin;
    ReadChoice(option, skin);
    FPreviewed = true;
    FPreview->ApplyLookAndFeel(option, skin);
}

void TOptionsLookAndFeelPage::ReadChoice(int& option, QString& skin) const {
    // Until Fill has built both groups, the outputs are left as they were.
    if (tvLookAndFeel->topLevelItemCount() < 2)
        return;
    QTreeWidgetItem* looks = tvLookAndFeel->topLevelItem(0);
    for (int i = 0; i < looks->childCount(); ++i)
        if (looks->child(i)->checkState(0) == Qt::Checked)
            option = i;
    QTreeWidgetItem* skins = tvLookAndFeel->topLevelItem(1);
    skin.clear();
    for (int i = 1; i < skins->childCount(); ++i)
        if (skins->child(i)->checkState(0) == Qt::Checked)
            skin = skins->child(i)->text(0);
}

void TOptionsLookAndFeelPage::Accept() {
    ReadChoice(FLookAndFeelOption, FSkinName);
}

void TOptionsLookAndFeelPage::Revert() {
    if (FPreviewed)
        FPreview->ApplyLookAndFeel(FOldLookAndFeelOption, FOldSkinName);
}
