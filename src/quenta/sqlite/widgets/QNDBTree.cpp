#include "quenta/sqlite/widgets/QNDBTree.h"

#include "platform/db/Exceptions.h"
#include "platform/text/SameString.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHash>
#include <QHeaderView>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <typeinfo>

// --- TRecordCountTask --------------------------------------------------------------------

TRecordCountTask::TRecordCountTask(const QString& AliasName, const QString& ObjectName,
                                   TNotifyEvent OnTerminate)
    : TQueryTask(QStringLiteral("select count(*) from ") +
                     TObjectName::FromText(ObjectName).Quoted(),
                 std::move(OnTerminate)),
      FAliasName(AliasName), FObjectName(ObjectName) {}

// --- nodes -------------------------------------------------------------------------------

int TDBTreeNode::Row() const {
    if (!Parent)
        return -1;
    const auto& siblings = Parent->Children;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this)
            return int(i);
    return -1;
}

namespace {

// The kind of a table node: the SQLite model knows virtual and shadow tables; any other
// model's tables are plain.
TTreeNodeType TableNodeType(TBaseTableInfo* Table) {
    // The tables of an SQLite model are all of one class: checking that exact class first
    // spares a cast through the hierarchy for each of thousands of tables.
    const auto* table = typeid(*Table) == typeid(TSQLiteTableInfo)
                            ? static_cast<const TSQLiteTableInfo*>(Table)
                            : dynamic_cast<const TSQLiteTableInfo*>(Table);
    if (table) {
        if (table->IsVirtual())
            return ntVirtualTable;
        if (table->IsShadow())
            return ntShadowTable;
    }
    return ntTable;
}

} // namespace

// --- the item model ------------------------------------------------------------------------

// The roots live in an invisible top node; every index points at its node.
class TDBTreeModel : public QAbstractItemModel {
public:
    explicit TDBTreeModel(TQNDBTree* Tree) : QAbstractItemModel(Tree), FTree(Tree) {}

    TDBTreeNode* NodeOf(const QModelIndex& index) const {
        return index.isValid() ? static_cast<TDBTreeNode*>(index.internalPointer()) : nullptr;
    }
    QModelIndex IndexOf(TDBTreeNode* node) const {
        if (!node || node == &FTop)
            return {};
        return createIndex(node->Row(), 0, node);
    }
    TDBTreeNode* Top() { return &FTop; }
    const TDBTreeNode* Top() const { return &FTop; }

    QModelIndex index(int row, int column, const QModelIndex& parent) const override {
        const TDBTreeNode* p = parent.isValid() ? NodeOf(parent) : &FTop;
        if (column != 0 || row < 0 || row >= int(p->Children.size()))
            return {};
        return createIndex(row, 0, p->Children[row].get());
    }
    QModelIndex parent(const QModelIndex& child) const override {
        TDBTreeNode* node = NodeOf(child);
        if (!node || node->Parent == &FTop)
            return {};
        return IndexOf(node->Parent);
    }
    int rowCount(const QModelIndex& parent) const override {
        if (parent.column() > 0)
            return 0;
        const TDBTreeNode* p = parent.isValid() ? NodeOf(parent) : &FTop;
        return int(p->Children.size());
    }
    int columnCount(const QModelIndex&) const override { return 1; }

    QVariant data(const QModelIndex& index, int role) const override {
        TDBTreeNode* node = NodeOf(index);
        if (!node)
            return {};
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return Text(node);
        case Qt::DecorationRole:
            if (node->ImageIndex >= 0 && node->ImageIndex < FImages.size())
                return FImages[node->ImageIndex];
            return {};
        default:
            return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid())
            return Qt::ItemIsDropEnabled;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
        const TDBTreeNode* node = NodeOf(index);
        if (node->Parent == &FTop)
            return f;
        // Objects are leaves: saying so spares the view a look for children of every row each
        // time it lays out thousands of them.
        f |= Qt::ItemNeverHasChildren;
        // Tables and views can be copied to another database by dragging them.
        if (node->NodeType == ntTable || node->NodeType == ntView)
            f |= Qt::ItemIsDragEnabled;
        return f;
    }
    QStringList mimeTypes() const override { return {TDBTreeMimeData::MimeType()}; }
    Qt::DropActions supportedDropActions() const override {
        return Qt::CopyAction | Qt::MoveAction;
    }
    QMimeData* mimeData(const QModelIndexList& indexes) const override {
        auto* data = new TDBTreeMimeData;
        data->SourceTree = FTree;
        QStringList lines;
        for (const QModelIndex& index : indexes) {
            TDBTreeNode* node = NodeOf(index);
            if (!node || node->Parent == &FTop)
                continue;
            const QString alias = RootAlias(node->Parent);
            data->Objects.append({alias, node->ObjectName});
            lines << alias + QLatin1Char('\t') + node->ObjectName;
        }
        data->setData(TDBTreeMimeData::MimeType(), lines.join(QLatin1Char('\n')).toUtf8());
        data->setText(lines.join(QLatin1Char('\n')));
        return data;
    }
    // The tree handles drops itself (through its drag-drop event); the model never moves rows.
    bool dropMimeData(const QMimeData*, Qt::DropAction, int, int, const QModelIndex&) override {
        return false;
    }

    QString Text(const TDBTreeNode* node) const {
        if (node->Parent == &FTop)
            return RootAlias(node);
        if (FTree->FShowRecordCounts && !node->RecordCount.isEmpty())
            return node->ObjectName + QStringLiteral(" (") + node->RecordCount + QLatin1Char(')');
        return node->ObjectName;
    }
    static QString RootAlias(const TDBTreeNode* root) {
        return root->Metadata ? root->Metadata->GetAliasName() : root->AliasName;
    }

    void NodeChanged(TDBTreeNode* node) {
        const QModelIndex index = IndexOf(node);
        Q_EMIT dataChanged(index, index);
    }
    // The same for a node whose row is known.
    void NodeChanged(TDBTreeNode* node, int row) {
        const QModelIndex index = createIndex(row, 0, node);
        Q_EMIT dataChanged(index, index);
    }

    void AppendRoot(std::unique_ptr<TDBTreeNode> node) {
        const int row = int(FTop.Children.size());
        beginInsertRows({}, row, row);
        node->Parent = &FTop;
        FTop.Children.push_back(std::move(node));
        endInsertRows();
    }
    void RemoveChildren(TDBTreeNode* parent, int first, int last) {
        beginRemoveRows(IndexOf(parent), first, last);
        bool unindexed = false;
        for (int i = first; i <= last; ++i) {
            const QString key = NameKey(parent->Children[i]->ObjectName);
            if (parent->ChildByName.value(key) == parent->Children[i].get()) {
                parent->ChildByName.remove(key);
                unindexed = true;
            }
        }
        parent->Children.erase(parent->Children.begin() + first,
                               parent->Children.begin() + last + 1);
        // A later child of the same name may now be the first (only ever when names clash).
        if (unindexed && parent->NameClash)
            Reindex(parent);
        endRemoveRows();
    }
    void InsertChildren(TDBTreeNode* parent, int row,
                        std::vector<std::unique_ptr<TDBTreeNode>>& nodes) {
        if (nodes.empty())
            return;
        beginInsertRows(IndexOf(parent), row, row + int(nodes.size()) - 1);
        for (auto& node : nodes)
            node->Parent = parent;
        parent->Children.insert(parent->Children.begin() + row,
                                std::make_move_iterator(nodes.begin()),
                                std::make_move_iterator(nodes.end()));
        bool clash = false;
        for (int i = row; i < row + int(nodes.size()); ++i) {
            TDBTreeNode* node = parent->Children[i].get();
            const QString key = NameKey(node->ObjectName);
            if (parent->ChildByName.contains(key))
                clash = true;
            else
                parent->ChildByName.insert(key, node);
        }
        if (clash) // two children of one name: the first in order is the one found
            Reindex(parent);
        endInsertRows();
        nodes.clear();
    }
    // Names fold as the engine folds them: ASCII letters only.
    static QString NameKey(const QString& objectName) { return FoldAsciiCase(objectName); }
    // The first child of every name, walking the children in order.
    static void Reindex(TDBTreeNode* parent) {
        parent->ChildByName.clear();
        parent->ChildByName.reserve(qsizetype(parent->Children.size()));
        parent->NameClash = false;
        for (const auto& child : parent->Children) {
            const QString key = NameKey(child->ObjectName);
            if (parent->ChildByName.contains(key))
                parent->NameClash = true;
            else
                parent->ChildByName.insert(key, child.get());
        }
    }
    // Moves the child at row from to row to (to < from).
    void MoveChild(TDBTreeNode* parent, int from, int to) {
        const QModelIndex p = IndexOf(parent);
        beginMoveRows(p, from, from, p, to);
        auto node = std::move(parent->Children[from]);
        parent->Children.erase(parent->Children.begin() + from);
        TDBTreeNode* moved = node.get();
        parent->Children.insert(parent->Children.begin() + to, std::move(node));
        // Moved up, the node stays the first of its name unless another holds the name.
        if (parent->ChildByName.value(NameKey(moved->ObjectName)) != moved)
            Reindex(parent);
        endMoveRows();
    }

    void SetImages(const QList<QIcon>& images) {
        FImages = images;
        if (!FTop.Children.empty())
            Q_EMIT dataChanged(index(0, 0, {}), index(int(FTop.Children.size()) - 1, 0, {}));
    }

private:
    TQNDBTree* FTree;
    TDBTreeNode FTop;
    QList<QIcon> FImages;
};

// --- TQNDBTree -----------------------------------------------------------------------------

TQNDBTree::TQNDBTree(QWidget* AOwner) : QTreeView(AOwner), FModel(new TDBTreeModel(this)) {
    setModel(FModel);
    setHeaderHidden(true);
    setUniformRowHeights(true); // thousands of tables: rows of one height lay out quickly
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
}

TQNDBTree::~TQNDBTree() = default;

TDBTreeNode* TQNDBTree::NodeOf(const QModelIndex& Node) const {
    return Node.model() == FModel ? FModel->NodeOf(Node) : nullptr;
}

void TQNDBTree::SetImages(const QList<QIcon>& Images) {
    FModel->SetImages(Images);
}

void TQNDBTree::AddDatabase(TQNDatabase* Database, TQNMetadata* Metadata) {
    auto node = std::make_unique<TDBTreeNode>();
    node->Metadata = Metadata;
    node->AliasName = Metadata   ? Metadata->GetAliasName()
                      : Database ? Database->AliasName()
                                 : QString();
    node->NodeType = ntDatabase;
    TDBTreeNode* root = node.get();
    SetImageIndex(root);
    FModel->AppendRoot(std::move(node));
    setCurrentIndex(FModel->IndexOf(root));
}

void TQNDBTree::DeleteDatabase(const QString& AliasName) {
    const QModelIndex root = FindNodeByAliasName(AliasName);
    if (root.isValid())
        FModel->RemoveChildren(FModel->Top(), root.row(), root.row());
}

void TQNDBTree::RefreshDatabase(const QString& AliasName) {
    const QModelIndex rootIndex = FindNodeByAliasName(AliasName);
    TDBTreeNode* root = NodeOf(rootIndex);
    if (!root)
        return;
    // The root is expanded and shows its database's status however the refresh ends.
    struct Finally {
        TQNDBTree* tree;
        TDBTreeNode* root;
        ~Finally() {
            tree->expand(tree->FModel->IndexOf(root));
            tree->SetImageIndex(root);
            tree->FModel->NodeChanged(root);
        }
    } finally{this, root};

    if (FNeedFullRefresh) {
        if (!root->Children.empty())
            FModel->RemoveChildren(root, 0, int(root->Children.size()) - 1);
        FNeedFullRefresh = false;
    }
    TQNMetadata* metadata = root->Metadata;
    TQNDatabase* database = metadata ? metadata->Database() : nullptr;
    if (!database || !database->Connected())
        throw Exception(QStringLiteral("Could not connect to database ") + AliasName);

    // The objects the root must show, in model order: tables (shadow tables only when asked
    // for), then views; position p is the model's table p, then view p - tables. Names are the
    // infos' own: nothing is copied for the thousands of objects a change leaves alone.
    struct Wanted {
        TMetadataBaseItem* item; // none for a position the tree does not show
        const QString* name;
        TTreeNodeType type;
    };
    const int tables = metadata->TableCount();
    const int positions = tables + metadata->ViewCount();
    const auto objectAt = [&](int position) -> Wanted {
        if (position < tables) {
            TBaseTableInfo* table = metadata->Tables(position);
            const TTreeNodeType type = TableNodeType(table);
            if (type == ntShadowTable && !FShowShadowTables)
                return {nullptr, nullptr, type};
            return {table, &table->TableName(), type};
        }
        TBaseViewInfo* view = metadata->Views(position - tables);
        return {view, &view->ViewName(), ntView};
    };

    // A node that shows its object takes the object's kind, and the image of that kind (the
    // check is inline: it runs for every node).
    const int images[] = {ObjectImageIndex(ntUnknown),      ObjectImageIndex(ntDatabase),
                          ObjectImageIndex(ntTable),        ObjectImageIndex(ntView),
                          ObjectImageIndex(ntVirtualTable), ObjectImageIndex(ntShadowTable)};
    const auto place = [&](TDBTreeNode* node, TTreeNodeType type, int row) {
        if (node->NodeType != type || node->ImageIndex != images[type])
            Retype(node, type, row);
    };

    // The nodes that already show the objects at the start and at the end of the list stay as
    // they are: after one change to a schema of thousands of objects, only the stretch between
    // them is compared below, and nothing is gathered for the others.
    auto sameObject = [](const TDBTreeNode* node, const Wanted& w) {
        return node->Item == w.item && SameString(node->ObjectName, *w.name);
    };
    const int children = int(root->Children.size());
    int head = 0;  // children kept at the start
    int first = 0; // the position after the objects they show
    while (head < children && first < positions) {
        const Wanted w = objectAt(first);
        if (w.item) {
            TDBTreeNode* node = root->Children[size_t(head)].get();
            if (!sameObject(node, w))
                break;
            place(node, w.type, head);
            ++head;
        }
        ++first;
    }
    int tail = 0;         // children kept at the end
    int last = positions; // the position of the first object they show
    while (tail < children - head && last > first) {
        const Wanted w = objectAt(last - 1);
        if (w.item) {
            const int row = children - 1 - tail;
            TDBTreeNode* node = root->Children[size_t(row)].get();
            if (!sameObject(node, w))
                break;
            place(node, w.type, row);
            ++tail;
        }
        --last;
    }
    std::vector<Wanted> wanted;
    for (int position = first; position < last; ++position)
        if (const Wanted w = objectAt(position); w.item)
            wanted.push_back(w);
    const auto middle = wanted.cbegin();
    const auto middleEnd = wanted.cend();
    // The children of the stretch end where the kept tail begins.
    const auto stretchEnd = [&] { return int(root->Children.size()) - tail; };

    // Nodes of objects that are gone or renamed go (the name is the one the node was made
    // for, never read back from its text).
    QHash<TMetadataBaseItem*, const Wanted*> byItem;
    byItem.reserve(qsizetype(middleEnd - middle));
    for (auto w = middle; w != middleEnd; ++w)
        byItem.insert(w->item, &*w);
    // One node per object at most: walking from the last, the first node met is kept.
    QSet<TDBTreeNode*> keep;
    QSet<TMetadataBaseItem*> keptItems;
    auto wantedNode = [&](TDBTreeNode* node) {
        const Wanted* w = byItem.value(node->Item);
        return w && SameString(*w->name, node->ObjectName) && !keptItems.contains(node->Item);
    };
    for (int i = stretchEnd() - 1; i >= head;) {
        TDBTreeNode* node = root->Children[i].get();
        if (wantedNode(node)) {
            node->NodeType = byItem.value(node->Item)->type;
            keep.insert(node);
            keptItems.insert(node->Item);
            --i;
            continue;
        }
        // Remove runs of unwanted nodes at once.
        int first = i;
        while (first > head && !wantedNode(root->Children[first - 1].get()))
            --first;
        FModel->RemoveChildren(root, first, i);
        i = first - 1;
    }

    // Walk the wanted objects: a kept node out of place moves up, new objects get new nodes
    // (consecutive ones inserted together).
    std::vector<std::unique_ptr<TDBTreeNode>> pending;
    int row = head;
    for (auto it = middle; it != middleEnd; ++it) {
        const Wanted& w = *it;
        // The kept node of this object, at `row` or later (never earlier: those are placed).
        int found = -1;
        for (int j = row; j < stretchEnd(); ++j)
            if (root->Children[j]->Item == w.item && keep.contains(root->Children[j].get())) {
                found = j;
                break;
            }
        if (found < 0) {
            auto node = std::make_unique<TDBTreeNode>();
            node->Item = w.item;
            node->ObjectName = *w.name;
            node->NodeType = w.type;
            SetImageIndex(node.get());
            pending.push_back(std::move(node));
            continue;
        }
        if (!pending.empty()) {
            const int count = int(pending.size());
            FModel->InsertChildren(root, row, pending);
            row += count;
            found += count;
        }
        if (found != row)
            FModel->MoveChild(root, found, row);
        ++row;
    }
    if (!pending.empty()) {
        const int count = int(pending.size());
        FModel->InsertChildren(root, row, pending);
        row += count;
    }
    // Anything in the stretch after its last wanted object is a leftover.
    if (row < stretchEnd())
        FModel->RemoveChildren(root, row, stretchEnd() - 1);
    for (int i = head; i < stretchEnd(); ++i)
        place(root->Children[size_t(i)].get(), root->Children[size_t(i)]->NodeType, i);

    if (FShowRecordCounts)
        for (const auto& child : root->Children)
            UpdateRecordCount(metadata, child->ObjectName);
}

QModelIndex TQNDBTree::FindNodeByAliasName(const QString& AliasName) const {
    const TDBTreeNode* top = FModel->Top();
    for (const auto& root : top->Children)
        if (TDBTreeModel::RootAlias(root.get()) == AliasName)
            return FModel->IndexOf(root.get());
    return {};
}

QModelIndex TQNDBTree::FindNode(const QString& AliasName, const QString& ObjectName) const {
    const QModelIndex rootIndex = FindNodeByAliasName(AliasName);
    if (ObjectName.isEmpty() || !rootIndex.isValid())
        return rootIndex;
    TDBTreeNode* child =
        FModel->NodeOf(rootIndex)->ChildByName.value(TDBTreeModel::NameKey(ObjectName));
    return child ? FModel->IndexOf(child) : QModelIndex();
}

void TQNDBTree::SelectDatabase(const QString& AliasName) {
    const QModelIndex node = FindNodeByAliasName(AliasName);
    if (node.isValid()) {
        ++FCurrentMoves;
        FLastSelected = node;
        setCurrentIndex(node);
        scrollTo(node);
    }
}

bool TQNDBTree::SelectObject(const QString& AliasName, const QString& ObjectName) {
    const QModelIndex node = FindNode(AliasName, ObjectName);
    if (!node.isValid())
        return false;
    ++FCurrentMoves;
    FLastSelected = node;
    setCurrentIndex(node);
    scrollTo(node);
    return true;
}

bool TQNDBTree::GetExpanded(const QString& AliasName) const {
    const QModelIndex node = FindNodeByAliasName(AliasName);
    return node.isValid() && isExpanded(node);
}

void TQNDBTree::SetExpanded(const QString& AliasName, bool Value) {
    const QModelIndex node = FindNodeByAliasName(AliasName);
    if (node.isValid())
        setExpanded(node, Value);
}

TNodeMetaInfo TQNDBTree::GetNodeMetaInfo(const QModelIndex& Node) const {
    TDBTreeNode* node = NodeOf(Node);
    if (!node)
        return {};
    if (node->Parent == FModel->Top())
        return {node->Metadata.data(), nullptr};
    return {nullptr, node->Item};
}

TQNMetadata* TQNDBTree::GetNodeMetadata(const QModelIndex& Node) const {
    TDBTreeNode* node = NodeOf(Node);
    while (node && node->Parent != FModel->Top())
        node = node->Parent;
    return node ? node->Metadata.data() : nullptr;
}

QString TQNDBTree::GetNodeAlias(const QModelIndex& Node) const {
    TQNMetadata* metadata = GetNodeMetadata(Node);
    return metadata && metadata->Database() ? metadata->Database()->AliasName() : QString();
}

QString TQNDBTree::GetItemName(const QModelIndex& Node) const {
    TDBTreeNode* node = NodeOf(Node);
    if (!node)
        return {};
    if (node->Parent == FModel->Top())
        return TDBTreeModel::RootAlias(node);
    return node->ObjectName;
}

TTreeNodeType TQNDBTree::GetNodeType(const QModelIndex& Node) const {
    TDBTreeNode* node = NodeOf(Node);
    return node ? node->NodeType : ntUnknown;
}

QString TQNDBTree::GetNodeText(const QModelIndex& Node) const {
    TDBTreeNode* node = NodeOf(Node);
    return node ? FModel->Text(node) : QString();
}

int TQNDBTree::GetImageIndex(const QModelIndex& Node) const {
    TDBTreeNode* node = NodeOf(Node);
    return node ? node->ImageIndex : -1;
}

QModelIndexList TQNDBTree::GetSelectedNodes() const {
    QModelIndexList nodes = selectionModel()->selectedIndexes();
    auto key = [](const QModelIndex& index) {
        return index.parent().isValid() ? std::pair(index.parent().row(), index.row())
                                        : std::pair(index.row(), -1);
    };
    std::sort(nodes.begin(), nodes.end(),
              [&](const QModelIndex& a, const QModelIndex& b) { return key(a) < key(b); });
    return nodes;
}

void TQNDBTree::SetShowRecordCounts(bool Value) {
    if (Value == FShowRecordCounts)
        return;
    FShowRecordCounts = Value;
    FNeedFullRefresh = true;
}

void TQNDBTree::UpdateRecordCount(TQNMetadata* Metadata, const QString& ObjectName) {
    if (!FShowRecordCounts || !Metadata)
        return;
    ++FRecordCountUpdates;
    auto* runner = dynamic_cast<TAsyncTaskRunner*>(Metadata->Database());
    if (!runner)
        return;
    QPointer<TQNDBTree> self(this);
    runner->RunAsyncTask(std::make_unique<TRecordCountTask>(Metadata->GetAliasName(), ObjectName,
                                                            [self](TThreadTask* Sender) {
                                                                // The tree may be gone by now.
                                                                if (self)
                                                                    self->RecordCountTerminate(
                                                                        Sender);
                                                            }),
                         false);
}

void TQNDBTree::UpdateRecordCounts() {
    if (!FShowRecordCounts)
        return;
    for (const auto& root : FModel->Top()->Children)
        for (const auto& child : root->Children)
            UpdateRecordCount(root->Metadata, child->ObjectName);
}

void TQNDBTree::RecordCountTerminate(TThreadTask* Sender) {
    auto* task = static_cast<TRecordCountTask*>(Sender);
    TDBTreeNode* node = NodeOf(FindNode(task->AliasName(), task->ObjectName()));
    if (!node || node->Parent == FModel->Top())
        return; // the node is gone
    const Variant& result = task->Result();
    node->RecordCount = result.isNullOrUnassigned() ? QString() : result.toString();
    FModel->NodeChanged(node);
}

void TQNDBTree::Retype(TDBTreeNode* Node, TTreeNodeType Type, int Row) {
    Node->NodeType = Type;
    const int image = Node->ImageIndex;
    SetImageIndex(Node);
    if (Node->ImageIndex != image)
        FModel->NodeChanged(Node, Row);
}

int TQNDBTree::ObjectImageIndex(TTreeNodeType Type) const {
    switch (Type) {
    case ntTable:
        return ImageIndexTable;
    case ntView:
        return ImageIndexView;
    case ntVirtualTable:
        return ImageIndexVirtualTable;
    case ntShadowTable:
        return ImageIndexShadowTable;
    case ntDatabase:
    case ntUnknown:
        break;
    }
    return -1;
}

void TQNDBTree::SetImageIndex(TDBTreeNode* Node) {
    if (Node->NodeType != ntDatabase) {
        // An unknown node keeps its image.
        if (const int image = ObjectImageIndex(Node->NodeType); image >= 0)
            Node->ImageIndex = image;
        return;
    }
    const TDatabaseStatus status = Node->Metadata ? Node->Metadata->GetStatus() : dsUnavailable;
    switch (status) {
    case dsConnected:
        Node->ImageIndex = ImageIndexDbConnected;
        break;
    case dsDisconnected:
        Node->ImageIndex = ImageIndexDbDisconnected;
        break;
    case dsUnavailable:
        Node->ImageIndex = ImageIndexDbUnavailable;
        break;
    case dsAccessError:
        Node->ImageIndex = ImageIndexDbError;
        break;
    }
}

void TQNDBTree::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    ++FCurrentMoves;
    QTreeView::currentChanged(current, previous);
    if (OnChange)
        OnChange(this);
}

bool TQNDBTree::AcceptsDrag(QDropEvent* event) const {
    if (!event->mimeData()->hasFormat(TDBTreeMimeData::MimeType()))
        return false;
    if (!OnDragOver)
        return true;
    QObject* source = event->source();
    if (auto* data = dynamic_cast<const TDBTreeMimeData*>(event->mimeData()); data && !source)
        source = data->SourceTree;
    return OnDragOver(const_cast<TQNDBTree*>(this), source, indexAt(event->position().toPoint()),
                      event->mimeData());
}

bool TQNDBTree::AcceptsFiles(QDropEvent* event) const {
    if (!OnDropFiles || !event->mimeData()->hasUrls())
        return false;
    const QList<QUrl> urls = event->mimeData()->urls();
    return std::any_of(urls.cbegin(), urls.cend(),
                       [](const QUrl& url) { return url.isLocalFile(); });
}

void TQNDBTree::dragEnterEvent(QDragEnterEvent* event) {
    if (AcceptsDrag(event) || AcceptsFiles(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TQNDBTree::dragMoveEvent(QDragMoveEvent* event) {
    QTreeView::dragMoveEvent(event); // auto-scroll and the drop indicator
    if (AcceptsDrag(event) || AcceptsFiles(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TQNDBTree::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasFormat(TDBTreeMimeData::MimeType()) && AcceptsFiles(event)) {
        QStringList fileNames;
        for (const QUrl& url : event->mimeData()->urls())
            if (url.isLocalFile())
                fileNames << url.toLocalFile();
        event->acceptProposedAction();
        stopAutoScroll();
        OnDropFiles(this, fileNames);
        return;
    }
    const auto* data = dynamic_cast<const TDBTreeMimeData*>(event->mimeData());
    QObject* source = event->source();
    if (data && !source)
        source = data->SourceTree;
    const QModelIndex target = indexAt(event->position().toPoint());
    if (OnDragDrop)
        OnDragDrop(this, source, target, event->mimeData());
    event->acceptProposedAction();
    if (source == this && data && !data->Objects.isEmpty()) {
        // Back to the dragged object, whatever the handler focused meanwhile.
        const QModelIndex dragged =
            FindNode(data->Objects.first().first, data->Objects.first().second);
        if (dragged.isValid())
            setCurrentIndex(dragged);
        scrollTo(currentIndex());
    }
    stopAutoScroll();
}
