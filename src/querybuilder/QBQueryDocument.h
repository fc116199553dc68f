#pragma once

// The query the builder edits: the model with its providers, the SQL going in (read, then
// checked by the guard) and out (written), the layout text, and every edit the diagram and the
// column grid make. Each edit writes the statement anew at once (SQLUpdated).

#include "querybuilder/QBProviders.h"
#include "querybuilder/QBQuery.h"

#include <QHash>
#include <QObject>
#include <QPointer>

class TQBQueryDocument : public QObject {
    Q_OBJECT

public:
    explicit TQBQueryDocument(QObject* Owner = nullptr);

    TQBMetadataProvider* MetadataProvider() const { return FMetadataProvider; }
    void SetMetadataProvider(TQBMetadataProvider* Value);
    TSQLiteSyntaxProvider* SyntaxProvider() const { return FSyntaxProvider; }
    void SetSyntaxProvider(TSQLiteSyntaxProvider* Value);
    // The syntax provider's pair; standard double quotes without one.
    QString QuotePair() const;

    const TQBQuery& Query() const { return FQuery; }
    TQBQuery& Query() { return FQuery; }

    // The statement as the builder writes it.
    QString SQL() const;
    // Reads a statement (with or without a layout comment). With a connected metadata
    // provider the statement is taken only when the guard finds the written one the same.
    // Throws EQBUnsupported (or the engine's message) and leaves the model as it was.
    void SetSQL(const QString& Text);
    // The statement with the box positions.
    QString Layout() const;
    // Reads a layout text without the guard: a table that is gone stays as a box marked missing.
    void SetLayout(const QString& Text);
    // An empty query; SQLUpdated is not emitted.
    void Clear();
    // Lays every box out afresh, model unchanged.
    void Rearrange();
    // Forgets the columns read so far (the metadata was refreshed).
    void ForgetColumns();

    // --- what the views show ---
    // The query a part belongs to (the root query or a derived table's).
    TQBQuery* QueryOf(const TQBPart* Part);
    QStringList ColumnsOf(const TQBSource& Source);
    // A table or view the metadata provider does not know (any more).
    bool IsMissing(const TQBSource& Source);
    // The source of Part an item's column reference names, -1 when none or unclear.
    int ResolveColumn(const TQBPart& Part, const TQBColumnRef& Ref);
    bool IsColumnChecked(const TQBPart& Part, int Source, const QString& Column);
    // A link of the diagram: the ON term Term of source Target, between two boxes' columns.
    struct TLink {
        int Target = 0;
        int Term = 0;
        int LeftSource = -1;
        QString LeftColumn;
        int RightSource = -1;
        QString RightColumn;
    };
    std::vector<TLink> Links(const TQBPart& Part);

    // --- diagram edits ---
    int AddSource(TQBPart* Part, const TObjectName& Name, std::optional<QPointF> Position = {});
    int AddDerivedTable(TQBPart* Part, std::optional<QPointF> Position = {});
    void RemoveSource(TQBPart* Part, int Index);
    void MoveSource(TQBPart* Part, int Index, const QPointF& Position);
    // Column onto column: the later source joins with INNER JOIN (a comma or CROSS JOIN
    // becomes one) and gets the term "a.x = b.y".
    void AddLink(TQBPart* Part, int FromSource, const QString& FromColumn, int ToSource,
                 const QString& ToColumn);
    void SetJoinType(TQBPart* Part, int Source, TQBJoinType Type);
    void RemoveLink(TQBPart* Part, int Source, int Term);
    void SetColumnChecked(TQBPart* Part, int Source, const QString& Column, bool Checked);
    void AddUnionPart(TQBQuery* Query, TQBCompoundOperator Operator);

    // --- column grid edits (throw EQBUnsupported for text that is not one expression) ---
    void AddItem(TQBPart* Part, const QString& Expression);
    void RemoveItem(TQBPart* Part, int ItemId);
    void MoveItem(TQBPart* Part, int From, int To);
    void SetItemExpression(TQBPart* Part, int ItemId, const QString& Expression);
    void SetItemAlias(TQBPart* Part, int ItemId, const QString& Alias);
    void SetItemOutput(TQBPart* Part, int ItemId, bool Output);
    // Sorting exists for the items of a query's first part only; Order is 1-based, 0 for none.
    TQBSortDirection ItemSort(const TQBPart* Part, int ItemId, int* Order = nullptr);
    void SetItemSort(TQBPart* Part, int ItemId, TQBSortDirection Direction);
    void SetItemSortOrder(TQBPart* Part, int ItemId, int Order);
    bool ItemGrouped(const TQBPart& Part, int ItemId) const;
    void SetItemGrouped(TQBPart* Part, int ItemId, bool Grouped);
    // The criteria of an item: the rest of the first WHERE or HAVING term that starts with its
    // expression. Set, they go to HAVING for an item of a grouped part that is not grouped
    // itself, else to WHERE.
    QString ItemCriteria(const TQBPart& Part, int ItemId) const;
    void SetItemCriteria(TQBPart* Part, int ItemId, const QString& Criteria);

Q_SIGNALS:
    // The whole model was replaced (SQL or layout set, Clear).
    void ModelReset();
    // An edit changed the model's structure (views rebuild what they show).
    void Edited();
    // The statement was written anew: after an edit and after SQL was set, never on Clear.
    void SQLUpdated();

private:
    // Adds a source at the end of the part's FROM (laid out when it has no position).
    int PlaceSource(TQBPart* Part, TQBSource Source, std::optional<QPointF> Position);
    void Read(const QString& Text, bool Guarded);
    void Changed(bool Structure);
    QString ColumnText(const TQBSource& Source, const QString& Column) const;
    int OrderTermOf(const TQBQuery& Query, const TQBPart& Part, int ItemId) const;
    void RemoveItemTerms(TQBPart* Part, int ItemId);
    static void AutoLayout(TQBQuery& Query, bool All);

    QPointer<TQBMetadataProvider> FMetadataProvider;
    QPointer<TSQLiteSyntaxProvider> FSyntaxProvider;
    TQBQuery FQuery;
    QHash<QString, QStringList> FColumns; // by source key, while the metadata stays
};
