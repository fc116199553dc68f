// Feeds arbitrary text through the tokenizer, the analyser, both script splitters and every
// extractor, and checks what must hold for any text.
// Short run: bash tests/fuzz/sqlparser/run.sh [SECONDS]
#include "platform/db/Exceptions.h"
#include "quenta/sql/QNSQLiteParser.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

void Tokens(const QString& text) {
    TTokenizer tokenizer;
    tokenizer.SetText(text);
    int end = 1;
    for (int i = 0; i < tokenizer.TokenCount(); ++i) {
        const TToken* token = tokenizer.Tokens(i);
        Check(token->StartPos() >= end && token->Size() > 0 && token->EndPos() <= text.size() + 1);
        Check(token->Value() == text.mid(token->StartPos() - 1, token->Size()));
        end = token->EndPos();
    }
}

void Split(const QString& text) {
    QStringList list;
    // No CREATE TRIGGER in the text: the character scan, whose items rebuild the text.
    if (!(text.contains(u"TRIGGER", Qt::CaseInsensitive) &&
          text.contains(u"CREATE", Qt::CaseInsensitive))) {
        ParseSQL(text, list, false);
        Check(list.join(QString()) == text);
    }
    // The token-based split: items are pieces of the text, in order.
    const QString safe = QStringLiteral("/*create trigger*/") + text;
    for (bool strip : {false, true}) {
        ParseSQL(safe, list, strip);
        qsizetype from = 0;
        for (const QString& item : list) {
            Check(!item.isEmpty());
            const qsizetype at = safe.indexOf(item, from);
            Check(at >= from);
            from = at + item.size();
        }
    }
}

void Extract(const QString& text) {
    const auto parser = GetParser(text);
    const TSQLParser& p = *parser;
    (void)p.GetSQLCommand();
    QStringList names;
    p.GetAllTableNames(names);
    (void)p.GetTableName();
    QString a, b;
    p.GetFullTableName(a, b);
    (void)p.GetTableCount();
    for (int i = 0; i < p.TokenCount() && i < 8; ++i) {
        (void)p.GetIndexCollateOption(p.Tokens(i)->Value());
        (void)p.GetIndexFieldSortOrder(p.Tokens(i)->Value());
        TSQLFieldRec field;
        p.GetSQLFieldInfo(p.Tokens(i)->Value(), field);
    }
    TPrimaryKeyRec key;
    p.GetPrimaryKeyOptions(key);
    TUniqueConstraintRecs uniques;
    p.GetUniqueConstraints(uniques);
    TCheckConstraintRecs checks;
    p.GetCheckConstraints(checks);
    TForeignKeyRecs keys;
    p.GetForeignKeys(keys);
    TViewDataRec view;
    p.GetViewRec(view);
    TTriggerRec trigger;
    p.GetTriggerRec(trigger);
    TVirtualTableRec vtab;
    p.GetVirtualTableRec(vtab);
    (void)p.GetDatabaseName();
    (void)p.GetFileName();
    (void)p.ReplaceTableNameInTrigger(QStringLiteral("%s"));
    (void)p.ReplaceTriggerName(QStringLiteral("x"));
    (void)p.HasOrderBy();
    (void)p.HasSubquery();
    (void)p.SQLContains({stUnion, stGroupBy});
    try {
        TFieldInfoRecs fields;
        TTableInfoRecs tables;
        p.GetFieldInfo(fields, tables);
        for (const TFieldInfoRec& f : fields)
            Check(f.TableIndex >= -1 && f.TableIndex < tables.size());
    } catch (const EAssertionFailed&) {
        // An alias the analysis cannot place: the caller treats the result as not editable.
    }
    (void)p.FixFilterExpression({QStringLiteral("a"), QStringLiteral("[b]")});
    (void)p.GetSavepointName();
    p.GetLoadExtensionParams(a, b);
    (void)p.IsSimpleSelect();
    Check(text.startsWith(p.GetSelectClause()));
    (void)p.StripOrderBy();
    p.GetParams(names);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024)
        return 0;
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    Tokens(text);
    Split(text);
    Extract(text);
    return 0;
}
