#pragma once

// The column grid of one part: a row per select item (Output, Expression, Alias, Sort Type,
// Sort Order, Grouping, Criteria) and an empty row at the end that takes a new expression.
// Rows are moved by dragging their header; terms that name an item by position follow it.

#include "querybuilder/QBQueryDocument.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>

class TQBColumnGridModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum TColumn {
        colOutput,
        colExpression,
        colAlias,
        colSortType,
        colSortOrder,
        colGrouping,
        colCriteria,
        colCount
    };

    TQBColumnGridModel(TQBQueryDocument* Document, TQBPart* Part, QObject* Parent = nullptr);

    TQBPart* Part() const { return FPart; }
    // The model was changed: everything is read again.
    void Reload();
    // The part is gone (or about to go): the grid shows nothing and never reads it again.
    void Detach();

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;
    bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override;

    static QStringList SortTypeNames();

Q_SIGNALS:
    void EditFailed(const QString& Message);

private:
    bool SortsHere() const;
    void Edit(const std::function<void()>& Action);

    QPointer<TQBQueryDocument> FDocument;
    TQBPart* FPart;
    int FRows;
};

// Sort Type is picked from a list.
class TQBSortTypeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                          const QModelIndex& Index) const override;
    void setEditorData(QWidget* Editor, const QModelIndex& Index) const override;
    void setModelData(QWidget* Editor, QAbstractItemModel* Model,
                      const QModelIndex& Index) const override;
};

class TQBColumnGrid : public QTableView {
    Q_OBJECT

public:
    TQBColumnGrid(TQBQueryDocument* Document, TQBPart* Part, QWidget* Parent = nullptr);
    TQBColumnGridModel* GridModel() const { return FModel; }

private:
    void SectionMoved(int Logical, int OldVisual, int NewVisual);

    TQBColumnGridModel* FModel;
    QPointer<TQBQueryDocument> FDocument;
};
