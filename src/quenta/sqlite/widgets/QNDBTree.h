#pragma once

// The schema tree of the main window's database pane: one root per open database alias, under
// it the tables and views of that database's schema model, with an image by kind and status
// and, when asked, each object's row count counted on the connection's worker pool.
//
// A node keeps the object it shows and that object's name; its text is made from them and is
// never read back.

#include "quenta/core/QNMetadata.h"
#include "quenta/sqlite/QNQueryQueue.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMimeData>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTreeView>

#include <functional>
#include <memory>
#include <vector>

enum TTreeNodeType { ntUnknown, ntDatabase, ntTable, ntView, ntVirtualTable, ntShadowTable };

// Counts the rows of one table or view for the tree.
class TRecordCountTask : public TQueryTask {
public:
    TRecordCountTask(const QString& AliasName, const QString& ObjectName, TNotifyEvent OnTerminate);

    const QString& AliasName() const { return FAliasName; }
    const QString& ObjectName() const { return FObjectName; }

private:
    QString FAliasName;
    QString FObjectName;
};

// One node of the tree. Root nodes hold their database's model; child nodes a table or view
// info of it, the object's name and its last known row count.
struct TDBTreeNode {
    TDBTreeNode* Parent = nullptr;
    std::vector<std::unique_ptr<TDBTreeNode>> Children;
    // Roots: the first child of each object name (case-folded), so that a finished record
    // count finds its node at once among thousands.
    QHash<QString, TDBTreeNode*> ChildByName;
    // Roots: whether two children share a name; only then does a removal look for the next.
    bool NameClash = false;
    QPointer<TQNMetadata> Metadata; // roots
    QString AliasName;              // roots: the alias when the root was added
    TMetadataBaseItem* Item = nullptr;
    QString ObjectName;
    TTreeNodeType NodeType = ntUnknown;
    QString RecordCount; // empty while unknown
    int ImageIndex = -1;

    int Row() const;
};

// The objects dragged out of the tree: (alias, object name) pairs, and the tree they come from.
class TDBTreeMimeData : public QMimeData {
public:
    static QString MimeType() { return QStringLiteral("application/x-tavrel-schema-objects"); }

    QPointer<QWidget> SourceTree;
    QList<QPair<QString, QString>> Objects;
};

// What the tree's refresh compares of one child: the object it shows and the name the node was
// made for (never its text).
struct TDBTreeEntry {
    TMetadataBaseItem* Item = nullptr;
    const QString* Name = nullptr;
};

// One step that brings a root's children in line with the objects its model holds. Rows are
// those of the list as edited by the steps before.
struct TDBTreeEdit {
    enum TKind { Remove, Insert, Move };
    TKind Kind = Remove;
    int Row = 0;   // Remove, Insert: the first row; Move: the row the child moves to
    int Count = 0; // Remove, Insert: how many rows
    int From = 0;  // Insert: the first wanted entry inserted; Move: the row it comes from (> Row)
    bool operator==(const TDBTreeEdit&) const = default;
};

// The steps that turn Current into Wanted while keeping every child whose object and name are
// still wanted (with its selection, expansion and count): a child of an object that is gone or
// renamed goes, a kept child out of place moves up, new objects get new children, consecutive
// ones in one step. After one change among thousands of objects only the stretch between the
// unchanged start and end is looked at. Each wanted object is shown once: of two children of one
// object, one is kept.
std::vector<TDBTreeEdit> DiffTreeChildren(const std::vector<TDBTreeEntry>& Current,
                                          const std::vector<TDBTreeEntry>& Wanted);

class TDBTreeModel;

// A node's data object: the metadata of a root, the table or view info of a child; both
// empty for no node.
struct TNodeMetaInfo {
    TQNMetadata* Metadata = nullptr;
    TMetadataBaseItem* Item = nullptr;
    bool IsEmpty() const { return Metadata == nullptr && Item == nullptr; }
};

class TQNDBTree : public QTreeView {
public:
    using TNotifyEvent = std::function<void(TQNDBTree* Sender)>;
    // A drop on the tree: the source widget (the tree itself for a drag inside it, else
    // whatever the platform reports), the node under the drop point and the dropped data.
    using TDragDropEvent = std::function<void(TQNDBTree* Sender, QObject* Source,
                                              const QModelIndex& Target, const QMimeData* Data)>;
    // Whether a drag over a node may drop there (without a handler every drag of schema
    // objects may).
    using TDragOverEvent = std::function<bool(TQNDBTree* Sender, QObject* Source,
                                              const QModelIndex& Target, const QMimeData* Data)>;

    explicit TQNDBTree(QWidget* AOwner = nullptr);
    ~TQNDBTree() override;

    void AddDatabase(TQNDatabase* Database, TQNMetadata* Metadata);
    void DeleteDatabase(const QString& AliasName);
    // Brings the children of the alias's root in line with its model, keeping the nodes (with
    // their selection, expansion and counts) of objects that are still there. Raises "Could not
    // connect to database <alias>" when the database is not connected.
    void RefreshDatabase(const QString& AliasName);

    QModelIndex FindNodeByAliasName(const QString& AliasName) const;
    QModelIndex FindNode(const QString& AliasName, const QString& ObjectName) const;
    void SelectDatabase(const QString& AliasName);
    bool SelectObject(const QString& AliasName, const QString& ObjectName);
    bool GetExpanded(const QString& AliasName) const;
    void SetExpanded(const QString& AliasName, bool Value);

    // The table or view info of a child node (none for a root or no node).
    TNodeMetaInfo GetNodeMetaInfo(const QModelIndex& Node) const;
    // The model of the root above (or at) the node.
    TQNMetadata* GetNodeMetadata(const QModelIndex& Node) const;
    QString GetNodeAlias(const QModelIndex& Node) const;
    // The alias for a root, the object's name for a child.
    QString GetItemName(const QModelIndex& Node) const;
    TTreeNodeType GetNodeType(const QModelIndex& Node) const;
    // The text shown: the alias, or the object's name with " (n)" once a count is known.
    QString GetNodeText(const QModelIndex& Node) const;
    int GetImageIndex(const QModelIndex& Node) const;

    QModelIndex GetCurrentNode() const { return currentIndex(); }
    TNodeMetaInfo GetCurrentItem() const { return GetNodeMetaInfo(currentIndex()); }
    QString GetCurrentItemName() const { return GetItemName(currentIndex()); }
    TQNMetadata* GetCurrentMetadata() const { return GetNodeMetadata(currentIndex()); }
    TTreeNodeType GetCurrentNodeType() const { return GetNodeType(currentIndex()); }
    // Every selected node, in tree order.
    QModelIndexList GetSelectedNodes() const;
    // Moves whenever a node is made current (by a call, the user or a new database), also when
    // a select call names the node that is current already: an equal value means that
    // nothing has chosen the current node since.
    quint64 CurrentMoves() const { return FCurrentMoves; }
    // The node the last SelectDatabase or SelectObject made current; invalid when none did, or
    // when that node is gone.
    QModelIndex LastSelected() const { return FLastSelected; }

    bool ShowRecordCounts() const { return FShowRecordCounts; }
    // A change rebuilds every child at the next refresh.
    void SetShowRecordCounts(bool Value);
    bool ShowShadowTables() const { return FShowShadowTables; }
    void SetShowShadowTables(bool Value) { FShowShadowTables = Value; }
    // Queues a count of the object on its database's pool (when counts are shown).
    void UpdateRecordCount(TQNMetadata* Metadata, const QString& ObjectName);
    void UpdateRecordCounts();
    qint64 RecordCountUpdates() const { return FRecordCountUpdates; }

    // The image list the indexes below point into.
    void SetImages(const QList<QIcon>& Images);
    int ImageIndexDbConnected = -1;
    int ImageIndexDbDisconnected = -1;
    int ImageIndexDbUnavailable = -1;
    int ImageIndexDbError = -1;
    int ImageIndexTable = -1;
    int ImageIndexView = -1;
    int ImageIndexVirtualTable = -1;
    int ImageIndexShadowTable = -1;

    // Local files dropped on the tree (a text/uri-list drop from a file manager), in the
    // order given; without a handler the tree takes no files.
    using TDropFilesEvent = std::function<void(TQNDBTree* Sender, const QStringList& FileNames)>;

    TNotifyEvent OnChange;
    TDragDropEvent OnDragDrop;
    TDropFilesEvent OnDropFiles;
    TDragOverEvent OnDragOver;

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void RecordCountTerminate(TThreadTask* Sender);
    void SetImageIndex(TDBTreeNode* Node);
    // The image of a table or view node of that kind (-1 for other kinds).
    int ObjectImageIndex(TTreeNodeType Type) const;
    // Gives the node at the row that kind, with its image.
    void Retype(TDBTreeNode* Node, TTreeNodeType Type, int Row);
    TDBTreeNode* NodeOf(const QModelIndex& Node) const;
    bool AcceptsDrag(QDropEvent* event) const;
    bool AcceptsFiles(QDropEvent* event) const;

    TDBTreeModel* FModel;
    bool FShowRecordCounts = false;
    bool FShowShadowTables = false;
    qint64 FRecordCountUpdates = 0;
    quint64 FCurrentMoves = 0;
    QPersistentModelIndex FLastSelected;
    bool FNeedFullRefresh = true;
    // RefreshDatabase's lists of the children and of the objects they must show.
    std::vector<TDBTreeEntry> FCurrentEntries;
    std::vector<TDBTreeEntry> FWantedEntries;
    std::vector<TTreeNodeType> FWantedTypes;

    friend class TDBTreeModel;
};
