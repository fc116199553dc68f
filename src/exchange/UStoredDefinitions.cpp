#include "exchange/UStoredDefinitions.h"

#include "exchange/UDataTransfer.h"
#include "platform/db/Exceptions.h"
#include "quenta/core/QNBaseMetadata.h"
#include "quenta/sql/QNSQLiteParser.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"

#include <QSet>

namespace {

bool IsWord(const TToken* Token, QStringView Word) {
    return Token && !Token->IsIdent() && Token->Value().compare(Word, Qt::CaseInsensitive) == 0;
}

// A name token: a word or a quoted name (the engine takes a string literal as a name too).
bool IsName(const TToken* Token) {
    return Token &&
           (Token->IsIdent() || Token->TokenType() == ttUnknown || Token->TokenType() == ttLiteral);
}

[[noreturn]] void Unreadable(const QString& DDL) {
    throw Exception(QStringLiteral("The stored definition cannot be read: %1").arg(DDL.left(200)));
}

struct TNameSpan {
    int Start = 0; // 0-based, in the text
    int End = 0;   // just after the name
};

} // namespace

QString StoredCreateSQL(const QString& DDL, const QString& Schema, const QString& Name,
                        const QString& Table) {
    TTokenizer tokens;
    tokens.SetText(DDL);
    const int count = tokens.TokenCount();
    const auto at = [&](int i) -> const TToken* { return i < count ? tokens.Tokens(i) : nullptr; };
    int i = 0;
    if (!IsWord(at(i++), u"CREATE"))
        Unreadable(DDL);
    if (IsWord(at(i), u"TEMP") || IsWord(at(i), u"TEMPORARY"))
        ++i;
    bool index = false;
    if (IsWord(at(i), u"UNIQUE")) {
        ++i;
        index = true;
        if (!IsWord(at(i), u"INDEX"))
            Unreadable(DDL);
    }
    if (IsWord(at(i), u"INDEX")) {
        index = true;
    } else {
        if (IsWord(at(i), u"VIRTUAL"))
            ++i;
        if (!IsWord(at(i), u"TABLE"))
            Unreadable(DDL);
    }
    ++i;
    if (IsWord(at(i), u"IF") && IsWord(at(i + 1), u"NOT") && IsWord(at(i + 2), u"EXISTS"))
        i += 3;
    // [schema .] name
    if (!IsName(at(i)))
        Unreadable(DDL);
    TNameSpan object{at(i)->StartPos() - 1, at(i)->EndPos() - 1};
    if (at(i + 1) && at(i + 1)->TokenType() == ttDot) {
        if (!IsName(at(i + 2)))
            Unreadable(DDL);
        object.End = at(i + 2)->EndPos() - 1;
        i += 2;
    }
    ++i;
    const QString name =
        Schema.isEmpty() ? QuoteRawIdentifier(Name) : TObjectName(Schema, Name).Quoted();
    // The statement ends where its last token does; a comment after it must not swallow the
    // semicolon.
    const TToken* last = at(count - 1);
    QString terminator;
    if (last->TokenType() != ttSemicolon)
        terminator = last->EndPos() - 1 < DDL.size() ? QStringLiteral("\n;") : QStringLiteral(";");
    if (!index)
        return DDL.left(object.Start) + name + DDL.mid(object.End) + terminator;
    // ON table: the table of an index is always in the index's own database.
    if (!IsWord(at(i), u"ON") || !IsName(at(i + 1)))
        Unreadable(DDL);
    const TNameSpan table{at(i + 1)->StartPos() - 1, at(i + 1)->EndPos() - 1};
    return DDL.left(object.Start) + name + DDL.mid(object.End, table.Start - object.End) +
           QuoteRawIdentifier(Table) + DDL.mid(table.End) + terminator;
}

bool TableNeedsStoredText(TQNSQLiteDatabase& Source, const TObjectName& Table) {
    const QString schema = SchemaOf(Table);
    const QStringList kinds = Source.BoundValues(
        QStringLiteral("select 1 from pragma_table_list where schema = ?1 and name = ?2 and "
                       "(strict or wr)"),
        {schema, Table.Name});
    if (!kinds.isEmpty())
        return true;
    return !Source
                .BoundValues(QStringLiteral("select 1 from pragma_table_xinfo(?2, ?1) "
                                            "where hidden in (2, 3)"),
                             {schema, Table.Name})
                .isEmpty();
}

bool IndexNeedsStoredText(TQNSQLiteDatabase& Source, const QString& Schema, const QString& Index) {
    if (Index.isEmpty())
        return false;
    const QString master = Source.SchemaTable(Schema);
    // A partial index is one whose stored text has a WHERE clause; pragma_index_list tells it
    // for the index's table.
    const QStringList partial = Source.BoundValues(
        QStringLiteral("select l.partial from ") + master +
            QStringLiteral(" m, pragma_index_list(m.tbl_name, ?1) l where m.type = 'index' and "
                           "m.name = ?2 and l.name = m.name"),
        {Schema, Index});
    if (!partial.isEmpty() && partial.first() == QLatin1String("1"))
        return true;
    return !Source
                .BoundValues(QStringLiteral("select 1 from pragma_index_xinfo(?2, ?1) "
                                            "where cid = -2"),
                             {Schema, Index})
                .isEmpty();
}

TStoredIndexSplit SplitIndexes(TQNSQLiteDatabase& Source, const TTableRec& Rec, bool TableStored) {
    TStoredIndexSplit split;
    const QString schema = SchemaOf(SourceObjectName(Rec.TableInfo->TableName()));
    const TBaseTableInfo* table = Rec.TableInfo;
    for (const QString& name : Rec.Indexes) {
        const TBaseIndexInfo* index = nullptr;
        for (int i = 0; i < table->IndexCount() && !index; ++i)
            if (table->Indexes(i)->IndexName().compare(name, Qt::CaseInsensitive) == 0)
                index = table->Indexes(i);
        if (!index) {
            split.Defined << name;
            continue;
        }
        if (TableStored) {
            // An automatic index has no text of its own: the table's text makes it again.
            if (!index->DDL().trimmed().isEmpty())
                split.Stored << name;
        } else if (IndexNeedsStoredText(Source, schema, index->IndexName())) {
            split.Stored << name;
        } else {
            split.Defined << name;
        }
    }
    return split;
}

QStringList StoredIndexSQL(const TTableRec& Rec, const QStringList& Stored, const QString& Schema,
                           const QString& DestTable, bool RenameIndexes) {
    QStringList statements;
    QSet<QString> names;
    const TBaseTableInfo* table = Rec.TableInfo;
    const QString sourceTable = RawObjectName(table->TableName());
    // In the source's index order, as the definitions add theirs.
    for (int i = 0; i < table->IndexCount(); ++i) {
        const TBaseIndexInfo* index = table->Indexes(i);
        bool named = false;
        for (const QString& entry : Stored)
            named = named || entry.compare(index->IndexName(), Qt::CaseInsensitive) == 0;
        if (!named || index->DDL().trimmed().isEmpty())
            continue;
        QString name = index->IndexName();
        if (RenameIndexes)
            name = sourceTable + QLatin1Char('_') + name;
        if (names.contains(name.toLower()))
            continue;
        names.insert(name.toLower());
        statements << StoredCreateSQL(index->DDL().trimmed(), Schema, name, DestTable);
    }
    return statements;
}
