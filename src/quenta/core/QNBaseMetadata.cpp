/*
 * Implements the base schema model. A metadata object owns lists of table and view infos; each
 * info owns its fields, indexes, triggers and constraints, and keeps raw pointers to the items it
 * references. Subclasses supply the catalog reads through virtual hooks, whose defaults here
 * return nothing. Refresh rebuilds tables and views first and references after them, because
 * references point into the infos. Tables can defer their details: RefreshInModel reads only the
 * listing, and the accessors read the rest on first use. Lookups by name go through one hash index
 * per list, which adds and deletes keep up to date or mark invalid for a lazy rebuild.
 */
#include "quenta/core/QNBaseMetadata.h"

#include "platform/db/Exceptions.h"
#include "quenta/sql/QNQuoteTools.h"

#include <QHash>

#include <algorithm>

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Returns a pointer that the list keeps owning. It dangles once that entry is erased or the list
// is cleared. The assert is the only range check here.
template <typename T>
T* ItemAt(const TOwnedList<T>& items, int index) {
    QN_ASSERT(index >= 0 && size_t(index) < items.size());
    return items[size_t(index)].get();
}

// Runs a refresh step; a failure passes on with its message put into format (%1 = name,
// %2 = the old message).
template <typename F>
void WithErrorContext(const QString& format, const QString& name, F step) {
    // Exception is caught first, so that throw; rethrows the same object with its type kept and
    // the new message. Any other std::exception becomes a plain Exception. For example, table "T"
    // failing with "disk I/O error" reads: Error refreshing schema for table "T": disk I/O error.
    try {
        step();
    } catch (Exception& e) {
        e.setMessage(format.arg(name, e.message()));
        throw;
    } catch (const std::exception& e) {
        throw Exception(format.arg(name, QString::fromUtf8(e.what())));
    }
}

// Runs a step and appends its failure's message to errors, one per line.
template <typename F>
void Gather(QString& errors, F step) {
    // Each message is prefixed with CRLF, so the collected text starts with a line break that
    // callers trim. Exceptions of any other type are not caught and leave the caller.
    try {
        step();
    } catch (const Exception& e) {
        errors += CRLF + e.message();
    } catch (const std::exception& e) {
        errors += CRLF + QString::fromUtf8(e.what());
    }
}

// Only a to z are shifted; letters outside ASCII, such as 'é', stay as they are.
QChar AsciiUpper(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ? QChar(c.unicode() - 32) : c;
}

// Case-insensitive for ASCII letters only, then by UTF-16 code unit: the same answer on
// every machine and locale.
int CompareTextAscii(const QString& a, const QString& b) {
    // For example, "abc" against "ABD" gives -1 at the third unit, because 'C' is 67 and 'D' is
    // 68. "ab" against "AB" gives 0, and "ab" against "abc" gives -1 as the shorter text. Because
    // letters are compared upper-cased, '_' (95) sorts after every letter (65 to 90).
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const ushort ca = AsciiUpper(a[i]).unicode();
        const ushort cb = AsciiUpper(b[i]).unicode();
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

// --- indexes and triggers ---------------------------------------------------------------

TBaseIndexInfo::TBaseIndexInfo(TBaseTableInfo* table, const QString& indexName)
    : FIndexName(indexName), FTable(table) {}

std::unique_ptr<TBaseIndexFieldInfo> TBaseIndexInfo::CreateIndexFieldInfo() {
    return std::make_unique<TBaseIndexFieldInfo>();
}

// Primary wins when both flags are set. An index with neither flag gives an empty string.
QString TBaseIndexInfo::OptionsStr() const {
    if (FOptions.testFlag(TIndexOption::Primary))
        return QStringLiteral("PRIMARY KEY");
    if (FOptions.testFlag(TIndexOption::Unique))
        return QStringLiteral("UNIQUE");
    return QString();
}

TBaseIndexFieldInfo* TBaseIndexInfo::IndexFields(int index) const {
    return ItemAt(FIndexFields, index);
}

TBaseTriggerInfo::TBaseTriggerInfo(TMetadataBaseItem* item, const QString& triggerName)
    : FItem(item), FTriggerName(triggerName) {}

// The owner is either a table info or a view info. Any other kind of item gives nullptr, which
// RefreshSchema asserts against.
TBaseMetadata* TBaseTriggerInfo::Metadata() const {
    if (auto* table = dynamic_cast<TBaseTableInfo*>(FItem))
        return table->Metadata();
    if (auto* view = dynamic_cast<TBaseViewInfo*>(FItem))
        return view->Metadata();
    return nullptr;
}

void TBaseTriggerInfo::RefreshSchema() {
    TBaseMetadata* metadata = Metadata();
    QN_ASSERT(metadata != nullptr);
    FDDL = metadata->GetTriggerDDL(FItem->GetName(), FTriggerName);
    FIsTemporary = metadata->IsTemporaryTrigger(FTriggerName);
}

// --- tables -----------------------------------------------------------------------------

TBaseTableInfo::TBaseTableInfo(TBaseMetadata* metadata, const QString& tableName)
    : FMetadata(metadata), FTableName(tableName) {}

namespace {

const QString TableErrorFormat = QStringLiteral("Error refreshing schema for table \"%1\": %2");

} // namespace

// The flag is cleared first because this is a full read, and RefreshReferences inside it returns
// early while the flag is set.
void TBaseTableInfo::RefreshSchema() {
    WithErrorContext(TableErrorFormat, FTableName, [this] {
        FDetailsPending = false;
        InternalRefreshSchema();
    });
}

// With deferral off, this is a full refresh. With it on, RefreshListing decides: false asks for a
// full read at once, while true drops every detail and marks them pending for the accessors'
// ReadPendingDetails. A RefreshListing that throws leaves the earlier details in place with the
// flag cleared.
void TBaseTableInfo::RefreshInModel() {
    if (!FMetadata->DeferTableDetails()) {
        RefreshSchema();
        return;
    }
    WithErrorContext(TableErrorFormat, FTableName, [this] {
        FDetailsPending = false;
        if (!RefreshListing()) {
            InternalRefreshSchema();
            return;
        }
        // Details read before belong to the file as it was: they go, and are read again.
        FFields.clear();
        FIndexes.clear();
        FTriggers.clear();
        FUniqueConstraints.clear();
        FCheckConstraints.clear();
        FForeignKeys.clear();
        FReferences.clear();
        // The flag is set only after every list has been emptied, so a pending table never holds
        // details from before.
        FDetailsPending = true;
    });
}

void TBaseTableInfo::InternalRefreshSchema() {
    RefreshDDL();
    ReadDetails();
}

// RefreshReferences returns early while details are pending, so a caller that wants references
// clears the flag before calling this.
void TBaseTableInfo::ReadDetails() {
    RefreshFields();
    RefreshIndexes();
    RefreshTriggers();
    RefreshConstraints();
    RefreshReferences();
}

// The default listing read is only the DDL, and it always asks for deferral. Returning false makes
// RefreshInModel do a full read instead.
bool TBaseTableInfo::RefreshListing() {
    RefreshDDL();
    return true;
}

void TBaseTableInfo::ReadDetailsNow() const {
    // Read once: a failure leaves what was read, as a failed refresh does, and is not retried
    // on every question that follows. The DDL is read again with the details, so both describe
    // the file as it is now.
    FDetailsPending = false;
    // The const accessors reach this method, so the const is cast away to fill the lists. The flag
    // was cleared before the read, so that RefreshReferences inside ReadDetails does not return
    // early.
    auto* self = const_cast<TBaseTableInfo*>(this);
    WithErrorContext(TableErrorFormat, FTableName, [self] {
        self->RefreshDDL();
        self->ReadDetails();
    });
}

void TBaseTableInfo::RefreshDDL() {
    FDDL = FMetadata->GetTableDDL(FTableName);
}

void TBaseTableInfo::RefreshFields() {
    FFields.clear();
    GetFields(FFields);
}

void TBaseTableInfo::RefreshIndexes() {
    FIndexes.clear();
    GetIndexes(FIndexes);
}

// Each trigger reads its own DDL as it is made. If one throws, the triggers before it stay in the
// list, and it and the rest are dropped.
void TBaseTableInfo::RefreshTriggers() {
    FTriggers.clear();
    QStringList names;
    FMetadata->GetTriggerNames(FTableName, names);
    for (const QString& name : names) {
        std::unique_ptr<TBaseTriggerInfo> trigger = CreateTriggerInfo(name);
        trigger->RefreshSchema();
        FTriggers.push_back(std::move(trigger));
    }
}

void TBaseTableInfo::RefreshConstraints() {
    FUniqueConstraints.clear();
    FCheckConstraints.clear();
    FForeignKeys.clear();
    GetUniqueConstraints(FUniqueConstraints);
    GetCheckConstraints(FCheckConstraints);
    GetForeignKeys(FForeignKeys);
}

void TBaseTableInfo::RefreshReferences() {
    // Details that wait to be read bring their references with them.
    if (FDetailsPending)
        return;
    FReferences.clear();
    GetReferences(FReferences);
}

void TBaseTableInfo::GetFieldNames(QStringList& list) const {
    list.clear();
    // Pending details are read first, so a deferred table lists its columns instead of an empty
    // list.
    ReadPendingDetails();
    for (const auto& field : FFields)
        list.append(field->FieldName);
}

bool TBaseTableInfo::IsSystemTable() const {
    return FMetadata->IsSystemTable(FTableName);
}

bool TBaseTableInfo::IsTemporary() const {
    return FMetadata->IsTemporaryTable(FTableName);
}

std::unique_ptr<TBaseFieldInfo> TBaseTableInfo::CreateFieldInfo() {
    return std::make_unique<TBaseFieldInfo>();
}

std::unique_ptr<TBaseTriggerInfo> TBaseTableInfo::CreateTriggerInfo(const QString& triggerName) {
    return std::make_unique<TBaseTriggerInfo>(this, triggerName);
}

// Each accessor reads pending details before indexing, so the first access to a deferred table
// starts its catalog reads.
TBaseFieldInfo* TBaseTableInfo::Fields(int index) const {
    ReadPendingDetails();
    return ItemAt(FFields, index);
}
TBaseIndexInfo* TBaseTableInfo::Indexes(int index) const {
    ReadPendingDetails();
    return ItemAt(FIndexes, index);
}
TBaseTriggerInfo* TBaseTableInfo::Triggers(int index) const {
    ReadPendingDetails();
    return ItemAt(FTriggers, index);
}
TBaseUniqueConstraintInfo* TBaseTableInfo::UniqueConstraints(int index) const {
    ReadPendingDetails();
    return ItemAt(FUniqueConstraints, index);
}
TBaseCheckConstraintInfo* TBaseTableInfo::CheckConstraints(int index) const {
    ReadPendingDetails();
    return ItemAt(FCheckConstraints, index);
}
TBaseForeignKeyInfo* TBaseTableInfo::ForeignKeys(int index) const {
    ReadPendingDetails();
    return ItemAt(FForeignKeys, index);
}

// --- views ------------------------------------------------------------------------------

TBaseViewInfo::TBaseViewInfo(TBaseMetadata* metadata, const QString& viewName)
    : FMetadata(metadata), FViewName(viewName) {}

// References are not read here. RefreshReferences, which Refresh calls after the schema refresh,
// marks them for reading on demand.
void TBaseViewInfo::RefreshSchema() {
    WithErrorContext(QStringLiteral("Error refreshing schema for view \"%1\": %2"), FViewName,
                     [this] {
                         RefreshDDL();
                         RefreshTriggers();
                         RefreshFields();
                     });
}

void TBaseViewInfo::RefreshDDL() {
    FDDL = FMetadata->GetViewDDL(FViewName);
}

void TBaseViewInfo::RefreshTriggers() {
    FTriggers.clear();
    QStringList names;
    FMetadata->GetTriggerNames(FViewName, names);
    for (const QString& name : names) {
        std::unique_ptr<TBaseTriggerInfo> trigger = CreateTriggerInfo(name);
        trigger->RefreshSchema();
        FTriggers.push_back(std::move(trigger));
    }
}

void TBaseViewInfo::RefreshFields() {
    FFields.clear();
    GetFields(FFields);
}

void TBaseViewInfo::RefreshReferences() {
    // A view's references mean analysing its SELECT: done when first asked for, against the
    // model as it then is (a refresh of thousands of views asks for none of them).
    FReferences.clear();
    FDetailsPending = true;
}

// Views defer only their references. The flag is cleared before GetReferences runs, and const is
// cast away as it is for tables.
void TBaseViewInfo::ReadDetailsNow() const {
    auto* self = const_cast<TBaseViewInfo*>(this);
    FDetailsPending = false;
    self->FReferences.clear();
    self->GetReferences(self->FReferences);
}

void TBaseViewInfo::GetFieldNames(QStringList& list) const {
    list.clear();
    // Views have no pending fields, so the names come straight from the last RefreshFields.
    for (const auto& field : FFields)
        list.append(field->FieldName);
}

bool TBaseViewInfo::IsTemporary() const {
    return FMetadata->IsTemporaryView(FViewName);
}

std::unique_ptr<TBaseTriggerInfo> TBaseViewInfo::CreateTriggerInfo(const QString& triggerName) {
    return std::make_unique<TBaseTriggerInfo>(this, triggerName);
}

std::unique_ptr<TBaseFieldInfo> TBaseViewInfo::CreateFieldInfo() {
    return std::make_unique<TBaseFieldInfo>();
}

// Unlike the table accessors, these do not read pending details, because a view defers only its
// references.
TBaseFieldInfo* TBaseViewInfo::Fields(int index) const {
    return ItemAt(FFields, index);
}
TBaseTriggerInfo* TBaseViewInfo::Triggers(int index) const {
    return ItemAt(FTriggers, index);
}

// --- the model --------------------------------------------------------------------------

TBaseMetadata::TBaseMetadata(QObject* owner) : QObject(owner) {}

TBaseMetadata::~TBaseMetadata() = default;

void TBaseMetadata::Refresh() {
    // References are rebuilt even when the schema refresh failed: infos of dropped objects
    // are gone and nothing may keep pointing at them.
    try {
        RefreshSchema();
    } catch (...) {
        // The schema error is the one to report; a failure here would only hide it.
        try {
            RefreshReferences();
        } catch (...) {
        }
        throw;
    }
    RefreshReferences();
}

// Views are refreshed even when tables fail, and both messages are reported together. With two
// failures, the message is the heading, a blank line, then one message per line; trimmed() removes
// the CRLF that Gather puts before the first. The change count rises even when the refresh fails.
void TBaseMetadata::RefreshSchema() {
    ++FChangeCount;
    QString errors;
    Gather(errors, [this] { RefreshTables(); });
    Gather(errors, [this] { RefreshViews(); });
    errors = errors.trimmed();
    if (!errors.isEmpty())
        throw Exception(
            QStringLiteral("The following errors were encountered while refreshing schema: ") +
            CRLF + CRLF + errors);
}

namespace {

// The names of a listing by their folded form (ASCII letters only, as the engine folds them;
// the first of each), so that thousands of infos are matched without comparing every pair.
class TListedNames {
public:
    explicit TListedNames(const QStringList& names) {
        FFirst.reserve(names.size());
        for (const QString& name : names) {
            const QString key = FoldAsciiCase(name);
            if (!FFirst.contains(key)) // the first of a folded form stays
                FFirst.insert(key, name);
        }
    }
    // Whether an info of this name survives: the list must hold the name with the same letter
    // case (a case-only rename makes a new info).
    bool StillListed(const QString& name) const {
        // For example, if the listing holds "Orders", an info named "orders" finds the key but not
        // the same text. That info is deleted, and a new info is made for "Orders".
        const auto it = FFirst.constFind(FoldAsciiCase(name));
        return it != FFirst.cend() && *it == name;
    }

private:
    QHash<QString, QString> FFirst;
};

// Infos by the key under which SameObject finds them (their name brought to the same quoting,
// ASCII letters folded); the first info of a key wins, as FindTable's walk would have it.
QString ObjectKey(const QString& name) {
    return FoldAsciiCase(QuoteObjectIfNeeded(name));
}

template <typename Info>
QHash<QString, Info*> InfosByKey(const TOwnedList<Info>& infos) {
    QHash<QString, Info*> byKey;
    byKey.reserve(qsizetype(infos.size()));
    for (const auto& info : infos) {
        const QString key = ObjectKey(info->GetName());
        if (!byKey.contains(key)) // the first stays
            byKey.insert(key, info.get());
    }
    return byKey;
}

// The names looked up while the list was read become the index of the lookups that follow
// (the first after a refresh of thousands of objects would otherwise build it again), when
// they stand for every info of the list, one each.
template <typename Index, typename Info>
void AdoptIndex(Index& index, QHash<QString, Info*>& known, int count) {
    // For example, three infos where two share a key give a map of two entries against a count of
    // three. The map is then discarded, and the index stays as the adds and deletes left it.
    if (known.size() != count)
        return;
    index.ByKey = std::move(known);
    index.Valid = true;
}

void RaiseGathered(const QString& errors) {
    // Unlike RefreshSchema's error, this adds no heading. Trimming removes the leading CRLF that
    // each gathered message brings.
    const QString text = errors.trimmed();
    if (!text.isEmpty())
        throw Exception(text);
}

} // namespace

// Works in three steps. Infos whose name is no longer listed in the same letter case are deleted,
// the survivors are keyed, and then each listed name either refreshes its info or adds one at its
// listing position. Errors are gathered per name, so one failing object does not stop the others,
// and they are raised together at the end.
void TBaseMetadata::SynchronizeTables() {
    QStringList names;
    GetTableNames(names, FIncludeSystemTables);
    const TListedNames listed(names);
    // Walked backwards, so that an erase only shifts entries already visited.
    for (int i = TableCount() - 1; i >= 0; --i)
        if (!listed.StillListed(Tables(i)->TableName()))
            DeleteTable(i);
    QHash<QString, TBaseTableInfo*> known = InfosByKey(FTables);
    QString errors;
    for (qsizetype i = 0; i < names.size(); ++i)
        Gather(errors, [&] {
            const QString key = ObjectKey(names[i]);
            // An info found by key is refreshed in place and keeps its position in the list.
            if (TBaseTableInfo* table = known.value(key)) {
                table->RefreshInModel();
                return;
            }
            // A new info stays in the model even when its first refresh fails.
            const int before = TableCount();
            // This matches the clamp in AddTable, so Tables(at) is the new info. For example, with
            // 3 infos and name 5, at is 3 and the info is appended.
            const int at = std::clamp(int(i), 0, before);
            // AddTable inserts before it refreshes, so a failed refresh still grows the list.
            // Remembering that info keeps a later name with the same key from adding a second
            // info. A failure before the insert leaves both the count and the map unchanged.
            auto remember = [&] {
                if (TableCount() > before)
                    known.insert(key, Tables(at));
            };
            try {
                AddTable(names[i], int(i));
            } catch (...) {
                remember();
                throw;
            }
            remember();
        });
    AdoptIndex(FTableIndex, known, TableCount());
    RaiseGathered(errors);
}

// Works like SynchronizeTables, except that a view that is found gets RefreshSchema rather than
// RefreshInModel.
void TBaseMetadata::SynchronizeViews() {
    QStringList names;
    GetViewNames(names);
    const TListedNames listed(names);
    for (int i = ViewCount() - 1; i >= 0; --i)
        if (!listed.StillListed(Views(i)->ViewName()))
            DeleteView(i);
    QHash<QString, TBaseViewInfo*> known = InfosByKey(FViews);
    QString errors;
    for (qsizetype i = 0; i < names.size(); ++i)
        Gather(errors, [&] {
            const QString key = ObjectKey(names[i]);
            if (TBaseViewInfo* view = known.value(key)) {
                view->RefreshSchema();
                return;
            }
            const int before = ViewCount();
            const int at = std::clamp(int(i), 0, before);
            auto remember = [&] {
                if (ViewCount() > before)
                    known.insert(key, Views(at));
            };
            try {
                AddView(names[i], int(i));
            } catch (...) {
                remember();
                throw;
            }
            remember();
        });
    AdoptIndex(FViewIndex, known, ViewCount());
    RaiseGathered(errors);
}

// Tables come first. A table with pending details leaves its references unread, and for views this
// only marks references for reading on demand.
void TBaseMetadata::RefreshReferences() {
    for (const auto& table : FTables)
        table->RefreshReferences();
    for (const auto& view : FViews)
        view->RefreshReferences();
}

void TBaseMetadata::GetTableNames(QStringList&, bool) {}
void TBaseMetadata::GetViewNames(QStringList&) {}

std::unique_ptr<TBaseTableInfo> TBaseMetadata::CreateTableInfo(const QString&) {
    return nullptr;
}

std::unique_ptr<TBaseViewInfo> TBaseMetadata::CreateViewInfo(const QString&) {
    return nullptr;
}

QString TBaseMetadata::GetTableDDL(const QString&) {
    return QString();
}
QString TBaseMetadata::GetViewDDL(const QString&) {
    return QString();
}
QString TBaseMetadata::GetIndexDDL(const QString&, const QString&) {
    return QString();
}
QString TBaseMetadata::GetTriggerDDL(const QString&, const QString&) {
    return QString();
}
void TBaseMetadata::GetTriggerNames(const QString&, QStringList&) {}
bool TBaseMetadata::IsSystemTable(const QString&) {
    return false;
}
bool TBaseMetadata::IsTemporaryTable(const QString&) {
    return false;
}
bool TBaseMetadata::IsTemporaryView(const QString&) {
    return false;
}
bool TBaseMetadata::IsTemporaryTrigger(const QString&) {
    return false;
}

std::unique_ptr<TBaseFieldInfo> TBaseMetadata::CreateFieldInfo() {
    return std::make_unique<TBaseFieldInfo>();
}

void TBaseMetadata::Disconnect() {
    ClearObjects();
}

// The indexes are marked invalid along with the lists, so a later find rebuilds from the empty
// lists instead of returning destroyed infos.
void TBaseMetadata::ClearObjects() {
    ++FChangeCount;
    FViewIndex.Valid = false;
    FTableIndex.Valid = false;
    FViews.clear();
    FTables.clear();
}

// Removes every pointer to an info about to be destroyed from all reference lists, so none is left
// dangling. It walks every info, so each delete costs time in proportion to the whole model.
void TBaseMetadata::ForgetReferencesTo(const TMetadataBaseItem* item) {
    for (const auto& table : FTables)
        table->FReferences.removeAll(const_cast<TMetadataBaseItem*>(item));
    for (const auto& view : FViews)
        view->FReferences.removeAll(const_cast<TMetadataBaseItem*>(item));
}

namespace {

template <typename Info>
Info* FindByKey(const TOwnedList<Info>& infos, QHash<QString, Info*>& byKey, bool& valid,
                const QString& name) {
    // The index is rebuilt on first use after being marked invalid, from the list in its order, so
    // the first info of a key is found. FindTable and FindView are const and still fill it.
    if (!valid) {
        byKey = InfosByKey(infos);
        valid = true;
    }
    return byKey.value(ObjectKey(name));
}

// A new info joins the index unless its key is taken: which of two infos of one key comes
// first is then left to a rebuild.
template <typename Info>
void IndexAdded(QHash<QString, Info*>& byKey, bool& valid, Info* info) {
    if (!valid)
        return;
    const QString key = ObjectKey(info->GetName());
    if (byKey.contains(key))
        valid = false;
    else
        byKey.insert(key, info);
}

template <typename Info>
void IndexRemoved(QHash<QString, Info*>& byKey, bool& valid, Info* info) {
    // Removing an info that another info with the same key shadowed leaves the index correct. Only
    // removing the indexed info invalidates it.
    if (valid && byKey.value(ObjectKey(info->GetName())) == info)
        valid = false; // another info of the same key may take its place
}

} // namespace

bool TBaseMetadata::FindTable(const QString& tableName, TBaseTableInfo*& tableInfo) const {
    tableInfo = FindByKey(FTables, FTableIndex.ByKey, FTableIndex.Valid, tableName);
    return tableInfo != nullptr;
}

bool TBaseMetadata::FindView(const QString& viewName, TBaseViewInfo*& viewInfo) const {
    viewInfo = FindByKey(FViews, FViewIndex.ByKey, FViewIndex.Valid, viewName);
    return viewInfo != nullptr;
}

// Tables are searched first, so a view that shares a key with a table is not found here.
bool TBaseMetadata::FindObject(const QString& objectName, TMetadataBaseItem*& object) const {
    TBaseTableInfo* table = nullptr;
    if (FindTable(objectName, table)) {
        object = table;
        return true;
    }
    TBaseViewInfo* view = nullptr;
    if (FindView(objectName, view)) {
        object = view;
        return true;
    }
    object = nullptr;
    return false;
}

void TBaseMetadata::GetReferences(const QString& tableName, const QString& fieldName,
                                  QList<TBaseForeignKeyInfo*>& list) const {
    TBaseTableInfo* table = nullptr;
    if (FindTable(tableName, table))
        GetReferences(table, fieldName, list);
}

void TBaseMetadata::GetReferences(const TBaseTableInfo* tableInfo, const QString& fieldName,
                                  QList<TBaseForeignKeyInfo*>& list) const {
    // Only the other tables' foreign keys are scanned, so a table's own keys to itself are never
    // listed.
    for (const auto& other : FTables) {
        if (other.get() == tableInfo)
            continue;
        // A parent table lives in the database of the table that references it.
        const QString databaseName = TObjectName::FromText(other->TableName()).Database;
        for (int i = 0; i < other->ForeignKeyCount(); ++i) {
            TBaseForeignKeyInfo* foreignKey = other->ForeignKeys(i);
            if (!SameObject(TObjectName(databaseName, foreignKey->ParentTableName).Text(),
                            tableInfo->TableName()))
                continue;
            // An empty field name takes every key to the table. Otherwise the parent key must
            // contain the field, with letter case ignored.
            if (!fieldName.isEmpty() &&
                !foreignKey->ParentKey.contains(fieldName, Qt::CaseInsensitive))
                continue;
            list.append(foreignKey);
        }
    }
}

// An unknown table gives 0, because GetReferences then adds nothing.
int TBaseMetadata::GetReferenceCount(const QString& tableName, const QString& fieldName) const {
    QList<TBaseForeignKeyInfo*> list;
    GetReferences(tableName, fieldName, list);
    return int(list.size());
}

int TBaseMetadata::GetIndexCount() const {
    int count = 0;
    for (const auto& table : FTables)
        count += table->IndexCount();
    return count;
}

// Only tables are counted here; triggers of views are left out.
int TBaseMetadata::GetTriggerCount() const {
    int count = 0;
    for (const auto& table : FTables)
        count += table->TriggerCount();
    return count;
}

// The info is inserted and indexed before its first refresh, so it stays in the model even when
// that refresh throws; SynchronizeTables relies on this. The position is clamped: index 10 with 4
// tables appends at 4.
TBaseTableInfo* TBaseMetadata::AddTable(const QString& tableName, int index) {
    std::unique_ptr<TBaseTableInfo> info = CreateTableInfo(tableName);
    QN_ASSERT(info != nullptr);
    index = std::clamp(index, 0, TableCount());
    TBaseTableInfo* table = info.get();
    FTables.insert(FTables.begin() + index, std::move(info));
    ++FChangeCount;
    IndexAdded(FTableIndex.ByKey, FTableIndex.Valid, table);
    table->RefreshInModel();
    return table;
}

// Works like AddTable, but the view gets a full RefreshSchema.
TBaseViewInfo* TBaseMetadata::AddView(const QString& viewName, int index) {
    std::unique_ptr<TBaseViewInfo> info = CreateViewInfo(viewName);
    QN_ASSERT(info != nullptr);
    index = std::clamp(index, 0, ViewCount());
    TBaseViewInfo* view = info.get();
    FViews.insert(FViews.begin() + index, std::move(info));
    ++FChangeCount;
    IndexAdded(FViewIndex.ByKey, FViewIndex.Valid, view);
    view->RefreshSchema();
    return view;
}

// References and the index are updated while the info still exists, because IndexRemoved reads its
// name. The erase then destroys the info.
void TBaseMetadata::DeleteTable(int index) {
    TBaseTableInfo* table = Tables(index);
    ForgetReferencesTo(table);
    IndexRemoved(FTableIndex.ByKey, FTableIndex.Valid, table);
    FTables.erase(FTables.begin() + index);
    ++FChangeCount;
}

void TBaseMetadata::DeleteView(int index) {
    TBaseViewInfo* view = Views(index);
    ForgetReferencesTo(view);
    IndexRemoved(FViewIndex.ByKey, FViewIndex.Valid, view);
    FViews.erase(FViews.begin() + index);
    ++FChangeCount;
}

TBaseTableInfo* TBaseMetadata::Tables(int index) const {
    return ItemAt(FTables, index);
}

TBaseViewInfo* TBaseMetadata::Views(int index) const {
    return ItemAt(FViews, index);
}

// --- dependency sort --------------------------------------------------------------------

int MetadataBaseItemListCompare(const TMetadataBaseItem* item1, const TMetadataBaseItem* item2) {
    // Items of different dynamic types are ordered by GetSortOrder first. Items of the same type,
    // or with equal sort orders, fall back to the name. For example, two items of one type named
    // "b" and "A" compare 'B' (66) with 'A' (65) and give 1.
    if (typeid(*item1) != typeid(*item2)) {
        const int order = item1->GetSortOrder() - item2->GetSortOrder();
        if (order != 0)
            return order;
    }
    return CompareTextAscii(item1->GetName(), item2->GetName());
}

bool DependsOn(const TMetadataBaseItem* item1, const TMetadataBaseItem* item2) {
    // Checks only item1's own reference list; nothing further is followed.
    return item1->References().contains(const_cast<TMetadataBaseItem*>(item2));
}
