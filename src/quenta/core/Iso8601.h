#pragma once

#include "platform/db/DateTime.h"

#include <QString>

// The ISO 8601 reader: XML-schema style date-times.
class TIso8601 {
public:
    // Reads "yyyy-mm-dd", optionally followed by "T" and "hh:mm[:ss[.fraction]]", optionally
    // followed by "Z" or a "+hh:mm"/"-hh:mm" offset. With a zone the value is converted to local
    // time; without, it is taken as local time. Raises EConvertError for anything else.
    static TDateTime DateTimeFromIso8601(const QString& text);
};
