// Code templates: the default text, reading a template text, and Ctrl+J in a real editor.

#include "workbench/widgets/CodeTemplates.h"

#include "support/QtPrinters.h"
#include "support/TestSupport.h"
#include "workbench/widgets/QsciHeaders.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(CodeTemplates, TheDefaultTextHasItsEntriesInOrder) {
    const QString text = DefaultCodeTemplates();
    EXPECT_TRUE(text.startsWith(QStringLiteral("[atr | ALTER TABLE RENAME]\r\n"
                                               "ALTER TABLE | RENAME TO ;\r\n\r\n[ata |")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n[i  | INSERT]\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n[ir  | INSERT OR REPLACE]\r\n")));
    QStringList shortcuts;
    for (const TCodeTemplate& entry : ParseCodeTemplates(text))
        shortcuts << entry.Shortcut;
    EXPECT_EQ(shortcuts.join(u' '),
              QStringLiteral("atr ata an ad bt ct ci cui ct cta ctt ctta ctbd ctbi ctbu ctad "
                             "ctai ctau ctid ctii ctiu fer cv cvt rt df dd dt di dtr dv et ex i "
                             "ir ie ine pg re rs rts scf ssf sv ut vc"));
}

struct ParseCase {
    const char* name;
    const char* text;
    QList<QStringList> expected; // per entry: shortcut, title, body lines
};

const ParseCase ParseCases[] = {
    {"blank line inside a body is kept",
     "[ctbd | CREATE TRIGGER BEFORE DELETE]\r\nCREATE TRIGGER | \r\nBEGIN\r\n\r\nEND;\r\n\r\n"
     "[vc | VACUUM]\r\nVACUUM;\r\n\r\n",
     {{"ctbd", "CREATE TRIGGER BEFORE DELETE", "CREATE TRIGGER | ", "BEGIN", "", "END;"},
      {"vc", "VACUUM", "VACUUM;"}}},
    {"same shortcut twice is kept",
     "[ct | COMMIT TRANSACTION]\nCOMMIT TRANSACTION;\n\n[ct | CREATE TABLE]\nCREATE TABLE | ( );\n",
     {{"ct", "COMMIT TRANSACTION", "COMMIT TRANSACTION;"},
      {"ct", "CREATE TABLE", "CREATE TABLE | ( );"}}},
    {"text before the first header is ignored",
     "notes\n[x | X]\nSELECT 1;",
     {{"x", "X", "SELECT 1;"}}},
    {"empty text", "", {}},
};

class ParseCodeTemplatesCase : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCodeTemplatesCase, ReadsEntries) {
    QList<QStringList> entries;
    for (const TCodeTemplate& entry : ParseCodeTemplates(QString::fromUtf8(GetParam().text)))
        entries << (QStringList{entry.Shortcut, entry.Title} + entry.Lines);
    EXPECT_EQ(entries, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseCodeTemplatesCase, ::testing::ValuesIn(ParseCases),
                         [](const auto& info) { return testsupport::paramName(info.param.name); });

class TemplateExpander : public ::testing::Test {
protected:
    void SetUp() override {
        expander.SetTemplates(DefaultCodeTemplates());
        expander.AddEditor(&editor);
        editor.setUtf8(true);
        editor.setEolMode(QsciScintilla::EolUnix);
        editor.show();
        editor.setFocus();
    }
    void Type(const char* text) {
        for (const char* c = text; *c; ++c)
            QTest::keyClick(&editor, *c);
    }
    qsizetype Caret() {
        return qsizetype(editor.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS));
    }

    QsciScintilla editor;
    TCodeTemplateExpander expander;
};

TEST_F(TemplateExpander, CtrlJReplacesTheShortcutAndPlacesTheCaret) {
    Type("x; ssf");
    QTest::keyClick(&editor, Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(editor.text(), QStringLiteral("x; SELECT * FROM  ;"));
    EXPECT_EQ(Caret(), qsizetype(QByteArray("x; SELECT * FROM ").size()));
    Type("t");
    EXPECT_EQ(editor.text(), QStringLiteral("x; SELECT * FROM t ;"));
    // The expansion is one undo step (typing the "t" is another).
    editor.undo();
    editor.undo();
    EXPECT_EQ(editor.text(), QStringLiteral("x; ssf"));
}

TEST_F(TemplateExpander, SeveralLinesAndAShortcutOfTwoEntriesOffersBoth) {
    Type("i");
    QTest::keyClick(&editor, Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(editor.text(), QStringLiteral("INSERT INTO\n   ( )\nVALUES\n  ( );"));
    EXPECT_EQ(Caret(), qsizetype(QByteArray("INSERT INTO\n  ").size()));

    editor.clear();
    QStringList offered;
    expander.SetChooser([&](QsciScintilla*, const QList<TCodeTemplate>& candidates) {
        for (const TCodeTemplate& entry : candidates)
            offered << entry.Title;
        return 1;
    });
    Type("ct");
    QTest::keyClick(&editor, Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(offered, QStringList({"COMMIT TRANSACTION", "CREATE TABLE"}));
    EXPECT_EQ(editor.text(), QStringLiteral("CREATE TABLE  ( );"));

    // A word that names no template changes nothing.
    editor.setText(QStringLiteral("zzz"));
    editor.SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    EXPECT_FALSE(expander.Execute(&editor));
    EXPECT_EQ(editor.text(), QStringLiteral("zzz"));
}

} // namespace
