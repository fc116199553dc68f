// Compiles script text into a PsProgram. Host declarations (routines by header text,
// classes, types, constants, variables) are registered before compiling; the run-time side of
// classes is bound later on the executor.
#pragma once

#include "platform/pascalscript/PsTypes.h"

#include <QList>

struct PsMessage {
    enum Kind { Error, Warning, Hint };
    Kind kind = Error;
    int line = 0;
    int col = 0;
    QString text;
    // "[Error] (12:5): Unknown identifier 'X'"
    QString toString() const;
};

struct PsRegistry;

class PsCompiler {
public:
    PsCompiler();
    ~PsCompiler();
    PsCompiler(const PsCompiler&) = delete;
    PsCompiler& operator=(const PsCompiler&) = delete;

    // A routine declared by its header ("function FileExists(const FileName: string): Boolean;")
    // and the host callable behind it. Routines of the same name but different parameters
    // are overloads.
    bool addFunction(const QString& header, PsNativeFn fn);
    // "TDateTime", "Double"; "TMode", "(mdRead, mdWrite)"; "TPoint", "record X, Y: Integer; end"
    bool addType(const QString& name, const QString& definition);
    bool addConstant(const QString& name, const QString& typeName, const PsValue& value);
    // A variable the host binds by name before each run (PsExecutor::setVariable).
    bool addVariable(const QString& name, const QString& typeName);

    // A host class; registering an existing name gives it the new ancestor instead of a second
    // declaration. An empty ancestor means TObject.
    PsClassInfo* addClass(const QString& name, const QString& ancestor = {});
    PsClassInfo* findClass(const QString& name) const;
    // "procedure Execute(SQL: string)", "function FieldByName(Value: string): TField",
    // "constructor Create(AOwner: TComponent)".
    bool addMethod(PsClassInfo* cls, const QString& header);
    // indexParams as in a parameter list ("Index: Integer"); a default property is reached by
    // indexing the object itself.
    bool addProperty(PsClassInfo* cls, const QString& name, const QString& typeName,
                     PsPropAccess access, const QString& indexParams = {}, bool isDefault = false);
    int classIndex(const QString& name) const;

    // Why the last registration failed.
    QString lastError() const { return lastError_; }

    bool compile(const QString& source);
    const QList<PsMessage>& messages() const { return messages_; }
    std::shared_ptr<const PsProgram> program() const { return program_; }

private:
    friend class PsParser;
    std::shared_ptr<PsRegistry> reg_;
    QList<PsMessage> messages_;
    std::shared_ptr<PsProgram> program_;
    QString lastError_;
};

// The System routines every script can call (Length, Copy, IntToStr, ...).
void psRegisterSystem(PsCompiler& compiler);
