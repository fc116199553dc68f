// The record editor and the hex, image and text editor windows over real SQLite files (and an
// in-memory dataset), offscreen, with scripted file dialogs.

#include "workbench/widgets/FBlobView.h"
#include "workbench/widgets/FImageView.h"
#include "workbench/widgets/FMemoView.h"
#include "workbench/widgets/FRecordEditor.h"

#include "platform/db/DBCommon.h"
#include "platform/db/DataSource.h"
#include "platform/db/DateTime.h"
#include "platform/db/Exceptions.h"
#include "platform/widgets/DBControls.h"
#include "platform/widgets/HexEditor.h"
#include "quenta/core/QNMemDataSet.h"
#include "quenta/core/QNQuery.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "support/TestSupport.h"
#include "workbench/ScriptedPrompter.h"
#include "workbench/widgets/UCellEditors.h"
#include "workbench/widgets/ULabelEdit.h"
#include "workbench/widgets/WidgetTestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using workbenchtest::ReadFile;
using workbenchtest::WriteFile;

// A 1 x 1 GIF89a written by hand (Qt writes no GIF).
const QByteArray TinyGif = QByteArray::fromHex("474946383961"
                                               "01000100800000"
                                               "000000ffffff"
                                               "21f9040100000000"
                                               "2c000000000100010000"
                                               "02014400"
                                               "3b");

QByteArray Encoded(const char* format, QSize size = QSize(4, 3)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A table with one column of each kind on a real file, read through a query; errors that
// reach the application's handler are collected.
class CellEditors : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
        file = temp.file(QStringLiteral("cells.db"));
        testsupport::createDatabase(
            file,
            QStringLiteral("create table t(id integer primary key, name varchar(50), note text, "
                           "data blob, n integer, r real, d date, long varchar(200), flag boolean);"
                           "insert into t(id) values (1);"));
        db.SetFileName(file);
        db.Open();
        query.SetDatabase(&db);
        SetApplicationExceptionHandler([this](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const Exception& e) {
                errors << e.message();
            } catch (const std::exception& e) {
                errors << QString::fromUtf8(e.what());
            }
        });
    }
    void TearDown() override {
        SetApplicationExceptionHandler(nullptr);
        query.Close();
        db.Close();
    }
    // Sets columns of the row in the file and opens the query on it.
    void Row(const QString& assignment) {
        query.Close();
        if (!assignment.isEmpty()) {
            testsupport::SQLiteFile raw(file);
            raw.exec(QStringLiteral("update t set ") + assignment);
        }
        query.SQL().SetText(QStringLiteral("select * from t"));
        query.Open();
    }
    QString FileValue(const QString& sql) {
        testsupport::SQLiteFile raw(file);
        return raw.scalar(sql);
    }
    TField* F(const char* name) { return query.FieldByName(QString::fromLatin1(name)); }

    testsupport::TempDir temp;
    QString file;
    TQNSQLiteDatabase db;
    TQNQuery query;
    TScriptedPrompter prompter;
    QStringList errors;
    workbenchtest::ScopedMainForm mainForm;
};

// --- hex editor ---

struct UnchangedCase {
    const char* name;
    const char* column;
    const char* assignment; // SQL after "update t set "
};

class HexEditorUnchanged : public CellEditors,
                           public ::testing::WithParamInterface<UnchangedCase> {};

// OK without a change compares with the bytes shown and writes nothing.
TEST_P(HexEditorUnchanged, OkLeavesTheRowUnmodified) {
    const UnchangedCase& c = GetParam();
    Row(QString::fromLatin1(c.assignment));
    const QString before =
        FileValue(QStringLiteral("select quote(%1) from t").arg(QLatin1String(c.column)));
    for (auto open : {+[](TfrmBlobView&f, TField*field) { f.Open(field, false); }}) {
        TfrmBlobView form(prompter);
        open(form, F(c.column));
        EXPECT_FALSE(form.ReadOnly()) << c.name;
        form.accept();
        EXPECT_EQ(form.result(), QDialog::Accepted) << c.name;
    }
    TfrmMemoView memo(prompter);
    memo.Open(F(c.column), false);
    memo.accept();
    EXPECT_EQ(query.State(), dsBrowse) << c.name;
    EXPECT_TRUE(errors.isEmpty()) << c.name << ": " << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(FileValue(QStringLiteral("select quote(%1) from t").arg(QLatin1String(c.column))),
              before)
        << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HexEditorUnchanged,
    ::testing::Values(UnchangedCase{"CRLF lines", "note", "note = 'one' || char(13, 10) || 'two'"},
                      UnchangedCase{"40,000 characters", "note",
                                    "note = printf('%.*c', 40000, 'x')"},
                      UnchangedCase{"integer", "n", "n = 1234567890123"},
                      UnchangedCase{"real", "r", "r = 2.5"},
                      UnchangedCase{"null date", "d", "d = null"},
                      UnchangedCase{"text that is not ASCII", "name", "name = 'Grüße'"},
                      UnchangedCase{"bytes that are not UTF-8", "data", "data = x'ff00fe0d0a'"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(CellEditors, HexEditorTypingInInsertModeStoresTheBytes) {
    Row(QStringLiteral("data = x'bc'"));
    TfrmBlobView form(prompter);
    form.Open(F("data"), false);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Hex Editor: data"));
    EXPECT_EQ(form.heEditor->SelLength(), 1); // the value is selected whole
    form.heEditor->SetSelection(0, 0);
    QTest::keyClick(form.heEditor, Qt::Key_Insert);
    QTest::keyClicks(form.heEditor, QStringLiteral("41"));
    form.accept();
    EXPECT_EQ(query.State(), dsEdit);
    query.Post();
    EXPECT_EQ(FileValue(QStringLiteral("select hex(data) from t")), QStringLiteral("41BC"));
}

TEST_F(CellEditors, HexEditorDeletingEverythingSetsNull) {
    Row(QStringLiteral("data = x'0102'"));
    TfrmBlobView form(prompter);
    form.Open(F("data"), false);
    form.btnClear->click();
    form.accept();
    query.Post();
    EXPECT_EQ(FileValue(QStringLiteral("select quote(data) from t")), QStringLiteral("NULL"));
}

struct NumberCase {
    const char* name;
    const char* column;
    QByteArray bytes;
    bool accepted;
    const char* stored; // quote() of the column after the post
};

class HexEditorNumbers : public CellEditors, public ::testing::WithParamInterface<NumberCase> {};

// A value stored as an integer or a real takes exactly 8 bytes; anything else is refused
// with the window left open and the row untouched.
TEST_P(HexEditorNumbers, RequireEightBytes) {
    const NumberCase& c = GetParam();
    Row(QStringLiteral("n = 5, r = 1.5"));
    TfrmBlobView form(prompter);
    form.Open(F(c.column), false);
    form.heEditor->SetData(QByteArray());
    form.heEditor->SetInsertMode(true);
    QTest::keyClicks(form.heEditor, QString::fromLatin1(c.bytes.toHex()));
    form.accept();
    EXPECT_EQ(form.result() == QDialog::Accepted, c.accepted) << c.name;
    EXPECT_EQ(errors.isEmpty(), c.accepted) << c.name;
    if (IsEditState(query.State()))
        query.Post();
    EXPECT_EQ(FileValue(QStringLiteral("select quote(%1) from t").arg(QLatin1String(c.column))),
              QString::fromLatin1(c.stored))
        << c.name;
}

QByteArray LittleEndian(qint64 value) {
    return QByteArray(reinterpret_cast<const char*>(&value), 8);
}
QByteArray LittleEndian(double value) {
    return QByteArray(reinterpret_cast<const char*>(&value), 8);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HexEditorNumbers,
    ::testing::Values(
        NumberCase{"integer of 8 bytes", "n", LittleEndian(qint64(300)), true, "300"},
        NumberCase{"integer of 4 bytes", "n", QByteArray::fromHex("2c010000"), false, "5"},
        NumberCase{"integer of 9 bytes", "n", QByteArray(9, '\1'), false, "5"},
        NumberCase{"real of 8 bytes", "r", LittleEndian(2.25), true, "2.25"},
        NumberCase{"real of 2 bytes", "r", QByteArray::fromHex("0102"), false, "1.5"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

struct LoadCase {
    const char* name;
    qint64 size; // a sparse file of this size; -1: no file
    bool loaded;
};

class HexEditorLoad : public CellEditors, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(HexEditorLoad, LoadsFilesUpToTheValueLimit) {
    const LoadCase& c = GetParam();
    Row(QStringLiteral("data = x'aa'"));
    const QString name = temp.file(QStringLiteral("load.bin"));
    if (c.size >= 0) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(c.size));
    }
    TfrmBlobView form(prompter);
    form.Open(F("data"), false);
    prompter.AnswerOpenFile(name);
    form.btnLoad->click();
    ASSERT_EQ(prompter.Calls().size(), 1);
    EXPECT_EQ(prompter.Calls().front().Caption, QStringLiteral("Load BLOB field from file"));
    EXPECT_EQ(errors.isEmpty(), c.loaded) << c.name;
    EXPECT_EQ(form.heEditor->DataSize(), c.loaded ? c.size : 1) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, HexEditorLoad,
                         ::testing::Values(LoadCase{"small file", 3, true},
                                           LoadCase{"empty file", 0, true},
                                           LoadCase{"above the limit", MaxValueLength + 1, false},
                                           LoadCase{"missing file", -1, false}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(CellEditors, HexEditorSavesAndIsReadOnlyWhenTheDataSetIs) {
    Row(QStringLiteral("data = x'00ff10'"));
    TfrmBlobView form(prompter);
    form.Open(F("data"), false);
    const QString name = temp.file(QStringLiteral("saved.bin"));
    prompter.AnswerSaveFile(name);
    form.btnSave->click();
    EXPECT_EQ(ReadFile(name), QByteArray::fromHex("00ff10"));
    EXPECT_EQ(prompter.Calls().front().Caption, QStringLiteral("Save BLOB field to file"));

    query.SetReadOnly(true);
    TfrmBlobView viewer(prompter);
    viewer.Open(F("data"), false);
    EXPECT_TRUE(viewer.ReadOnly());
    EXPECT_TRUE(viewer.heEditor->ReadOnly());
    EXPECT_FALSE(viewer.btnLoad->isEnabled());
    EXPECT_FALSE(viewer.btnClear->isEnabled());
}

TEST_F(CellEditors, HexEditorScrollBarFollowsTheRows) {
    Row(QStringLiteral("data = zeroblob(12000)"));
    TfrmBlobView form(prompter);
    form.Open(F("data"), false);
    form.resize(600, 300);
    form.show();
    ASSERT_TRUE(testsupport::waitFor([&] { return form.isVisible(); }));
    EXPECT_TRUE(form.sbVertical->isVisible());
    EXPECT_EQ(form.sbVertical->maximum(), form.heEditor->RowCount() - 1);
    EXPECT_EQ(form.sbVertical->pageStep(), form.heEditor->VisibleRows());
    form.sbVertical->setValue(40);
    EXPECT_EQ(form.heEditor->TopRow(), 40);
    form.heEditor->SetTopRow(7);
    EXPECT_EQ(form.sbVertical->value(), 7);
}

// Drags the files onto the widget and drops them; true when the drop was accepted.
bool DropFiles(QWidget* target, const QStringList& fileNames) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& name : fileNames)
        urls << QUrl::fromLocalFile(name);
    mime.setUrls(urls);
    const QPointF at(5, 5);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

struct DropCase {
    const char* name;
    int files;
    bool readOnly;
    bool loaded;
};

class HexEditorDrop : public CellEditors, public ::testing::WithParamInterface<DropCase> {};

TEST_P(HexEditorDrop, LoadsExactlyOneFileOnAWritableEditor) {
    const DropCase& c = GetParam();
    Row(QStringLiteral("data = x'aa'"));
    QStringList names;
    for (int i = 0; i < c.files; ++i) {
        names << temp.file(QStringLiteral("drop%1.bin").arg(i));
        WriteFile(names.back(), QByteArray("xyz"));
    }
    TfrmBlobView form(prompter);
    form.Open(F("data"), c.readOnly);
    EXPECT_EQ(DropFiles(form.heEditor, names), c.loaded) << c.name;
    EXPECT_EQ(form.heEditor->Data(), c.loaded ? QByteArray("xyz") : QByteArray("\xaa")) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, HexEditorDrop,
                         ::testing::Values(DropCase{"one file", 1, false, true},
                                           DropCase{"two files", 2, false, false},
                                           DropCase{"read-only", 1, true, false}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(CellEditors, ImageEditorTakesOnlyPictureFilesDropped) {
    Row(QString());
    TfrmImageView form(prompter);
    form.Open(F("data"), false);
    const QString text = temp.file(QStringLiteral("a.txt"));
    WriteFile(text, QByteArray("not a picture"));
    EXPECT_FALSE(DropFiles(&form, {text}));
    EXPECT_TRUE(form.Picture().IsEmpty());
    const QString gif = temp.file(QStringLiteral("b.gif"));
    WriteFile(gif, TinyGif);
    EXPECT_TRUE(DropFiles(&form, {gif}));
    EXPECT_EQ(form.Picture().Data(), TinyGif);
    EXPECT_TRUE(form.Modified());
}

// --- text editor ---

TEST_F(CellEditors, TextEditorChangesOnlyTheEditedBytesOfAValueThatIsNotUtf8) {
    Row(QStringLiteral("data = x'ff410d0a42'"));
    TfrmMemoView form(prompter);
    form.Open(F("data"), false);
    form.mmoData->moveCursor(QTextCursor::End);
    QTest::keyClicks(form.mmoData, QStringLiteral("C"));
    form.accept();
    query.Post();
    EXPECT_EQ(FileValue(QStringLiteral("select hex(data) from t")), QStringLiteral("FF410D0A4243"));
}

// A value that is not UTF-8 is edited byte by byte: a character that is no byte is refused, the
// window stays open and neither the row nor a saved file gets a substitute.
TEST_F(CellEditors, TextEditorRefusesACharacterAValueOfBytesCannotHold) {
    Row(QStringLiteral("data = x'FF41'"));
    TfrmMemoView form(prompter);
    form.Open(F("data"), false);
    form.show();
    form.mmoData->moveCursor(QTextCursor::End);
    form.mmoData->insertPlainText(QStringLiteral("\u20ac")); // typed text beyond what keys send
    const QString out = temp.file(QStringLiteral("out.bin"));
    prompter.AnswerSaveFile(out);
    form.btnSave->click();
    EXPECT_EQ(errors.size(), 1);
    EXPECT_FALSE(QFile::exists(out));
    form.accept();
    EXPECT_EQ(errors.size(), 2);
    EXPECT_TRUE(form.isVisible());
    query.Cancel();
    EXPECT_EQ(FileValue(QStringLiteral("select hex(data) from t")), QStringLiteral("FF41"));
}

TEST_F(CellEditors, TextEditorKeepsCrlfLinesOnAnEdit) {
    Row(QStringLiteral("note = 'one' || char(13, 10) || 'two'"));
    TfrmMemoView form(prompter);
    form.Open(F("note"), false);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Text Editor: note"));
    form.mmoData->moveCursor(QTextCursor::End);
    QTest::keyClick(form.mmoData, Qt::Key_Return);
    QTest::keyClicks(form.mmoData, QStringLiteral("three"));
    form.accept();
    query.Post();
    EXPECT_EQ(FileValue(QStringLiteral(
                  "select replace(replace(note, char(13), '<CR>'), char(10), '<LF>') from t")),
              QStringLiteral("one<CR><LF>two<CR><LF>three"));
}

TEST_F(CellEditors, TextEditorRemembersWordWrapAndLoadsAndSavesFiles) {
    Row(QStringLiteral("note = 'abc'"));
    TfrmMemoView::WordWrap = false;
    {
        TfrmMemoView form(prompter);
        form.Open(F("note"), false);
        EXPECT_FALSE(form.cbWordWrap->isChecked());
        form.cbWordWrap->setChecked(true);
        EXPECT_EQ(form.mmoData->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        form.reject();
    }
    TfrmMemoView form(prompter);
    form.Open(F("note"), false);
    EXPECT_TRUE(form.cbWordWrap->isChecked());
    TfrmMemoView::WordWrap = false;

    const QString in = temp.file(QStringLiteral("in.txt"));
    WriteFile(in, QByteArray("first\r\nsecond\r\n"));
    prompter.AnswerOpenFile(in);
    form.btnLoad->click();
    EXPECT_EQ(form.mmoData->toPlainText(), QStringLiteral("first\nsecond"));
    const QString out = temp.file(QStringLiteral("out.txt"));
    prompter.AnswerSaveFile(out);
    form.btnSave->click();
    EXPECT_EQ(ReadFile(out), QByteArray("first\nsecond"));
    form.accept();
    query.Post();
    EXPECT_EQ(FileValue(QStringLiteral("select note from t")), QStringLiteral("first\nsecond"));
}

TEST_F(CellEditors, TextEditorIsReadOnlyForAReadOnlyField) {
    Row(QStringLiteral("note = 'abc'"));
    F("note")->SetReadOnly(true);
    TfrmMemoView form(prompter);
    form.Open(F("note"), false);
    EXPECT_TRUE(form.mmoData->isReadOnly());
    EXPECT_FALSE(form.btnLoad->isEnabled());
    EXPECT_FALSE(form.btnClear->isEnabled());
    F("note")->SetReadOnly(false);
}

// --- image editor ---

struct OffsetPictureCase {
    const char* name;
    QByteArray picture;
    const char* extension;
};

class ImageEditorSaves : public CellEditors,
                         public ::testing::WithParamInterface<OffsetPictureCase> {};

// A picture found behind a 78-byte header saves exactly its own bytes, and OK without a change
// leaves the value (header included) alone.
TEST_P(ImageEditorSaves, ExactlyThePicturesBytes) {
    const OffsetPictureCase& c = GetParam();
    const QByteArray value = QByteArray(78, 'h') + c.picture;
    Row(QStringLiteral("data = x'") + QString::fromLatin1(value.toHex()) + QStringLiteral("'"));
    TfrmImageView form(prompter);
    form.Open(F("data"), false);
    ASSERT_FALSE(form.Picture().IsEmpty()) << c.name;
    const QString target = temp.file(QStringLiteral("saved"));
    prompter.AnswerSaveFile(target);
    form.btnSave->click();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(ReadFile(target + QString::fromLatin1(c.extension)), c.picture) << c.name;
    form.accept();
    EXPECT_EQ(query.State(), dsBrowse) << c.name;
    EXPECT_EQ(FileValue(QStringLiteral("select hex(data) from t")),
              QString::fromLatin1(value.toHex().toUpper()))
        << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageEditorSaves,
                         ::testing::Values(OffsetPictureCase{"GIF", TinyGif, ".gif"},
                                           OffsetPictureCase{"JPEG", Encoded("JPEG"), ".jpg"},
                                           OffsetPictureCase{"PNG", Encoded("PNG"), ".png"}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(CellEditors, ImageEditorKeepsTheOldPictureWhenALoadOrPasteFails) {
    const QByteArray png = Encoded("PNG");
    Row(QStringLiteral("data = x'") + QString::fromLatin1(png.toHex()) + QStringLiteral("'"));
    TfrmImageView form(prompter);
    form.Open(F("data"), false);
    const QString damaged = temp.file(QStringLiteral("damaged.png"));
    WriteFile(damaged, png.left(20));
    prompter.AnswerOpenFile(damaged);
    form.btnLoad->click();
    EXPECT_EQ(errors.size(), 1);
    QApplication::clipboard()->setText(QStringLiteral("no picture"));
    form.btnPaste->click();
    EXPECT_EQ(errors.size(), 2);
    EXPECT_FALSE(form.Modified());
    EXPECT_EQ(form.Picture().Data(), png);
    form.accept();
    EXPECT_EQ(query.State(), dsBrowse);
}

TEST_F(CellEditors, ImageEditorStoresALoadedPasteAndClearsToNull) {
    Row(QString());
    TfrmImageView form(prompter);
    form.Open(F("data"), false);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("data"));
    const QString gif = temp.file(QStringLiteral("p.gif"));
    WriteFile(gif, TinyGif);
    prompter.AnswerOpenFile(gif);
    form.btnLoad->click();
    EXPECT_TRUE(form.Modified());
    form.accept();
    query.Post();
    EXPECT_EQ(FileValue(QStringLiteral("select hex(data) from t")),
              QString::fromLatin1(TinyGif.toHex().toUpper()));

    TfrmImageView paste(prompter);
    paste.Open(F("data"), false);
    QImage image(5, 5, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QApplication::clipboard()->setImage(image);
    paste.btnPaste->click();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char(' ')).toStdString();
    paste.accept();
    query.Post();
    EXPECT_EQ(FileValue(QStringLiteral("select hex(substr(data, 1, 2)) from t")),
              QStringLiteral("424D")); // BMP

    TfrmImageView clear(prompter);
    clear.Open(F("data"), false);
    clear.btnClear->click();
    clear.accept();
    query.Post();
    EXPECT_EQ(FileValue(QStringLiteral("select quote(data) from t")), QStringLiteral("NULL"));
}

struct OptimizeCase {
    QSize picture, screen;
    int minHeight, panel;
    QSize client;
};

TEST(ImageEditorArithmetic, OptimizedClientSize) {
    const OptimizeCase cases[] = {
        {{4000, 3000}, {1920, 1080}, 100, 0, {1000, 750}},
        {{4000, 3000}, {1920, 1080}, 100, 90, {1090, 750}},
        {{200, 100}, {1920, 1080}, 150, 0, {300, 150}}, // at least the minimum height
        {{200, 100}, {1920, 1080}, 50, 10, {210, 100}}, // small pictures stay whole
        {{0, 0}, {1920, 1080}, 50, 10, {600, 400}},
    };
    for (const OptimizeCase& c : cases)
        EXPECT_EQ(TfrmImageView::OptimizedClientSize(c.picture, c.screen, c.minHeight, c.panel),
                  c.client)
            << c.picture.width() << "x" << c.picture.height();
    EXPECT_EQ(TfrmImageView::ZoomPercent({500, 300}, {1000, 1000}), 30);
    EXPECT_EQ(TfrmImageView::ZoomPercent({500, 300}, {100, 100}), 300);
}

// --- record editor ---

class RecordEditor : public CellEditors {
protected:
    std::vector<std::pair<TField*, int>> opened;
    std::unique_ptr<TfrmRecordEditor> Build() {
        auto form = std::make_unique<TfrmRecordEditor>(prompter);
        form->FDataSet = &query;
        form->OpenCellEditor = [this](TField* f, int editor) { opened.emplace_back(f, editor); };
        form->BuildEditors();
        return form;
    }
};

TEST_F(RecordEditor, BuildsOneEditorPerVisibleFieldByType) {
    Row(QString());
    auto form = Build();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Record Editor"));
    EXPECT_EQ(form->gbRecord->title(), QStringLiteral("Record 1"));
    auto* name = dynamic_cast<TDBTextEdit*>(form->EditorOf(F("name")));
    auto* longText = dynamic_cast<TDBTextEdit*>(form->EditorOf(F("long")));
    ASSERT_NE(name, nullptr);
    ASSERT_NE(longText, nullptr);
    EXPECT_FALSE(name->MultiLine());    // declared size 50
    EXPECT_TRUE(longText->MultiLine()); // declared size 200
    EXPECT_NE(dynamic_cast<TDBBlobButtons*>(form->EditorOf(F("data"))), nullptr);
    EXPECT_NE(dynamic_cast<TDBTextEdit*>(form->EditorOf(F("n"))), nullptr);
    EXPECT_EQ(form->LabelOf(F("name"))->text(), QStringLiteral("name"));
    // Labels above editors, top to bottom in field order.
    int lastBottom = 0;
    for (const auto& field : query.Fields()) {
        if (!field->Visible())
            continue;
        QWidget* editor = form->EditorOf(field.get());
        ASSERT_NE(editor, nullptr) << field->FieldName().toStdString();
        EXPECT_EQ(form->LabelOf(field.get())->y() + form->LabelHeight(), editor->y());
        EXPECT_GT(editor->y(), lastBottom);
        lastBottom = editor->y() + editor->height();
    }
    EXPECT_GT(form->gbRecord->height(), lastBottom);
}

TEST_F(RecordEditor, EditsPostOnOkAndCancelOnCancel) {
    Row(QStringLiteral("name = 'old', note = 'a' || char(13, 10) || 'b'"));
    {
        auto form = Build();
        auto* name = static_cast<TDBTextEdit*>(form->EditorOf(F("name")));
        name->moveCursor(QTextCursor::End);
        QTest::keyClicks(name, QStringLiteral("er"));
        form->accept();
    }
    EXPECT_EQ(query.State(), dsBrowse);
    EXPECT_EQ(FileValue(QStringLiteral("select name || ':' || hex(note) from t")),
              QStringLiteral("older:610D0A62"));
    {
        auto form = Build();
        auto* name = static_cast<TDBTextEdit*>(form->EditorOf(F("name")));
        QTest::keyClicks(name, QStringLiteral("x"));
        form->reject();
    }
    EXPECT_EQ(query.State(), dsBrowse);
    EXPECT_EQ(FileValue(QStringLiteral("select name from t")), QStringLiteral("older"));
}

// OK with nothing changed posts nothing: values the editors cannot show exactly stay as
// they are.
TEST_F(RecordEditor, OkWithoutAChangeLeavesTheRowAlone) {
    Row(QStringLiteral("name = 'a' || char(13, 10) || 'b', note = printf('%.*c', 40000, 'x'), "
                       "n = 9007199254740993, d = null, data = x'ff00'"));
    const QString before = FileValue(QStringLiteral("select hex(name) || hex(note) || n || "
                                                    "quote(d) || hex(data) from t"));
    auto form = Build();
    form->accept();
    EXPECT_EQ(query.State(), dsBrowse);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(FileValue(QStringLiteral("select hex(name) || hex(note) || n || quote(d) || "
                                       "hex(data) from t")),
              before);
}

TEST_F(RecordEditor, ReadOnlyDataSetGivesAViewer) {
    Row(QString());
    query.SetReadOnly(true);
    auto form = Build();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Record Viewer"));
    EXPECT_TRUE(static_cast<TDBTextEdit*>(form->EditorOf(F("name")))->isReadOnly());
    // The buttons ask for editable windows; the dataset decides.
    EXPECT_TRUE(CellEditorReadOnly(F("data"), false));
}

struct AutoCase {
    const char* name;
    QByteArray bytes; // null QByteArray: NULL
    int editor;
};

class RecordEditorAuto : public RecordEditor, public ::testing::WithParamInterface<AutoCase> {};

TEST_P(RecordEditorAuto, PicksTheEditorByTheBytes) {
    const AutoCase& c = GetParam();
    Row(c.bytes.isNull() ? QStringLiteral("data = null")
                         : QStringLiteral("data = x'") + QString::fromLatin1(c.bytes.toHex()) +
                               QStringLiteral("'"));
    auto form = Build();
    static_cast<TDBBlobButtons*>(form->EditorOf(F("data")))
        ->Button(TDBBlobButtons::bbAuto)
        ->click();
    ASSERT_EQ(opened.size(), 1u) << c.name;
    EXPECT_EQ(opened.front().first, F("data"));
    EXPECT_EQ(opened.front().second, c.editor) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordEditorAuto,
    ::testing::Values(AutoCase{"ASCII text", QByteArray("hello"), TDBBlobButtons::bbTextEditor},
                      AutoCase{"text with tabs and CRLF", QByteArray("a\tb\r\nc"),
                               TDBBlobButtons::bbTextEditor},
                      AutoCase{"PNG", Encoded("PNG"), TDBBlobButtons::bbImageEditor},
                      AutoCase{"00 FF", QByteArray::fromHex("00ff"), TDBBlobButtons::bbBlobEditor},
                      AutoCase{"empty", QByteArray(""), TDBBlobButtons::bbBlobEditor},
                      AutoCase{"null", QByteArray(), TDBBlobButtons::bbBlobEditor}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(RecordEditor, UnsupportedFieldTypeStopsIt) {
    // A field of a type the window has no editor for (the dataset need not be open).
    TQNMemDataSet mem;
    auto field = std::make_unique<TField>();
    field->SetFieldName(QStringLiteral("V"));
    field->SetDataType(ftBytes);
    mem.Fields().Add(std::move(field));
    TfrmRecordEditor form(prompter);
    form.FDataSet = &mem;
    try {
        form.BuildEditors();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unsupported field type"));
    }
}

struct PositionCase {
    int boxTop, maximum, page, boxHeight, clientHeight, position;
};

TEST(RecordEditorScroll, Arithmetic) {
    using namespace TRecordEditorScroll;
    const PositionCase positions[] = {
        {0, 1000, 500, 400, 200, 0},      {-200, 1000, 500, 400, 200, 501},
        {-100, 1000, 500, 400, 200, 251}, // 250.5 rounds away from zero
        {0, 1000, 998, 300, 300, 0},      // exactly as tall as the view: no division by 0
        {0, 1000, 998, 200, 300, 0},
    };
    for (const PositionCase& c : positions)
        EXPECT_EQ(Position(c.boxTop, c.maximum, c.page, c.boxHeight, c.clientHeight), c.position)
            << c.boxTop << " " << c.boxHeight << " " << c.clientHeight;
    EXPECT_EQ(BoxTop(501, 1000, 500, 400, 200), -200);
    EXPECT_EQ(BoxTop(900, 1000, 500, 400, 200), -200); // beyond the range
    EXPECT_EQ(BoxTop(100, 1000, 500, 300, 300), 0);
    EXPECT_EQ(PageSize(200, 1000, 400), 500);
    EXPECT_EQ(PageSize(300, 1000, 300), 998);
    EXPECT_EQ(ClampBoxTop(-500, 200, 400), -200);
    EXPECT_EQ(ClampBoxTop(50, 200, 400), 0);
    EXPECT_EQ(ClampBoxTop(-10, 400, 200), 0);
    EXPECT_EQ(WheelPosition(100, 1, 300, 1000, 500), 0);
    EXPECT_EQ(WheelPosition(100, -1, 300, 1000, 500), 400);
    EXPECT_EQ(WheelPosition(400, -1, 300, 1000, 500), 501);
    EXPECT_EQ(SmallStep(-1, 555), 55);
    EXPECT_EQ(SmallStep(-1, 5), 1);
    EXPECT_EQ(SmallStep(7, 555), 7);
    EXPECT_EQ(LargeStep(-1, 555), 555);
    EXPECT_EQ(LargeStep(40, 555), 40);
    // Entering: an editor below the view brings its bottom to the view's bottom; one above
    // brings its label to the top; the first control scrolls to 0.
    EXPECT_EQ(EnterBoxTop(0, 200, 300, 20, 15, 10, false), -120);
    EXPECT_EQ(EnterBoxTop(-250, 200, 100, 20, 15, 10, false), -73);
    EXPECT_EQ(EnterBoxTop(-250, 200, 30, 20, 15, 10, true), 0);
    EXPECT_EQ(EnterBoxTop(-50, 200, 100, 20, 15, 10, false), -50);
}

TEST(RecordEditorText, HasASCIIData) {
    EXPECT_TRUE(HasASCIIData(QByteArray("hello\r\n\tx\x7f")));
    EXPECT_FALSE(HasASCIIData(QByteArray()));
    EXPECT_FALSE(HasASCIIData(QByteArray("a\x01")));
    EXPECT_FALSE(HasASCIIData(QByteArray("caf\xc3\xa9")));
}

} // namespace

// --- the empty-label cell painter ---

namespace {

// Paints one cell of a table view through the delegate.
QImage PaintCell(QStyledItemDelegate& delegate, QTableView& view, const QModelIndex& index) {
    QImage image(120, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.rect = image.rect();
    delegate.paint(&painter, option, index);
    return image;
}

TEST(EmptyLabel, DrawsItsTextWhateverTheValue) {
    QStandardItemModel model(4, 1);
    model.setData(model.index(0, 0), QStringLiteral("some text"));
    model.setData(model.index(1, 0), 42);
    model.setData(model.index(2, 0), QByteArray("\x89PNG"));
    auto* checked = new QStandardItem;
    checked->setCheckable(true);
    checked->setCheckState(Qt::Checked);
    model.setItem(3, 0, checked);
    QTableView view;
    view.setModel(&model);

    TcxEditRepositoryEmptyLabel label;
    label.Properties.Text = QStringLiteral("(null)");
    QStandardItemModel reference(1, 1);
    reference.setData(reference.index(0, 0), QStringLiteral("(null)"));
    QStyledItemDelegate plain;
    const QImage expected = PaintCell(plain, view, reference.index(0, 0));
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(label.displayText(model.data(model.index(row, 0)), QLocale()),
                  QStringLiteral("(null)"));
        EXPECT_TRUE(PaintCell(label, view, model.index(row, 0)) == expected) << "row " << row;
    }
    EXPECT_FALSE(PaintCell(plain, view, model.index(0, 0)) == expected); // the check is not vacuous
    QStyleOptionViewItem option;
    EXPECT_EQ(label.createEditor(&view, option, model.index(0, 0)), nullptr);

    label.Properties.Text = QStringLiteral("(BLOB)");
    EXPECT_EQ(label.displayText(QVariant(), QLocale()), QStringLiteral("(BLOB)"));
}

} // namespace
