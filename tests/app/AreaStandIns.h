#pragma once

// Stand-ins for the areas' interfaces: connected to a window's link in place of the area, each
// answers what a test sets (OnX) and leaves the rest to the area it replaced. While the window
// lives, a stand-in that goes hands its link back to that area.
//
// Answers (TAnswers) take the place of an area's defaults for what it asks outside the window
// (its modal dialogs, its clock) the same way: connected while they live, the defaults after.

#include "app/AreaInterfaces.h"
#include "app/FSCMain.h"
#include "app/areas/DataPageArea.h"
#include "app/areas/DatabasePagesArea.h"

#include <QPointer>

#include <functional>

template <class TInterface>
class TStandIn : public TInterface {
public:
    TStandIn(TfrmSCMain& window, TLink<TInterface>& link)
        : FWindow(&window), FLink(link), FReal(*link) {
        link.Connect(*this);
    }
    ~TStandIn() {
        if (FWindow && &*FLink == this)
            FLink.Connect(FReal);
    }
    TStandIn(const TStandIn&) = delete;
    TStandIn& operator=(const TStandIn&) = delete;
    // The area this one stands in for.
    TInterface& Real() const { return FReal; }

private:
    QPointer<TfrmSCMain> FWindow;
    TLink<TInterface>& FLink;
    TInterface& FReal;
};

class TDatabasesStandIn final : public TStandIn<IDatabases> {
public:
    using TStandIn::TStandIn;
    std::function<TQNSQLiteDatabase*(const QString& fileName, const QString& alias,
                                     const QString& encoding, const QString& key)>
        OnOpenDatabase;
    std::function<TQNSQLiteDatabase*(const QString& fileName)> OnFindDatabaseByFileName;
    std::function<QList<TQNSQLiteDatabase*>()> OnOpenDatabases;
    std::function<TQNSQLiteDatabase*()> OnCurrentDatabase;
    std::function<void(const QString& alias)> OnRefreshMetadata;

    TQNSQLiteDatabase* OpenDatabase(const QString& fileName, const QString& alias,
                                    const QString& encoding, const QString& key) override {
        return OnOpenDatabase ? OnOpenDatabase(fileName, alias, encoding, key)
                              : Real().OpenDatabase(fileName, alias, encoding, key);
    }
    TQNSQLiteDatabase* FindDatabaseByFileName(const QString& fileName) const override {
        return OnFindDatabaseByFileName ? OnFindDatabaseByFileName(fileName)
                                        : Real().FindDatabaseByFileName(fileName);
    }
    QString PickAlias(const QString& fileName) const override { return Real().PickAlias(fileName); }
    QList<TQNSQLiteDatabase*> OpenDatabases() const override {
        return OnOpenDatabases ? OnOpenDatabases() : Real().OpenDatabases();
    }
    TQNSQLiteDatabase* CurrentDatabase() const override {
        return OnCurrentDatabase ? OnCurrentDatabase() : Real().CurrentDatabase();
    }
    void RefreshMetadata(const QString& alias) override {
        OnRefreshMetadata ? OnRefreshMetadata(alias) : Real().RefreshMetadata(alias);
    }
    bool ReadSchemasAfterFirstPaint() override { return Real().ReadSchemasAfterFirstPaint(); }
};

class TSelectionStandIn final : public TStandIn<ISelection> {
public:
    using TStandIn::TStandIn;
    std::function<void()> OnRefreshAll;
    std::function<void()> OnRefreshDatabaseInfo;
    std::function<void(const QString& alias, const QString& itemName)> OnRefreshCurrentDatabase;

    void RefreshAll() override { OnRefreshAll ? OnRefreshAll() : Real().RefreshAll(); }
    void RefreshDatabaseInfo() override {
        OnRefreshDatabaseInfo ? OnRefreshDatabaseInfo() : Real().RefreshDatabaseInfo();
    }
    void RefreshCurrentDatabase(const QString& alias, const QString& itemName) override {
        OnRefreshCurrentDatabase ? OnRefreshCurrentDatabase(alias, itemName)
                                 : Real().RefreshCurrentDatabase(alias, itemName);
    }
    void RefreshAllDatabases(const QString& alias, const QString& itemName) override {
        Real().RefreshAllDatabases(alias, itemName);
    }
    void RefreshExtensions() override { Real().RefreshExtensions(); }
    void SchemaChanged() override { Real().SchemaChanged(); }
    void DatabasePropertiesChanged() override { Real().DatabasePropertiesChanged(); }
    bool DatabasePropertiesPending() const override { return Real().DatabasePropertiesPending(); }
};

class TDesignStandIn final : public TStandIn<IDesignPages> {
public:
    using TStandIn::TStandIn;
    std::function<bool()> OnEditingDesign;
    std::function<bool()> OnCreatingObject;
    std::function<TDesignPageState()> OnDesignPageState;
    std::function<void(bool attach)> OnAttachTableDesignGrids;
    std::function<void(bool attach)> OnAttachViewDesignGrids;
    std::function<void()> OnEndCreatingTable;
    std::function<void()> OnEndCreatingView;
    std::function<void()> OnEndCreatingVirtualTable;

    bool EditingDesign() override {
        return OnEditingDesign ? OnEditingDesign() : Real().EditingDesign();
    }
    bool CreatingObject() override {
        return OnCreatingObject ? OnCreatingObject() : Real().CreatingObject();
    }
    TDesignPageState DesignPageState() override {
        return OnDesignPageState ? OnDesignPageState() : Real().DesignPageState();
    }
    void AttachTableDesignGrids(bool attach) override {
        OnAttachTableDesignGrids ? OnAttachTableDesignGrids(attach)
                                 : Real().AttachTableDesignGrids(attach);
    }
    void AttachViewDesignGrids(bool attach) override {
        OnAttachViewDesignGrids ? OnAttachViewDesignGrids(attach)
                                : Real().AttachViewDesignGrids(attach);
    }
    void EndCreatingTable() override {
        OnEndCreatingTable ? OnEndCreatingTable() : Real().EndCreatingTable();
    }
    void EndCreatingView() override {
        OnEndCreatingView ? OnEndCreatingView() : Real().EndCreatingView();
    }
    void EndCreatingVirtualTable() override {
        OnEndCreatingVirtualTable ? OnEndCreatingVirtualTable() : Real().EndCreatingVirtualTable();
    }
    void ShowDesignPage(int itemType) override { Real().ShowDesignPage(itemType); }
    void RefreshTableInfo() override { Real().RefreshTableInfo(); }
    void RefreshViewDesign() override { Real().RefreshViewDesign(); }
    void KeepTableDesign(const QString& alias, const QString& itemName) override {
        Real().KeepTableDesign(alias, itemName);
    }
    bool KeepsTableDesign() override { return Real().KeepsTableDesign(); }
    void NewViewWithText(const QString& text) override { Real().NewViewWithText(text); }
};

class TDataPageStandIn final : public TStandIn<IDataPage> {
public:
    using TStandIn::TStandIn;
    std::function<void()> OnRemoveDataFilter;
    std::function<TQNDataSet*()> OnRecordCountDataSet;

    void RemoveDataFilter() override {
        OnRemoveDataFilter ? OnRemoveDataFilter() : Real().RemoveDataFilter();
    }
    TQNDataSet* RecordCountDataSet() const override {
        return OnRecordCountDataSet ? OnRecordCountDataSet() : Real().RecordCountDataSet();
    }
    void DoAutoRefreshData() override { Real().DoAutoRefreshData(); }
    TKestraneDBGrid* DataGrid() override { return Real().DataGrid(); }
    void RefreshData() override { Real().RefreshData(); }
    void SelectColumns() override { Real().SelectColumns(); }
    void ResultAfterOpen(TDataSet* dataSet) override { Real().ResultAfterOpen(dataSet); }
    void ShowDataResultsAsText() override { Real().ShowDataResultsAsText(); }
};

class TSQLTabsStandIn final : public TStandIn<ISQLTabs> {
public:
    using TStandIn::TStandIn;
    std::function<void()> OnCloseSQLTab;
    std::function<void(QObject* sender, bool& go)> OnDatabaseProgress;

    void CloseSQLTab() override { OnCloseSQLTab ? OnCloseSQLTab() : Real().CloseSQLTab(); }
    void DatabaseProgress(QObject* sender, bool& go) override {
        OnDatabaseProgress ? OnDatabaseProgress(sender, go) : Real().DatabaseProgress(sender, go);
    }
    void CloseOtherSQLTabs() override { Real().CloseOtherSQLTabs(); }
    QWidget* CurrentMemo() override { return Real().CurrentMemo(); }
    TKestraneDBGrid* SQLTabGrid() override { return Real().SQLTabGrid(); }
    TDataSet* SQLTabDataSet() override { return Real().SQLTabDataSet(); }
    QString ActiveTabText() override { return Real().ActiveTabText(); }
    void ShowSQLResultsAsText() override { Real().ShowSQLResultsAsText(); }
};

class TSQLLogStandIn final : public TStandIn<ISQLLog> {
public:
    using TStandIn::TStandIn;
    std::function<void(QObject* connection, const QString& sql, quint64 threadId, qint64 errorCode,
                       qint64 milliseconds)>
        OnAddToSQLLog;

    void AddToSQLLog(QObject* connection, const QString& sql, quint64 threadId, qint64 errorCode,
                     qint64 milliseconds) override {
        OnAddToSQLLog ? OnAddToSQLLog(connection, sql, threadId, errorCode, milliseconds)
                      : Real().AddToSQLLog(connection, sql, threadId, errorCode, milliseconds);
    }
    void ClearSQLLog() override { Real().ClearSQLLog(); }
};

class TActionStatesStandIn final : public TStandIn<IActionStates> {
public:
    using TStandIn::TStandIn;
    std::function<void()> OnInternalUpdateControls;
    void InternalUpdateControls() override {
        OnInternalUpdateControls ? OnInternalUpdateControls() : Real().InternalUpdateControls();
    }
};

class TPagesStandIn final : public TStandIn<IPages> {
public:
    using TStandIn::TStandIn;
    std::function<void(TMainPage page, bool visible)> OnShowPage;
    std::function<std::optional<TMainPage>()> OnActivePage;
    void ShowPage(TMainPage page, bool visible) override {
        OnShowPage ? OnShowPage(page, visible) : Real().ShowPage(page, visible);
    }
    void ActivatePage(TMainPage page) override { Real().ActivatePage(page); }
    std::optional<TMainPage> ActivePage() const override {
        return OnActivePage ? OnActivePage() : Real().ActivePage();
    }
};

class TQueryBuilderStandIn final : public TStandIn<IQueryBuilder> {
public:
    using TStandIn::TStandIn;
    std::function<void(int rowHeight)> OnFixQueryBuilderGridHeight;
    void FixQueryBuilderGridHeight(int rowHeight) override {
        OnFixQueryBuilderGridHeight ? OnFixQueryBuilderGridHeight(rowHeight)
                                    : Real().FixQueryBuilderGridHeight(rowHeight);
    }
    void RefreshBuilder() override { Real().RefreshBuilder(); }
    bool BuilderPageShowing() const override { return Real().BuilderPageShowing(); }
};

class TVersionCheckStandIn final : public TStandIn<IVersionCheck> {
public:
    using TStandIn::TStandIn;
    std::function<void()> OnStartVersionCheck;
    void StartVersionCheck() override {
        OnStartVersionCheck ? OnStartVersionCheck() : Real().StartVersionCheck();
    }
};

class TDatabaseMenuStandIn final : public TStandIn<IDatabaseMenu> {
public:
    using TStandIn::TStandIn;
    std::function<void()> OnPopupDatabaseMenu;
    void PopupDatabaseMenu() override {
        OnPopupDatabaseMenu ? OnPopupDatabaseMenu() : Real().PopupDatabaseMenu();
    }
};

class TObjectCopierStandIn final : public TStandIn<IObjectCopier> {
public:
    using TStandIn::TStandIn;
    std::function<void(const QString& sourceAlias, const QString& targetAlias,
                       const QList<TMetadataBaseItem*>& items)>
        OnCopyObjectsBetween;
    void CopyObjectsBetween(const QString& sourceAlias, const QString& targetAlias,
                            const QList<TMetadataBaseItem*>& items) override {
        OnCopyObjectsBetween ? OnCopyObjectsBetween(sourceAlias, targetAlias, items)
                             : Real().CopyObjectsBetween(sourceAlias, targetAlias, items);
    }
};

class TSchemaReportStandIn final : public TStandIn<ISchemaReport> {
public:
    using TStandIn::TStandIn;
    std::function<bool()> OnSchemaPageShowing;
    std::function<void(TQNDatabase* database)> OnReportSchema;
    bool SchemaPageShowing() const override {
        return OnSchemaPageShowing ? OnSchemaPageShowing() : Real().SchemaPageShowing();
    }
    void ReportSchema(TQNDatabase* database) override {
        OnReportSchema ? OnReportSchema(database) : Real().ReportSchema(database);
    }
};

class TGridClipboardStandIn final : public TStandIn<IGridClipboard> {
public:
    using TStandIn::TStandIn;
    std::function<void(QAbstractItemView* grid)> OnCopyFromGrid;
    std::function<void(QAbstractItemView* grid)> OnPasteIntoGrid;
    std::function<void(TGridKind grid)> OnCopyFromDesignGrid;
    std::function<void(TGridKind grid)> OnPasteIntoDesignGrid;
    void CopyFromGrid(QAbstractItemView* grid) override {
        OnCopyFromGrid ? OnCopyFromGrid(grid) : Real().CopyFromGrid(grid);
    }
    void PasteIntoGrid(QAbstractItemView* grid) override {
        OnPasteIntoGrid ? OnPasteIntoGrid(grid) : Real().PasteIntoGrid(grid);
    }
    void CopyFromDesignGrid(TGridKind grid) override {
        OnCopyFromDesignGrid ? OnCopyFromDesignGrid(grid) : Real().CopyFromDesignGrid(grid);
    }
    void PasteIntoDesignGrid(TGridKind grid) override {
        OnPasteIntoDesignGrid ? OnPasteIntoDesignGrid(grid) : Real().PasteIntoDesignGrid(grid);
    }
};

class TResultGridsStandIn final : public TStandIn<IResultGrids> {
public:
    using TStandIn::TStandIn;
    std::function<void(QAbstractItemView* grid)> OnDeleteGridRecords;
    void DeleteGridRecords(QAbstractItemView* grid) override {
        OnDeleteGridRecords ? OnDeleteGridRecords(grid) : Real().DeleteGridRecords(grid);
    }
    void ApplyGridSettings() override { Real().ApplyGridSettings(); }
    void RegisterResultGrid(TKestraneDBGrid* grid) override { Real().RegisterResultGrid(grid); }
    TKestraneDBGrid* FocusedResultGrid() override { return Real().FocusedResultGrid(); }
    QList<TKestraneDBGrid*> AllResultGrids() override { return Real().AllResultGrids(); }
    void ResultGridsChanged() override { Real().ResultGridsChanged(); }
    void ShowFilterRows(bool visible) override { Real().ShowFilterRows(visible); }
    void SetResultsAsText(bool asText) override { Real().SetResultsAsText(asText); }
    void DeleteGridSelection(TKestraneDBGrid* grid, bool confirm) override {
        Real().DeleteGridSelection(grid, confirm);
    }
    TDataSet* CurrentGridDataSet() const override { return Real().CurrentGridDataSet(); }
};

template <class TInterface>
class TAnswers : public TInterface {
public:
    TAnswers(TfrmSCMain& window, TLink<TInterface>& link) : FWindow(&window), FLink(link) {
        link.Connect(*this);
    }
    ~TAnswers() {
        if (FWindow && &*FLink == this)
            FLink.Disconnect();
    }
    TAnswers(const TAnswers&) = delete;
    TAnswers& operator=(const TAnswers&) = delete;

private:
    QPointer<TfrmSCMain> FWindow;
    TLink<TInterface>& FLink;
};

// The Data page's object and column picker as a test answers them (the defaults otherwise).
class TDataPageAnswers final : public TAnswers<IDataPageChoices> {
public:
    using TAnswers::TAnswers;
    std::function<TDataObject()> OnCurrentObject;
    std::function<bool(TfrmFields& dialog)> OnExecFieldsDialog;
    TDataObject CurrentObject() override {
        return OnCurrentObject ? OnCurrentObject() : IDataPageChoices::CurrentObject();
    }
    bool ExecFieldsDialog(TfrmFields& dialog) override {
        return OnExecFieldsDialog ? OnExecFieldsDialog(dialog)
                                  : IDataPageChoices::ExecFieldsDialog(dialog);
    }
};

// The automatic extensions dialog as a test answers it.
class TAutoExtensionsAnswer final : public TAnswers<IAutoExtensionsDialog> {
public:
    using TAnswers::TAnswers;
    std::function<int(TfrmAutoExtensions& dialog)> Answer;
    int ExecAutoExtensions(TfrmAutoExtensions& dialog) override { return Answer(dialog); }
};

// Counts the layout passes the window asks of its areas.
class TResizeCounter final : public IAreaLook {
public:
    explicit TResizeCounter(int& count) : FCount(count) {}
    void ResizeArea(int) override { ++FCount; }

private:
    int& FCount;
};
