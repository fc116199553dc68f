#pragma once

// Small shared types of the data-access core.

#include "quenta/core/QNDatabase.h"

#include <QStringList>

// Pairs of names and values; names compare case-insensitively.
class TNameValueContainer {
public:
    void Clear();
    // Removes the pair when the name is present.
    void Delete(const QString& name);
    int Count() const { return int(FNames.size()); }
    // The value, empty when the name is absent.
    QString ValuesByName(const QString& name) const;
    // Replaces the value, or appends the pair.
    void SetValuesByName(const QString& name, const QString& value);
    const QStringList& Names() const { return FNames; }
    const QStringList& Values() const { return FValues; }

private:
    int IndexOf(const QString& name) const;

    QStringList FNames;
    QStringList FValues;
};

// Append one empty record and return its index.
int AddFieldInfoRec(TFieldInfoRecs& recs);
int AddTableInfoRec(TTableInfoRecs& recs);
