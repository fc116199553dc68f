/*
 * Shows extension libraries in three read-only grids over in-memory datasets: the libraries on
 * top, and below them the functions and collations of whichever library row is current. RefreshAll
 * lets FInternalExtensions update itself from FExtensions. Only when that reports a change does it
 * rebuild the library rows and then the detail rows. Scrolling the library table reloads the
 * details, but not while FUpdateCount is above zero during a rebuild. Initialize must run first;
 * RefreshAll does nothing while either list is missing, before Initialize or after Finalize.
 */
#include "designers/widgets/FExtensionInfo.h"

#include "designers/UDMKestrane.h"
#include "designers/widgets/GridCheckBox.h"
#include "platform/db/DataSource.h"
#include "platform/db/Fields.h"
#include "quenta/core/QNMemDataSet.h"
#include "workbench/widgets/UKestraneDBGrid.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// Turns off the dataset's linked controls for the guard's whole lifetime, so a reload repaints the
// grid once. The destructor turns them back on on every exit path, early returns included.
struct TControlsDisabled {
    explicit TControlsDisabled(TDataSet* dataSet) : DataSet(dataSet) { DataSet->DisableControls(); }
    ~TControlsDisabled() { DataSet->EnableControls(); }
    TDataSet* DataSet;
};

// Empties the dataset by deleting the current row until IsEmpty holds; an already empty dataset
// needs no deletes.
void DeleteAllRows(TDataSet* dataSet) {
    dataSet->First();
    while (!dataSet->IsEmpty())
        dataSet->Delete();
}

// Wraps a grid in a captioned, named group box. The box has no parent until it is added to the
// splitter or a layout.
QGroupBox* Group(const char* caption, const char* name, TKestraneDBGrid* grid) {
    auto* box = new QGroupBox(QLatin1String(caption));
    box->setObjectName(QLatin1String(name));
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(grid);
    return box;
}

} // namespace

// The grids and group boxes get their parent through the splitter and layouts; the datasets and
// data sources are parented to the form directly.
TfrmExtensionInfo::TfrmExtensionInfo(QWidget* parent)
    : QWidget(parent), Splitter(new QSplitter(Qt::Vertical)), dbgExtensions(new TKestraneDBGrid),
      dbgFunctions(new TKestraneDBGrid), dbgCollations(new TKestraneDBGrid),
      tblExtensions(new TQNMemDataSet(this)), tblFunctions(new TQNMemDataSet(this)),
      tblCollations(new TQNMemDataSet(this)), dsExtensions(new TDataSource(this)),
      dsFunctions(new TDataSource(this)), dsCollations(new TDataSource(this)) {
    setObjectName(QStringLiteral("frmExtensionInfo"));
    dbgExtensions->setObjectName(QStringLiteral("dbgExtensions"));
    dbgFunctions->setObjectName(QStringLiteral("dbgFunctions"));
    dbgCollations->setObjectName(QStringLiteral("dbgCollations"));
    tblExtensions->setObjectName(QStringLiteral("tblExtensions"));
    tblFunctions->setObjectName(QStringLiteral("tblFunctions"));
    tblCollations->setObjectName(QStringLiteral("tblCollations"));
    gbExtensions = Group("Loaded Extensions", "gbExtensions", dbgExtensions);
    gbFunctions = Group("Functions", "gbFunctions", dbgFunctions);
    gbCollations = Group("Collations", "gbCollations", dbgCollations);

    // Functions and collations side by side, the functions half the width.
    auto* details = new QWidget;
    auto* row = new QHBoxLayout(details);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(gbFunctions, 1);
    row->addWidget(gbCollations, 1);
    Splitter->addWidget(gbExtensions);
    Splitter->addWidget(details);
    // Neither pane can be dragged down to nothing.
    Splitter->setChildrenCollapsible(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Splitter);

    // The fields are defined and the tables created before they are bound to data sources and
    // grids.
    CreateFields();
    dsExtensions->SetDataSet(tblExtensions);
    dsFunctions->SetDataSet(tblFunctions);
    dsCollations->SetDataSet(tblCollations);
    dbgExtensions->SetDataSource(dsExtensions);
    dbgFunctions->SetDataSource(dsFunctions);
    dbgCollations->SetDataSource(dsCollations);
    // All three grids are read-only and show no filter row.
    for (TKestraneDBGrid* grid : {dbgExtensions, dbgFunctions, dbgCollations}) {
        grid->EnableEditing(false);
        grid->SetFilterRowVisible(false);
    }
    // Only the library table reacts to scrolling, because its current row decides what the detail
    // grids show.
    tblExtensions->AfterScroll = [this](TDataSet*) { tblExtensionsAfterScroll(); };
}

// Detaches the scroll handler and unbinds the grids before the child objects are destroyed, so no
// handler or grid reaches a dataset that is being torn down.
TfrmExtensionInfo::~TfrmExtensionInfo() {
    tblExtensions->AfterScroll = nullptr;
    for (TKestraneDBGrid* grid : {dbgExtensions, dbgFunctions, dbgCollations})
        grid->SetDataSource(nullptr);
}

void TfrmExtensionInfo::CreateFields() {
    // File names are unlimited text: Linux paths reach 4096 bytes.
    TdmKestrane::AddStaticField(tblExtensions, ftWideMemo, QStringLiteral("FileName"), 0,
                                QStringLiteral("File Name"));
    // The entry point has a fixed width of 128; Auto and Args take no size, and Error is unlimited
    // text like FileName.
    TdmKestrane::AddStaticField(tblExtensions, ftWideString, QStringLiteral("EntryPoint"), 128,
                                QStringLiteral("Entry Point"));
    TdmKestrane::AddStaticField(tblExtensions, ftBoolean, QStringLiteral("Auto"));
    TdmKestrane::AddStaticField(tblExtensions, ftWideMemo, QStringLiteral("Error"));
    TdmKestrane::AddStaticField(tblFunctions, ftWideString, QStringLiteral("Name"), 255);
    TdmKestrane::AddStaticField(tblFunctions, ftWideString, QStringLiteral("InstallFunction"), 255,
                                QStringLiteral("Install Function"));
    TdmKestrane::AddStaticField(tblFunctions, ftWideString, QStringLiteral("Encoding"), 255);
    TdmKestrane::AddStaticField(tblFunctions, ftLargeint, QStringLiteral("Args"));
    TdmKestrane::AddStaticField(tblCollations, ftWideString, QStringLiteral("Name"), 255);
    TdmKestrane::AddStaticField(tblCollations, ftWideString, QStringLiteral("InstallFunction"), 255,
                                QStringLiteral("Install Function"));
    TdmKestrane::AddStaticField(tblCollations, ftWideString, QStringLiteral("Encoding"), 255);
    // CreateDataSet builds each table's storage from the fields defined above; Initialize opens
    // the tables later.
    for (TQNMemDataSet* table : {tblExtensions, tblFunctions, tblCollations})
        table->CreateDataSet();
}

// Replaces any earlier lists with new empty ones and starts the update counter at zero. The Auto
// column is shown as check boxes only once the datasets are open.
void TfrmExtensionInfo::Initialize() {
    FExtensions = std::make_unique<TExtensionList>();
    FInternalExtensions = std::make_unique<TExtensionList>();
    FUpdateCount = 0;
    for (TQNMemDataSet* table : {tblExtensions, tblFunctions, tblCollations})
        table->Open();
    ShowAsCheckBox(dbgExtensions, QStringLiteral("Auto"));
}

// After this, RefreshAll returns at once until Initialize runs again; rows already shown stay in
// the tables.
void TfrmExtensionInfo::Finalize() {
    FExtensions.reset();
    FInternalExtensions.reset();
}

void TfrmExtensionInfo::RefreshAll() {
    if (!FExtensions || !FInternalExtensions)
        return;
    // A library that fails its inspection shows why in its row. The automatic ones have
    // reported the same failure when the engine registered them; a message here would repeat
    // it at every refresh.
    if (FInternalExtensions->UpdateFrom(*FExtensions)) {
        // The details must be reloaded explicitly, because ReloadExtensions moves to the first
        // library row while scroll reloads are suppressed.
        ReloadExtensions();
        ReloadDetails();
    }
}

void TfrmExtensionInfo::ReloadExtensions() {
    ++FUpdateCount;
    // The guard undoes the increment on every exit path, so the scroll handler is muted only while
    // this method runs.
    struct TEnd {
        int& Count;
        ~TEnd() { --Count; }
    } end{FUpdateCount};
    // Declared after the counter guard, so it is destroyed first: the controls come back while
    // FUpdateCount is still raised.
    const TControlsDisabled disabled(tblExtensions);
    DeleteAllRows(tblExtensions);
    for (int i = 0; i < FInternalExtensions->Count(); ++i) {
        const TSQLiteExtensionInfo* item = FInternalExtensions->Items(i);
        tblExtensions->Append();
        tblExtensions->FieldByName(QStringLiteral("FileName"))->SetAsString(item->FFileName);
        tblExtensions->FieldByName(QStringLiteral("EntryPoint"))->SetAsString(item->FEntryPoint);
        tblExtensions->FieldByName(QStringLiteral("Auto"))->SetAsBoolean(item->FAuto);
        // An empty error leaves the Error field unset instead of writing empty text.
        if (!item->FError.isEmpty())
            tblExtensions->FieldByName(QStringLiteral("Error"))->SetAsString(item->FError);
        tblExtensions->Post();
    }
    // Leaves the first library row current; RefreshAll's ReloadDetails then reads it.
    tblExtensions->First();
}

// Both detail tables are emptied before any check. A missing list, an empty library table or a row
// with no matching library therefore leaves them blank.
void TfrmExtensionInfo::ReloadDetails() {
    const TControlsDisabled functionsDisabled(tblFunctions);
    const TControlsDisabled collationsDisabled(tblCollations);
    DeleteAllRows(tblFunctions);
    DeleteAllRows(tblCollations);
    if (!FInternalExtensions || tblExtensions->IsEmpty())
        return;
    // The row is matched back to its library by file name and entry point together.
    const TSQLiteExtensionInfo* item = FInternalExtensions->Find(
        tblExtensions->FieldByName(QStringLiteral("FileName"))->AsString(),
        tblExtensions->FieldByName(QStringLiteral("EntryPoint"))->AsString());
    if (!item)
        return;
    for (int i = 0; i < item->FFunctions.Count(); ++i) {
        const TSQLiteFunction* function = item->FFunctions.Items(i);
        tblFunctions->Append();
        tblFunctions->FieldByName(QStringLiteral("Name"))->SetAsString(function->FName);
        tblFunctions->FieldByName(QStringLiteral("InstallFunction"))
            ->SetAsString(function->FInstallFunction);
        tblFunctions->FieldByName(QStringLiteral("Encoding"))
            ->SetAsString(EncodingToStr(function->FTextRep));
        tblFunctions->FieldByName(QStringLiteral("Args"))->SetAsLargeInt(function->FArgCount);
        tblFunctions->Post();
    }
    for (int i = 0; i < item->FCollations.Count(); ++i) {
        const TSQLiteCollation* collation = item->FCollations.Items(i);
        tblCollations->Append();
        tblCollations->FieldByName(QStringLiteral("Name"))->SetAsString(collation->FName);
        tblCollations->FieldByName(QStringLiteral("InstallFunction"))
            ->SetAsString(collation->FInstallFunction);
        tblCollations->FieldByName(QStringLiteral("Encoding"))
            ->SetAsString(EncodingToStr(collation->FTextRep));
        tblCollations->Post();
    }
    // Both detail grids start at their first row.
    tblFunctions->First();
    tblCollations->First();
}

// Only a scroll outside a rebuild reloads the details. During ReloadExtensions the counter is
// above zero, and RefreshAll reloads them itself afterwards.
void TfrmExtensionInfo::tblExtensionsAfterScroll() {
    if (FUpdateCount == 0)
        ReloadDetails();
}
