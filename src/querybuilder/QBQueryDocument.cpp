#include "querybuilder/QBQueryDocument.h"

#include "querybuilder/QBLayout.h"
#include "querybuilder/QBSQLReader.h"
#include "querybuilder/QBSQLWriter.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// The first of prefix1, prefix2, ... that no source of the part bears as its alias.
QString FreeAlias(const TQBPart& Part, const QString& Prefix) {
    for (int n = 1;; ++n) {
        const QString alias = Prefix + QString::number(n);
        if (Part.FindSource(QString(), alias) < 0)
            return alias;
    }
}

QString Tr(const char* text) {
    return QCoreApplication::translate("TQueryBuilder", text);
}

bool SameText(const QString& a, const QString& b) {
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// The box grid of the automatic layout.
constexpr int LayoutLeft = 20;
constexpr int LayoutTop = 20;
constexpr int LayoutColumnWidth = 220;
constexpr int LayoutRowHeight = 220;
constexpr int LayoutColumns = 4;

TQBQuery* FindQueryOf(TQBQuery& query, const TQBPart* part) {
    for (auto& p : query.Parts) {
        if (p.get() == part)
            return &query;
        for (TQBSource& source : p->Sources)
            if (source.Derived)
                if (TQBQuery* found = FindQueryOf(*source.Derived, part))
                    return found;
    }
    return nullptr;
}

} // namespace

TQBQueryDocument::TQBQueryDocument(QObject* Owner) : QObject(Owner) {}

void TQBQueryDocument::SetMetadataProvider(TQBMetadataProvider* Value) {
    FMetadataProvider = Value;
    FColumns.clear();
}

void TQBQueryDocument::SetSyntaxProvider(TSQLiteSyntaxProvider* Value) {
    FSyntaxProvider = Value;
}

QString TQBQueryDocument::QuotePair() const {
    return FSyntaxProvider ? FSyntaxProvider->QuotePair() : QStringLiteral("\"\"");
}

QString TQBQueryDocument::SQL() const {
    if (FQuery.IsEmpty())
        return QString();
    return QBSQLWriter::Write(FQuery, QuotePair());
}

void TQBQueryDocument::SetSQL(const QString& Text) {
    Read(Text, true);
}

void TQBQueryDocument::SetLayout(const QString& Text) {
    Read(Text, false);
}

void TQBQueryDocument::Read(const QString& Text, bool Guarded) {
    QString statement;
    QBLayout::TPositions positions;
    QBLayout::Split(Text, statement, positions);
    if (statement.trimmed().isEmpty()) {
        Clear();
        Q_EMIT SQLUpdated();
        return;
    }
    TQBQuery query = QBSQLReader::Read(statement);
    if (Guarded && FMetadataProvider)
        FMetadataProvider->CheckSameStatement(statement, QBSQLWriter::Write(query, QuotePair()));
    int number = 0;
    query.ForEachSource([&](TQBSource& source) {
        const auto it = positions.find(number++);
        if (it != positions.end())
            source.Position = QPointF(it->second);
    });
    AutoLayout(query, false);
    FQuery = std::move(query);
    FColumns.clear();
    Q_EMIT ModelReset();
    Q_EMIT SQLUpdated();
}

QString TQBQueryDocument::Layout() const {
    QBLayout::TPositions positions;
    int number = 0;
    // ForEachSource walks a mutable query; the walk itself changes nothing.
    const_cast<TQBQuery&>(FQuery).ForEachSource([&](TQBSource& source) {
        if (source.Position)
            positions[number] = source.Position->toPoint();
        ++number;
    });
    return QBLayout::Compose(SQL(), positions);
}

void TQBQueryDocument::Clear() {
    FQuery = TQBQuery();
    FColumns.clear();
    Q_EMIT ModelReset();
}

void TQBQueryDocument::Rearrange() {
    AutoLayout(FQuery, true);
    Q_EMIT Edited();
}

void TQBQueryDocument::ForgetColumns() {
    FColumns.clear();
}

void TQBQueryDocument::AutoLayout(TQBQuery& Query, bool All) {
    for (auto& part : Query.Parts) {
        int index = 0;
        for (TQBSource& source : part->Sources) {
            if (All || !source.Position)
                source.Position = QPointF(LayoutLeft + (index % LayoutColumns) * LayoutColumnWidth,
                                          LayoutTop + (index / LayoutColumns) * LayoutRowHeight);
            ++index;
            if (source.Derived)
                AutoLayout(*source.Derived, All);
        }
    }
}

void TQBQueryDocument::Changed(bool Structure) {
    if (Structure)
        Q_EMIT Edited();
    Q_EMIT SQLUpdated();
}

// --- what the views show ---

TQBQuery* TQBQueryDocument::QueryOf(const TQBPart* Part) {
    return FindQueryOf(FQuery, Part);
}

QStringList TQBQueryDocument::ColumnsOf(const TQBSource& Source) {
    if (Source.Derived) {
        // Kept by the derived table's text: the views ask for every box and column.
        const QString sql = QBSQLWriter::Write(*Source.Derived, QuotePair());
        const QString derivedKey = QLatin1Char('\x01') + sql;
        const auto cached = FColumns.constFind(derivedKey);
        if (cached != FColumns.constEnd())
            return *cached;
        QStringList columns;
        if (FMetadataProvider)
            columns = FMetadataProvider->GetQueryColumns(sql);
        if (columns.isEmpty())
            // Without a connection: what the derived table's first part names.
            for (const TQBSelectItem& item : Source.Derived->First().Items)
                if (item.Output && !item.Expression.IsStar())
                    columns << (!item.Alias.isEmpty()    ? item.Alias
                                : item.Expression.Column ? item.Expression.Column->Column
                                                         : item.Expression.Text);
        FColumns.insert(derivedKey, columns);
        return columns;
    }
    const QString key =
        Source.Name.Database.toLower() + QLatin1Char('\n') + Source.Name.Name.toLower();
    const auto it = FColumns.constFind(key);
    if (it != FColumns.constEnd())
        return *it;
    const QStringList columns =
        FMetadataProvider ? FMetadataProvider->GetColumns(Source.Name) : QStringList();
    FColumns.insert(key, columns);
    return columns;
}

bool TQBQueryDocument::IsMissing(const TQBSource& Source) {
    // A table or view always has a column: none means it could not be compiled.
    return !Source.Derived && FMetadataProvider && FMetadataProvider->IsConnected() &&
           ColumnsOf(Source).isEmpty();
}

int TQBQueryDocument::ResolveColumn(const TQBPart& Part, const TQBColumnRef& Ref) {
    if (!Ref.Source.isEmpty())
        return Part.FindSource(Ref.Database, Ref.Source);
    int found = -1;
    for (int i = 0; i < int(Part.Sources.size()); ++i)
        if (ColumnsOf(Part.Sources[i]).contains(Ref.Column, Qt::CaseInsensitive)) {
            if (found >= 0)
                return -1;
            found = i;
        }
    return found;
}

bool TQBQueryDocument::IsColumnChecked(const TQBPart& Part, int Source, const QString& Column) {
    for (const TQBSelectItem& item : Part.Items)
        if (item.Output && item.Expression.Column &&
            item.Expression.Column->Column.compare(Column, Qt::CaseInsensitive) == 0 &&
            ResolveColumn(Part, *item.Expression.Column) == Source)
            return true;
    return false;
}

std::vector<TQBQueryDocument::TLink> TQBQueryDocument::Links(const TQBPart& Part) {
    std::vector<TLink> links;
    for (int target = 1; target < int(Part.Sources.size()); ++target) {
        const auto& on = Part.Sources[target].Join.On;
        for (int term = 0; term < int(on.size()); ++term) {
            if (!on[term].Link)
                continue;
            TLink link;
            link.Target = target;
            link.Term = term;
            link.LeftSource = ResolveColumn(Part, on[term].Link->Left);
            link.LeftColumn = on[term].Link->Left.Column;
            link.RightSource = ResolveColumn(Part, on[term].Link->Right);
            link.RightColumn = on[term].Link->Right.Column;
            if (link.LeftSource >= 0 && link.RightSource >= 0 &&
                link.LeftSource != link.RightSource)
                links.push_back(link);
        }
    }
    return links;
}

// --- diagram edits ---

int TQBQueryDocument::AddSource(TQBPart* Part, const TObjectName& Name,
                                std::optional<QPointF> Position) {
    TQBSource source;
    source.Name = Name;
    // A second box of the same object needs an alias to be told apart.
    if (std::any_of(Part->Sources.begin(), Part->Sources.end(),
                    [&](const TQBSource& s) { return s.Matches(Name.Database, Name.Name); }))
        source.Alias = FreeAlias(*Part, Name.Name + QLatin1Char('_'));
    return PlaceSource(Part, std::move(source), Position);
}

int TQBQueryDocument::AddDerivedTable(TQBPart* Part, std::optional<QPointF> Position) {
    TQBSource source;
    source.Derived = std::make_unique<TQBQuery>();
    source.Alias = FreeAlias(*Part, QStringLiteral("q"));
    return PlaceSource(Part, std::move(source), Position);
}

int TQBQueryDocument::PlaceSource(TQBPart* Part, TQBSource Source,
                                  std::optional<QPointF> Position) {
    Source.Position = Position;
    Part->Sources.push_back(std::move(Source));
    if (!Position)
        if (TQBQuery* query = QueryOf(Part))
            AutoLayout(*query, false);
    Changed(true);
    return int(Part->Sources.size()) - 1;
}

void TQBQueryDocument::RemoveSource(TQBPart* Part, int Index) {
    if (Index < 0 || Index >= int(Part->Sources.size()))
        return;
    // Items and links that name the source's columns go with it.
    for (std::size_t i = Part->Items.size(); i-- > 0;) {
        const TQBSelectItem& item = Part->Items[i];
        if (item.Expression.Column && ResolveColumn(*Part, *item.Expression.Column) == Index)
            RemoveItemTerms(Part, item.Id);
    }
    for (TQBSource& source : Part->Sources) {
        auto& on = source.Join.On;
        on.erase(std::remove_if(on.begin(), on.end(),
                                [&](const TQBCondition& term) {
                                    return term.Link &&
                                           (ResolveColumn(*Part, term.Link->Left) == Index ||
                                            ResolveColumn(*Part, term.Link->Right) == Index);
                                }),
                 on.end());
    }
    Part->Sources.erase(Part->Sources.begin() + Index);
    if (Index == 0 && !Part->Sources.empty()) {
        // The new first source joins nothing: its remaining conditions filter the rows.
        TQBJoin& join = Part->Sources.front().Join;
        for (TQBCondition& term : join.On)
            Part->Where.push_back({term.Text, std::nullopt});
        join = TQBJoin();
    }
    for (TQBSource& source : Part->Sources)
        if (source.Join.On.empty() && !source.Join.HasUsing && !source.Join.Natural &&
            (source.Join.Type == TQBJoinType::Inner || source.Join.Type == TQBJoinType::Join))
            source.Join.Type = TQBJoinType::Comma;
    FColumns.clear();
    Changed(true);
}

void TQBQueryDocument::MoveSource(TQBPart* Part, int Index, const QPointF& Position) {
    if (Index < 0 || Index >= int(Part->Sources.size()))
        return;
    Part->Sources[Index].Position = Position;
    // The SQL is the same; the layout stored with it is not.
    Changed(false);
}

QString TQBQueryDocument::ColumnText(const TQBSource& Source, const QString& Column) const {
    return QBSQLWriter::SourceQualifier(Source, QuotePair()) + QLatin1Char('.') +
           QuoteRawIdentifier(Column, QuotePair());
}

void TQBQueryDocument::AddLink(TQBPart* Part, int FromSource, const QString& FromColumn,
                               int ToSource, const QString& ToColumn) {
    const int count = int(Part->Sources.size());
    if (FromSource < 0 || ToSource < 0 || FromSource >= count || ToSource >= count ||
        FromSource == ToSource)
        return;
    TQBSource& target = Part->Sources[std::max(FromSource, ToSource)];
    if (target.Join.HasUsing || target.Join.Natural)
        throw EQBUnsupported(Tr("This join already names its columns (USING or NATURAL)."));
    if (target.Join.Type == TQBJoinType::Comma || target.Join.Type == TQBJoinType::Cross)
        target.Join.Type = TQBJoinType::Inner;
    const TQBSource& from = Part->Sources[FromSource];
    const TQBSource& to = Part->Sources[ToSource];
    TQBCondition term;
    term.Text = ColumnText(from, FromColumn) + QStringLiteral(" = ") + ColumnText(to, ToColumn);
    const auto ref = [](const TQBSource& source, const QString& column) {
        TQBColumnRef r;
        r.Source = source.Qualifier();
        if (source.Alias.isEmpty())
            r.Database = source.Name.Database;
        r.Column = column;
        return r;
    };
    term.Link = TQBLink{ref(from, FromColumn), QStringLiteral("="), ref(to, ToColumn)};
    target.Join.On.push_back(term);
    Changed(true);
}

void TQBQueryDocument::SetJoinType(TQBPart* Part, int Source, TQBJoinType Type) {
    if (Source <= 0 || Source >= int(Part->Sources.size()))
        return;
    TQBJoin& join = Part->Sources[Source].Join;
    if (join.Type == Type)
        return;
    join.Type = Type;
    join.Outer = false;
    Changed(true);
}

void TQBQueryDocument::RemoveLink(TQBPart* Part, int Source, int Term) {
    if (Source <= 0 || Source >= int(Part->Sources.size()))
        return;
    TQBJoin& join = Part->Sources[Source].Join;
    if (Term < 0 || Term >= int(join.On.size()))
        return;
    join.On.erase(join.On.begin() + Term);
    if (join.On.empty() && (join.Type == TQBJoinType::Inner || join.Type == TQBJoinType::Join))
        join.Type = TQBJoinType::Comma;
    Changed(true);
}

void TQBQueryDocument::SetColumnChecked(TQBPart* Part, int Source, const QString& Column,
                                        bool Checked) {
    if (Source < 0 || Source >= int(Part->Sources.size()))
        return;
    if (Checked) {
        if (IsColumnChecked(*Part, Source, Column))
            return;
        const TQBSource& source = Part->Sources[Source];
        TQBExpression expression;
        expression.Text = ColumnText(source, Column);
        TQBColumnRef ref;
        ref.Source = source.Qualifier();
        if (source.Alias.isEmpty())
            ref.Database = source.Name.Database;
        ref.Column = Column;
        expression.Column = ref;
        Part->AddItem(expression);
    } else {
        for (std::size_t i = Part->Items.size(); i-- > 0;) {
            const TQBSelectItem item = Part->Items[i];
            if (item.Output && item.Expression.Column &&
                item.Expression.Column->Column.compare(Column, Qt::CaseInsensitive) == 0 &&
                ResolveColumn(*Part, *item.Expression.Column) == Source)
                RemoveItemTerms(Part, item.Id);
        }
    }
    Changed(true);
}

void TQBQueryDocument::AddUnionPart(TQBQuery* Query, TQBCompoundOperator Operator) {
    auto part = std::make_unique<TQBPart>();
    part->Operator = Operator;
    Query->Parts.push_back(std::move(part));
    Changed(true);
}

// --- column grid edits ---

void TQBQueryDocument::AddItem(TQBPart* Part, const QString& Expression) {
    Part->AddItem(QBSQLReader::ReadExpression(Expression.trimmed()));
    Changed(true);
}

// Removes the item and the GROUP BY and ORDER BY terms bound to it.
void TQBQueryDocument::RemoveItemTerms(TQBPart* Part, int ItemId) {
    const int index = Part->IndexOfItem(ItemId);
    if (index < 0)
        return;
    Part->Items.erase(Part->Items.begin() + index);
    const auto bound = [ItemId](const TQBTermRef& term) {
        return term.Binding != TQBBinding::None && term.ItemId == ItemId;
    };
    Part->GroupBy.erase(std::remove_if(Part->GroupBy.begin(), Part->GroupBy.end(), bound),
                        Part->GroupBy.end());
    if (TQBQuery* query = QueryOf(Part); query && &query->First() == Part)
        query->OrderBy.erase(std::remove_if(query->OrderBy.begin(), query->OrderBy.end(), bound),
                             query->OrderBy.end());
}

void TQBQueryDocument::RemoveItem(TQBPart* Part, int ItemId) {
    RemoveItemTerms(Part, ItemId);
    Changed(true);
}

void TQBQueryDocument::MoveItem(TQBPart* Part, int From, int To) {
    const int count = int(Part->Items.size());
    if (From < 0 || To < 0 || From >= count || To >= count || From == To)
        return;
    auto& items = Part->Items;
    if (From < To)
        std::rotate(items.begin() + From, items.begin() + From + 1, items.begin() + To + 1);
    else
        std::rotate(items.begin() + To, items.begin() + From, items.begin() + From + 1);
    Changed(true);
}

void TQBQueryDocument::SetItemExpression(TQBPart* Part, int ItemId, const QString& Expression) {
    const int index = Part->IndexOfItem(ItemId);
    if (index < 0)
        return;
    Part->Items[index].Expression = QBSQLReader::ReadExpression(Expression.trimmed());
    Changed(true);
}

void TQBQueryDocument::SetItemAlias(TQBPart* Part, int ItemId, const QString& Alias) {
    const int index = Part->IndexOfItem(ItemId);
    if (index < 0)
        return;
    Part->Items[index].Alias = Alias.trimmed();
    Changed(true);
}

void TQBQueryDocument::SetItemOutput(TQBPart* Part, int ItemId, bool Output) {
    const int index = Part->IndexOfItem(ItemId);
    if (index < 0)
        return;
    Part->Items[index].Output = Output;
    Changed(true);
}

int TQBQueryDocument::OrderTermOf(const TQBQuery& Query, const TQBPart& Part, int ItemId) const {
    const TQBSelectItem* item = Part.Item(ItemId);
    if (!item || &Query.First() != &Part)
        return -1;
    for (int i = 0; i < int(Query.OrderBy.size()); ++i) {
        const TQBOrderTerm& term = Query.OrderBy[i];
        if (term.Binding != TQBBinding::None ? term.ItemId == ItemId
                                             : SameText(term.Text, item->Expression.Text))
            return i;
    }
    return -1;
}

TQBSortDirection TQBQueryDocument::ItemSort(const TQBPart* Part, int ItemId, int* Order) {
    if (Order)
        *Order = 0;
    const TQBQuery* query = QueryOf(Part);
    const int index = query ? OrderTermOf(*query, *Part, ItemId) : -1;
    if (index < 0)
        return TQBSortDirection::None;
    if (Order)
        *Order = index + 1;
    return query->OrderBy[index].Direction == TQBSortDirection::Descending
               ? TQBSortDirection::Descending
               : TQBSortDirection::Ascending;
}

void TQBQueryDocument::SetItemSort(TQBPart* Part, int ItemId, TQBSortDirection Direction) {
    TQBQuery* query = QueryOf(Part);
    if (!query || &query->First() != Part || !Part->Item(ItemId))
        return;
    const int index = OrderTermOf(*query, *Part, ItemId);
    if (Direction == TQBSortDirection::None) {
        if (index >= 0)
            query->OrderBy.erase(query->OrderBy.begin() + index);
    } else if (index >= 0) {
        query->OrderBy[index].Direction = Direction;
    } else {
        TQBOrderTerm term;
        term.Text = Part->Item(ItemId)->Expression.Text;
        term.Binding = TQBBinding::Item;
        term.ItemId = ItemId;
        term.Direction = Direction;
        query->OrderBy.push_back(term);
    }
    Changed(false);
}

void TQBQueryDocument::SetItemSortOrder(TQBPart* Part, int ItemId, int Order) {
    TQBQuery* query = QueryOf(Part);
    const int index = query ? OrderTermOf(*query, *Part, ItemId) : -1;
    if (index < 0)
        return;
    const int to = std::clamp(Order - 1, 0, int(query->OrderBy.size()) - 1);
    if (to == index)
        return;
    TQBOrderTerm term = query->OrderBy[index];
    query->OrderBy.erase(query->OrderBy.begin() + index);
    query->OrderBy.insert(query->OrderBy.begin() + to, term);
    Changed(false);
}

bool TQBQueryDocument::ItemGrouped(const TQBPart& Part, int ItemId) const {
    const TQBSelectItem* item = Part.Item(ItemId);
    if (!item)
        return false;
    return std::any_of(Part.GroupBy.begin(), Part.GroupBy.end(), [&](const TQBTermRef& term) {
        return term.Binding != TQBBinding::None ? term.ItemId == ItemId
                                                : SameText(term.Text, item->Expression.Text);
    });
}

void TQBQueryDocument::SetItemGrouped(TQBPart* Part, int ItemId, bool Grouped) {
    const TQBSelectItem* item = Part->Item(ItemId);
    if (!item || ItemGrouped(*Part, ItemId) == Grouped)
        return;
    if (Grouped) {
        TQBTermRef term;
        term.Text = item->Expression.Text;
        term.Binding = TQBBinding::Item;
        term.ItemId = ItemId;
        Part->GroupBy.push_back(term);
    } else {
        const QString text = item->Expression.Text;
        Part->GroupBy.erase(std::remove_if(Part->GroupBy.begin(), Part->GroupBy.end(),
                                           [&](const TQBTermRef& term) {
                                               return term.Binding != TQBBinding::None
                                                          ? term.ItemId == ItemId
                                                          : SameText(term.Text, text);
                                           }),
                            Part->GroupBy.end());
    }
    Changed(false);
}

QString TQBQueryDocument::ItemCriteria(const TQBPart& Part, int ItemId) const {
    const TQBSelectItem* item = Part.Item(ItemId);
    if (!item)
        return QString();
    for (const auto* terms : {&Part.Where, &Part.Having})
        for (const TQBCondition& term : *terms) {
            const auto rest = QBSQLReader::RestAfterExpression(term.Text, item->Expression.Text);
            if (rest && !rest->isEmpty())
                return *rest;
        }
    return QString();
}

void TQBQueryDocument::SetItemCriteria(TQBPart* Part, int ItemId, const QString& Criteria) {
    const TQBSelectItem* item = Part->Item(ItemId);
    if (!item)
        return;
    const QString expression = item->Expression.Text;
    const QString criteria = Criteria.trimmed();
    QString text;
    if (!criteria.isEmpty()) {
        text = expression + QLatin1Char(' ') + criteria;
        QBSQLReader::ReadCondition(text); // one condition, or EQBUnsupported
    }
    // Replace the item's term where it stands; a new one goes where grouping puts it.
    std::vector<TQBCondition>* list = nullptr;
    std::size_t at = 0;
    for (auto* terms : {&Part->Where, &Part->Having}) {
        for (std::size_t i = 0; i < terms->size() && !list; ++i) {
            const auto rest = QBSQLReader::RestAfterExpression((*terms)[i].Text, expression);
            if (rest && !rest->isEmpty()) {
                list = terms;
                at = i;
            }
        }
    }
    if (list) {
        if (text.isEmpty())
            list->erase(list->begin() + at);
        else
            (*list)[at] = TQBCondition{text, std::nullopt};
    } else if (!text.isEmpty()) {
        const bool having = !Part->GroupBy.empty() && !ItemGrouped(*Part, ItemId);
        (having ? Part->Having : Part->Where).push_back(TQBCondition{text, std::nullopt});
    }
    Changed(false);
}
