/*
 * Maps each clipboard format to a name and a MIME type through one table indexed by the enum
 * value, and finds the MIME type of a name by a linear search. It also hands out one set of fixed
 * date and number formats, and pins Qt's default locale and the C library's numeric locale to C.
 */
#include "workbench/UInitApplication.h"

#include <QLocale>

#include <clocale>

namespace {

struct TFormatEntry {
    const char* Name;
    const char* MimeType;
};

// In the order the formats are registered.
constexpr TFormatEntry Formats[ClipboardFormatCount] = {
    {"CSV", "text/csv"},
    {"CSV BINARY", "application/x-kestrane-csv-binary"},
    {"HTML Format", "text/html"},
    {"Kestrane Field", "application/x-kestrane-field"},
    {"Kestrane Index", "application/x-kestrane-index"},
    {"Kestrane Check Constraint", "application/x-kestrane-check-constraint"},
    {"Kestrane Unique Constraint", "application/x-kestrane-unique-constraint"},
    {"Kestrane Trigger", "application/x-kestrane-trigger"},
    {"Kestrane Objects", "application/x-kestrane-objects"},
    {"Kestrane Foreign Key", "application/x-kestrane-foreign-key"},
};

} // namespace

QString ClipboardFormatName(TClipboardFormat format) {
    // The format must lie in 0..ClipboardFormatCount-1, and the table must keep the enum's order,
    // because the enum value is the index.
    return QLatin1String(Formats[format].Name);
}

QString ClipboardMimeType(TClipboardFormat format) {
    return QLatin1String(Formats[format].MimeType);
}

QString ClipboardMimeTypeOf(const QString& formatName) {
    // Names are compared case-sensitively, so "csv" gives an empty string.
    for (const TFormatEntry& entry : Formats)
        if (formatName == QLatin1String(entry.Name))
            return QLatin1String(entry.MimeType);
    return QString();
}

const TFormatSettings& FormatSettings() {
    // Built on the first call and shared by every later caller.
    static const TFormatSettings settings;
    return settings;
}

void InitApplication() {
    // The carrier classes of copied schema objects stream themselves; they need no
    // registration here.
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_NUMERIC, "C");
}
