// The SysUtils vocabulary of Pascal scripts. Routines keep the platform's names and headers;
// where the platform's meaning is Windows-only, the Linux one is:
// - drives: ExtractFileDrive gives ""; DiskFree/DiskSize know drive 0 (the current folder's
//   file system, by statvfs) and give -1 for any other;
// - IsAssembly is false, ExtractShortPathName and ExpandUNCFileName change nothing but
//   expanding, LoadStr/FmtLoadStr give "" (no resource strings);
// - attributes: hidden = a name with a leading dot, system = neither file nor folder,
//   read-only = not writable by us, directory, symbolic link;
// - FileSearch's folder list is separated by ":" or ";";
// - file handles (FileOpen ...) are the run's own numbers, never descriptors of the process,
//   and every file a script opened is closed when the run ends;
// - RenameFile never replaces an existing target;
// - FileRead and FileWrite take the buffer as TBytes (FileRead sets it to the bytes read);
// - FindFirst never lists "." and "..", and answers 0 or the errno (ENOENT when nothing
//   (more) matches).

#include "platform/db/DateTime.h"
#include "platform/db/Exceptions.h"
#include "platform/db/FormatSettings.h"
#include "platform/text/TextEncoding.h"
#include "scripting/UPasImports.h"
#include "scripting/UPasScript.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utime.h>

namespace {

using S = QString;

// The attribute bits Attributes can produce, equal to the script constants of the same names
// registered below.
enum : int {
    faReadOnly = 1,
    faHidden = 2,
    faSysFile = 4,
    faDirectory = 16,
    faSymLink = 64,
};

// Every routine that needs the host goes through here, so calling one outside a run raises a host
// error instead of dereferencing null.
TPasScript& Host() {
    TPasScript* host = TPasScript::GetRunningInstance();
    if (!host)
        throw PsHostError{QStringLiteral("No script is running")};
    return *host;
}

// File names pass to the C library in the local 8-bit file-name encoding.
QByteArray Native(const QString& name) {
    return QFile::encodeName(name);
}

// ---- dates ----

int ToDosDateTime(const QDateTime& local) {
    // Packs the DOS date-time: year-1980 in bits 25 and up, month in 21-24, day in 16-20, hour in
    // 11-15, minute in 5-10 and seconds/2 in 0-4. 2024-03-15 10:30:46 packs 44, 3, 15, 10, 30 and
    // 23 into those fields.
    const QDate d = local.date();
    const QTime t = local.time();
    // Seven bits of year hold only 1980 to 2107; any other year answers -1.
    if (d.year() < 1980 || d.year() > 2107)
        return -1;
    return int((uint32_t(d.year() - 1980) << 25) | (uint32_t(d.month()) << 21) |
               (uint32_t(d.day()) << 16) | (uint32_t(t.hour()) << 11) |
               (uint32_t(t.minute()) << 5) | uint32_t(t.second() / 2));
}

bool FromDosDateTime(int64_t value, TDateTime& result) {
    // Only the low 32 bits are read. TryEncodeDateTime rejects impossible fields, so a month or
    // day of 0, as in 0 or -1, fails.
    const uint32_t v = uint32_t(value);
    return TryEncodeDateTime({int(v >> 25) + 1980, int((v >> 21) & 15), int((v >> 16) & 31),
                              int((v >> 11) & 31), int((v >> 5) & 63), int(v & 31) * 2, 0},
                             result);
}

int FileDate(const struct stat& st) {
    // The modification time, shown in local time.
    return ToDosDateTime(QDateTime::fromSecsSinceEpoch(st.st_mtime));
}

// Sets both access and modification time to the same moment; false when age is not a valid DOS
// date or utime fails.
bool SetFileTime(const QByteArray& name, int age) {
    TDateTime when = 0;
    if (!FromDosDateTime(age, when))
        return false;
    const QDateTime local = DateTimeToQDateTime(when, Qt::LocalTime);
    struct utimbuf times;
    times.actime = times.modtime = time_t(local.toSecsSinceEpoch());
    return utime(name.constData(), &times) == 0;
}

TDateTime CheckedDate(double value) {
    // Raises EConvertError, which the script can catch, for a value the date routines cannot
    // represent.
    if (!IsValidDateTime(value))
        throw EConvertError(QStringLiteral("Invalid date-time value"));
    return value;
}

TDateTime Today() {
    // Flooring the current local date-time keeps the day and sets the time to midnight.
    return std::floor(QDateTimeToDateTime(QDateTime::currentDateTime()));
}

QDate AddMonths(int year, int month, int day, int64_t months) {
    // Counts months from year 0 so the year carries over: 2024-11 plus 3 gives total 24291, year
    // 2024, month 12 plus... that is 24290+3 = 24293, year 2025, month 2.
    int64_t total = int64_t(year) * 12 + (month - 1) + months;
    const int y = int(total / 12), m = int(total % 12) + 1;
    const int days = QDate(y, m, 1).daysInMonth();
    // The day is clamped to the target month's length: January 31 plus one month in 2024 gives
    // February 29.
    return QDate(y, m, std::min(day, days));
}

// ---- files ----

int Attributes(const QByteArray& path, const QString& name) {
    // lstat sees the link itself, stat the target; a dangling link falls back to the link's own
    // stat, which is neither folder nor regular file and so also gets faSysFile.
    struct stat link, target;
    // A missing path answers -1.
    if (lstat(path.constData(), &link) != 0)
        return -1;
    int attr = 0;
    const bool resolved = stat(path.constData(), &target) == 0;
    const struct stat& st = resolved ? target : link;
    if (S_ISLNK(link.st_mode))
        attr |= faSymLink;
    if (S_ISDIR(st.st_mode))
        attr |= faDirectory;
    else if (!S_ISREG(st.st_mode))
        attr |= faSysFile;
    // Hidden depends only on the name passed in, not on the path; read-only means the current user
    // cannot write it.
    if (name.startsWith(QLatin1Char('.')))
        attr |= faHidden;
    if (access(path.constData(), W_OK) != 0)
        attr |= faReadOnly;
    return attr;
}

// A file search: the matching entries, read at once (no directory stays open).
class TPasSearchRec : public TPasObject {
public:
    static constexpr TPasObjectKind ObjectKind = pokSearchRec;
    TPasSearchRec() : TPasObject(pokSearchRec) {}
    // One listed entry as TSearchRec shows it: name without folder, DOS time, byte size and
    // attributes.
    struct TEntry {
        QString Name;
        int Time = 0;
        int64_t Size = 0;
        int Attr = 0;
    };
    // Sorted by name; Next indexes the entry FindNext hands out next, and Current is the one last
    // handed out, which the TSearchRec properties read.
    std::vector<TEntry> Entries;
    size_t Next = 0;
    TEntry Current;
};

int StartSearch(TPasSearchRec& rec, const QString& path, int attr) {
    const QFileInfo info(path);
    QString folder = info.path();
    const QByteArray pattern = Native(info.fileName());
    DIR* dir = opendir(Native(folder).constData());
    // A folder that cannot be opened answers opendir's errno, for example ENOENT.
    if (!dir)
        return errno;
    // Hidden, system and folder entries are dropped unless Attr asks for them; read-only and link
    // bits never exclude. Attr 0 excludes 22, so only plain visible files are listed; faAnyFile
    // (511) excludes nothing.
    const int excluded = (faHidden | faSysFile | faDirectory) & ~attr;
    errno = 0;
    while (struct dirent* entry = readdir(dir)) {
        const QByteArray name(entry->d_name);
        // fnmatch runs without FNM_PERIOD, so "*" also matches names starting with a dot; such
        // entries are still dropped unless faHidden is asked for.
        if (name == "." || name == ".." || fnmatch(pattern.constData(), name.constData(), 0) != 0)
            continue;
        const QByteArray full = Native(folder) + '/' + name;
        const QString text = QFile::decodeName(name);
        const int entryAttr = Attributes(full, text);
        if (entryAttr < 0 || (entryAttr & excluded) != 0)
            continue;
        struct stat st;
        // Entries that vanished between readdir and stat are skipped.
        if (stat(full.constData(), &st) != 0 && lstat(full.constData(), &st) != 0)
            continue;
        rec.Entries.push_back({text, FileDate(st), int64_t(st.st_size), entryAttr});
    }
    closedir(dir);
    // An empty listing still answers 0 here; NextEntry then gives ENOENT.
    std::sort(rec.Entries.begin(), rec.Entries.end(),
              [](const auto& a, const auto& b) { return a.Name < b.Name; });
    return 0;
}

int NextEntry(TPasSearchRec& rec) {
    // ENOENT once every entry has been handed out.
    if (rec.Next >= rec.Entries.size())
        return ENOENT;
    rec.Current = rec.Entries[rec.Next++];
    return 0;
}

int64_t OpenFile(const QString& name, QIODevice::OpenMode mode) {
    auto file = std::make_unique<QFile>(name);
    // Unbuffered, so each FileRead and FileWrite reaches the file at once, as descriptor calls
    // would; a failed open answers -1 and takes no handle.
    if (!file->open(mode | QIODevice::Unbuffered))
        return -1;
    return Host().AddFile(std::move(file));
}

QFile* RunFile(int64_t handle) {
    // Values outside 1 to INT32_MAX are refused before the narrowing to int.
    return handle < 1 || handle > INT32_MAX ? nullptr : Host().File(int(handle));
}

QString ExtractPath(const QString& name) {
    // Keeps the trailing slash: "/a/b.txt" gives "/a/", a name without a slash gives "".
    return name.left(name.lastIndexOf(QLatin1Char('/')) + 1);
}
QString ExtractName(const QString& name) {
    return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}
QString ExtractExt(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The dot must follow the last slash: "x.tar.gz" gives ".gz", "/a.b/c" gives "", and ".bashrc"
    // counts as all extension.
    return dot > name.lastIndexOf(QLatin1Char('/')) ? name.mid(dot) : QString();
}
QString Expand(const QString& name) {
    // An empty name stays empty instead of becoming the current folder; cleanPath resolves "." and
    // ".." and drops a trailing slash.
    return name.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(name).absoluteFilePath());
}

int64_t DiskInfo(int64_t drive, bool freeSpace) {
    struct statvfs st;
    if (drive != 0 || statvfs(".", &st) != 0)
        return -1;
    // f_bavail counts blocks open to unprivileged users, f_blocks all blocks; both are scaled by
    // the fragment size to bytes.
    return int64_t(freeSpace ? st.f_bavail : st.f_blocks) * int64_t(st.f_frsize);
}

// ---- text ----

QString TrimLeftText(const QString& s) {
    qsizetype i = 0;
    // Every character up to the space is trimmed, control characters included, but not other
    // Unicode white space.
    while (i < s.size() && s[i] <= QLatin1Char(' '))
        ++i;
    return s.mid(i);
}
QString TrimRightText(const QString& s) {
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] <= QLatin1Char(' '))
        --n;
    return s.left(n);
}

int CompareOrdinal(const QString& a, const QString& b) {
    const int c = a.compare(b);
    // Ordinal UTF-16 comparison, narrowed to -1, 0 or 1.
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}
int CompareAsciiText(const QString& a, const QString& b) {
    // Only a-z is folded to upper case, so non-ASCII letters compare as they are, and "a_" sorts
    // after "aB" because '_' lies above 'B'.
    auto fold = [](QString s) {
        for (QChar& c : s)
            if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                c = QChar(c.unicode() - 32);
        return s;
    };
    return CompareOrdinal(fold(a), fold(b));
}
int CompareLocale(const QString& a, const QString& b) {
    const int c = QString::localeAwareCompare(a, b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

QString Quoted(const QString& s, QChar quote) {
    QString doubled = s;
    // Each quote inside is doubled: it's becomes 'it''s'.
    doubled.replace(quote, QString(quote) + quote);
    return quote + doubled + quote;
}

QString Dequoted(const QString& s, QChar quote) {
    // A string not starting with the quote comes back unchanged.
    if (s.isEmpty() || s[0] != quote)
        return s;
    QString out;
    qsizetype i = 1;
    while (i < s.size()) {
        if (s[i] == quote) {
            if (i + 1 < s.size() && s[i + 1] == quote) {
                out += quote;
                i += 2;
                continue;
            }
            // The first lone quote ends the text and anything after it is dropped: 'a''b'c gives
            // a'b. An unterminated string gives what was read.
            return out;
        }
        out += s[i++];
    }
    return out;
}

bool ParseInt(const QString& text, int64_t& value, int64_t lo, int64_t hi) {
    // Only leading white space is trimmed; trailing characters fail the digit check below.
    QString s = TrimLeftText(text);
    bool negative = false;
    // The sign comes before the "$" or "0x" prefix, as in "-$10".
    if (s.startsWith(QLatin1Char('-')) || s.startsWith(QLatin1Char('+'))) {
        negative = s[0] == QLatin1Char('-');
        s.remove(0, 1);
    }
    int base = 10;
    if (s.startsWith(QLatin1Char('$'))) {
        base = 16;
        s.remove(0, 1);
    } else if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        s.remove(0, 2);
    }
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (base == 10 ? !(c >= QLatin1Char('0') && c <= QLatin1Char('9')) : !isxdigit(c.unicode()))
            return false;
    bool ok = false;
    const quint64 magnitude = s.toULongLong(&ok, base);
    if (!ok)
        return false;
    // Unsigned hexadecimal may set the sign bit: for the 32-bit range "$FFFFFFFF" gives -1 and
    // anything above fails; for the 64-bit range any 64-bit value is taken, "$FFFFFFFFFFFFFFFF"
    // giving -1.
    if (base == 16 && !negative) {
        value = int64_t(magnitude); // hexadecimal may name the negative numbers too
        if (hi == INT32_MAX && magnitude <= 0xFFFFFFFFull)
            value = int32_t(uint32_t(magnitude));
        return hi != INT32_MAX || magnitude <= 0xFFFFFFFFull;
    }
    // The negative limit is -(lo+1)+1, which avoids negating INT64_MIN; for INT32_MIN it is
    // 2147483648, so "-2147483648" passes and "-2147483649" fails.
    if (negative ? magnitude > quint64(-(lo + 1)) + 1 : magnitude > quint64(hi))
        return false;
    value = negative ? int64_t(0 - magnitude) : int64_t(magnitude);
    return true;
}

bool ParseFloat(const QString& text, double& value) {
    bool ok = false;
    // Always the C locale, so the decimal separator is "." whatever the user's settings; white
    // space is trimmed at both ends.
    value = QLocale::c().toDouble(text.trimmed(), &ok);
    // Infinities and NaN are refused even where the text parses.
    return ok && std::isfinite(value);
}

bool ParseBool(const QString& text, bool& value) {
    const QString s = text.trimmed();
    // "True" and "False" in any case; anything else must be a number, nonzero meaning true, so "2"
    // is true, "0.0" is false and "yes" fails.
    if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
        value = true;
        return true;
    }
    if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
        value = false;
        return true;
    }
    double number = 0;
    if (!ParseFloat(s, number))
        return false;
    value = number != 0;
    return true;
}

// The largest value of a 64-bit integer scaled by 10,000, the range of the Currency type.
constexpr double MaxCurrency = 922337203685477.5807;
bool ToCurrency(double value, double& result) {
    if (!std::isfinite(value) || std::fabs(value) > MaxCurrency)
        return false;
    // Rounded to four decimals: 1.23456 becomes 1.2346.
    result = std::round(value * 10000) / 10000;
    return true;
}

std::vector<TFormatArg> FormatArgs(const PsValue& args) {
    std::vector<TFormatArg> out;
    for (int i = 0; i < args.length(); ++i) {
        const PsValue& v = args.at(i);
        // Each element keeps its kind; a Char becomes a one-character text.
        switch (v.kind) {
        case PsKind::Int:
            out.push_back(TFormatArg::FromInt(v.i));
            break;
        case PsKind::Float:
            out.push_back(TFormatArg::FromFloat(v.d));
            break;
        case PsKind::Str:
            out.push_back(TFormatArg::FromText(v.str()));
            break;
        case PsKind::Char:
            out.push_back(TFormatArg::FromText(QString(QChar(char16_t(v.i)))));
            break;
        default:
            // Booleans and objects fit no conversion: Format refuses them.
            out.push_back(TFormatArg{TFormatArg::Other, 0, 0, {}});
        }
    }
    return out;
}

PsValue BytesValue(const QByteArray& bytes) {
    std::vector<PsValue> items;
    items.reserve(size_t(bytes.size()));
    // The uint8_t cast gives each byte as 0 to 255 even where char is signed.
    for (char c : bytes)
        items.push_back(PsValue::fromInt(uint8_t(c)));
    return psMakeArray(std::move(items));
}

QByteArray LocaleBytes(const QString& text) {
    const TTextEncoding encoding = TTextEncoding::Locale();
    QByteArray bytes;
    // The whole text is tried first; only a text the locale's set cannot hold is encoded character
    // by character.
    if (encoding.Encode(text, bytes))
        return bytes;
    // A character the locale's set lacks becomes "?", as the platform's conversion does.
    bytes.clear();
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is encoded as one character, so a character outside the basic plane
        // becomes a single "?", not two.
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QByteArray piece;
        bytes += encoding.Encode(QStringView(text).mid(i, length), piece) ? piece : QByteArray("?");
        i += length - 1;
    }
    return bytes;
}

QString TextOfDate(const QString& format, double value) {
    // The value is validated before formatting, so an invalid date raises EConvertError.
    return FormatDateTime(format, CheckedDate(value));
}

[[noreturn]] void NotValid(const QString& text, const char* what) {
    // For example "'abc' is not a valid boolean value".
    throw EConvertError(QStringLiteral("'%1' is not a valid %2").arg(text, QLatin1String(what)));
}

// Registers one routine; a header the engine refuses is a fault of this file.
struct TRegistrar {
    PsCompiler& C;
    // A refused header is only logged; registration goes on and scripts calling that routine fail
    // to compile.
    void operator()(const char* header, PsNativeFn fn) {
        if (!C.addFunction(QLatin1String(header), std::move(fn)))
            qWarning("SysUtils routine %s: %s", header, qPrintable(C.lastError()));
    }
};

void SetStr(PsCall& k, const QString& s) {
    k.result = PsValue::fromString(s);
}
void SetBool(PsCall& k, bool b) {
    k.result = PsValue::fromBool(b);
}
void SetInt(PsCall& k, int64_t i) {
    k.result = PsValue::fromInt(i);
}
void SetFloat(PsCall& k, double d) {
    k.result = PsValue::fromFloat(d);
}

void RegisterFileRoutines(TRegistrar& r) {
    // stat follows links, so a link to a file counts and a dangling link does not; folders answer
    // False.
    r("function FileExists(const FileName: string): Boolean;", [](PsCall& k) {
        struct stat st;
        SetBool(k, stat(Native(k.arg(0).str()).constData(), &st) == 0 && !S_ISDIR(st.st_mode));
    });
    r("function DirectoryExists(const Directory: string): Boolean;",
      [](PsCall& k) { SetBool(k, QFileInfo(k.arg(0).str()).isDir()); });
    r("function ForceDirectories(Dir: string): Boolean;",
      [](PsCall& k) { SetBool(k, !k.arg(0).str().isEmpty() && QDir().mkpath(k.arg(0).str())); });
    r("function ChangeFileExt(const FileName, Extension: string): string;", [](PsCall& k) {
        const QString name = k.arg(0).str();
        const QString ext = ExtractExt(name);
        // Replaces the extension ExtractExt finds or appends when there is none: "a/b.txt" with
        // ".csv" gives "a/b.csv", "a/b" gives "a/b.csv".
        SetStr(k, name.left(name.size() - ext.size()) + k.arg(1).str());
    });
    r("function ChangeFilePath(const FileName, Path: string): string;", [](PsCall& k) {
        QString path = k.arg(1).str();
        // A slash is added when missing; an empty path gives the bare name.
        if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        SetStr(k, path + ExtractName(k.arg(0).str()));
    });
    r("function ExtractFilePath(const FileName: string): string;",
      [](PsCall& k) { SetStr(k, ExtractPath(k.arg(0).str())); });
    r("function ExtractFileDir(const FileName: string): string;", [](PsCall& k) {
        QString dir = ExtractPath(k.arg(0).str());
        // The trailing slash goes unless it is the root: "/a/b" gives "/a", "/b" gives "/", "b"
        // gives "".
        if (dir.size() > 1)
            dir.chop(1);
        SetStr(k, dir);
    });
    r("function ExtractFileDrive(const FileName: string): string;",
      [](PsCall& k) { SetStr(k, QString()); });
    r("function ExtractFileName(const FileName: string): string;",
      [](PsCall& k) { SetStr(k, ExtractName(k.arg(0).str())); });
    r("function ExtractFileExt(const FileName: string): string;",
      [](PsCall& k) { SetStr(k, ExtractExt(k.arg(0).str())); });
    r("function ExpandFileName(const FileName: string): string;",
      [](PsCall& k) { SetStr(k, Expand(k.arg(0).str())); });
    r("function FileSetDate(const FileName: string; Age: Integer): Integer;", [](PsCall& k) {
        // 0 on success, otherwise errno, or EINVAL when the failure left errno at 0 (an invalid
        // DOS date never reaches utime).
        SetInt(k, SetFileTime(Native(k.arg(0).str()), int(k.arg(1).i)) ? 0
                  : errno                                              ? errno
                                                                       : EINVAL);
    });
    r("function FileSetDate(Handle: Integer; Age: Integer): Integer;", [](PsCall& k) {
        QFile* file = RunFile(k.arg(0).i);
        // An unknown or closed handle answers EBADF; otherwise the time is set through the file's
        // name.
        SetInt(k, !file                                                    ? EBADF
                  : SetFileTime(Native(file->fileName()), int(k.arg(1).i)) ? 0
                  : errno                                                  ? errno
                                                                           : EINVAL);
    });
    r("function FileGetAttr(const FileName: string): Integer;", [](PsCall& k) {
        const QString name = k.arg(0).str();
        // Hidden is judged by the last component of the name; a missing file answers -1.
        SetInt(k, Attributes(Native(name), ExtractName(name)));
    });
    r("function FileSetAttr(const FileName: string; Attr: Integer): Integer;", [](PsCall& k) {
        const QByteArray name = Native(k.arg(0).str());
        struct stat st;
        if (stat(name.constData(), &st) != 0) {
            SetInt(k, errno);
            return;
        }
        // Only the faReadOnly bit of Attr acts; every other bit is ignored.
        mode_t mode = st.st_mode & 07777;
        // Setting it clears all three write bits, clearing it adds owner write only: 0644 becomes
        // 0444, and 0444 becomes 0644.
        mode = (k.arg(1).i & faReadOnly) ? mode & ~mode_t(0222) : mode | S_IWUSR;
        SetInt(k, chmod(name.constData(), mode) == 0 ? 0 : errno);
    });
    r("function FileIsReadOnly(const FileName: string): Boolean;",
      [](PsCall& k) { SetBool(k, access(Native(k.arg(0).str()).constData(), W_OK) != 0); });
    r("function FileSetReadOnly(const FileName: string; ReadOnly: Boolean): Boolean;",
      [](PsCall& k) {
          const QByteArray name = Native(k.arg(0).str());
          struct stat st;
          if (stat(name.constData(), &st) != 0) {
              SetBool(k, false);
              return;
          }
          mode_t mode = st.st_mode & 07777;
          // The same mode change as FileSetAttr, reported as a Boolean.
          mode = k.arg(1).toBool() ? mode & ~mode_t(0222) : mode | S_IWUSR;
          SetBool(k, chmod(name.constData(), mode) == 0);
      });
    r("function DeleteFile(const FileName: string): Boolean;", [](PsCall& k) {
        const QByteArray name = Native(k.arg(0).str());
        struct stat st;
        // lstat, so a symbolic link is removed itself and its target stays; folders are refused.
        SetBool(k, lstat(name.constData(), &st) == 0 && !S_ISDIR(st.st_mode) &&
                       unlink(name.constData()) == 0);
    });
    r("function RenameFile(const OldName, NewName: string): Boolean;", [](PsCall& k) {
        const QByteArray from = Native(k.arg(0).str()), to = Native(k.arg(1).str());
        // Never onto an existing file: the platform's rename refuses that too.
        int rc = renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
        // With the flag, an existing target fails with EEXIST; EINVAL means the file system does
        // not support the flag.
        if (rc != 0 && errno == EINVAL) {
            // A file system without the flag: link then unlink cannot replace either.
            rc = link(from.constData(), to.constData());
            if (rc == 0)
                unlink(from.constData());
        }
        SetBool(k, rc == 0);
    });
    r("function IsAssembly(const FileName: string): Boolean;",
      [](PsCall& k) { SetBool(k, false); });
    r("function FileGetDate(Handle: Integer): Integer;", [](PsCall& k) {
        QFile* file = RunFile(k.arg(0).i);
        struct stat st;
        // fstat on the open file; an unknown handle answers -1.
        SetInt(k, file && fstat(file->handle(), &st) == 0 ? FileDate(st) : -1);
    });
    r("function GetCurrentDir: string;", [](PsCall& k) { SetStr(k, QDir::currentPath()); });
    r("function SetCurrentDir(const Dir: string): Boolean;",
      [](PsCall& k) { SetBool(k, QDir::setCurrent(k.arg(0).str())); });
    r("function CreateDir(const Dir: string): Boolean;",
      [](PsCall& k) { SetBool(k, mkdir(Native(k.arg(0).str()).constData(), 0777) == 0); });
    r("function RemoveDir(const Dir: string): Boolean;",
      [](PsCall& k) { SetBool(k, rmdir(Native(k.arg(0).str()).constData()) == 0); });
    r("function ExpandUNCFileName(const FileName: string): string;",
      [](PsCall& k) { SetStr(k, Expand(k.arg(0).str())); });
    r("function ExtractRelativePath(const BaseName, DestName: string): string;", [](PsCall& k) {
        // BaseName is read as a file name, so its last component goes after expanding: base
        // "/a/b/x" and target "/a/c/y" give "../c/y".
        const QString base = ExtractPath(Expand(k.arg(0).str()));
        SetStr(k, QDir(base).relativeFilePath(Expand(k.arg(1).str())));
    });
    r("function ExtractShortPathName(const FileName: string): string;",
      [](PsCall& k) { SetStr(k, k.arg(0).str()); });
    r("function FileSearch(const Name, DirList: string): string;", [](PsCall& k) {
        const QString name = k.arg(0).str();
        QString found;
        // The name itself is tried first, relative to the current folder; then each listed folder
        // in order, the first match winning.
        if (QFileInfo(name).isFile())
            found = name;
        for (const QString& dir :
             k.arg(1).str().split(QRegularExpression(QStringLiteral("[:;]")), Qt::SkipEmptyParts)) {
            if (!found.isEmpty())
                break;
            const QString candidate = dir + (dir.endsWith(QLatin1Char('/')) ? "" : "/") + name;
            if (QFileInfo(candidate).isFile())
                found = candidate;
        }
        SetStr(k, found);
    });
    r("function DiskFree(Drive: Byte): Int64;",
      [](PsCall& k) { SetInt(k, DiskInfo(k.arg(0).i, true)); });
    r("function DiskSize(Drive: Byte): Int64;",
      [](PsCall& k) { SetInt(k, DiskInfo(k.arg(0).i, false)); });
    r("function FileDateToDateTime(FileDate: Integer): TDateTime;", [](PsCall& k) {
        TDateTime value = 0;
        // A value that is no valid DOS date raises EConvertError.
        if (!FromDosDateTime(k.arg(0).i, value))
            throw EConvertError(QStringLiteral("Invalid file date"));
        SetFloat(k, value);
    });
    r("function DateTimeToFileDate(DateTime: TDateTime): Integer;", [](PsCall& k) {
        SetInt(k, ToDosDateTime(DateTimeToQDateTime(CheckedDate(k.arg(0).d), Qt::LocalTime)));
    });
    r("function FileAge(const FileName: string): Integer;", [](PsCall& k) {
        struct stat st;
        // Folders and missing files answer -1.
        SetInt(k, stat(Native(k.arg(0).str()).constData(), &st) == 0 && !S_ISDIR(st.st_mode)
                      ? FileDate(st)
                      : -1);
    });
    r("function FileOpen(const FileName: string; Mode: LongWord): Integer;", [](PsCall& k) {
        // The two low bits give the access: 0 read, 1 write, 2 read and write; 3 falls back to
        // read, and the share bits above are ignored.
        const int64_t access = k.arg(1).i & 3;
        const QIODevice::OpenMode mode = access == 1   ? QIODevice::WriteOnly
                                         : access == 2 ? QIODevice::ReadWrite
                                                       : QIODevice::ReadOnly;
        // Opening for writing never creates the file.
        if (mode != QIODevice::ReadOnly && !QFileInfo::exists(k.arg(0).str())) {
            SetInt(k, -1);
            return;
        }
        // ExistingOnly keeps the open from creating the file in any mode.
        SetInt(k, OpenFile(k.arg(0).str(), mode | QIODevice::ExistingOnly));
    });
    r("function FileCreate(const FileName: string): Integer;", [](PsCall& k) {
        // Creates the file or empties an existing one, opened for reading and writing.
        SetInt(k, OpenFile(k.arg(0).str(), QIODevice::ReadWrite | QIODevice::Truncate));
    });
    r("function FileRead(Handle: Integer; var Buffer: TBytes; Count: LongWord): Integer;",
      [](PsCall& k) {
          QFile* file = RunFile(k.arg(0).i);
          // An unknown handle or a negative count answers -1.
          if (!file || k.arg(2).i < 0) {
              SetInt(k, -1);
              return;
          }
          // At most 64 MiB per call. Buffer is replaced by an array of exactly the bytes read,
          // empty at the end of the file, and the result is their count.
          const QByteArray bytes = file->read(std::min<int64_t>(k.arg(2).i, 64 << 20));
          k.arg(1) = BytesValue(bytes);
          SetInt(k, bytes.size());
      });
    r("function FileWrite(Handle: Integer; const Buffer: TBytes; Count: LongWord): Integer;",
      [](PsCall& k) {
          QFile* file = RunFile(k.arg(0).i);
          if (!file) {
              SetInt(k, -1);
              return;
          }
          const PsValue& buffer = k.arg(1);
          // Writes no more than Buffer holds: Count 10 with 4 bytes writes 4, and a negative Count
          // writes nothing.
          const int count = int(std::min<int64_t>(k.arg(2).i, buffer.length()));
          QByteArray bytes(std::max(0, count), Qt::Uninitialized);
          for (int i = 0; i < count; ++i)
              bytes[i] = char(buffer.at(i).i);
          SetInt(k, file->write(bytes));
      });
    r("function FileSeek(Handle, Offset, Origin: Integer): Integer;", [](PsCall& k) {
        QFile* file = RunFile(k.arg(0).i);
        if (!file) {
            SetInt(k, -1);
            return;
        }
        // Origin 1 counts from the current position, 2 from the end, any other value from the
        // start: position 10 with Offset -4 and Origin 1 gives 6.
        const int64_t base = k.arg(2).i == 1 ? file->pos() : k.arg(2).i == 2 ? file->size() : 0;
        const int64_t target = base + k.arg(1).i;
        // A target before the start answers -1 without moving; otherwise the new position.
        SetInt(k, target >= 0 && file->seek(target) ? target : -1);
    });
    r("procedure FileClose(Handle: Integer);", [](PsCall& k) {
        // Handles out of range, unknown or already closed are ignored.
        if (k.arg(0).i >= 1 && k.arg(0).i <= INT32_MAX)
            Host().CloseFile(int(k.arg(0).i));
    });
    r("function FindFirst(const Path: string; Attr: Integer; var F: TSearchRec): Integer;",
      [](PsCall& k) {
          TPasScript& host = Host();
          auto made = std::make_unique<TPasSearchRec>();
          TPasSearchRec& rec = *made;
          // The whole listing is read here and the first entry taken at once, so F's Current is
          // filled on success.
          int rc = StartSearch(rec, k.arg(0).str(), int(k.arg(1).i));
          if (rc == 0)
              rc = NextEntry(rec);
          if (rc != 0) {
              // On failure F becomes nil and the result is the error, ENOENT when nothing matched.
              k.arg(2) = PsValue::nilObject();
              SetInt(k, rc);
              return;
          }
          // The host owns the record until the run ends; rec stays valid after the move because
          // only ownership changes.
          k.arg(2) = host.Adopt(std::move(made), QStringLiteral("TSearchRec"));
          SetInt(k, 0);
      });
    r("function FindNext(var F: TSearchRec): Integer;",
      [](PsCall& k) { SetInt(k, NextEntry(Host().Checked<TPasSearchRec>(k.arg(0).p))); });
    r("procedure FindClose(var F: TSearchRec);", [](PsCall& k) {
        // A nil F is allowed; after the call F is nil, so a second FindClose does nothing.
        if (k.arg(0).objectPtr())
            Host().FreeObject(k.arg(0).p);
        k.arg(0) = PsValue::nilObject();
    });
    r("function ExpandFileNameCase(const FileName: string; out MatchFound: TFilenameCaseMatch): "
      "string;",
      [](PsCall& k) {
          const QString full = Expand(k.arg(0).str());
          int match = 0; // mkNone
          QString result = full;
          // An existing name matches exactly; the numbers follow the order of TFilenameCaseMatch
          // registered below.
          if (QFileInfo::exists(full)) {
              match = 1; // mkExactMatch
          } else {
              const QFileInfo info(full);
              const QStringList names = QDir(info.path())
                                            .entryList(QDir::AllEntries | QDir::Hidden |
                                                       QDir::System | QDir::NoDotAndDotDot);
              QStringList same;
              for (const QString& name : names)
                  if (name.compare(info.fileName(), Qt::CaseInsensitive) == 0)
                      same << name;
              // Otherwise the folder is scanned case-insensitively: one match gives its real
              // spelling, several leave the name as expanded and answer ambiguous, none answers
              // mkNone.
              if (same.size() == 1) {
                  match = 2; // mkSingleMatch
                  result = info.path() + QLatin1Char('/') + same.first();
              } else if (same.size() > 1) {
                  match = 3; // mkAmbiguous
              }
          }
          k.arg(1) = PsValue::fromInt(match);
          SetStr(k, result);
      });
}

void RegisterTextRoutines(TRegistrar& r) {
    // CompareStr is ordinal and CompareText folds only ASCII; the Ansi forms compare by locale,
    // AnsiCompareText after case folding.
    r("function CompareStr(const S1, S2: string): Integer;",
      [](PsCall& k) { SetInt(k, CompareOrdinal(k.arg(0).str(), k.arg(1).str())); });
    r("function SameStr(const S1, S2: string): Boolean;",
      [](PsCall& k) { SetBool(k, k.arg(0).str() == k.arg(1).str()); });
    r("function CompareText(const S1, S2: string): Integer;",
      [](PsCall& k) { SetInt(k, CompareAsciiText(k.arg(0).str(), k.arg(1).str())); });
    r("function SameText(const S1, S2: string): Boolean;",
      [](PsCall& k) { SetBool(k, CompareAsciiText(k.arg(0).str(), k.arg(1).str()) == 0); });
    r("function AnsiCompareStr(const S1, S2: string): Integer;",
      [](PsCall& k) { SetInt(k, CompareLocale(k.arg(0).str(), k.arg(1).str())); });
    // Exact equality, not a locale comparison.
    r("function AnsiSameStr(const S1, S2: string): Boolean;",
      [](PsCall& k) { SetBool(k, k.arg(0).str() == k.arg(1).str()); });
    r("function AnsiCompareText(const S1, S2: string): Integer;", [](PsCall& k) {
        SetInt(k, CompareLocale(k.arg(0).str().toCaseFolded(), k.arg(1).str().toCaseFolded()));
    });
    r("function AnsiSameText(const S1, S2: string): Boolean;", [](PsCall& k) {
        SetBool(k, k.arg(0).str().compare(k.arg(1).str(), Qt::CaseInsensitive) == 0);
    });
    r("function TrimLeft(const S: string): string;",
      [](PsCall& k) { SetStr(k, TrimLeftText(k.arg(0).str())); });
    r("function TrimRight(const S: string): string;",
      [](PsCall& k) { SetStr(k, TrimRightText(k.arg(0).str())); });
    r("function QuotedStr(const S: string): string;",
      [](PsCall& k) { SetStr(k, Quoted(k.arg(0).str(), QLatin1Char('\''))); });
    r("function AnsiQuotedStr(const S: string; Quote: Char): string;",
      [](PsCall& k) { SetStr(k, Quoted(k.arg(0).str(), QChar(char16_t(k.arg(1).i)))); });
    r("function AnsiDequotedStr(const S: string; AQuote: Char): string;",
      [](PsCall& k) { SetStr(k, Dequoted(k.arg(0).str(), QChar(char16_t(k.arg(1).i)))); });
    r("function AdjustLineBreaks(const S: string; Style: TTextLineBreakStyle): string;",
      [](PsCall& k) {
          QString s = k.arg(0).str();
          // Every break becomes LF first, then CRLF when Style is tlbsCRLF (1): "a\rb\r\nc"
          // becomes "a\nb\nc", then "a\r\nb\r\nc".
          s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
          s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
          if (k.arg(1).i == 1) // tlbsCRLF
              s.replace(QLatin1String("\n"), QLatin1String("\r\n"));
          SetStr(k, s);
      });
    r("function IsValidIdent(const Ident: string): Boolean;", [](PsCall& k) {
        const QString s = k.arg(0).str();
        bool ok = !s.isEmpty();
        for (qsizetype i = 0; i < s.size() && ok; ++i) {
            const char16_t c = s[i].unicode();
            // ASCII letters and underscore only, digits after the first character; dots, as in
            // qualified names, fail.
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
            ok = letter || (i > 0 && c >= '0' && c <= '9');
        }
        SetBool(k, ok);
    });
    r("function IntToHex(Value: Int64; Digits: Integer): string;", [](PsCall& k) {
        // The value is read as 64-bit unsigned, so -1 gives sixteen F's. Digits is clamped to 0 to
        // 32 and only pads, never cuts: 255 with 4 gives "00FF".
        SetStr(k,
               QString::number(quint64(k.arg(0).i), 16)
                   .toUpper()
                   .rightJustified(int(std::clamp<int64_t>(k.arg(1).i, 0, 32)), QLatin1Char('0')));
    });
    r("function TryStrToInt(const S: string; out Value: Integer): Boolean;", [](PsCall& k) {
        int64_t v = 0;
        const bool ok = ParseInt(k.arg(0).str(), v, INT32_MIN, INT32_MAX);
        // Value is 0 when the text fails.
        k.arg(1) = PsValue::fromInt(ok ? v : 0);
        SetBool(k, ok);
    });
    r("function StrToInt64Def(const S: string; const Default: Int64): Int64;", [](PsCall& k) {
        int64_t v = 0;
        SetInt(k, ParseInt(k.arg(0).str(), v, INT64_MIN, INT64_MAX) ? v : k.arg(1).i);
    });
    r("function TryStrToInt64(const S: string; out Value: Int64): Boolean;", [](PsCall& k) {
        int64_t v = 0;
        const bool ok = ParseInt(k.arg(0).str(), v, INT64_MIN, INT64_MAX);
        k.arg(1) = PsValue::fromInt(ok ? v : 0);
        SetBool(k, ok);
    });
    r("function StrToBool(const S: string): Boolean;", [](PsCall& k) {
        bool v = false;
        if (!ParseBool(k.arg(0).str(), v))
            NotValid(k.arg(0).str(), "boolean value");
        SetBool(k, v);
    });
    r("function StrToBoolDef(const S: string; const Default: Boolean): Boolean;", [](PsCall& k) {
        bool v = false;
        SetBool(k, ParseBool(k.arg(0).str(), v) ? v : k.arg(1).toBool());
    });
    r("function TryStrToBool(const S: string; out Value: Boolean): Boolean;", [](PsCall& k) {
        bool v = false;
        const bool ok = ParseBool(k.arg(0).str(), v);
        // Value is False when the text fails, since ParseBool leaves it unset.
        k.arg(1) = PsValue::fromBool(v);
        SetBool(k, ok);
    });
    r("function BoolToStr(B: Boolean; UseBoolStrs: Boolean = False): string;", [](PsCall& k) {
        const bool b = k.arg(0).toBool();
        // The second argument is optional; without it, or when False, the answers are "-1" and
        // "0".
        SetStr(k, k.count > 1 && k.arg(1).toBool() ? (b ? S("True") : S("False"))
                                                   : (b ? S("-1") : S("0")));
    });
    r("function LoadStr(Ident: Integer): string;", [](PsCall& k) { SetStr(k, QString()); });
    r("function FmtLoadStr(Ident: Integer; const Args: array of const): string;",
      [](PsCall& k) { SetStr(k, QString()); });
    r("function Format(const Format: string; const Args: array of const): string;",
      [](PsCall& k) { SetStr(k, FormatText(k.arg(0).str(), FormatArgs(k.arg(1)))); });
    r("procedure FmtStr(var Result: string; const Format: string; const Args: array of const);",
      [](PsCall& k) {
          k.arg(0) = PsValue::fromString(FormatText(k.arg(1).str(), FormatArgs(k.arg(2))));
      });
    r("function StringToUTF8Bytes(const Val: string): TBytes;",
      [](PsCall& k) { k.result = BytesValue(k.arg(0).str().toUtf8()); });
    r("function StringToBytes(const Val: string): TBytes;",
      [](PsCall& k) { k.result = BytesValue(LocaleBytes(k.arg(0).str())); });
}

void RegisterNumberRoutines(TRegistrar& r) {
    r("function CurrToStr(Value: Currency): string;", [](PsCall& k) {
        double v = 0;
        // An out-of-range value leaves v at 0, so it prints "0".
        ToCurrency(k.arg(0).toFloat(), v);
        SetStr(k, FloatToText(v));
    });
    r("function FloatToCurr(const Value: Extended): Currency;", [](PsCall& k) {
        double v = 0;
        if (!ToCurrency(k.arg(0).toFloat(), v))
            throw EConvertError(QStringLiteral("'%1' is not a valid currency value")
                                    .arg(FloatToText(k.arg(0).toFloat())));
        SetFloat(k, v);
    });
    r("function TryFloatToCurr(const Value: Extended; out AResult: Currency): Boolean;",
      [](PsCall& k) {
          double v = 0;
          const bool ok = ToCurrency(k.arg(0).toFloat(), v);
          // AResult is 0 when the value is out of range.
          k.arg(1) = PsValue::fromFloat(v);
          SetBool(k, ok);
      });
    r("function FormatFloat(const Format: string; Value: Extended): string;",
      [](PsCall& k) { SetStr(k, FormatFloat(k.arg(0).str(), k.arg(1).toFloat())); });
    // The same formatter as FormatFloat, without the four-decimal rounding first.
    r("function FormatCurr(const Format: string; Value: Currency): string;",
      [](PsCall& k) { SetStr(k, FormatFloat(k.arg(0).str(), k.arg(1).toFloat())); });
    r("function StrToFloatDef(const S: string; const Default: Extended): Extended;", [](PsCall& k) {
        double v = 0;
        SetFloat(k, ParseFloat(k.arg(0).str(), v) ? v : k.arg(1).toFloat());
    });
    r("function TryStrToFloat(const S: string; out Value: Extended): Boolean;", [](PsCall& k) {
        double v = 0;
        const bool ok = ParseFloat(k.arg(0).str(), v);
        k.arg(1) = PsValue::fromFloat(ok ? v : 0);
        SetBool(k, ok);
    });
    r("function StrToCurr(const S: string): Currency;", [](PsCall& k) {
        double v = 0;
        // The text must parse and fit the Currency range; the result is rounded to four decimals.
        if (!ParseFloat(k.arg(0).str(), v) || !ToCurrency(v, v))
            NotValid(k.arg(0).str(), "floating point value");
        SetFloat(k, v);
    });
    r("function StrToCurrDef(const S: string; const Default: Currency): Currency;", [](PsCall& k) {
        double v = 0;
        SetFloat(k, ParseFloat(k.arg(0).str(), v) && ToCurrency(v, v) ? v : k.arg(1).toFloat());
    });
    r("function TryStrToCurr(const S: string; out Value: Currency): Boolean;", [](PsCall& k) {
        double v = 0;
        const bool ok = ParseFloat(k.arg(0).str(), v) && ToCurrency(v, v);
        k.arg(1) = PsValue::fromFloat(ok ? v : 0);
        SetBool(k, ok);
    });
}

void RegisterDateRoutines(TRegistrar& r) {
    r("function EncodeDate(Year, Month, Day: Word): TDateTime;", [](PsCall& k) {
        SetFloat(k, EncodeDate(int(k.arg(0).i), int(k.arg(1).i), int(k.arg(2).i)));
    });
    r("function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime;", [](PsCall& k) {
        SetFloat(k, EncodeTime(int(k.arg(0).i), int(k.arg(1).i), int(k.arg(2).i), int(k.arg(3).i)));
    });
    r("function TryEncodeDate(Year, Month, Day: Word; out Date: TDateTime): Boolean;",
      [](PsCall& k) {
          TDateTime v = 0;
          const bool ok = TryEncodeDate(int(k.arg(0).i), int(k.arg(1).i), int(k.arg(2).i), v);
          k.arg(3) = PsValue::fromFloat(v);
          SetBool(k, ok);
      });
    r("function TryEncodeTime(Hour, Min, Sec, MSec: Word; out Time: TDateTime): Boolean;",
      [](PsCall& k) {
          TDateTime v = 0;
          const bool ok =
              TryEncodeTime(int(k.arg(0).i), int(k.arg(1).i), int(k.arg(2).i), int(k.arg(3).i), v);
          k.arg(4) = PsValue::fromFloat(v);
          SetBool(k, ok);
      });
    r("procedure DecodeDate(const DateTime: TDateTime; var Year, Month, Day: Word);",
      [](PsCall& k) {
          const DateTimeParts p = DecodeDateTime(k.arg(0).toFloat());
          k.arg(1) = PsValue::fromInt(p.year);
          k.arg(2) = PsValue::fromInt(p.month);
          k.arg(3) = PsValue::fromInt(p.day);
      });
    r("function DecodeDateFully(const DateTime: TDateTime; var Year, Month, Day, DOW: Word): "
      "Boolean;",
      [](PsCall& k) {
          const DateTimeParts p = DecodeDateTime(k.arg(0).toFloat());
          const QDate d(p.year, p.month, p.day);
          k.arg(1) = PsValue::fromInt(p.year);
          k.arg(2) = PsValue::fromInt(p.month);
          k.arg(3) = PsValue::fromInt(p.day);
          // QDate counts Monday 1 to Sunday 7; "% 7 + 1" gives Sunday 1, Monday 2 and Saturday 7.
          k.arg(4) = PsValue::fromInt(d.dayOfWeek() % 7 + 1);
          // The Boolean result is whether the year is a leap year.
          SetBool(k, QDate::isLeapYear(p.year));
      });
    r("procedure DecodeTime(const DateTime: TDateTime; var Hour, Min, Sec, MSec: Word);",
      [](PsCall& k) {
          const DateTimeParts p = DecodeDateTime(k.arg(0).toFloat());
          k.arg(1) = PsValue::fromInt(p.hour);
          k.arg(2) = PsValue::fromInt(p.minute);
          k.arg(3) = PsValue::fromInt(p.second);
          k.arg(4) = PsValue::fromInt(p.msec);
      });
    r("function DayOfWeek(const DateTime: TDateTime): Word;", [](PsCall& k) {
        // The same Sunday-first numbering; the value is validated first.
        SetInt(k, DateTimeToQDate(CheckedDate(k.arg(0).toFloat())).dayOfWeek() % 7 + 1);
    });
    r("function Date: TDateTime;", [](PsCall& k) { SetFloat(k, Today()); });
    // The fractional part of the current local date-time, the time of day.
    auto timeOfDay = [](PsCall& k) {
        const TDateTime now = QDateTimeToDateTime(QDateTime::currentDateTime());
        SetFloat(k, now - std::floor(now));
    };
    r("function Time: TDateTime;", timeOfDay);
    r("function GetTime: TDateTime;", timeOfDay);
    r("function Now: TDateTime;",
      [](PsCall& k) { SetFloat(k, QDateTimeToDateTime(QDateTime::currentDateTime())); });
    r("function CurrentYear: Word;", [](PsCall& k) { SetInt(k, QDate::currentDate().year()); });
    r("function IncMonth(const DateTime: TDateTime; NumberOfMonths: Integer): TDateTime;",
      [](PsCall& k) {
          const double value = CheckedDate(k.arg(0).toFloat());
          const DateTimeParts p = DecodeDateTime(value);
          // The month step is done on the decoded parts; 2024-01-31 12:00 plus 1 gives 2024-02-29
          // 12:00.
          const QDate d = AddMonths(p.year, p.month, p.day, k.arg(1).i);
          TDateTime date = 0;
          if (!TryEncodeDate(d.year(), d.month(), d.day(), date))
              throw EConvertError(QStringLiteral("Invalid date-time value"));
          // The magnitude of the fraction is the time of day, also for values below zero.
          SetFloat(k, ComposeDateTime(date, std::fabs(value - std::trunc(value))));
      });
    r("procedure IncAMonth(var Year, Month, Day: Word; NumberOfMonths: Integer);", [](PsCall& k) {
        const QDate d = AddMonths(int(k.arg(0).i), int(k.arg(1).i), int(k.arg(2).i), k.arg(3).i);
        // The year range of the date type is checked, since AddMonths can step beyond it.
        if (!d.isValid() || d.year() < MinYear || d.year() > MaxYear)
            throw EConvertError(QStringLiteral("Invalid date-time value"));
        k.arg(0) = PsValue::fromInt(d.year());
        k.arg(1) = PsValue::fromInt(d.month());
        k.arg(2) = PsValue::fromInt(d.day());
    });
    r("procedure ReplaceTime(var DateTime: TDateTime; const NewTime: TDateTime);", [](PsCall& k) {
        const double date = k.arg(0).toFloat(), time = k.arg(1).toFloat();
        // The date part of DateTime stays; the time part comes from NewTime.
        k.arg(0) = PsValue::fromFloat(
            ComposeDateTime(std::trunc(date), std::fabs(time - std::trunc(time))));
    });
    r("procedure ReplaceDate(var DateTime: TDateTime; const NewDate: TDateTime);", [](PsCall& k) {
        const double value = k.arg(0).toFloat(), date = k.arg(1).toFloat();
        // The time part of DateTime stays; the date part comes from NewDate.
        k.arg(0) = PsValue::fromFloat(
            ComposeDateTime(std::trunc(date), std::fabs(value - std::trunc(value))));
    });
    r("function IsLeapYear(Year: Word): Boolean;",
      [](PsCall& k) { SetBool(k, QDate::isLeapYear(int(k.arg(0).i))); });
    r("function DateToStr(const DateTime: TDateTime): string;", [](PsCall& k) {
        // Short date format for DateToStr, long time format for TimeToStr and the "c" format for
        // DateTimeToStr, all from the default settings.
        SetStr(k, TextOfDate(TFormatSettings::Default().ShortDateFormat, k.arg(0).toFloat()));
    });
    r("function TimeToStr(const DateTime: TDateTime): string;", [](PsCall& k) {
        SetStr(k, TextOfDate(TFormatSettings::Default().LongTimeFormat, k.arg(0).toFloat()));
    });
    r("function DateTimeToStr(const DateTime: TDateTime): string;",
      [](PsCall& k) { SetStr(k, TextOfDate(S("c"), k.arg(0).toFloat())); });
    // The three readers of each kind share one parser; a date without time, a time without
    // date, or both are all accepted, as the platform does.
    const struct {
        const char* Name;
        const char* What;
    } kinds[] = {{"Date", "date"}, {"Time", "time"}, {"DateTime", "date and time"}};
    for (const auto& kind : kinds) {
        const QByteArray name(kind.Name);
        const char* what = kind.What;
        // Each kind gives StrToX, StrToXDef and TryStrToX; only the error text differs. what
        // points at a string literal, so capturing the pointer is enough.
        r(QByteArray("function StrTo" + name + "(const S: string): TDateTime;").constData(),
          [what](PsCall& k) {
              TDateTime v = 0;
              if (!TryTextToDateTime(k.arg(0).str(), v))
                  NotValid(k.arg(0).str(), what);
              SetFloat(k, v);
          });
        r(QByteArray("function StrTo" + name +
                     "Def(const S: string; const Default: TDateTime): TDateTime;")
              .constData(),
          [](PsCall& k) {
              TDateTime v = 0;
              SetFloat(k, TryTextToDateTime(k.arg(0).str(), v) ? v : k.arg(1).toFloat());
          });
        r(QByteArray("function TryStrTo" + name +
                     "(const S: string; out Value: TDateTime): Boolean;")
              .constData(),
          [](PsCall& k) {
              TDateTime v = 0;
              const bool ok = TryTextToDateTime(k.arg(0).str(), v);
              // Value is 0 when the text fails.
              k.arg(1) = PsValue::fromFloat(ok ? v : 0);
              SetBool(k, ok);
          });
    }
    r("function FormatDateTime(const Format: string; DateTime: TDateTime): string;",
      [](PsCall& k) { SetStr(k, TextOfDate(k.arg(0).str(), k.arg(1).toFloat())); });
    r("procedure DateTimeToString(var Result: string; const Format: string; DateTime: TDateTime);",
      [](PsCall& k) {
          k.arg(0) = PsValue::fromString(TextOfDate(k.arg(1).str(), k.arg(2).toFloat()));
      });
    // The same bounds as the MinDateTime and MaxDateTime constants registered below.
    constexpr double MinScriptDate = -657434.0, MaxScriptDate = 2958465.99999;
    auto inRange = [=](double v) {
        return std::isfinite(v) && v >= MinScriptDate && v <= MaxScriptDate;
    };
    r("function FloatToDateTime(const Value: Extended): TDateTime;", [inRange](PsCall& k) {
        const double v = k.arg(0).toFloat();
        if (!inRange(v))
            throw EConvertError(
                QStringLiteral("'%1' is not a valid date and time").arg(FloatToText(v)));
        SetFloat(k, v);
    });
    r("function TryFloatToDateTime(const Value: Extended; out AResult: TDateTime): Boolean;",
      [inRange](PsCall& k) {
          const double v = k.arg(0).toFloat();
          const bool ok = inRange(v);
          // AResult is 0 when the value is out of range.
          k.arg(1) = PsValue::fromFloat(ok ? v : 0);
          SetBool(k, ok);
      });
}

} // namespace

void RegisterSysUtilsFileFunctions(PsCompiler& compiler) {
    const struct {
        const char* Name;
        int Value;
    } constants[] = {{"MAX_PATH", 260}, {"faReadOnly", 1},    {"faHidden", 2},   {"faSysFile", 4},
                     {"faVolumeID", 8}, {"faDirectory", 16},  {"faArchive", 32}, {"faSymLink", 64},
                     {"faNormal", 128}, {"faTemporary", 256}, {"faAnyFile", 511}};
    // faVolumeID, faArchive, faNormal and faTemporary are declared for scripts, but Attributes
    // never sets them; faAnyFile has all nine bits.
    for (const auto& c : constants)
        compiler.addConstant(QLatin1String(c.Name), S("Longint"), PsValue::fromInt(c.Value));
    const struct {
        const char* Name;
        const char* Definition;
    } types[] = {
        {"TDateTime", "Double"},
        {"TFileName", "string"},
        {"TBytes", "array of Byte"},
        {"THandle", "Longint"},
        {"WideChar", "Char"},
        {"DWORD", "LongWord"},
        {"TFilenameCaseMatch", "(mkNone, mkExactMatch, mkSingleMatch, mkAmbiguous)"},
        {"TTextLineBreakStyle", "(tlbsLF, tlbsCRLF)"},
        {"Comp", "Int64"},
        {"TSystemTime", "record wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, "
                        "wMilliseconds: Word; end"},
    };
    // The types come before the routines whose headers name them; the enumerations' order gives
    // the numbers ExpandFileNameCase and AdjustLineBreaks use.
    for (const auto& t : types)
        if (!compiler.addType(QLatin1String(t.Name), QLatin1String(t.Definition)))
            qWarning("SysUtils type %s: %s", t.Name, qPrintable(compiler.lastError()));
    compiler.addConstant(S("MinDateTime"), S("TDateTime"), PsValue::fromFloat(-657434.0));
    compiler.addConstant(S("MaxDateTime"), S("TDateTime"), PsValue::fromFloat(2958465.99999));
    TRegistrar r{compiler};
    RegisterFileRoutines(r);
    RegisterTextRoutines(r);
    RegisterNumberRoutines(r);
    RegisterDateRoutines(r);
}

void DefineSearchRec(TPasScript& host, TPasBinder& b) {
    const S cls = QStringLiteral("TSearchRec");
    // The record's fields are read-only properties over Current; at run time only the read
    // accessors are bound.
    b.Class(cls, QStringLiteral("TObject"));
    auto rec = [&host](PsCall& k) -> TPasSearchRec::TEntry& {
        // Self raises a run-time error once FindClose freed the record, so a property read after
        // it fails cleanly.
        return host.Self<TPasSearchRec>(k).Current;
    };
    b.Property(cls, S("Time"), S("Integer"), [rec](PsCall& k) { SetInt(k, rec(k).Time); }, {});
    b.Property(cls, S("Size"), S("Int64"), [rec](PsCall& k) { SetInt(k, rec(k).Size); }, {});
    b.Property(cls, S("Attr"), S("Integer"), [rec](PsCall& k) { SetInt(k, rec(k).Attr); }, {});
    b.Property(cls, S("Name"), S("string"), [rec](PsCall& k) { SetStr(k, rec(k).Name); }, {});
}
