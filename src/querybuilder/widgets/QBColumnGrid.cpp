/*
 * Presents the items of one query part as table rows, with one column per item property and a
 * trailing empty row where typing an expression adds an item. Reads come from the part's items
 * and, for grouping, sorting and criteria, from the document. Every edit goes through the document
 * inside Edit, which turns a thrown Exception into the EditFailed signal. The row count is cached
 * and changes only on Reload or Detach. TQBSortTypeDelegate edits the sort type through a combo
 * box of the same names, and TQBColumnGrid turns vertical header drags into document item moves.
 */
#include "querybuilder/widgets/QBColumnGrid.h"

#include "platform/db/Exceptions.h"

#include <QComboBox>
#include <QHeaderView>

TQBColumnGridModel::TQBColumnGridModel(TQBQueryDocument* Document, TQBPart* Part, QObject* Parent)
    : QAbstractTableModel(Parent), FDocument(Document), FPart(Part),
      FRows(int(Part->Items.size()) + 1) {}

void TQBColumnGridModel::Reload() {
    beginResetModel();
    // Without a part there are no rows at all, not even the new-item row.
    FRows = FPart ? int(FPart->Items.size()) + 1 : 0;
    endResetModel();
}

void TQBColumnGridModel::Detach() {
    // After Detach every accessor sees a null part and reports nothing, so the model can outlive
    // its part.
    beginResetModel();
    FPart = nullptr;
    FRows = 0;
    endResetModel();
}

QStringList TQBColumnGridModel::SortTypeNames() {
    // A name's index is cast to TQBSortDirection in setData and a direction back to an index in
    // data, so this order must follow the enum's numeric values, with the empty name at 0.
    return {QString(), tr("Ascending"), tr("Descending")};
}

bool TQBColumnGridModel::SortsHere() const {
    // ORDER BY belongs to the query; its terms name the items of its first part.
    TQBQuery* query = FDocument && FPart ? FDocument->QueryOf(FPart) : nullptr;
    return query && &query->First() == FPart;
}

int TQBColumnGridModel::rowCount(const QModelIndex& Parent) const {
    // The count read at the last reload: an edit changes the items before the grid reloads.
    return Parent.isValid() || !FDocument || !FPart ? 0 : FRows;
}

int TQBColumnGridModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : colCount;
}

QVariant TQBColumnGridModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Role != Qt::DisplayRole)
        return QVariant();
    if (Orientation == Qt::Vertical && !FPart)
        return QVariant();
    if (Orientation == Qt::Vertical)
        return Section < int(FPart->Items.size()) ? QVariant(Section + 1)
                                                  : QVariant(QStringLiteral("*"));
    static const char* const names[] = {QT_TR_NOOP("Output"),     QT_TR_NOOP("Expression"),
                                        QT_TR_NOOP("Alias"),      QT_TR_NOOP("Sort Type"),
                                        QT_TR_NOOP("Sort Order"), QT_TR_NOOP("Grouping"),
                                        QT_TR_NOOP("Criteria")};
    // The names must stay in the order of the column constants.
    return Section >= 0 && Section < colCount ? tr(names[Section]) : QVariant();
}

Qt::ItemFlags TQBColumnGridModel::flags(const QModelIndex& Index) const {
    if (!Index.isValid() || !FPart)
        return Qt::NoItemFlags;
    // The new-item row accepts only an expression.
    const bool isNew = Index.row() >= int(FPart->Items.size());
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (isNew)
        return Index.column() == colExpression ? flags | Qt::ItemIsEditable : flags;
    // A "*" is no column to sort, group or filter by.
    const bool star = FPart->Items[Index.row()].Expression.IsStar();
    // A star's other cells are not enabled, only selectable.
    if (star && Index.column() != colOutput && Index.column() != colExpression)
        return Qt::ItemIsSelectable;
    switch (Index.column()) {
    case colOutput:
    case colGrouping:
        return flags | Qt::ItemIsUserCheckable;
    case colSortType:
    case colSortOrder:
        return SortsHere() ? flags | Qt::ItemIsEditable : Qt::ItemIsSelectable;
    default:
        return flags | Qt::ItemIsEditable;
    }
}

QVariant TQBColumnGridModel::data(const QModelIndex& Index, int Role) const {
    // The new-item row has no data, so its expression cell starts empty.
    if (!Index.isValid() || !FDocument || !FPart || Index.row() >= int(FPart->Items.size()))
        return QVariant();
    const TQBSelectItem& item = FPart->Items[Index.row()];
    if (Role == Qt::CheckStateRole) {
        if (Index.column() == colOutput)
            return item.Output ? Qt::Checked : Qt::Unchecked;
        if (Index.column() == colGrouping)
            return FDocument->ItemGrouped(*FPart, item.Id) ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    }
    if (Role != Qt::DisplayRole && Role != Qt::EditRole)
        return QVariant();
    switch (Index.column()) {
    case colExpression:
        return item.Expression.Text;
    case colAlias:
        return item.Alias;
    case colSortType:
    case colSortOrder: {
        if (!SortsHere())
            return QVariant();
        int order = 0;
        // ItemSort returns the direction and fills in the order, and an order of 0 shows as a
        // blank cell.
        const TQBSortDirection direction = FDocument->ItemSort(FPart, item.Id, &order);
        if (Index.column() == colSortType)
            return SortTypeNames().value(int(direction));
        return order > 0 ? QVariant(order) : QVariant();
    }
    case colCriteria:
        return FDocument->ItemCriteria(*FPart, item.Id);
    default:
        return QVariant();
    }
}

// Only Exception is caught; EQBUnsupported derives from it, so the reader's refusal of an
// expression or condition reaches the user as a message.
void TQBColumnGridModel::Edit(const std::function<void()>& Action) {
    try {
        Action();
    } catch (const Exception& e) {
        Q_EMIT EditFailed(e.message());
    }
}

bool TQBColumnGridModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
    if (!Index.isValid() || !FDocument || !FPart)
        return false;
    TQBQueryDocument* document = FDocument;
    TQBPart* part = FPart;
    // On the new-item row only a non-blank expression adds an item; anything else is rejected.
    if (Index.row() >= int(part->Items.size())) {
        const QString text = Value.toString().trimmed();
        if (Index.column() != colExpression || text.isEmpty())
            return false;
        Edit([&] { document->AddItem(part, text); });
        return true;
    }
    const int id = part->Items[Index.row()].Id;
    const bool checked = Value.toInt() == Qt::Checked;
    switch (Index.column()) {
    // The check columns change only through CheckStateRole, but any other role still returns true.
    case colOutput:
        if (Role == Qt::CheckStateRole)
            Edit([&] { document->SetItemOutput(part, id, checked); });
        break;
    case colGrouping:
        if (Role == Qt::CheckStateRole)
            Edit([&] { document->SetItemGrouped(part, id, checked); });
        break;
    case colExpression:
        // Clearing an expression removes the item.
        if (Value.toString().trimmed().isEmpty())
            Edit([&] { document->RemoveItem(part, id); });
        else
            Edit([&] { document->SetItemExpression(part, id, Value.toString()); });
        break;
    case colAlias:
        Edit([&] { document->SetItemAlias(part, id, Value.toString()); });
        break;
    case colSortType: {
        // Text matching no name gives -1, which is clamped to 0, the empty name.
        const int type = SortTypeNames().indexOf(Value.toString());
        Edit([&] { document->SetItemSort(part, id, TQBSortDirection(std::max(type, 0))); });
        break;
    }
    case colSortOrder:
        // Text that is not a number becomes 0.
        Edit([&] { document->SetItemSortOrder(part, id, Value.toInt()); });
        break;
    case colCriteria:
        Edit([&] { document->SetItemCriteria(part, id, Value.toString()); });
        break;
    default:
        return false;
    }
    return true;
}

// --- the sort type list ---

QWidget* TQBSortTypeDelegate::createEditor(QWidget* Parent, const QStyleOptionViewItem&,
                                           const QModelIndex&) const {
    auto* box = new QComboBox(Parent);
    box->addItems(TQBColumnGridModel::SortTypeNames());
    return box;
}

void TQBSortTypeDelegate::setEditorData(QWidget* Editor, const QModelIndex& Index) const {
    auto* box = static_cast<QComboBox*>(Editor);
    // Text not in the list gives -1, so the box falls back to its first, empty entry.
    box->setCurrentIndex(std::max(0, box->findText(Index.data(Qt::EditRole).toString())));
}

void TQBSortTypeDelegate::setModelData(QWidget* Editor, QAbstractItemModel* Model,
                                       const QModelIndex& Index) const {
    // The chosen text goes back through setData, which maps it to a direction by its index.
    Model->setData(Index, static_cast<QComboBox*>(Editor)->currentText(), Qt::EditRole);
}

// --- the grid ---

TQBColumnGrid::TQBColumnGrid(TQBQueryDocument* Document, TQBPart* Part, QWidget* Parent)
    : QTableView(Parent), FModel(new TQBColumnGridModel(Document, Part, this)),
      FDocument(Document) {
    setModel(FModel);
    setItemDelegateForColumn(TQBColumnGridModel::colSortType, new TQBSortTypeDelegate(this));
    setAlternatingRowColors(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    horizontalHeader()->setStretchLastSection(true);
    // Rows can be dragged, and each drag is passed on to the document by SectionMoved.
    verticalHeader()->setSectionsMovable(true);
    connect(verticalHeader(), &QHeaderView::sectionMoved, this, &TQBColumnGrid::SectionMoved);
}

void TQBColumnGrid::SectionMoved(int Logical, int OldVisual, int NewVisual) {
    // The header only shows the move: it is undone there and made in the model, whose rows
    // then come in the new order.
    QHeaderView* header = verticalHeader();
    {
        const QSignalBlocker block(header);
        // The blocker keeps the reverse move from emitting sectionMoved again and running this
        // slot a second time.
        header->moveSection(NewVisual, OldVisual);
    }
    TQBPart* part = FModel->Part();
    if (!part)
        return;
    const int items = int(part->Items.size());
    // Dragging the new-item row changes nothing in the model.
    if (!FDocument || Logical >= items)
        return;
    // A drop on the new-item row lands on the last item so that row stays last: with 3 items,
    // visual 3 becomes 2.
    const int to = std::min(NewVisual, items - 1);
    TQBQueryDocument* document = FDocument;
    // After the header has finished with its drag.
    QMetaObject::invokeMethod(
        this,
        [this, document, part, OldVisual, to] {
            // By the time the queued call runs the model may have been detached or switched to
            // another part, so the move is made only if it still shows this one.
            if (FModel->Part() == part)
                document->MoveItem(part, OldVisual, to);
        },
        Qt::QueuedConnection);
}
