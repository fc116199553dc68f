#pragma once

// The data grid's filter row and filter boxes: the column header carries one filter cell per
// column under the captions and a drop-down box in each caption; what is typed becomes the
// dataset's filter expression, one condition per column, joined with AND.

#include <QHeaderView>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QLineEdit;
class TField;

// A field name as the filter syntax writes it: in brackets, in double quotes when it holds
// "]"; empty when it holds both "]" and a double quote (no form of the syntax can name it).
QString FilterFieldName(const QString& fieldName);

// A text as a filter literal: a number as written (for numeric fields, when it is one),
// anything else in single quotes with inner quotes doubled.
QString FilterLiteral(const TField* field, const QString& text);

// The condition of one filter cell, first rule that applies:
//   a value picked from a filter box           = value (no wildcards)
//   =, <>, <, >, <= or >= first                 that comparison with the rest (trimmed)
//   NULL (any case), = NULL                     IS NULL; <> NULL: IS NOT NULL
//   a "%" or "_"                                LIKE the text as typed
//   text in a text column                       the values that contain it, a "*" standing
//                                               for any text: LIKE '%text%' for a NOCASE
//                                               column, else GLOB '*text*' (letter case as
//                                               typed; "?" and "[" taken literally)
//   anything else                               = value
// Values are filter literals (numbers as written for numeric fields, other values quoted
// with inner quotes doubled). Empty for a blank text or a field that cannot be filtered.
QString FilterCondition(const TField* field, const QString& text, bool exact);

// What an empty filter cell shows: how its text is matched (short), and the full rule for its
// tooltip.
QString FilterHint(const TField* field);
QString FilterHintDetail(const TField* field);

// Date, time and date-time columns apply their filter when the cell is left, all others as
// the user types.
bool FilterAppliesOnExit(const TField* field);

// The horizontal header of the grid: sortable captions with a filter box each, and under them
// the filter row (both shown or hidden together).
class TKestraneGridHeader : public QHeaderView {
public:
    explicit TKestraneGridHeader(QWidget* parent = nullptr);

    bool FilterRowVisible() const { return FFilterRowVisible; }
    void SetFilterRowVisible(bool value);

    // Takes the columns: names kept by an equal name (case-insensitive) keep their filter
    // cell and its text; filterable says which columns get an enabled cell.
    void SetColumns(const QStringList& names, const std::function<bool(int)>& filterable);
    // Empties every filter cell.
    void ClearFilters();

    QLineEdit* FilterEditor(int column) const;
    // A text was set from a filter box: it is matched exactly.
    bool FilterExact(int column) const;
    // Sets a cell's text and takes it as the cell's filter value.
    void SetFilterText(int column, const QString& text, bool exact);
    // The value a cell filters by: its text as last taken (TakeFilterText), so a cell that
    // applies on exit filters by nothing new while the user is still typing.
    QString FilterValue(int column) const;
    void TakeFilterText(int column);

    // The caption part of a section (without the filter row).
    int CaptionHeight() const;
    // The filter box of a section, in the header's coordinates.
    QRect FilterBoxRect(int column) const;
    // The filter cells follow the sections (after a resize, move or horizontal scroll).
    void PlaceEditors();

    // A filter cell's text was typed (finished: the cell was left or Enter pressed).
    std::function<void(int column, bool finished)> OnFilterEdited;
    // The filter box of a column was pressed.
    std::function<void(int column)> OnFilterBoxClicked;

    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Cell {
        QString name;
        QPointer<QLineEdit> editor;
        QString value;
        bool exact = false;
    };
    int FilterRowHeight() const;
    int CellIndex(QLineEdit* editor) const;
    QLineEdit* NewEditor();

    std::vector<Cell> FCells;
    bool FFilterRowVisible = true;
    mutable int FEditorHeight = -1;
};
