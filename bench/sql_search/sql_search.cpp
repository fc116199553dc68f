// Search and replace in an SQL editor: "yes-to-all FILE SEARCH REPLACEMENT" loads the file into
// an editor, runs one replace answered "Yes to all" at its first match and writes the replaced
// text to stdout; "yes-to-all-regex" does the same with a regular expression. bench/run.sh times
// the whole process (as it times sed doing the same); the replace run's own time goes to stderr,
// for reference.

#include "../BenchSupport.h"
#include "platform/db/Exceptions.h"
#include "workbench/ScriptedPrompter.h"
#include "workbench/widgets/EditorBulkEdit.h"
#include "workbench/widgets/FConfirmReplaceDialog.h"
#include "workbench/widgets/QsciHeaders.h"
#include "workbench/widgets/USynSearch.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool regex = argc == 5 && std::strcmp(argv[1], "yes-to-all-regex") == 0;
    if (argc != 5 || (!regex && std::strcmp(argv[1], "yes-to-all") != 0)) {
        std::fprintf(stderr,
                     "usage: bench_sql_search yes-to-all[-regex] FILE SEARCH REPLACEMENT\n");
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) {
        return double(std::chrono::duration_cast<std::chrono::microseconds>(d).count()) / 1e3;
    };
    const auto loading = Clock::now();
    QsciScintilla editor;
    editor.setUtf8(true);
    // As the SQL page loads a script file.
    try {
        LoadEditorFile(&editor, QString::fromLocal8Bit(argv[2]));
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    const auto loaded = Clock::now();

    TScriptedPrompter prompter;
    TSynSearch search(prompter);
    search.gsSearchText = QString::fromLocal8Bit(argv[3]);
    search.gsReplaceText = QString::fromLocal8Bit(argv[4]);
    search.gbSearchCaseSensitive = true;
    search.gbSearchRegex = regex;
    int questions = 0;
    search.ExecDialog = [&questions](QDialog* dialog) {
        ++questions;
        return qobject_cast<TConfirmReplaceDialog*>(dialog) ? int(mrYesToAll) : int(mrCancel);
    };

    const auto start = Clock::now();
    search.DoSearchReplaceText(&editor, true, false);
    const auto replaced = Clock::now();
    // The editor's own bytes, written in place for a comparison with the baseline's output.
    const auto* bytes = reinterpret_cast<const char*>(
        editor.SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    const auto length = size_t(editor.SendScintilla(QsciScintillaBase::SCI_GETLENGTH));

    if (questions != 1) {
        std::fprintf(stderr, "asked %d times\n", questions);
        return 1;
    }
    std::fwrite(bytes, 1, length, stdout);
    std::fprintf(stderr, "file into the editor: %.1f ms; replace run: %.1f ms\n",
                 ms(loaded - loading), ms(replaced - start));
    return 0;
}
