#pragma once

// The options dialog's "Type Mappings" page: which field type each declared type maps to, in
// a grid the user adds to, deletes from or resets.

#include "quenta/core/QNTypeMapping.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <utility>

class IPrompter;
class QPushButton;
class QTableWidget;

// Checks the grid's rows: the first whose mapped name is not a field type, as the message
// "Invalid type mapping: <declared> -> <mapped>"; empty when every row maps.
QString CheckTypeMappingRows(const QList<std::pair<QString, QString>>& rows);

class TOptionsTypeMappingsPage : public QWidget {
public:
    explicit TOptionsTypeMappingsPage(IPrompter& prompter, QWidget* parent = nullptr);

    // The grid's rows as mappings.
    void SetTypeMappings(const TQNTypeMappings& value);
    // OK: the rows into FTypeMappings; the message of the first invalid row (nothing read)
    // or empty.
    QString Accept();

    // The edited copy after Accept.
    TQNTypeMappings FTypeMappings;
    // Whether the user changed a row since SetTypeMappings.
    bool FTypeMappingsChanged = false;

    QTableWidget* grdTypeMappings;
    QPushButton *btnAddMapping, *btnDeleteMapping, *btnResetMappings;

private:
    void AddMappingRow(const QString& declared, const QString& mapped);
    void DeleteSelectedRows();
    void ResetMappings();

    IPrompter& FPrompter;
    QStringList FFieldTypeNames;
};
