/*
 * Builds the data options page and finds the SQLite engines the user may choose among. ListEngines
 * probes the internal engine and each shared library in a folder. FillEngines turns the result
 * into radio buttons whose group ids index FDrivers, and checks the one matching FLibraryFileName.
 * ReadLibraryChoice later writes the choice back to FLibraryFileName, so FLibraryFileName must be
 * set before FillEngines. The other settings go through getter and setter pairs. The row colours
 * are kept as setting values in FOddColor and FEvenColor and painted onto their buttons.
 * UpdateEnabled greys out each control whose switch is off.
 */
#include "app/options/OptionsDataPage.h"

#include "app/options/OptionsControls.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "workbench/USettings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The caption is the colour's hex code without the '#' and in upper case, so "#ff8000" reads
// "FF8000". The background is that colour.
void ShowColor(QPushButton* button, int value) {
    const QColor color = ColorFromSetting(TColor(value));
    // The colour the grids paint, also for a colour of the desktop's palette.
    button->setText(color.name().mid(1).toUpper());
    button->setStyleSheet(QStringLiteral("background-color: %1").arg(color.name()));
}

} // namespace

QString EngineItemCaption(const TEngineInfo& engine) {
    QStringList features;
    if (engine.FTS3)
        features << QStringLiteral("FTS3");
    if (engine.FTS4)
        features << QStringLiteral("FTS4");
    if (engine.RTREE)
        features << QStringLiteral("RTREE");
    if (engine.ICU)
        features << QStringLiteral("ICU");
    if (engine.Encryption)
        features << QStringLiteral("encryption");
    // The internal engine is named by the InternalEngineName marker rather than a path and shows
    // as "[internal]". Any other engine shows its file name without the folder.
    const QString name = engine.FileName == InternalEngineName
                             ? QStringLiteral("[internal]")
                             : QFileInfo(engine.FileName).fileName();
    const QString supports =
        features.isEmpty() ? QString() : QStringLiteral("supports ") + features.join(", ");
    return QStringLiteral("%1 (version %2) %3").arg(name, engine.Version, supports);
}

// Splits the file name into the folder and bare name the capability query takes, with an empty
// folder for the internal engine. The query fills engine's version and feature flags through
// references, and any exception counts as a failed probe.
bool ProbeEngine(TEngineInfo& engine) {
    const bool internal = engine.FileName == InternalEngineName;
    const QString path = internal ? QString() : QFileInfo(engine.FileName).absolutePath();
    const QString name = internal ? InternalEngineName : QFileInfo(engine.FileName).fileName();
    int threadSafe = 0;
    try {
        return GetSQLiteDriverCapabilities(path, name, engine.Version, threadSafe,
                                           engine.Encryption, engine.ICU, engine.RTREE, engine.FTS4,
                                           engine.FTS3);
    } catch (...) {
        return false;
    }
}

// The internal engine comes first if its probe succeeds. Then comes each *.so file directly in the
// folder whose probe succeeds, in the directory's unsorted order. FillEngines passes ProbeEngine
// as the probe.
QList<TEngineInfo> ListEngines(const QString& folder, bool (*probe)(TEngineInfo& engine)) {
    QList<TEngineInfo> engines;
    TEngineInfo internal;
    internal.FileName = InternalEngineName;
    if (probe(internal))
        engines << internal;
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.so")}, QDir::Files, QDir::Unsorted);
    for (const QFileInfo& file : files) {
        TEngineInfo engine;
        engine.FileName = file.absoluteFilePath();
        if (probe(engine))
            engines << engine;
    }
    return engines;
}

TOptionsDataPage::TOptionsDataPage(QWidget* parent) : QWidget(parent) {
    gbLibrary = new QGroupBox(QStringLiteral("SQLite Library"));
    gbLibrary->setObjectName(QStringLiteral("gbLibrary"));
    // The layout starts empty, and FillEngines adds one radio button per engine to it.
    new QVBoxLayout(gbLibrary);
    // The group keeps the engine buttons exclusive and gives each an id equal to its index in
    // FDrivers.
    rgLibrary = new QButtonGroup(this);
    cbAlternateRowColors =
        OptionCheck(QStringLiteral("Alternate row colors"), "cbAlternateRowColors");
    cbAutoRefreshData = OptionCheck(QStringLiteral("Auto refresh data"), "cbAutoRefreshData");
    cbShowCellHints = OptionCheck(QStringLiteral("Show cell hints"), "cbShowCellHints");
    cbShowImages = OptionCheck(QStringLiteral("Show images"), "cbShowImages");
    cbShowRecordNumbers = OptionCheck(QStringLiteral("Show record numbers"), "cbShowRecordNumbers");
    cbShowRowID = OptionCheck(QStringLiteral("Show \"rowid\" on Data tab"), "cbShowRowID");
    cbRecordEditorOnDblClick =
        OptionCheck(QStringLiteral("DblClick opens record editor"), "cbRecordEditorOnDblClick");
    cbCellAutoHeight = OptionCheck(QStringLiteral("Cell auto height"), "cbCellAutoHeight");
    cbThumbTracking = OptionCheck(QStringLiteral("Thumb Tracking"), "cbThumbTracking");
    rbResultsInGrid = new QRadioButton(QStringLiteral("Display results in grid"));
    rbResultsInGrid->setObjectName(QStringLiteral("rbResultsInGrid"));
    rbResultsAsText = new QRadioButton(QStringLiteral("Display results as text"));
    rbResultsAsText->setObjectName(QStringLiteral("rbResultsAsText"));
    seTextSizeLimit = new QSpinBox;
    seTextSizeLimit->setObjectName(QStringLiteral("seTextSizeLimit"));
    // The limit is in megabytes, as the caption after the box says. QSpinBox clamps set values
    // into 1 to 2000.
    seTextSizeLimit->setRange(1, 2000);
    lblUpTo = new QLabel(QStringLiteral("Up to"));
    lblUpTo->setBuddy(seTextSizeLimit);
    lblMB = new QLabel(QStringLiteral("MB"));
    cbShowRecordCount = OptionCheck(QStringLiteral("Show record count"), "cbShowRecordCount");
    btnOddColor = new QPushButton;
    btnOddColor->setObjectName(QStringLiteral("btnOddColor"));
    btnEvenColor = new QPushButton;
    btnEvenColor->setObjectName(QStringLiteral("btnEvenColor"));
    // Each button passes its own field by reference, so a pick changes FOddColor or FEvenColor
    // directly.
    connect(btnOddColor, &QPushButton::clicked, this,
            [this] { PickColor(btnOddColor, FOddColor); });
    connect(btnEvenColor, &QPushButton::clicked, this,
            [this] { PickColor(btnEvenColor, FEvenColor); });

    auto* grids = new QGroupBox(QStringLiteral("Grids"));
    auto* gridLayout = new QGridLayout(grids);
    const QList<QCheckBox*> gridChecks = {
        cbAlternateRowColors, cbAutoRefreshData, cbShowCellHints,          cbShowImages,
        cbShowRecordNumbers,  cbShowRowID,       cbRecordEditorOnDblClick, cbCellAutoHeight,
        cbThumbTracking};
    // The nine boxes fill columns of five: box i goes to row i % 5, column i / 5. The sixth box,
    // cbShowRowID, starts the second column at row 0.
    for (int i = 0; i < gridChecks.size(); ++i)
        gridLayout->addWidget(gridChecks[i], i % 5, i / 5);
    auto* results = new QGroupBox(QStringLiteral("Results"));
    auto* resultsLayout = new QGridLayout(results);
    resultsLayout->addWidget(rbResultsInGrid, 0, 0, 1, 3);
    resultsLayout->addWidget(rbResultsAsText, 1, 0, 1, 3);
    resultsLayout->addWidget(lblUpTo, 2, 0);
    resultsLayout->addWidget(seTextSizeLimit, 2, 1);
    resultsLayout->addWidget(lblMB, 2, 2);
    gbRowColors = new QGroupBox(QStringLiteral("Row Colors"));
    gbRowColors->setObjectName(QStringLiteral("gbRowColors"));
    auto* colors = new QGridLayout(gbRowColors);
    auto* oddLabel = new QLabel(QStringLiteral("Odd Rows:"));
    oddLabel->setBuddy(btnOddColor);
    auto* evenLabel = new QLabel(QStringLiteral("Even Rows:"));
    evenLabel->setBuddy(btnEvenColor);
    colors->addWidget(oddLabel, 0, 0);
    colors->addWidget(btnOddColor, 0, 1);
    colors->addWidget(evenLabel, 1, 0);
    colors->addWidget(btnEvenColor, 1, 1);

    auto* lower = new QHBoxLayout;
    lower->addWidget(results);
    lower->addWidget(OptionGroup(QStringLiteral("Record Count"), {cbShowRecordCount}));
    lower->addWidget(gbRowColors);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gbLibrary);
    layout->addWidget(grids);
    layout->addLayout(lower);
    layout->addStretch();

    // The dependent controls follow every change.
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(rbResultsAsText),
                                    static_cast<QAbstractButton*>(cbAlternateRowColors)})
        connect(button, &QAbstractButton::toggled, this, [this] { UpdateEnabled(); });
    // Run once so the size limit and the row colours match the starting checks.
    UpdateEnabled();
}

bool TOptionsDataPage::AlternateBackColor() const {
    return cbAlternateRowColors->isChecked();
}
void TOptionsDataPage::SetAlternateBackColor(bool value) {
    cbAlternateRowColors->setChecked(value);
}
bool TOptionsDataPage::AutoRefreshData() const {
    return cbAutoRefreshData->isChecked();
}
void TOptionsDataPage::SetAutoRefreshData(bool value) {
    cbAutoRefreshData->setChecked(value);
}
bool TOptionsDataPage::ShowCellHints() const {
    return cbShowCellHints->isChecked();
}
void TOptionsDataPage::SetShowCellHints(bool value) {
    cbShowCellHints->setChecked(value);
}
bool TOptionsDataPage::ShowImages() const {
    return cbShowImages->isChecked();
}
void TOptionsDataPage::SetShowImages(bool value) {
    cbShowImages->setChecked(value);
}
bool TOptionsDataPage::ShowRecordNumbers() const {
    return cbShowRecordNumbers->isChecked();
}
void TOptionsDataPage::SetShowRecordNumbers(bool value) {
    cbShowRecordNumbers->setChecked(value);
}
bool TOptionsDataPage::ShowRowID() const {
    return cbShowRowID->isChecked();
}
void TOptionsDataPage::SetShowRowID(bool value) {
    cbShowRowID->setChecked(value);
}
bool TOptionsDataPage::RecordEditorOnDblClick() const {
    return cbRecordEditorOnDblClick->isChecked();
}
void TOptionsDataPage::SetRecordEditorOnDblClick(bool value) {
    cbRecordEditorOnDblClick->setChecked(value);
}
bool TOptionsDataPage::CellAutoHeight() const {
    return cbCellAutoHeight->isChecked();
}
void TOptionsDataPage::SetCellAutoHeight(bool value) {
    cbCellAutoHeight->setChecked(value);
}
bool TOptionsDataPage::ThumbTracking() const {
    return cbThumbTracking->isChecked();
}
void TOptionsDataPage::SetThumbTracking(bool value) {
    cbThumbTracking->setChecked(value);
}
// False means grid results, also while neither button is checked.
bool TOptionsDataPage::ResultsAsText() const {
    return rbResultsAsText->isChecked();
}
// Both radio buttons share the results group, so checking one unchecks the other.
void TOptionsDataPage::SetResultsAsText(bool value) {
    (value ? rbResultsAsText : rbResultsInGrid)->setChecked(true);
}
int TOptionsDataPage::TextSizeLimit() const {
    return seTextSizeLimit->value();
}
void TOptionsDataPage::SetTextSizeLimit(int value) {
    seTextSizeLimit->setValue(value);
}
bool TOptionsDataPage::ShowRecordCounts() const {
    return cbShowRecordCount->isChecked();
}
void TOptionsDataPage::SetShowRecordCounts(bool value) {
    cbShowRecordCount->setChecked(value);
}
// Keeps the raw setting value for the getter and for PickColor, and paints the button from it.
void TOptionsDataPage::SetOddColor(int value) {
    FOddColor = value;
    ShowColor(btnOddColor, value);
}
void TOptionsDataPage::SetEvenColor(int value) {
    FEvenColor = value;
    ShowColor(btnEvenColor, value);
}

// The dialog opens on the current colour. A cancel returns an invalid colour and leaves both the
// value and the button unchanged.
void TOptionsDataPage::PickColor(QPushButton* button, int& value) {
    const QColor color = QColorDialog::getColor(ColorFromSetting(TColor(value)), window());
    if (!color.isValid())
        return;
    value = SettingFromColor(color);
    ShowColor(button, value);
}

// Deletes the previous buttons first, so it can run again. FEngineChoices, when set, replaces the
// folder scan. Each button's id and name number is FDrivers' size before its file name is
// appended, so the third engine gets id 2 and "rbLibrary2".
void TOptionsDataPage::FillEngines() {
    for (QAbstractButton* button : rgLibrary->buttons()) {
        rgLibrary->removeButton(button);
        delete button;
    }
    // FDrivers is rebuilt together with the buttons, so each id stays equal to an index.
    FDrivers.clear();
    const QList<TEngineInfo> engines =
        FEngineChoices ? *FEngineChoices
                       : ListEngines(QCoreApplication::applicationDirPath(), &ProbeEngine);
    for (const TEngineInfo& engine : engines) {
        auto* button = new QRadioButton(EngineItemCaption(engine));
        button->setObjectName(QStringLiteral("rbLibrary%1").arg(FDrivers.size()));
        gbLibrary->layout()->addWidget(button);
        rgLibrary->addButton(button, int(FDrivers.size()));
        FDrivers << engine.FileName;
        // The engine of the setting: the same file, whatever spelling of its path.
        const bool internal = engine.FileName == InternalEngineName;
        // The internal engine is current when the setting is empty or names it. Any other engine
        // is current only when both paths resolve to the same canonical file. A setting that names
        // a file that does not exist matches no engine whose file exists.
        const bool current =
            internal ? FLibraryFileName.isEmpty() || FLibraryFileName == InternalEngineName
                     : !FLibraryFileName.isEmpty() && FLibraryFileName != InternalEngineName &&
                           QFileInfo(FLibraryFileName).canonicalFilePath() ==
                               QFileInfo(engine.FileName).canonicalFilePath();
        button->setChecked(current);
    }
}

// No checked button gives id -1 and an empty name, which FillEngines treats as the internal
// engine.
void TOptionsDataPage::ReadLibraryChoice() {
    const int checked = rgLibrary->checkedId();
    FLibraryFileName = checked >= 0 ? FDrivers.value(checked) : QString();
}

// The size limit and its labels apply only to text results, and the row colour group only with
// alternate row colours on.
void TOptionsDataPage::UpdateEnabled() {
    const bool asText = rbResultsAsText->isChecked();
    seTextSizeLimit->setEnabled(asText);
    lblUpTo->setEnabled(asText);
    lblMB->setEnabled(asText);
    gbRowColors->setEnabled(cbAlternateRowColors->isChecked());
}
