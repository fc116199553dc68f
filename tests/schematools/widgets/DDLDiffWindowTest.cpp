/*
 * Drives TfrmDDLDiff the way a user would. Tests add databases under aliases from scripts through
 * the base fixture. Show hands the window the alias list and the two aliases, then waits until it
 * is shown and active. The tests read the alias combo boxes, the four count panels, the diff
 * model's records and the text and colour the model gives each cell. Keys go to the window itself,
 * so it has to be active before they are sent.
 */
#include "SchemaToolsSupport.h"

#include "schematools/widgets/FDDLDiff.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QTableView>
#include <QTest>

namespace {

using schematoolstest::SchemaToolsFixture;

class DDLCompareWindow : public SchemaToolsFixture {
protected:
    // Shows the window over the two aliases; it loads both sides as it shows.
    void Show(const QString& left, const QString& right) {
        window = std::make_unique<TfrmDDLDiff>();
        // The list and both aliases must be set before show(), since showing triggers the loading.
        window->FMetaList = &list;
        window->FLeftDB = left;
        window->FRightDB = right;
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Its keys are the window's: they answer while it is the active window.
        window->activateWindow();
        ASSERT_TRUE(testsupport::waitFor([this] { return window->isActiveWindow(); }));
    }
    QStringList Panels() const {
        return {window->stMatches->text(), window->stModified->text(), window->stAdded->text(),
                window->stDeleted->text()};
    }
    // Counts the model's records of one kind, independent of what the grids display.
    int RowsOf(TDiffKind kind) const {
        int rows = 0;
        for (const TDiffRecord& record : window->Model().Records())
            rows += record.Kind == kind ? 1 : 0;
        return rows;
    }
    std::unique_ptr<TfrmDDLDiff> window;
};

TEST_F(DDLCompareWindow, AColumnAndAnIndexApart) {
    Add(QStringLiteral("a"), QStringLiteral("create table t(x int, y text);"
                                            "create index ix on t(x);"));
    Add(QStringLiteral("b"), QStringLiteral("create table t(x int);"));
    Show(QStringLiteral("a"), QStringLiteral("b"));
    // The combo box offers each added alias.
    EXPECT_EQ(window->cbLeft->count(), 2);
    EXPECT_EQ(window->cbLeft->currentText(), QStringLiteral("a"));
    EXPECT_EQ(window->cbRight->currentText(), QStringLiteral("b"));
    // The table's line differs; the index is only on the left.
    EXPECT_EQ(RowsOf(TDiffKind::Modified), 1);
    // At least one deletion, because the index line and the blank line after it may come out as
    // separate rows.
    EXPECT_GE(RowsOf(TDiffKind::Deleted), 1);
    EXPECT_EQ(window->stModified->text(), QStringLiteral(" Modified: 1"));
    EXPECT_EQ(window->stAdded->text(), QStringLiteral(" Added: 0"));
    TDDLDiffModel& model = window->Model();
    bool indexShown = false;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QString left = model.index(row, TDDLDiffModel::colLeftText).data().toString();
        const QString right = model.index(row, TDDLDiffModel::colRightText).data().toString();
        const QColor colour =
            model.index(row, TDDLDiffModel::colLeftText).data(Qt::BackgroundRole).value<QColor>();
        // A left-only line has an empty right text, an empty right number and a (255,170,170)
        // background on the left cell.
        if (left.contains(QStringLiteral("INDEX"), Qt::CaseInsensitive)) {
            indexShown = true;
            EXPECT_TRUE(right.isEmpty());
            EXPECT_EQ(colour, QColor(255, 170, 170));
            EXPECT_EQ(model.index(row, TDDLDiffModel::colRightNumber).data().toString(), QString());
        }
        // The changed table line is coloured (170,255,170), and its right side holds the shorter
        // table line.
        if (left.contains(QStringLiteral("y text"))) {
            EXPECT_EQ(colour, QColor(170, 255, 170));
            EXPECT_FALSE(right.contains(QStringLiteral("y text")));
        }
    }
    EXPECT_TRUE(indexShown);
    // Next Changes from the top reaches the first changed row, in every grid at once.
    QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier);
    const int focused = window->FocusedRow();
    ASSERT_GE(focused, 0);
    EXPECT_NE(window->Model().Records()[std::size_t(focused)].Kind, TDiffKind::Unchanged);
    EXPECT_EQ(window->grdRightGutter->currentIndex().row(), focused);
}

TEST_F(DDLCompareWindow, ItselfAndAnEmptyDatabase) {
    Add(QStringLiteral("a"), QStringLiteral("create table t(x int); create view v as select 1;"));
    Add(QStringLiteral("empty"), QString());
    // Comparing an alias with itself leaves every change count at zero, yet Next Changes stays
    // enabled.
    Show(QStringLiteral("a"), QStringLiteral("a"));
    EXPECT_EQ(Panels()[1], QStringLiteral(" Modified: 0"));
    EXPECT_EQ(Panels()[2], QStringLiteral(" Added: 0"));
    EXPECT_EQ(Panels()[3], QStringLiteral(" Deleted: 0"));
    EXPECT_TRUE(window->acNextChanges->isEnabled());
    // An empty second database: the first side alone, no counts.
    window->cbRight->setCurrentIndex(1);
    EXPECT_EQ(Panels(), (QStringList{QString(), QString(), QString(), QString()}));
    EXPECT_FALSE(window->acNextChanges->isEnabled());
    EXPECT_EQ(window->Model().rowCount(), window->source1.size());
    EXPECT_EQ(window->Model().index(0, TDDLDiffModel::colLeftNumber).data().toString(),
              QStringLiteral("1"));
}

TEST_F(DDLCompareWindow, IgnoreCaseAndWhiteSpaceFromTheKeyboard) {
    Add(QStringLiteral("a"), QStringLiteral("create table t(a);"));
    Add(QStringLiteral("b"), QStringLiteral("create table t( A );"));
    Show(QStringLiteral("a"), QStringLiteral("b"));
    EXPECT_EQ(RowsOf(TDiffKind::Modified), 1);
    // Ctrl+W ignores blanks, which leaves "t(a)" against "t(A)".
    QTest::keyClick(window.get(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(window->acIgnoreWhiteSpace->isChecked());
    EXPECT_EQ(RowsOf(TDiffKind::Modified), 1); // the letter case still differs
    // Ctrl+C also ignores case, so both lines now normalize alike.
    QTest::keyClick(window.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(window->acIgnoreCase->isChecked());
    EXPECT_EQ(RowsOf(TDiffKind::Modified), 0);
    EXPECT_EQ(window->stModified->text(), QStringLiteral(" Modified: 0"));
}

TEST_F(DDLCompareWindow, NonLatinNamesThatDifferShowAsModified) {
    Add(QStringLiteral("a"), QStringLiteral("create table t(ш);"));
    Add(QStringLiteral("b"), QStringLiteral("create table t(H);"));
    Show(QStringLiteral("a"), QStringLiteral("b"));
    EXPECT_EQ(RowsOf(TDiffKind::Modified), 1);
}

TEST_F(DDLCompareWindow, EscClosesTheListFirstThenTheWindow) {
    Add(QStringLiteral("a"), QStringLiteral("create table t(a);"));
    Add(QStringLiteral("b"), QStringLiteral("create table u(a);"));
    Show(QStringLiteral("a"), QStringLiteral("b"));
    // While the popup is open the close action is disabled, so Esc closes the list, not the
    // window.
    window->cbRight->showPopup();
    EXPECT_FALSE(window->acClose->isEnabled());
    ASSERT_TRUE(QApplication::activePopupWidget());
    QTest::keyClick(window->cbRight->view(), Qt::Key_Escape);
    ASSERT_TRUE(testsupport::waitFor([this] { return window->acClose->isEnabled(); }));
    EXPECT_TRUE(window->isVisible());
    // The user picks the other side, then Esc closes; the aliases go back to the caller.
    window->cbRight->setCurrentIndex(0);
    window->activateWindow();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    ASSERT_TRUE(testsupport::waitFor([this] { return !window->isVisible(); }));
    EXPECT_EQ(window->FLeftDB, QStringLiteral("a"));
    EXPECT_EQ(window->FRightDB, QStringLiteral("a"));
}

} // namespace
