#pragma once

// A small reference-counted table of strings: the SQLite driver returns the rows of its
// schema pragmas in it. Rows and columns are addressed 0-based; columns also by name
// (case-insensitive).

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class IRecordSet {
public:
    virtual ~IRecordSet() = default;

    virtual QStringList& GetNames() = 0;
    virtual QList<QStringList>& GetRecs() = 0;
    virtual int GetRecordCount() const = 0;
    virtual void Clear() = 0;
    // Appends a column; only while the set holds no row.
    virtual void AddField(const QString& name) = 0;
    // Appends a row with one empty value per column.
    virtual void Append() = 0;
    virtual QString GetValueByName(int recNo, const QString& fieldName) const = 0;
    virtual void SetValueByName(int recNo, const QString& fieldName, const QString& value) = 0;
    virtual QString GetValue(int recNo, int fieldNo) const = 0;
    virtual void SetValue(int recNo, int fieldNo, const QString& value) = 0;
};

// Lives as long as a reference holds it.
using IRecordSetPtr = std::shared_ptr<IRecordSet>;

class TRecordSet : public IRecordSet {
public:
    QStringList& GetNames() override { return FNames; }
    QList<QStringList>& GetRecs() override { return FRecs; }
    int GetRecordCount() const override { return int(FRecs.size()); }
    void Clear() override;
    void AddField(const QString& name) override;
    void Append() override;
    QString GetValueByName(int recNo, const QString& fieldName) const override;
    void SetValueByName(int recNo, const QString& fieldName, const QString& value) override;
    QString GetValue(int recNo, int fieldNo) const override;
    void SetValue(int recNo, int fieldNo, const QString& value) override;

private:
    int FieldIndex(const QString& fieldName) const;
    void CheckCell(int recNo, int fieldNo) const;

    QStringList FNames;
    QList<QStringList> FRecs;
    int FCurrentRec = -1;
};

// A new, empty record set.
IRecordSetPtr CreateRecordSet();
