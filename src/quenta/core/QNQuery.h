#pragma once

// TQNQuery: an SQL dataset over the text of a list of lines, with parameters that may be
// bound by hand or taken from a master dataset's current row (DataSource). With a filter
// that the statement can take, the filter becomes the statement's WHERE clause.

#include "platform/db/Params.h"
#include "quenta/core/QNDataLink.h"
#include "quenta/core/QNSQLDataSet.h"

#include <QStringList>

#include <functional>

// The query's SQL lines; every change is reported through OnChange.
class TQNSQLStrings {
public:
    const QStringList& Lines() const { return FLines; }
    int Count() const { return int(FLines.size()); }
    // The lines joined by line breaks.
    QString Text() const { return FLines.join(QLatin1Char('\n')); }
    void SetText(const QString& value);
    void Add(const QString& line);
    void Clear();

    std::function<void()> OnChange;

private:
    void Changed() {
        if (OnChange)
            OnChange();
    }
    QStringList FLines;
};

class TQNQuery : public TQNSQLDataSet {
public:
    explicit TQNQuery(QObject* owner = nullptr);
    ~TQNQuery() override;

    TQNSQLStrings& SQL() { return FSQL; }
    const TQNSQLStrings& SQL() const { return FSQL; }
    // The parameters, built from the text when the list is empty.
    TParams& Params() { return GetParams(); }
    TParams& GetParams();
    int ParamCount() { return GetParamCount(); }
    int GetParamCount();
    TParam* ParamByName(const QString& name);
    // Whether a change of a SELECT text rebuilds the parameter list.
    bool ParamCheck() const { return FParamCheck; }
    void SetParamCheck(bool value) { FParamCheck = value; }
    TDataSource* DataSource() const { return FDataLink.DataSource(); }
    // Raises "Circular reference" for a source fed by this query.
    void SetDataSource(TDataSource* value);
    TDataSource* GetDataSource() const override { return DataSource(); }

    void ExecSQL() override;
    // Unbound parameters take the master's field values; without a master an unbound
    // parameter raises "Required param not set: <name>".
    void SetParamsFromCursor();
    void CreateParams(const QString& text);
    bool CanServerFilter() override;

protected:
    void InternalSetParams(TSQLHandle* handle) override;
    // Settles the statement (with the server filter) before the dataset opens.
    void DoBeforeOpen() override;
    void QueryChanged();

private:
    TQNSQLStrings FSQL;
    TParams FParams;
    TQNDataLink FDataLink;
    bool FParamCheck = true;
    // CanServerFilter's answer for the text it was worked out on: the status line asks after
    // every move while a filter is on, and the answer needs the text split and compiled.
    QString FServerFilterText;
    bool FServerFilter = false;
    bool FServerFilterKnown = false;
};
