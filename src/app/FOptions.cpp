#include "app/FOptions.h"

#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteData.h"
#include "workbench/Prompter.h"
#include "workbench/USettings.h"
#include "workbench/widgets/CodeTemplates.h"
#include "workbench/widgets/UXGuide.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QStringList PageCaptions = {QStringLiteral(" Show/Hide Features"),
                                  QStringLiteral(" General"),
                                  QStringLiteral(" Look and Feel"),
                                  QStringLiteral(" Code Generation"),
                                  QStringLiteral(" Data"),
                                  QStringLiteral(" Type Mappings"),
                                  QStringLiteral(" Fonts"),
                                  QStringLiteral(" Updates"),
                                  QStringLiteral(" File Associations"),
                                  QStringLiteral(" Code Completion")};

const QStringList LookAndFeelCaptions = {QStringLiteral("Flat"), QStringLiteral("Office11"),
                                         QStringLiteral("Standard"), QStringLiteral("Ultra Flat"),
                                         QStringLiteral("Native")};
const QString NoSkin = QStringLiteral("<none>");
const QString SampleText = QStringLiteral("AaBbYyZz");
const QString DoubleQuotes = QStringLiteral("\"\"");

QCheckBox* Check(const QString& caption, const char* name) {
    auto* box = new QCheckBox(caption);
    box->setObjectName(QLatin1String(name));
    return box;
}

QGroupBox* Group(const QString& caption, std::initializer_list<QWidget*> widgets) {
    auto* group = new QGroupBox(caption);
    auto* layout = new QVBoxLayout(group);
    for (QWidget* widget : widgets)
        layout->addWidget(widget);
    return group;
}

QString FontCaption(const QFont& font) {
    return QStringLiteral("%1, %2").arg(font.family()).arg(font.pointSize());
}

// The font with the name of its face's style that has its weight, slant and width: the font
// dialog shows the style by name, and a family without a "Normal" or "Regular" face ("Book",
// "Oblique", ...) would otherwise open on the first style it lists.
QFont WithStyleName(const QFont& font) {
    if (!font.styleName().isEmpty())
        return font;
    const int stretch = font.stretch() == QFont::AnyStretch ? QFont::Unstretched : font.stretch();
    const QStringList styles = QFontDatabase::styles(font.family());
    for (const QString& style : styles) {
        const QFont face = QFontDatabase::font(font.family(), style, 12);
        const int faceStretch =
            face.stretch() == QFont::AnyStretch ? QFont::Unstretched : face.stretch();
        if (face.weight() == font.weight() && face.italic() == font.italic() &&
            faceStretch == stretch) {
            QFont named = font;
            named.setStyleName(style);
            return named;
        }
    }
    return font;
}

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
    const QString name = engine.FileName == InternalEngineName
                             ? QStringLiteral("[internal]")
                             : QFileInfo(engine.FileName).fileName();
    const QString supports =
        features.isEmpty() ? QString() : QStringLiteral("supports ") + features.join(", ");
    return QStringLiteral("%1 (version %2) %3").arg(name, engine.Version, supports);
}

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

QList<TEngineInfo> ListEngines(const QString& folder,
                               const std::function<bool(TEngineInfo& engine)>& probe) {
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

QString CheckTypeMappingRows(const QList<std::pair<QString, QString>>& rows) {
    for (const auto& [declared, mapped] : rows) {
        const TFieldType type = StrToDataType(mapped);
        if (type == ftUnknown || !TQNTypeMappings::SupportedDataTypes().contains(type))
            return QStringLiteral("Invalid type mapping: ") + declared + QStringLiteral(" -> ") +
                   mapped;
    }
    return QString();
}

// --- the dialog ---

TfrmOptions::TfrmOptions(IPrompter& prompter, QWidget* parent)
    : QDialog(parent), FPrompter(prompter) {
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Options"));
    DataTypesToStrings(TQNTypeMappings::SupportedDataTypes(), FFieldTypeNames);
    lbPages = new QListWidget;
    lbPages->setObjectName(QStringLiteral("lbPages"));
    lbPages->addItems(PageCaptions);
    pcOptions = new QStackedWidget;
    pcOptions->setObjectName(QStringLiteral("pcOptions"));
    for (QWidget* page :
         {MakeFeaturesPage(), MakeGeneralPage(), MakeLookAndFeelPage(), MakeCodeGenerationPage(),
          MakeDataPage(), MakeTypeMappingsPage(), MakeFontsPage(), MakeUpdatesPage(),
          MakeAssociationsPage(), MakeCodeCompletionPage()})
        pcOptions->addWidget(page);
    connect(lbPages, &QListWidget::currentRowChanged, pcOptions, &QStackedWidget::setCurrentIndex);
    lbPages->setCurrentRow(0);

    btnOK = new QPushButton(QStringLiteral("OK"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* body = new QHBoxLayout;
    body->addWidget(lbPages);
    body->addWidget(pcOptions, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);

    // The dependent controls follow every change.
    for (QAbstractButton* button :
         {static_cast<QAbstractButton*>(rbResultsAsText), static_cast<QAbstractButton*>(rbEvery),
          static_cast<QAbstractButton*>(cbAlternateRowColors),
          static_cast<QAbstractButton*>(cbCodeCompletion),
          static_cast<QAbstractButton*>(cbAutoInvoke),
          static_cast<QAbstractButton*>(cbTemplateCompletion)})
        connect(button, &QAbstractButton::toggled, this, [this] { UpdateEnabled(); });
    ListEngineChoices = [] {
        return ListEngines(QCoreApplication::applicationDirPath(), &ProbeEngine);
    };
    SelectFont = [this](QFont& font, const QString& title) {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, WithStyleName(font), this, title);
        if (ok)
            font = chosen;
        return ok;
    };
    SelectColor = [this](QColor& color) {
        const QColor chosen = QColorDialog::getColor(color, this);
        if (!chosen.isValid())
            return false;
        color = chosen;
        return true;
    };
    UpdateEnabled();
}

TfrmOptions::~TfrmOptions() = default;

QWidget* TfrmOptions::MakeFeaturesPage() {
    tvFeatures = new QTreeWidget;
    tvFeatures->setObjectName(QStringLiteral("tvFeatures"));
    tvFeatures->setHeaderLabel(QStringLiteral("Show or Hide features"));
    return tvFeatures;
}

QWidget* TfrmOptions::MakeGeneralPage() {
    auto* page = new QWidget;
    rbUnicode = new QRadioButton(QStringLiteral("Unicode (UTF-8, UTF-16)"));
    rbUnicode->setObjectName(QStringLiteral("rbUnicode"));
    rbAnsi = new QRadioButton(QStringLiteral("Default ANSI code page"));
    rbAnsi->setObjectName(QStringLiteral("rbAnsi"));
    cbSingleInstance = Check(QStringLiteral("Application is single instance"), "cbSingleInstance");
    cbRememberOpenDatabases =
        Check(QStringLiteral("Remember open databases"), "cbRememberOpenDatabases");
    cbRememberEncryptionKeys =
        Check(QStringLiteral("Remember encryption keys"), "cbRememberEncryptionKeys");
    cbUseLargeIcons = Check(QStringLiteral("Use large icons"), "cbUseLargeIcons");
    cbWordWrap = Check(QStringLiteral("Word wrap"), "cbWordWrap");
    seTabWidth = new QSpinBox;
    seTabWidth->setObjectName(QStringLiteral("seTabWidth"));
    seTabWidth->setRange(1, 32);
    cbConfirmCopyPasteProperties =
        Check(QStringLiteral("Copy/Paste fields, indexes, constraints, triggers"),
              "cbConfirmCopyPasteProperties");
    cbConfirmCopyPasteObjects =
        Check(QStringLiteral("Copy/Paste objects between databases"), "cbConfirmCopyPasteObjects");
    cbConfirmDragDrop =
        Check(QStringLiteral("Drag and Drop objects between databases"), "cbConfirmDragDrop");

    auto* tabWidth = new QWidget;
    auto* tabLayout = new QHBoxLayout(tabWidth);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    auto* tabLabel = new QLabel(QStringLiteral("Tab width:"));
    tabLabel->setBuddy(seTabWidth);
    tabLayout->addWidget(tabLabel);
    tabLayout->addWidget(seTabWidth);
    tabLayout->addStretch();
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Group(QStringLiteral("Encoding"), {rbUnicode, rbAnsi}));
    layout->addWidget(Group(QStringLiteral("Startup"),
                            {cbSingleInstance, cbRememberOpenDatabases, cbRememberEncryptionKeys}));
    layout->addWidget(Group(QStringLiteral("Toolbars"), {cbUseLargeIcons}));
    layout->addWidget(Group(QStringLiteral("Editors"), {cbWordWrap, tabWidth}));
    layout->addWidget(
        Group(QStringLiteral("Confirmations"),
              {cbConfirmCopyPasteProperties, cbConfirmCopyPasteObjects, cbConfirmDragDrop}));
    layout->addStretch();
    return page;
}

QWidget* TfrmOptions::MakeLookAndFeelPage() {
    tvLookAndFeel = new QTreeWidget;
    tvLookAndFeel->setObjectName(QStringLiteral("tvLookAndFeel"));
    tvLookAndFeel->setHeaderHidden(true);
    connect(tvLookAndFeel, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { LookAndFeelClicked(item); });
    return tvLookAndFeel;
}

QWidget* TfrmOptions::MakeCodeGenerationPage() {
    auto* page = new QWidget;
    rbQuoteBrackets = new QRadioButton(QStringLiteral("Square brackets ([])"));
    rbQuoteBrackets->setObjectName(QStringLiteral("rbQuoteBrackets"));
    rbQuoteDouble = new QRadioButton(QStringLiteral("Double quotes (\"\")"));
    rbQuoteDouble->setObjectName(QStringLiteral("rbQuoteDouble"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(
        Group(QStringLiteral("Quote identifiers using"), {rbQuoteBrackets, rbQuoteDouble}));
    layout->addStretch();
    return page;
}

QWidget* TfrmOptions::MakeDataPage() {
    auto* page = new QWidget;
    gbLibrary = new QGroupBox(QStringLiteral("SQLite Library"));
    gbLibrary->setObjectName(QStringLiteral("gbLibrary"));
    new QVBoxLayout(gbLibrary);
    rgLibrary = new QButtonGroup(this);
    cbAlternateRowColors = Check(QStringLiteral("Alternate row colors"), "cbAlternateRowColors");
    cbAutoRefreshData = Check(QStringLiteral("Auto refresh data"), "cbAutoRefreshData");
    cbShowCellHints = Check(QStringLiteral("Show cell hints"), "cbShowCellHints");
    cbShowImages = Check(QStringLiteral("Show images"), "cbShowImages");
    cbShowRecordNumbers = Check(QStringLiteral("Show record numbers"), "cbShowRecordNumbers");
    cbShowRowID = Check(QStringLiteral("Show \"rowid\" on Data tab"), "cbShowRowID");
    cbRecordEditorOnDblClick =
        Check(QStringLiteral("DblClick opens record editor"), "cbRecordEditorOnDblClick");
    cbCellAutoHeight = Check(QStringLiteral("Cell auto height"), "cbCellAutoHeight");
    cbThumbTracking = Check(QStringLiteral("Thumb Tracking"), "cbThumbTracking");
    rbResultsInGrid = new QRadioButton(QStringLiteral("Display results in grid"));
    rbResultsInGrid->setObjectName(QStringLiteral("rbResultsInGrid"));
    rbResultsAsText = new QRadioButton(QStringLiteral("Display results as text"));
    rbResultsAsText->setObjectName(QStringLiteral("rbResultsAsText"));
    seTextSizeLimit = new QSpinBox;
    seTextSizeLimit->setObjectName(QStringLiteral("seTextSizeLimit"));
    seTextSizeLimit->setRange(1, 2000);
    lblUpTo = new QLabel(QStringLiteral("Up to"));
    lblUpTo->setBuddy(seTextSizeLimit);
    lblMB = new QLabel(QStringLiteral("MB"));
    cbShowRecordCount = Check(QStringLiteral("Show record count"), "cbShowRecordCount");
    btnOddColor = new QPushButton;
    btnOddColor->setObjectName(QStringLiteral("btnOddColor"));
    btnEvenColor = new QPushButton;
    btnEvenColor->setObjectName(QStringLiteral("btnEvenColor"));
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
    lower->addWidget(Group(QStringLiteral("Record Count"), {cbShowRecordCount}));
    lower->addWidget(gbRowColors);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(gbLibrary);
    layout->addWidget(grids);
    layout->addLayout(lower);
    layout->addStretch();
    return page;
}

QWidget* TfrmOptions::MakeTypeMappingsPage() {
    auto* page = new QWidget;
    grdTypeMappings = new QTableWidget(0, 2);
    grdTypeMappings->setObjectName(QStringLiteral("grdTypeMappings"));
    grdTypeMappings->setHorizontalHeaderLabels(
        {QStringLiteral("Declared Type"), QStringLiteral("Mapped to")});
    grdTypeMappings->horizontalHeader()->setStretchLastSection(true);
    grdTypeMappings->setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(grdTypeMappings, &QTableWidget::itemChanged, this,
            [this] { FTypeMappingsChanged = true; });
    btnAddMapping = new QPushButton(QStringLiteral("Add"));
    btnAddMapping->setObjectName(QStringLiteral("btnAddMapping"));
    btnDeleteMapping = new QPushButton(QStringLiteral("Delete"));
    btnDeleteMapping->setObjectName(QStringLiteral("btnDeleteMapping"));
    btnResetMappings = new QPushButton(QStringLiteral("Reset"));
    btnResetMappings->setObjectName(QStringLiteral("btnResetMappings"));
    connect(btnAddMapping, &QPushButton::clicked, this, [this] {
        AddMappingRow(QString(), FFieldTypeNames.value(0));
        grdTypeMappings->setCurrentCell(grdTypeMappings->rowCount() - 1, 0);
        FTypeMappingsChanged = true;
    });
    connect(btnDeleteMapping, &QPushButton::clicked, this, [this] {
        QList<int> rows;
        for (const QModelIndex& index : grdTypeMappings->selectionModel()->selectedRows())
            rows << index.row();
        if (rows.isEmpty() && grdTypeMappings->currentRow() >= 0)
            rows << grdTypeMappings->currentRow();
        if (rows.isEmpty())
            return;
        if (FPrompter.MessageDlg(rows.size() == 1 ? QStringLiteral("Delete record?")
                                                  : QStringLiteral("Delete all selected records?"),
                                 mtConfirmation, mbYes | mbNo) != mrYes)
            return;
        std::sort(rows.begin(), rows.end(), std::greater<int>());
        for (int row : rows)
            grdTypeMappings->removeRow(row);
        FTypeMappingsChanged = true;
    });
    connect(btnResetMappings, &QPushButton::clicked, this, [this] { ResetMappings(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnAddMapping);
    buttons->addWidget(btnDeleteMapping);
    buttons->addWidget(btnResetMappings);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(grdTypeMappings, 1);
    layout->addLayout(buttons);
    return page;
}

QWidget* TfrmOptions::MakeFontsPage() {
    auto* page = new QWidget;
    const auto fontGroup = [](const QString& caption, QLabel*& label, QLabel*& sample,
                              QPushButton*& button, const char* name) {
        label = new QLabel;
        label->setObjectName(QStringLiteral("lbl%1").arg(QLatin1String(name)));
        sample = new QLabel(SampleText);
        sample->setObjectName(QStringLiteral("lbl%1Sample").arg(QLatin1String(name)));
        button = new QPushButton(QStringLiteral("Select font"));
        button->setObjectName(QStringLiteral("btn%1").arg(QLatin1String(name)));
        auto* group = new QGroupBox(caption);
        auto* layout = new QVBoxLayout(group);
        layout->addWidget(label);
        layout->addWidget(sample);
        layout->addWidget(button, 0, Qt::AlignLeft);
        return group;
    };
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(fontGroup(QStringLiteral("Application Font"), lblDefaultFont,
                                lblDefaultFontSample, btnDefaultFont, "DefaultFont"));
    layout->addWidget(fontGroup(QStringLiteral("SQL Editor Font"), lblFixedFont, lblFixedFontSample,
                                btnFixedFont, "FixedFont"));
    layout->addStretch();
    connect(btnDefaultFont, &QPushButton::clicked, this, [this] { PickFont(false); });
    connect(btnFixedFont, &QPushButton::clicked, this, [this] { PickFont(true); });
    return page;
}

QWidget* TfrmOptions::MakeUpdatesPage() {
    auto* page = new QWidget;
    rbNever = new QRadioButton(QStringLiteral("Never"));
    rbNever->setObjectName(QStringLiteral("rbNever"));
    rbEvery = new QRadioButton(QStringLiteral("Every"));
    rbEvery->setObjectName(QStringLiteral("rbEvery"));
    seDays = new QSpinBox;
    seDays->setObjectName(QStringLiteral("seDays"));
    seDays->setRange(1, 365);
    auto* every = new QWidget;
    auto* everyLayout = new QHBoxLayout(every);
    everyLayout->setContentsMargins(0, 0, 0, 0);
    everyLayout->addWidget(rbEvery);
    everyLayout->addWidget(seDays);
    everyLayout->addWidget(new QLabel(QStringLiteral("days")));
    everyLayout->addStretch();
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Group(QStringLiteral("Check for updates"), {rbNever, every}));
    layout->addStretch();
    return page;
}

QWidget* TfrmOptions::MakeAssociationsPage() {
    auto* page = new QWidget;
    lbAssociations = new QListWidget;
    lbAssociations->setObjectName(QStringLiteral("lbAssociations"));
    lbAssociations->setSortingEnabled(true);
    btnAddAssociation = new QPushButton(QStringLiteral("Add"));
    btnAddAssociation->setObjectName(QStringLiteral("btnAddAssociation"));
    connect(btnAddAssociation, &QPushButton::clicked, this, [this] { AddAssociation(); });
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(
        new QLabel(QStringLiteral("Associate the following file extensions with Kestrane:")));
    layout->addWidget(lbAssociations, 1);
    layout->addWidget(btnAddAssociation, 0, Qt::AlignLeft);
    return page;
}

QWidget* TfrmOptions::MakeCodeCompletionPage() {
    auto* page = new QWidget;
    cbCodeCompletion = Check(QStringLiteral("Enabled"), "cbCodeCompletion");
    cbAutoInvoke = Check(QStringLiteral("Auto-invoke"), "cbAutoInvoke");
    tbDelay = new QSlider(Qt::Horizontal);
    tbDelay->setObjectName(QStringLiteral("tbDelay"));
    tbDelay->setRange(ccdNone, ccdHigh);
    tbDelay->setPageStep(1);
    tbDelay->setTickPosition(QSlider::TicksBelow);
    cbTemplateCompletion = Check(QStringLiteral("Enabled"), "cbTemplateCompletion");
    mmoTemplates = new QPlainTextEdit;
    mmoTemplates->setObjectName(QStringLiteral("mmoTemplates"));
    mmoTemplates->setLineWrapMode(QPlainTextEdit::NoWrap);
    btnResetTemplates = new QPushButton(QStringLiteral("Reset"));
    btnResetTemplates->setObjectName(QStringLiteral("btnResetTemplates"));
    connect(btnResetTemplates, &QPushButton::clicked, this, [this] { ResetTemplates(); });

    auto* delay = new QWidget;
    auto* delayLayout = new QGridLayout(delay);
    delayLayout->setContentsMargins(0, 0, 0, 0);
    auto* delayLabel = new QLabel(QStringLiteral("Delay:"));
    delayLabel->setBuddy(tbDelay);
    delayLayout->addWidget(delayLabel, 0, 0);
    delayLayout->addWidget(tbDelay, 0, 1, 1, 4);
    const QStringList marks = {QStringLiteral("None"), QStringLiteral("Low"),
                               QStringLiteral("Medium"), QStringLiteral("High")};
    for (int i = 0; i < marks.size(); ++i)
        delayLayout->addWidget(new QLabel(marks[i]), 1, i + 1,
                               i == 0 ? Qt::AlignLeft
                                      : (i == 3 ? Qt::AlignRight : Qt::AlignCenter));
    auto* templatesLabel = new QLabel(QStringLiteral("Templates:"));
    templatesLabel->setBuddy(mmoTemplates);
    auto* templates = new QGroupBox(QStringLiteral("Code Template Completion"));
    auto* templatesLayout = new QVBoxLayout(templates);
    templatesLayout->addWidget(cbTemplateCompletion);
    templatesLayout->addWidget(templatesLabel);
    templatesLayout->addWidget(mmoTemplates, 1);
    templatesLayout->addWidget(btnResetTemplates, 0, Qt::AlignLeft);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(
        Group(QStringLiteral("Code Completion"), {cbCodeCompletion, cbAutoInvoke, delay}));
    layout->addWidget(templates, 1);
    return page;
}

// --- option properties ---

bool TfrmOptions::SingleInstance() const {
    return cbSingleInstance->isChecked();
}
void TfrmOptions::SetSingleInstance(bool value) {
    cbSingleInstance->setChecked(value);
}
bool TfrmOptions::RememberOpenDatabases() const {
    return cbRememberOpenDatabases->isChecked();
}
void TfrmOptions::SetRememberOpenDatabases(bool value) {
    cbRememberOpenDatabases->setChecked(value);
}
bool TfrmOptions::RememberEncryptionKeys() const {
    return cbRememberEncryptionKeys->isChecked();
}
void TfrmOptions::SetRememberEncryptionKeys(bool value) {
    cbRememberEncryptionKeys->setChecked(value);
}
bool TfrmOptions::UseLargeIcons() const {
    return cbUseLargeIcons->isChecked();
}
void TfrmOptions::SetUseLargeIcons(bool value) {
    cbUseLargeIcons->setChecked(value);
}
bool TfrmOptions::UnicodeEncoding() const {
    return rbUnicode->isChecked();
}
void TfrmOptions::SetUnicodeEncoding(bool value) {
    (value ? rbUnicode : rbAnsi)->setChecked(true);
}
bool TfrmOptions::EditorWordWrap() const {
    return cbWordWrap->isChecked();
}
void TfrmOptions::SetEditorWordWrap(bool value) {
    cbWordWrap->setChecked(value);
}
int TfrmOptions::EditorTabWidth() const {
    return seTabWidth->value();
}
void TfrmOptions::SetEditorTabWidth(int value) {
    seTabWidth->setValue(value);
}
bool TfrmOptions::ConfirmCopyPasteProperties() const {
    return cbConfirmCopyPasteProperties->isChecked();
}
void TfrmOptions::SetConfirmCopyPasteProperties(bool value) {
    cbConfirmCopyPasteProperties->setChecked(value);
}
bool TfrmOptions::ConfirmCopyPasteObjects() const {
    return cbConfirmCopyPasteObjects->isChecked();
}
void TfrmOptions::SetConfirmCopyPasteObjects(bool value) {
    cbConfirmCopyPasteObjects->setChecked(value);
}
bool TfrmOptions::ConfirmDragDropObjects() const {
    return cbConfirmDragDrop->isChecked();
}
void TfrmOptions::SetConfirmDragDropObjects(bool value) {
    cbConfirmDragDrop->setChecked(value);
}
QString TfrmOptions::QuoteChars() const {
    return rbQuoteDouble->isChecked() ? DoubleQuotes : QStringLiteral("[]");
}
void TfrmOptions::SetQuoteChars(const QString& value) {
    (value == DoubleQuotes ? rbQuoteDouble : rbQuoteBrackets)->setChecked(true);
}
bool TfrmOptions::AlternateBackColor() const {
    return cbAlternateRowColors->isChecked();
}
void TfrmOptions::SetAlternateBackColor(bool value) {
    cbAlternateRowColors->setChecked(value);
}
bool TfrmOptions::AutoRefreshData() const {
    return cbAutoRefreshData->isChecked();
}
void TfrmOptions::SetAutoRefreshData(bool value) {
    cbAutoRefreshData->setChecked(value);
}
bool TfrmOptions::ShowCellHints() const {
    return cbShowCellHints->isChecked();
}
void TfrmOptions::SetShowCellHints(bool value) {
    cbShowCellHints->setChecked(value);
}
bool TfrmOptions::ShowImages() const {
    return cbShowImages->isChecked();
}
void TfrmOptions::SetShowImages(bool value) {
    cbShowImages->setChecked(value);
}
bool TfrmOptions::ShowRecordNumbers() const {
    return cbShowRecordNumbers->isChecked();
}
void TfrmOptions::SetShowRecordNumbers(bool value) {
    cbShowRecordNumbers->setChecked(value);
}
bool TfrmOptions::ShowRowID() const {
    return cbShowRowID->isChecked();
}
void TfrmOptions::SetShowRowID(bool value) {
    cbShowRowID->setChecked(value);
}
bool TfrmOptions::RecordEditorOnDblClick() const {
    return cbRecordEditorOnDblClick->isChecked();
}
void TfrmOptions::SetRecordEditorOnDblClick(bool value) {
    cbRecordEditorOnDblClick->setChecked(value);
}
bool TfrmOptions::CellAutoHeight() const {
    return cbCellAutoHeight->isChecked();
}
void TfrmOptions::SetCellAutoHeight(bool value) {
    cbCellAutoHeight->setChecked(value);
}
bool TfrmOptions::ThumbTracking() const {
    return cbThumbTracking->isChecked();
}
void TfrmOptions::SetThumbTracking(bool value) {
    cbThumbTracking->setChecked(value);
}
bool TfrmOptions::ResultsAsText() const {
    return rbResultsAsText->isChecked();
}
void TfrmOptions::SetResultsAsText(bool value) {
    (value ? rbResultsAsText : rbResultsInGrid)->setChecked(true);
}
int TfrmOptions::TextSizeLimit() const {
    return seTextSizeLimit->value();
}
void TfrmOptions::SetTextSizeLimit(int value) {
    seTextSizeLimit->setValue(value);
}
bool TfrmOptions::ShowRecordCounts() const {
    return cbShowRecordCount->isChecked();
}
void TfrmOptions::SetShowRecordCounts(bool value) {
    cbShowRecordCount->setChecked(value);
}
void TfrmOptions::SetOddColor(int value) {
    FOddColor = value;
    ShowColor(btnOddColor, value);
}
void TfrmOptions::SetEvenColor(int value) {
    FEvenColor = value;
    ShowColor(btnEvenColor, value);
}
int TfrmOptions::CheckUpdatesOption() const {
    return rbEvery->isChecked() ? cuLimit : cuNever;
}
void TfrmOptions::SetCheckUpdatesOption(int value) {
    (value == cuLimit ? rbEvery : rbNever)->setChecked(true);
}
int TfrmOptions::CheckUpdatesDays() const {
    return seDays->value();
}
void TfrmOptions::SetCheckUpdatesDays(int value) {
    seDays->setValue(value);
}
bool TfrmOptions::EnableCodeCompletion() const {
    return cbCodeCompletion->isChecked();
}
void TfrmOptions::SetEnableCodeCompletion(bool value) {
    cbCodeCompletion->setChecked(value);
}
bool TfrmOptions::CodeCompletionAutoInvoke() const {
    return cbAutoInvoke->isChecked();
}
void TfrmOptions::SetCodeCompletionAutoInvoke(bool value) {
    cbAutoInvoke->setChecked(value);
}
int TfrmOptions::CodeCompletionDelay() const {
    return tbDelay->value();
}
void TfrmOptions::SetCodeCompletionDelay(int value) {
    tbDelay->setValue(value);
}
bool TfrmOptions::EnableCodeTemplateCompletion() const {
    return cbTemplateCompletion->isChecked();
}
void TfrmOptions::SetEnableCodeTemplateCompletion(bool value) {
    cbTemplateCompletion->setChecked(value);
}
QString TfrmOptions::CodeTemplates() const {
    // The memo keeps its lines apart with LF; the templates with CR LF.
    return mmoTemplates->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}
void TfrmOptions::SetCodeTemplates(const QString& value) {
    QString text = value;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    mmoTemplates->setPlainText(text);
}
int TfrmOptions::LastPage() const {
    return lbPages->currentRow();
}
void TfrmOptions::SetLastPage(int value) {
    if (value >= 0 && value < lbPages->count())
        lbPages->setCurrentRow(value);
}

void TfrmOptions::SetTypeMappings(const TQNTypeMappings& value) {
    const QSignalBlocker blocker(grdTypeMappings);
    grdTypeMappings->setRowCount(0);
    for (int i = 0; i < value.Count(); ++i)
        AddMappingRow(value.Items(i)->DeclaredType(), DataTypeToStr(value.Items(i)->DataType()));
    FTypeMappings.Assign(value);
    FTypeMappingsChanged = false;
}

void TfrmOptions::AddMappingRow(const QString& declared, const QString& mapped) {
    const QSignalBlocker blocker(grdTypeMappings);
    const int row = grdTypeMappings->rowCount();
    grdTypeMappings->insertRow(row);
    grdTypeMappings->setItem(row, 0, new QTableWidgetItem(declared.left(30)));
    auto* box = new QComboBox;
    box->addItems(FFieldTypeNames);
    if (!FFieldTypeNames.contains(mapped, Qt::CaseInsensitive))
        box->addItem(mapped);
    box->setCurrentIndex(box->findText(mapped, Qt::MatchFixedString));
    connect(box, &QComboBox::currentIndexChanged, this, [this] { FTypeMappingsChanged = true; });
    grdTypeMappings->setCellWidget(row, 1, box);
}

void TfrmOptions::ResetMappings() {
    if (FPrompter.MessageDlg(QStringLiteral("Reset to default mappings?"), mtConfirmation,
                             mbYes | mbNo) != mrYes)
        return;
    TQNTypeMappings defaults;
    ResetTypeMappings(defaults);
    SetTypeMappings(defaults);
    FTypeMappingsChanged = true;
}

void TfrmOptions::ResetTemplates() {
    if (FPrompter.MessageDlg(QStringLiteral("Reset to default templates?"), mtConfirmation,
                             mbYes | mbNo) == mrYes)
        SetCodeTemplates(DefaultCodeTemplates());
}

void TfrmOptions::SetDefaultFont(const QFont& value) {
    FDefaultFont = value;
    lblDefaultFont->setText(FontCaption(value));
    lblDefaultFontSample->setFont(value);
}

void TfrmOptions::SetFixedFont(const QFont& value) {
    FFixedFont = value;
    lblFixedFont->setText(FontCaption(value));
    lblFixedFontSample->setFont(value);
}

void TfrmOptions::PickFont(bool fixed) {
    QFont font = fixed ? FFixedFont : FDefaultFont;
    if (!SelectFont(font,
                    fixed ? QStringLiteral("SQL Editor Font") : QStringLiteral("Application Font")))
        return;
    if (fixed)
        SetFixedFont(font);
    else
        SetDefaultFont(font);
}

void TfrmOptions::PickColor(QPushButton* button, int& value) {
    QColor color = ColorFromSetting(TColor(value));
    if (!SelectColor(color))
        return;
    value = SettingFromColor(color);
    ShowColor(button, value);
}

void TfrmOptions::AddAssociation() {
    QString extension;
    if (!FPrompter.InputText(QStringLiteral("Add file extension"), QStringLiteral("Extension:"),
                             extension))
        return;
    extension = extension.trimmed();
    while (extension.startsWith(QLatin1Char('.')))
        extension.remove(0, 1);
    if (extension.isEmpty() || extension.contains(QLatin1Char('/')) ||
        extension.contains(QLatin1Char(' '))) {
        FPrompter.MessageDlg(QStringLiteral("Invalid file extension: ") + extension, mtError, mbOK);
        return;
    }
    extension.prepend(QLatin1Char('.'));
    const QList<QListWidgetItem*> found =
        lbAssociations->findItems(extension, Qt::MatchFixedString);
    QListWidgetItem* item = found.value(0);
    if (!item) {
        item = new QListWidgetItem(extension, lbAssociations);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    }
    item->setCheckState(Qt::Checked);
}

QStringList TfrmOptions::CheckedExtensions() const {
    QStringList checked;
    for (int i = 0; i < lbAssociations->count(); ++i)
        if (lbAssociations->item(i)->checkState() == Qt::Checked)
            checked << lbAssociations->item(i)->text();
    return checked;
}

// --- showing ---

void TfrmOptions::PrepareToShow() {
    FOldLookAndFeelOption = FLookAndFeelOption;
    FOldSkinName = FSkinName;
    FillEngines();
    FillFeatures();
    FillLookAndFeel();
    // The database extensions are offered whether associated or not; the associated ones are
    // checked.
    lbAssociations->clear();
    QStringList offered = FFileExtensions;
    for (const char* extension : {".db", ".db3", ".sqlite"})
        if (!offered.contains(QLatin1String(extension), Qt::CaseInsensitive))
            offered << QLatin1String(extension);
    for (const QString& extension : std::as_const(offered)) {
        auto* item = new QListWidgetItem(extension, lbAssociations);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(
            FFileExtensions.contains(extension, Qt::CaseInsensitive) ? Qt::Checked : Qt::Unchecked);
    }
    mmoTemplates->setFont(FFixedFont);
    UpdateEnabled();
}

void TfrmOptions::FillEngines() {
    for (QAbstractButton* button : rgLibrary->buttons()) {
        rgLibrary->removeButton(button);
        delete button;
    }
    FDrivers.clear();
    const QList<TEngineInfo> engines =
        ListEngineChoices ? ListEngineChoices() : QList<TEngineInfo>();
    for (const TEngineInfo& engine : engines) {
        auto* button = new QRadioButton(EngineItemCaption(engine));
        button->setObjectName(QStringLiteral("rbLibrary%1").arg(FDrivers.size()));
        gbLibrary->layout()->addWidget(button);
        rgLibrary->addButton(button, int(FDrivers.size()));
        FDrivers << engine.FileName;
        // The engine of the setting: the same file, whatever spelling of its path.
        const bool internal = engine.FileName == InternalEngineName;
        const bool current =
            internal ? FLibraryFileName.isEmpty() || FLibraryFileName == InternalEngineName
                     : !FLibraryFileName.isEmpty() && FLibraryFileName != InternalEngineName &&
                           QFileInfo(FLibraryFileName).canonicalFilePath() ==
                               QFileInfo(engine.FileName).canonicalFilePath();
        button->setChecked(current);
    }
}

void TfrmOptions::FillFeatures() {
    tvFeatures->clear();
    QStringList categories;
    FFeatures.GetCategories(categories);
    for (const QString& category : std::as_const(categories)) {
        auto* group = new QTreeWidgetItem(tvFeatures, {category});
        QStringList names;
        FFeatures.GetCategoryItems(category, names);
        for (const QString& name : std::as_const(names)) {
            auto* item = new QTreeWidgetItem(group, {name});
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, FFeatures.GetItems(category, name)->Enabled ? Qt::Checked
                                                                               : Qt::Unchecked);
        }
    }
    tvFeatures->expandAll();
}

void TfrmOptions::FillLookAndFeel() {
    tvLookAndFeel->clear();
    auto* looks = new QTreeWidgetItem(tvLookAndFeel, {QStringLiteral("Look and Feel")});
    for (int i = 0; i < LookAndFeelCaptions.size(); ++i) {
        auto* item = new QTreeWidgetItem(looks, {LookAndFeelCaptions[i]});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, i == FLookAndFeelOption ? Qt::Checked : Qt::Unchecked);
    }
    auto* skins = new QTreeWidgetItem(tvLookAndFeel, {QStringLiteral("Skins")});
    for (const QString& name : QStringList{NoSkin} + FSkins) {
        auto* item = new QTreeWidgetItem(skins, {name});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        const bool current = name == NoSkin ? !FSkins.contains(FSkinName, Qt::CaseInsensitive)
                                            : name.compare(FSkinName, Qt::CaseInsensitive) == 0;
        item->setCheckState(0, current ? Qt::Checked : Qt::Unchecked);
    }
    tvLookAndFeel->expandAll();
}

void TfrmOptions::LookAndFeelClicked(QTreeWidgetItem* item) {
    QTreeWidgetItem* group = item ? item->parent() : nullptr;
    if (!group)
        return;
    // Each group is a set of radio items: the clicked one is the checked one.
    for (int i = 0; i < group->childCount(); ++i)
        group->child(i)->setCheckState(0, group->child(i) == item ? Qt::Checked : Qt::Unchecked);
    int option = FLookAndFeelOption;
    QString skin;
    ReadLookAndFeelChoice(option, skin);
    FPreviewed = true;
    if (FOnApplyLookAndFeel)
        FOnApplyLookAndFeel(this, option, skin);
}

void TfrmOptions::ReadLookAndFeelChoice(int& option, QString& skin) const {
    if (tvLookAndFeel->topLevelItemCount() < 2)
        return;
    QTreeWidgetItem* looks = tvLookAndFeel->topLevelItem(0);
    for (int i = 0; i < looks->childCount(); ++i)
        if (looks->child(i)->checkState(0) == Qt::Checked)
            option = i;
    QTreeWidgetItem* skins = tvLookAndFeel->topLevelItem(1);
    skin.clear();
    for (int i = 1; i < skins->childCount(); ++i)
        if (skins->child(i)->checkState(0) == Qt::Checked)
            skin = skins->child(i)->text(0);
}

void TfrmOptions::UpdateEnabled() {
    const bool asText = rbResultsAsText->isChecked();
    seTextSizeLimit->setEnabled(asText);
    lblUpTo->setEnabled(asText);
    lblMB->setEnabled(asText);
    seDays->setEnabled(rbEvery->isChecked());
    gbRowColors->setEnabled(cbAlternateRowColors->isChecked());
    cbAutoInvoke->setEnabled(cbCodeCompletion->isChecked());
    tbDelay->setEnabled(cbCodeCompletion->isChecked() && cbAutoInvoke->isChecked());
    mmoTemplates->setEnabled(cbTemplateCompletion->isChecked());
}

// --- closing ---

bool TfrmOptions::AcceptChanges() {
    QList<std::pair<QString, QString>> rows;
    for (int row = 0; row < grdTypeMappings->rowCount(); ++row) {
        const QTableWidgetItem* declared = grdTypeMappings->item(row, 0);
        const auto* mapped = qobject_cast<QComboBox*>(grdTypeMappings->cellWidget(row, 1));
        rows.append({declared ? declared->text().trimmed() : QString(),
                     mapped ? mapped->currentText() : QString()});
    }
    if (const QString message = CheckTypeMappingRows(rows); !message.isEmpty()) {
        lbPages->setCurrentRow(5);
        FPrompter.MessageDlg(message, mtError, mbOK);
        return false;
    }
    TQNTypeMappings edited;
    for (const auto& [declared, mapped] : rows) {
        if (declared.isEmpty() || edited.FindDeclaredType(declared))
            continue;
        edited.AddTypeMapping(declared, StrToDataType(mapped));
    }
    FTypeMappings.Assign(edited);
    // The feature switches as checked.
    QStringList categories;
    FFeatures.GetCategories(categories);
    for (int i = 0; i < tvFeatures->topLevelItemCount(); ++i) {
        QTreeWidgetItem* group = tvFeatures->topLevelItem(i);
        for (int j = 0; j < group->childCount(); ++j)
            FFeatures.GetItems(group->text(0), group->child(j)->text(0))->Enabled =
                group->child(j)->checkState(0) == Qt::Checked;
    }
    ReadLookAndFeelChoice(FLookAndFeelOption, FSkinName);
    return true;
}

void TfrmOptions::done(int result) {
    if (result == QDialog::Accepted && !AcceptChanges())
        return;
    // The checked engine's file; none checked gives an empty name.
    const int checked = rgLibrary->checkedId();
    FLibraryFileName = checked >= 0 ? FDrivers.value(checked) : QString();
    if (result != QDialog::Accepted && FPreviewed && FOnApplyLookAndFeel)
        FOnApplyLookAndFeel(this, FOldLookAndFeelOption, FOldSkinName);
    QDialog::done(result);
}

// --- layout ---

void TfrmOptions::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Laid out again once the resize has been handled (one pass for a burst of resizes).
    if (FLayoutPending)
        return;
    FLayoutPending = true;
    QMetaObject::invokeMethod(
        this, [this] { Layout(); }, Qt::QueuedConnection);
}

void TfrmOptions::Layout() {
    FLayoutPending = false;
    const int margin = GetSpacingDialogBoxMarginVert();
    if (QLayout* root = layout())
        root->setContentsMargins(margin, margin, margin, margin);
    btnOK->setMinimumSize(GetCommandButtonWidth(), GetCommandButtonHeight());
    btnCancel->setMinimumSize(GetCommandButtonWidth(), GetCommandButtonHeight());
    lbPages->setMaximumWidth(qMax(120, lbPages->sizeHintForColumn(0) + 2 * margin));
}
