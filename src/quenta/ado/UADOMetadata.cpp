/*
 * Builds the metadata model of an ODBC source from the catalog calls. ListObjects walks Tables for
 * object names. TADOTableInfo reads its fields through Columns, and its indexes through Statistics
 * and then PrimaryKeys. TADOViewInfo asks INFORMATION_SCHEMA for a view's text. Each lookup opens
 * its own TODBCStatement on the connection of the TADODatabase given to SetDatabase, and
 * Connection raises when none is set. Objects are named by a TObjectName whose Database part holds
 * the schema, while NativeName quotes the same pair for use in statements.
 */
#include "quenta/ado/UADOMetadata.h"

#include "platform/db/Exceptions.h"
#include "quenta/core/QNData.h"
#include "quenta/core/QNTypeMapping.h"
#include "quenta/sql/QNQuoteTools.h"

#include <algorithm>

namespace {

// Result columns of the catalog functions (0-based).
namespace tables {
// Each index is one less than the 1-based ODBC result column; for example, TABLE_SCHEM is the
// second column of Tables, so it is 1.
constexpr int Schema = 1, Name = 2, Type = 3;
}
namespace columns {
constexpr int Schema = 1, Table = 2, Name = 3, DataType = 4, Size = 6, Nullable = 10, Position = 16;
}
namespace statistics {
constexpr int NonUnique = 3, IndexName = 5, Type = 6;
constexpr int Column = 8;
} // namespace statistics
namespace primarykeys {
constexpr int Column = 3, Sequence = 4, Name = 5;
}

bool SameSchema(const QString& reported, const QString& wanted) {
    // An empty wanted schema accepts any reported schema, so a table without a schema takes the
    // columns of a same-named table in any schema.
    return wanted.isEmpty() || reported == wanted;
}

bool IsStringType(TFieldType type) {
    return type == ftString || type == ftWideString || type == ftFixedChar ||
           type == ftFixedWideChar;
}

} // namespace

// --- lists ---

void TADOList::AddItem(const QString& schema, const QString& name) {
    FItems.push_back(std::make_unique<TADOItem>(schema, name));
}

TADOItem* TADOList::FindItem(const QString& schema, const QString& name) const {
    // Both parts are compared without regard to case and the first match wins, so an item that
    // differs from an earlier one only in case is never found.
    for (const auto& item : FItems)
        if (item->Schema.compare(schema, Qt::CaseInsensitive) == 0 &&
            item->Name.compare(name, Qt::CaseInsensitive) == 0)
            return item.get();
    return nullptr;
}

void TADOIndexInfo::AddColumn(const QString& name) {
    std::unique_ptr<TBaseIndexFieldInfo> field = CreateIndexFieldInfo();
    field->FieldName = name;
    FIndexFields.push_back(std::move(field));
}

// --- tables ---

TADOTableInfo::TADOTableInfo(TADOMetadata* metadata, const QString& tableSchema,
                             const QString& tableName)
    : TBaseTableInfo(metadata, TObjectName(tableSchema, tableName).Text()),
      FTableSchema(tableSchema), FRawName(tableName) {}

TADOMetadata* TADOTableInfo::AdoMetadata() const {
    return static_cast<TADOMetadata*>(Metadata());
}

QString TADOTableInfo::GetFullTableName() const {
    return TObjectName(FTableSchema, FRawName).Text();
}

QString TADOTableInfo::GetNativeFullTableName() const {
    return AdoMetadata()->NativeName(FTableSchema, FRawName);
}

// Each type goes from the ODBC SQL type to a field type, then to a supported type, then to SQL
// text through the type mappings. For example, a VARCHAR column of size 50 that maps to a string
// type gets FullSQLType "<SQLType>(50)", while a size of 2000 is over 1023 and leaves the bare
// type.
void TADOTableInfo::GetFields(TFieldInfoList& list) {
    TADOMetadata* metadata = AdoMetadata();
    QN_ASSERT_MSG(metadata->TypeMappings() != nullptr,
                  QStringLiteral("Type mappings not set (quenta/ado/UADOMetadata)"));
    const TQNTypeMappings& mappings = *metadata->TypeMappings();
    TODBCStatement statement(metadata->Connection());
    statement.Columns(FTableSchema, FRawName);
    std::vector<TFieldItem> items;
    while (statement.Fetch()) {
        // Catalog arguments are patterns: a source that ignores the escape still lists the
        // columns of other tables whose names match, so only exact names are kept.
        if (statement.GetText(columns::Table) != FRawName ||
            !SameSchema(statement.GetText(columns::Schema), FTableSchema))
            continue;
        auto field = metadata->CreateFieldInfo();
        field->FieldName = statement.GetText(columns::Name);
        const auto sqlType = SQLSMALLINT(statement.GetInteger(columns::DataType));
        const TFieldType type = DataTypeToSupportedDataType(ODBCTypeToFieldType(sqlType));
        field->SQLType = mappings.DataTypeToSQLStr(type);
        bool sizeNull = false;
        const qint64 size = statement.GetInteger(columns::Size, &sizeNull);
        // Numeric columns report their precision in COLUMN_SIZE; forcing 0 stops it from being
        // read as a length.
        const qint64 length = (sizeNull || !ODBCTypeHasLength(sqlType)) ? 0 : size;
        field->Size = QString::number(length);
        field->FullSQLType =
            IsStringType(type) && length >= 1 && length <= 1023
                ? field->SQLType + QLatin1Char('(') + QString::number(length) + QLatin1Char(')')
                : field->SQLType;
        // Only SQL_NO_NULLS sets NotNull, so SQL_NULLABLE_UNKNOWN counts as nullable.
        field->NotNull = statement.GetInteger(columns::Nullable) == SQL_NO_NULLS;
        TFieldItem item;
        item.Position = int(statement.GetInteger(columns::Position));
        item.Field = std::move(field);
        items.push_back(std::move(item));
    }
    // Sorting by ordinal position puts the fields in definition order, and the stable sort keeps
    // catalog order on ties.
    std::stable_sort(items.begin(), items.end(), [](const TFieldItem& a, const TFieldItem& b) {
        return a.Position < b.Position;
    });
    for (TFieldItem& item : items)
        list.push_back(std::move(item.Field));
}

std::unique_ptr<TBaseIndexInfo> TADOTableInfo::CreateIndexInfo(const QString& indexName) {
    return std::make_unique<TADOIndexInfo>(this, indexName);
}

void TADOTableInfo::GetIndexes(TIndexInfoList& list) {
    TADOMetadata* metadata = AdoMetadata();
    // Statistics rows are grouped by index name through this lookup, and each row adds one column
    // to its index.
    const auto find = [&list](const QString& name) -> TADOIndexInfo* {
        for (auto& index : list)
            if (SameObject(QuoteRawIdentifier(index->IndexName()), QuoteRawIdentifier(name)))
                return static_cast<TADOIndexInfo*>(index.get());
        return nullptr;
    };
    {
        TODBCStatement statement(metadata->Connection());
        statement.Statistics(FTableSchema, FRawName);
        while (statement.Fetch()) {
            // SQL_TABLE_STAT rows describe the table itself rather than an index.
            if (statement.GetInteger(statistics::Type) == SQL_TABLE_STAT)
                continue;
            bool nameNull = false;
            const QString name = statement.GetText(statistics::IndexName, &nameNull);
            if (nameNull || name.isEmpty())
                continue;
            TADOIndexInfo* index = find(name);
            if (!index) {
                auto created = CreateIndexInfo(name);
                index = static_cast<TADOIndexInfo*>(created.get());
                // ODBC reports no index that the source does not maintain.
                index->SetOptions(statement.GetInteger(statistics::NonUnique) == SQL_FALSE
                                      ? TIndexOptions(TIndexOption::Unique)
                                      : TIndexOptions());
                list.push_back(std::move(created));
            }
            index->AddColumn(statement.GetText(statistics::Column));
        }
    }
    // The primary key comes from its own catalog function.
    TODBCStatement statement(metadata->Connection());
    statement.PrimaryKeys(FTableSchema, FRawName);
    // The pairs are KEY_SEQ and column name; sorting on KEY_SEQ makes the column order independent
    // of the order the rows arrive in.
    std::vector<std::pair<qint64, QString>> keyColumns;
    QString keyName;
    while (statement.Fetch()) {
        keyColumns.emplace_back(statement.GetInteger(primarykeys::Sequence),
                                statement.GetText(primarykeys::Column));
        // The first non-empty PK_NAME is the key's name.
        if (keyName.isEmpty())
            keyName = statement.GetText(primarykeys::Name);
    }
    // With no primary key columns, the list keeps only what Statistics reported.
    if (keyColumns.empty())
        return;
    std::stable_sort(keyColumns.begin(), keyColumns.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    TADOIndexInfo* index = nullptr;
    if (keyName.isEmpty()) {
        // An unnamed key is the unique index over the same columns, where the source lists one.
        for (auto& candidate : list) {
            bool same = candidate->IndexFieldCount() == int(keyColumns.size()) &&
                        candidate->Options().testFlag(TIndexOption::Unique);
            for (int i = 0; same && i < candidate->IndexFieldCount(); ++i)
                same = candidate->IndexFields(i)->FieldName == keyColumns[size_t(i)].second;
            if (same) {
                index = static_cast<TADOIndexInfo*>(candidate.get());
                break;
            }
        }
        keyName = QStringLiteral("PK_") + FRawName;
    }
    // A named key that Statistics already listed under that name is that index, and it keeps the
    // columns taken from Statistics.
    if (!index)
        index = find(keyName);
    if (!index) {
        auto created = CreateIndexInfo(keyName);
        index = static_cast<TADOIndexInfo*>(created.get());
        for (const auto& column : keyColumns)
            index->AddColumn(column.second);
        list.push_back(std::move(created));
    }
    // The options are replaced, so the key index ends up primary and unique whatever Statistics
    // said.
    index->SetOptions(TIndexOptions(TIndexOption::Primary) | TIndexOption::Unique);
}

// --- views ---

TADOViewInfo::TADOViewInfo(TADOMetadata* metadata, const QString& viewSchema,
                           const QString& viewName)
    : TBaseViewInfo(metadata, TObjectName(viewSchema, viewName).Text()), FViewSchema(viewSchema),
      FRawName(viewName) {}

QString TADOViewInfo::GetFullViewName() const {
    return TObjectName(FViewSchema, FRawName).Text();
}

QString TADOViewInfo::GetNativeFullViewName() const {
    return static_cast<TADOMetadata*>(Metadata())->NativeName(FViewSchema, FRawName);
}

void TADOViewInfo::RefreshDDL() {
    FDDL = static_cast<TADOMetadata*>(Metadata())->GetViewDDL(FViewSchema, FRawName);
}

// --- the model ---

TADOMetadata::TADOMetadata(QObject* owner) : TBaseMetadata(owner) {}

TADOMetadata::~TADOMetadata() = default;

void TADOMetadata::SetDatabase(TADODatabase* value) {
    if (FDatabase == value)
        return;
    // Disconnect runs before the switch, so it closes the old database's connection and not the
    // new one's.
    Disconnect();
    FDatabase = value;
}

TODBCConnection& TADOMetadata::Connection() const {
    if (!FDatabase)
        throw Exception(QStringLiteral("No ODBC data source is set."));
    return FDatabase->Connection();
}

// The connection is opened if needed because the quote character and schema support are read from
// the driver. For example, with quote " and schema dbo, the name my"t becomes "dbo"."my""t";
// without schema support only "my""t" is returned.
QString TADOMetadata::NativeName(const QString& schema, const QString& name) {
    TODBCConnection& connection = Connection();
    if (!connection.Connected())
        connection.Open();
    const QString quote = connection.IdentifierQuote();
    const auto quoted = [&quote](QString part) -> QString {
        if (quote.isEmpty())
            return part;
        return quote + part.replace(quote, quote + quote) + quote;
    };
    if (schema.isEmpty() || !connection.SchemasInStatements())
        return quoted(name);
    return quoted(schema) + QLatin1Char('.') + quoted(name);
}

TADOList TADOMetadata::ListObjects(const QStringList& types) {
    TADOList list;
    TODBCStatement statement(Connection());
    statement.Tables();
    while (statement.Fetch()) {
        const QString type = statement.GetText(tables::Type);
        // Tables returns every object type, so the filtering happens here on TABLE_TYPE, without
        // regard to case.
        if (!types.contains(type, Qt::CaseInsensitive))
            continue;
        const QString schema = statement.GetText(tables::Schema);
        const QString name = statement.GetText(tables::Name);
        list.AddItem(schema, name);
    }
    return list;
}

void TADOMetadata::GetTableNames(QStringList& list, bool systemTables) {
    list.clear();
    QStringList types{QStringLiteral("TABLE")};
    // "SYSTEM TABLE" is added alongside "TABLE" only when system tables are asked for.
    if (systemTables)
        types << QStringLiteral("SYSTEM TABLE");
    const TADOList objects = ListObjects(types);
    for (int i = 0; i < objects.Count(); ++i)
        list << TObjectName(objects.Items(i)->Schema, objects.Items(i)->Name).Text();
}

void TADOMetadata::GetViewNames(QStringList& list) {
    list.clear();
    const TADOList objects = ListObjects({QStringLiteral("VIEW")});
    for (int i = 0; i < objects.Count(); ++i)
        list << TObjectName(objects.Items(i)->Schema, objects.Items(i)->Name).Text();
}

void TADOMetadata::RefreshTables() {
    SynchronizeTables();
}

void TADOMetadata::RefreshViews() {
    SynchronizeViews();
}

std::unique_ptr<TBaseTableInfo> TADOMetadata::CreateTableInfo(const QString& tableName) {
    const TObjectName name = TObjectName::FromText(tableName);
    return std::make_unique<TADOTableInfo>(this, name.Database, name.Name);
}

std::unique_ptr<TBaseViewInfo> TADOMetadata::CreateViewInfo(const QString& viewName) {
    const TObjectName name = TObjectName::FromText(viewName);
    return std::make_unique<TADOViewInfo>(this, name.Database, name.Name);
}

QString TADOMetadata::GetViewDDL(const QString& viewName) {
    const TObjectName name = TObjectName::FromText(viewName);
    return GetViewDDL(name.Database, name.Name);
}

QString TADOMetadata::GetViewDDL(const QString& schema, const QString& name) {
    // Gives empty text both when no row matches and when the query raises.
    try {
        TODBCStatement statement(Connection());
        statement.Execute(QStringLiteral("select VIEW_DEFINITION from INFORMATION_SCHEMA.VIEWS "
                                         "where TABLE_SCHEMA = ? and TABLE_NAME = ?"),
                          {schema, name});
        if (statement.Fetch())
            return statement.GetText(0);
    } catch (const Exception&) {
        // No INFORMATION_SCHEMA: ODBC offers no other way to the definition.
    }
    return QString();
}

void TADOMetadata::Connect() {
    // The schema is refreshed only while the database is not yet connected; when it is already
    // connected, nothing is read again.
    if (FDatabase && !FDatabase->Connected())
        RefreshSchema();
}

void TADOMetadata::Disconnect() {
    // The base model is disconnected first, and then the database's connection is closed.
    TBaseMetadata::Disconnect();
    if (FDatabase)
        FDatabase->Close();
}
