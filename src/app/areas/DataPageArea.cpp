/*
 * Runs the Data page: a stacked grid view with a navigator, or a read-only text view, chosen by
 * the ResultsAsText setting. Bind attaches the grid and navigator to the data module's dsData and
 * hooks the table's and query's events. TResultsAsTextLink follows dsData's state changes and
 * rebuilds the text once per burst. RefreshData shows the tree's current table through tblData, or
 * its view through qryData with a select-all statement. When that object is already open it
 * refreshes in place and keeps sort and filter; opening another object forgets them. Picked
 * columns become static fields and are remembered per alias and object name.
 */
#include "app/areas/DataPageArea.h"

#include "app/AreaInterfaces.h"
#include "app/FAbout.h" // before UApplication.h: its presenter holds a TAboutBox pointer
#include "app/FSQL.h"
#include "app/MainActions.h"
#include "app/MainShell.h"
#include "app/UApplication.h"
#include "app/areas/SettingsArea.h"
#include "designers/UDMKestrane.h"
#include "platform/db/DataSource.h"
#include "platform/db/Fields.h"
#include "platform/widgets/DBControls.h"
#include "quenta/core/QNQuery.h"
#include "quenta/core/QNTable.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "workbench/Prompter.h"
#include "workbench/UColumnsCache.h"
#include "workbench/UGlobalData.h"
#include "workbench/widgets/DataTools.h"
#include "workbench/widgets/FPickFields.h"
#include "workbench/widgets/GridOrder.h"
#include "workbench/widgets/UKestraneDBGrid.h"
#include "workbench/widgets/UXGuide.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTextEdit>
#include <QVBoxLayout>

// --- sorting and filtering of result grids ---

// --- results as text ---

TResultsAsTextLink::TResultsAsTextLink(TDataSource* source, QWidget* memo, IMainShell& shell,
                                       QObject* parent)
    : QObject(parent), FSource(source), FMemo(memo), FShell(shell) {
    // Replaces any state-change handler dsData had. The destructor clears it so the source stops
    // calling a deleted link.
    source->OnStateChange = [this](TDataSource*) { StateChanged(); };
}

TResultsAsTextLink::~TResultsAsTextLink() {
    if (FSource)
        FSource->OnStateChange = nullptr;
}

// Example: opening fires several state changes. The first schedules a rebuild, the rest return on
// FPending, and one rebuild runs after the event loop resumes. The setting is checked again when
// that rebuild runs.
void TResultsAsTextLink::StateChanged() {
    // Opening runs through several states; the table is built once they have passed.
    if (FPending || !Enabled())
        return;
    FPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FPending = false;
            if (Enabled())
                Rebuild();
        },
        Qt::QueuedConnection);
}

// The DataSetToMemo overload is chosen by the memo's actual class; any other widget type is left
// alone. The size limit comes from settings, and progress goes to the status line.
void TResultsAsTextLink::Rebuild() {
    if (!FSource || !FMemo)
        return;
    ++FRebuildCount;
    const qint64 sizeLimit = TextSizeLimitBytes(FShell.Settings());
    const auto progress = [this](const QString& text) { FShell.SetStatus(text); };
    if (auto* plain = qobject_cast<QPlainTextEdit*>(FMemo.data()))
        DataSetToMemo(FSource->DataSet(), plain, sizeLimit, progress);
    else if (auto* rich = qobject_cast<QTextEdit*>(FMemo.data()))
        DataSetToMemo(FSource->DataSet(), rich, sizeLimit, progress);
}

bool TResultsAsTextLink::Enabled() const {
    return FShell.Settings().ResultsAsText;
}

// --- the page ---

TDataPageArea::TDataPageArea(IMainShell& shell)
    : FShell(shell), FPage(new QWidget), FViews(new QStackedWidget) {
    FPage->setObjectName(QStringLiteral("tsData"));
    dbgData = new TKestraneDBGrid;
    dbgData->setObjectName(QStringLiteral("dbgData"));
    dbgData->SetPrompter(&FShell.Prompter());
    dbnData = new TDBNavigator;
    dbnData->setObjectName(QStringLiteral("dbnData"));
    btnRefreshData = new QPushButton(QStringLiteral("Re&fresh"));
    btnRefreshData->setObjectName(QStringLiteral("btnRefreshData"));
    mmoTableResults = new QPlainTextEdit;
    mmoTableResults->setObjectName(QStringLiteral("mmoTableResults"));
    mmoTableResults->setReadOnly(true);
    mmoTableResults->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto* gridPage = new QWidget;
    auto* bar = new QHBoxLayout;
    bar->addWidget(dbnData);
    bar->addStretch();
    bar->addWidget(btnRefreshData);
    auto* gridLayout = new QVBoxLayout(gridPage);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->addLayout(bar);
    gridLayout->addWidget(dbgData);
    // Index 0 is the grid page and index 1 is the text memo; ShowResultsAsText relies on this
    // order.
    FViews->addWidget(gridPage);
    FViews->addWidget(mmoTableResults);
    auto* layout = new QVBoxLayout(FPage);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FViews);

    // Clicks before the shell has started are ignored.
    connect(btnRefreshData, &QPushButton::clicked, this, [this] {
        if (FShell.Started())
            RefreshData();
    });
    dbgData->OnSortChanged = [](TKestraneDBGrid* grid) { SortGrid(grid); };
    dbnData->OnButtonClick = [this](TDBNavigator::TNavigatorButton button, bool& handled) {
        dbnDataClick(int(button), handled);
    };
}

// The page is deleted only when no parent has taken it; otherwise its parent owns it.
TDataPageArea::~TDataPageArea() {
    Unbind();
    if (FPage && !FPage->parent())
        delete FPage;
}

// FBound is set even without a data module, so a later Bind does not retry the hooks.
void TDataPageArea::Bind() {
    if (FBound)
        return;
    FBound = true;
    TdmKestrane* dm = dmKestrane();
    if (!dm)
        return;
    dbgData->SetDataSource(dm->dsData);
    dbnData->SetDataSource(dm->dsData);
    // These handlers replace any earlier ones; Unbind resets them to null.
    dm->tblData->AfterOpen = [this](TDataSet* dataSet) { tblDataAfterOpen(dataSet); };
    dm->tblData->AfterScroll = [this](TDataSet* dataSet) { DataAfterScroll(dataSet); };
    dm->qryData->AfterScroll = [this](TDataSet* dataSet) { DataAfterScroll(dataSet); };
    // Parented to this area, and deleted explicitly in Unbind; it shows text at once when the
    // setting is on.
    FTextLink = new TResultsAsTextLink(dm->dsData, mmoTableResults, FShell, this);
    ShowResultsAsText();
}

bool TDataPageArea::SQLPageActive() const {
    // The column picker works on what the active page shows.
    return FShell.Links().Pages->ActivePage() == pgSQL;
}

void TDataPageArea::ApplyFonts() {
    if (FBound)
        mmoTableResults->setFont(FixedFont());
}

void TDataPageArea::Unbind() {
    if (!FBound)
        return;
    FBound = false;
    // Deleting the link first clears its handler on dsData before the grid lets go of the source.
    delete FTextLink;
    FTextLink = nullptr;
    dbgData->SetDataSource(nullptr);
    dbnData->SetDataSource(nullptr);
    if (TdmKestrane* dm = dmKestrane()) {
        dm->tblData->AfterOpen = nullptr;
        dm->tblData->AfterScroll = nullptr;
        dm->qryData->AfterScroll = nullptr;
    }
}

void TDataPageArea::DataAfterScroll(TDataSet* dataSet) {
    // A pass over the rows with the controls off (an export, the text table, column widths)
    // comes back where it started: the status line shows the user's moves only.
    if (!dataSet->ControlsDisabled())
        FShell.ShowRecordCount();
}

qint64 TDataPageArea::TextSizeLimit() const {
    return TextSizeLimitBytes(FShell.Settings());
}

// Switching to text rebuilds at once, because the link only reacts to later state changes.
void TDataPageArea::ShowResultsAsText() {
    const bool asText = FShell.Settings().ResultsAsText;
    FViews->setCurrentIndex(asText ? 1 : 0);
    if (asText && FTextLink)
        FTextLink->Rebuild();
}

// Without global data the object keeps its defaults, with a null Database. The dynamic_cast also
// gives null when the current database is not SQLite.
TDataObject IDataPageChoices::CurrentObject() {
    TDataObject object;
    if (!HasGlobalData())
        return object;
    object.Database = dynamic_cast<TQNSQLiteDatabase*>(GlobalData().CurrentDatabase());
    object.Alias = GlobalData().CurrentAlias();
    object.ItemType = GlobalData().CurrentItemType();
    object.Name = GlobalData().CurrentItemName();
    return object;
}

bool IDataPageChoices::ExecFieldsDialog(TfrmFields& dialog) {
    return dialog.exec() == QDialog::Accepted;
}

void TDataPageArea::ShowError() {
    FShell.Prompter().MessageDlg(ExceptionMessage(std::current_exception()), mtError, mbOK);
}

namespace {
// The filter and the order belong to the object they were made on.
void ForgetFilterAndOrder(TQNSQLDataSet* dataSet, TKestraneDBGrid* grid) {
    dataSet->SetFiltered(false);
    dataSet->SetFilter(QString());
    SetDataSetOrder(dataSet, QString());
    grid->Model()->SetSortColumns({});
}

QString ViewStatement(const QString& viewName) {
    return QStringLiteral("select * from ") + QuoteObject(viewName);
}
} // namespace

// Columns stay locked while the data set refreshes. They are unlocked on success and on error, and
// the error is rethrown to RefreshData.
void TDataPageArea::RefreshSameObject(TDataSet* dataSet) {
    // The user's columns, widths, sorting and filter stay.
    dbgData->SetLockedColumns(true);
    try {
        dataSet->Refresh();
        KeepGridOrder(dbgData);
        if (FShell.Settings().ResultsAsText && FTextLink)
            FTextLink->Rebuild();
        dbgData->ProcessMessageLoop();
    } catch (...) {
        dbgData->SetLockedColumns(false);
        throw;
    }
    dbgData->SetLockedColumns(false);
}

// The grid is detached while the data set closes and is reconfigured. TRebind's destructor
// reattaches it to dsData even when Open throws.
void TDataPageArea::OpenObject(const TDataObject& object) {
    TdmKestrane* dm = dmKestrane();
    const bool view = object.ItemType == itView;
    TQNSQLDataSet* dataSet =
        view ? static_cast<TQNSQLDataSet*>(dm->qryData) : static_cast<TQNSQLDataSet*>(dm->tblData);
    // The grid is rebound whatever happens, so the page stays on dsData.
    struct TRebind {
        TKestraneDBGrid* Grid;
        TDataSource* Source;
        ~TRebind() { Grid->SetDataSource(Source); }
    } rebind{dbgData, dm->dsData};
    dbgData->SetDataSource(nullptr);
    dataSet->Close();
    const bool sameDatabase = dataSet->Database() == object.Database;
    if (view) {
        const QString sql = ViewStatement(object.Name);
        // Example: reopening view v in the same database, with the same statement already in
        // qryData, keeps filter and order. Another view or another database forgets both.
        if (!sameDatabase || dm->qryData->SQL().Text().trimmed() != sql)
            ForgetFilterAndOrder(dataSet, dbgData);
        dm->qryData->SetDatabase(object.Database);
        dm->qryData->SQL().SetText(sql);
    } else {
        if (!sameDatabase || dm->tblData->TableName() != object.Name)
            ForgetFilterAndOrder(dataSet, dbgData);
        dm->tblData->SetDatabase(object.Database);
        dm->tblData->SetTableName(object.Name);
        dm->tblData->SetLimit(-1);
    }
    // Columns picked earlier for this alias and name become the static fields; with no cache entry
    // the full field set is used.
    TColumnsCacheItem* cached = ColumnsCache().Find(object.Alias, object.Name);
    dm->SetStaticFields(dataSet, cached ? &cached->Columns : nullptr);
    if (!dataSet->Active())
        dataSet->Open();
    dm->dsData->SetDataSet(dataSet);
    dbgData->EnableEditing(true);
}

// A table or view already active on the same database, with the same name or statement, is
// refreshed in place; anything else is opened anew. Other item types open nothing, and the record
// count is still shown. Errors appear in a message box.
void TDataPageArea::RefreshData() {
    ++FRefreshCount;
    TdmKestrane* dm = dmKestrane();
    const TDataObject object = FChoices->CurrentObject();
    const bool table = object.ItemType == itTable || object.ItemType == itVirtualTable ||
                       object.ItemType == itShadowTable;
    if (dm && object.Database && (table || object.ItemType == itView)) {
        try {
            TQNSQLDataSet* open = nullptr;
            if (table && dm->tblData->Active() && dm->tblData->Database() == object.Database &&
                dm->tblData->TableName() == object.Name)
                open = dm->tblData;
            else if (!table && dm->qryData->Active() &&
                     dm->qryData->Database() == object.Database &&
                     dm->qryData->SQL().Text().trimmed() == ViewStatement(object.Name))
                open = dm->qryData;
            if (open)
                RefreshSameObject(open);
            else
                OpenObject(object);
        } catch (...) {
            ShowError();
        }
    }
    FShell.ShowRecordCount();
}

// At most one refresh is pending. The flag is cleared only when the refresh runs, so requests made
// during a batch collapse into one refresh after it.
void TDataPageArea::DoAutoRefreshData() {
    if (!FShell.Settings().AutoRefreshData || FAutoRefreshPending)
        return;
    FAutoRefreshPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A batch's progress callback must not run the page's SQL: wait for its end.
            FShell.RunWhenNotBusy(this, [this] {
                FAutoRefreshPending = false;
                RefreshData();
            });
        },
        Qt::QueuedConnection);
}

// Only the displayed text is trimmed; text fetched for editing stays unchanged.
void TDataPageArea::MemoGetText(const TField*, QString& text, bool displayText) {
    if (displayText)
        text = text.trimmed();
}

void TDataPageArea::MemoSetText(TField* sender, const QString& text) {
    sender->SetAsString(text);
}

// Every memo and wide-memo field of the opened data set gets the trimming display handlers.
void TDataPageArea::tblDataAfterOpen(TDataSet* dataSet) {
    for (const auto& field : dataSet->Fields())
        if (field->DataType() == ftMemo || field->DataType() == ftWideMemo) {
            field->OnGetText = &TDataPageArea::MemoGetText;
            field->OnSetText = &TDataPageArea::MemoSetText;
        }
    FShell.ShowRecordCount();
    // The commands on the current data set (exports, the report) follow what it now holds.
    FShell.AsyncUpdateControls();
}

// Both data sets are closed and lose filter and order, so the next open starts unfiltered.
void TDataPageArea::RemoveDataFilter() {
    TdmKestrane* dm = dmKestrane();
    if (!dm)
        return;
    for (TQNSQLDataSet* dataSet :
         {static_cast<TQNSQLDataSet*>(dm->tblData), static_cast<TQNSQLDataSet*>(dm->qryData)}) {
        dataSet->Close();
        ForgetFilterAndOrder(dataSet, dbgData);
    }
}

// A focused result grid wins, then the active page's data set. The SQL page gives its tab's data
// set and the Data page gives dsData's.
TQNDataSet* TDataPageArea::RecordCountDataSet() const {
    // The grid the user works in: a result grid holding the focus, else the active page's.
    const TAreaLinks& links = FShell.Links();
    if (TKestraneDBGrid* focused = links.ResultGrids->FocusedResultGrid())
        return dynamic_cast<TQNDataSet*>(focused->DataSet());
    // Without a page to ask, the Data page's.
    switch (FShell.Links().Pages->ActivePage().value_or(pgData)) {
    case pgSQL:
        return dynamic_cast<TQNDataSet*>(links.SQLTabs->SQLTabDataSet());
    case pgData:
        if (TdmKestrane* dm = dmKestrane())
            return dynamic_cast<TQNDataSet*>(dm->dsData->DataSet());
        return nullptr;
    default:
        // The other pages show no records.
        return nullptr;
    }
}

void TDataPageArea::dbnDataClick(int button, bool& handled) {
    // The page size follows the visible rows before any button acts, so page moves go by one
    // screen. Delete goes through the grids' selection delete, and handled stops the navigator's
    // own delete.
    dbnData->SetPageSize(dbgData->VisibleRowCount());
    if (button == TDBNavigator::nbDelete) {
        FShell.Links().ResultGrids->DeleteGridSelection(dbgData, true);
        handled = true;
    }
}

void TDataPageArea::acSelectColumnsExecute() {
    TdmKestrane* dm = dmKestrane();
    const TDataObject object = FChoices->CurrentObject();
    if (!dm || !object.Database)
        return;
    TDataSet* dataSet = nullptr;
    bool cached = true;
    // The SQL tab's columns are not cached, since its query is not the tree object's. A tab that
    // has not run anything yields nothing.
    if (SQLPageActive()) {
        // A tab that has run nothing has no columns to pick.
        dataSet = FShell.Links().SQLTabs->SQLTabDataSet();
        if (dataSet && !dataSet->Active())
            dataSet = nullptr;
        cached = false;
    } else if (object.ItemType == itTable)
        dataSet = dm->tblData;
    else
        dataSet = dm->qryData;
    if (!dataSet)
        return;

    TfrmFields dialog(&FShell.Window());
    dialog.setFont(FShell.Window().font());
    // The record-number column is offered as RecNo, checked when it is the data set's first field.
    // It is mapped back to RecNoFieldName after the dialog closes.
    const bool recordNumbers = dm->FShowRecordNumbers;
    if (recordNumbers)
        dialog.AddField(QStringLiteral("RecNo"),
                        dataSet->FieldCount() > 0 &&
                            dataSet->Fields()[0]->FieldName() == RecNoFieldName);
    dataSet->UpdateFieldDefs();
    for (int i = 0; i < dataSet->FieldDefs().Count(); ++i) {
        const TFieldDef* def = dataSet->FieldDefs()[i];
        // Hidden columns are not offered.
        if (def->Attributes().testFlag(TFieldAttribute::HiddenCol))
            continue;
        const TField* field = dataSet->FindField(def->Name());
        dialog.AddField(def->Name(), field && field->Visible());
    }
    // The dialog is centred on the primary screen's available area.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        dialog.move(screen->availableGeometry().center() - dialog.rect().center());
    if (!FChoices->ExecFieldsDialog(dialog))
        return;
    QStringList columns = dialog.CheckedFields();
    if (recordNumbers && columns.value(0) == QLatin1String("RecNo"))
        columns[0] = RecNoFieldName;
    const bool all = dialog.AllChecked();
    dm->SetStaticFields(dataSet, &columns);
    // When every field is checked, null is passed instead of the list.
    if (cached)
        ColumnsCache().SetColumns(object.Alias, object.Name, all ? nullptr : &columns);
}
