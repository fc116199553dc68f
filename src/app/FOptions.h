#pragma once

// The options dialog: the settings a user changes, on ten pages chosen in a list on the left.
// The dialog edits its controls only; the main window loads the values into it, shows it and
// applies what was accepted (app/areas/OptionsArea.h).

#include "quenta/core/QNTypeMapping.h"
#include "workbench/UFeatures.h"

#include <QDialog>
#include <QFont>
#include <QStringList>

#include <functional>
#include <memory>

class IPrompter;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

enum TLookAndFeelOption { lfoFlat, lfoOffice11, lfoStandard, lfoUltraFlat, lfoNative };
enum TCheckUpdatesOption { cuNever, cuLimit };
enum TCodeCompletionDelay { ccdNone, ccdLow, ccdMedium, ccdHigh };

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
QList<TEngineInfo> ListEngines(const QString& folder,
                               const std::function<bool(TEngineInfo& engine)>& probe);
// Probes a library file with the engine binding.
bool ProbeEngine(TEngineInfo& engine);

// Checks the grid's rows: the first whose mapped name is not a field type, as the message
// "Invalid type mapping: <declared> -> <mapped>"; empty when every row maps.
QString CheckTypeMappingRows(const QList<std::pair<QString, QString>>& rows);

class TfrmOptions : public QDialog {
public:
    explicit TfrmOptions(IPrompter& prompter, QWidget* parent = nullptr);
    ~TfrmOptions() override;

    // --- state besides the controls ---
    TFeatureList FFeatures;
    QStringList FFileExtensions;
    QStringList FDrivers;
    TQNTypeMappings FTypeMappings;
    bool FTypeMappingsChanged = false;
    QString FLibraryFileName;
    int FLookAndFeelOption = lfoNative;
    QString FSkinName;
    int FOldLookAndFeelOption = lfoNative;
    QString FOldSkinName;
    // A click in the look-and-feel tree previews the choice; Cancel applies the old one.
    std::function<void(TfrmOptions* sender, int option, const QString& skin)> FOnApplyLookAndFeel;
    // The engines listed (the built-in one and the usable library files); tests list their own.
    std::function<QList<TEngineInfo>()> ListEngineChoices;
    // The program's skins (the desktop's styles).
    QStringList FSkins;

    // --- option properties ---
    bool SingleInstance() const;
    void SetSingleInstance(bool value);
    bool RememberOpenDatabases() const;
    void SetRememberOpenDatabases(bool value);
    bool RememberEncryptionKeys() const;
    void SetRememberEncryptionKeys(bool value);
    bool UseLargeIcons() const;
    void SetUseLargeIcons(bool value);
    bool UnicodeEncoding() const;
    void SetUnicodeEncoding(bool value);
    bool EditorWordWrap() const;
    void SetEditorWordWrap(bool value);
    int EditorTabWidth() const;
    void SetEditorTabWidth(int value);
    bool ConfirmCopyPasteProperties() const;
    void SetConfirmCopyPasteProperties(bool value);
    bool ConfirmCopyPasteObjects() const;
    void SetConfirmCopyPasteObjects(bool value);
    bool ConfirmDragDropObjects() const;
    void SetConfirmDragDropObjects(bool value);
    QString QuoteChars() const;
    void SetQuoteChars(const QString& value);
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
    // The grid's rows as mappings (FTypeMappings is the edited copy after OK).
    void SetTypeMappings(const TQNTypeMappings& value);
    QFont DefaultFont() const { return FDefaultFont; }
    void SetDefaultFont(const QFont& value);
    QFont FixedFont() const { return FFixedFont; }
    void SetFixedFont(const QFont& value);
    int CheckUpdatesOption() const;
    void SetCheckUpdatesOption(int value);
    int CheckUpdatesDays() const;
    void SetCheckUpdatesDays(int value);
    bool EnableCodeCompletion() const;
    void SetEnableCodeCompletion(bool value);
    bool CodeCompletionAutoInvoke() const;
    void SetCodeCompletionAutoInvoke(bool value);
    int CodeCompletionDelay() const;
    void SetCodeCompletionDelay(int value);
    bool EnableCodeTemplateCompletion() const;
    void SetEnableCodeTemplateCompletion(bool value);
    QString CodeTemplates() const;
    void SetCodeTemplates(const QString& value);
    int LastPage() const;
    void SetLastPage(int value);
    // The file associations the list shows checked.
    QStringList CheckedExtensions() const;

    // --- controls ---
    QListWidget* lbPages;
    QStackedWidget* pcOptions;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QTreeWidget* tvFeatures;
    QRadioButton* rbUnicode;
    QRadioButton* rbAnsi;
    QCheckBox *cbSingleInstance, *cbRememberOpenDatabases, *cbRememberEncryptionKeys;
    QCheckBox* cbUseLargeIcons;
    QCheckBox* cbWordWrap;
    QSpinBox* seTabWidth;
    QCheckBox *cbConfirmCopyPasteProperties, *cbConfirmCopyPasteObjects, *cbConfirmDragDrop;
    QTreeWidget* tvLookAndFeel;
    QRadioButton* rbQuoteBrackets;
    QRadioButton* rbQuoteDouble;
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
    QTableWidget* grdTypeMappings;
    QPushButton *btnAddMapping, *btnDeleteMapping, *btnResetMappings;
    QLabel *lblDefaultFont, *lblDefaultFontSample, *lblFixedFont, *lblFixedFontSample;
    QPushButton *btnDefaultFont, *btnFixedFont;
    QRadioButton* rbNever;
    QRadioButton* rbEvery;
    QSpinBox* seDays;
    QListWidget* lbAssociations;
    QPushButton* btnAddAssociation;
    QCheckBox* cbCodeCompletion;
    QCheckBox* cbAutoInvoke;
    QSlider* tbDelay;
    QCheckBox* cbTemplateCompletion;
    QPlainTextEdit* mmoTemplates;
    QPushButton* btnResetTemplates;

    // The font dialog (the real one unless a test answers it): true with the chosen font.
    std::function<bool(QFont& font, const QString& title)> SelectFont;
    // The colour dialog: true with the chosen colour.
    std::function<bool(QColor& color)> SelectColor;

    // --- what showing, the controls and closing do ---
    // Lists the engines, the features and the looks, sets the templates memo's font.
    void PrepareToShow();
    // Keeps the dependent controls enabled only where they apply.
    void UpdateEnabled();
    // The look-and-feel tree's choice.
    void ReadLookAndFeelChoice(int& option, QString& skin) const;
    // OK: false (with the message shown) while a mapping row is invalid.
    bool AcceptChanges();
    void done(int result) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* MakeFeaturesPage();
    QWidget* MakeGeneralPage();
    QWidget* MakeLookAndFeelPage();
    QWidget* MakeCodeGenerationPage();
    QWidget* MakeDataPage();
    QWidget* MakeTypeMappingsPage();
    QWidget* MakeFontsPage();
    QWidget* MakeUpdatesPage();
    QWidget* MakeAssociationsPage();
    QWidget* MakeCodeCompletionPage();
    void FillEngines();
    void FillFeatures();
    void FillLookAndFeel();
    void LookAndFeelClicked(QTreeWidgetItem* item);
    void AddMappingRow(const QString& declared, const QString& mapped);
    void ResetMappings();
    void ResetTemplates();
    void PickColor(QPushButton* button, int& value);
    void PickFont(bool fixed);
    void AddAssociation();
    void Layout();

    IPrompter& FPrompter;
    QFont FDefaultFont;
    QFont FFixedFont;
    int FOddColor = 0;
    int FEvenColor = 0;
    QStringList FFieldTypeNames;
    bool FLayoutPending = false;
    bool FPreviewed = false;
};
