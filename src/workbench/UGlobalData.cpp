#include "workbench/UGlobalData.h"

#include "platform/db/DBCommon.h"
#include "platform/db/Exceptions.h"
#include "quenta/core/QNDatabase.h"
#include "quenta/core/QNMetadata.h"
#include "quenta/sqlite/QNFileIdentity.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"
#include "workbench/FixedPitchFont.h"

namespace {

TGlobalData* Instance = nullptr;

QString FileNameOf(TQNDatabase* database) {
    auto* sqlite = dynamic_cast<TQNSQLiteDatabase*>(database);
    return sqlite ? sqlite->FileName() : QString();
}

// The same text (as the system compares names), or two names that reach one existing file:
// a relative path or a link must not open a second connection to the file.
bool SameDatabaseFile(const QString& a, const QString& b) {
    if (QString::localeAwareCompare(a, b) == 0)
        return true;
    return !a.isEmpty() && !b.isEmpty() && SameFile(a, b);
}

} // namespace

// --- TMetaList ---

TMetaList::~TMetaList() {
    // The models go first: each points at its connection.
    FMetadatas.clear();
    FDatabases.clear();
}

void TMetaList::AddDatabase(std::unique_ptr<TQNDatabase> Database,
                            std::unique_ptr<TQNMetadata> Metadata) {
    TQNDatabase* database = Database.get();
    TQNMetadata* metadata = Metadata.get();
    FDatabases.push_back(std::move(Database));
    FMetadatas.push_back(std::move(Metadata));
    if (OnAddDatabase)
        OnAddDatabase(this, database, metadata);
}

void TMetaList::DeleteDatabase(const QString& AliasName) {
    const int index = IndexOfAlias(AliasName);
    if (index < 0)
        return;
    if (OnDeleteDatabase)
        OnDeleteDatabase(this, AliasName);
    // The handler may have changed the lists; find the entry again.
    const int current = IndexOfAlias(AliasName);
    if (current < 0)
        return;
    std::unique_ptr<TQNDatabase> database = std::move(FDatabases[std::size_t(current)]);
    std::unique_ptr<TQNMetadata> metadata = std::move(FMetadatas[std::size_t(current)]);
    FDatabases.erase(FDatabases.begin() + current);
    FMetadatas.erase(FMetadatas.begin() + current);
    database.reset();
    metadata.reset();
}

TQNMetadata* TMetaList::GetMetadata(int Index) const {
    return Index >= 0 && Index < GetMetadataCount() ? FMetadatas[std::size_t(Index)].get()
                                                    : nullptr;
}

TQNDatabase* TMetaList::GetDatabase(int Index) const {
    return Index >= 0 && Index < int(FDatabases.size()) ? FDatabases[std::size_t(Index)].get()
                                                        : nullptr;
}

int TMetaList::IndexOfAlias(const QString& AliasName) const {
    for (std::size_t i = 0; i < FMetadatas.size(); ++i) {
        TQNDatabase* database = FMetadatas[i]->Database();
        if (database && database->AliasName() == AliasName)
            return int(i);
    }
    return -1;
}

int TMetaList::IndexOfFile(const QString& FileName) const {
    for (std::size_t i = 0; i < FMetadatas.size(); ++i) {
        TQNDatabase* database = FMetadatas[i]->Database();
        if (database && SameDatabaseFile(FileNameOf(database), FileName))
            return int(i);
    }
    return -1;
}

TQNMetadata* TMetaList::FindMetadataByAliasName(const QString& AliasName) const {
    return GetMetadata(IndexOfAlias(AliasName));
}

TQNDatabase* TMetaList::FindDatabaseByAliasName(const QString& AliasName) const {
    TQNMetadata* metadata = FindMetadataByAliasName(AliasName);
    return metadata ? metadata->Database() : nullptr;
}

TQNMetadata* TMetaList::FindMetadataByFileName(const QString& FileName) const {
    return GetMetadata(IndexOfFile(FileName));
}

TQNDatabase* TMetaList::FindDatabaseByFileName(const QString& FileName) const {
    TQNMetadata* metadata = FindMetadataByFileName(FileName);
    return metadata ? metadata->Database() : nullptr;
}

void TMetaList::RefreshMetadata(TQNMetadata* Metadata) {
    if (!Metadata || !Metadata->Database())
        return;
    if (FDeferRefreshes) {
        if (!FDeferredRefreshes.contains(Metadata))
            FDeferredRefreshes.append(Metadata);
        return;
    }
    try {
        RefreshMetadataOrRaise(Metadata);
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
}

void TMetaList::RefreshMetadataOrRaise(TQNMetadata* Metadata) {
    if (!Metadata || !Metadata->Database())
        return;
    const QString alias = Metadata->Database()->AliasName();
    FDeferredRefreshes.removeAll(Metadata);
    // The tree shows what the model holds after the attempt, also after a failure (whose
    // error is the one to report).
    try {
        Metadata->Refresh();
    } catch (...) {
        try {
            if (OnRefreshMetadata)
                OnRefreshMetadata(this, alias);
        } catch (...) {
        }
        throw;
    }
    if (OnRefreshMetadata)
        OnRefreshMetadata(this, alias);
}

void TMetaList::RefreshMetadata(const QString& AliasName) {
    RefreshMetadata(FindMetadataByAliasName(AliasName));
}

void TMetaList::RefreshAll() {
    for (int i = 0; i < GetMetadataCount(); ++i)
        RefreshMetadata(GetMetadata(i));
}

bool TMetaList::HasDeferredRefreshes() const {
    return !FDeferredRefreshes.isEmpty() || !FDeferredSteps.isEmpty();
}

void TMetaList::AfterDeferredRefreshes(std::function<void()> Step) {
    if (FDeferRefreshes || HasDeferredRefreshes())
        FDeferredSteps.append(std::move(Step));
    else
        Step();
}

void TMetaList::RunDeferredRefreshes() {
    FDeferRefreshes = false;
    // Taken one at a time: a refresh or a step may ask for more.
    while (!FDeferredRefreshes.isEmpty()) {
        const QPointer<TQNMetadata> metadata = FDeferredRefreshes.takeFirst();
        if (!metadata)
            continue;
        if (auto* sqlite = dynamic_cast<TQNSQLiteDatabase*>(metadata->Database())) {
            try {
                sqlite->CheckSchema();
            } catch (...) {
                continue;
            }
        }
        RefreshMetadata(metadata);
    }
    while (!FDeferredSteps.isEmpty()) {
        const std::function<void()> step = FDeferredSteps.takeFirst();
        try {
            step();
        } catch (...) {
            HandleApplicationException(std::current_exception());
        }
    }
}

// --- TGlobalData ---

TGlobalData::TGlobalData() : FMetaList(std::make_unique<TMetaList>()) {}

TGlobalData::~TGlobalData() {
    // The font goes first, then the open connections with their models.
    FFixedFont.reset();
    FMetaList.reset();
}

QFont& TGlobalData::FixedFont() {
    if (!FFixedFont)
        FFixedFont = SystemFixedFont();
    return *FFixedFont;
}

TCurrentItem TGlobalData::GetCurrentItem() {
    TCurrentItem item;
    if (OnGetCurrentItem)
        OnGetCurrentItem(this, item);
    return item;
}

TQNMetadata* TGlobalData::GetCurrentMetadata() {
    TQNMetadata* metadata = nullptr;
    if (OnGetCurrentMetadata)
        OnGetCurrentMetadata(this, metadata);
    return metadata;
}

TDataSet* TGlobalData::GetCurrentDataSet() {
    TDataSet* dataSet = nullptr;
    if (OnGetCurrentDataSet)
        OnGetCurrentDataSet(this, dataSet);
    return dataSet;
}

TQNDatabase* TGlobalData::CurrentDatabase() {
    TQNMetadata* metadata = GetCurrentMetadata();
    return metadata ? metadata->Database() : nullptr;
}

QString TGlobalData::CurrentAlias() {
    TQNDatabase* database = CurrentDatabase();
    return database ? database->AliasName() : QString();
}

TItemType ItemTypeOf(const TCurrentItem& Item) {
    if (Item.Item) {
        if (auto* sqliteTable = dynamic_cast<TSQLiteTableInfo*>(Item.Item)) {
            if (sqliteTable->IsVirtual())
                return itVirtualTable;
            if (sqliteTable->IsShadow())
                return itShadowTable;
            return itTable;
        }
        if (dynamic_cast<TBaseTableInfo*>(Item.Item))
            return itTable;
        if (dynamic_cast<TBaseViewInfo*>(Item.Item))
            return itView;
        return itNone;
    }
    return Item.Metadata ? itDatabase : itNone;
}

TItemType TGlobalData::CurrentItemType() {
    return ItemTypeOf(GetCurrentItem());
}

QString TGlobalData::CurrentItemName() {
    const TCurrentItem item = GetCurrentItem();
    if (auto* table = dynamic_cast<TBaseTableInfo*>(item.Item))
        return table->TableName();
    if (auto* view = dynamic_cast<TBaseViewInfo*>(item.Item))
        return view->ViewName();
    return {};
}

TBaseTableInfo* TGlobalData::CurrentTableInfo() {
    return dynamic_cast<TBaseTableInfo*>(GetCurrentItem().Item);
}

QString TGlobalData::CurrentTableName() {
    TBaseTableInfo* table = CurrentTableInfo();
    return table ? table->TableName() : QString();
}

TBaseViewInfo* TGlobalData::CurrentViewInfo() {
    return dynamic_cast<TBaseViewInfo*>(GetCurrentItem().Item);
}

// --- the instance ---

TGlobalData& GlobalData() {
    QN_ASSERT_MSG(Instance != nullptr, "GlobalData is used outside its scope");
    return *Instance;
}

bool HasGlobalData() {
    return Instance != nullptr;
}

TGlobalDataScope::TGlobalDataScope() : FData(std::make_unique<TGlobalData>()), FPrevious(Instance) {
    Instance = FData.get();
}

TGlobalDataScope::~TGlobalDataScope() {
    Instance = FPrevious;
}
