// Compiles arbitrary text as a script and runs whatever compiles, under tight limits so an
// endless or greedy script ends with a run-time error instead of a hang.
// Run: build/fuzz/tests/fuzz/pascalscript/fuzz_pascalscript
// -dict=tests/fuzz/pascalscript/pascal.dict
//      -max_total_time=600 corpus/ tests/fuzz/pascalscript/corpus
#include "platform/pascalscript/PsScript.h"

#include <QString>

#include <cstddef>
#include <cstdint>

namespace {
struct Obj {
    QString name;
    PsValue event;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 20000)
        return 0;
    Obj obj;
    PsScript script;
    script.script = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    script.onCompImport = [](PsCompiler& c) {
        c.addType(QStringLiteral("TNotifyEvent"), QStringLiteral("procedure(Sender: TObject)"));
        PsClassInfo* cls = c.addClass(QStringLiteral("TThing"));
        c.addMethod(cls, QStringLiteral("constructor Create(AOwner: TObject)"));
        c.addMethod(cls, QStringLiteral("procedure Fire"));
        c.addMethod(cls, QStringLiteral("procedure Free"));
        c.addProperty(cls, QStringLiteral("Name"), QStringLiteral("string"),
                      PsPropAccess::ReadWrite);
        c.addProperty(cls, QStringLiteral("Items"), QStringLiteral("Variant"),
                      PsPropAccess::ReadWrite, QStringLiteral("Index: Integer"), true);
        c.addProperty(cls, QStringLiteral("OnEvent"), QStringLiteral("TNotifyEvent"),
                      PsPropAccess::ReadWrite);
        c.addProperty(cls, QStringLiteral("Unbound"), QStringLiteral("Integer"),
                      PsPropAccess::ReadWrite);
    };
    script.onCompile = [](PsCompiler& c) {
        c.addFunction(QStringLiteral("procedure Writeln(s: string);"), [](PsCall&) {});
        c.addFunction(QStringLiteral("procedure Write(s: string);"), [](PsCall&) {});
        c.addVariable(QStringLiteral("Self"), QStringLiteral("TThing"));
    };
    script.onExecImport = [&obj](PsExecutor& e) {
        PsLimits& l = e.limits();
        l.maxSteps = 200000;
        l.maxCallDepth = 200;
        l.maxArrayElements = 1 << 20;
        l.maxStringLength = 1 << 20;
        l.maxValueStack = 1 << 16;
        PsExecutor* ex = &e;
        e.bindMethod(QStringLiteral("TThing"), QStringLiteral("Create"),
                     [&obj](PsCall& k) { k.result = PsValue::object(&obj, k.selfClass); });
        e.bindMethod(QStringLiteral("TThing"), QStringLiteral("Free"), [](PsCall&) {});
        e.bindMethod(QStringLiteral("TThing"), QStringLiteral("Fire"), [ex](PsCall& k) {
            Obj* o = static_cast<Obj*>(k.self);
            if (o->event.kind == PsKind::Proc)
                ex->callProc(o->event, {PsValue::object(o, k.selfClass)});
        });
        e.bindPropertyRead(QStringLiteral("TThing"), QStringLiteral("Name"), [](PsCall& k) {
            k.result = PsValue::fromString(static_cast<Obj*>(k.self)->name);
        });
        e.bindPropertyWrite(QStringLiteral("TThing"), QStringLiteral("Name"),
                            [](PsCall& k) { static_cast<Obj*>(k.self)->name = k.arg(0).str(); });
        e.bindPropertyRead(QStringLiteral("TThing"), QStringLiteral("Items"),
                           [](PsCall& k) { k.result = k.arg(0); });
        e.bindPropertyWrite(QStringLiteral("TThing"), QStringLiteral("Items"), [](PsCall&) {});
        e.bindPropertyWrite(QStringLiteral("TThing"), QStringLiteral("OnEvent"),
                            [](PsCall& k) { static_cast<Obj*>(k.self)->event = k.arg(0); });
        e.setVariable(QStringLiteral("Self"),
                      PsValue::object(&obj, e.classIndex(QStringLiteral("TThing"))));
    };
    if (script.compile())
        script.execute();
    for (int i = 0; i < script.compilerMessageCount(); ++i)
        (void)script.compilerMessage(i);
    (void)script.execErrorToString();
    return 0;
}
