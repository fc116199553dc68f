#pragma once

// The empty-label cell painter: a grid cell drawn with a fixed text ("(null)", "(BLOB)")
// whatever its value, and never edited in place.

#include <QStyledItemDelegate>

// What the cell shows.
class TcxEmptyLabelProperties {
public:
    QString Text;
};

// The drawn form of a cell: always the properties' text.
class TcxEmptyLabelViewData {
public:
    explicit TcxEmptyLabelViewData(const TcxEmptyLabelProperties& properties)
        : FProperties(properties) {}
    QString Text(const QVariant& value) const {
        (void)value;
        return FProperties.Text;
    }
    // Fills the style option the way an ordinary cell is, with the fixed text.
    void Prepare(QStyleOptionViewItem& option) const;

private:
    const TcxEmptyLabelProperties& FProperties;
};

// The item of the grid's edit repository: a delegate that paints the fixed text.
class TcxEditRepositoryEmptyLabel : public QStyledItemDelegate {
public:
    explicit TcxEditRepositoryEmptyLabel(QObject* parent = nullptr);

    TcxEmptyLabelProperties Properties;

    QString displayText(const QVariant& value, const QLocale& locale) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
