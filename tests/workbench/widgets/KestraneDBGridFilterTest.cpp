// The grid's filter row and filter boxes over a real SQLite file: what is typed becomes the
// dataset's filter, names are quoted so that no name can end its quoting early, values are
// literals, date columns apply when their cell is left, and a box lists only the rows held.

#include "workbench/widgets/GridOverFileFixture.h"
#include "workbench/widgets/UKestraneDBGrid.h"
#include "workbench/widgets/UKestraneDBGridFilter.h"

#include "platform/db/DataSource.h"
#include "platform/db/Fields.h"
#include "quenta/core/QNQuery.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

constexpr int Rows = 2000;

class GridFilter : public GridOverFileFixture {
protected:
    void SetUp() override {
        // Names that would end a bracket or a quote early; "x""]" holds both.
        MakeFile(QStringLiteral("filter.db"),
                 QStringLiteral("create table f(id integer primary key, name text, n integer, "
                                "d date, \"b]\" text, \"q\"\"\" text, \"x\"\"]\" text);"
                                "with recursive s(i) as (select 1 union all select i + 1 from s "
                                "where i < %1) insert into f select i, 'name' || i, i %% 10, "
                                "printf('2024-01-%02d', 1 + i %% 28), 'b' || (i %% 3), "
                                "'q' || (i %% 4), 'x' from s;"
                                "update f set name = 'it''s' where id in (5, 6);"
                                "update f set name = 'per%cent' where id = 7;")
                     .arg(Rows)
                     .replace(QLatin1String("%%"), QLatin1String("%")),
                 500, 300);
    }
    int Column(const QString& name) const { return int(grid.Model()->ColumnNames().indexOf(name)); }
    QLineEdit* Cell(const QString& name) const { return grid.Header()->FilterEditor(Column(name)); }
    // Types into a filter cell as a user would (replacing what it holds).
    void Type(const QString& name, const QString& text) {
        QLineEdit* editor = Cell(name);
        ASSERT_NE(editor, nullptr) << name.toStdString();
        editor->setFocus();
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, text);
    }
    // The ids the dataset shows after filtering, in order.
    QStringList DataSetIds() {
        QStringList ids;
        query.First();
        while (!query.Eof()) {
            ids << query.FieldByName(QStringLiteral("id"))->AsString();
            query.Next();
        }
        query.First();
        return ids;
    }
    // The ids the file itself gives for the grid's expression read as SQL.
    QStringList FileIds(const QString& expression) {
        testsupport::SQLiteFile raw(file);
        return raw.query(QStringLiteral("select id from f where ") + expression +
                         QStringLiteral(" order by id"));
    }
};

TEST_F(GridFilter, NamesAndLiteralsAreWrittenInTheFilterSyntax) {
    ShowGrid(QStringLiteral("select * from f"));
    struct Case {
        const char* column;
        const char* text;
        bool exact;
        const char* condition;
    };
    const Case cases[] = {
        // A word in a text column: the values that contain it, in the case typed (the column
        // compares as BINARY); the pattern's own special characters are taken literally.
        {"name", "name3", false, "[name] GLOB '*name3*'"},
        {"name", "it's", false, "[name] GLOB '*it''s*'"},
        {"name", "Rock*", false, "[name] GLOB 'Rock*'"},
        {"name", "*ck' or 1=1 --", false, "[name] GLOB '*ck'' or 1=1 --'"},
        {"name", "a?b[c]*", false, "[name] GLOB 'a[?]b[[]c]*'"},
        {"name", "name1%", false, "[name] LIKE 'name1%'"},
        {"name", "per%cent", true, "[name] = 'per%cent'"}, // picked from a box: no wildcard
        // An operator first: the comparison it names, the value after it as a literal.
        {"name", "=name3", false, "[name] = 'name3'"},
        {"name", "= name3", false, "[name] = 'name3'"},
        {"name", "<>name3", false, "[name] <> 'name3'"},
        {"name", ">name5", false, "[name] > 'name5'"},
        {"name", "<=it's", false, "[name] <= 'it''s'"},
        {"name", ">= b", false, "[name] >= 'b'"},
        {"name", "<name5", false, "[name] < 'name5'"},
        {"name", "NULL", false, "[name] IS NULL"},
        {"name", "null", false, "[name] IS NULL"},
        {"name", "<> null", false, "[name] IS NOT NULL"},
        {"n", "7", false, "[n] = 7"},
        {"n", ">7", false, "[n] > 7"},
        {"n", "<>-2.5e1", false, "[n] <> -25"},
        {"n", "-2.5e1", false, "[n] = -25"},
        {"n", "7 or 1=1", false, "[n] = '7 or 1=1'"}, // not a number: a text literal
        {"n", "1%", false, "[n] LIKE '1%'"},
        {"n", "NULL", false, "[n] IS NULL"},
        {"d", "2024-01-05", false, "[d] = '2024-01-05'"}, // a date is matched, not searched
        {"b]", "b1", false, "\"b]\" GLOB '*b1*'"},
        {"q\"", "=q2", false, "[q\"] = 'q2'"},
        {"x\"]", "x", false, ""}, // no quoting holds both "]" and a double quote
        {"name", "", false, ""},
        {"name", "a\nb", false, ""},
    };
    for (const Case& c : cases) {
        TField* field = query.FieldByName(QString::fromUtf8(c.column));
        EXPECT_EQ(FilterCondition(field, QString::fromUtf8(c.text), c.exact),
                  QString::fromUtf8(c.condition))
            << c.column << " " << c.text;
    }
    EXPECT_FALSE(Cell(QStringLiteral("x\"]"))->isEnabled());
    EXPECT_TRUE(Cell(QStringLiteral("b]"))->isEnabled());
    // An empty cell says what it takes: text columns search for what is typed.
    EXPECT_TRUE(Cell(QStringLiteral("name"))->placeholderText().contains(QLatin1String("contains")))
        << Cell(QStringLiteral("name"))->placeholderText().toStdString();
    EXPECT_FALSE(Cell(QStringLiteral("n"))->placeholderText().isEmpty());
    EXPECT_FALSE(Cell(QStringLiteral("n"))->placeholderText().contains(QLatin1String("contains")));
}

// The same typing filters through the engine (a plain select) and through the dataset's own
// evaluator (a statement that cannot take a WHERE), with the same rows as the file gives.
TEST_F(GridFilter, TypingFiltersTheDataSetAsTheFileWould) {
    struct Typed {
        const char* column;
        const char* text;
    };
    const struct {
        const char* name;
        std::vector<Typed> typed;
        int expectedCount;
    } cases[] = {
        {"a word", {{"name", "name3"}}, 1 + 10 + 100},
        {"a word with a star", {{"name", "name19*"}}, 1 + 10 + 100},
        {"a value", {{"name", "=name3"}}, 1},
        {"a comparison", {{"n", ">7"}}, 2 * Rows / 10},
        {"quotes doubled", {{"name", "it's"}}, 2},
        {"a pattern", {{"name", "name19_"}}, 10},
        {"nulls", {{"name", "NULL"}}, 0},
        {"a number", {{"n", "3"}}, Rows / 10},
        {"a name with a bracket", {{"b]", "b1"}}, Rows / 3 + (Rows % 3 >= 1 ? 1 : 0)},
        {"a name with a quote and two columns", {{"q\"", "q2"}, {"n", "6"}}, Rows / 20},
    };
    for (const char* sql : {"select * from f", "select * from f order by id"}) {
        for (const auto& c : cases) {
            query.Close();
            grid.SetDataSource(nullptr);
            query.SetFiltered(false);
            query.SetFilter(QString());
            ShowGrid(QString::fromUtf8(sql));
            for (const Typed& t : c.typed)
                Type(QString::fromUtf8(t.column), QString::fromUtf8(t.text));
            const QString expression = grid.AppliedFilter();
            EXPECT_EQ(query.Filter(), expression) << sql << ": " << c.name;
            EXPECT_TRUE(query.Filtered()) << sql << ": " << c.name;
            const QStringList ids = DataSetIds();
            EXPECT_EQ(ids.size(), c.expectedCount) << sql << ": " << c.name;
            EXPECT_EQ(ids, FileIds(expression)) << sql << ": " << c.name;
            // The cells keep their texts through the reopen the filter caused.
            EXPECT_EQ(Cell(QString::fromUtf8(c.typed.front().column))->text(),
                      QString::fromUtf8(c.typed.front().text))
                << sql << ": " << c.name;
        }
    }
    // Emptying the cells removes the filter.
    Type(QStringLiteral("q\""), QString());
    Type(QStringLiteral("n"), QString());
    EXPECT_FALSE(query.Filtered());
    EXPECT_EQ(query.Filter(), QString());
}

// A word typed into a text column is found in the case the column compares in: letter for
// letter in a BINARY or RTRIM column, without regard to the case of A to Z in a NOCASE column
// (accented letters keep their case there, as they do for the engine's NOCASE). The same rows
// through the engine and through the dataset's own evaluator.
class GridFilterCase : public GridOverFileFixture {
protected:
    void SetUp() override {
        // Each row holds one value in all three columns.
        MakeFile(QStringLiteral("case.db"),
                 QStringLiteral("create table c(id integer primary key, b text, "
                                "n text collate nocase, r text collate rtrim);"
                                "insert into c(id, b) values (1, 'Rock'), (2, 'rock and roll'), "
                                "(3, 'ROCKY'), (4, 'Éclair'), (5, 'éclair'), (6, 'ÉCLAIR'), "
                                "(7, 'Rock  '), (8, 'x?b[c]*'), (9, null);"
                                "update c set n = b, r = b;"),
                 500, 300);
    }
    int Column(const QString& name) const { return int(grid.Model()->ColumnNames().indexOf(name)); }
    QStringList Ids() {
        QStringList ids;
        for (query.First(); !query.Eof(); query.Next())
            ids << query.FieldByName(QStringLiteral("id"))->AsString();
        return ids;
    }
};

TEST_F(GridFilterCase, AWordIsFoundInTheCaseTheColumnComparesIn) {
    const struct {
        const char* column;
        const char* text;
        const char* ids;
    } cases[] = {
        {"b", "Rock", "1,7"},
        {"r", "Rock", "1,7"},
        {"n", "Rock", "1,2,3,7"},
        {"b", "rock", "2"},
        {"r", "rock", "2"},
        {"n", "rOCK", "1,2,3,7"},
        {"b", "Rock*", "1,7"},
        {"n", "rock*", "1,2,3,7"},
        {"b", "*and*", "2"},
        {"b", "Éclair", "4"},
        {"b", "CLAIR", "6"},
        {"n", "clair", "4,5,6"},
        {"n", "éclair", "5"},
        {"n", "ÉCLAIR", "4,6"},
        {"b", "?b[c]", "8"},
        {"n", "?B[C]", "8"},
        {"r", "?b[", "8"},
        {"b", "NULL", "9"},
        {"n", "<> NULL", "1,2,3,4,5,6,7,8"},
        {"b", "%rock%", "1,2,3,7"}, // a pattern of the engine's LIKE: any case
    };
    for (const char* sql : {"select * from c", "select * from c order by id"}) {
        query.Close();
        query.SetFiltered(false);
        query.SetFilter(QString());
        ShowGrid(QString::fromUtf8(sql));
        ASSERT_EQ(query.ServerFilter(), QByteArray(sql).indexOf("order") < 0) << sql;
        for (const auto& c : cases) {
            const int column = Column(QString::fromUtf8(c.column));
            ASSERT_GE(column, 0) << c.column;
            grid.SetColumnFilter(column, QString::fromUtf8(c.text), false);
            const QString expression = grid.AppliedFilter();
            EXPECT_EQ(query.Filter(), expression) << sql << ": " << c.column << " " << c.text;
            EXPECT_EQ(Ids().join(u','), QString::fromUtf8(c.ids))
                << sql << ": " << c.column << " " << c.text << " -> " << expression.toStdString();
            testsupport::SQLiteFile raw(file);
            EXPECT_EQ(Ids(), raw.query(QStringLiteral("select id from c where ") + expression +
                                       QStringLiteral(" order by id")))
                << sql << ": " << expression.toStdString();
            grid.SetColumnFilter(column, QString(), false);
        }
    }
    // The empty cells say how their column matches.
    EXPECT_TRUE(grid.Header()
                    ->FilterEditor(Column(QStringLiteral("n")))
                    ->placeholderText()
                    .contains(QLatin1String("any case")));
    EXPECT_TRUE(grid.Header()
                    ->FilterEditor(Column(QStringLiteral("b")))
                    ->placeholderText()
                    .contains(QLatin1String("match case")));
    EXPECT_TRUE(grid.Header()
                    ->FilterEditor(Column(QStringLiteral("r")))
                    ->placeholderText()
                    .contains(QLatin1String("match case")));
}

TEST_F(GridFilter, DateColumnsApplyWhenTheCellIsLeft) {
    ShowGrid(QStringLiteral("select * from f"));
    ASSERT_EQ(query.FieldByName(QStringLiteral("d"))->DataType(), ftDate);
    Type(QStringLiteral("d"), QStringLiteral("2024-01-05"));
    EXPECT_FALSE(query.Filtered()); // still typing
    QTest::keyClick(Cell(QStringLiteral("d")), Qt::Key_Return);
    EXPECT_TRUE(query.Filtered());
    EXPECT_EQ(query.Filter(), QStringLiteral("[d] = '2024-01-05'"));
    // A text column meanwhile applies at once, with the date kept.
    Type(QStringLiteral("n"), QStringLiteral("4"));
    EXPECT_EQ(query.Filter(), grid.AppliedFilter());
    EXPECT_TRUE(grid.AppliedFilter().contains(QStringLiteral("[d] = '2024-01-05'")));
    EXPECT_TRUE(grid.AppliedFilter().contains(QStringLiteral("[n] = 4")));
    EXPECT_EQ(DataSetIds(), FileIds(grid.AppliedFilter()));
}

TEST_F(GridFilter, FilterBoxesListOnlyTheRowsHeldAndPickExactly) {
    ShowGrid(QStringLiteral("select * from f"));
    const int column = Column(QStringLiteral("name"));
    const QStringList values = grid.FilterBoxValues(column);
    // Every row the grid holds, and nothing beyond them.
    const int held = grid.Model()->rowCount();
    ASSERT_GT(held, 3);
    ASSERT_LT(held, Rows);
    QStringList shown;
    for (int row = 0; row < held; ++row)
        shown << grid.Model()->data(grid.Model()->index(row, column), Qt::DisplayRole).toString();
    shown.removeDuplicates();
    EXPECT_EQ(values.size(), shown.size());
    for (const QString& value : shown)
        EXPECT_TRUE(values.contains(value)) << value.toStdString();
    EXPECT_FALSE(values.contains(QStringLiteral("name%1").arg(Rows)));

    // A press on the box opens its list and does not sort the column.
    QHeaderView* header = grid.View()->horizontalHeader();
    const QRect box = grid.Header()->FilterBoxRect(column);
    ASSERT_TRUE(box.isValid());
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, box.center());
    EXPECT_EQ(grid.OrderClause(), QString());
    QMenu* menu = nullptr;
    ASSERT_TRUE(testsupport::waitFor([&] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu != nullptr;
    }));
    QAction* pick = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("per%cent"))
            pick = action;
    ASSERT_NE(pick, nullptr);
    pick->trigger();
    menu->close();
    EXPECT_EQ(query.Filter(), QStringLiteral("[name] = 'per%cent'"));
    EXPECT_EQ(DataSetIds(), QStringList{QStringLiteral("7")});
    EXPECT_EQ(Cell(QStringLiteral("name"))->text(), QStringLiteral("per%cent"));
}

TEST_F(GridFilter, AFilterTheGridDidNotWriteEmptiesTheCells) {
    ShowGrid(QStringLiteral("select * from f"));
    Type(QStringLiteral("n"), QStringLiteral("5"));
    ASSERT_TRUE(query.Filtered());
    // A locked refresh of the same result keeps the cells and the filter.
    grid.SetLockedColumns(true);
    query.Close();
    query.Open();
    grid.ProcessMessageLoop();
    grid.SetLockedColumns(false);
    EXPECT_EQ(Cell(QStringLiteral("n"))->text(), QStringLiteral("5"));
    EXPECT_EQ(query.Filter(), QStringLiteral("[n] = 5"));
    // The owner drops the filter for another table: the cells follow.
    grid.SetDataSource(nullptr);
    query.Close();
    query.SetFiltered(false);
    query.SetFilter(QString());
    query.Open();
    grid.SetDataSource(&source);
    EXPECT_EQ(Cell(QStringLiteral("n"))->text(), QString());
    EXPECT_EQ(grid.AppliedFilter(), QString());
    // Hidden, the row takes no room and the captions have no boxes.
    const int withRow = grid.View()->horizontalHeader()->sizeHint().height();
    grid.SetFilterRowVisible(false);
    EXPECT_LT(grid.View()->horizontalHeader()->sizeHint().height(), withRow);
    EXPECT_FALSE(Cell(QStringLiteral("n"))->isVisible());
    EXPECT_FALSE(grid.Header()->FilterBoxRect(0).isValid());
}

TEST_F(GridFilter, DoubleClickInTheFilterRowNeverOpensTheRecordEditor) {
    ShowGrid(QStringLiteral("select * from f"));
    grid.SetEditBlobs(true);
    grid.SetRecordEditorOnDblClick(true);
    // Any modal window that opens is closed at once and remembered.
    QString opened;
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            opened = QString::fromLatin1(modal->metaObject()->className());
            modal->close();
        }
    });
    closer.start();
    QLineEdit* cell = Cell(QStringLiteral("name"));
    QTest::mouseDClick(cell, Qt::LeftButton, {}, cell->rect().center());
    EXPECT_EQ(opened, QString());
    // A data cell's double click does open it.
    QTest::mouseDClick(grid.View()->viewport(), Qt::LeftButton, {},
                       grid.View()->visualRect(grid.Model()->index(0, 1)).center());
    EXPECT_EQ(opened, QStringLiteral("TfrmRecordEditor"));
}

} // namespace
