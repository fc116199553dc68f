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

std::vector<TDBTreeEdit> DiffTreeChildren(const std::vector<TDBTreeEntry>& Current,
                                          const std::vector<TDBTreeEntry>& Wanted) {
    const auto same = [](const TDBTreeEntry& a, const TDBTreeEntry& b) {
        return a.Item == b.Item && SameString(*a.Name, *b.Name);
    };
    const int children = int(Current.size());
    const int wanted = int(Wanted.size());
    // The children that already show the objects at the start and at the end stay as they
    // are: after one change to a schema of thousands of objects, only the stretch between them
    // is compared below.
    int head = 0;
    while (head < children && head < wanted && same(Current[size_t(head)], Wanted[size_t(head)]))
        ++head;
    int tail = 0;
    while (tail < children - head && tail < wanted - head &&
           same(Current[size_t(children - 1 - tail)], Wanted[size_t(wanted - 1 - tail)]))
        ++tail;
    const int wantedEnd = wanted - tail;

    std::vector<TDBTreeEdit> edits;
    // The children of the stretch as the edits leave them: indexes into Current, -1 for a
    // new child. Row r of the stretch is row head + r of the list.
    std::vector<int> stretch;
    stretch.reserve(size_t(children - tail - head));
    for (int i = head; i < children - tail; ++i)
        stretch.push_back(i);

    QHash<const TMetadataBaseItem*, int> byItem; // the wanted entry of each object
    byItem.reserve(wantedEnd - head);
    for (int w = head; w < wantedEnd; ++w)
        byItem.insert(Wanted[size_t(w)].Item, w);
    // One child per object at most: walking from the last, the first child met is kept.
    std::vector<char> keep(size_t(children), 0);
    QSet<const TMetadataBaseItem*> keptItems;
    const auto wantedChild = [&](int c) {
        const TDBTreeEntry& child = Current[size_t(c)];
        const auto w = byItem.constFind(child.Item);
        return w != byItem.cend() && SameString(*Wanted[size_t(*w)].Name, *child.Name) &&
               !keptItems.contains(child.Item);
    };
    for (int i = int(stretch.size()) - 1; i >= 0;) {
        if (wantedChild(stretch[size_t(i)])) {
            keep[size_t(stretch[size_t(i)])] = 1;
            keptItems.insert(Current[size_t(stretch[size_t(i)])].Item);
            --i;
            continue;
        }
        // Runs of unwanted children go at once.
        int first = i;
        while (first > 0 && !wantedChild(stretch[size_t(first - 1)]))
            --first;
        edits.push_back({TDBTreeEdit::Remove, head + first, i - first + 1, 0});
        stretch.erase(stretch.begin() + first, stretch.begin() + i + 1);
        i = first - 1;
    }

    // Walk the wanted objects: a kept child out of place moves up, new objects get new
    // children (consecutive ones inserted together).
    int row = 0;
    int pendingFrom = 0, pendingCount = 0;
    const auto insertPending = [&] {
        if (pendingCount == 0)
            return;
        edits.push_back({TDBTreeEdit::Insert, head + row, pendingCount, pendingFrom});
        stretch.insert(stretch.begin() + row, size_t(pendingCount), -1);
        row += pendingCount;
        pendingCount = 0;
    };
    for (int w = head; w < wantedEnd; ++w) {
        // The kept child of this object, at `row` or later (never earlier: those are placed).
        int found = -1;
        for (int j = row; j < int(stretch.size()); ++j) {
            const int c = stretch[size_t(j)];
            if (c >= 0 && keep[size_t(c)] && Current[size_t(c)].Item == Wanted[size_t(w)].Item) {
                found = j;
                break;
            }
        }
        if (found < 0) {
            if (pendingCount == 0)
                pendingFrom = w;
            ++pendingCount;
            continue;
        }
        found += pendingCount;
        insertPending();
        if (found != row) {
            edits.push_back({TDBTreeEdit::Move, head + row, 0, head + found});
            std::rotate(stretch.begin() + row, stretch.begin() + found,
                        stretch.begin() + found + 1);
        }
        ++row;
    }
    insertPending();
    // Anything in the stretch after its last wanted object is a leftover.
    if (row < int(stretch.size()))
        edits.push_back({TDBTreeEdit::Remove, head + row, int(stretch.size()) - row, 0});
    return edits;
}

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
    // for), then views. Names are the infos' own: nothing is copied for the thousands of
    // objects a change leaves alone, and the lists keep their room from one refresh to the
    // next.
    std::vector<TDBTreeEntry>& wanted = FWantedEntries;
    std::vector<TTreeNodeType>& types = FWantedTypes;
    std::vector<TDBTreeEntry>& current = FCurrentEntries;
    wanted.clear();
    types.clear();
    current.clear();
    const int tables = metadata->TableCount();
    const int views = metadata->ViewCount();
    for (int i = 0; i < tables; ++i) {
        TBaseTableInfo* table = metadata->Tables(i);
        const TTreeNodeType type = TableNodeType(table);
        if (type == ntShadowTable && !FShowShadowTables)
            continue;
        wanted.push_back({table, &table->TableName()});
        types.push_back(type);
    }
    for (int i = 0; i < views; ++i) {
        TBaseViewInfo* view = metadata->Views(i);
        wanted.push_back({view, &view->ViewName()});
        types.push_back(ntView);
    }
    // A node that shows its object takes the object's kind, and the image of that kind (a
    // table that became virtual or shadow, or new images; the check is inline: it runs for
    // every node).
    const int images[] = {ObjectImageIndex(ntUnknown),      ObjectImageIndex(ntDatabase),
                          ObjectImageIndex(ntTable),        ObjectImageIndex(ntView),
                          ObjectImageIndex(ntVirtualTable), ObjectImageIndex(ntShadowTable)};
    const auto place = [&](int row, int w) {
        TDBTreeNode* node = root->Children[size_t(row)].get();
        const TTreeNodeType type = types[size_t(w)];
        if (node->NodeType != type || node->ImageIndex != images[type])
            Retype(node, type, row);
    };
    // The children alike at both ends are placed as they are passed (after one change among
    // thousands of objects each is looked at once); the diff works on the stretch between.
    const auto shows = [&](int row, int w) {
        const TDBTreeNode* node = root->Children[size_t(row)].get();
        return node->Item == wanted[size_t(w)].Item &&
               SameString(node->ObjectName, *wanted[size_t(w)].Name);
    };
    const int children = int(root->Children.size());
    const int count = int(wanted.size());
    int head = 0;
    while (head < children && head < count && shows(head, head)) {
        place(head, head);
        ++head;
    }
    int tail = 0;
    while (tail < children - head && tail < count - head &&
           shows(children - 1 - tail, count - 1 - tail)) {
        place(children - 1 - tail, count - 1 - tail);
        ++tail;
    }
    for (int row = head; row < children - tail; ++row)
        current.push_back(
            {root->Children[size_t(row)]->Item, &root->Children[size_t(row)]->ObjectName});
    const std::vector<TDBTreeEntry> middle(wanted.begin() + head, wanted.end() - tail);

    // The entries of `current` point into the children: the edits are worked out before any
    // is made. Their rows and wanted entries count from the stretch's start.
    const std::vector<TDBTreeEdit> edits = DiffTreeChildren(current, middle);
    for (const TDBTreeEdit& edit : edits) {
        switch (edit.Kind) {
        case TDBTreeEdit::Remove:
            FModel->RemoveChildren(root, head + edit.Row, head + edit.Row + edit.Count - 1);
            break;
        case TDBTreeEdit::Insert: {
            std::vector<std::unique_ptr<TDBTreeNode>> nodes;
            nodes.reserve(size_t(edit.Count));
            for (int w = head + edit.From; w < head + edit.From + edit.Count; ++w) {
                auto node = std::make_unique<TDBTreeNode>();
                node->Item = wanted[size_t(w)].Item;
                node->ObjectName = *wanted[size_t(w)].Name;
                node->NodeType = types[size_t(w)];
                SetImageIndex(node.get());
                nodes.push_back(std::move(node));
            }
            FModel->InsertChildren(root, head + edit.Row, nodes);
            break;
        }
        case TDBTreeEdit::Move:
            FModel->MoveChild(root, head + edit.From, head + edit.Row);
            break;
        }
    }
    // The stretch's child k now shows its wanted object k.
    for (int k = 0; k < int(middle.size()); ++k)
        place(head + k, head + k);
    // No entry outlives the names it points to.
    current.clear();
    wanted.clear();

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
