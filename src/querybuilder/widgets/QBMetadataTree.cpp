/*
 * Shows the tables and views reported by a metadata provider as a tree of databases, then kind
 * groups, then objects, and lets the user drag objects out or double-click them. Load rebuilds the
 * whole model from the provider using the current filter text, and puts an error row under any
 * database whose objects fail to load. Object rows carry their database and raw name in custom
 * roles. ObjectOf reads those roles back, and mimeData packs them with QBMime so the diagram view
 * can decode the drop. FindObject searches by the same roles.
 */
#include "querybuilder/widgets/QBMetadataTree.h"

#include "querybuilder/widgets/QBDiagram.h"

#include <QLineEdit>
#include <QVBoxLayout>

QStringList TQBMetadataModel::mimeTypes() const {
    return {QBMime::ObjectsType()};
}

// Rows in the selection that are not objects are ignored, and if none remain no drag data is
// produced.
QMimeData* TQBMetadataModel::mimeData(const QModelIndexList& Indexes) const {
    QList<TObjectName> objects;
    for (const QModelIndex& index : Indexes) {
        const TObjectName object = ObjectOf(index);
        if (!object.IsEmpty())
            objects << object;
    }
    return objects.isEmpty() ? nullptr : QBMime::Encode(objects);
}

TObjectName TQBMetadataModel::ObjectOf(const QModelIndex& Index) {
    // Only object rows give a name, while database, group and error rows give an empty one.
    if (Index.data(NodeRole).toInt() != ndObject)
        return TObjectName();
    return TObjectName(Index.data(DatabaseRole).toString(), Index.data(NameRole).toString());
}

TQBMetadataTree::TQBMetadataTree(QWidget* Parent)
    : QWidget(Parent), FFilter(new QLineEdit(this)), FView(new QTreeView(this)),
      FModel(new TQBMetadataModel(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FFilter->setPlaceholderText(tr("Filter"));
    FFilter->setClearButtonEnabled(true);
    layout->addWidget(FFilter);
    layout->addWidget(FView);
    FView->setModel(FModel);
    FView->setHeaderHidden(true);
    FView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FView->setDragEnabled(true);
    // The tree is only a drag source and never accepts drops.
    FView->setDragDropMode(QAbstractItemView::DragOnly);
    connect(FView, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        const TObjectName object = TQBMetadataModel::ObjectOf(index);
        if (!object.IsEmpty())
            Q_EMIT ObjectActivated(object);
    });
    // textEdited fires for user typing only, not for setText calls.
    connect(FFilter, &QLineEdit::textEdited, this, &TQBMetadataTree::FilterEdited);
}

QString TQBMetadataTree::Filter() const {
    // Surrounding spaces are trimmed, so a filter of only spaces is passed on as empty.
    return FFilter->text().trimmed();
}

void TQBMetadataTree::SetIcons(const QIcon& Table, const QIcon& View) {
    // The icons apply to rows created by later Load calls, and rows already shown keep the icons
    // they have.
    FTableIcon = Table;
    FViewIcon = View;
}

void TQBMetadataTree::ClearTree() {
    FModel->clear();
}

void TQBMetadataTree::Load(TQBMetadataProvider* Provider) {
    FModel->clear();
    const QStringList databases = Provider->GetDatabases();
    // The default database when the provider names none.
    const QStringList names = databases.isEmpty() ? QStringList{QString()} : databases;
    for (int i = 0; i < names.size(); ++i) {
        // An empty database name is shown as (default).
        auto* node = new QStandardItem(names[i].isEmpty() ? tr("(default)") : names[i]);
        node->setData(TQBMetadataModel::ndDatabase, TQBMetadataModel::NodeRole);
        // Database, group and error rows cannot be dragged; only object rows can.
        node->setDragEnabled(false);
        FModel->appendRow(node);
        QList<TQBMetadataObject> objects;
        QString error;
        // The first entry is loaded with an empty database name, and every other entry with its
        // own name.
        if (!Provider->LoadMetadataObjects(i == 0 ? QString() : names[i], Filter(), objects,
                                           error)) {
            auto* message = new QStandardItem(error);
            message->setData(TQBMetadataModel::ndError, TQBMetadataModel::NodeRole);
            message->setForeground(Qt::red);
            message->setToolTip(error);
            message->setDragEnabled(false);
            node->appendRow(message);
            // The error appears both in a red child row and in the database row's tooltip, and the
            // loop then moves on to the next database.
            node->setToolTip(error);
            continue;
        }
        const struct {
            TQBObjectKind kind;
            QString caption;
        } groups[] = {{TQBObjectKind::UserTable, tr("Tables")},
                      {TQBObjectKind::SystemTable, tr("System Tables")},
                      {TQBObjectKind::View, tr("Views")}};
        // Groups come in a fixed order: tables, system tables, views. A group row is created only
        // when its first object is found, so a kind with no objects leaves no node.
        for (const auto& group : groups) {
            QStandardItem* groupNode = nullptr;
            for (const TQBMetadataObject& object : objects) {
                if (object.Kind != group.kind)
                    continue;
                if (!groupNode) {
                    groupNode = new QStandardItem(group.caption);
                    groupNode->setData(TQBMetadataModel::ndGroup, TQBMetadataModel::NodeRole);
                    groupNode->setDragEnabled(false);
                    node->appendRow(groupNode);
                }
                auto* item = new QStandardItem(object.Name.Name);
                item->setData(TQBMetadataModel::ndObject, TQBMetadataModel::NodeRole);
                item->setData(object.Name.Database, TQBMetadataModel::DatabaseRole);
                item->setData(object.Name.Name, TQBMetadataModel::NameRole);
                item->setDragEnabled(true);
                // Views get the view icon, and every other kind gets the table icon.
                item->setIcon(object.Kind == TQBObjectKind::View ? FViewIcon : FTableIcon);
                groupNode->appendRow(item);
            }
        }
    }
    // Database and group rows are expanded, so the objects are visible.
    FView->expandToDepth(1);
}

QModelIndex TQBMetadataTree::FindObject(const TObjectName& Name) const {
    // The name is matched across the whole tree with no limit on hits. The first match whose
    // database equals Name.Database, ignoring case, is returned, and an invalid index means not
    // found.
    const QModelIndexList found =
        FModel->match(FModel->index(0, 0), TQBMetadataModel::NameRole, Name.Name, -1,
                      Qt::MatchExactly | Qt::MatchRecursive);
    for (const QModelIndex& index : found)
        if (index.data(TQBMetadataModel::DatabaseRole)
                .toString()
                .compare(Name.Database, Qt::CaseInsensitive) == 0)
            return index;
    return QModelIndex();
}
