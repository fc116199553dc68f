// Rows of a table's grid through the clipboard, as the Data page's copy and paste commands do
// them, timed in-process from opening the file to the last row written:
//
//   bench_clipboard copy FILE TABLE OUT   every row of TABLE shown in a grid, all selected and
//                                         copied (tab-separated text and CSV); the CSV the
//                                         clipboard then holds is written to OUT for checking
//   bench_clipboard paste FILE TABLE CSV  the CSV file put on the clipboard first (not timed),
//                                         then pasted into TABLE's grid with every column
//                                         mapped by the field-mapping dialog's own pairing
//
// The nanoseconds go to $BENCH_ELAPSED_FILE (when set) and to standard error.
#include "../BenchSupport.h"
#include "app/MainActionRules.h"
#include "app/areas/ClipboardCommands.h"
#include "app/areas/GridRows.h"
#include "designers/widgets/UClipTools.h"
#include "platform/db/DataSource.h"
#include "platform/db/Exceptions.h"
#include "platform/db/Fields.h"
#include "quenta/core/QNDataSet.h"
#include "quenta/core/QNTable.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "workbench/widgets/FFieldMapping.h"
#include "workbench/widgets/UKestraneDBGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// A grid over the table as the Data page shows it.
struct TTableGrid {
    TTableGrid(TQNSQLiteDatabase& db, const QString& table) : DataSet(db.OpenTable(table)) {
        DataSet->Open();
        Source.SetDataSet(DataSet.get());
        Grid.SetDataSource(&Source);
    }
    std::unique_ptr<TDataSet> DataSet;
    TDataSource Source;
    TKestraneDBGrid Grid;
};

void Open(TQNSQLiteDatabase& db, const QString& file) {
    db.SetFileName(file);
    db.Open();
}

int Copy(const QString& file, const QString& table, const QString& out) {
    QElapsedTimer timer;
    timer.start();
    TQNSQLiteDatabase db;
    Open(db, file);
    {
        TTableGrid view(db, table);
        view.Grid.SelectAll();
        CopyGridSelection(&view.Grid);
    }
    db.Close();
    const qint64 elapsed = timer.nsecsElapsed();
    QByteArray csv;
    if (!ClipboardGetBytes(QLatin1String(CsvMimeType), csv))
        return 1;
    QFile output(out);
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    output.write(csv);
    bench::ReportElapsed(elapsed);
    return 0;
}

int Paste(const QString& file, const QString& table, const QString& csvFile) {
    QFile input(csvFile);
    if (!input.open(QIODevice::ReadOnly))
        return 1;
    ClipboardSetBytes(QLatin1String(CsvMimeType), input.readAll());
    // The mapping dialog pairs the columns by name; OK as soon as it shows.
    QTimer accept;
    QObject::connect(&accept, &QTimer::timeout, [] {
        if (auto* dialog = dynamic_cast<TfrmFieldMapping*>(QApplication::activeModalWidget()))
            dialog->btnOK->click();
    });
    accept.start(0);
    QElapsedTimer timer;
    timer.start();
    TQNSQLiteDatabase db;
    Open(db, file);
    bool pasted = false;
    {
        TTableGrid view(db, table);
        pasted = PasteData(&view.Grid, nullptr);
    }
    db.Close();
    const qint64 elapsed = timer.nsecsElapsed();
    if (!pasted)
        return 1;
    bench::ReportElapsed(elapsed);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5 ||
        (args[1] != QLatin1String("copy") && args[1] != QLatin1String("paste"))) {
        std::fprintf(stderr, "usage: bench_clipboard copy|paste FILE TABLE FILE\n");
        return 2;
    }
    try {
        if (!SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB))
            throw Exception(QStringLiteral("The built-in engine did not load."));
        RegisterCoreFieldClasses();
        return args[1] == QLatin1String("copy") ? Copy(args[2], args[3], args[4])
                                                : Paste(args[2], args[3], args[4]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
