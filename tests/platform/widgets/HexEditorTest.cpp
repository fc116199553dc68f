#include "platform/widgets/HexEditor.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QByteArray Hex(const char* text) {
    return QByteArray::fromHex(text);
}

// --- the piece table against a plain byte array doing the same edits ---

TEST(HexBuffer, RandomEditsMatchAPlainByteArray) {
    for (quint32 seed : {1u, 7u, 42u, 1234u}) {
        QRandomGenerator random(seed);
        QByteArray original(int(random.bounded(0, 200)), 'x');
        for (char& c : original)
            c = char(random.bounded(256));
        THexBuffer buffer(original);
        QByteArray model = original;
        QList<bool> changed(model.size(), false);
        for (int step = 0; step < 400; ++step) {
            const qint64 size = model.size();
            const qint64 position = random.bounded(int(size) + 1);
            switch (random.bounded(4)) {
            case 0: {
                const QByteArray bytes(int(random.bounded(1, 5)), char(random.bounded(256)));
                buffer.Insert(position, bytes);
                model.insert(position, bytes);
                changed.insert(position, bytes.size(), true);
                break;
            }
            case 1: {
                const qint64 count = std::min<qint64>(random.bounded(1, 6), size - position);
                buffer.Remove(position, count);
                model.remove(position, count);
                changed.remove(position, count);
                break;
            }
            case 2: {
                const char byte = char(random.bounded(256));
                buffer.Overwrite(position, byte);
                if (position == size) {
                    model.append(byte);
                    changed.append(true);
                } else {
                    model[position] = byte;
                    changed[position] = true;
                }
                break;
            }
            default: {
                const QByteArray bytes(int(random.bounded(1, 4)), char(random.bounded(256)));
                buffer.OverwriteRange(position, bytes);
                model.replace(position, std::min<qint64>(bytes.size(), size - position), bytes);
                const qint64 overwritten = std::min<qint64>(bytes.size(), size - position);
                changed.remove(position, overwritten);
                changed.insert(position, bytes.size(), true);
                break;
            }
            }
            ASSERT_EQ(buffer.Size(), model.size()) << "seed " << seed << " step " << step;
        }
        EXPECT_EQ(buffer.Data(), model) << "seed " << seed;
        for (qsizetype i = 0; i < model.size(); ++i) {
            ASSERT_EQ(buffer.ByteAt(i), model[i]) << "seed " << seed << " at " << i;
            ASSERT_EQ(buffer.IsChanged(i), changed[i]) << "seed " << seed << " at " << i;
        }
        EXPECT_EQ(buffer.Bytes(3, 10), model.mid(3, 10));
    }
}

TEST(HexBuffer, TypingAtTheSameSpotGrowsOnePieceAndLeavesTheValueShared) {
    const QByteArray original(1000, 'a');
    THexBuffer buffer(original);
    EXPECT_EQ(buffer.Data().constData(), original.constData()); // unchanged: not copied
    for (int i = 0; i < 50; ++i)
        buffer.Insert(i, QByteArray(1, 'b'));
    EXPECT_EQ(buffer.PieceCount(), 2);
    EXPECT_EQ(buffer.Data(), QByteArray(50, 'b') + original);
}

// --- typing ---

struct TypingCase {
    const char* name;
    const char* before; // hex
    bool insertMode;
    THexEditor::TPane pane;
    qint64 selStart, selLength;
    const char* keys;  // typed as text
    const char* after; // hex
    qint64 caret;
};

class HexEditorTyping : public ::testing::TestWithParam<TypingCase> {};

TEST_P(HexEditorTyping, EditsTheBytes) {
    const TypingCase& c = GetParam();
    THexEditor editor;
    editor.resize(editor.sizeHint());
    editor.SetData(Hex(c.before));
    editor.SetInsertMode(c.insertMode);
    editor.SetActivePane(c.pane);
    editor.SetSelection(c.selStart, c.selLength);
    QTest::keyClicks(&editor, QString::fromLatin1(c.keys));
    EXPECT_EQ(editor.Data().toHex(), QByteArray(c.after)) << c.name;
    EXPECT_EQ(editor.CaretPosition(), c.caret) << c.name;
    EXPECT_EQ(editor.Modified(), QByteArray(c.before) != QByteArray(c.after)) << c.name;
}

using P = THexEditor::TPane;
INSTANTIATE_TEST_SUITE_P(
    Cases, HexEditorTyping,
    ::testing::Values(
        TypingCase{"insert two digits before BC", "bc", true, P::Hex, 0, 0, "41", "41bc", 1},
        TypingCase{"insert one digit", "bc", true, P::Hex, 0, 0, "4", "40bc", 0},
        TypingCase{"insert at the end", "bc", true, P::Hex, 1, 0, "0f", "bc0f", 2},
        TypingCase{"overwrite two digits", "bcde", false, P::Hex, 0, 0, "41", "41de", 1},
        TypingCase{"overwrite the high digit keeps the low", "bc", false, P::Hex, 0, 0, "4", "4c",
                   0},
        TypingCase{"overwrite past the end appends", "bc", false, P::Hex, 1, 0, "12", "bc12", 2},
        TypingCase{"non-digits are ignored in the hex pane", "bc", true, P::Hex, 0, 0, "xz", "bc",
                   0},
        TypingCase{"lower-case digits", "", true, P::Hex, 0, 0, "ab", "ab", 1},
        TypingCase{"insert mode replaces the selection", "00112233", true, P::Hex, 1, 2, "ff",
                   "00ff33", 2},
        TypingCase{"overwrite mode starts at the selection", "00112233", false, P::Hex, 1, 2, "ff",
                   "00ff2233", 2},
        TypingCase{"a character writes its byte", "bcde", false, P::Chars, 0, 0, "A", "41de", 1},
        TypingCase{"a character inserts its byte", "bc", true, P::Chars, 1, 0, "Hi", "bc4869", 3}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(HexEditor, Latin1CharacterWritesItsByte) {
    THexEditor editor;
    editor.SetData(Hex("00"));
    editor.SetActivePane(THexEditor::TPane::Chars);
    QTest::sendKeyEvent(QTest::Click, &editor, Qt::Key_unknown, QString(QChar(0xE9)),
                        Qt::NoModifier);
    EXPECT_EQ(editor.Data(), Hex("e9"));
}

struct DeleteCase {
    const char* name;
    bool insertMode;
    qint64 selStart, selLength;
    Qt::Key key;
    const char* after;
    qint64 caret;
};

class HexEditorDeleting : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(HexEditorDeleting, RemovesBytesInBothModes) {
    const DeleteCase& c = GetParam();
    THexEditor editor;
    editor.SetData(Hex("00112233"));
    editor.SetInsertMode(c.insertMode);
    editor.SetSelection(c.selStart, c.selLength);
    QTest::keyClick(&editor, c.key);
    EXPECT_EQ(editor.Data().toHex(), QByteArray(c.after)) << c.name;
    EXPECT_EQ(editor.CaretPosition(), c.caret) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HexEditorDeleting,
    ::testing::Values(
        DeleteCase{"delete at caret", false, 1, 0, Qt::Key_Delete, "002233", 1},
        DeleteCase{"delete at caret, insert mode", true, 1, 0, Qt::Key_Delete, "002233", 1},
        DeleteCase{"backspace", false, 1, 0, Qt::Key_Backspace, "112233", 0},
        DeleteCase{"backspace at 0", true, 0, 0, Qt::Key_Backspace, "00112233", 0},
        DeleteCase{"delete at the end", true, 4, 0, Qt::Key_Delete, "00112233", 4},
        DeleteCase{"delete the selection", false, 1, 2, Qt::Key_Delete, "0033", 1},
        DeleteCase{"backspace the selection", true, 3, -2, Qt::Key_Backspace, "0033", 1}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(HexEditor, InsertKeyTogglesTheMode) {
    THexEditor editor;
    EXPECT_FALSE(editor.InsertMode());
    QTest::keyClick(&editor, Qt::Key_Insert);
    EXPECT_TRUE(editor.InsertMode());
    QTest::keyClick(&editor, Qt::Key_Insert);
    EXPECT_FALSE(editor.InsertMode());
}

TEST(HexEditor, ReadOnlyRefusesEveryEdit) {
    THexEditor editor;
    editor.SetData(Hex("0011"));
    editor.SetReadOnly(true);
    QTest::keyClicks(&editor, QStringLiteral("ff"));
    QTest::keyClick(&editor, Qt::Key_Delete);
    QTest::keyClick(&editor, Qt::Key_Backspace);
    QApplication::clipboard()->setText(QStringLiteral("AA"));
    EXPECT_FALSE(editor.PasteFromClipboard());
    EXPECT_EQ(editor.Data(), Hex("0011"));
    EXPECT_FALSE(editor.Modified());
}

// --- caret and selection by keys ---

struct MoveCase {
    const char* name;
    qint64 caretBefore;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    qint64 selStart, selLength;
};

class HexEditorMoving : public ::testing::TestWithParam<MoveCase> {};

TEST_P(HexEditorMoving, MovesOrExtends) {
    const MoveCase& c = GetParam();
    THexEditor editor;
    editor.resize(editor.WidthForBytesPerRow(4), 400); // rows of four
    ASSERT_EQ(editor.BytesPerRow(), 4);
    editor.SetData(QByteArray(10, 'a'));
    editor.SetSelection(c.caretBefore, 0);
    QTest::keyClick(&editor, c.key, c.modifiers);
    EXPECT_EQ(editor.SelStart(), c.selStart) << c.name;
    EXPECT_EQ(editor.SelLength(), c.selLength) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HexEditorMoving,
    ::testing::Values(MoveCase{"right", 1, Qt::Key_Right, Qt::NoModifier, 2, 0},
                      MoveCase{"shift right", 1, Qt::Key_Right, Qt::ShiftModifier, 1, 1},
                      MoveCase{"shift left", 1, Qt::Key_Left, Qt::ShiftModifier, 0, 1},
                      MoveCase{"left at 0", 0, Qt::Key_Left, Qt::NoModifier, 0, 0},
                      MoveCase{"down a row", 1, Qt::Key_Down, Qt::NoModifier, 5, 0},
                      MoveCase{"shift down", 1, Qt::Key_Down, Qt::ShiftModifier, 1, 4},
                      MoveCase{"up at the top stays", 1, Qt::Key_Up, Qt::NoModifier, 1, 0},
                      MoveCase{"home", 6, Qt::Key_Home, Qt::NoModifier, 4, 0},
                      MoveCase{"end", 5, Qt::Key_End, Qt::NoModifier, 7, 0},
                      MoveCase{"end of the short last row", 9, Qt::Key_End, Qt::NoModifier, 10, 0},
                      MoveCase{"ctrl+home", 6, Qt::Key_Home, Qt::ControlModifier, 0, 0},
                      MoveCase{"ctrl+end", 6, Qt::Key_End, Qt::ControlModifier, 10, 0},
                      MoveCase{"shift+ctrl+end", 6, Qt::Key_End,
                               Qt::ControlModifier | Qt::ShiftModifier, 6, 4},
                      MoveCase{"ctrl+a", 6, Qt::Key_A, Qt::ControlModifier, 0, 10},
                      MoveCase{"page down", 1, Qt::Key_PageDown, Qt::NoModifier, 9, 0}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(HexEditor, TabSwitchesPanesAndKeepsTheFocus) {
    QWidget window;
    auto* editor = new THexEditor(&window);
    auto* other = new THexEditor(&window);
    window.show();
    editor->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window) || editor->hasFocus());
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(editor->ActivePane(), THexEditor::TPane::Chars);
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(editor->ActivePane(), THexEditor::TPane::Hex);
    EXPECT_FALSE(other->hasFocus());
}

// --- mouse ---

TEST(HexEditor, ClickPlacesTheCaretInThePaneAndShiftClickSelects) {
    THexEditor editor;
    editor.resize(editor.WidthForBytesPerRow(8), 200);
    editor.SetData(QByteArray(32, 'a'));
    const QFontMetrics metrics(editor.font());
    const int cw = metrics.horizontalAdvance(QLatin1Char('0'));
    const int lh = metrics.height();
    // The hex pane starts after the offsets; the character pane after the hex digits.
    const int hexLeft = editor.WidthForBytesPerRow(0) - 3 * std::max(2, cw / 2);
    const QPoint lowDigitOfByte10(hexLeft + 2 * 3 * cw + cw + 1, lh + lh / 2);
    QTest::mouseClick(&editor, Qt::LeftButton, Qt::NoModifier, lowDigitOfByte10);
    EXPECT_EQ(editor.CaretPosition(), 10);
    EXPECT_EQ(editor.CaretNibble(), 1);
    EXPECT_EQ(editor.ActivePane(), THexEditor::TPane::Hex);

    const int charsLeft = hexLeft + 8 * 3 * cw + 2 * std::max(2, cw / 2);
    QTest::mouseClick(&editor, Qt::LeftButton, Qt::ShiftModifier,
                      QPoint(charsLeft + 5 * cw + 1, 2 * lh + lh / 2));
    EXPECT_EQ(editor.ActivePane(), THexEditor::TPane::Chars);
    EXPECT_EQ(editor.SelStart(), 10);
    EXPECT_EQ(editor.SelLength(), 11);
}

// --- clipboard ---

TEST(HexEditor, CopyPutsBytesAndHexText) {
    THexEditor editor;
    editor.SetData(Hex("00410aff"));
    editor.SetSelection(1, 3);
    QTest::keyClick(&editor, Qt::Key_C, Qt::ControlModifier);
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(mime->data(QLatin1String(THexEditor::BytesMimeType)), Hex("410aff"));
    EXPECT_EQ(mime->text(), QStringLiteral("41 0A FF"));
}

struct PasteCase {
    const char* name;
    const char* bytesMime; // hex; nullptr: none
    const char* text;      // nullptr: none
    bool insertMode;
    bool pasted;
    const char* after;
};

class HexEditorPasting : public ::testing::TestWithParam<PasteCase> {};

TEST_P(HexEditorPasting, TakesBytesOrHexText) {
    const PasteCase& c = GetParam();
    auto* mime = new QMimeData;
    if (c.bytesMime)
        mime->setData(QLatin1String(THexEditor::BytesMimeType), Hex(c.bytesMime));
    if (c.text)
        mime->setText(QString::fromLatin1(c.text));
    QApplication::clipboard()->setMimeData(mime);
    THexEditor editor;
    editor.SetData(Hex("001122"));
    editor.SetInsertMode(c.insertMode);
    editor.SetSelection(1, 0);
    EXPECT_EQ(editor.PasteFromClipboard(), c.pasted) << c.name;
    EXPECT_EQ(editor.Data().toHex(), QByteArray(c.after)) << c.name;
    EXPECT_EQ(editor.Modified(), c.pasted) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HexEditorPasting,
    ::testing::Values(PasteCase{"bytes, insert", "abcd", "not hex", true, true, "00abcd1122"},
                      PasteCase{"bytes, overwrite past the end", "abcdef", nullptr, false, true,
                                "00abcdef"},
                      PasteCase{"hex text", nullptr, "ab cd\n", true, true, "00abcd1122"},
                      PasteCase{"odd hex digits", nullptr, "abc", true, false, "001122"},
                      PasteCase{"plain text", nullptr, "hello", true, false, "001122"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// --- rows and painting ---

TEST(HexEditor, BytesPerRowFollowTheWidth) {
    THexEditor editor;
    EXPECT_EQ(editor.sizeHint().width(), editor.WidthForBytesPerRow(12));
    for (int bytes : {1, 12, 16, 33}) {
        editor.resize(editor.WidthForBytesPerRow(bytes), 100);
        EXPECT_EQ(editor.BytesPerRow(), bytes);
        editor.resize(editor.WidthForBytesPerRow(bytes + 1) - 1, 100);
        EXPECT_EQ(editor.BytesPerRow(), bytes);
    }
    editor.resize(10, 100);
    EXPECT_EQ(editor.BytesPerRow(), 1);
}

TEST(HexEditor, RowsAndTopRowAreClampedAndReported) {
    THexEditor editor;
    const int lh = QFontMetrics(editor.font()).height();
    editor.resize(editor.WidthForBytesPerRow(10), 5 * lh);
    int notified = 0;
    editor.OnScroll = [&notified] { ++notified; };
    editor.SetData(QByteArray(100, 'a'));
    EXPECT_EQ(editor.RowCount(), 11);
    EXPECT_EQ(editor.VisibleRows(), 5);
    EXPECT_GT(notified, 0);
    editor.SetTopRow(100);
    EXPECT_EQ(editor.TopRow(), 6);
    editor.SetTopRow(-3);
    EXPECT_EQ(editor.TopRow(), 0);
    // Moving the caret below the view scrolls it into view.
    editor.SetSelection(95, 0);
    EXPECT_EQ(editor.TopRow(), 5);
}

TEST(HexEditor, OffsetsAreHexWithAPrefixAndWidenForLargeValues) {
    THexEditor editor;
    editor.SetData(QByteArray(16, 'a'));
    EXPECT_EQ(editor.OffsetText(0x1a2b), QStringLiteral("0x00001A2B"));
    EXPECT_EQ(editor.OffsetText(0x123456789aLL), QStringLiteral("0x123456789A"));
}

struct CharCase {
    unsigned char byte;
    QChar shown;
};
TEST(HexEditor, DisplayCharacters) {
    const CharCase cases[] = {{0x41, QLatin1Char('A')}, {0x20, QLatin1Char(' ')},
                              {0x7E, QLatin1Char('~')}, {0x00, QLatin1Char('.')},
                              {0x0A, QLatin1Char('.')}, {0x7F, QLatin1Char('.')},
                              {0x9F, QLatin1Char('.')}, {0xA0, QChar(0xA0)},
                              {0xE9, QChar(0xE9)},      {0xFF, QChar(0xFF)}};
    for (const CharCase& c : cases)
        EXPECT_EQ(THexEditor::DisplayChar(c.byte), c.shown) << int(c.byte);
}

// Counts the pixels of one colour in the painted editor.
int CountPixels(THexEditor& editor, QColor colour) {
    QImage image(editor.size(), QImage::Format_RGB32);
    editor.render(&image);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == colour;
    return count;
}

TEST(HexEditor, ChangedBytesArePaintedInTheLinkColour) {
    THexEditor editor;
    QPalette palette = editor.palette();
    const QColor marker(255, 0, 0);
    palette.setColor(QPalette::Link, marker);
    editor.setPalette(palette);
    editor.resize(editor.sizeHint());
    editor.SetData(Hex("000102"));
    EXPECT_EQ(CountPixels(editor, marker), 0);
    editor.SetSelection(1, 0);
    QTest::keyClicks(&editor, QStringLiteral("ff"));
    editor.SetSelection(0, 0); // the selection colour would hide the mark
    EXPECT_GT(CountPixels(editor, marker), 0);
}

} // namespace
