#pragma once

#include <QString>

// The first lines of a statement for error messages: at most five lines, "..." appended to the
// fifth when more followed.
QString ExtractStartLines(const QString& SQL);
