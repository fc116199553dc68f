// Typing at the end of a long script in an SQL editor: 100 characters, each followed by a
// paint and, with completion on, a completion request at the caret (the shortest auto-invoke
// delay asks after every key), then the wait for the last answer. "off" types the same
// without completion. The database's schema model is loaded before the clock starts. The
// elapsed nanoseconds go to $BENCH_ELAPSED_FILE.

#include "../BenchInput.h"
#include "../BenchSupport.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"
#include "workbench/UCodeComplete.h"
#include "workbench/widgets/QsciHeaders.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QKeyEvent>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

using bench::TypeChar;

// A copy of the editor's bytes, as the popup takes it.
QByteArray EditorBytes(QsciScintilla& editor) {
    const auto length = editor.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const auto* bytes = reinterpret_cast<const char*>(
        editor.SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    return QByteArray(bytes, qsizetype(length));
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 4 || (std::strcmp(argv[1], "on") != 0 && std::strcmp(argv[1], "off") != 0)) {
        std::fprintf(stderr, "usage: bench_completion on|off DATABASE SCRIPT\n");
        return 2;
    }
    const bool completion = std::strcmp(argv[1], "on") == 0;
    if (!SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB))
        return 1;
    TQNSQLiteDatabase db;
    db.SetFileName(QString::fromLocal8Bit(argv[2]));
    db.Open();
    TQNSQLiteMetadata metadata;
    metadata.SetDatabase(&db);
    metadata.Refresh();

    QFile script(QString::fromLocal8Bit(argv[3]));
    if (!script.open(QIODevice::ReadOnly))
        return 1;
    QsciScintilla editor;
    editor.resize(800, 600);
    editor.setUtf8(true);
    editor.setText(QString::fromUtf8(script.readAll()));
    editor.SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    QImage image(editor.size(), QImage::Format_RGB32);
    editor.render(&image);

    TCodeCompletion service;
    quint64 last = 0;
    quint64 answered = 0;
    int entries = 0;
    QObject::connect(&service, &TCodeCompletion::Proposal,
                     [&](quint64 id, const QString&, const TCompletionList& list) {
                         answered = id;
                         entries = list.Count();
                     });
    if (completion) // the names are taken once, as after the model's refresh
        service.Snapshot(&metadata);

    // 100 characters, the last one the dot after which the table's columns are offered.
    constexpr char typed[] =
        "\nselect name, value, id from t4321 where value > 10 and id < 5000 and "
        "name like 'a%' order by t4321.";
    static_assert(sizeof(typed) == 101);
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i) {
        TypeChar(editor, typed[i]);
        if (completion) {
            const QByteArray bytes = EditorBytes(editor);
            const qsizetype caret =
                qsizetype(editor.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS));
            last = service.Request(bytes, caret, QString(), &metadata);
        }
        QCoreApplication::processEvents();
        editor.render(&image);
    }
    while (completion && answered != last)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const auto elapsed = std::chrono::steady_clock::now() - begin;

    // "*" and the three columns of the table.
    if (completion && entries != 4) {
        std::fprintf(stderr, "unexpected completion entries: %d\n", entries);
        return 1;
    }
    const qint64 ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
    bench::WriteElapsedFile(ns);
    std::printf("%lld %d\n", static_cast<long long>(ns), entries);
    return 0;
}
