// Compiles and runs a script with Write/Writeln collecting output, for the table tests.
#pragma once

#include "platform/pascalscript/PsScript.h"

#include <QString>
#include <QStringList>

struct PsRunResult {
    bool compiled = false;
    bool ran = false;
    QString output;
    QStringList messages; // "[Error] (1:2): ..."
    QString error;        // run-time error text + " at " + proc + "." + pos
    QString errorText;    // run-time error text alone
    int errorLine = 0;
};

// extra: more registrations before compiling (classes, functions); bind: run-time bindings.
PsRunResult psRun(const QString& source, const std::function<void(PsCompiler&)>& extra = {},
                  const std::function<void(PsExecutor&)>& bind = {},
                  const std::function<void(PsLimits&)>& limits = {});
