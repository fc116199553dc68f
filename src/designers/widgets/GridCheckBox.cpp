/*
 * Replaces one grid column's text painting with a centred, read-only check box decided by the
 * cell's text. ShowAsCheckBox finds the column by case-insensitive name and installs a delegate
 * parented to the grid, so the delegate is deleted with it.
 */
#include "designers/widgets/GridCheckBox.h"

#include "workbench/widgets/UKestraneDBGrid.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>

namespace {

class TCheckBoxDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // A copy, so initStyleOption can fill in the cell's text and state without touching the
        // caller's option.
        QStyleOptionViewItem cell(option);
        initStyleOption(&cell, index);
        // The model gives the field's text: "True" or "False".
        const bool checked = cell.text == QLatin1String("True");
        // The cell's background and selection are drawn with the text removed, then the box is
        // painted over them.
        cell.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
        QStyleOptionButton box;
        box.state = QStyle::State_ReadOnly | (checked ? QStyle::State_On : QStyle::State_Off);
        if (option.state & QStyle::State_Enabled)
            box.state |= QStyle::State_Enabled;
        // The indicator's size comes from the style and is centred in the cell rectangle,
        // honouring layout direction.
        const QRect indicator = style->subElementRect(QStyle::SE_CheckBoxIndicator, &box, widget);
        box.rect =
            QStyle::alignedRect(option.direction, Qt::AlignCenter, indicator.size(), option.rect);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);
    }
};

} // namespace

bool ShowAsCheckBox(TKestraneDBGrid* grid, const QString& fieldName) {
    const QStringList& columns = grid->Model()->ColumnNames();
    for (int column = 0; column < columns.size(); ++column)
        if (columns.at(column).compare(fieldName, Qt::CaseInsensitive) == 0) {
            grid->View()->setItemDelegateForColumn(column, new TCheckBoxDelegate(grid));
            return true;
        }
    return false;
}
