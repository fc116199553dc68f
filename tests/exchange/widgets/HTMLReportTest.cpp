// The HTML report read back as XML: escaping, pages, cell rules, pictures beside the report,
// failures that leave nothing behind; the report dialog offscreen with scripted prompts, and
// GenHTML up to the URL it asks the desktop to open.

#include "exchange/ExportTestSupport.h"

#include "ReportReader.h"
#include "exchange/widgets/FReportDialog.h"
#include "exchange/widgets/UGenHTML.h"
#include "platform/db/DBCommon.h"
#include "platform/db/Exceptions.h"
#include "workbench/ScriptedPrompter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

using namespace reporttest;

namespace {

QByteArray PngBytes() {
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray TiffBytes() {
    QByteArray bytes("II\x2a\x00", 4);
    for (int i = 0; i < 60; ++i)
        bytes.append(char(i * 7));
    return bytes;
}

QString Hex(const QByteArray& bytes) {
    return QStringLiteral("x'") + QString::fromLatin1(bytes.toHex()) + QLatin1Char('\'');
}

QByteArray ReadAll(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The texts of a page's data rows, one string per row with cells joined by '|'.
QStringList RowTexts(const TPage& page) {
    QStringList rows;
    for (std::size_t r = 1; r < page.Rows.size(); ++r) {
        QStringList cells;
        for (const TCell& cell : page.Rows[r])
            cells << cell.Text;
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

class HtmlReport : public exporttest::ExportFixture {
protected:
    QString report(const QString& name = QStringLiteral("report.html")) { return temp.file(name); }
    // 45 rows numbered 1 to 45.
    void openNumbers(int rows = 45) {
        open(QStringLiteral("create table t(n integer, s text);"
                            "with recursive c(x) as (select 1 union all select x + 1 from c "
                            "where x < %1) insert into t select x, 'row ' || x from c;")
                 .arg(rows));
    }
};

TEST_F(HtmlReport, EveryTextIsEscapedAndTheFileIsWellFormedXhtml) {
    open("create table t(\"<i>\" text, other text);"
         "insert into t values('<script>&x', 'a' || char(1) || 'b');"
         "insert into t values('\"quoted\" > it', '');");
    GenerateHTML(&query("select * from t"), report(), QStringLiteral("a & <b>"), 0, 0);
    const QByteArray bytes = ReadAll(report());
    EXPECT_TRUE(bytes.startsWith(
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\r\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>\r\n<title>a &amp; "
        "&lt;b&gt;</title>\r\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\r\n"))
        << bytes.left(400).toStdString();
    EXPECT_TRUE(bytes.endsWith("</body>\r\n</html>\r\n"));
    EXPECT_FALSE(bytes.contains("<script"));

    const TReport read = ReadReport(report());
    ASSERT_TRUE(read.WellFormed) << read.Error.toStdString();
    EXPECT_EQ(read.Namespace, QStringLiteral("http://www.w3.org/1999/xhtml"));
    EXPECT_EQ(read.Scripts, 0);
    EXPECT_EQ(read.DocumentTitle, QStringLiteral("a & <b>"));
    ASSERT_EQ(read.Pages.size(), 1u);
    const TPage& page = read.Pages[0];
    EXPECT_EQ(page.Title, QStringLiteral("a & <b>"));
    ASSERT_EQ(page.Rows.size(), 3u);
    EXPECT_TRUE(page.Rows[0][0].Header);
    EXPECT_EQ(page.Rows[0][0].Text, QStringLiteral("<i>"));
    EXPECT_EQ(RowTexts(page), (QStringList{QStringLiteral("<script>&x|a\uFFFDb"),
                                           QStringLiteral("\"quoted\" > it|\u00A0")}));
}

TEST_F(HtmlReport, PagesHoldTheRowsPerPageUpToThePageCount) {
    openNumbers();
    TQNQuery& rows = query("select n from t");
    struct PageCase {
        int rowsPerPage;
        int pages;
        bool divisions;
        std::vector<int> rowsOnPages;
    };
    const std::vector<PageCase> cases = {
        {20, 0, true, {20, 20, 5}}, {20, 2, true, {20, 20}}, {0, 0, false, {45}},
        {0, 3, false, {45}},        {45, 0, true, {45}},     {50, 1, true, {45}},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.rowsPerPage << " rows per page, " << c.pages << " pages");
        GenerateHTML(&rows, report(), QStringLiteral("Numbers"), c.rowsPerPage, c.pages);
        const TReport read = ReadReport(report());
        ASSERT_TRUE(read.WellFormed) << read.Error.toStdString();
        EXPECT_EQ(read.HasDivisions, c.divisions);
        std::vector<int> counts;
        int first = 1;
        for (const TPage& page : read.Pages) {
            counts.push_back(int(page.Rows.size()) - 1);
            EXPECT_EQ(page.Title, QStringLiteral("Numbers"));
            // Rows follow on from page to page; odd rows of each page are shaded.
            for (std::size_t r = 1; r < page.Rows.size(); ++r) {
                EXPECT_EQ(page.Rows[r][0].Text, QString::number(first++));
                EXPECT_EQ(page.Rows[r][0].BgColor,
                          r % 2 == 1 ? QStringLiteral("#F8F8F8") : QString());
            }
        }
        EXPECT_EQ(counts, c.rowsOnPages);
    }
}

TEST_F(HtmlReport, CellsFollowTheirFieldTypes) {
    open("create table t(i integer, r real, s varchar(20), m memo, b blob);"
         "insert into t values(42, 1.5, 'left', 'one' || char(13) || char(10) || 'two', null);"
         "insert into t values(null, 0.1 + 0.2, 'a' || char(10) || 'b', 'x' || char(10) || 'y',"
         "                     null);"
         "insert into t values(7, 2, '', '', null);");
    TQNQuery& rows = query("select * from t");
    rows.FieldByName(QStringLiteral("s"))->SetDisplayLabel(QStringLiteral("Label & more"));
    GenerateHTML(&rows, report(), QString(), 0, 0);
    const TReport read = ReadReport(report());
    ASSERT_TRUE(read.WellFormed) << read.Error.toStdString();
    ASSERT_EQ(read.Pages.size(), 1u);
    const TPage& page = read.Pages[0];
    EXPECT_TRUE(page.Title.isEmpty()) << "no paragraph without a title";
    QStringList headers;
    for (const TCell& cell : page.Rows[0])
        headers << cell.Text;
    EXPECT_EQ(headers, (QStringList{"i", "r", "Label & more", "m", "b"}));
    // A memo's CR LF is a blank and a line break (other texts keep theirs, which a browser
    // shows as a blank); empty and NULL cells hold a no-break space.
    EXPECT_EQ(RowTexts(page), (QStringList{QStringLiteral("42|1.5|left|one \ntwo|\u00A0"),
                                           QStringLiteral("\u00A0|0.30000000000000004|a\nb|"
                                                          "x\ny|\u00A0"),
                                           QStringLiteral("7|2.0|\u00A0|\u00A0|\u00A0")}));
    EXPECT_EQ(page.Rows[2][2].Text, QStringLiteral("a\nb"));
    QStringList aligns;
    for (const TCell& cell : page.Rows[1])
        aligns << cell.Align;
    EXPECT_EQ(aligns, (QStringList{"right", "right", "", "", ""}));
}

TEST_F(HtmlReport, PicturesAreSavedAsStoredBesideTheReport) {
    const QByteArray png = PngBytes();
    const QByteArray tiff = TiffBytes();
    const QByteArray wrapped = QByteArray(8, '\x01') + png; // a wrapper header before the PNG
    const QByteArray other("not a picture", 13);
    open(QStringLiteral("create table t(id integer, b blob);"
                        "insert into t values(1, %1), (2, %2), (3, null), (4, %3), (5, %4),"
                        "(6, x'');")
             .arg(Hex(png), Hex(tiff), Hex(wrapped), Hex(other)));
    const QString name = report(QStringLiteral("a#b%.html"));
    TGenHTML html;
    html.SetDataSet(&query("select * from t"));
    html.SetFileName(name);
    html.Generate();
    EXPECT_EQ(html.ImageCount(), 4);
    const QString folder = temp.file(QStringLiteral("a#b%_files"));
    EXPECT_EQ(ReportPicturesFolder(name), folder);
    EXPECT_EQ(ReadAll(folder + QStringLiteral("/image1.png")), png);
    EXPECT_EQ(ReadAll(folder + QStringLiteral("/image2.tiff")), tiff);
    EXPECT_EQ(ReadAll(folder + QStringLiteral("/image3.png")), png) << "from its signature on";
    EXPECT_EQ(ReadAll(folder + QStringLiteral("/image4")), other);

    const TReport read = ReadReport(name);
    ASSERT_TRUE(read.WellFormed) << read.Error.toStdString();
    const TPage& page = read.Pages.at(0);
    QStringList sources;
    for (std::size_t r = 1; r < page.Rows.size(); ++r)
        sources << page.Rows[r][1].Picture;
    EXPECT_EQ(sources, (QStringList{"a%23b%25_files/image1.png", "a%23b%25_files/image2.tiff", "",
                                    "a%23b%25_files/image3.png", "a%23b%25_files/image4", ""}));
    // A browser resolves each link against the report's own address and finds the picture.
    const QUrl base = QUrl::fromLocalFile(name);
    for (const QString& source : sources)
        if (!source.isEmpty())
            EXPECT_TRUE(QFile::exists(base.resolved(QUrl(source)).toLocalFile()))
                << source.toStdString();
    EXPECT_EQ(page.Rows[3][1].Text, QStringLiteral("\u00A0"));
    EXPECT_EQ(page.Rows[6][1].Text, QStringLiteral("\u00A0")) << "an empty blob is no picture";
}

TEST_F(HtmlReport, AFailedOrStoppedReportLeavesWhatWasThere) {
    open(QStringLiteral("create table t(b blob);"
                        "with recursive c(x) as (select 1 union all select x + 1 from c "
                        "where x < 600) insert into t select %1 from c;"
                        "create table earlier(b blob); insert into earlier values(%2);")
             .arg(Hex(PngBytes()), Hex(TiffBytes())));
    TQNQuery& rows = query("select * from t");
    const QString name = report();
    // An earlier report of that name, with its picture.
    GenerateHTML(&query("select * from earlier"), name, QString(), 0, 0);
    const QByteArray earlier = ReadAll(name);
    const QString earlierPicture = ReportPicturesFolder(name) + QStringLiteral("/image1.tiff");
    ASSERT_EQ(ReadAll(earlierPicture), TiffBytes());
    TGenHTML html;
    html.SetDataSet(&rows);
    html.SetFileName(name);
    html.SetRowsPerPage(100);
    qint64 lastCount = 0;
    html.OnProgress = [&lastCount](qint64 rows, bool& stop) {
        lastCount = rows;
        stop = true;
    };
    EXPECT_THROW(html.Generate(), EReportStopped);
    EXPECT_EQ(lastCount, TGenHTML::ProgressInterval);
    EXPECT_EQ(ReadAll(name), earlier);
    EXPECT_EQ(QDir(ReportPicturesFolder(name))
                  .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"image1.tiff"})
        << "the pictures written are removed";
    EXPECT_EQ(ReadAll(earlierPicture), TiffBytes());
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"report.html", "test.db"}));
    // Without an earlier report, the folder made for the pictures goes with them.
    html.SetFileName(report(QStringLiteral("fresh.html")));
    EXPECT_THROW(html.Generate(), EReportStopped);
    EXPECT_FALSE(QFileInfo::exists(ReportPicturesFolder(html.FileName())));
    EXPECT_FALSE(QFileInfo::exists(html.FileName()));

    // A folder that does not exist: a clear error, nothing made.
    const QString nowhere = temp.file(QStringLiteral("missing/report.html"));
    try {
        GenerateHTML(&rows, nowhere, QString(), 0, 0);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Cannot create the file")))
            << e.message().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(temp.file(QStringLiteral("missing"))));
}

TEST(ReportFileNames, ANameWithoutAFolderGoesToTheReportFolder) {
    struct NameCase {
        QString name;
        QString folder;
        QString expected;
    };
    const QString documents = DefaultReportDirectory();
    const std::vector<NameCase> cases = {
        {"sales", "/data/reports", "/data/reports/sales.html"},
        {"sales.htm", "/data/reports", "/data/reports/sales.htm"},
        {"/tmp/x/sales", "/data/reports", "/tmp/x/sales.html"},
        {"/tmp/v1.2/sales", "", "/tmp/v1.2/sales.html"},
        {"sales", "", QDir(documents).filePath("sales.html")},
        {"", "/data/reports", ""},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(CompleteReportFileName(c.name, c.folder), c.expected) << c.name.toStdString();
    EXPECT_NE(QDir(documents).canonicalPath(),
              QDir(QCoreApplication::applicationDirPath()).canonicalPath());
    TGenHTML html;
    html.SetFileName(QStringLiteral("r.html"));
    EXPECT_EQ(html.FileName(), QDir(documents).filePath("r.html"));
    EXPECT_EQ(ReportPicturesFolder(QStringLiteral("/r/rep.v2.html")),
              QStringLiteral("/r/rep.v2_files"));
}

// --- the dialog and GenHTML ---

class ReportDialog : public exporttest::ExportFixture {
protected:
    void SetUp() override {
        ExportFixture::SetUp();
        SetApplicationExceptionHandler([this](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const Exception& e) {
                handled << e.message();
            }
        });
    }
    void TearDown() override {
        SetApplicationExceptionHandler({});
        ExportFixture::TearDown();
    }
    TScriptedPrompter prompter;
    QStringList handled;
};

TEST_F(ReportDialog, OkWaitsForAFileNameThatLeavingTheEditCompletes) {
    TfrmReportDialog dialog(prompter);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Generate HTML Report"));
    EXPECT_EQ(dialog.Title(), QStringLiteral("Report Title"));
    EXPECT_TRUE(dialog.rbAll->isChecked());
    EXPECT_EQ(dialog.Pages(), 0);
    EXPECT_EQ(dialog.RowsPerPage(), 20);
    EXPECT_TRUE(dialog.btnOK->isDefault());
    EXPECT_EQ(dialog.btnCancel->text(), QStringLiteral(" Cancel "));
    dialog.SetReportDirectory(temp.path());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_FALSE(dialog.btnOK->isEnabled());
    dialog.edFileName->setFocus();
    QTest::keyClicks(dialog.edFileName, QStringLiteral("sales"));
    EXPECT_TRUE(dialog.btnOK->isEnabled());
    dialog.mmoTitle->setFocus(); // leaving the edit
    ASSERT_TRUE(testsupport::waitFor([&] { return dialog.FileName().endsWith(".html"); }));
    EXPECT_EQ(dialog.FileName(), temp.file(QStringLiteral("sales.html")));
    dialog.rbPages->click();
    dialog.sePages->setValue(3);
    EXPECT_EQ(dialog.Pages(), 3);
    dialog.edFileName->clear();
    EXPECT_FALSE(dialog.btnOK->isEnabled());
}

TEST_F(ReportDialog, BrowseSavesInTheReportFolder) {
    TfrmReportDialog dialog(prompter);
    dialog.SetReportDirectory(temp.path());
    dialog.SetFileName(temp.file(QStringLiteral("old.html")));
    prompter.AnswerSaveFile(QString());
    prompter.AnswerSaveFile(QStringLiteral("/tmp/other/new.html"));
    dialog.btnBrowse->click();
    EXPECT_EQ(dialog.FileName(), temp.file(QStringLiteral("old.html")));
    dialog.btnBrowse->click();
    EXPECT_EQ(dialog.FileName(), QStringLiteral("/tmp/other/new.html"));
    EXPECT_EQ(dialog.ReportDirectory(), QStringLiteral("/tmp/other"));
    ASSERT_EQ(prompter.Calls().size(), 2);
    EXPECT_EQ(prompter.Calls()[0].Text, QStringLiteral("HTML files (*.html *.htm)"));
    EXPECT_EQ(prompter.Calls()[0].Value, temp.path());
}

TEST_F(ReportDialog, OkAsksBeforeReplacingAFile) {
    const QString target = temp.file(QStringLiteral("there.html"));
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    TfrmReportDialog dialog(prompter);
    dialog.SetFileName(target);
    dialog.show();
    prompter.AnswerMessage(mrNo);
    dialog.btnOK->click();
    EXPECT_TRUE(dialog.isVisible()) << "No keeps the dialog open";
    ASSERT_EQ(prompter.Calls().size(), 1);
    EXPECT_EQ(prompter.Calls()[0].Text,
              QStringLiteral("File %1 exists, overwrite?").arg(QDir::toNativeSeparators(target)));
    EXPECT_EQ(prompter.Calls()[0].MessageType, mtConfirmation);
    EXPECT_EQ(prompter.Calls()[0].Buttons, TMsgDlgButtons(mbYes | mbNo));
    prompter.AnswerMessage(mrYes);
    dialog.btnOK->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(ReportDialog, GenHTMLWritesTheReportOpensItAndRemembersIt) {
    open("create table t(n integer);"
         "with recursive c(x) as (select 1 union all select x + 1 from c where x < 30) "
         "insert into t select x from c;");
    TQNQuery& rows = query("select * from t");
    rows.MoveBy(10);
    TUrlCatcher urls;
    QString folder = temp.path();
    QString fileName = QStringLiteral("numbers");
    const bool done =
        GenHTML(&rows, folder, fileName, prompter, nullptr, [](TfrmReportDialog& dialog) {
            dialog.show();
            dialog.mmoTitle->setPlainText(QStringLiteral("All numbers"));
            dialog.seRowsPerPage->setValue(0);
            dialog.btnOK->click();
            return dialog.result();
        });
    EXPECT_TRUE(done);
    const QString written = temp.file(QStringLiteral("numbers.html"));
    EXPECT_EQ(fileName, written);
    EXPECT_EQ(folder, temp.path());
    EXPECT_EQ(urls.Opened, QList<QUrl>{QUrl::fromLocalFile(written)});
    const TReport read = ReadReport(written);
    ASSERT_TRUE(read.WellFormed) << read.Error.toStdString();
    EXPECT_EQ(read.DocumentTitle, QStringLiteral("All numbers"));
    EXPECT_EQ(read.Pages.at(0).Rows.size(), 31u);
    EXPECT_FALSE(rows.ControlsDisabled());
    EXPECT_EQ(rows.RecNo(), 1);
    EXPECT_TRUE(prompter.Calls().isEmpty());

    // Cancel writes nothing and keeps what was remembered.
    QString otherFolder = folder;
    QString otherName = QStringLiteral("other");
    EXPECT_FALSE(GenHTML(&rows, otherFolder, otherName, prompter, nullptr,
                         [](TfrmReportDialog&) { return int(QDialog::Rejected); }));
    EXPECT_EQ(otherName, QStringLiteral("other"));
    EXPECT_EQ(urls.Opened.size(), 1);
}

TEST_F(ReportDialog, AFailedReportLeavesTheGridUsable) {
    open("create table t(n integer); insert into t values(1), (2);");
    TQNQuery& rows = query("select * from t");
    TUrlCatcher urls;
    QString folder = temp.path();
    QString fileName = temp.file(QStringLiteral("missing/r.html"));
    EXPECT_THROW(GenHTML(&rows, folder, fileName, prompter, nullptr,
                         [](TfrmReportDialog& dialog) {
                             dialog.btnOK->click();
                             return dialog.result();
                         }),
                 Exception);
    EXPECT_FALSE(rows.ControlsDisabled());
    EXPECT_TRUE(urls.Opened.isEmpty());
}

TEST_F(ReportDialog, WithoutABrowserTheUserIsToldWhereTheReportIs) {
    // The offscreen platform opens no URL, as a desktop without a browser.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        GTEST_SKIP() << "needs a platform that opens no URL";
    open("create table t(n integer); insert into t values(1);");
    QString folder = temp.path();
    QString fileName = temp.file(QStringLiteral("r.html"));
    EXPECT_TRUE(GenHTML(&query("select * from t"), folder, fileName, prompter, nullptr,
                        [](TfrmReportDialog& dialog) {
                            dialog.btnOK->click();
                            return dialog.result();
                        }));
    ASSERT_EQ(prompter.Calls().size(), 1);
    EXPECT_EQ(prompter.Calls()[0].Text, NoBrowserMessage(fileName));
    EXPECT_TRUE(QFileInfo::exists(fileName));
}

} // namespace
