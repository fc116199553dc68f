// The delimiter and encoding groups the text import, text export and transfer dialogs share:
// what each reads from its buttons, and that the dialogs read them by the same rules.

#include "exchange/widgets/TextFormatGroups.h"
#include "exchange/widgets/FTextExport.h"
#include "exchange/widgets/FTextImport.h"
#include "workbench/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

void UncheckAll(std::initializer_list<QRadioButton*> buttons) {
    for (QRadioButton* rb : buttons) {
        rb->setAutoExclusive(false);
        rb->setChecked(false);
        rb->setAutoExclusive(true);
    }
}

TEST(TextFormatGroups, EncodingChoiceIsWhatIsChecked) {
    QWidget parent;
    TEncodingGroup group(&parent);
    EXPECT_EQ(group.Choice(), ieNone) << "nothing is checked at first";
    EXPECT_FALSE(group.Encoding().has_value());

    const std::vector<std::pair<TTextImportEncoding, QRadioButton*>> cases = {
        {ieUTF16BE, group.rbUTF16BE}, {ieUTF8, group.rbUTF8}, {ieASCII, group.rbASCII},
        {ieUTF16LE, group.rbUTF16LE}, {ieANSI, group.rbANSI},
    };
    for (const auto& [choice, button] : cases) {
        group.SetChoice(choice);
        EXPECT_TRUE(button->isChecked()) << choice;
        EXPECT_EQ(group.Choice(), choice);
        ASSERT_TRUE(group.Encoding().has_value()) << choice;
        EXPECT_EQ(group.Encoding()->Name(), TextImportEncoding(choice)->Name());
    }
    group.SetChoice(ieNone);
    EXPECT_EQ(group.Choice(), ieNone);
    for (const auto& [choice, button] : cases)
        EXPECT_FALSE(button->isChecked()) << choice;
}

TEST(TextFormatGroups, DelimiterIsWhatIsChecked) {
    QWidget parent;
    TDelimiterGroup group(&parent);
    EXPECT_EQ(group.Delimiter(), QLatin1Char(','));
    const std::vector<std::pair<QRadioButton*, QChar>> cases = {
        {group.rbTab, QLatin1Char('\t')},
        {group.rbSemicolon, QLatin1Char(';')},
        {group.rbComma, QLatin1Char(',')},
    };
    for (const auto& [button, delimiter] : cases) {
        button->setChecked(true);
        EXPECT_EQ(group.Delimiter(), delimiter);
        group.SetDelimiter(QLatin1Char('|'));
        EXPECT_TRUE(group.rbOther->isChecked());
        EXPECT_EQ(group.Delimiter(), QLatin1Char('|'));
        group.SetDelimiter(delimiter);
        EXPECT_TRUE(button->isChecked());
    }
    group.rbOther->setChecked(true);
    group.edOther->clear();
    EXPECT_EQ(group.Delimiter(), QChar(0)) << "\"Other:\" left empty";
    UncheckAll({group.rbTab, group.rbSemicolon, group.rbComma, group.rbOther});
    EXPECT_EQ(group.Delimiter(), QChar(0)) << "nothing checked";
}

// The dialogs used to answer differently with nothing checked: the export assumed a comma and
// the locale's encoding. Now each reads "none", and Start waits for a choice.
TEST(TextFormatGroups, DialogsReadNothingCheckedAsNoChoice) {
    TScriptedPrompter prompter;
    TfrmTextImport import(prompter);
    UncheckAll({import.rbTab, import.rbSemicolon, import.rbComma, import.rbOther});
    UncheckAll({import.rbUTF16BE, import.rbUTF8, import.rbASCII, import.rbUTF16LE, import.rbANSI});
    EXPECT_EQ(import.Delimiter(), QChar(0));
    EXPECT_EQ(import.EncodingChoice(), ieNone);

    TfrmTextExport exportDialog(prompter);
    exportDialog.SetTextFileName(QStringLiteral("/tmp/out.csv"));
    UncheckAll(
        {exportDialog.rbTab, exportDialog.rbSemicolon, exportDialog.rbComma, exportDialog.rbOther});
    EXPECT_EQ(exportDialog.Delimiter(), QChar(0));
    UncheckAll({exportDialog.rbUTF16BE, exportDialog.rbUTF8, exportDialog.rbASCII,
                exportDialog.rbUTF16LE, exportDialog.rbANSI});
    EXPECT_FALSE(exportDialog.Encoding().has_value());
    exportDialog.UpdateActions();
    EXPECT_FALSE(exportDialog.btnStart->isEnabled());
}

} // namespace
