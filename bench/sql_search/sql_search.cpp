// Search and replace in an SQL editor: "yes-to-all FILE SEARCH REPLACEMENT" loads the file into
// an editor, then times one replace run answered "Yes to all" at its first match (loading and
// writing the text are not timed). The elapsed nanoseconds go to $BENCH_ELAPSED_FILE; the
// replaced text goes to stdout.

#include "../BenchSupport.h"
#include "workbench/ScriptedPrompter.h"
#include "workbench/widgets/FConfirmReplaceDialog.h"
#include "workbench/widgets/QsciHeaders.h"
#include "workbench/widgets/USynSearch.h"

#include <QApplication>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 5 || std::strcmp(argv[1], "yes-to-all") != 0) {
        std::fprintf(stderr, "usage: bench_sql_search yes-to-all FILE SEARCH REPLACEMENT\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    QsciScintilla editor;
    editor.setUtf8(true);
    editor.setText(QString::fromUtf8(file.readAll()));

    TScriptedPrompter prompter;
    TSynSearch search(prompter);
    search.gsSearchText = QString::fromLocal8Bit(argv[3]);
    search.gsReplaceText = QString::fromLocal8Bit(argv[4]);
    search.gbSearchCaseSensitive = true;
    int questions = 0;
    search.ExecDialog = [&questions](QDialog* dialog) {
        ++questions;
        return qobject_cast<TConfirmReplaceDialog*>(dialog) ? int(mrYesToAll) : int(mrCancel);
    };

    const auto start = std::chrono::steady_clock::now();
    search.DoSearchReplaceText(&editor, true, false);
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
    // The editor's own bytes, written for a comparison with the baseline's output.
    const auto* bytes = reinterpret_cast<const char*>(
        editor.SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    const QByteArray result(bytes, editor.SendScintilla(QsciScintillaBase::SCI_GETLENGTH));

    if (questions != 1) {
        std::fprintf(stderr, "asked %d times\n", questions);
        return 1;
    }
    std::fwrite(result.constData(), 1, size_t(result.size()), stdout);
    bench::WriteElapsedFile(qint64(elapsed));
    return 0;
}
