#include "PsTestRunner.h"

PsRunResult psRun(const QString& source, const std::function<void(PsCompiler&)>& extra,
                  const std::function<void(PsExecutor&)>& bind,
                  const std::function<void(PsLimits&)>& limits) {
    PsRunResult r;
    PsScript script;
    script.script = source;
    QString* out = &r.output;
    script.onCompile = [&](PsCompiler& c) {
        c.addFunction(QStringLiteral("procedure Writeln(s: string);"),
                      [out](PsCall& k) { *out += k.arg(0).str() + QLatin1Char('\n'); });
        c.addFunction(QStringLiteral("procedure Write(s: string);"),
                      [out](PsCall& k) { *out += k.arg(0).str(); });
        if (extra)
            extra(c);
    };
    script.onExecImport = [&](PsExecutor& e) {
        if (limits)
            limits(e.limits());
        if (bind)
            bind(e);
    };
    r.compiled = script.compile();
    for (int i = 0; i < script.compilerMessageCount(); ++i)
        r.messages << script.compilerMessage(i);
    if (!r.compiled)
        return r;
    r.ran = script.execute();
    if (!r.ran) {
        r.errorText = script.execErrorToString();
        r.error = r.errorText + QStringLiteral(" at ") + QString::number(script.execErrorProcNo()) +
                  QLatin1Char('.') + QString::number(script.execErrorPosition());
        r.errorLine = script.executor()->errorSourcePos().line;
    }
    return r;
}
