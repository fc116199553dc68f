// Report links printed to PDF files: every row of a grid's dataset, the text of memos, rich
// editors and SQL editors, titles, page numbers, orientation and printer errors.

#include "workbench/widgets/UPrinting.h"

#include "platform/db/DataSource.h"
#include "platform/db/Exceptions.h"
#include "quenta/core/QNQuery.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "support/PdfSupport.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"
#include "workbench/widgets/QsciHeaders.h"
#include "workbench/widgets/UKestraneDBGrid.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QTextEdit>

#include <set>

namespace {

using testsupport::PdfIsLandscape;
using testsupport::PdfPageCount;
using testsupport::PdfText;

void ToPdf(QPrinter& printer, const QString& fileName) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(fileName);
}

// --- grids ---

class GridLink : public ::testing::Test {
protected:
    static constexpr int Rows = 5000;
    void SetUp() override {
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
        file = temp.file(QStringLiteral("grid.db"));
        testsupport::createDatabase(
            file, QStringLiteral("create table t(id integer primary key, name text, amount real);"
                                 "with recursive s(i) as (select 1 union all select i + 1 from s "
                                 "where i < %1) insert into t select i, printf('row%05d', i), "
                                 "i * 1.5 from s;")
                      .arg(Rows));
        db.SetFileName(file);
        db.Open();
        query.SetDatabase(&db);
        source.SetDataSet(&query);
        grid.resize(400, 300);
    }
    void TearDown() override {
        grid.SetDataSource(nullptr);
        query.Close();
        db.Close();
    }
    void Open(const QString& sql) {
        query.SQL().SetText(sql);
        query.Open();
        grid.SetDataSource(&source);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
        link.SetGrid(&grid);
    }
    // Prints the link to a new PDF file; its name.
    QString Print() {
        const QString pdf = temp.file(QStringLiteral("grid%1.pdf").arg(++printed));
        QPrinter printer;
        ToPdf(printer, pdf);
        EXPECT_TRUE(link.Prepare({}));
        EXPECT_TRUE(link.Render(printer, {}));
        return pdf;
    }
    // The distinct row names the text holds.
    static std::set<QString> RowNames(const QString& text) {
        std::set<QString> names;
        QRegularExpressionMatchIterator it =
            QRegularExpression(QStringLiteral("row\\d{5}")).globalMatch(text);
        while (it.hasNext())
            names.insert(it.next().captured());
        return names;
    }

    testsupport::TempDir temp;
    QString file;
    TQNSQLiteDatabase db;
    TQNQuery query;
    TDataSource source;
    TKestraneDBGrid grid;
    TGridReportLink link;
    int printed = 0;
};

TEST_F(GridLink, EveryRowOfTheDataSetIsPrintedAndTheRecordStays) {
    Open(QStringLiteral("select * from t"));
    query.MoveBy(1233);
    ASSERT_EQ(query.RecNo(), 1234);
    // The grid itself holds a screenful of rows only.
    ASSERT_LT(grid.Model()->rowCount(), 100);

    const QString pdf = Print();
    EXPECT_EQ(query.RecNo(), 1234);
    EXPECT_EQ(query.FieldByName(QStringLiteral("name"))->AsString(), "row01234");
    ASSERT_EQ(link.Rows().size(), std::size_t(Rows));
    const int pages = PdfPageCount(pdf);
    EXPECT_GT(pages, 20);
    EXPECT_EQ(pages, link.PageCount());
    const QString text = PdfText(pdf);
    const std::set<QString> names = RowNames(text);
    EXPECT_EQ(names.size(), std::size_t(Rows));
    EXPECT_TRUE(names.count(QStringLiteral("row00001")) && names.count(QStringLiteral("row05000")));
    EXPECT_TRUE(text.contains(QStringLiteral("7500"))); // the last amount
    // The captions head every page.
    EXPECT_EQ(text.count(QStringLiteral("amount")), pages);
    EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of %1").arg(pages)));
}

TEST_F(GridLink, ColumnsPrintAsTheGridShowsThem) {
    Open(QStringLiteral("select * from t where id <= 3"));
    QHeaderView* header = grid.View()->horizontalHeader();
    header->moveSection(1, 0); // name first
    header->hideSection(2);    // amount hidden
    const QString text = PdfText(Print());
    EXPECT_EQ(link.Captions(), (QStringList{"name", "id"}));
    ASSERT_EQ(link.Rows().size(), 3u);
    EXPECT_EQ(link.Rows()[0], (QStringList{"row00001", "1"}));
    EXPECT_FALSE(text.contains(QStringLiteral("amount")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("name\\s+id")).match(text).hasMatch())
        << text.toStdString();
}

TEST_F(GridLink, StoppingWhileReadingKeepsTheRecord) {
    Open(QStringLiteral("select * from t"));
    query.MoveBy(9);
    int calls = 0;
    EXPECT_FALSE(link.Prepare([&calls](const QString& status) {
        EXPECT_TRUE(status.startsWith(QStringLiteral("Reading "))) << status.toStdString();
        return ++calls < 2;
    }));
    EXPECT_EQ(calls, 2);
    EXPECT_LT(link.Rows().size(), std::size_t(Rows));
    EXPECT_EQ(query.RecNo(), 10);
}

TEST_F(GridLink, AnEmptyResultPrintsItsCaptionsOnOnePage) {
    Open(QStringLiteral("select * from t where 0"));
    const QString pdf = Print();
    EXPECT_EQ(PdfPageCount(pdf), 1);
    EXPECT_TRUE(PdfText(pdf).contains(QStringLiteral("amount")));
}

TEST_F(GridLink, TitlePageNumbersAndOrientationFollowTheOptions) {
    Open(QStringLiteral("select * from t where id <= 5"));
    link.Options().Title = QStringLiteral("Quarterly totals");
    link.Options().PageNumbers = false;
    link.Options().Orientation = QPageLayout::Landscape;
    const QString pdf = temp.file(QStringLiteral("landscape.pdf"));
    QPrinter printer;
    ToPdf(printer, pdf);
    link.ApplyPageLayout(printer);
    ASSERT_TRUE(link.Prepare({}));
    ASSERT_TRUE(link.Render(printer, {}));
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Quarterly totals"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Page 1 of")));
    EXPECT_TRUE(PdfIsLandscape(pdf));
}

TEST_F(GridLink, APrinterThatCannotStartRaisesAndWritesNothing) {
    Open(QStringLiteral("select * from t where id <= 5"));
    const QString pdf = temp.file(QStringLiteral("missing/folder/x.pdf"));
    QPrinter printer;
    ToPdf(printer, pdf);
    ASSERT_TRUE(link.Prepare({}));
    try {
        link.Render(printer, {});
        FAIL() << "no error";
    } catch (const Exception& error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("Cannot print to ")))
            << error.message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(pdf));
}

// --- text ---

TEST(TextLinks, PrintTheTextOfTheirControl) {
    QStringList lines;
    for (int i = 1; i <= 300; ++i)
        lines << QStringLiteral("line %1 of the memo").arg(i, 3, 10, QLatin1Char('0'));
    QPlainTextEdit memo;
    memo.setPlainText(lines.join(QLatin1Char('\n')));
    QTextEdit rich;
    rich.setHtml(QStringLiteral("<p>plain and <b>bold</b> words</p><p>second paragraph</p>"));
    QsciScintilla editor;
    editor.setText(QStringLiteral("select name\nfrom t\nwhere id = 1;"));
    TMemoReportLink memoLink;
    TRichEditReportLink richLink;
    TdxSynEditReportLink editorLink;
    memoLink.SetComponent(&memo);
    richLink.SetComponent(&rich);
    editorLink.SetComponent(&editor);
    const struct {
        TTextReportLink* Link;
        QStringList Expected;
        bool SeveralPages;
    } cases[] = {
        {&memoLink, {"line 001 of the memo", "line 300 of the memo"}, true},
        {&richLink, {"plain and bold words", "second paragraph"}, false},
        {&editorLink, {"select name", "where id = 1;"}, false},
    };
    testsupport::TempDir temp;
    int n = 0;
    for (const auto& c : cases) {
        const QString pdf = temp.file(QStringLiteral("text%1.pdf").arg(++n));
        QPrinter printer;
        ToPdf(printer, pdf);
        ASSERT_TRUE(c.Link->Prepare({}));
        ASSERT_TRUE(c.Link->Render(printer, {}));
        const QString text = PdfText(pdf);
        for (const QString& expected : c.Expected)
            EXPECT_TRUE(text.contains(expected)) << n << ": " << expected.toStdString();
        const int pages = PdfPageCount(pdf);
        EXPECT_EQ(pages, c.Link->PageCount()) << n;
        EXPECT_EQ(pages > 1, c.SeveralPages) << n;
    }
    // Every memo line is printed once, across the pages.
    const QString memoText = PdfText(temp.file(QStringLiteral("text1.pdf")));
    EXPECT_EQ(memoText.count(QStringLiteral(" of the memo")), 300);
}

TEST(TextLinks, AnEmptyTextPrintsOneEmptyPageAndLeavesTheControlAlone) {
    QPlainTextEdit memo;
    TMemoReportLink link;
    link.SetComponent(&memo);
    testsupport::TempDir temp;
    const QString pdf = temp.file(QStringLiteral("empty.pdf"));
    QPrinter printer;
    ToPdf(printer, pdf);
    ASSERT_TRUE(link.Prepare({}));
    ASSERT_TRUE(link.Render(printer, {}));
    EXPECT_EQ(PdfPageCount(pdf), 1);
    EXPECT_TRUE(memo.toPlainText().isEmpty());
}

TEST(TextLinks, StoppingBetweenPagesEndsThePrint) {
    QPlainTextEdit memo;
    memo.setPlainText(QString(QStringLiteral("a line\n")).repeated(400));
    TMemoReportLink link;
    link.SetComponent(&memo);
    testsupport::TempDir temp;
    QPrinter printer;
    ToPdf(printer, temp.file(QStringLiteral("stopped.pdf")));
    ASSERT_TRUE(link.Prepare({}));
    QStringList statuses;
    EXPECT_FALSE(link.Render(printer, [&statuses](const QString& status) {
        statuses << status;
        return statuses.size() < 3;
    }));
    ASSERT_EQ(statuses.size(), 3);
    EXPECT_TRUE(statuses[0].startsWith(QStringLiteral("Printing page 1 of ")))
        << statuses[0].toStdString();
    EXPECT_EQ(link.PageCount(), 2);
}

// --- SQL editors, through QScintilla's printer ---

TEST(SynEditLink, PrintsTheEditorsLinesPageByPageInRowsAsWideAsThePage) {
    QStringList lines;
    for (int i = 1; i <= 400; ++i)
        lines << QStringLiteral("select %1 as line_%1;").arg(i, 3, 10, QLatin1Char('0'));
    // One line longer than a row: it wraps onto the next row instead of being cut.
    lines << QStringLiteral("select '") + QString(QStringLiteral("wide ")).repeated(60) +
                 QStringLiteral("end of the long line';");
    QsciScintilla editor;
    editor.setText(lines.join(QLatin1Char('\n')));
    TdxSynEditReportLink link;
    link.SetComponent(&editor);
    EXPECT_EQ(link.Editor(), &editor);
    EXPECT_EQ(link.Lines().size(), 401);
    EXPECT_EQ(link.Lines().first(), QStringLiteral("select 001 as line_001;"));
    link.Options().Title = QStringLiteral("Script");
    testsupport::TempDir temp;
    const QString pdf = temp.file(QStringLiteral("editor.pdf"));
    QPrinter printer;
    ToPdf(printer, pdf);
    const QRectF printable = printer.pageLayout().paintRectPixels(printer.resolution());
    EXPECT_EQ(link.RowWidth(printer), int(printable.width()));
    ASSERT_TRUE(link.Prepare({}));
    QStringList statuses;
    ASSERT_TRUE(link.Render(printer, [&statuses](const QString& status) {
        statuses << status;
        return true;
    }));
    const int pages = PdfPageCount(pdf);
    EXPECT_GT(pages, 2);
    EXPECT_EQ(link.PageCount(), pages);
    EXPECT_EQ(statuses.size(), pages);
    const QString text = PdfText(pdf);
    EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("as line_\\d\\d\\d;"))), 400)
        << "every line once";
    EXPECT_TRUE(text.contains(QStringLiteral("end of the long line")));
    EXPECT_EQ(text.count(QStringLiteral("Script")), pages);
    EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of %1").arg(pages)));
    EXPECT_EQ(editor.text(), lines.join(QLatin1Char('\n'))) << "the editor is left alone";
}

TEST(SynEditLink, StopsBetweenPagesAndRefusesAPageTooSmallForALine) {
    QsciScintilla editor;
    editor.setText(QString(QStringLiteral("select 1;\n")).repeated(300));
    TdxSynEditReportLink link;
    link.SetComponent(&editor);
    testsupport::TempDir temp;
    {
        QPrinter printer;
        ToPdf(printer, temp.file(QStringLiteral("stopped.pdf")));
        int asked = 0;
        EXPECT_FALSE(link.Render(printer, [&asked](const QString&) { return ++asked < 2; }));
        EXPECT_EQ(link.PageCount(), 1);
    }
    // The title and the foot leave no line of room: a clear error, not an endless loop.
    editor.SendScintilla(QsciScintillaBase::SCI_STYLESETSIZE, QsciScintillaBase::STYLE_DEFAULT,
                         200L);
    editor.SendScintilla(QsciScintillaBase::SCI_STYLECLEARALL);
    QPrinter printer;
    ToPdf(printer, temp.file(QStringLiteral("small.pdf")));
    printer.setPageSize(QPageSize(QSizeF(60, 40), QPageSize::Millimeter));
    printer.setPageMargins(QMarginsF(2, 2, 2, 2), QPageLayout::Millimeter);
    try {
        link.Render(printer, {});
        ADD_FAILURE() << "no error";
    } catch (const Exception& error) {
        EXPECT_EQ(error.message(), QStringLiteral("The page is too small for a line of the text."));
    }
}

} // namespace
