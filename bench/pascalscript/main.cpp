// Compiles and runs one script file through the engine, printing what Writeln writes.
// Used by bench/cases/pascalscript_*.sh next to the same program in Lua.
#include "platform/pascalscript/PsScript.h"

#include <QFile>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s script.pas\n", argv[0]);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    PsScript script;
    script.script = QString::fromUtf8(file.readAll());
    script.onCompile = [](PsCompiler& c) {
        c.addFunction(QStringLiteral("procedure Writeln(s: string);"),
                      [](PsCall& k) { std::printf("%s\n", k.arg(0).str().toUtf8().constData()); });
    };
    if (!script.compile()) {
        for (int i = 0; i < script.compilerMessageCount(); ++i)
            std::fprintf(stderr, "%s\n", script.compilerMessage(i).toUtf8().constData());
        return 1;
    }
    if (!script.execute()) {
        std::fprintf(stderr, "%s at %d.%d\n", script.execErrorToString().toUtf8().constData(),
                     script.execErrorProcNo(), script.execErrorPosition());
        return 1;
    }
    return 0;
}
