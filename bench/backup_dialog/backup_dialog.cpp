// The backup dialog for bench/run.sh: SRC is opened and copied into DST (removed first) by the
// dialog's Start click, with its progress bar, label and pump, in an offscreen window. The whole
// process is timed by bench/run.sh, as the shell's ".backup" on the other side.
//   backup_dialog SRC DST
#include "designers/widgets/FBackupDatabase.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "workbench/ScriptedPrompter.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 || !SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB)) {
        std::fprintf(stderr, "usage: bench_backup_dialog SRC DST\n");
        return 2;
    }
    QFile::remove(args[2]);
    TScriptedPrompter prompter;
    int result = 0;
    {
        TQNSQLiteDatabase db;
        db.SetFileName(args[1]);
        db.Open();
        TfrmBackupDatabase dialog(prompter);
        dialog.Database = &db;
        dialog.show();
        dialog.edFileName->setText(args[2]);
        dialog.btnStart->click();
        if (!QFileInfo::exists(args[2]) || !prompter.Calls().isEmpty()) {
            std::fprintf(stderr, "the backup did not complete\n");
            result = 1;
        }
        db.Close();
    }
    return result;
}
