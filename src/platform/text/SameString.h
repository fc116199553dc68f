#pragma once

// Equality of two strings where one is often a copy of the other (a name kept beside the
// object it was taken from): a shared text settles it without comparing characters, which
// QString's own comparison does not check.

#include <QString>

inline bool SameString(const QString& a, const QString& b) {
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}
