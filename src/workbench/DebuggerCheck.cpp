#include "workbench/DebuggerCheck.h"

#include <QFile>

qint64 TracerPidOf(const QByteArray& status) {
    for (const QByteArray& line : status.split('\n'))
        if (line.startsWith("TracerPid:"))
            return line.mid(int(qstrlen("TracerPid:"))).trimmed().toLongLong();
    return 0;
}

bool UnderDebugger() {
    QFile file(QStringLiteral("/proc/self/status"));
    return file.open(QIODevice::ReadOnly) && TracerPidOf(file.readAll()) != 0;
}
