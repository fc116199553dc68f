// The query builder control under the offscreen platform: drags from the tree, links drawn
// with the mouse, grid rows moved by their header, layouts, the popup and the metadata tree.

#include "querybuilder/QBTestSupport.h"

#include "querybuilder/QBPlainTextSQLBuilder.h"
#include "querybuilder/widgets/QueryBuilder.h"
#include "support/Eventually.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QStyle>
#include <QTabWidget>
#include <QTest>

namespace {

// Shows a TQueryBuilder over the database fixture. plainText follows the builder's document, so
// tests read the query as text with bracket quoting.
class QBWidget : public QBDatabaseTest {
protected:
    void SetUp() override {
        // The base SetUp must run first so that db and provider are ready before the builder is
        // given the provider.
        QBDatabaseTest::SetUp();
        builder = std::make_unique<TQueryBuilder>();
        builder->SetSyntaxProvider(&syntax);
        builder->SetMetadataProvider(&provider);
        plainText.SetQueryDocument(builder->Document());
        builder->resize(1000, 700);
        builder->show();
        // Mouse and drag events and scene-to-viewport mapping are only meaningful once the window
        // is shown and exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(builder.get()));
        builder->RefreshMetadata();
    }
    void TearDown() override {
        // The builder is destroyed before the base TearDown closes the connection its provider
        // reads from.
        builder.reset();
        QBDatabaseTest::TearDown();
    }

    // The diagram of whichever sub-query tab is current, so it changes when tests switch tabs.
    TQBDiagramView* Diagram() { return builder->Diagram(builder->SubQueryTabs()->currentIndex()); }
    // The centre of a column row of a box, in viewport coordinates.
    QPoint ColumnPoint(TQBBoxItem* box, const QString& column) {
        // A column missing from the box gives -1. The EXPECT records it but the method carries on.
        const int row = box->Columns().indexOf(column);
        EXPECT_GE(row, 0) << column.toStdString();
        const QRectF rect = box->RowRect(row);
        // The point goes from box coordinates to scene coordinates, then to viewport coordinates,
        // where the mouse events are sent.
        return Diagram()->mapFromScene(
            box->mapToScene(QPointF(rect.center().x() + 20, rect.center().y())));
    }

    TSQLiteSyntaxProvider syntax;
    TQBPlainTextSQLBuilder plainText;
    std::unique_ptr<TQueryBuilder> builder;
};

// Sends the tree's mime data as enter, move and drop events straight to the viewport, with no real
// drag loop.
TEST_F(QBWidget, TreeDragAddsABoxAndFrom) {
    TQBMetadataTree* tree = builder->MetadataTree();
    const QModelIndex t2 = tree->FindObject(TObjectName(QStringLiteral("t2")));
    ASSERT_TRUE(t2.isValid());
    std::unique_ptr<QMimeData> data(tree->Model()->mimeData({t2}));
    ASSERT_TRUE(data);

    QWidget* viewport = Diagram()->viewport();
    const QPoint at(150, 120);
    QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    // The enter event must be accepted, or the drop that follows would not be handled as a drop.
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QDropEvent drop(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);

    ASSERT_EVENTUALLY_EQ(plainText.SQL(), QStringLiteral("SELECT *\nFROM [t2]"));
    ASSERT_EVENTUALLY_EQ(Diagram()->Boxes().size(), 1);
    TQBBoxItem* box = Diagram()->Boxes().first();
    // The new box sits at the drop point mapped into the scene.
    EXPECT_EQ(box->pos(), Diagram()->mapToScene(at));
    // The columns come in the order of t2's definition.
    EXPECT_EQ(box->Columns(), (QStringList{"id", "tid", "x"}));

    // A double-click in the tree adds a box as well, laid out on its own.
    const QModelIndex order = tree->FindObject(TObjectName(QStringLiteral("order")));
    // The signal is emitted directly instead of simulating a double click.
    Q_EMIT tree->View()->doubleClicked(order);
    ASSERT_EVENTUALLY_EQ(Diagram()->Boxes().size(), 2);
    // The second source is added to FROM with a comma, not a join.
    EXPECT_EQ(plainText.SQL(), "SELECT *\nFROM [t2],\n  [order]");
}

TEST_F(QBWidget, ColumnOntoColumnMakesTheJoin) {
    builder->SetSQL(QStringLiteral("select * from \"my t\" m, t2"));
    ASSERT_EQ(Diagram()->Boxes().size(), 2);
    // Boxes follow FROM order: Box(0) is "my t" aliased m, Box(1) is t2.
    TQBBoxItem* m = Diagram()->Box(0);
    TQBBoxItem* t2 = Diagram()->Box(1);
    QWidget* viewport = Diagram()->viewport();
    const QPoint from = ColumnPoint(t2, "tid");
    const QPoint to = ColumnPoint(m, "id");
    // Press on t2.tid, pass the midpoint, release on m.id. The column dragged from ends up on the
    // left of the condition.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(viewport, (from + to) / 2);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);

    ASSERT_EVENTUALLY_EQ(
        plainText.SQL(),
        QStringLiteral("SELECT *\nFROM [my t] AS [m]\n  INNER JOIN [t2] ON [t2].[tid] = [m].[id]"));
    ASSERT_EVENTUALLY_EQ(Diagram()->Links().size(), 1);

    // The link's menu changes the join; Delete removes the selected link.
    TQBLinkItem* link = Diagram()->Links().first();
    // The menu is built for this link with no parent and is owned here.
    std::unique_ptr<QMenu> menu(Diagram()->CreateLinkMenu(link, nullptr));
    QAction* left = menu->findChild<QAction*>(QStringLiteral("acQBLeftJoin"));
    ASSERT_TRUE(left);
    left->trigger();
    // The join change rebuilds the links, so the link is fetched again before selecting it.
    ASSERT_EVENTUALLY(plainText.SQL().contains(QStringLiteral("LEFT JOIN [t2] ON")));
    ASSERT_EVENTUALLY_EQ(Diagram()->Links().size(), 1);
    Diagram()->Links().first()->setSelected(true);
    // Deleting the link drops its ON condition, but the join stays LEFT JOIN.
    QTest::keyClick(Diagram(), Qt::Key_Delete);
    ASSERT_EVENTUALLY_EQ(plainText.SQL(),
                         QStringLiteral("SELECT *\nFROM [my t] AS [m]\n  LEFT JOIN [t2]"));
}

TEST_F(QBWidget, CheckBoxesAndDeleteEditTheQuery) {
    builder->SetSQL(QStringLiteral("select name from \"my t\", t2"));
    TQBBoxItem* t2 = Diagram()->Box(1);
    ASSERT_TRUE(t2);
    // "name" is in the select list, so its check box in Box(0) starts checked.
    EXPECT_TRUE(Diagram()->Box(0)->IsChecked(Diagram()->Box(0)->Columns().indexOf("name")));
    // With two sources, checking t2's x adds it qualified as [t2].[x].
    const QRectF check = t2->CheckBoxRect(t2->Columns().indexOf("x"));
    const QPoint at = Diagram()->mapFromScene(t2->mapToScene(check.center()));
    QTest::mouseClick(Diagram()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EVENTUALLY_EQ(plainText.SQL(),
                         QStringLiteral("SELECT name, [t2].[x]\nFROM [my t],\n  [t2]"));

    // The click may have selected the box it landed in; only the first box goes.
    ASSERT_EVENTUALLY(Diagram()->Box(0));
    // Selection is cleared first so that only Box(0) is deleted. With "my t" gone, its column name
    // leaves the select list too.
    Diagram()->scene()->clearSelection();
    Diagram()->Box(0)->setSelected(true);
    QTest::keyClick(Diagram(), Qt::Key_Delete);
    ASSERT_EVENTUALLY_EQ(plainText.SQL(), QStringLiteral("SELECT [t2].[x]\nFROM [t2]"));
}

TEST_F(QBWidget, MovingGridRowsKeepsOrderByOnItsColumn) {
    builder->SetSQL(QStringLiteral("select grp, name from \"my t\" order by 2"));
    TQBColumnGrid* grid = builder->Grid(0);
    ASSERT_TRUE(grid);
    // ORDER BY 2 points at the second select column, name, so the sort shows on grid row 1.
    EXPECT_EQ(grid->model()->index(1, TQBColumnGridModel::colSortType).data().toString(),
              "Ascending");
    // Moving header section 1 to position 0 puts name first. ORDER BY is renumbered from 2 to 1 so
    // it still sorts by name.
    grid->verticalHeader()->moveSection(1, 0);
    ASSERT_EVENTUALLY_EQ(plainText.SQL(),
                         QStringLiteral("SELECT name, grp\nFROM [my t]\nORDER BY 1"));
    ASSERT_EVENTUALLY_EQ(
        builder->Grid(0)->model()->index(0, TQBColumnGridModel::colExpression).data().toString(),
        QStringLiteral("name"));
    // After the rebuild the header's visual order matches the logical one again.
    EXPECT_EQ(builder->Grid(0)->verticalHeader()->visualIndex(0), 0);

    // A new expression in the last row; a bad one is refused with a message.
    QAbstractItemModel* model = builder->Grid(0)->model();
    // Row 2 is the empty row after the two columns. Filling it adds a third column, and rowCount
    // becomes 4 with a new empty row.
    model->setData(model->index(2, TQBColumnGridModel::colExpression), QStringLiteral("v * 2"));
    ASSERT_EVENTUALLY_EQ(plainText.SQL(),
                         QStringLiteral("SELECT name, grp, v * 2\nFROM [my t]\nORDER BY 1"));
    ASSERT_EVENTUALLY_EQ(builder->Grid(0)->model()->rowCount(), 4);
    // The grid is rebuilt after each edit, so its model is fetched again.
    model = builder->Grid(0)->model();
    // An expression that does not parse sets LastError and leaves the statement as it was.
    model->setData(model->index(0, TQBColumnGridModel::colExpression), QStringLiteral("a b c"));
    EXPECT_FALSE(builder->LastError().isEmpty());
    EXPECT_TRUE(plainText.SQL().startsWith(QStringLiteral("SELECT name, grp")));
    // Criteria on row 1, grp, become its WHERE condition. This successful edit leaves LastError
    // empty.
    model->setData(model->index(1, TQBColumnGridModel::colCriteria), QStringLiteral("> 1"));
    ASSERT_EVENTUALLY(plainText.SQL().contains(QStringLiteral("WHERE grp > 1")));
    EXPECT_TRUE(builder->LastError().isEmpty());
}

TEST_F(QBWidget, LayoutKeepsPositions) {
    builder->SetSQL(QStringLiteral("select * from \"my t\" m join t2 on t2.tid = m.id"));
    TQBBoxItem* box = Diagram()->Box(1);
    ASSERT_TRUE(box);
    // Dragged by its title.
    QWidget* viewport = Diagram()->viewport();
    // Box-local point (10, 5) lies in the box's title.
    const QPoint title = Diagram()->mapFromScene(box->mapToScene(QPointF(10, 5)));
    const QPointF before = box->pos();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, title);
    // The move event is built by hand so that it carries Qt::LeftButton among the pressed buttons
    // while moving.
    QMouseEvent move(QEvent::MouseMove, QPointF(title + QPoint(60, 140)),
                     viewport->mapToGlobal(QPointF(title + QPoint(60, 140))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, title + QPoint(60, 140));
    // The drag offset of (60, 140) ends up in the source's Position in the document.
    ASSERT_EVENTUALLY_EQ(builder->Document()->Query().First().Sources[1].Position,
                         before + QPointF(60, 140));

    const QString layout = builder->Layout();
    const QString sql = builder->SQL();
    QSignalSpy updated(&plainText, &TQBPlainTextSQLBuilder::SQLUpdated);
    // plainText emits no SQLUpdated for the Clear.
    builder->Clear();
    EXPECT_EQ(updated.count(), 0);
    EXPECT_TRUE(Diagram()->Boxes().isEmpty());
    // Restoring the layout brings back both the statement and the dragged position.
    builder->SetLayout(layout);
    EXPECT_EQ(Diagram()->Box(1)->pos(), before + QPointF(60, 140));
    EXPECT_EQ(builder->Layout(), layout);

    // Rearrange: the same statement, boxes laid out afresh, at once.
    builder->Rearrange();
    // Rearrange moves the box away from the saved spot but keeps the statement text identical.
    EXPECT_NE(Diagram()->Box(1)->pos(), before + QPointF(60, 140));
    EXPECT_EQ(builder->SQL(), sql);
}

TEST_F(QBWidget, MissingTableIsMarked) {
    // The layout is saved while "[x]" still exists. After the drop and a metadata refresh,
    // restoring it marks only that box as missing.
    builder->SetSQL(QStringLiteral("select * from t2, \"[x]\""));
    const QString layout = builder->Layout();
    db.Execute(QStringLiteral("drop table \"[x]\""));
    builder->Clear();
    builder->RefreshMetadata();
    builder->SetLayout(layout);
    ASSERT_EQ(Diagram()->Boxes().size(), 2);
    EXPECT_FALSE(Diagram()->Box(0)->IsMissing());
    EXPECT_TRUE(Diagram()->Box(1)->IsMissing());
}

TEST_F(QBWidget, PopupMenu) {
    builder->SetSQL(QStringLiteral("select name from \"my t\""));
    QList<QMenu*> completed;
    // The handler appends a separator "-", which shows as an empty caption, and then "Build SQL".
    QObject::connect(builder.get(), &TQueryBuilder::PopupMenuCompleted, builder.get(),
                     [&](QMenu* menu) {
                         completed << menu;
                         builder->PopupMenuAddItem(menu, QStringLiteral("-"));
                         builder->PopupMenuAddItem(menu, QStringLiteral("Build SQL"));
                     });
    std::unique_ptr<QMenu> menu(builder->BuildPopupMenu());
    // The signal fires exactly once, during BuildPopupMenu, with the menu it returns.
    ASSERT_EQ(completed, QList<QMenu*>{menu.get()});
    QStringList captions;
    for (QAction* action : menu->actions())
        captions << action->text();
    EXPECT_EQ(captions, (QStringList{"Add Derived Table", "Union", "Edit", "", "Build SQL"}));
    EXPECT_FALSE(menu->findChild<QAction*>(QStringLiteral("acQBEdit"))->isEnabled());

    QAction* add = menu->findChild<QAction*>(QStringLiteral("acAddSubQuery"));
    ASSERT_TRUE(add->isEnabled());
    // Adding a derived table opens a second tab named q1.
    add->trigger();
    ASSERT_EVENTUALLY_EQ(builder->SubQueryTabs()->count(), 2);
    EXPECT_EQ(builder->SubQueryTabs()->tabText(1), "q1");

    QMenu* unions = menu->findChild<QAction*>(QStringLiteral("acUnionSubMenu"))->menu();
    ASSERT_TRUE(unions);
    unions->actions().at(1)->trigger(); // UNION ALL
    // The union adds a third tab, and the statement gains UNION ALL with a new SELECT *.
    ASSERT_EVENTUALLY_EQ(builder->SubQueryTabs()->count(), 3);
    EXPECT_TRUE(plainText.SQL().contains(QStringLiteral("\nUNION ALL\nSELECT *")));

    // Deleting the derived table's box takes its tab with it.
    builder->SubQueryTabs()->setCurrentIndex(0);
    // Back on the main tab, Box(1) is the derived table's box.
    ASSERT_EVENTUALLY(Diagram()->Box(1));
    Diagram()->Box(1)->setSelected(true);
    QTest::keyClick(Diagram(), Qt::Key_Delete);
    ASSERT_EVENTUALLY_EQ(builder->SubQueryTabs()->count(), 2);
    EXPECT_FALSE(plainText.SQL().contains(QStringLiteral("q1")));
}

// A provider whose second database cannot be read.
class BrokenProvider : public TQBMetadataProvider {
public:
    bool IsConnected() const override { return true; }
    QString GetConnectionDescription() const override { return QStringLiteral("broken"); }
    QStringList GetDatabases() override {
        return {QStringLiteral("main"), QStringLiteral("other")};
    }
    bool LoadMetadataObjects(const QString& Database, const QString&,
                             QList<TQBMetadataObject>& Objects, QString& Error) override {
        if (!Database.isEmpty()) {
            Error = QStringLiteral("disk I/O error");
            return false;
        }
        Objects << TQBMetadataObject{TObjectName(QStringLiteral("a")), TQBObjectKind::UserTable};
        return true;
    }
    QStringList GetColumns(const TObjectName&) override { return {QStringLiteral("c")}; }
    QStringList GetQueryColumns(const QString&) override { return {}; }
    // Empty body: no pair of statements is ever refused.
    void CheckSameStatement(const QString&, const QString&) override {}

protected:
    void DoConnect() override {}
    void DoDisconnect() override {}
};

TEST_F(QBWidget, MetadataTree) {
    db.Execute(QStringLiteral("create virtual table docs using fts4(body)"));
    builder->RefreshMetadata();
    TQBMetadataTree* tree = builder->MetadataTree();
    const QModelIndex docs = tree->FindObject(TObjectName(QStringLiteral("docs")));
    ASSERT_TRUE(docs.isValid());
    EXPECT_EQ(docs.parent().data().toString(), "System Tables");
    EXPECT_EQ(tree->FindObject(TObjectName(QStringLiteral("t2"))).parent().data().toString(),
              "Tables");
    // Objects in the temp and attached databases are found by their database-qualified names.
    EXPECT_TRUE(
        tree->FindObject(TObjectName(QStringLiteral("temp"), QStringLiteral("tt"))).isValid());
    EXPECT_TRUE(
        tree->FindObject(TObjectName(QStringLiteral("aux"), QStringLiteral("t3"))).isValid());

    // The filter reloads the tree.
    tree->FilterEdit()->setText(QStringLiteral("my"));
    // setText does not emit textEdited, which Qt emits only for user edits, so the signal is
    // emitted by hand.
    Q_EMIT tree->FilterEdit()->textEdited(QStringLiteral("my"));
    EXPECT_TRUE(tree->FindObject(TObjectName(QStringLiteral("my t"))).isValid());
    EXPECT_FALSE(tree->FindObject(TObjectName(QStringLiteral("t2"))).isValid());

    // A database that cannot be read shows why at its node.
    BrokenProvider broken;
    builder->SetMetadataProvider(&broken);
    builder->RefreshMetadata();
    // Row 1 of the root is the second name from GetDatabases.
    const QModelIndex other = tree->Model()->index(1, 0);
    EXPECT_EQ(other.data().toString(), "other");
    // The load error shows as the only child text under that database's node.
    EXPECT_EQ(tree->Model()->index(0, 0, other).data().toString(), "disk I/O error");

    // Without providers: the texts of the control.
    builder->SetMetadataProvider(nullptr);
    try {
        builder->RefreshMetadata();
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "Metadata provider is not specified");
    }
    // With both providers removed, the message names the syntax provider, so that one is checked
    // first.
    builder->SetSyntaxProvider(nullptr);
    try {
        builder->RefreshMetadata();
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "Syntax provider is not specified");
    }
    // The failed refreshes left no StartWait without its StopWait.
    EXPECT_EQ(TQueryBuilder::WaitCount(), 0);
}

TEST_F(QBWidget, WaitCursorIsCounted) {
    // Two starts show one override cursor, and it stays until the count falls back to zero.
    TQueryBuilder::StartWait();
    TQueryBuilder::StartWait();
    ASSERT_TRUE(QGuiApplication::overrideCursor());
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    TQueryBuilder::StopWait();
    EXPECT_TRUE(QGuiApplication::overrideCursor());
    TQueryBuilder::StopWait();
    EXPECT_FALSE(QGuiApplication::overrideCursor());
    TQueryBuilder::StopWait(); // one too many does nothing
    EXPECT_EQ(TQueryBuilder::WaitCount(), 0);
}

TEST_F(QBWidget, ColorsAndRowHeightReachTheGrids) {
    builder->SetSQL(QStringLiteral("select name from \"my t\""));
    TQBColors colors;
    colors.Grid = QColor(Qt::yellow);
    colors.Background = QColor(Qt::cyan);
    builder->SetColors(colors);
    // The row height becomes the default section size of the grid's vertical header.
    builder->SetGridRowHeight(31);
    // Below the rows the grid shows its own colour.
    QWidget* viewport = builder->Grid(0)->viewport();
    const QImage image = viewport->grab().toImage();
    // A pixel near the bottom left of the viewport, below the single row, shows the grid colour.
    EXPECT_EQ(image.pixelColor(5, image.height() - 5), QColor(Qt::yellow));
    EXPECT_EQ(Diagram()->backgroundBrush().color(), QColor(Qt::cyan));
    EXPECT_EQ(builder->Grid(0)->verticalHeader()->defaultSectionSize(), 31);
}

// Without a skin the builder takes the palette's colours; the tree shows its objects with the
// pictures it was given.
TEST_F(QBWidget, PaletteColoursAndTreePictures) {
    // Button gives Background and SubQueryTab, Base gives Table and Grid, Text gives GridFont, and
    // GridLine comes from the style's grid-line hint.
    QPalette palette = builder->palette();
    palette.setColor(QPalette::Button, QColor(10, 20, 30));
    palette.setColor(QPalette::Base, QColor(40, 50, 60));
    palette.setColor(QPalette::Text, QColor(70, 80, 90));
    builder->setPalette(palette);
    builder->ApplyStyles();
    EXPECT_EQ(builder->Colors().Background, QColor(10, 20, 30));
    EXPECT_EQ(builder->Colors().SubQueryTab, QColor(10, 20, 30));
    EXPECT_EQ(builder->Colors().Table, QColor(40, 50, 60));
    EXPECT_EQ(builder->Colors().Grid, QColor(40, 50, 60));
    EXPECT_EQ(builder->Colors().GridFont, QColor(70, 80, 90));
    const QColor gridLine = QColor::fromRgb(
        QRgb(builder->style()->styleHint(QStyle::SH_Table_GridLineColor, nullptr, builder.get())));
    EXPECT_EQ(builder->Colors().GridLine, gridLine);
    EXPECT_EQ(Diagram()->backgroundBrush().color(), QColor(10, 20, 30));

    // Solid 8×8 pictures let the centre pixel tell which icon a node shows.
    QPixmap table(8, 8), view(8, 8);
    table.fill(Qt::red);
    view.fill(Qt::blue);
    builder->MetadataTree()->SetIcons(QIcon(table), QIcon(view));
    // The view is created after the icons are set, so the refresh lists it with the view picture.
    db.Execute(QStringLiteral("create view v1 as select * from t2"));
    builder->RefreshMetadata();
    TQBMetadataTree* tree = builder->MetadataTree();
    const auto colourOf = [tree](const QString& name) {
        const QModelIndex index = tree->FindObject(TObjectName(name));
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        return icon.pixmap(8, 8).toImage().pixelColor(4, 4);
    };
    EXPECT_EQ(colourOf(QStringLiteral("t2")), QColor(Qt::red));
    EXPECT_EQ(colourOf(QStringLiteral("v1")), QColor(Qt::blue));
}

} // namespace
