#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "workbench/widgets/EditorBulkEdit.h"
#include "workbench/widgets/QsciHeaders.h"

#include <QSignalSpy>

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

} // namespace
