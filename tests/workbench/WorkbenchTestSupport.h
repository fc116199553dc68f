#pragma once

// Helpers of the workbench tests: environment variables set for a scope and small files. The
// widget tests have theirs in workbench/widgets/WidgetTestSupport.h.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>

namespace workbenchtest {

// Sets an environment variable for the scope; the old value (or its absence) comes back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QString& value)
        : FName(name), FHad(qEnvironmentVariableIsSet(name)), FOld(qgetenv(name)) {
        qputenv(name, value.toLocal8Bit());
    }
    ~ScopedEnv() {
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* FName;
    bool FHad;
    QByteArray FOld;
};

inline void WriteFile(const QString& fileName, const QByteArray& bytes) {
    QFile file(fileName);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

inline QByteArray ReadFile(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace workbenchtest
