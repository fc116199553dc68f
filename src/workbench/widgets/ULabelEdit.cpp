#include "workbench/widgets/ULabelEdit.h"

void TcxEmptyLabelViewData::Prepare(QStyleOptionViewItem& option) const {
    option.text = FProperties.Text;
    // A label shows text only: no check mark or picture of the value.
    option.features &=
        ~(QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration);
    option.features |= QStyleOptionViewItem::HasDisplay;
}

TcxEditRepositoryEmptyLabel::TcxEditRepositoryEmptyLabel(QObject* parent)
    : QStyledItemDelegate(parent) {}

QString TcxEditRepositoryEmptyLabel::displayText(const QVariant& value, const QLocale&) const {
    return TcxEmptyLabelViewData(Properties).Text(value);
}

QWidget* TcxEditRepositoryEmptyLabel::createEditor(QWidget*, const QStyleOptionViewItem&,
                                                   const QModelIndex&) const {
    return nullptr;
}

void TcxEditRepositoryEmptyLabel::initStyleOption(QStyleOptionViewItem* option,
                                                  const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    TcxEmptyLabelViewData(Properties).Prepare(*option);
}
