#pragma once

// The core's string fields: an empty text is stored as an empty value (never as null), and
// a value longer than the declared size is read back whole.

#include "platform/db/Fields.h"

class TQNStringField : public TStringField {
public:
    // The larger of the declared size and the byte length of the active record's value.
    int DataSize() const override;

protected:
    void SetAsStringValue(const QString& value) override;
};

class TQNWideStringField : public TWideStringField {
public:
    int DataSize() const override;
    void SetAsWideString(const QString& value) { SetAsStringValue(value); }
    QString AsWideString() const { return AsString(); }

protected:
    void SetAsStringValue(const QString& value) override;
};

// Installs the string classes as the defaults of ftString and ftWideString.
void RegisterStringFieldClasses();
