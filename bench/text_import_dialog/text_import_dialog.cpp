// The text import dialog for bench/run.sh: a CSV file with a header row into a new table with
// the field types detected from the values, once through the dialog and once through the
// import engine alone, in the same kind of process (offscreen widgets).
//   dialog CSV DB   the dialog guesses from the file, then Start is clicked
//   engine CSV DB   ImportTextFile with the choices the dialog makes
// Only the import is timed (the dialog's Start click, the engine's call); the time goes to
// $BENCH_ELAPSED_FILE. The processor time of the same span is printed beside it, and for the
// dialog also that from the file's choice (its guesses) to the import done, the span a user's
// import takes in another program from the file chosen in its open dialog.
#include "../BenchSupport.h"
#include "exchange/ImportTextFile.h"
#include "exchange/widgets/FTextImport.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "workbench/ScriptedPrompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cstdio>

namespace {

void OpenNewDatabase(TQNSQLiteDatabase& db, const QString& fileName) {
    QFile::remove(fileName);
    QFile empty(fileName);
    if (!empty.open(QIODevice::WriteOnly))
        throw Exception(empty.errorString());
    empty.close();
    db.SetFileName(fileName);
    db.Open();
}

qint64 ThroughTheDialog(TQNSQLiteDatabase& db, const QString& csv) {
    TScriptedPrompter prompter;
    TfrmTextImport dialog(prompter);
    dialog.SetDatabase(&db);
    dialog.show();
    const qint64 chosen = bench::CpuNs();
    dialog.SetTextFileName(csv);
    if (!dialog.rbNewTable->isChecked() || !dialog.cbFieldNames->isChecked() ||
        !dialog.cbAutoDetect->isChecked() || !dialog.btnStart->isEnabled())
        throw Exception(QStringLiteral("The dialog guessed otherwise than the engine runs."));
    QElapsedTimer timer;
    timer.start();
    const qint64 started = bench::CpuNs();
    dialog.btnStart->click();
    const qint64 elapsed = timer.nsecsElapsed();
    const qint64 done = bench::CpuNs();
    std::fprintf(stderr, "cpu: Start click %.0f ms, file chosen to import done %.0f ms\n",
                 double(done - started) / 1e6, double(done - chosen) / 1e6);
    if (dialog.ImportedTable().IsEmpty())
        throw Exception(dialog.mmoLog->toPlainText());
    std::fprintf(stderr, "%s\n", qPrintable(dialog.mmoLog->toPlainText()));
    return elapsed;
}

qint64 ThroughTheEngine(TQNSQLiteDatabase& db, const QString& csv) {
    TTextImportOptions options;
    options.FileName = csv;
    options.Encoding = *TextImportEncoding(ieASCII);
    options.Table = TObjectName(QStringLiteral("main"), TableNameOfFile(csv));
    options.NewTable = true;
    options.AutoDetect = true;
    options.FieldNamesOnFirstRow = true;
    TTextImportResult result;
    QElapsedTimer timer;
    timer.start();
    const qint64 started = bench::CpuNs();
    ImportTextFile(db, options, result);
    const qint64 elapsed = timer.nsecsElapsed();
    std::fprintf(stderr, "cpu: import %.0f ms\n", double(bench::CpuNs() - started) / 1e6);
    std::fprintf(stderr, "%s\n", qPrintable(result.Log.join(QLatin1Char('\n'))));
    return elapsed;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 || !SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB)) {
        std::fprintf(stderr, "usage: bench_text_import_dialog dialog|engine CSV DB\n");
        return 2;
    }
    try {
        TQNSQLiteDatabase db;
        OpenNewDatabase(db, args[3]);
        const qint64 elapsed = args[1] == QLatin1String("dialog") ? ThroughTheDialog(db, args[2])
                                                                  : ThroughTheEngine(db, args[2]);
        bench::ReportElapsed(elapsed);
        db.Close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
