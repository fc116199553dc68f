#pragma once

// The field-mapping dialog: which column of a source dataset fills which column of a
// destination dataset. One grid row per destination column; its SourceField cell is a
// drop-down list of the source's columns. The result is two parallel lists.

#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;
class TDataSet;
class TDataSource;
class TField;
class TKestraneDBGrid;
class TQNMemDataSet;

class TfrmFieldMapping : public QDialog {
public:
    explicit TfrmFieldMapping(QWidget* parent = nullptr);
    ~TfrmFieldMapping() override;

    TDataSet* SourceDataSet() const { return FSourceDataSet; }
    void SetSourceDataSet(TDataSet* value) { FSourceDataSet = value; }
    TDataSet* DestDataSet() const { return FDestDataSet; }
    void SetDestDataSet(TDataSet* value) { FDestDataSet = value; }
    // The i-th source column feeds the i-th destination column.
    const QStringList& SourceFields() const { return FSourceFields; }
    const QStringList& DestFields() const { return FDestFields; }
    void SetDescription(const QString& text);

    // Both datasets must be set (an assertion failure otherwise); fills the grid, runs Auto
    // and shows the dialog modally.
    int exec() override;

    void AutoClick();
    void ClearAllClick();
    // The source column picked in a row's drop-down (empty clears it); the row is posted and
    // the result rebuilt, as closing the drop-down does.
    void SetSourceField(int row, const QString& name);
    QStringList SourceFieldItems() const { return FSourceItems; }

    QLabel* lblDescription;
    TKestraneDBGrid* grdMapping;
    QPushButton* btnAuto;
    QPushButton* btnClearAll;
    QPushButton* btnOK;
    QPushButton* btnCancel;

private:
    void FillMapping();
    void RebuildResult();
    // Runs the change on every row, then finds the current row again by its destination.
    void ForEachRow(const std::function<void(TField* source, TField* dest)>& change);
    void LayoutControls();

    TDataSet* FSourceDataSet = nullptr;
    TDataSet* FDestDataSet = nullptr;
    QStringList FSourceFields;
    QStringList FDestFields;
    QStringList FSourceItems;
    TQNMemDataSet* FMapping;
    TDataSource* FMappingSource;
};
