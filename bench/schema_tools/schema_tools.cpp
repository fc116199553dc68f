// The schema tools for bench/run.sh.
//   random DB TABLE COUNT   inserts COUNT random rows into TABLE as the dialog's run does
//   compare DB1 DB2         opens both, shows the compare window over them until it painted
//   report DB               loads the model, then times the schema report alone
#include "../BenchSupport.h"
#include "platform/db/Exceptions.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"
#include "schematools/URandomData.h"
#include "schematools/USchemaReport.h"
#include "schematools/widgets/FDDLDiff.h"
#include "schematools/widgets/FSchema.h"
#include "workbench/UGlobalData.h"
#include "workbench/UTools.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTableView>

#include <cstdio>
#include <memory>

namespace {

void Open(TMetaList& list, const QString& fileName, const QString& alias) {
    auto database = std::make_unique<TQNSQLiteDatabase>();
    database->SetFileName(fileName);
    database->SetAliasName(alias);
    database->Open();
    auto metadata = std::make_unique<TQNSQLiteMetadata>();
    metadata->SetDatabase(database.get());
    metadata->Refresh();
    list.AddDatabase(std::move(database), std::move(metadata));
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        if (!SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB))
            throw Exception(QStringLiteral("The built-in engine did not load."));
        if (args.size() == 5 && args[1] == QLatin1String("random")) {
            TQNSQLiteDatabase db;
            db.SetFileName(args[2]);
            db.Open();
            TRandomDataGenerator generator(db, TObjectName::FromText(args[3]), 1);
            const qint64 count = args[4].toLongLong();
            const TRandomDataResult result =
                generator.Run(count, [](qint64, qint64) { return true; });
            std::fprintf(stderr, "inserted %lld, failed %lld %s\n", result.Inserted,
                         result.Failures, qPrintable(result.StopError));
            db.Close();
            return result.Inserted == count ? 0 : 1;
        }
        if (args.size() == 4 && args[1] == QLatin1String("compare")) {
            QElapsedTimer stages;
            stages.start();
            TMetaList list;
            Open(list, args[2], QStringLiteral("first"));
            Open(list, args[3], QStringLiteral("second"));
            std::fprintf(stderr, "models %lld ms\n", stages.restart());
            if (qEnvironmentVariableIsSet("BENCH_STAGES")) {
                // The parts on their own (the run then does them again).
                const QString ddl = GetDDL(*static_cast<TQNSQLiteDatabase*>(list.GetDatabase(0)),
                                           *static_cast<TQNSQLiteMetadata*>(list.GetMetadata(0)));
                std::fprintf(stderr, "one DDL %lld ms\n", stages.restart());
                const QStringList lines = SplitDDLLines(ddl);
                const std::vector<TDiffRecord> self = CompareLines(lines, lines);
                std::fprintf(stderr, "one diff %lld ms\n", stages.restart());
            }
            TfrmDDLDiff window;
            window.FMetaList = &list;
            window.FLeftDB = QStringLiteral("first");
            window.FRightDB = QStringLiteral("second");
            window.show();
            window.grdRight->viewport()->repaint();
            QApplication::processEvents();
            std::fprintf(stderr, "window %lld ms\n", stages.restart());
            const TDiffCounts counts = CountDiff(window.Model().Records());
            std::fprintf(stderr, "%d matches, %d modified, %d added, %d deleted\n", counts.Matches,
                         counts.Modified, counts.Added, counts.Deleted);
            return counts.Matches > 0 ? 0 : 1;
        }
        if (args.size() == 3 && args[1] == QLatin1String("report")) {
            TMetaList list;
            Open(list, args[2], QStringLiteral("db"));
            TfrmSchema frame;
            frame.resize(800, 600);
            frame.show();
            QElapsedTimer timer;
            timer.start();
            if (qEnvironmentVariableIsSet("BENCH_STAGES")) {
                const std::vector<TReportLine> lines = BuildSchemaReport(list.GetMetadata(0));
                std::fprintf(stderr, "report lines %zu: %lld ms\n", lines.size(), timer.restart());
            }
            frame.RefreshSchema(list.GetMetadata(0));
            frame.mmoReport->viewport()->repaint();
            bench::ReportElapsed(timer.nsecsElapsed());
            return frame.mmoReport->document()->blockCount() > 1 ? 0 : 1;
        }
        std::fprintf(stderr, "usage: bench_schema_tools random DB TABLE COUNT | compare DB1 DB2 "
                             "| report DB\n");
        return 2;
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
