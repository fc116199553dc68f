#pragma once

// What the settings need beyond the store itself: multi-line values on one line, the user's
// settings file, the read-only ini file beside the executable, colours and fonts as the
// settings keep them.

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <memory>

class ISettingsStore;
class QPalette;
class TIniSettingsStore;

// --- multi-line values ---

// The lines of the text (a line ends at CR LF, LF or CR; a final line break starts no other
// line) joined with the delimiter. An empty text, or one empty line, gives an empty value.
QString EncodeString(const QString& text, QChar delimiter = QChar(1));
// The items joined with the delimiter; with encodeItems each item is first EncodeString'd
// with character 2.
QString EncodeStrings(const QStringList& list, QChar delimiter, bool encodeItems);
// A value without the delimiter comes back unchanged; otherwise its items (split at every
// delimiter) become lines, each followed by CR LF.
QString DecodeString(const QString& value, QChar delimiter = QChar(1));
// The list becomes the items of the value (an empty value gives none); with decodeItems each
// item is DecodeString'd with character 2.
void DecodeStrings(QStringList& list, const QString& value, QChar delimiter, bool decodeItems);

// An editor text as the settings keep it: encoded; a text that holds a database key (ATTACH
// ... KEY, PRAGMA key/rekey) is sealed with Encrypt behind a marker, so no key is ever stored
// in clear. Empty when sealing is not possible.
QString EncodeEditorText(const QString& text);
// A text that may hold keys in forms no SQL rule finds (a script's code): always sealed,
// read back by DecodeEditorText. Empty when sealing is not possible or the text is empty.
QString EncodeSealedText(const QString& text);
// The text back from a stored value: a sealed value is opened (empty when it does not
// authenticate); the value is trimmed of blanks and control characters, decoded, and ends with
// exactly one CR LF.
QString DecodeEditorText(const QString& value);

// --- files ---

// The user's settings file, "3.x.ini" in the settings folder.
QString UserSettingsFileName();
// The store on the user's settings file. A missing file is made first, readable and writable
// by the user alone (0600, its folder 0700), before anything is written to it.
std::unique_ptr<TIniSettingsStore> OpenUserSettings();
// Makes the file (and its folders) when missing, with mode 0600; false when it cannot.
bool CreatePrivateFile(const QString& fileName);

// The read-only ini file beside the executable: its path followed by ".ini".
QString ExecutableIniFileName();
struct TExecutableIni {
    bool Log = false;
    bool Thumbnails = false;
    int DataBufferSize = 512; // never below 128
    int SmallChange = -1;     // record editor scroll steps
    int LargeChange = -1;
};
// The values of the file; a missing file or key gives the defaults.
TExecutableIni ReadExecutableIni(const QString& fileName);

// --- colours ---

// A colour as the settings keep it: 0x00BBGGRR, or a system colour 0xFF000000 + index.
using TColor = qint32;
inline constexpr TColor clSystemColor = qint32(0xFF000000);
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clBtnFace = clSystemColor | 15;
// A system colour is the palette's colour for the matching role.
QColor ColorFromSetting(TColor color, const QPalette& palette);
QColor ColorFromSetting(TColor color);
TColor SettingFromColor(const QColor& color);

// --- fonts ---

// A font as the settings keep it under a prefix: <prefix>.Name, .Size (points), .Color,
// .Style (bold 1, italic 2, underline 4, strike-out 8) and .Charset.
struct TFontSetting {
    QFont Font;
    TColor Color = clWindowText;
    int Charset = 1; // kept as read; Qt has no character sets
};
// Each key is read with the font's current value as default; a size outside 1..999 points
// keeps the current size.
void ReadFont(ISettingsStore& store, const QString& section, const QString& prefix,
              TFontSetting& font);
void WriteFont(ISettingsStore& store, const QString& section, const QString& prefix,
               const TFontSetting& font);
int FontPointSize(const QFont& font);
