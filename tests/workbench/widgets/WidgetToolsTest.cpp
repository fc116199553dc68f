// Button sizes, the look of SQL editors and window placement records on real widgets.

#include "platform/text/BinaryTools.h"
#include "workbench/widgets/QsciHeaders.h"
#include "workbench/widgets/UToolsGui.h"
#include "workbench/widgets/UXGuide.h"

#include "workbench/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QPushButton>

namespace {

using workbenchtest::ScopedMainForm;

TEST(Buttons, EveryButtonGetsTheCommandSizeUnlessTaggedForItsWidth) {
    ScopedMainForm mainForm(13);
    const TDialogMetrics m = TDialogMetrics::Current();
    EXPECT_EQ(ButtonWidth(), m.CommandButtonWidth());
    EXPECT_EQ(ButtonHeight(), m.CommandButtonHeight());
    QDialog dialog;
    auto* inner = new QWidget(&dialog);
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    auto* nested = new QPushButton(QStringLiteral("Apply"), inner);
    auto* wide = new QPushButton(QStringLiteral("Generate statement to Clipboard"), inner);
    wide->setProperty("tag", 1);
    wide->resize(300, 10);
    ResizeButtons(&dialog);
    EXPECT_EQ(ok->size(), QSize(m.CommandButtonWidth(), m.CommandButtonHeight()));
    EXPECT_EQ(nested->size(), QSize(m.CommandButtonWidth(), m.CommandButtonHeight()));
    EXPECT_EQ(wide->height(), m.CommandButtonHeight());
    EXPECT_EQ(wide->width(), 300);
    ResizeButtons(nullptr);
}

int StyleBack(QsciScintilla& editor, int style) {
    return int(editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETBACK, style));
}

// Scintilla keeps colours as 0x00BBGGRR.
int Bgr(const QColor& c) {
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

TEST(EditorStyle, PaletteColoursPlainGutterSilverEdgeAndSharedFont) {
    QWidget panel;
    auto* editor = new QsciScintilla(&panel);
    auto* lexer = new QsciLexerSQL(editor);
    editor->setLexer(lexer);
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Base, QColor(250, 250, 240));
    palette.setColor(QPalette::Text, QColor(10, 20, 30));
    palette.setColor(QPalette::Button, QColor(200, 210, 220));
    editor->setPalette(palette);

    ApplyStyleToSynMemo(editor);
    const TEditorColors& shared = EditorColors();
    EXPECT_EQ(shared.MemoColor, QColor(250, 250, 240));
    EXPECT_EQ(shared.MemoFontColor, QColor(10, 20, 30));
    EXPECT_EQ(shared.GutterColor, QColor(200, 210, 220));
    EXPECT_EQ(shared.GutterFontColor, QColor(10, 20, 30));

    EXPECT_EQ(StyleBack(*editor, QsciScintillaBase::STYLE_DEFAULT), Bgr(shared.MemoColor));
    EXPECT_EQ(StyleBack(*editor, QsciLexerSQL::Keyword), Bgr(shared.MemoColor));
    EXPECT_EQ(StyleBack(*editor, QsciScintillaBase::STYLE_LINENUMBER), Bgr(shared.GutterColor));
    EXPECT_EQ(int(editor->SendScintilla(QsciScintillaBase::SCI_STYLEGETFORE,
                                        QsciScintillaBase::STYLE_LINENUMBER)),
              Bgr(shared.GutterFontColor));
    EXPECT_EQ(editor->edgeColor(), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(lexer->font(QsciLexerSQL::Keyword).family(), FixedFont().family());
    EXPECT_EQ(lexer->font(QsciLexerSQL::Default).family(), FixedFont().family());
    EXPECT_EQ(panel.palette().color(QPalette::Window), shared.MemoColor);
    EXPECT_TRUE(panel.autoFillBackground());
    ApplyStyleToSynMemo(nullptr);
}

// The colours alone: paper, text and gutter follow a changed palette; fonts and the panel stay.
TEST(EditorStyle, ColoursAloneFollowTheEditorsPalette) {
    QWidget panel;
    auto* editor = new QsciScintilla(&panel);
    QsciLexer* lexer = new QsciLexerSQL(editor);
    editor->setLexer(lexer);
    QFont font = lexer->defaultFont();
    font.setPointSize(std::max(1, font.pointSize()) + 3);
    lexer->setDefaultFont(font);
    lexer->setFont(font);
    const QColor panelColour = panel.palette().color(QPalette::Window);
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Base, QColor(30, 30, 40));
    palette.setColor(QPalette::Text, QColor(220, 220, 200));
    palette.setColor(QPalette::Button, QColor(60, 60, 70));
    editor->setPalette(palette);

    ApplyEditorColors(editor);
    EXPECT_EQ(lexer->defaultPaper(), QColor(30, 30, 40));
    EXPECT_EQ(lexer->defaultColor(), QColor(220, 220, 200));
    EXPECT_EQ(StyleBack(*editor, QsciLexerSQL::Keyword), Bgr(QColor(30, 30, 40)));
    EXPECT_EQ(StyleBack(*editor, QsciScintillaBase::STYLE_LINENUMBER), Bgr(QColor(60, 60, 70)));
    EXPECT_EQ(EditorColors().MemoColor, QColor(30, 30, 40));
    EXPECT_EQ(lexer->font(QsciLexerSQL::Keyword).pointSize(), font.pointSize());
    EXPECT_EQ(panel.palette().color(QPalette::Window), panelColour);
    ApplyEditorColors(nullptr);
}

TEST(Placement, TheRecordIsFortyFourBytesAndRoundTrips) {
    TWindowPlacement placement;
    placement.ShowCmd = TWindowPlacement::ShowMaximized;
    placement.NormalPosition = QRect(10, 20, 300, 200);
    const QByteArray bytes = placement.ToBytes();
    ASSERT_EQ(bytes.size(), 44);
    // length 44, flags 0, show command 3, (-1,-1), (-1,-1), rectangle 10,20 to 310,220
    EXPECT_EQ(BinaryToString(bytes), QStringLiteral("2C000000"
                                                    "00000000"
                                                    "03000000"
                                                    "FFFFFFFF"
                                                    "FFFFFFFF"
                                                    "FFFFFFFF"
                                                    "FFFFFFFF"
                                                    "0A000000"
                                                    "14000000"
                                                    "36010000"
                                                    "DC000000"));
    TWindowPlacement back;
    ASSERT_TRUE(TWindowPlacement::FromBytes(bytes, back));
    EXPECT_EQ(back.ShowCmd, placement.ShowCmd);
    EXPECT_EQ(back.NormalPosition, placement.NormalPosition);
    EXPECT_FALSE(TWindowPlacement::FromBytes(bytes.left(43), back));
}

TEST(Placement, WindowsGiveAndTakeTheirPlacement) {
    QWidget window;
    window.setGeometry(40, 50, 320, 240);
    TWindowPlacement placement;
    ASSERT_TRUE(GetPlacement(&window, placement));
    EXPECT_EQ(placement.Length, 44u);
    EXPECT_EQ(placement.ShowCmd, TWindowPlacement::ShowNormal);
    EXPECT_EQ(placement.NormalPosition, QRect(40, 50, 320, 240));
    EXPECT_FALSE(GetPlacement(nullptr, placement));

    QWidget other;
    placement.Length = 0; // forced back to 44
    placement.ShowCmd = TWindowPlacement::ShowMaximized;
    placement.NormalPosition = QRect(60, 70, 400, 300);
    SetPlacement(&other, placement);
    EXPECT_TRUE(other.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(other.normalGeometry(), QRect(60, 70, 400, 300));
    TWindowPlacement read;
    ASSERT_TRUE(GetPlacement(&other, read));
    EXPECT_EQ(read.ShowCmd, TWindowPlacement::ShowMaximized);
    EXPECT_EQ(read.NormalPosition, QRect(60, 70, 400, 300));

    // A damaged record changes nothing.
    QWidget untouched;
    untouched.setGeometry(1, 2, 100, 100);
    TWindowPlacement damaged;
    damaged.NormalPosition = QRect(QPoint(500, 500), QPoint(10, 10));
    SetPlacement(&untouched, damaged);
    EXPECT_EQ(untouched.geometry(), QRect(1, 2, 100, 100));
    SetPlacement(nullptr, placement);
}

} // namespace
