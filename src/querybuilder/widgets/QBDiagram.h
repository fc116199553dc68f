#pragma once

// The diagram of one part of a query: a box per source (name, alias, a check box per column)
// and a line per link. Boxes move with the mouse; a column dragged onto a column of another
// box links them; Delete removes the selected boxes and links. Tables and views dropped from
// the metadata tree become boxes where they are dropped.

#include "querybuilder/QBQueryDocument.h"

#include <QColor>
#include <QGraphicsItem>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMimeData>
#include <QPointer>

#include <functional>

class TQBDiagramView;

// What is dragged out of the metadata tree: (database, raw name) pairs.
namespace QBMime {
QString ObjectsType();
QMimeData* Encode(const QList<TObjectName>& Objects);
QList<TObjectName> Decode(const QMimeData* Data);
} // namespace QBMime

// The colours the diagram paints with.
struct TQBDiagramColors {
    QColor Background = QColor(Qt::lightGray);
    QColor Table = QColor(Qt::white);
    QColor Border = QColor(Qt::darkGray);
    QColor Text = QColor(Qt::black);
};

class TQBBoxItem : public QGraphicsItem {
public:
    TQBBoxItem(TQBDiagramView* View, int Source, const QString& Title, const QStringList& Columns,
               const QList<bool>& Checked, bool Missing);

    int Source() const { return FSource; }
    const QStringList& Columns() const { return FColumns; }
    bool IsMissing() const { return FMissing; }
    bool IsChecked(int Column) const { return FChecked.value(Column); }
    // The column row at a point in item coordinates, -1 for the title or outside.
    int ColumnAt(const QPointF& Point) const;
    // Where a link meets a column row, in scene coordinates, on the side facing Toward.
    QPointF Anchor(int Column, const QPointF& Toward) const;
    // The check box of a column row, in item coordinates.
    QRectF CheckBoxRect(int Column) const;
    QRectF RowRect(int Column) const;

    QRectF boundingRect() const override;
    void paint(QPainter* Painter, const QStyleOptionGraphicsItem* Option, QWidget* Widget) override;

protected:
    QVariant itemChange(GraphicsItemChange Change, const QVariant& Value) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* Event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* Event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* Event) override;

private:
    qreal RowHeight() const;

    TQBDiagramView* FView;
    int FSource;
    QString FTitle;
    QStringList FColumns;
    QList<bool> FChecked;
    bool FMissing;
    qreal FWidth = 0;
    int FDragColumn = -1; // a link being dragged from this column
    QGraphicsLineItem* FDragLine = nullptr;
    QPointF FPressPos;
};

class TQBLinkItem : public QGraphicsLineItem {
public:
    TQBLinkItem(const TQBQueryDocument::TLink& Link, TQBBoxItem* Left, TQBBoxItem* Right);
    const TQBQueryDocument::TLink& Link() const { return FLink; }
    void UpdatePosition();

private:
    TQBQueryDocument::TLink FLink;
    TQBBoxItem* FLeft;
    TQBBoxItem* FRight;
};

class TQBDiagramView : public QGraphicsView {
    Q_OBJECT

public:
    TQBDiagramView(TQBQueryDocument* Document, TQBPart* Part, QWidget* Parent = nullptr);

    TQBQueryDocument* Document() const { return FDocument; }
    TQBPart* Part() const { return FPart; }
    // Boxes and links from the model (the part must still exist).
    void Rebuild();
    // The part is gone (or about to go): the view empties and never reads it again.
    void Detach();
    void SetColors(const TQBDiagramColors& Colors);
    const TQBDiagramColors& Colors() const { return FColors; }

    QList<TQBBoxItem*> Boxes() const;
    TQBBoxItem* Box(int Source) const;
    QList<TQBLinkItem*> Links() const;
    void UpdateLinks();

    // The menu of a link: its join kind and Remove.
    QMenu* CreateLinkMenu(TQBLinkItem* Link, QWidget* Parent);
    // Runs a document edit after the event that asked for it, reporting a refusal.
    void Edit(std::function<void()> Action);

Q_SIGNALS:
    // The background popup is wanted at a global position.
    void PopupRequested(const QPoint& GlobalPos);
    void EditFailed(const QString& Message);

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    QGraphicsScene FScene;
    QPointer<TQBQueryDocument> FDocument;
    TQBPart* FPart;
    TQBDiagramColors FColors;
};
