// The automatic extensions dialog: rows from the lists, libraries picked and their entry points
// proposed or asked for, the button rules, the ellipsis buttons, and the lists back after OK.

#include "ExtensionTestSupport.h"

#include "designers/widgets/FAutoExtensions.h"
#include "workbench/ScriptedPrompter.h"
#include "workbench/WorkbenchTestSupport.h"
#include "workbench/widgets/WidgetTestSupport.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <memory>

using dbtoolstest::DatabaseToolsTest;
using dbtoolstest::EntrylessExtension;
using dbtoolstest::FailingExtension;
using dbtoolstest::InspectExtension;
using Kind = TScriptedPrompter::TKind;

namespace {

// Each test gets a fresh dialog over the scripted prompter. Every file pick or entry point
// question is answered from answers the test queued beforehand, in the order they were queued.
class AutoExtensionsDialog : public DatabaseToolsTest {
protected:
    void SetUp() override {
        DatabaseToolsTest::SetUp();
        dialog = std::make_unique<TfrmAutoExtensions>(prompter);
    }
    // The lists are set before show so the dialog builds its rows from them. The starting folder
    // is the test's temp folder, so a later check can tell whether adding a file moved it.
    void Open(const QStringList& files = {}, const QStringList& entries = {}) {
        dialog->FFileNames = files;
        dialog->FEntryPoints = entries;
        dialog->FLastExtensionDirectory = temp.path();
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }
    // Each row is written as "file|entry point", so the whole grid compares as one list and an
    // empty entry point shows as a trailing bar.
    QStringList Rows() const {
        QStringList rows;
        for (int row = 0; row < dialog->RowCount(); ++row)
            rows << dialog->FileNameAt(row) + "|" + dialog->EntryPointAt(row);
        return rows;
    }
    // The answer is queued before the click because the Add button asks the prompter at once.
    void Add(const QString& file) {
        prompter.AnswerOpenFile(file);
        dialog->btnAdd->click();
    }
    // A cell's ellipsis button sits at its right edge, so the click lands three pixels inside that
    // edge at the cell's middle height.
    QPoint EllipsisOf(int row, int column) const {
        const QRect cell =
            dialog->grdExtensions->visualRect(dialog->grdExtensions->model()->index(row, column));
        return QPoint(cell.right() - 3, cell.center().y());
    }

    workbenchtest::ScopedMainForm mainForm;
    TScriptedPrompter prompter;
    std::unique_ptr<TfrmAutoExtensions> dialog;
};

TEST_F(AutoExtensionsDialog, AddedLibrariesGetTheEntryPointTheyExport) {
    Open();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Auto Extensions"));
    EXPECT_TRUE(dialog->btnAdd->isEnabled());
    EXPECT_FALSE(dialog->btnDelete->isEnabled());
    EXPECT_TRUE(dialog->btnOK->isEnabled());
    Add(InspectExtension);
    Add(FailingExtension);
    // The standard entry point, then the one SQLite derives from the file name: no prompt.
    EXPECT_EQ(Rows(), (QStringList{InspectExtension + "|sqlite3_extension_init",
                                   FailingExtension + "|sqlite3_tavrelfailingextension_init"}));
    // Two calls, both file picks: neither library needed the entry point question.
    ASSERT_EQ(prompter.Calls().size(), 2);
    const auto& pick = prompter.Calls().first();
    EXPECT_EQ(pick.Kind, Kind::OpenFile);
    EXPECT_EQ(pick.Caption, QStringLiteral("Select SQLite extension dll"));
    // The starting folder follows the last library added.
    EXPECT_EQ(dialog->FLastExtensionDirectory, QFileInfo(FailingExtension).absolutePath());
    EXPECT_TRUE(dialog->btnOK->isEnabled());

    // Only OK writes the rows back into the two lists, paired by index.
    dialog->btnOK->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->FFileNames, (QStringList{InspectExtension, FailingExtension}));
    EXPECT_EQ(dialog->FEntryPoints,
              (QStringList{QStringLiteral("sqlite3_extension_init"),
                           QStringLiteral("sqlite3_tavrelfailingextension_init")}));
}

TEST_F(AutoExtensionsDialog, TheFileDialogOffersSharedLibraries) {
    const TFileDialogOptions options =
        ExtensionFileDialogOptions(QStringLiteral("Title"), temp.path(), QStringLiteral("x.so"));
    EXPECT_EQ(options.Filter, QStringLiteral("SQLite extensions (*.so);;Any File (*)"));
    EXPECT_EQ(options.DefaultSuffix, QStringLiteral("so"));
    EXPECT_EQ(options.Directory, temp.path());
    EXPECT_EQ(options.FileName, QStringLiteral("x.so"));
    EXPECT_EQ(ProposedEntryPoint(InspectExtension), QStringLiteral("sqlite3_extension_init"));
    EXPECT_EQ(ProposedEntryPoint(FailingExtension),
              QStringLiteral("sqlite3_tavrelfailingextension_init"));
    // An empty proposal is what makes Add ask for the entry point instead.
    EXPECT_EQ(ProposedEntryPoint(EntrylessExtension), QString());
}

TEST_F(AutoExtensionsDialog, AnUnansweredEntryPointBlocksOKUntilGivenOrDeleted) {
    Open();
    prompter.AnswerOpenFile(EntrylessExtension);
    // No answer stands for the question being cancelled. The row is kept, with an empty entry
    // point.
    prompter.AnswerText(std::nullopt);
    dialog->btnAdd->click();
    const auto& ask = prompter.Calls().last();
    EXPECT_EQ(ask.Kind, Kind::Text);
    EXPECT_EQ(ask.Caption, QStringLiteral("Entry point"));
    EXPECT_EQ(ask.Text, QStringLiteral("Select entry point"));
    EXPECT_EQ(Rows(), QStringList{EntrylessExtension + "|"});
    EXPECT_FALSE(dialog->btnOK->isEnabled());

    // The entry point's ellipsis button asks again, starting at the current value.
    dialog->grdExtensions->selectRow(0);
    prompter.AnswerText(QStringLiteral("entryless_answer"));
    QTest::mouseClick(dialog->grdExtensions->viewport(), Qt::LeftButton, {}, EllipsisOf(0, 1));
    EXPECT_EQ(Rows(), QStringList{EntrylessExtension + "|entryless_answer"});
    EXPECT_TRUE(dialog->btnOK->isEnabled());

    // Without an answer again, then deleted: OK is back.
    dialog->grdExtensions->item(0, 1)->setText(QString());
    EXPECT_FALSE(dialog->btnOK->isEnabled());
    dialog->grdExtensions->selectRow(0);
    dialog->btnDelete->click();
    EXPECT_TRUE(Rows().isEmpty());
    EXPECT_TRUE(dialog->btnOK->isEnabled());
    // Every queued answer was consumed, so no question was skipped.
    EXPECT_EQ(prompter.Unanswered(), 0);
}

TEST_F(AutoExtensionsDialog, RowsComeFromTheListsAndDeleteNeedsExactlyOneRow) {
    Open({QStringLiteral("/a/one.so"), QStringLiteral("/a/two.so"), QStringLiteral("/a/three.so")},
         {QStringLiteral("init_one"), QStringLiteral("init_two"), QStringLiteral("init_three")});
    EXPECT_EQ(Rows(),
              (QStringList{"/a/one.so|init_one", "/a/two.so|init_two", "/a/three.so|init_three"}));
    EXPECT_FALSE(dialog->btnDelete->isEnabled());
    dialog->grdExtensions->selectRow(0);
    dialog->grdExtensions->selectionModel()->select(dialog->grdExtensions->model()->index(1, 0),
                                                    QItemSelectionModel::Select |
                                                        QItemSelectionModel::Rows);
    // Delete works on exactly one selected row; with two rows selected it is off.
    EXPECT_FALSE(dialog->btnDelete->isEnabled());
    // The ellipsis buttons do nothing with two rows selected.
    dialog->FileEllipsisClick(0);
    dialog->EntryPointEllipsisClick(0);
    EXPECT_TRUE(prompter.Calls().isEmpty());

    dialog->grdExtensions->selectRow(1);
    EXPECT_TRUE(dialog->btnDelete->isEnabled());
    dialog->btnDelete->click();
    EXPECT_EQ(Rows(), (QStringList{"/a/one.so|init_one", "/a/three.so|init_three"}));

    // Cancel: the lists stay as the caller gave them.
    dialog->btnCancel->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    // Three, not two: the deleted row never reaches the lists because only OK writes them.
    EXPECT_EQ(dialog->FFileNames.size(), 3);
}

TEST_F(AutoExtensionsDialog, TheFileEllipsisPicksAnotherLibraryForTheRow) {
    Open({InspectExtension}, {QStringLiteral("sqlite3_extension_init")});
    dialog->grdExtensions->selectRow(0);
    prompter.AnswerOpenFile(FailingExtension);
    QTest::mouseClick(dialog->grdExtensions->viewport(), Qt::LeftButton, {}, EllipsisOf(0, 0));
    ASSERT_EQ(prompter.Calls().size(), 1);
    // The dialog starts at the row's file.
    EXPECT_EQ(prompter.Calls().first().Kind, Kind::OpenFile);
    // The entry point stays as it was; picking another file through the ellipsis proposes nothing
    // new.
    EXPECT_EQ(Rows(), QStringList{FailingExtension + "|sqlite3_extension_init"});
}

TEST_F(AutoExtensionsDialog, AFileThatDoesNotExistIsRefused) {
    Open();
    const QString missing = temp.file(QStringLiteral("missing.so"));
    Add(missing);
    // The refusal goes through the error reporter. The starting folder keeps its value because the
    // file was never taken.
    EXPECT_EQ(Errors, QStringList{QStringLiteral("Could not open file: %1.").arg(missing)});
    EXPECT_TRUE(Rows().isEmpty());
    EXPECT_EQ(dialog->FLastExtensionDirectory, temp.path());
    // Cancelling the file dialog adds nothing either.
    Add(QString());
    EXPECT_TRUE(Rows().isEmpty());
}

} // namespace
