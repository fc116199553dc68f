/*
 * Draws one query part as a graphics scene and turns mouse, key, drop and menu input into document
 * edits. Rebuild reads the part's sources and links from the document. It creates a TQBBoxItem for
 * each source, identified by its index in Sources, and a TQBLinkItem for each link whose two boxes
 * both exist. Boxes paint their title and column rows, toggle column checks, start link drags and
 * report their own moves, and any box movement makes UpdateLinks redraw every line. Each change
 * goes through Edit, which queues it to run after the current event handler has returned. The
 * QBMime helpers give the metadata tree and this view one shared drag format.
 */
#include "querybuilder/widgets/QBDiagram.h"

#include "platform/db/Exceptions.h"

#include <QContextMenuEvent>
#include <QDataStream>
#include <QDragEnterEvent>
#include <QFontMetricsF>
#include <QGraphicsSceneMouseEvent>
#include <QIODevice>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <algorithm>

// --- drag data -------------------------------------------------------------------------------

namespace QBMime {

// Encode, Decode and the view's drag handlers all compare against this one format string.
QString ObjectsType() {
    return QStringLiteral("application/x-tavrel-querybuilder-objects");
}

// The layout is a count followed by Database then Name for each object, which is the layout Decode
// reads back. The caller owns the returned QMimeData.
QMimeData* Encode(const QList<TObjectName>& Objects) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << qint32(Objects.size());
    for (const TObjectName& object : Objects)
        out << object.Database << object.Name;
    auto* data = new QMimeData;
    data->setData(ObjectsType(), bytes);
    return data;
}

QList<TObjectName> Decode(const QMimeData* Data) {
    QList<TObjectName> objects;
    // Missing data or another format gives an empty list, which dropEvent treats as a drop that is
    // not ours.
    if (!Data || !Data->hasFormat(ObjectsType()))
        return objects;
    QDataStream in(Data->data(ObjectsType()));
    qint32 count = 0;
    in >> count;
    // Reading stops as soon as the stream status leaves Ok, so a truncated buffer or an inflated
    // count yields only the entries read intact. Entries with an empty Name are dropped.
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        TObjectName object;
        in >> object.Database >> object.Name;
        if (in.status() == QDataStream::Ok && !object.Name.isEmpty())
            objects << object;
    }
    return objects;
}

} // namespace QBMime

// --- boxes -----------------------------------------------------------------------------------

namespace {

// This is the inner margin between the box edge, the check box and the text.
constexpr qreal Padding = 6;
constexpr qreal MinimumBoxWidth = 120;

} // namespace

TQBBoxItem::TQBBoxItem(TQBDiagramView* View, int Source, const QString& Title,
                       const QStringList& Columns, const QList<bool>& Checked, bool Missing)
    : FView(View), FSource(Source), FTitle(Title), FColumns(Columns), FChecked(Checked),
      FMissing(Missing) {
    setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
    const QFontMetricsF metrics(View->font());
    // The width is the largest of three values: the minimum, the title plus two margins, and each
    // column plus room for its check box (one row height) plus three margins. For example, a
    // 150-wide column with a row height of 20 needs 150 + 20 + 18 = 188.
    FWidth = std::max(MinimumBoxWidth, metrics.horizontalAdvance(FTitle) + 2 * Padding);
    for (const QString& column : FColumns)
        FWidth = std::max(FWidth, metrics.horizontalAdvance(column) + RowHeight() + 3 * Padding);
    // The stacking order is boxes at 1, links at 2 and the drag line at 3, so lines are drawn over
    // the boxes they join.
    setZValue(1);
}

qreal TQBBoxItem::RowHeight() const {
    // Every row, the title included, has this height, so boundingRect, RowRect and ColumnAt all
    // agree on the row layout.
    return QFontMetricsF(FView->font()).height() + 4;
}

QRectF TQBBoxItem::boundingRect() const {
    // The box holds one title row plus one row per column.
    return QRectF(0, 0, FWidth, RowHeight() * (FColumns.size() + 1));
}

QRectF TQBBoxItem::RowRect(int Column) const {
    // Column rows start below the title row, so column 0 sits at y = RowHeight.
    return QRectF(0, RowHeight() * (Column + 1), FWidth, RowHeight());
}

QRectF TQBBoxItem::CheckBoxRect(int Column) const {
    const QRectF row = RowRect(Column);
    // The check box is a square inset 3 units from the top and bottom of its row.
    const qreal side = row.height() - 6;
    return QRectF(row.left() + Padding, row.top() + 3, side, side);
}

int TQBBoxItem::ColumnAt(const QPointF& Point) const {
    if (!boundingRect().contains(Point))
        return -1;
    // Row 0 is the title, so subtracting 1 maps it to -1. For example, with a row height of 20, y
    // = 45 gives int(2.25) - 1 = 1, the second column.
    const int row = int(Point.y() / RowHeight()) - 1;
    return row >= 0 && row < FColumns.size() ? row : -1;
}

QPointF TQBBoxItem::Anchor(int Column, const QPointF& Toward) const {
    // Column -1 anchors on the title row, which UpdatePosition falls back to when a link's column
    // is not among the box's columns.
    const QRectF row = Column >= 0 ? RowRect(Column) : QRectF(0, 0, FWidth, RowHeight());
    const QPointF center = mapToScene(row.center());
    // The left or right edge is chosen by comparing Toward with the row centre, both in scene
    // coordinates.
    const qreal x = Toward.x() < center.x() ? row.left() : row.right();
    return mapToScene(QPointF(x, row.center().y()));
}

void TQBBoxItem::paint(QPainter* Painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const TQBDiagramColors& colors = FView->Colors();
    const QRectF box = boundingRect();
    Painter->setFont(FView->font());
    Painter->fillRect(box, colors.Table);
    Painter->fillRect(QRectF(0, 0, FWidth, RowHeight()), colors.Table.darker(115));
    // A missing source gets a red dashed border, and selection doubles the border width.
    QPen border(FMissing ? QColor(Qt::red) : colors.Border, isSelected() ? 2 : 1);
    if (FMissing)
        border.setStyle(Qt::DashLine);
    Painter->setPen(colors.Text);
    Painter->drawText(QRectF(Padding, 0, FWidth - 2 * Padding, RowHeight()),
                      Qt::AlignVCenter | Qt::AlignLeft, FTitle);
    for (int i = 0; i < FColumns.size(); ++i) {
        const QRectF check = CheckBoxRect(i);
        Painter->setPen(colors.Border);
        Painter->drawRect(check);
        // The tick is two lines: from the left middle down to just left of the bottom centre, then
        // up to the top right.
        if (IsChecked(i)) {
            Painter->drawLine(check.topLeft() + QPointF(2, check.height() / 2),
                              QPointF(check.center().x() - 1, check.bottom() - 2));
            Painter->drawLine(QPointF(check.center().x() - 1, check.bottom() - 2),
                              check.topRight() + QPointF(-2, 2));
        }
        Painter->setPen(colors.Text);
        const QRectF row = RowRect(i);
        Painter->drawText(QRectF(check.right() + Padding, row.top(), FWidth, row.height()),
                          Qt::AlignVCenter | Qt::AlignLeft, FColumns[i]);
    }
    // The border is drawn last so the fills do not cover it, and the half-unit inset keeps the pen
    // inside boundingRect.
    Painter->setPen(border);
    Painter->setBrush(Qt::NoBrush);
    Painter->drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
}

QVariant TQBBoxItem::itemChange(GraphicsItemChange Change, const QVariant& Value) {
    // Every move repositions all link lines in the view, not only the lines of this box.
    if (Change == ItemPositionHasChanged)
        FView->UpdateLinks();
    return QGraphicsItem::itemChange(Change, Value);
}

void TQBBoxItem::mousePressEvent(QGraphicsSceneMouseEvent* Event) {
    // The press position is remembered so that release can tell a moved box from a plain click.
    FPressPos = pos();
    const int column = ColumnAt(Event->pos());
    // A left press on a column row is handled here and not passed on, so it neither moves nor
    // selects the box. Presses on the title, or with other buttons, get the default move and
    // select handling.
    if (column >= 0 && Event->button() == Qt::LeftButton) {
        // The lambdas capture copied values rather than this item, because Edit runs them later.
        TQBDiagramView* view = FView;
        TQBPart* part = view->Part();
        const int source = FSource;
        const QString name = FColumns[column];
        if (CheckBoxRect(column).contains(Event->pos())) {
            // The requested state is the opposite of what the box shows, and FChecked itself is
            // not changed here.
            const bool checked = !IsChecked(column);
            view->Edit([view, part, source, name, checked] {
                view->Document()->SetColumnChecked(part, source, name, checked);
            });
        } else {
            // A link starts here; it ends on a column of another box.
            FDragColumn = column;
            FDragLine =
                new QGraphicsLineItem(QLineF(Anchor(column, Event->scenePos()), Event->scenePos()));
            FDragLine->setPen(QPen(FView->Colors().Border, 1, Qt::DashLine));
            FDragLine->setZValue(3);
            scene()->addItem(FDragLine);
        }
        Event->accept();
        return;
    }
    QGraphicsItem::mousePressEvent(Event);
}

void TQBBoxItem::mouseMoveEvent(QGraphicsSceneMouseEvent* Event) {
    // While a link is being dragged the box stays put, and only the dashed line follows the
    // pointer.
    if (FDragLine) {
        FDragLine->setLine(QLineF(Anchor(FDragColumn, Event->scenePos()), Event->scenePos()));
        return;
    }
    QGraphicsItem::mouseMoveEvent(Event);
}

void TQBBoxItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* Event) {
    TQBDiagramView* view = FView;
    TQBPart* part = view->Part();
    const int source = FSource;
    // A link drag ends here, and the temporary line is deleted whatever lies under the pointer.
    if (FDragColumn >= 0) {
        const QString from = FColumns[FDragColumn];
        delete FDragLine;
        FDragLine = nullptr;
        FDragColumn = -1;
        // Items are listed topmost first, and the first other box under the pointer decides. If
        // the drop lands on its title or outside its rows, no link is made and no lower box is
        // tried.
        for (QGraphicsItem* item : scene()->items(Event->scenePos())) {
            auto* box = dynamic_cast<TQBBoxItem*>(item);
            if (!box || box == this)
                continue;
            const int column = box->ColumnAt(box->mapFromScene(Event->scenePos()));
            if (column < 0)
                break;
            const int target = box->Source();
            const QString to = box->Columns()[column];
            view->Edit([view, part, source, from, target, to] {
                view->Document()->AddLink(part, source, from, target, to);
            });
            break;
        }
        return;
    }
    QGraphicsItem::mouseReleaseEvent(Event);
    // Only a real move is written to the document, with the new position, so a click that left the
    // box in place records nothing.
    if (pos() != FPressPos) {
        const QPointF position = pos();
        view->Edit([view, part, source, position] {
            view->Document()->MoveSource(part, source, position);
        });
    }
}

// --- links -----------------------------------------------------------------------------------

TQBLinkItem::TQBLinkItem(const TQBQueryDocument::TLink& Link, TQBBoxItem* Left, TQBBoxItem* Right)
    : FLink(Link), FLeft(Left), FRight(Right) {
    setFlags(ItemIsSelectable);
    setPen(QPen(Qt::darkBlue, 2));
    setZValue(2);
    UpdatePosition();
}

void TQBLinkItem::UpdatePosition() {
    // An exact name match is tried first, then a case-insensitive one. If neither matches, -1
    // anchors that end of the line on the title row.
    const int left = FLeft->Columns().indexOf(FLink.LeftColumn, 0);
    const int right = FRight->Columns().indexOf(FLink.RightColumn, 0);
    const auto column = [](TQBBoxItem* box, const QString& name, int found) {
        if (found >= 0)
            return found;
        for (int i = 0; i < box->Columns().size(); ++i)
            if (box->Columns()[i].compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    const int l = column(FLeft, FLink.LeftColumn, left);
    const int r = column(FRight, FLink.RightColumn, right);
    // The left end faces the right box's centre, and the right end faces that left anchor, so the
    // line runs between the facing sides.
    const QPointF rightCenter = FRight->mapToScene(FRight->boundingRect().center());
    const QPointF a = FLeft->Anchor(l, rightCenter);
    setLine(QLineF(a, FRight->Anchor(r, a)));
}

// --- the view --------------------------------------------------------------------------------

TQBDiagramView::TQBDiagramView(TQBQueryDocument* Document, TQBPart* Part, QWidget* Parent)
    : QGraphicsView(Parent), FDocument(Document), FPart(Part) {
    setScene(&FScene);
    setAcceptDrops(true);
    setDragMode(QGraphicsView::RubberBandDrag);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setBackgroundBrush(FColors.Background);
}

void TQBDiagramView::SetColors(const TQBDiagramColors& Colors) {
    FColors = Colors;
    setBackgroundBrush(FColors.Background);
    FScene.update();
}

void TQBDiagramView::Edit(std::function<void()> Action) {
    // Queued: the edit rebuilds the boxes, one of which may still be handling the event.
    QMetaObject::invokeMethod(
        this,
        [this, Action] {
            // The part went with a new model before the edit's turn came.
            if (!FPart)
                return;
            try {
                // Only Exception is caught, and its message is reported through EditFailed instead
                // of leaving the queued call.
                Action();
            } catch (const Exception& e) {
                Q_EMIT EditFailed(e.message());
            }
        },
        Qt::QueuedConnection);
}

void TQBDiagramView::Detach() {
    // Clearing deletes every box and link item, so no item keeps a reference to the part.
    FScene.clear();
    FPart = nullptr;
}

void TQBDiagramView::Rebuild() {
    FScene.clear();
    if (!FDocument || !FPart)
        return;
    // Box i stands for Sources[i], and edits, links and Box() all name a source by that index.
    for (int i = 0; i < int(FPart->Sources.size()); ++i) {
        const TQBSource& source = FPart->Sources[i];
        // A derived source has no name, so only its alias shows. For example, table Orders with
        // alias o gives "Orders AS o", while a derived source with alias d gives "d".
        QString title = source.IsDerived() ? QString() : source.Name.Text();
        if (!source.Alias.isEmpty())
            title += (title.isEmpty() ? QString() : QStringLiteral(" AS ")) + source.Alias;
        const bool missing = FDocument->IsMissing(source);
        if (missing)
            title += QStringLiteral(" ") + tr("(missing)");
        const QStringList columns = FDocument->ColumnsOf(source);
        QList<bool> checked;
        for (const QString& column : columns)
            checked << FDocument->IsColumnChecked(*FPart, i, column);
        auto* box = new TQBBoxItem(this, i, title, columns, checked, missing);
        // A source that has never been placed goes to (20, 20).
        box->setPos(source.Position.value_or(QPointF(20, 20)));
        FScene.addItem(box);
    }
    for (const TQBQueryDocument::TLink& link : FDocument->Links(*FPart)) {
        TQBBoxItem* left = Box(link.LeftSource);
        TQBBoxItem* right = Box(link.RightSource);
        // Links whose source has no box are skipped.
        if (left && right)
            FScene.addItem(new TQBLinkItem(link, left, right));
    }
    // The scene covers all items and at least 400 by 300, plus 200 more to the right and bottom,
    // so boxes can be dragged further out.
    FScene.setSceneRect(
        FScene.itemsBoundingRect().united(QRectF(0, 0, 400, 300)).adjusted(0, 0, 200, 200));
}

QList<TQBBoxItem*> TQBDiagramView::Boxes() const {
    QList<TQBBoxItem*> boxes;
    for (QGraphicsItem* item : FScene.items(Qt::AscendingOrder))
        if (auto* box = dynamic_cast<TQBBoxItem*>(item))
            boxes << box;
    // Sorting by source index makes the list follow the part's sources, whatever the stacking
    // order.
    std::sort(boxes.begin(), boxes.end(),
              [](const TQBBoxItem* a, const TQBBoxItem* b) { return a->Source() < b->Source(); });
    return boxes;
}

TQBBoxItem* TQBDiagramView::Box(int Source) const {
    for (TQBBoxItem* box : Boxes())
        if (box->Source() == Source)
            return box;
    return nullptr;
}

QList<TQBLinkItem*> TQBDiagramView::Links() const {
    QList<TQBLinkItem*> links;
    for (QGraphicsItem* item : FScene.items())
        if (auto* link = dynamic_cast<TQBLinkItem*>(item))
            links << link;
    return links;
}

void TQBDiagramView::UpdateLinks() {
    for (TQBLinkItem* link : Links())
        link->UpdatePosition();
}

QMenu* TQBDiagramView::CreateLinkMenu(TQBLinkItem* Link, QWidget* Parent) {
    auto* menu = new QMenu(Parent);
    const TQBQueryDocument::TLink link = Link->Link();
    // The join kind belongs to the link's target source.
    const TQBJoinType current = FPart->Sources[link.Target].Join.Type;
    const struct {
        const char* name;
        const char* caption;
        TQBJoinType type;
    } kinds[] = {{"acQBInnerJoin", QT_TR_NOOP("Inner Join"), TQBJoinType::Inner},
                 {"acQBLeftJoin", QT_TR_NOOP("Left Join"), TQBJoinType::Left},
                 {"acQBRightJoin", QT_TR_NOOP("Right Join"), TQBJoinType::Right},
                 {"acQBFullJoin", QT_TR_NOOP("Full Join"), TQBJoinType::Full}};
    TQBPart* part = FPart;
    for (const auto& kind : kinds) {
        QAction* action = menu->addAction(tr(kind.caption));
        action->setObjectName(QLatin1String(kind.name));
        action->setCheckable(true);
        // A plain Join is shown as Inner Join.
        action->setChecked(current == kind.type ||
                           (kind.type == TQBJoinType::Inner && current == TQBJoinType::Join));
        const TQBJoinType type = kind.type;
        // The part and link are captured by value, and the edit still goes through Edit so it runs
        // after the triggering event.
        connect(action, &QAction::triggered, this, [this, part, link, type] {
            Edit([this, part, link, type] { FDocument->SetJoinType(part, link.Target, type); });
        });
    }
    menu->addSeparator();
    QAction* remove = menu->addAction(tr("Remove"));
    remove->setObjectName(QStringLiteral("acQBRemoveLink"));
    connect(remove, &QAction::triggered, this, [this, part, link] {
        Edit([this, part, link] { FDocument->RemoveLink(part, link.Target, link.Term); });
    });
    return menu;
}

void TQBDiagramView::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() != Qt::Key_Delete) {
        QGraphicsView::keyPressEvent(Event);
        return;
    }
    // With no part attached there is nothing to delete.
    if (!FPart)
        return;
    std::vector<std::pair<int, int>> links; // (target source, term)
    std::vector<int> sources;
    for (QGraphicsItem* item : FScene.selectedItems()) {
        if (auto* link = dynamic_cast<TQBLinkItem*>(item))
            links.emplace_back(link->Link().Target, link->Link().Term);
        else if (auto* box = dynamic_cast<TQBBoxItem*>(item))
            sources.push_back(box->Source());
    }
    if (links.empty() && sources.empty())
        return;
    // From the last on, so that the indexes of the others stay valid.
    std::sort(links.rbegin(), links.rend());
    std::sort(sources.rbegin(), sources.rend());
    TQBPart* part = FPart;
    // All removals run in one queued action: links first, then sources, each list in descending
    // order.
    Edit([this, part, links, sources] {
        for (const auto& [target, term] : links)
            FDocument->RemoveLink(part, target, term);
        for (int source : sources)
            FDocument->RemoveSource(part, source);
    });
    Event->accept();
}

void TQBDiagramView::contextMenuEvent(QContextMenuEvent* Event) {
    // Links are searched for under the pointer even when a box lies above them. The background
    // popup is requested only where there is no item at all.
    for (QGraphicsItem* item : items(Event->pos()))
        if (auto* link = dynamic_cast<TQBLinkItem*>(item)) {
            QMenu* menu = CreateLinkMenu(link, this);
            menu->exec(Event->globalPos());
            // The menu is freed with deleteLater after exec returns.
            menu->deleteLater();
            return;
        }
    if (!itemAt(Event->pos()))
        Q_EMIT PopupRequested(Event->globalPos());
}

void TQBDiagramView::dragEnterEvent(QDragEnterEvent* Event) {
    // Only the object format is accepted, and other drags get the default handling.
    if (Event->mimeData()->hasFormat(QBMime::ObjectsType()))
        Event->acceptProposedAction();
    else
        QGraphicsView::dragEnterEvent(Event);
}

void TQBDiagramView::dragMoveEvent(QDragMoveEvent* Event) {
    if (Event->mimeData()->hasFormat(QBMime::ObjectsType()))
        Event->acceptProposedAction();
    else
        QGraphicsView::dragMoveEvent(Event);
}

void TQBDiagramView::dropEvent(QDropEvent* Event) {
    const QList<TObjectName> objects = QBMime::Decode(Event->mimeData());
    // Drops that are not ours, or that arrive with no part attached, get the default handling.
    if (objects.isEmpty() || !FPart) {
        QGraphicsView::dropEvent(Event);
        return;
    }
    // The first box goes at the drop point in scene coordinates, and each further object is offset
    // by 30 and 30. For example, three objects dropped at (100, 50) land at (100, 50), (130, 80)
    // and (160, 110).
    const QPointF at = mapToScene(Event->position().toPoint());
    TQBPart* part = FPart;
    Edit([this, part, objects, at] {
        QPointF position = at;
        for (const TObjectName& object : objects) {
            FDocument->AddSource(part, object, position);
            position += QPointF(30, 30);
        }
    });
    Event->acceptProposedAction();
}
