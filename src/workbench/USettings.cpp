/*
 * Flattens multi-line texts to one setting value by joining their lines with a control-character
 * delimiter, and splits them back into CR LF lines. Editor texts that hold SQL keys go through
 * Encrypt behind a marker, and DecodeEditorText undoes either form. The user's settings file is
 * created with owner-only permissions before the store opens it, and the ini beside the executable
 * is only read for a few integers. Colours convert between the stored 0x00BBGGRR or system-index
 * form and QColor. Fonts are kept as five keys under a prefix, read and written with the same
 * layout.
 */
#include "workbench/USettings.h"

#include "quenta/core/SQLKeyMask.h"
#include "workbench/SettingsStore.h"
#include "workbench/UTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QSettings>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Appended after every item by DecodeString.
const QString CRLF = QStringLiteral("\r\n");
// Put before a sealed editor text; no encoded text starts with it (control characters are
// trimmed from editor texts).
const QString SealedMarker = QStringLiteral("\u0005sealed:");

// Delphi's Trim: blanks and control characters at both ends.
QString TrimControls(const QString& text) {
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text.at(from).unicode() <= u' ')
        ++from;
    while (to > from && text.at(to - 1).unicode() <= u' ')
        --to;
    return text.mid(from, to - from);
}

// The lines of a text: a final line break starts no other line.
QStringList TextLines(const QString& text) {
    QStringList lines;
    QString current;
    bool pending = false;
    // CR, LF and CR LF each end a line; pending records whether characters followed the last
    // break, so "a\r\nb\r\n" gives a and b, while "a\n\n" gives a and an empty line.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines << current;
            current.clear();
            pending = false;
            // A CR directly followed by LF is one break; without skipping the LF, CR LF would add
            // an empty line.
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else {
            current += c;
            pending = true;
        }
    }
    if (pending)
        lines << current;
    return lines;
}

} // namespace

// --- multi-line values ---

QString EncodeString(const QString& text, QChar delimiter) {
    // For example, "x\r\ny" with the default delimiter gives x, character 1, y; an empty line
    // inside the text leaves two delimiters side by side.
    return TextLines(text).join(delimiter);
}

QString EncodeStrings(const QStringList& list, QChar delimiter, bool encodeItems) {
    QStringList items = list;
    if (encodeItems)
        for (QString& item : items)
            item = EncodeString(item, QChar(2));
    return items.join(delimiter);
}

QString DecodeString(const QString& value, QChar delimiter) {
    // A one-line value gets no CR LF; "a", character 1, "b" gives "a\r\nb\r\n", with a break after
    // the last item too.
    if (!value.contains(delimiter))
        return value;
    QString text;
    for (const QString& item : value.split(delimiter))
        text += item + CRLF;
    return text;
}

void DecodeStrings(QStringList& list, const QString& value, QChar delimiter, bool decodeItems) {
    list.clear();
    // Checked first because splitting an empty string would give one empty item instead of none.
    if (value.isEmpty())
        return;
    list = value.split(delimiter);
    if (decodeItems)
        for (QString& item : list)
            item = DecodeString(item, QChar(2));
}

QString EncodeEditorText(const QString& text) {
    const QString encoded = EncodeString(text);
    // An unchanged result from HideSQLKeys is taken to mean the text holds no key, so it is stored
    // encoded but in clear.
    if (HideSQLKeys(text) == text)
        return encoded;
    const QString sealed = Encrypt(encoded);
    // An empty Encrypt result gives an empty value rather than the clear text.
    return sealed.isEmpty() ? QString() : SealedMarker + sealed;
}

QString EncodeSealedText(const QString& text) {
    const QString sealed = Encrypt(EncodeString(text));
    return sealed.isEmpty() ? QString() : SealedMarker + sealed;
}

QString DecodeEditorText(const QString& value) {
    QString stored = value;
    // A value without the marker is taken as plain encoded text.
    if (stored.startsWith(SealedMarker))
        stored = Decrypt(stored.mid(SealedMarker.size()));
    QString text = DecodeString(TrimControls(stored));
    // Removes every trailing break that DecodeString added; "a", character 1, "b" becomes
    // "a\r\nb\r\n", is cut to "a\r\nb" and gets one CR LF back.
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    return text + CRLF;
}

// --- files ---

QString UserSettingsFileName() {
    return UserSettingsFolder() + QStringLiteral("/3.x.ini");
}

bool CreatePrivateFile(const QString& fileName) {
    const QFileInfo info(fileName);
    if (info.isFile())
        return true;
    // Missing folders are made for the user alone.
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder))
            return false;
        // Applied to the folder that holds the file, right after mkpath made it.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
    }
    const QByteArray name = QFile::encodeName(fileName);
    // O_EXCL makes creation fail if the file appeared after the isFile check, so mode 0600 is
    // applied only to a file this call makes; O_CLOEXEC keeps the descriptor out of child
    // processes.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    // If another process created the file in between, that still counts as success, as long as the
    // path is now a file.
    return errno == EEXIST && QFileInfo(fileName).isFile();
}

std::unique_ptr<TIniSettingsStore> OpenUserSettings() {
    const QString fileName = UserSettingsFileName();
    // QSettings replaces the file on writing and keeps the permissions it finds, so the file
    // made here keeps 0600 for good.
    CreatePrivateFile(fileName);
    return std::make_unique<TIniSettingsStore>(fileName);
}

QString ExecutableIniFileName() {
    return QCoreApplication::applicationFilePath() + QStringLiteral(".ini");
}

TExecutableIni ReadExecutableIni(const QString& fileName) {
    TExecutableIni ini;
    if (!QFileInfo(fileName).isFile())
        return ini;
    // Only ever read: nothing is set on this object, so it never writes the file.
    const QSettings file(fileName, QSettings::IniFormat);
    const auto number = [&file](const char* key, int defaultValue) {
        bool ok = false;
        // The value is read as text and trimmed, so " 5 " counts; a non-number or a missing key
        // gives the default.
        const int value = file.value(QLatin1String(key)).toString().trimmed().toInt(&ok);
        return ok ? value : defaultValue;
    };
    // Any non-zero number turns the flag on, for example Log=2.
    ini.Log = number("Settings/Log", 0) != 0;
    ini.Thumbnails = number("Settings/Thumbnails", 0) != 0;
    // DataBufferSize=64 becomes 128; a missing key gives 512.
    ini.DataBufferSize = std::max(128, number("Settings/DataBufferSize", 512));
    ini.SmallChange = number("RecordEditorScrollbars/SmallChange", -1);
    ini.LargeChange = number("RecordEditorScrollbars/LargeChange", -1);
    return ini;
}

// --- colours ---

namespace {

// The palette role standing in for a system colour index.
QPalette::ColorRole RoleOfSystemColor(int index) {
    // Indices without a case, 0 among them, fall to Window.
    switch (index) {
    case 1:  // desktop
    case 12: // application workspace
    case 16: // button shadow
        return QPalette::Dark;
    case 2:  // active caption
    case 13: // highlight
        return QPalette::Highlight;
    case 5: // window
        return QPalette::Base;
    case 6:  // window frame
    case 21: // 3D dark shadow
        return QPalette::Shadow;
    case 7: // menu text
    case 8: // window text
        return QPalette::Text;
    case 9:  // caption text
    case 14: // highlight text
        return QPalette::HighlightedText;
    case 17: // grey text
        return QPalette::PlaceholderText;
    case 18: // button text
        return QPalette::ButtonText;
    case 20: // button highlight
        return QPalette::Light;
    case 22: // 3D light
        return QPalette::Midlight;
    case 23: // tooltip text
        return QPalette::ToolTipText;
    case 24: // tooltip background
        return QPalette::ToolTipBase;
    case 15: // button face
        return QPalette::Button;
    default:
        return QPalette::Window;
    }
}

} // namespace

QColor ColorFromSetting(TColor color, const QPalette& palette) {
    // A top byte of all ones marks a system colour whose low byte is the index, with the middle
    // bytes ignored; clWindow, 0xFF000005, gives the palette's Base colour.
    if ((quint32(color) & 0xFF000000u) == 0xFF000000u)
        return palette.color(RoleOfSystemColor(int(quint32(color) & 0xFF)));
    const quint32 value = quint32(color) & 0x00FFFFFFu;
    // Red is the low byte and blue the third, so 0x00FF8000 gives red 0, green 128, blue 255.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

QColor ColorFromSetting(TColor color) {
    return ColorFromSetting(color, QGuiApplication::palette());
}

TColor SettingFromColor(const QColor& color) {
    // Alpha is dropped and the top byte is always 0, so a colour written back never reads as a
    // system colour.
    return TColor(quint32(color.red()) | (quint32(color.green()) << 8) |
                  (quint32(color.blue()) << 16));
}

// --- fonts ---

int FontPointSize(const QFont& font) {
    // A font sized in pixels has no point size here; QFontInfo then reports the resolved size,
    // held at least 1.
    if (font.pointSize() > 0)
        return font.pointSize();
    return std::max(1, QFontInfo(font).pointSize());
}

void ReadFont(ISettingsStore& store, const QString& section, const QString& prefix,
              TFontSetting& font) {
    const auto key = [&prefix](const char* name) -> QString {
        return prefix + QLatin1String(name);
    };
    QFont& f = font.Font;
    const QString name = store.ReadString(section, key(".Name"), f.family());
    // A blank stored name keeps the current family.
    if (!name.trimmed().isEmpty())
        f.setFamily(name);
    const int size = store.ReadInteger(section, key(".Size"), FontPointSize(f));
    if (size >= 1 && size <= 999)
        f.setPointSize(size);
    font.Color = store.ReadInteger(section, key(".Color"), font.Color);
    // The current style bits are the default, so a missing Style key leaves the font as it is;
    // Style=5 sets bold and underline and clears italic and strike-out.
    const int current = (f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) | (f.underline() ? 4 : 0) |
                        (f.strikeOut() ? 8 : 0);
    const int style = store.ReadInteger(section, key(".Style"), current);
    f.setBold(style & 1);
    f.setItalic(style & 2);
    f.setUnderline(style & 4);
    f.setStrikeOut(style & 8);
    font.Charset = store.ReadInteger(section, key(".Charset"), font.Charset);
}

void WriteFont(ISettingsStore& store, const QString& section, const QString& prefix,
               const TFontSetting& font) {
    const auto key = [&prefix](const char* name) -> QString {
        return prefix + QLatin1String(name);
    };
    const QFont& f = font.Font;
    // Writes the same five keys with the same Style bits that ReadFont reads, so ReadFont can read
    // back what is written here.
    store.WriteString(section, key(".Name"), f.family());
    store.WriteInteger(section, key(".Size"), FontPointSize(f));
    store.WriteInteger(section, key(".Color"), font.Color);
    store.WriteInteger(section, key(".Style"),
                       (f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) | (f.underline() ? 4 : 0) |
                           (f.strikeOut() ? 8 : 0));
    store.WriteInteger(section, key(".Charset"), font.Charset);
}
