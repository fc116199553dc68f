#pragma once

// The options dialog's "Data" page: the SQLite library, the grids, the results, the record
// count and the row colours.

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QButtonGroup;
class QCheckBox;
class QColor;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

// The name the engine list gives the built-in engine.
inline const QString InternalEngineName = QStringLiteral("<:internal:>");

// What an engine offers, as its list item shows it.
struct TEngineInfo {
    QString FileName; // "<:internal:>" for the built-in engine, else the library's path
    QString Version;
    bool FTS3 = false, FTS4 = false, RTREE = false, ICU = false, Encryption = false;
};
// "%s (version %s) %s": the file name ("[internal]" for the built-in engine), the version and
// "supports " with the features it has, or nothing.
QString EngineItemCaption(const TEngineInfo& engine);
// The built-in engine, then each "*.so" file of the folder the engine binding can bind, in the
// folder's order; probe answers for one file (false: not an engine).
QList<TEngineInfo> ListEngines(const QString& folder, bool (*probe)(TEngineInfo& engine));
// Probes a library file with the engine binding.
bool ProbeEngine(TEngineInfo& engine);

class TOptionsDataPage : public QWidget {
public:
    explicit TOptionsDataPage(QWidget* parent = nullptr);

    // The engine's library file: the loaded setting, after ReadLibraryChoice the checked one.
    QString FLibraryFileName;
    // The engines listed: the built-in one and the usable library files beside the program
    // unless these are set (tests list their own).
    void SetEngineChoices(const QList<TEngineInfo>& engines) { FEngineChoices = engines; }

    bool AlternateBackColor() const;
    void SetAlternateBackColor(bool value);
    bool AutoRefreshData() const;
    void SetAutoRefreshData(bool value);
    bool ShowCellHints() const;
    void SetShowCellHints(bool value);
    bool ShowImages() const;
    void SetShowImages(bool value);
    bool ShowRecordNumbers() const;
    void SetShowRecordNumbers(bool value);
    bool ShowRowID() const;
    void SetShowRowID(bool value);
    bool RecordEditorOnDblClick() const;
    void SetRecordEditorOnDblClick(bool value);
    bool CellAutoHeight() const;
    void SetCellAutoHeight(bool value);
    bool ThumbTracking() const;
    void SetThumbTracking(bool value);
    bool ResultsAsText() const;
    void SetResultsAsText(bool value);
    int TextSizeLimit() const;
    void SetTextSizeLimit(int value);
    bool ShowRecordCounts() const;
    void SetShowRecordCounts(bool value);
    int OddColor() const { return FOddColor; }
    void SetOddColor(int value);
    int EvenColor() const { return FEvenColor; }
    void SetEvenColor(int value);

    // Lists the engines, the one of FLibraryFileName checked.
    void FillEngines();
    // The checked engine's file into FLibraryFileName; none checked gives an empty name.
    void ReadLibraryChoice();
    // Keeps the text size and the row colours enabled only where they apply.
    void UpdateEnabled();

    QGroupBox* gbLibrary;
    QButtonGroup* rgLibrary;
    QCheckBox *cbAlternateRowColors, *cbAutoRefreshData, *cbShowCellHints, *cbShowImages,
        *cbShowRecordNumbers, *cbShowRowID, *cbRecordEditorOnDblClick, *cbCellAutoHeight,
        *cbThumbTracking;
    QRadioButton* rbResultsInGrid;
    QRadioButton* rbResultsAsText;
    QSpinBox* seTextSizeLimit;
    QLabel* lblUpTo;
    QLabel* lblMB;
    QCheckBox* cbShowRecordCount;
    QGroupBox* gbRowColors;
    QPushButton* btnOddColor;
    QPushButton* btnEvenColor;

private:
    void PickColor(QPushButton* button, int& value);

    // The files of the listed engines, by button id.
    QStringList FDrivers;
    std::optional<QList<TEngineInfo>> FEngineChoices;
    int FOddColor = 0;
    int FEvenColor = 0;
};
