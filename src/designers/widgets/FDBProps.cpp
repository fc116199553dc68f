#include "designers/widgets/FDBProps.h"

#include "designers/UDMKestrane.h"
#include "designers/widgets/GridCheckBox.h"
#include "platform/db/DBCommon.h"
#include "platform/db/DataSource.h"
#include "platform/db/Fields.h"
#include "quenta/core/QNMemDataSet.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "workbench/Prompter.h"
#include "workbench/UTools.h"
#include "workbench/widgets/UKestraneDBGrid.h"
#include "workbench/widgets/UToolsGui.h"
#include "workbench/widgets/UXGuide.h"

#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <optional>

namespace {

// Disables a dataset's controls for the scope.
struct TControlsDisabled {
    // Controls are enabled again when the scope ends, also when an exception leaves it.
    explicit TControlsDisabled(TDataSet* dataSet) : DataSet(dataSet) { DataSet->DisableControls(); }
    ~TControlsDisabled() { DataSet->EnableControls(); }
    TDataSet* DataSet;
};

struct TUpdateScope {
    // Pairs BeginUpdate with EndUpdate on every exit from the scope, also by exception.
    explicit TUpdateScope(TfrmDBProps* frame) : Frame(frame) { Frame->BeginUpdate(); }
    ~TUpdateScope() { Frame->EndUpdate(); }
    TfrmDBProps* Frame;
};

void DeleteAllRows(TDataSet* dataSet) {
    // Each Delete removes the current record, so the loop runs until no record is left.
    dataSet->First();
    while (!dataSet->IsEmpty())
        dataSet->Delete();
}

// Why a write of the pragma can corrupt the database; empty for the harmless ones.
QString RiskOf(const QString& name) {
    // Names match without regard to case, so "Schema_Version" gets the same warning.
    if (name.compare(QLatin1String("schema_version"), Qt::CaseInsensitive) == 0)
        return QStringLiteral(
            "Writing schema_version can corrupt the database: the engine relies on it to notice "
            "schema changes, and a wrong value lets statements run against an outdated schema.");
    if (name.compare(QLatin1String("writable_schema"), Qt::CaseInsensitive) == 0)
        return QStringLiteral(
            "Writing writable_schema can corrupt the database: it lets statements change the "
            "schema table directly, and a wrong change leaves a file the engine cannot read.");
    return {};
}

} // namespace

TfrmDBProps::TfrmDBProps(IPrompter& prompter, QWidget* parent)
    : QWidget(parent), gbDatabases(new QGroupBox(QStringLiteral("Databases"))),
      dbgDatabases(new TKestraneDBGrid), lblStatus(new QLabel),
      Splitter(new QSplitter(Qt::Vertical)),
      gbProperties(new QGroupBox(QStringLiteral("Properties for current database"))),
      dbgDBProps(new TKestraneDBGrid), pnlBottom(new QWidget),
      btnApply(new QPushButton(QStringLiteral("Apply"))),
      btnCancel(new QPushButton(QStringLiteral("Cancel"))),
      btnCheck(new QPushButton(QStringLiteral("Check"))),
      btnRepair(new QPushButton(QStringLiteral("Repair"))),
      btnVacuum(new QPushButton(QStringLiteral("Vacuum"))),
      btnReindex(new QPushButton(QStringLiteral("Reindex"))), tblDatabases(new TQNMemDataSet(this)),
      tblDBProps(new TQNMemDataSet(this)), dsDatabases(new TDataSource(this)),
      dsDBProps(new TDataSource(this)), FPrompter(prompter) {
    setObjectName(QStringLiteral("frmDBProps"));
    gbDatabases->setObjectName(QStringLiteral("gbDatabases"));
    dbgDatabases->setObjectName(QStringLiteral("dbgDatabases"));
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    gbProperties->setObjectName(QStringLiteral("gbProperties"));
    dbgDBProps->setObjectName(QStringLiteral("dbgDBProps"));
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    btnApply->setObjectName(QStringLiteral("btnApply"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCheck->setObjectName(QStringLiteral("btnCheck"));
    btnRepair->setObjectName(QStringLiteral("btnRepair"));
    btnVacuum->setObjectName(QStringLiteral("btnVacuum"));
    btnReindex->setObjectName(QStringLiteral("btnReindex"));
    tblDatabases->setObjectName(QStringLiteral("tblDatabases"));
    tblDBProps->setObjectName(QStringLiteral("tblDBProps"));
    btnApply->setToolTip(QStringLiteral("Apply changes"));
    btnCancel->setToolTip(QStringLiteral("Cancel changes"));

    auto* databases = new QVBoxLayout(gbDatabases);
    databases->addWidget(dbgDatabases, 1);
    databases->addWidget(lblStatus);
    auto* properties = new QVBoxLayout(gbProperties);
    properties->addWidget(dbgDBProps, 1);
    Splitter->addWidget(gbDatabases);
    Splitter->addWidget(gbProperties);
    // The properties pane gets the larger share of any extra height, and neither pane can be
    // collapsed to nothing.
    Splitter->setStretchFactor(1, 2);
    Splitter->setChildrenCollapsible(false);
    auto* buttons = new QHBoxLayout(pnlBottom);
    buttons->addWidget(btnApply);
    buttons->addWidget(btnCancel);
    buttons->addStretch();
    for (QPushButton* button : {btnCheck, btnRepair, btnVacuum, btnReindex})
        buttons->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Splitter, 1);
    layout->addWidget(pnlBottom);

    CreateFields();
    dsDatabases->SetDataSet(tblDatabases);
    dsDBProps->SetDataSet(tblDBProps);
    dbgDatabases->SetDataSource(dsDatabases);
    dbgDBProps->SetDataSource(dsDBProps);
    for (TKestraneDBGrid* grid : {dbgDatabases, dbgDBProps}) {
        // The grids are read-only: values change only through EditCurrentPragma's prompt.
        grid->EnableEditing(false);
        grid->SetFilterRowVisible(false);
    }
    // Keys reach the view itself, but a scroll area delivers mouse events to its viewport, so both
    // must be filtered.
    dbgDBProps->View()->installEventFilter(this);
    dbgDBProps->View()->viewport()->installEventFilter(this);

    tblDatabases->AfterScroll = [this](TDataSet*) { tblDatabasesAfterScroll(); };
    tblDBProps->AfterEdit = [this](TDataSet*) { tblDBPropsAfterEdit(); };
    tblDBProps->AfterPost = [this](TDataSet*) { tblDBPropsAfterPost(); };
    connect(btnApply, &QPushButton::clicked, this,
            [this] { UserAction([this] { btnApplyClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this,
            [this] { UserAction([this] { btnCancelClick(); }); });
    // FireEvent ignores an empty handler, and UpdateButtons hides a button whose handler is empty.
    connect(btnCheck, &QPushButton::clicked, this, [this] { FireEvent(FOnIntegrityCheck); });
    connect(btnRepair, &QPushButton::clicked, this, [this] { FireEvent(FOnRepair); });
    connect(btnVacuum, &QPushButton::clicked, this, [this] { FireEvent(FOnVacuum); });
    connect(btnReindex, &QPushButton::clicked, this, [this] { FireEvent(FOnReindexAll); });
}

TfrmDBProps::~TfrmDBProps() {
    // The grids let go of the datasets before either goes.
    dbgDatabases->SetDataSource(nullptr);
    dbgDBProps->SetDataSource(nullptr);
    // The handlers capture this; clearing them keeps dataset events fired during member
    // destruction from reaching the frame.
    tblDatabases->AfterScroll = nullptr;
    tblDBProps->AfterEdit = nullptr;
    tblDBProps->AfterPost = nullptr;
}

void TfrmDBProps::CreateFields() {
    // Names, file names and values are unlimited text: paths reach 4096 bytes and
    // compile_options alone runs to well over a thousand characters.
    TdmKestrane::AddStaticField(tblDatabases, ftWideMemo, QStringLiteral("Database"));
    TdmKestrane::AddStaticField(tblDatabases, ftWideMemo, QStringLiteral("FileName"), 0,
                                QStringLiteral("File Name"));
    TdmKestrane::AddStaticField(tblDatabases, ftLargeint, QStringLiteral("Size"));
    for (const char* name : {"Tables", "Views", "Indexes", "Triggers"})
        TdmKestrane::AddStaticField(tblDatabases, ftLargeint, QLatin1String(name));
    TdmKestrane::AddStaticField(tblDBProps, ftWideString, QStringLiteral("Name"), 40);
    TdmKestrane::AddStaticField(tblDBProps, ftWideMemo, QStringLiteral("Value"));
    TdmKestrane::AddStaticField(tblDBProps, ftBoolean, QStringLiteral("Modified"));
    tblDatabases->CreateDataSet();
    tblDBProps->CreateDataSet();
}

void TfrmDBProps::Initialize() {
    // Resets the nesting count, so the dataset handlers react from here on.
    FUpdateCount = 0;
    tblDatabases->Open();
    tblDBProps->Open();
    // The Modified column is drawn as a check box, once the dataset is open.
    ShowAsCheckBox(dbgDBProps, QStringLiteral("Modified"));
    UpdateButtons();
}

bool TfrmDBProps::DatabaseConnected() const {
    return FDatabase && FDatabase->Connected();
}

QString TfrmDBProps::CurrentDatabaseName() const {
    // With no database row the name is empty, and RefreshProperties then shows the generic title.
    if (!tblDatabases->Active() || tblDatabases->IsEmpty())
        return {};
    return tblDatabases->FieldByName(QStringLiteral("Database"))->AsString();
}

QString TfrmDBProps::StatusText(TQNSQLiteDatabase* database) {
    if (!database)
        return QStringLiteral("No database");
    QString status;
    switch (database->GetStatus()) {
    case dsConnected:
        // "Connected, encrypted" whenever the connection holds a non-empty encryption key.
        status = database->EncryptionKey().isEmpty() ? QStringLiteral("Connected")
                                                     : QStringLiteral("Connected, encrypted");
        break;
    case dsDisconnected:
        status = QStringLiteral("Disconnected");
        break;
    case dsUnavailable:
        status = QStringLiteral("Unavailable");
        break;
    case dsAccessError:
        status = QStringLiteral("Access error");
        break;
    }
    // The status always names the main database, whatever row is current.
    return QStringLiteral("Status for %1 database: %2")
        .arg(QuoteIdentifier(QStringLiteral("main")), status);
}

void TfrmDBProps::RefreshAll() {
    // The list of databases ends by reading the properties of the one it leaves current.
    RefreshDatabases();
}

qint64 TfrmDBProps::GetObjectCount(const QString& DatabaseName, const QString& ObjectType) {
    if (!FDatabase)
        return 0;
    // The database name is the connection's: quoted as a raw name, whatever it holds.
    const QString schema =
        DatabaseName.compare(QLatin1String("temp"), Qt::CaseInsensitive) == 0
            ? QStringLiteral("sqlite_temp_master")
            : QuoteRawIdentifier(DatabaseName) + QStringLiteral(".sqlite_master");
    const QString text =
        FDatabase->GetStringValue(QStringLiteral("select count(*) from ") + schema +
                                  QStringLiteral(" where type = ") + QuotedSQLStr(ObjectType));
    bool number = false;
    const qint64 count = text.toLongLong(&number);
    // An empty or non-numeric answer counts as zero objects.
    return number ? count : 0;
}

void TfrmDBProps::RefreshDatabases() {
    {
        // The scopes end before RefreshProperties, so the scroll events fired by the rebuild are
        // ignored and the properties load only once, after controls are back on.
        const TUpdateScope update(this);
        lblStatus->setText(StatusText(FDatabase));
        const TControlsDisabled disabled(tblDatabases);
        DeleteAllRows(tblDatabases);
        // A missing size leaves Size empty, and a null counts leaves all four count fields empty;
        // otherwise counts holds four values in the column order.
        const auto append = [this](const QString& name, const QString& fileName,
                                   std::optional<qint64> size, const qint64* counts) {
            tblDatabases->Append();
            tblDatabases->FieldByName(QStringLiteral("Database"))->SetAsString(name);
            tblDatabases->FieldByName(QStringLiteral("FileName"))->SetAsString(fileName);
            if (size)
                tblDatabases->FieldByName(QStringLiteral("Size"))->SetAsLargeInt(*size);
            if (counts) {
                int i = 0;
                for (const char* column : {"Tables", "Views", "Indexes", "Triggers"})
                    tblDatabases->FieldByName(QLatin1String(column))->SetAsLargeInt(counts[i++]);
            }
            tblDatabases->Post();
        };
        if (DatabaseConnected()) {
            // The engine's own list of files fills in what the connection did not track.
            const QStringList engineFiles =
                FDatabase->PragmaColumn(QStringLiteral("pragma database_list"), 2);
            const int count = FDatabase->GetDatabaseCount();
            for (int i = 0; i < count; ++i) {
                const QString name = FDatabase->GetDatabases(i);
                QString fileName =
                    i == 0 ? FDatabase->FileName() : FDatabase->GetAttachedFileName(name);
                // Only attached databases fall back to the engine's list. For example, an
                // untracked database at index 2 takes engineFiles.value(2), or an empty name if
                // the list is shorter.
                if (fileName.isEmpty() && i > 0)
                    fileName = engineFiles.value(i);
                std::optional<qint64> size;
                // An in-memory database or one without a file gets no size; for a file that is
                // missing, QFileInfo reports 0.
                if (!fileName.isEmpty() &&
                    fileName.compare(QLatin1String(":memory:"), Qt::CaseInsensitive) != 0)
                    size = QFileInfo(fileName).size();
                // Four count queries run per database, each against that database's own schema
                // table.
                const qint64 counts[] = {GetObjectCount(name, QStringLiteral("table")),
                                         GetObjectCount(name, QStringLiteral("view")),
                                         GetObjectCount(name, QStringLiteral("index")),
                                         GetObjectCount(name, QStringLiteral("trigger"))};
                append(name, fileName, size, counts);
            }
        } else if (FDatabase) {
            const QFileInfo file(FDatabase->FileName());
            append(QStringLiteral("main"), FDatabase->FileName(),
                   file.exists() ? std::optional<qint64>(file.size()) : std::nullopt, nullptr);
        }
        // The first database becomes current, and RefreshProperties reads its name.
        tblDatabases->First();
    }
    RefreshProperties();
    UpdateButtons();
}

void TfrmDBProps::RefreshProperties() {
    const QString databaseName = CurrentDatabaseName();
    gbProperties->setTitle(
        databaseName.isEmpty()
            ? QStringLiteral("Properties for current database")
            : QStringLiteral("Properties for database %1").arg(QuoteRawIdentifier(databaseName)));
    {
        const TUpdateScope update(this);
        const TControlsDisabled disabled(tblDBProps);
        // The record number is kept so the same row can be focused after the rebuild; 0 stands for
        // an empty list.
        const int focused = tblDBProps->IsEmpty() ? 0 : tblDBProps->RecNo();
        // An unposted edit is dropped, and clearing FPostPending makes any queued PostPendingEdit
        // do nothing.
        if (tblDBProps->State() == dsEdit || tblDBProps->State() == dsInsert)
            tblDBProps->Cancel();
        FPostPending = false;
        DeleteAllRows(tblDBProps);
        if (DatabaseConnected()) {
            for (int i = 0; i < FDatabase->GetPragmaCount(); ++i) {
                const TSQLitePragmaOption* option = FDatabase->GetPragma(i);
                tblDBProps->Append();
                tblDBProps->FieldByName(QStringLiteral("Name"))->SetAsString(option->Name());
                tblDBProps->FieldByName(QStringLiteral("Value"))
                    ->SetAsString(option->GetValue(databaseName));
                tblDBProps->FieldByName(QStringLiteral("Modified"))->SetAsBoolean(false);
                tblDBProps->Post();
            }
            if (focused > 0)
                tblDBProps->SetRecNo(std::min(focused, tblDBProps->RecordCount()));
            else
                tblDBProps->First();
        }
    }
    // The list now mirrors the database, so nothing is left to apply.
    FModified = false;
    UpdateButtons();
}

void TfrmDBProps::ResizeAll() {
    ResizeButtons(pnlBottom);
    const int margin = GetSpacingRelatedControlsVert();
    pnlBottom->layout()->setContentsMargins(0, margin, 0, margin);
    // The panel fits one button row plus a margin above and below it. For example, a 25-pixel
    // button with 6-pixel margins gives 37 pixels.
    pnlBottom->setFixedHeight(ButtonHeight() + 2 * margin);
}

void TfrmDBProps::UpdateButtons() {
    const bool hasPragmas = tblDBProps->Active() && !tblDBProps->IsEmpty();
    const bool editing = tblDBProps->State() == dsEdit || tblDBProps->State() == dsInsert;
    btnApply->setEnabled(hasPragmas && (FModified || editing));
    btnCancel->setEnabled(hasPragmas && (FModified || editing));
    const bool hasDatabase = tblDatabases->Active() && !tblDatabases->IsEmpty();
    // The entries refer to the handler members themselves, so each call reflects the handlers as
    // they are set now.
    const struct {
        QPushButton* Button;
        const std::function<void(QObject*)>& Event;
        const char* Hint;
    } commands[] = {
        {btnCheck, FOnIntegrityCheck, "Perform an integrity check of the entire database"},
        {btnRepair, FOnRepair, "Attempt to repair the database"},
        {btnVacuum, FOnVacuum, "Clean the database"},
        {btnReindex, FOnReindexAll, "Reindex all tables in the database"},
    };
    for (const auto& command : commands) {
        // A command nobody handles has no button.
        command.Button->setVisible(bool(command.Event));
        // A handled command is shown but stays disabled while the database list is empty.
        command.Button->setEnabled(hasDatabase && command.Event);
        command.Button->setToolTip(QLatin1String(command.Hint));
    }
}

void TfrmDBProps::EditCurrentPragma() {
    if (!DatabaseConnected() || !tblDBProps->Active() || tblDBProps->IsEmpty())
        return;
    const QString name = tblDBProps->FieldByName(QStringLiteral("Name"))->AsString();
    const TSQLitePragmaOption* option = FDatabase->GetPragmaByName(name);
    if (!option || !(option->Flags() & pfWrite))
        return;
    const QString current = tblDBProps->FieldByName(QStringLiteral("Value"))->AsString();
    const QString caption = QStringLiteral("Modify ") + name;
    const QString prompt = name + QLatin1Char(':');
    QString value = current;
    bool accepted = false;
    if (!option->Values().isEmpty()) {
        // A value outside the list (a page size of 65536) is offered too, so that OK without a
        // choice keeps it instead of taking the first name.
        QStringList items = option->Values();
        if (!items.contains(current))
            items.prepend(current);
        accepted = FPrompter.InputCombo(caption, prompt, items, value);
    } else {
        accepted = FPrompter.InputText(caption, prompt, value);
    }
    // Cancelling the prompt or keeping the same value leaves the row unedited and unmarked.
    if (!accepted || value == current)
        return;
    if (tblDBProps->State() == dsBrowse)
        tblDBProps->Edit();
    tblDBProps->FieldByName(QStringLiteral("Value"))->SetAsString(value);
    UpdateButtons();
}

void TfrmDBProps::tblDBPropsAfterEdit() {
    // Edits made while a list is being rebuilt are not user changes.
    if (FUpdateCount > 0)
        return;
    tblDBProps->FieldByName(QStringLiteral("Modified"))->SetAsBoolean(true);
    // Posted once the edit is done, so that the grid shows the change at once.
    if (FPostPending)
        return;
    // Only one post is queued at a time; edits made before it runs share it.
    FPostPending = true;
    // Queued, so the post runs after the current event has been handled, outside the edit that
    // started it.
    QMetaObject::invokeMethod(
        this, [this] { PostPendingEdit(); }, Qt::QueuedConnection);
}

void TfrmDBProps::PostPendingEdit() {
    // A refresh, Apply or Cancel in the meantime cleared the flag, so nothing is left to post.
    if (!FPostPending)
        return;
    FPostPending = false;
    if (tblDBProps->State() == dsEdit || tblDBProps->State() == dsInsert)
        UserAction([this] { tblDBProps->Post(); });
}

void TfrmDBProps::tblDBPropsAfterPost() {
    if (FUpdateCount > 0)
        return;
    // FModified stays set until RefreshProperties reloads the list.
    FModified = true;
    UpdateButtons();
}

void TfrmDBProps::tblDatabasesAfterScroll() {
    if (FUpdateCount > 0)
        return;
    UserAction([this] { RefreshProperties(); });
}

bool TfrmDBProps::ConfirmRiskyPragma(const QString& name) {
    const QString risk = RiskOf(name);
    // Harmless names pass without a question; for a risky one, the warning's default button is No.
    return risk.isEmpty() ||
           FPrompter.MessageDlg(risk + QStringLiteral("\r\nSet %1 anyway?").arg(name), mtWarning,
                                mbYes | mbNo, mbNo) == mrYes;
}

void TfrmDBProps::btnApplyClick() {
    if (!DatabaseConnected())
        return;
    // An edit still open is posted first, so its value is among the changes collected below.
    if (tblDBProps->State() == dsEdit || tblDBProps->State() == dsInsert)
        tblDBProps->Post();
    // The queued post has nothing left to do once the edit is posted here.
    FPostPending = false;
    const QString databaseName = CurrentDatabaseName();
    QList<std::pair<QString, QString>> changes;
    {
        const TControlsDisabled disabled(tblDBProps);
        // The focused row is restored after the scan over all rows.
        const int focused = tblDBProps->RecNo();
        for (tblDBProps->First(); !tblDBProps->Eof(); tblDBProps->Next())
            if (tblDBProps->FieldByName(QStringLiteral("Modified"))->AsBoolean())
                changes.append({tblDBProps->FieldByName(QStringLiteral("Name"))->AsString(),
                                tblDBProps->FieldByName(QStringLiteral("Value"))->AsString()});
        tblDBProps->SetRecNo(focused);
    }
    // A value the pragma cannot take is refused before anything is written: the engine would
    // read it as some other value.
    for (const auto& [name, value] : std::as_const(changes))
        if (const TSQLitePragmaOption* option = FDatabase->GetPragmaByName(name))
            if (const QString misfit = option->ValueMisfit(value); !misfit.isEmpty())
                throw Exception(misfit);
    // Every risky write is confirmed before anything is written.
    for (const auto& [name, value] : std::as_const(changes))
        if (!ConfirmRiskyPragma(name))
            return;
    // Values are written in list order; a failure stops the writes that follow it.
    try {
        for (const auto& [name, value] : std::as_const(changes))
            if (const TSQLitePragmaOption* option = FDatabase->GetPragmaByName(name))
                option->SetValue(databaseName, value);
    } catch (...) {
        // What was written stays written: the list shows the values as they are now.
        const std::exception_ptr error = std::current_exception();
        try {
            RefreshProperties();
        } catch (...) {
        }
        std::rethrow_exception(error);
    }
    // The reload clears every Modified mark and FModified.
    RefreshProperties();
}

void TfrmDBProps::btnCancelClick() {
    // Cancel discards every change: the pending post is dropped and both lists are reread from the
    // connection.
    FPostPending = false;
    if (tblDBProps->State() == dsEdit || tblDBProps->State() == dsInsert)
        tblDBProps->Cancel();
    RefreshDatabases();
}

void TfrmDBProps::FireEvent(const std::function<void(QObject*)>& event) {
    // The handler is called at once, within this call, and receives the frame as its argument.
    if (event)
        UserAction([this, &event] { event(this); });
}

void TfrmDBProps::UserAction(const std::function<void()>& action) {
    // Exceptions never leave the Qt slot or queued call that ran the action.
    try {
        action();
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
}

bool TfrmDBProps::eventFilter(QObject* watched, QEvent* event) {
    QTableView* view = dbgDBProps->View();
    if (watched == view && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            UserAction([this] { EditCurrentPragma(); });
            return true;
        }
    } else if (watched == view->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Only a left double click on a cell opens the prompt; a click on empty space goes on as
        // usual.
        if (mouse->button() == Qt::LeftButton &&
            view->indexAt(mouse->position().toPoint()).isValid()) {
            UserAction([this] { EditCurrentPragma(); });
            return true;
        }
    }
    // Every event not handled above is passed on unchanged.
    return QWidget::eventFilter(watched, event);
}
