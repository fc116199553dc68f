#include <gtest/gtest.h>

#include "platform/db/Exceptions.h"
#include "platform/text/Vmx_System_DetectEncoding.h"
#include "support/TestSupport.h"
#include "workbench/widgets/EditorBulkEdit.h"
#include "workbench/widgets/QsciHeaders.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// What an editor shows and offers after a load; the plain setText gives the expected state.
struct Loaded {
    QString text;
    bool undo = false;
    bool modified = false;
    int textSignals = 0;
    int lineSignals = 0;
};

enum class How { SetText, Text, Utf8 };

Loaded Load(const QString& before, const QString& text, How how, bool readOnly = false) {
    QsciScintilla editor;
    editor.setUtf8(true);
    editor.setText(before);
    editor.insertAt(QStringLiteral("x"), 0, 0); // an edit to undo before the load
    editor.setReadOnly(readOnly);
    QSignalSpy textChanged(&editor, &QsciScintilla::textChanged);
    QSignalSpy linesChanged(&editor, &QsciScintilla::linesChanged);
    switch (how) {
    case How::SetText:
        editor.setText(text);
        break;
    case How::Text:
        LoadEditorText(&editor, text);
        break;
    case How::Utf8:
        LoadEditorUtf8(&editor, text.toUtf8());
        break;
    }
    EXPECT_EQ(editor.isReadOnly(), readOnly);
    return {editor.text(), editor.isUndoAvailable(), editor.isModified(), int(textChanged.count()),
            int(linesChanged.count())};
}

struct LoadCase {
    const char* name;
    const char* before;
    const char* text;
};

class LoadingText : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadingText, EndsAsSetTextDoesAndSignalsTheChange) {
    const LoadCase& c = GetParam();
    const QString before = QString::fromUtf8(c.before);
    const QString text = QString::fromUtf8(c.text);
    for (const bool readOnly : {false, true}) {
        const Loaded plain = Load(before, text, How::SetText, readOnly);
        for (const How how : {How::Text, How::Utf8}) {
            SCOPED_TRACE(testing::Message()
                         << "bytes " << (how == How::Utf8) << ", read-only " << readOnly);
            const Loaded bulk = Load(before, text, how, readOnly);
            EXPECT_EQ(bulk.text, text);
            EXPECT_EQ(bulk.undo, plain.undo);
            EXPECT_FALSE(bulk.undo);
            EXPECT_EQ(bulk.modified, plain.modified);
            EXPECT_GE(bulk.textSignals, 1);
            EXPECT_EQ(bulk.lineSignals > 0, plain.lineSignals > 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LoadingText,
                         ::testing::Values(LoadCase{"more lines", "one line",
                                                    "select 1;\nselect 2;\nselect 'ä€😀';"},
                                           LoadCase{"fewer lines", "a\nb\nc\nd", "select 1;"},
                                           LoadCase{"emptied", "a\nb", ""}),
                         [](const auto& info) { return testsupport::paramName(info.param.name); });

TEST(LoadedText, LaterEditsAreUndoneAndNoticedAsBefore) {
    QsciScintilla editor;
    const long mask = editor.SendScintilla(QsciScintillaBase::SCI_GETMODEVENTMASK);
    LoadEditorText(&editor, QStringLiteral("select 1;"));
    EXPECT_EQ(editor.SendScintilla(QsciScintillaBase::SCI_GETMODEVENTMASK), mask);
    QSignalSpy modified(&editor, &QsciScintillaBase::SCN_MODIFIED);
    editor.insertAt(QStringLiteral("select 2;\n"), 0, 0);
    EXPECT_GE(modified.count(), 1);
    ASSERT_TRUE(editor.isUndoAvailable());
    editor.undo();
    EXPECT_EQ(editor.text(), QStringLiteral("select 1;"));
}

// A script file loaded in pieces ends as the whole file's text loaded at once: the state of an
// editor that held an undoable edit, for files whose bytes go either way, with line breaks,
// marks and characters split where one piece of the file ends and the next begins.
struct FileCase {
    const char* name;
    QByteArray bytes;
};

QByteArray AtPieceEnd(const QByteArray& tail, const QByteArray& after) {
    return QByteArray(qsizetype(MaxDetectionBytes) - tail.size(), 'x') + tail + after;
}

struct EditorState {
    QByteArray bytes;
    bool undo = false;
    bool modified = false;
    bool readOnly = false;
    int textSignals = 0;
};

EditorState LoadFile(const QString& fileName, bool pieces, bool readOnly) {
    QsciScintilla editor;
    editor.setUtf8(true);
    editor.setText(QStringLiteral("before\nthe load"));
    editor.insertAt(QStringLiteral("x"), 0, 0);
    editor.setReadOnly(readOnly);
    QSignalSpy textChanged(&editor, &QsciScintilla::textChanged);
    if (pieces)
        LoadEditorFile(&editor, fileName);
    else
        LoadEditorUtf8(&editor, LoadTextUtf8(fileName));
    return {EditorBytes(&editor), editor.isUndoAvailable(), editor.isModified(),
            editor.isReadOnly(), int(textChanged.count())};
}

class LoadingFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(LoadingFile, EndsAsTheWholeTextLoadedAtOnce) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fileName = dir.filePath(QStringLiteral("script.sql"));
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(GetParam().bytes), GetParam().bytes.size());
    file.close();
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(testing::Message() << "read-only " << readOnly);
        const EditorState whole = LoadFile(fileName, false, readOnly);
        const EditorState pieces = LoadFile(fileName, true, readOnly);
        EXPECT_EQ(pieces.bytes, whole.bytes);
        EXPECT_EQ(pieces.undo, whole.undo);
        EXPECT_EQ(pieces.modified, whole.modified);
        EXPECT_EQ(pieces.readOnly, readOnly);
        EXPECT_EQ(pieces.textSignals, whole.textSignals);
    }
}

TEST(LoadingFile, MissingFileRaisesAndLeavesTheEditor) {
    QTemporaryDir dir;
    QsciScintilla editor;
    editor.setUtf8(true);
    editor.setText(QStringLiteral("kept"));
    EXPECT_THROW(LoadEditorFile(&editor, dir.filePath(QStringLiteral("missing.sql"))), Exception);
    EXPECT_EQ(editor.text(), QStringLiteral("kept"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoadingFile,
    ::testing::Values(FileCase{"lines", "select 1;\nselect 2;\n"},
                      FileCase{"crlf", "a\r\nb\r\n\r\n"}, FileCase{"lone cr", "a\rb\r"},
                      FileCase{"empty", ""}, FileCase{"one break", "\n"},
                      FileCase{"utf-8 mark", "\xEF\xBB\xBFselect '\xC3\xA4';\r\n"},
                      FileCase{"windows-1252", "select '\xE4';\n"},
                      FileCase{"utf-16 mark", QByteArray("\xFF\xFEs\0e\0\n\0", 8)},
                      FileCase{"nul byte", QByteArray("a\nb\0c\n", 6)},
                      FileCase{"crlf split", AtPieceEnd("\r", "\nnext\r\n")},
                      FileCase{"cr at piece end", AtPieceEnd("\r", "next")},
                      FileCase{"crlf ends file", AtPieceEnd("\r", "\n")},
                      FileCase{"break ends piece", AtPieceEnd("\n", "")},
                      FileCase{"break ends piece, more", AtPieceEnd("\n", "more")},
                      FileCase{"character split", AtPieceEnd("\xE2\x82", "\xAC\n")},
                      FileCase{"invalid after the start", AtPieceEnd("\n", "\xE4\n")},
                      FileCase{"nul in a later piece", AtPieceEnd("\n", QByteArray("a\0b", 3))}),
    [](const auto& info) { return testsupport::paramName(info.param.name); });

} // namespace
