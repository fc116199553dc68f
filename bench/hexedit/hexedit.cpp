// The hex editor with a value of a given size in memory: "paint" times giving it the value
// and its first paint, "type" times 100 hex digits typed in insert mode at offset 0, each
// followed by a paint. The elapsed nanoseconds go to $BENCH_ELAPSED_FILE (the value itself
// is made before the clock starts).

#include "../BenchSupport.h"
#include "platform/widgets/HexEditor.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QKeyEvent>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

void Paint(THexEditor& editor, QImage& image) {
    editor.render(&image);
}

void TypeDigit(THexEditor& editor, char digit) {
    const QString text(QLatin1Char{digit});
    QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + (digit - '0'), Qt::NoModifier, text);
    QApplication::sendEvent(&editor, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_0 + (digit - '0'), Qt::NoModifier, text);
    QApplication::sendEvent(&editor, &release);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 3 || (std::strcmp(argv[1], "paint") != 0 && std::strcmp(argv[1], "type") != 0)) {
        std::fprintf(stderr, "usage: bench_hexedit paint|type BYTES\n");
        return 2;
    }
    const bool typing = std::strcmp(argv[1], "type") == 0;
    const qsizetype size = QByteArray(argv[2]).toLongLong();
    QByteArray value(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        value[i] = char(i * 31 + 7);

    THexEditor editor;
    editor.resize(editor.sizeHint().width(), 600);
    QImage image(editor.size(), QImage::Format_RGB32);
    {
        // The process's first text drawing loads the fonts; that is not the editor's work.
        THexEditor warmUp;
        warmUp.resize(editor.size());
        warmUp.SetData(QByteArray(16, 'w'));
        Paint(warmUp, image);
    }

    const auto start = std::chrono::steady_clock::now();
    if (!typing) {
        editor.SetData(value);
        Paint(editor, image);
    }
    auto begin = start;
    if (typing) {
        editor.SetData(value);
        Paint(editor, image);
        editor.SetInsertMode(true);
        editor.SetSelection(0, 0);
        begin = std::chrono::steady_clock::now();
        for (int i = 0; i < 100; ++i) {
            TypeDigit(editor, char('0' + i % 10));
            Paint(editor, image);
        }
    }
    const auto elapsed = std::chrono::steady_clock::now() - begin;
    if (editor.DataSize() != size + (typing ? 50 : 0)) {
        std::fprintf(stderr, "unexpected size %lld\n", static_cast<long long>(editor.DataSize()));
        return 1;
    }
    const qint64 ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
    bench::WriteElapsedFile(ns);
    std::printf("%lld\n", static_cast<long long>(ns));
    return 0;
}
