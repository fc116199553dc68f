#pragma once

// What the program sets once for the whole process at start-up: the clipboard formats it
// exchanges and the fixed number and date formats.

#include <QChar>
#include <QString>

// The clipboard formats, by the names the copy and paste commands use.
enum TClipboardFormat {
    cfCSV,                // "CSV"
    cfCSVBinary,          // "CSV BINARY"
    cfHTML,               // "HTML Format"
    cfKestraneField,      // "Kestrane Field"
    cfKestraneIndex,      // "Kestrane Index"
    cfKestraneCheck,      // "Kestrane Check Constraint"
    cfKestraneUnique,     // "Kestrane Unique Constraint"
    cfKestraneTrigger,    // "Kestrane Trigger"
    cfKestraneObjects,    // "Kestrane Objects"
    cfKestraneForeignKey, // "Kestrane Foreign Key"
};
inline constexpr int ClipboardFormatCount = cfKestraneForeignKey + 1;

// The format's name and the MIME type that carries it ("CSV" is text/csv, "HTML Format"
// text/html, the others types of our own).
QString ClipboardFormatName(TClipboardFormat format);
QString ClipboardMimeType(TClipboardFormat format);
// The MIME type of a format name; empty for a name that is none of the ten.
QString ClipboardMimeTypeOf(const QString& formatName);

// The process-wide formats, in Qt's notation.
struct TFormatSettings {
    QString ShortDateFormat = QStringLiteral("yyyy-MM-dd");
    QChar DateSeparator = u'-';
    QChar TimeSeparator = u':';
    QString ShortTimeFormat = QStringLiteral("hh:mm");
    QString LongTimeFormat = QStringLiteral("hh:mm:ss.zzz");
    QChar DecimalSeparator = u'.';
    QChar ThousandSeparator = u',';
    QChar ListSeparator = u',';
};
const TFormatSettings& FormatSettings();

// Fixes the process's formats: Qt's default locale becomes the C locale, and the C library's
// numeric locale "C" (QApplication sets the user's, which would change how Lua and the Excel
// writer print numbers). Call it after the application object exists. Qt keeps these formats
// when the user's locale settings change.
void InitApplication();
