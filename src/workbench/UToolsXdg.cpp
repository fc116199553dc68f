// The parts of UTools that ask the system: extension libraries and the file types registered
// to the program.

#include "workbench/UTools.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>
#include <QXmlStreamReader>

#include <dlfcn.h>

bool CheckExtension(const QString& fileName, const QString& entryPoint) {
    const QFileInfo info(fileName);
    if (fileName.isEmpty() || entryPoint.isEmpty() || !info.isFile())
        return false;
    // The absolute path: a bare name would make the loader search its library folders.
    void* library =
        dlopen(QFile::encodeName(info.absoluteFilePath()).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return false;
    const bool found = dlsym(library, entryPoint.toUtf8().constData()) != nullptr;
    dlclose(library);
    return found;
}

namespace {

// One key of one group of a desktop-entry style file (desktop files, mimeapps.list), with the
// value's escapes (\s \n \t \r \\) resolved. Empty when the file, group or key is missing.
QString ReadEntry(const QString& fileName, const QString& group, const QString& key) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    const QString header = QLatin1Char('[') + group + QLatin1Char(']');
    bool inGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == header;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inGroup || eq < 0 || line.left(eq).trimmed() != key)
            continue;
        const QString raw = line.mid(eq + 1).trimmed();
        QString value;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw[i] != u'\\' || i + 1 >= raw.size()) {
                value += raw[i];
                continue;
            }
            const QChar c = raw[++i];
            value += c == u's'   ? QChar(u' ')
                     : c == u'n' ? QChar(u'\n')
                     : c == u't' ? QChar(u'\t')
                     : c == u'r' ? QChar(u'\r')
                                 : c;
        }
        return value;
    }
    return QString();
}

// The arguments of an Exec value: separated by blanks; a double-quoted argument may hold
// blanks, and inside it a backslash escapes the next character.
QStringList ExecArguments(const QString& exec) {
    QStringList arguments;
    QString current;
    bool inQuotes = false;
    bool started = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (inQuotes) {
            if (c == u'\\' && i + 1 < exec.size())
                current += exec[++i];
            else if (c == u'"')
                inQuotes = false;
            else
                current += c;
        } else if (c == u' ' || c == u'\t') {
            if (started)
                arguments << current;
            current.clear();
            started = false;
        } else if (c == u'"') {
            inQuotes = started = true;
        } else {
            current += c;
            started = true;
        }
    }
    if (started)
        arguments << current;
    return arguments;
}

bool SameFile(const QString& a, const QString& b) {
    if (a == b)
        return true;
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

// Whether the desktop file opens a file with exactly this executable.
bool RunsExecutable(const QString& desktopFile, const QString& executablePath) {
    const QStringList arguments = ExecArguments(
        ReadEntry(desktopFile, QStringLiteral("Desktop Entry"), QStringLiteral("Exec")));
    static const QStringList fileCodes = {QStringLiteral("%f"), QStringLiteral("%F"),
                                          QStringLiteral("%u"), QStringLiteral("%U")};
    return arguments.size() == 2 && SameFile(arguments[0], executablePath) &&
           fileCodes.contains(arguments[1]);
}

// The desktop file that is the default application of the MIME type: the first listed one
// that exists, from the first mimeapps.list (user's first) that names one.
QString DefaultDesktopFile(const QString& mimeType) {
    QStringList lists;
    for (const QString& folder :
         QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        lists << folder + QStringLiteral("/mimeapps.list");
    for (const QString& folder :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        lists << folder + QStringLiteral("/applications/mimeapps.list");
    for (const QString& list : std::as_const(lists)) {
        const QString ids = ReadEntry(list, QStringLiteral("Default Applications"), mimeType);
        for (const QString& id : ids.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString file =
                QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                       QStringLiteral("applications/") + id.trimmed());
            if (!file.isEmpty())
                return file;
        }
    }
    return QString();
}

// The extensions (".db") of the "*.ext" globs the package declares for the MIME type.
QStringList PackageExtensions(const QString& packageFile, const QString& mimeType) {
    QStringList extensions;
    QFile file(packageFile);
    if (!file.open(QIODevice::ReadOnly))
        return extensions;
    QXmlStreamReader xml(&file);
    bool inType = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("mime-type"))
            inType = xml.attributes().value(QLatin1String("type")) == mimeType;
        else if (xml.isEndElement() && xml.name() == QLatin1String("mime-type"))
            inType = false;
        else if (inType && xml.isStartElement() && xml.name() == QLatin1String("glob")) {
            const QString pattern = xml.attributes().value(QLatin1String("pattern")).toString();
            const QString extension = pattern.mid(1);
            if (pattern.startsWith(QLatin1String("*.")) && extension.size() > 1 &&
                !extension.contains(QLatin1Char('*')) && !extension.contains(QLatin1Char('?')) &&
                !extensions.contains(extension, Qt::CaseInsensitive))
                extensions << extension;
        }
    }
    return xml.hasError() ? QStringList() : extensions;
}

} // namespace

void GetAssociatedExtensions(QStringList& list, const QString& executablePath) {
    list.clear();
    const QString mimeType = QLatin1String(DatabaseMimeType);
    const QString desktopFile = DefaultDesktopFile(mimeType);
    if (desktopFile.isEmpty() || !RunsExecutable(desktopFile, executablePath))
        return;
    const QString package = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                   QStringLiteral("mime/packages/") +
                                                       QLatin1String(DatabaseMimePackage));
    if (!package.isEmpty())
        list = PackageExtensions(package, mimeType);
}
