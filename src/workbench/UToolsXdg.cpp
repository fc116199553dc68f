// The parts of UTools that ask the system: extension libraries, the file types registered to
// the program and the well-known folders.

#include "workbench/UTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

#include <dlfcn.h>

// The name, entry point and isFile test turn away empty input, folders and missing files before
// the loader is asked. RTLD_NOW resolves every symbol at load time, so a library with unresolved
// dependencies fails here rather than on a later call. RTLD_LOCAL keeps its symbols out of the
// lookup of libraries loaded afterwards.
bool CheckExtension(const QString& fileName, const QString& entryPoint) {
    const QFileInfo info(fileName);
    if (fileName.isEmpty() || entryPoint.isEmpty() || !info.isFile())
        return false;
    // The absolute path: a bare name would make the loader search its library folders.
    void* library =
        dlopen(QFile::encodeName(info.absoluteFilePath()).constData(), RTLD_NOW | RTLD_LOCAL);
    // A file that is not a loadable library, or whose dependencies are missing, ends here as false
    // and raises nothing.
    if (!library)
        return false;
    // The lookup result is taken before dlclose, because the handle may not be used once it is
    // closed. The entry point name is passed as UTF-8.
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
    // Every line starting with "[" ends the current group, and only a line equal to the header
    // after trimming opens the wanted one. Keys are compared exactly, so "Name[fr]" never matches
    // "Name".
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == header;
            continue;
        }
        // Lines without "=" (blank lines and "#" comments) are skipped. Only the first occurrence
        // of the key in the group counts, because the function returns at once.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inGroup || eq < 0 || line.left(eq).trimmed() != key)
            continue;
        const QString raw = line.mid(eq + 1).trimmed();
        QString value;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            // A trailing lone backslash is kept as it is. An unknown escape keeps its letter:
            // "a\sb" gives "a b", "\q" gives "q" and "\\" gives "\".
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
// blanks, and inside it a backslash escapes the next character; "%%" is a percent sign.
QStringList ExecArguments(const QString& exec) {
    QStringList arguments;
    QString current;
    bool inQuotes = false;
    bool started = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        // The "%%" test comes before the quote handling, so it applies inside quotes too. Only one
        // "%" is appended and the second is skipped.
        if (c == u'%' && i + 1 < exec.size() && exec[i + 1] == u'%') {
            // "%%" is a literal percent sign, inside quotes or not.
            current += c;
            started = true;
            ++i;
        } else if (inQuotes) {
            // Inside quotes a backslash at the very end has nothing to escape and falls through to
            // be kept literally. An unclosed quote takes the rest of the value as one argument.
            if (c == u'\\' && i + 1 < exec.size())
                current += exec[++i];
            else if (c == u'"')
                inQuotes = false;
            else
                current += c;
        } else if (c == u' ' || c == u'\t') {
            // Runs of blanks give no empty arguments, because an argument is pushed only once
            // something started it.
            if (started)
                arguments << current;
            current.clear();
            started = false;
        } else if (c == u'"') {
            // An opening quote counts as a start, so "" yields an empty argument. A quote in the
            // middle of a word continues that word. Example: the Exec value "/opt/my app/run" %f
            // gives the arguments /opt/my app/run and %f.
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
    // Canonical paths resolve symbolic links and are empty for missing files. Two differently
    // written paths therefore match only when both exist and lead to the same file.
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

// Whether the desktop file opens a file with exactly this executable.
bool RunsExecutable(const QString& desktopFile, const QString& executablePath) {
    const QStringList arguments = ExecArguments(
        ReadEntry(desktopFile, QStringLiteral("Desktop Entry"), QStringLiteral("Exec")));
    static const QStringList fileCodes = {QStringLiteral("%f"), QStringLiteral("%F"),
                                          QStringLiteral("%u"), QStringLiteral("%U")};
    // Exactly two arguments are required. "prog --flag %f" or a leading "env" wrapper therefore
    // does not count, and only %f, %F, %u or %U is accepted as the file argument.
    return arguments.size() == 2 && SameFile(arguments[0], executablePath) &&
           fileCodes.contains(arguments[1]);
}

// The desktop file that is the default application of the MIME type: the first listed one
// that exists, from the first mimeapps.list (user's first) that names one.
QString DefaultDesktopFile(const QString& mimeType) {
    // The user's config folder is searched first among the config folders, then the
    // applications/mimeapps.list of each data folder, in QStandardPaths order.
    QStringList lists;
    for (const QString& folder :
         QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        lists << folder + QStringLiteral("/mimeapps.list");
    for (const QString& folder :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        lists << folder + QStringLiteral("/applications/mimeapps.list");
    for (const QString& list : std::as_const(lists)) {
        const QString ids = ReadEntry(list, QStringLiteral("Default Applications"), mimeType);
        // A value such as "a.desktop;b.desktop;" is split on ";". Each ID is then searched for
        // under applications/ in the data folders, user's first. If a list names only missing
        // files, the search goes on to the next list.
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
            // mid(1) drops the leading "*", so "*.db" gives ".db". Bare "*.", wildcard patterns
            // and case-insensitive repeats (such as "*.DB" after "*.db") are rejected.
            const QString pattern = xml.attributes().value(QLatin1String("pattern")).toString();
            const QString extension = pattern.mid(1);
            if (pattern.startsWith(QLatin1String("*.")) && extension.size() > 1 &&
                !extension.contains(QLatin1Char('*')) && !extension.contains(QLatin1Char('?')) &&
                !extensions.contains(extension, Qt::CaseInsensitive))
                extensions << extension;
        }
    }
    // Any XML error discards everything gathered so far, so a damaged package gives an empty list,
    // not a partial one.
    return xml.hasError() ? QStringList() : extensions;
}

} // namespace

void GetAssociatedExtensions(QStringList& list, const QString& executablePath) {
    // The list is cleared first so that every early return leaves it empty.
    list.clear();
    const QString mimeType = QLatin1String(DatabaseMimeType);
    const QString desktopFile = DefaultDesktopFile(mimeType);
    // When another program is the default for the type, no extension is reported, even if our
    // package declares globs.
    if (desktopFile.isEmpty() || !RunsExecutable(desktopFile, executablePath))
        return;
    // locate returns only the first package found, user's first, so a package of the same name in
    // a system folder is shadowed.
    const QString package = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                   QStringLiteral("mime/packages/") +
                                                       QLatin1String(DatabaseMimePackage));
    if (!package.isEmpty())
        list = PackageExtensions(package, mimeType);
}

// --- registering file types ---

namespace {

// Each package file the program writes carries this prefix, and DeregisterFileType scans for it.
// With FileTypeName("sqlitedb") it yields exactly DatabaseMimePackage.
const QString ProgramPackagePrefix = QStringLiteral("kestrane-tavrel-");

// Every file this unit writes goes under the user's writable data or config folder, never into
// system folders.
QString DataHome() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString ConfigHome() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

// A file type as a name part of MIME types and file names: letters, digits and "._+-".
QString FileTypeName(const QString& fileType) {
    // The name is lowercased, and each character outside ASCII letters, digits and "._+-" becomes
    // "-". Example: "My Type!" gives "my-type-". Non-ASCII letters are replaced too, so "a b" and
    // "a-b" share one package.
    QString name = fileType.toLower();
    for (QChar& c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'.' && c != u'_' && c != u'+' &&
            c != u'-')
            c = u'-';
    return name;
}

QString PackageFileName(const QString& fileType) {
    return DataHome() + QStringLiteral("/mime/packages/") + ProgramPackagePrefix +
           FileTypeName(fileType) + QStringLiteral(".xml");
}

// One mime-type element of a package. Comment holds only the untranslated comment, and Patterns
// holds the globs as written.
struct TMimePackage {
    QString Type;
    QString Comment;
    QStringList Patterns; // "*.ext"
};

// The first MIME type of a package file; false when there is none or the file is damaged.
bool ReadPackage(const QString& fileName, TMimePackage& package) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QXmlStreamReader xml(&file);
    bool inType = false;
    bool done = false;
    while (!xml.atEnd() && !done) {
        xml.readNext();
        // The !inType guard keeps the first mime-type's attributes, so a later element cannot
        // overwrite Type.
        if (xml.isStartElement() && xml.name() == QLatin1String("mime-type") && !inType) {
            inType = true;
            package.Type = xml.attributes().value(QLatin1String("type")).toString();
        } else if (xml.isEndElement() && xml.name() == QLatin1String("mime-type")) {
            // Reading stops at the first closing mime-type. Further types in the file are not
            // read, and WritePackage writes back only this one.
            done = true;
        } else if (inType && xml.isStartElement() && xml.name() == QLatin1String("comment") &&
                   xml.attributes().value(QLatin1String("xml:lang")).isEmpty()) {
            package.Comment = xml.readElementText();
        } else if (inType && xml.isStartElement() && xml.name() == QLatin1String("glob")) {
            package.Patterns << xml.attributes().value(QLatin1String("pattern")).toString();
        }
    }
    // A package without a type counts as unreadable, so RegisterFileType starts over with a fresh
    // one.
    return !xml.hasError() && !package.Type.isEmpty();
}

bool WritePackage(const QString& fileName, const TMimePackage& package) {
    // On first registration the mime/packages folder does not exist yet. QSaveFile writes a
    // temporary file and replaces the target only on commit, so a failure leaves the old package
    // untouched.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("mime-info"));
    xml.writeDefaultNamespace(
        QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info"));
    xml.writeStartElement(QStringLiteral("mime-type"));
    xml.writeAttribute(QStringLiteral("type"), package.Type);
    // The comment element is written even when empty.
    xml.writeTextElement(QStringLiteral("comment"), package.Comment);
    for (const QString& pattern : package.Patterns) {
        xml.writeEmptyElement(QStringLiteral("glob"));
        xml.writeAttribute(QStringLiteral("pattern"), pattern);
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    // Commit happens only when the writer reported no error. An uncommitted QSaveFile discards its
    // temporary file.
    return !xml.hasError() && file.commit();
}

// Sets one key of one group of a desktop-entry style file, keeping every other line; the
// group is appended when missing.
bool WriteEntry(const QString& fileName, const QString& group, const QString& key,
                const QString& value) {
    QStringList lines;
    QFile in(fileName);
    // A missing or unreadable file counts as empty, so the file is created with just this group
    // and key.
    if (in.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream stream(&in);
        stream.setEncoding(QStringConverter::Utf8);
        while (!stream.atEnd())
            lines << stream.readLine();
        in.close();
    }
    const QString header = QLatin1Char('[') + group + QLatin1Char(']');
    const QString entry = key + QLatin1Char('=') + value;
    qsizetype groupStart = -1;
    qsizetype groupEnd = lines.size();
    // groupStart is the first line equal to the header. groupEnd is the next line starting with
    // "[", or the end of the file.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (groupStart < 0) {
            if (line == header)
                groupStart = i;
        } else if (line.startsWith(QLatin1Char('['))) {
            groupEnd = i;
            break;
        }
    }
    bool written = false;
    if (groupStart >= 0) {
        for (qsizetype i = groupStart + 1; i < groupEnd && !written; ++i) {
            const qsizetype eq = lines[i].indexOf(QLatin1Char('='));
            // eq > 0 skips lines that start with "=". Only the first matching key is replaced, and
            // the value is written without escaping.
            if (eq > 0 && lines[i].left(eq).trimmed() == key) {
                lines[i] = entry;
                written = true;
            }
        }
        // The search steps back over the group's trailing blank lines. Example:
        // ["[A]","x=1","","[B]"] gives groupEnd 3, then at becomes 2, and the entry goes after
        // "x=1" while the blank separator stays before "[B]".
        if (!written) {
            // After the group's last non-empty line.
            qsizetype at = groupEnd;
            while (at > groupStart + 1 && lines[at - 1].trimmed().isEmpty())
                --at;
            lines.insert(at, entry);
        }
    } else {
        // A new group is set off by one blank line unless the file is empty or already ends blank.
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines << QString();
        lines << header << entry;
    }
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    // Lines are joined with "\n" and given a final newline. Untouched lines keep their text as
    // read, minus their original line endings.
    out.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    return out.commit();
}

// The program path as one argument of an Exec value: always double-quoted, with the
// characters the quoting reserves escaped and "%" doubled.
QString ExecArgument(const QString& path) {
    // Example: /opt/a$b/run%1 becomes "/opt/a\$b/run%%1". Once DesktopValue has escaped it,
    // ReadEntry and ExecArguments give the path back as one argument. That keeps RunsExecutable
    // matching what RegisterFileType wrote.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
        if (c == u'%')
            quoted += u'%';
    }
    return quoted + QLatin1Char('"');
}

// A value as a desktop file keeps it: backslashes and line breaks escaped.
QString DesktopValue(const QString& value) {
    // This reverses ReadEntry's handling of these four characters. Spaces are left as they are.
    QString escaped;
    for (const QChar c : value) {
        if (c == u'\\')
            escaped += QStringLiteral("\\\\");
        else if (c == u'\n')
            escaped += QStringLiteral("\\n");
        else if (c == u'\r')
            escaped += QStringLiteral("\\r");
        else if (c == u'\t')
            escaped += QStringLiteral("\\t");
        else
            escaped += c;
    }
    return escaped;
}

// The ";"-separated list with the item first and no other copy of it.
QString PrependToList(const QString& list, const QString& item) {
    // Entries are trimmed and the item comes first. Example: "other.desktop;x.desktop;" with
    // x.desktop gives "x.desktop;other.desktop;", always with a trailing ";".
    QStringList items{item};
    for (const QString& entry : list.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (entry.trimmed() != item)
            items << entry.trimmed();
    return items.join(QLatin1Char(';')) + QLatin1Char(';');
}

bool WriteDesktopFile(const QString& mimeType, const QString& command, const QString& icon) {
    const QString fileName =
        DataHome() + QStringLiteral("/applications/") + QLatin1String(DesktopFileName);
    // MIME types the desktop file already lists are carried over, so registering a second file
    // type keeps the first one associated.
    QStringList types =
        ReadEntry(fileName, QStringLiteral("Desktop Entry"), QStringLiteral("MimeType"))
            .split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (!types.contains(mimeType))
        types << mimeType;
    // The file is rewritten whole, so keys other than those written here are not kept from an
    // existing file.
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=Tavrel\n"
                                  "Comment=SQLite database administration\n");
    // The quoted program plus " %f" is exactly the two-argument form RunsExecutable accepts.
    text += QStringLiteral("Exec=") + DesktopValue(ExecArgument(command) + QStringLiteral(" %f")) +
            QLatin1Char('\n');
    if (!icon.isEmpty())
        text += QStringLiteral("Icon=") + DesktopValue(icon) + QLatin1Char('\n');
    text += QStringLiteral("MimeType=") + types.join(QLatin1Char(';')) +
            QStringLiteral(";\nTerminal=false\nNoDisplay=true\n");
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    file.write(text.toUtf8());
    return file.commit();
}

// Runs update-mime-database on the user's MIME folder: the program itself, no shell.
bool UpdateMimeDatabase() {
    // The tool is looked up on PATH. When it is missing, the function fails and nothing is run.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    if (program.isEmpty())
        return false;
    QProcess process;
    // The tool's errors go to the program's own error output, and its normal output is discarded.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, {DataHome() + QStringLiteral("/mime")});
    // Waits at most 60 seconds. A timeout, crash or non-zero exit code all count as failure.
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

QString BareExtension(const QString& extension) {
    // Every dot is removed, not only leading ones: ".tar.gz" gives "targz".
    QString bare = extension;
    bare.remove(QLatin1Char('.'));
    return bare;
}

} // namespace

QString FileTypeMimeType(const QString& fileType) {
    return QStringLiteral("application/x-kestrane-") + FileTypeName(fileType);
}

bool RegisterFileType(const QString& extension, const QString& fileType, const QString& description,
                      const QString& command, const QString& icon) {
    const QString bare = BareExtension(extension);
    // Only one pair of quotes around the whole command is stripped. Inner quotes stay part of the
    // path.
    QString program = command.trimmed();
    // A command in the form "<path>" names the same program.
    if (program.size() >= 2 && program.startsWith(QLatin1Char('"')) &&
        program.endsWith(QLatin1Char('"')))
        program = program.mid(1, program.size() - 2);
    // Having nothing to register counts as success.
    if (bare.isEmpty() || program.isEmpty())
        return true;
    // Example: extension ".db3" with no file type gives "db3_auto_file". FileTypeName keeps the
    // underscore, so the MIME type ends in "-db3_auto_file".
    const QString type = fileType.isEmpty() ? bare + QStringLiteral("_auto_file") : fileType;
    const QString mimeType = FileTypeMimeType(type);

    TMimePackage package;
    const QString packageFile = PackageFileName(type);
    // A damaged package, or one holding another MIME type, is replaced by a fresh package, and its
    // old globs are dropped.
    if (!ReadPackage(packageFile, package) || package.Type != mimeType)
        package = TMimePackage{mimeType, QString(), {}};
    package.Comment = description;
    const QString pattern = QStringLiteral("*.") + bare;
    if (!package.Patterns.contains(pattern, Qt::CaseInsensitive))
        package.Patterns << pattern;

    const QString mimeApps = ConfigHome() + QStringLiteral("/mimeapps.list");
    const QString desktopId = QLatin1String(DesktopFileName);
    // Each call sits before "&& ok", so every step still runs after an earlier one fails, and ok
    // only remembers the failure.
    bool ok = WritePackage(packageFile, package);
    ok = WriteDesktopFile(mimeType, program, icon) && ok;
    // Default Applications gets only our desktop file, which replaces any other default for the
    // type.
    ok = WriteEntry(mimeApps, QStringLiteral("Default Applications"), mimeType,
                    desktopId + QLatin1Char(';')) &&
         ok;
    // Added Associations keeps the other programs listed for the type and puts ours first.
    ok = WriteEntry(
             mimeApps, QStringLiteral("Added Associations"), mimeType,
             PrependToList(ReadEntry(mimeApps, QStringLiteral("Added Associations"), mimeType),
                           desktopId)) &&
         ok;
    // The cache refresh runs even when a write failed, so whatever was written takes effect.
    return UpdateMimeDatabase() && ok;
}

bool DeregisterFileType(const QString& extension) {
    const QString bare = BareExtension(extension);
    if (bare.isEmpty())
        return true;
    const QString pattern = QStringLiteral("*.") + bare;
    // Only the user's data folder is scanned, and only packages with the program's prefix.
    const QDir packages(DataHome() + QStringLiteral("/mime/packages"));
    bool ok = true;
    bool changed = false;
    for (const QString& name :
         packages.entryList({ProgramPackagePrefix + QStringLiteral("*.xml")}, QDir::Files)) {
        TMimePackage package;
        const QString fileName = packages.filePath(name);
        // Unreadable packages are skipped and do not make the result false.
        if (!ReadPackage(fileName, package))
            continue;
        const qsizetype before = package.Patterns.size();
        package.Patterns.removeIf(
            [&pattern](const QString& p) { return p.compare(pattern, Qt::CaseInsensitive) == 0; });
        // A package without the glob is not rewritten. A package left with no globs is still
        // written, so its MIME type remains.
        if (package.Patterns.size() == before)
            continue;
        ok = WritePackage(fileName, package) && ok;
        changed = true;
    }
    // The cache is refreshed only when some package changed.
    return changed ? UpdateMimeDatabase() && ok : ok;
}

QString GetDefaultDBFilter(const QString& executablePath) {
    QStringList extensions;
    GetAssociatedExtensions(extensions, executablePath);
    // Associated extensions come before the defaults, so the first spelling wins the
    // case-insensitive check. An associated ".DB" keeps "*.DB" and drops "*.db".
    extensions << QStringLiteral(".db") << QStringLiteral(".db3") << QStringLiteral(".sqlite");
    QStringList patterns;
    for (const QString& extension : std::as_const(extensions)) {
        const QString pattern = QLatin1Char('*') + extension;
        if (!patterns.contains(pattern, Qt::CaseInsensitive))
            patterns << pattern;
    }
    // Example: associated [".s3db"] gives "*.db *.db3 *.s3db *.sqlite", since "3" sorts before
    // "q".
    std::sort(patterns.begin(), patterns.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return QStringLiteral("Database Files (") + patterns.join(QLatin1Char(' ')) +
           QStringLiteral(");;Any File (*)");
}

QString GetDefaultDBFilter() {
    return GetDefaultDBFilter(QCoreApplication::applicationFilePath());
}

// --- well-known folders ---

QString CommonAppDataPath() {
    // This is the same folder as DataHome, the user's writable data location.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString UserDataPath() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents location is used only when it really is an existing folder.
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
}

QString ShippedFilePath(const QString& relative, const QString& executableDir) {
    const QDir dir(executableDir);
    // The folder beside the executable is tried before the share folder one level up. cleanPath
    // then removes the "..", so a /usr/bin executable gives a path under /usr/share.
    for (const QString& candidate :
         {dir.filePath(relative), dir.filePath(QStringLiteral("../share/tavrel/") + relative)})
        if (QFileInfo(candidate).isFile())
            return QDir::cleanPath(candidate);
    return QString();
}

QString ShippedFilePath(const QString& relative) {
    return ShippedFilePath(relative, QCoreApplication::applicationDirPath());
}

QString GetCommonDataPath() {
    QString path = CommonAppDataPath();
    // A separator is added only when missing. The folder is not created here.
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path + QStringLiteral("Kestrane/Tavrel 3/");
}
