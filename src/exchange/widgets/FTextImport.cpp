/*
 * Imports a delimited text file into a SQLite table: either an existing table from any attached
 * database or a new table in main. Free functions hold the rules. Table names are matched with
 * only ASCII letters folded, and TextImportControlStates maps a plain snapshot of the dialog to
 * enabled and visible flags. UpdateControls builds that snapshot and applies it, and almost every
 * control change reruns it. On first show, and whenever the file name becomes an existing file,
 * GuessFromFile detects encoding, delimiter and header row, and GuessTable picks the destination.
 * RunImport gathers options, sets FImporting and calls ImportTextFile on the calling thread with a
 * throttled progress callback that pumps messages and reports FCanceled. It then refills the table
 * list and clears the destination.
 */
#include "exchange/widgets/FTextImport.h"

#include "exchange/ImportTextFile.h"
#include "exchange/UDelimitedDetect.h"
#include "platform/db/DBCommon.h"
#include "platform/db/Exceptions.h"
#include "platform/text/Vmx_System_DetectEncoding.h"
#include "quenta/core/QNRecordSet.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "workbench/Prompter.h"
#include "workbench/UTimers.h"
#include "workbench/widgets/GuardedPump.h"
#include "workbench/widgets/UXGuide.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

#include <algorithm>

namespace {

template <typename W>
W* Named(W* widget, const char* name) {
    // Sets the Qt object name and returns the same pointer, so a widget can be created, named and
    // stored in one expression.
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Table names compared as the engine compares them: ASCII letters without case.
bool SameTableName(const QString& a, const QString& b) {
    // Names of different lengths are never equal.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        // Only A–Z are folded. Any other character, accented letters included, must match code
        // unit for code unit, so "Orders" equals "ORDERS" but "Émile" does not equal "émile".
        if (x >= u'A' && x <= u'Z')
            x = char16_t(x + (u'a' - u'A'));
        if (y >= u'A' && y <= u'Z')
            y = char16_t(y + (u'a' - u'A'));
        if (x != y)
            return false;
    }
    return true;
}

bool IsMain(const QString& database) {
    // An empty database name counts as main.
    return database.isEmpty() || SameTableName(database, QStringLiteral("main"));
}

// The text a table shows in the list: its raw name, with its database in front unless that is
// main.
QString TableCaption(const TObjectName& table) {
    return IsMain(table.Database) ? table.Name : table.Text();
}

} // namespace

// --- rules ---

QString TableNameOfFile(const QString& fileName) {
    // completeBaseName drops only the last suffix: "/data/orders.2019.csv" gives "orders.2019",
    // and an empty path gives an empty name.
    return QFileInfo(fileName).completeBaseName();
}

// Matches by table name only, whatever the database. The first hit in the list's sorted order
// wins, and -1 means no match.
int FindTable(const std::vector<TObjectName>& tables, const QString& name) {
    for (std::size_t i = 0; i < tables.size(); ++i)
        if (SameTableName(tables[i].Name, name))
            return int(i);
    return -1;
}

// Only main tables count, because RunImport always creates a new table in main; a table of the
// same name in another database does not block it.
bool NewTableNameTaken(const std::vector<TObjectName>& tables, const QString& name) {
    return std::any_of(tables.begin(), tables.end(), [&](const TObjectName& table) {
        return IsMain(table.Database) && SameTableName(table.Name, name);
    });
}

// A pure function of the snapshot. Fields not assigned here keep the defaults of
// TTextImportControls.
TTextImportControls TextImportControlStates(const TTextImportState& s) {
    TTextImportControls c;
    // Set before the branch, so it holds while importing too.
    c.AutoDetectVisible = s.NewTable;
    // While importing, everything is locked except Start, which becomes Cancel; Close is disabled,
    // so only a confirmed cancel ends the import early.
    if (s.Importing) {
        c.FileNameEnabled = false;
        c.FixedDelimitersEnabled = false;
        c.DestinationEnabled = false;
        c.TableListEnabled = false;
        c.NameEditEnabled = false;
        c.DeleteExistingEnabled = false;
        c.AutoDetectEnabled = false;
        c.SkipLinesEnabled = false;
        c.CloseEnabled = false;
        c.StartEnabled = true;
        c.StartCaption = QStringLiteral("Cancel");
        return c;
    }
    c.StartCaption = QStringLiteral("Start");
    c.TableListEnabled = s.ExistingTable;
    c.NameEditEnabled = s.NewTable;
    // Example: "New table" with the name "orders" while main already has "Orders" gives false, so
    // Start stays disabled.
    const bool destination = (s.ExistingTable && s.TableChosen) ||
                             (s.NewTable && s.NewTableNameGiven && !s.NewTableNameTaken);
    c.StartEnabled = s.EncodingChosen && s.Delimiter.unicode() != 0 && s.HasDatabase &&
                     s.HasFileName && destination;
    return c;
}

// --- the dialog ---

TfrmTextImport::TfrmTextImport(IPrompter& prompter, QWidget* parent)
    : QDialog(parent), FPrompter(prompter) {
    setObjectName(QStringLiteral("frmTextImport"));
    setWindowTitle(QStringLiteral("Import text file (CSV, TSV)"));
    // The default pump; ProcessMessages is public and may be replaced, and ImportProgress skips
    // the pump when it is empty.
    ProcessMessages = [](QWidget* allowed) { ProcessGuardedMessages(allowed); };

    grpSource = Named(new QGroupBox(QStringLiteral(" Source"), this), "grpSource");
    lblFileName = Named(new QLabel(QStringLiteral("File name:"), grpSource), "lblFileName");
    edFileName = Named(new QLineEdit(grpSource), "edFileName");
    lblFileName->setBuddy(edFileName);
    btnBrowse = Named(new QPushButton(QStringLiteral("..."), grpSource), "btnBrowse");

    pnlMiddle = Named(new QWidget(this), "pnlMiddle");
    grpDestination =
        Named(new QGroupBox(QStringLiteral(" Destination "), pnlMiddle), "grpDestination");
    rbExistingTable = Named(new QRadioButton(QStringLiteral("Existing table:"), grpDestination),
                            "rbExistingTable");
    cbTables = Named(new QComboBox(grpDestination), "cbTables");
    rbNewTable =
        Named(new QRadioButton(QStringLiteral("New table:"), grpDestination), "rbNewTable");
    edNewTable = Named(new QLineEdit(grpDestination), "edNewTable");
    // The existing-table destination starts checked.
    rbExistingTable->setChecked(true);

    grpOptions = Named(new QGroupBox(QStringLiteral(" Options "), pnlMiddle), "grpOptions");
    cbAutoDetect =
        Named(new QCheckBox(QStringLiteral("Auto detect field types"), grpOptions), "cbAutoDetect");
    cbDeleteExisting = Named(new QCheckBox(QStringLiteral("Delete existing data"), grpOptions),
                             "cbDeleteExisting");
    cbFieldNames = Named(new QCheckBox(QStringLiteral("Field names on first row"), grpOptions),
                         "cbFieldNames");
    cbSkipErrors =
        Named(new QCheckBox(QStringLiteral("Skip lines that cannot be imported"), grpOptions),
              "cbSkipErrors");

    grpDelimiter = new TDelimiterGroup(pnlMiddle);
    // The delimiter and encoding radio buttons belong to their groups; the dialog keeps aliases
    // only.
    rbTab = grpDelimiter->rbTab;
    rbSemicolon = grpDelimiter->rbSemicolon;
    rbComma = grpDelimiter->rbComma;
    rbOther = grpDelimiter->rbOther;
    edOther = grpDelimiter->edOther;

    grpEncoding = new TEncodingGroup(pnlMiddle);
    rbUTF16BE = grpEncoding->rbUTF16BE;
    rbUTF8 = grpEncoding->rbUTF8;
    rbASCII = grpEncoding->rbASCII;
    rbUTF16LE = grpEncoding->rbUTF16LE;
    rbANSI = grpEncoding->rbANSI;

    grpLog = Named(new QGroupBox(QStringLiteral(" Log "), this), "grpLog");
    mmoLog = Named(new QPlainTextEdit(grpLog), "mmoLog");
    mmoLog->setReadOnly(true);
    pbProgress = Named(new QProgressBar(grpLog), "pbProgress");
    // The bar shows percent of bytes read.
    pbProgress->setRange(0, 100);
    pbProgress->setValue(0);

    btnStart = Named(new QPushButton(QStringLiteral("Start"), this), "btnStart");
    btnStart->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    // Keeps Start from becoming the default button when it has focus, so Enter stays with Close.
    btnStart->setAutoDefault(false);
    btnClose = Named(new QPushButton(QStringLiteral("Close"), this), "btnClose");
    btnClose->setDefault(true);
    BuildLayout();

    connect(btnBrowse, &QPushButton::clicked, this, [this] { btnBrowseClick(); });
    connect(btnStart, &QPushButton::clicked, this, [this] { btnStartClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { reject(); });
    // Goes through edFileNameChange, which also reruns the guesses when the text names an existing
    // file.
    connect(edFileName, &QLineEdit::textChanged, this, [this] { edFileNameChange(); });
    // Any change of destination, delimiter or encoding can change whether Start is enabled.
    for (QRadioButton* rb : {rbExistingTable, rbNewTable, rbTab, rbSemicolon, rbComma, rbOther,
                             rbUTF16BE, rbUTF8, rbASCII, rbUTF16LE, rbANSI})
        connect(rb, &QRadioButton::toggled, this, [this] { UpdateControls(); });
    connect(cbTables, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
    for (QLineEdit* edit : {edNewTable, edOther})
        connect(edit, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    // Sets the initial enabled states before any file or database is known.
    UpdateControls();
}

TfrmTextImport::~TfrmTextImport() = default;

void TfrmTextImport::BuildLayout() {
    SetFormFont(this);
    const TDialogMetrics m = TDialogMetrics::Current();
    // Applies the shared group box margins and spacing to a layout and returns it, so creating and
    // configuring chain in one line.
    const auto groupLayout = [&](QBoxLayout* layout) {
        layout->setContentsMargins(
            m.SpacingFromLeftEdgeOfGroupBoxHorz(), m.SpacingBetweenControlsInGroupBoxVert(),
            m.SpacingFromLeftEdgeOfGroupBoxHorz(), m.SpacingLastControlInGroupBoxVert());
        layout->setSpacing(m.SpacingBetweenControlsInGroupBoxVert());
        return layout;
    };

    auto* source = groupLayout(new QHBoxLayout(grpSource));
    // Replaces the group spacing with label-to-edit spacing.
    source->setSpacing(m.SpacingTextLabelHorz());
    source->addWidget(lblFileName);
    source->addWidget(edFileName, 1);
    source->addWidget(btnBrowse);
    btnBrowse->setFixedSize(m.TextBoxHeight(), m.TextBoxHeight());

    auto* destination = groupLayout(new QVBoxLayout(grpDestination));
    for (QWidget* w :
         std::initializer_list<QWidget*>{rbExistingTable, cbTables, rbNewTable, edNewTable})
        destination->addWidget(w);
    destination->addStretch();

    auto* options = groupLayout(new QVBoxLayout(grpOptions));
    for (QWidget* w : std::initializer_list<QWidget*>{cbAutoDetect, cbDeleteExisting, cbFieldNames,
                                                      cbSkipErrors})
        options->addWidget(w);
    options->addStretch();

    grpDelimiter->ApplyMetrics(m);
    grpDelimiter->Rows()->addStretch();
    grpEncoding->ApplyMetrics(m);
    grpEncoding->Rows()->addStretch();

    // The four groups share the middle panel's width in quarters.
    auto* middle = new QHBoxLayout(pnlMiddle);
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(m.SpacingUnrelatedControlsHorz());
    for (QGroupBox* group :
         std::initializer_list<QGroupBox*>{grpDestination, grpOptions, grpDelimiter, grpEncoding})
        middle->addWidget(group, 1);

    auto* log = groupLayout(new QVBoxLayout(grpLog));
    log->addWidget(mmoLog);
    log->addWidget(pbProgress);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(m.SpacingBetweenButtonsHorz());
    buttons->addStretch();
    for (QPushButton* b : {btnStart, btnClose}) {
        b->setFixedSize(m.CommandButtonWidth(), m.CommandButtonHeight());
        buttons->addWidget(b);
    }

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(m.SpacingDialogBoxMarginHorz(), m.SpacingDialogBoxMarginVert(),
                             m.SpacingDialogBoxMarginHorz(), m.SpacingDialogBoxMarginVert());
    root->setSpacing(m.SpacingUnrelatedControlsVert());
    root->addWidget(grpSource);
    root->addWidget(pnlMiddle);
    root->addWidget(grpLog, 1);
    root->addLayout(buttons);
    // Initial size in button units: 8 buttons wide, 16 tall.
    resize(m.CommandButtonWidth() * 8, m.CommandButtonHeight() * 16);
}

// --- properties ---

QString TfrmTextImport::TextFileName() const {
    return edFileName->text();
}

void TfrmTextImport::SetTextFileName(const QString& value) {
    edFileName->setText(value);
}

void TfrmTextImport::SetDatabase(TQNSQLiteDatabase* value) {
    FDatabase = value;
    // Start needs a database. The table list is not refilled here, only in showEvent and after an
    // import.
    UpdateControls();
}

QChar TfrmTextImport::Delimiter() const {
    return grpDelimiter->Delimiter();
}

void TfrmTextImport::SetDelimiter(QChar value) {
    grpDelimiter->SetDelimiter(value);
}

TTextImportEncoding TfrmTextImport::EncodingChoice() const {
    return grpEncoding->Choice();
}

void TfrmTextImport::SetEncodingChoice(TTextImportEncoding value) {
    grpEncoding->SetChoice(value);
}

// --- guessing ---

void TfrmTextImport::RefillTables() {
    // The current table is copied by value before FTables is cleared, so the same table can be
    // selected again after the refill. This relies on combo index i always matching FTables[i].
    const TObjectName chosen = cbTables->currentIndex() >= 0
                                   ? FTables[std::size_t(cbTables->currentIndex())]
                                   : TObjectName();
    FTables.clear();
    if (FDatabase) {
        if (!FDatabase->Connected())
            FDatabase->Open();
        QStringList databases;
        {
            const IRecordSetPtr list =
                FDatabase->GetRecordSet(QStringLiteral("pragma database_list"));
            for (int i = 0; i < list->GetRecordCount(); ++i)
                databases << list->GetValueByName(i, QStringLiteral("name"));
        }
        for (const QString& database : std::as_const(databases)) {
            QStringList names;
            FDatabase->GetTableNames(database, names, false, false, false);
            for (const QString& name : std::as_const(names))
                FTables.emplace_back(database, name);
        }
        // Sorted case-insensitively by the caption the list shows; stable_sort keeps the
        // database_list order for equal captions.
        std::stable_sort(
            FTables.begin(), FTables.end(), [](const TObjectName& a, const TObjectName& b) {
                return TableCaption(a).compare(TableCaption(b), Qt::CaseInsensitive) < 0;
            });
    }
    // Blocks currentIndexChanged while the combo is rebuilt, so UpdateControls runs once at the
    // end rather than for each item.
    const QSignalBlocker blocker(cbTables);
    cbTables->clear();
    int current = -1;
    for (std::size_t i = 0; i < FTables.size(); ++i) {
        cbTables->addItem(TableCaption(FTables[i]));
        if (current < 0 && SameTableName(FTables[i].Name, chosen.Name) &&
            SameTableName(FTables[i].Database, chosen.Database))
            current = int(i);
    }
    // -1, when nothing was chosen or the table is gone, leaves the list without a selection, so an
    // existing-table import cannot start.
    cbTables->setCurrentIndex(current);
    UpdateControls();
}

void TfrmTextImport::GuessFromFile(bool all) {
    const QString fileName = TextFileName();
    // Detection only runs on a regular file. Any std::exception while reading falls back to the
    // unknown charset rather than failing.
    rCharsetInfo charset = UnknownCharset();
    try {
        if (QFileInfo(fileName).isFile())
            DetectCharsetInfo(fileName, charset);
    } catch (const std::exception&) {
        charset = UnknownCharset(); // an unreadable file guesses nothing
    }
    // The detected code page overwrites the encoding choice on every guess. When that choice has
    // no encoding, FindDelimiter is given none.
    SetEncodingChoice(EncodingOfCodePage(charset.CodePage));
    const std::optional<TTextEncoding> encoding = TextImportEncoding(EncodingChoice());
    // No delimiter found keeps the one chosen.
    if (const QChar delimiter = FindDelimiter(fileName, encoding); delimiter.unicode() != 0)
        SetDelimiter(delimiter);
    // The first show passes false: only encoding and delimiter are guessed, and showEvent decides
    // about the table itself.
    if (!all)
        return;
    // Uses the delimiter as just guessed, or the kept one when none was found.
    cbFieldNames->setChecked(FirstLineHasFieldNames(fileName, encoding, Delimiter()));
    GuessTable();
}

void TfrmTextImport::GuessTable() {
    // Example: "C:/x/Orders.csv" while main has "orders" selects that table as an existing
    // destination. With no match the new-table choice is taken, and an empty name leaves Start
    // disabled.
    const QString name = TableNameOfFile(TextFileName());
    const int found = name.isEmpty() ? -1 : FindTable(FTables, name);
    if (found >= 0) {
        cbTables->setCurrentIndex(found);
        rbExistingTable->setChecked(true);
    } else {
        rbNewTable->setChecked(true);
    }
    // The name edit is always filled, so switching to "New table" offers the file's name.
    edNewTable->setText(name);
    // Auto detect is on only when a new table was chosen.
    cbAutoDetect->setChecked(rbNewTable->isChecked());
    UpdateControls();
}

void TfrmTextImport::edFileNameChange() {
    const QFileInfo info(TextFileName());
    // Ignored while importing. Any keystroke that turns the text into an existing file's path
    // reruns every guess and overwrites the encoding, delimiter and destination choices. It also
    // remembers the folder for the browse prompt.
    if (!FImporting && info.isFile()) {
        FTextDataPath = info.absolutePath();
        mmoLog->clear();
        GuessFromFile(true);
    }
    UpdateControls();
}

void TfrmTextImport::showEvent(QShowEvent* event) {
    // FShown makes the guesses run on the first show only; later shows just refresh the states.
    if (!FShown) {
        FShown = true;
        try {
            GuessFromFile(false);
            // Must come before GuessTable, which looks the file's name up in FTables.
            RefillTables();
            // Without a file there is no table to propose: the destination stays as it is.
            if (!TextFileName().isEmpty())
                GuessTable();
        } catch (...) {
            // Failures here, such as the database failing to open, are reported while the dialog
            // still opens.
            HandleApplicationException(std::current_exception());
        }
    }
    UpdateControls();
    QDialog::showEvent(event);
}

// --- states ---

void TfrmTextImport::UpdateControls() {
    TTextImportState s;
    s.Importing = FImporting;
    s.EncodingChosen = EncodingChoice() != ieNone;
    s.Delimiter = Delimiter();
    s.HasDatabase = FDatabase != nullptr;
    s.HasFileName = !TextFileName().isEmpty();
    s.ExistingTable = rbExistingTable->isChecked();
    s.TableChosen = cbTables->currentIndex() >= 0;
    s.NewTable = rbNewTable->isChecked();
    s.NewTableNameGiven = !edNewTable->text().isEmpty();
    // Checked against FTables, which only changes in RefillTables, so a table created elsewhere
    // meanwhile is not seen here.
    s.NewTableNameTaken = NewTableNameTaken(FTables, edNewTable->text());
    const TTextImportControls c = TextImportControlStates(s);
    edFileName->setEnabled(c.FileNameEnabled);
    btnBrowse->setEnabled(c.FileNameEnabled);
    for (QRadioButton* rb : {rbComma, rbSemicolon, rbTab})
        rb->setEnabled(c.FixedDelimitersEnabled);
    rbExistingTable->setEnabled(c.DestinationEnabled);
    rbNewTable->setEnabled(c.DestinationEnabled);
    cbTables->setEnabled(c.TableListEnabled);
    edNewTable->setEnabled(c.NameEditEnabled);
    cbDeleteExisting->setEnabled(c.DeleteExistingEnabled);
    cbAutoDetect->setEnabled(c.AutoDetectEnabled);
    cbAutoDetect->setVisible(c.AutoDetectVisible);
    cbSkipErrors->setEnabled(c.SkipLinesEnabled);
    btnClose->setEnabled(c.CloseEnabled);
    btnStart->setEnabled(c.StartEnabled);
    btnStart->setText(c.StartCaption);
}

// --- commands ---

void TfrmTextImport::btnBrowseClick() {
    TFileDialogOptions options;
    options.Directory = FTextDataPath;
    // Only the bare file name is passed; the folder comes from FTextDataPath, which
    // edFileNameChange keeps up to date. An empty return means the prompt was cancelled.
    options.FileName = QFileInfo(TextFileName()).fileName();
    options.Filter = QStringLiteral("CSV (comma, semicolon or custom delimited) (*.csv);;"
                                    "TSV (tab delimited) (*.tsv);;All files (*)");
    const QString chosen = FPrompter.OpenFileName(options);
    if (!chosen.isEmpty())
        SetTextFileName(chosen);
}

void TfrmTextImport::btnStartClick() {
    // While importing, Start is the Cancel button and its click arrives through the pump. A
    // confirmed Yes sets FCanceled, which ImportProgress hands to the importer at its next call.
    if (FImporting) {
        if (FPrompter.MessageDlg(QStringLiteral("Cancel import?"), mtConfirmation, mbYes | mbNo) ==
            mrYes)
            FCanceled = true;
        return;
    }
    // btnStartClick is public, so the enabled rule is checked again for direct calls.
    if (!btnStart->isEnabled())
        return;
    RunImport();
}

void TfrmTextImport::ClearDestination() {
    edNewTable->clear();
    for (QRadioButton* rb : {rbExistingTable, rbNewTable}) {
        // An auto-exclusive radio button cannot be unchecked by setChecked(false), so exclusivity
        // is switched off around it. With neither destination checked, Start stays disabled until
        // one is chosen again.
        rb->setAutoExclusive(false);
        rb->setChecked(false);
        rb->setAutoExclusive(true);
    }
}

void TfrmTextImport::ImportProgress(TTextImporter* importer, const QString& message,
                                    bool& canceled) {
    // The log and the window are served every ProgressInterval only, so the dialog adds no cost
    // per record.
    const qint64 now = FProgressClock.elapsed();
    // FLastProgress of -1 makes the first call always report. Example: 250 of 1000 bytes read sets
    // the bar to 25. A total of 0 leaves the bar unchanged.
    if (FLastProgress < 0 || now - FLastProgress >= ProgressInterval) {
        FLastProgress = now;
        const qint64 total = importer ? importer->BytesTotal() : 0;
        if (total > 0)
            pbProgress->setValue(int(importer->BytesRead() * 100 / total));
        mmoLog->setPlainText(message);
        mmoLog->repaint();
        // btnStart is the allowed widget, so the user can press Cancel during the pump.
        if (ProcessMessages)
            ProcessMessages(btnStart);
    }
    // Reported on every call, throttled or not.
    canceled = FCanceled;
}

void TfrmTextImport::RunImport() {
    const std::optional<TTextEncoding> encoding = TextImportEncoding(EncodingChoice());
    // Repeats the rule for Start, because RunImport reads these values directly.
    if (!FDatabase || TextFileName().isEmpty() || Delimiter().unicode() == 0 || !encoding)
        return;
    TTextImportOptions options;
    options.FileName = TextFileName();
    options.Encoding = *encoding;
    options.Delimiter = Delimiter();
    options.FieldNamesOnFirstRow = cbFieldNames->isChecked();
    options.SkipFailingLines = cbSkipErrors->isChecked();
    if (rbExistingTable->isChecked()) {
        const int index = cbTables->currentIndex();
        if (index < 0)
            return;
        options.Table = FTables[std::size_t(index)];
        options.DeleteExistingData = cbDeleteExisting->isChecked();
        // Any answer but Yes abandons the whole import before anything is touched.
        if (options.DeleteExistingData &&
            FPrompter.MessageDlg(QStringLiteral("Are you sure you want to delete the existing data "
                                                "in the destination table \"%1\"?")
                                     .arg(TableCaption(options.Table)),
                                 mtConfirmation, mbYes | mbNo) != mrYes)
            return;
    } else {
        // A new table is a raw name in main: "orders.2019" is one name.
        options.Table = TObjectName(QStringLiteral("main"), edNewTable->text());
        options.NewTable = true;
        options.AutoDetect = cbAutoDetect->isChecked();
    }
    // Elapsed times in the importer's log are formatted with NiceFormatTime.
    options.FormatTime = [](qint64 milliseconds) { return NiceFormatTime(milliseconds); };
    options.OnProgress = [this](TTextImporter* importer, const QString& message, bool& canceled) {
        ImportProgress(importer, message, canceled);
    };

    // The flags are set before UpdateControls, so the controls switch into their importing state.
    FImporting = true;
    FCanceled = false;
    // -1 makes the first progress call report at once.
    FLastProgress = -1;
    FProgressClock.start();
    mmoLog->clear();
    pbProgress->setValue(0);
    UpdateControls();
    btnStart->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    // The window is painted now, because no event loop runs until the first progress pump.
    repaint();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The marks are undone and the controls refreshed whatever happens.
    struct TFinish {
        // The destructor restores the cursor and the Start icon, clears FImporting and refreshes
        // the controls. It runs on every exit after this point, the return in the catch included.
        TfrmTextImport* Dialog;
        ~TFinish() {
            QApplication::restoreOverrideCursor();
            Dialog->btnStart->setIcon(Dialog->style()->standardIcon(QStyle::SP_MediaPlay));
            Dialog->FImporting = false;
            Dialog->UpdateControls();
        }
    } finish{this};

    TTextImportResult result;
    try {
        ImportTextFile(*FDatabase, options, result);
    } catch (...) {
        // Whatever log the importer collected before failing or being cancelled is shown.
        mmoLog->setPlainText(result.Log.join(QLatin1Char('\n')));
        // A cancel is the user's own doing: the log says it; anything else is an error.
        if (!FCanceled)
            HandleApplicationException(std::current_exception());
        return;
    }
    mmoLog->setPlainText(result.Log.join(QLatin1Char('\n')));
    pbProgress->setValue(pbProgress->maximum());
    // The imported table is kept. RefillTables runs before ClearDestination so the new table
    // appears in the list before the choice is cleared.
    FImportedTable = result.ImportedTable;
    RefillTables();
    ClearDestination();
}

// During an import Esc and Close do nothing; the import can only be stopped with Start, then
// Cancel.
void TfrmTextImport::reject() {
    if (FImporting)
        return;
    QDialog::reject();
}

void TfrmTextImport::closeEvent(QCloseEvent* event) {
    // The window's own close button is ignored while importing, the same as reject.
    if (FImporting) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
