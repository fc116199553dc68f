#pragma once

// The metadata tree of the query builder: per database its user tables, its system tables
// (virtual tables and their shadow tables) and its views, as the metadata provider lists them
// under the filter. A database whose objects cannot be read shows the reason at its node.
// Objects are dragged onto the diagram or double-clicked to add a box.

#include "querybuilder/QBProviders.h"

#include <QIcon>
#include <QStandardItemModel>
#include <QTreeView>
#include <QWidget>

class QLineEdit;

class TQBMetadataModel : public QStandardItemModel {
    Q_OBJECT

public:
    enum TRole { DatabaseRole = Qt::UserRole + 1, NameRole, NodeRole };
    enum TNode { ndDatabase, ndGroup, ndObject, ndError };

    using QStandardItemModel::QStandardItemModel;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& Indexes) const override;
    // The object a node shows; empty for other nodes.
    static TObjectName ObjectOf(const QModelIndex& Index);
};

class TQBMetadataTree : public QWidget {
    Q_OBJECT

public:
    explicit TQBMetadataTree(QWidget* Parent = nullptr);

    QTreeView* View() const { return FView; }
    TQBMetadataModel* Model() const { return FModel; }
    QLineEdit* FilterEdit() const { return FFilter; }
    QString Filter() const;

    // Every database of the provider, the default one first.
    void Load(TQBMetadataProvider* Provider);
    void ClearTree();
    // The pictures of the table and view nodes (system tables are tables); none at first.
    void SetIcons(const QIcon& Table, const QIcon& View);
    QModelIndex FindObject(const TObjectName& Name) const;

Q_SIGNALS:
    void ObjectActivated(const TObjectName& Name);
    void FilterEdited(const QString& Filter);

private:
    QLineEdit* FFilter;
    QTreeView* FView;
    TQBMetadataModel* FModel;
    QIcon FTableIcon;
    QIcon FViewIcon;
};
