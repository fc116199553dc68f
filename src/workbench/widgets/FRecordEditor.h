#pragma once

// The record editor (TfrmRecordEditor): every visible field of the current record in an
// editor of its own, stacked in a group box that scrolls with a scroll bar beside it; a
// navigator, OK and Cancel below. BLOB fields get four buttons that open the hex, image or
// text editor. The scrolling rules are plain functions (TRecordEditorScroll) so they can be
// checked without a window.

#include <QDialog>

#include <memory>
#include <vector>

class IPrompter;
class QGroupBox;
class QLabel;
class QPushButton;
class QScrollBar;
class TDataSet;
class TDataSource;
class TDBNavigator;
class TField;
struct TExecutableIni;

// The arithmetic of the record editor's scrolling.
namespace TRecordEditorScroll {
// The box top kept between (client height - box height) and 0.
int ClampBoxTop(int boxTop, int clientHeight, int boxHeight);
// min(client height x (maximum + 1) div box height, maximum - 2).
int PageSize(int clientHeight, int maximum, int boxHeight);
// The scroll position of a box top: -round((maximum - page + 1) x box top / (box height -
// client height)); 0 when the box is not taller than the view.
int Position(int boxTop, int maximum, int page, int boxHeight, int clientHeight);
// The box top of a scroll position (0 when the box is not taller than the view).
int BoxTop(int position, int maximum, int page, int boxHeight, int clientHeight);
// The wheel's new position: moved by the large step, kept in 0..maximum - page + 1.
int WheelPosition(int position, int notches, int largeStep, int maximum, int page);
// The steps: the configured one when positive, else the automatic one.
int SmallStep(int configured, int windowClientHeight);
int LargeStep(int configured, int windowClientHeight);
// The box top that shows an entered editor with its label; unchanged when it is visible.
int EnterBoxTop(int boxTop, int clientHeight, int editorTop, int editorHeight, int labelHeight,
                int unrelatedSpacing, bool firstControl);
} // namespace TRecordEditorScroll

// Whether the bytes are text the text editor should open: not empty, and only tab, line feed,
// carriage return and the characters 32 to 127.
bool HasASCIIData(const QByteArray& bytes);
bool HasASCIIData(TField* field);

class TfrmRecordEditor : public QDialog {
    Q_OBJECT
public:
    TfrmRecordEditor(IPrompter& prompter, QWidget* parent = nullptr);
    ~TfrmRecordEditor() override;

    // The process-wide scroll steps (-1: automatic), from the ini file beside the program.
    static int SmallChange;
    static int LargeChange;
    static void LoadSettings(const TExecutableIni& ini);

    // The edited dataset (not owned).
    TDataSet* FDataSet = nullptr;

    // Builds the editors and shows the window modally; OK posts a pending edit, Cancel
    // cancels it. Raises "Unsupported field type" before showing anything.
    void Execute();
    // The first half of Execute: the editors for FDataSet.
    void BuildEditors();

    // The editor of a field (null when none).
    QWidget* EditorOf(const TField* field) const;
    QLabel* LabelOf(const TField* field) const;
    int LabelHeight() const { return FLabelHeight; }
    // A BLOB field's button: opens the chosen editor for the field.
    void BlobEditClick(TField* field, int button);
    // Which editor "Auto" opens for the field: 1 hex, 2 image, 3 text.
    static int AutoEditorFor(TField* field);

    void RealignGroupBox();
    void ResizeControls();
    void Scrolled(int position);
    void EditorEnter(QWidget* editor);

    QWidget* pnlTop;
    QWidget* pnlClient; // the view the group box scrolls in
    QGroupBox* gbRecord;
    QScrollBar* sbRecord;
    QWidget* pnlBottom;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    TDBNavigator* dnNavigator;
    TDataSource* DataSource;

    // Opens the cell editors (the hex, image and text windows by default).
    std::function<void(TField*, int editor)> OpenCellEditor;

public:
    void accept() override;
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct TEditorEntry {
        TField* field;
        QLabel* label;
        QWidget* editor;
    };
    void ApplyMetrics();
    void DataSourceDataChange();
    void UpdateSteps();
    int ClientHeight() const;
    int ClientWidth() const;

    IPrompter& FPrompter;
    std::vector<TEditorEntry> FEditors;
    int FLabelHeight = 0;
};
