// Tokenising and analysing a long generated SQL script, next to the engine preparing the same
// statements.
//
//   bench_sql_analyser generate FILE MEGABYTES   writes the script (UTF-8)
//   bench_sql_analyser ours FILE                 splits the script's UTF-8 bytes into statement
//                                                ranges and analyses each statement, as a batch
//                                                run reads them
//   bench_sql_analyser baseline FILE             the engine prepares every statement in turn
//   bench_sql_analyser report FILE               tokens per second of each stage, and of the
//                                                first half against the whole (linearity)

#include "quenta/sql/QNSQLiteParser.h"

#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int SchemaTables = 10;

// A mix of the statements a script holds: DDL, DML, joins, subqueries, comments, literals
// and quoted names. The first SchemaTables statements create the tables the rest use.
void Generate(const char* fileName, long megabytes) {
    FILE* out = std::fopen(fileName, "wb");
    if (!out) {
        std::perror(fileName);
        std::exit(1);
    }
    for (int t = 0; t < SchemaTables; ++t)
        std::fprintf(out,
                     "CREATE TABLE t%d (id INTEGER PRIMARY KEY AUTOINCREMENT, a INTEGER NOT NULL "
                     "DEFAULT 0, b TEXT, c REAL, [full name] TEXT COLLATE NOCASE, p INTEGER "
                     "REFERENCES t0 (id) ON DELETE CASCADE, UNIQUE (a, b));\n",
                     t);
    const long limit = megabytes * 1024 * 1024;
    unsigned n = 0;
    while (std::ftell(out) < limit) {
        const unsigned t = n % SchemaTables, u = (n / 7) % SchemaTables;
        switch (n % 8) {
        case 0:
            std::fprintf(out,
                         "-- batch %u\nINSERT INTO t%u (a, b, c, [full name]) VALUES (%u, "
                         "'it''s %u', %u.5, 'x');\n",
                         n, t, n, n, n % 1000);
            break;
        case 1:
            std::fprintf(out,
                         "SELECT a, b, count(*) AS n FROM t%u WHERE a > %u AND b LIKE 'x%%' "
                         "GROUP BY a, b ORDER BY a DESC LIMIT 10;\n",
                         t, n);
            break;
        case 2:
            std::fprintf(out, "UPDATE t%u SET b = 'y', c = c + 1 WHERE id = :id%u;\n", t, n % 10);
            break;
        case 3:
            std::fprintf(out, "DELETE FROM t%u WHERE id IN (SELECT id FROM t%u WHERE a < %u);\n", t,
                         u, n);
            break;
        case 4:
            std::fprintf(out,
                         "SELECT x.a, y.\"b\", x.c * 2 FROM main.t%u AS x JOIN t%u y ON "
                         "x.id = y.p WHERE x.c BETWEEN 1 AND 2 /* range */;\n",
                         t, u);
            break;
        case 5:
            std::fprintf(out, "CREATE INDEX IF NOT EXISTS i%u ON t%u (a, b DESC);\n", n, t);
            break;
        case 6:
            std::fprintf(out,
                         "WITH c AS (SELECT id FROM t%u) INSERT INTO t%u (a) SELECT id FROM "
                         "c;\n",
                         u, t);
            break;
        default:
            std::fprintf(out, "SELECT * FROM t%u WHERE [full name] = 'n%u' OR b IS NULL;\n", t, n);
            break;
        }
        ++n;
    }
    std::fclose(out);
}

QByteArray ReadFile(const char* fileName) {
    QFile file(QString::fromLocal8Bit(fileName));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", fileName);
        std::exit(1);
    }
    return file.readAll();
}

// The statements of a script, cut after each ";" token.
std::vector<QString> Split(const QString& text, long long& tokens) {
    TTokenizer tokenizer;
    tokenizer.SetText(text);
    std::vector<QString> statements;
    int first = 0;
    const int count = tokenizer.TokenCount();
    tokens = count;
    for (int i = 0; i < count; ++i)
        if (tokenizer.Tokens(i)->TokenType() == ttSemicolon) {
            const int start = tokenizer.Tokens(first)->StartPos() - 1;
            statements.push_back(text.mid(start, tokenizer.Tokens(i)->EndPos() - 1 - start));
            first = i + 1;
        }
    return statements;
}

// Analyses each statement; returns the number of tokens analysed.
long long Analyse(const std::vector<QString>& statements, long long& selects) {
    TSQLParser parser;
    long long tokens = 0;
    selects = 0;
    for (const QString& sql : statements) {
        parser.SetText(sql);
        tokens += parser.TokenCount();
        selects += parser.GetSQLCommand() == stSelect;
    }
    return tokens;
}

// The script's statements as ranges of its bytes, each decoded only for its analysis, as a
// batch run reads the editor's text; returns the number of tokens analysed.
long long AnalyseRanges(const QByteArray& bytes, long long& statements, long long& selects) {
    TSQLRanges ranges;
    ParseSQLRanges(QByteArrayView(bytes), ranges, false);
    TSQLParser parser;
    long long tokens = 0;
    statements = selects = 0;
    for (const auto& [start, length] : std::as_const(ranges)) {
        parser.SetText(QString::fromUtf8(QByteArrayView(bytes).sliced(start, length)));
        const int count = parser.TokenCount();
        tokens += count;
        statements += count > 0;
        selects += parser.GetSQLCommand() == stSelect;
    }
    return tokens;
}

int Ours(const char* fileName) {
    const QByteArray bytes = ReadFile(fileName);
    long long statements = 0, selects = 0;
    const long long analysed = AnalyseRanges(bytes, statements, selects);
    std::printf("%lld statements, %lld analysed, %lld SELECT\n", statements, analysed, selects);
    return 0;
}

int Baseline(const char* fileName) {
    const QByteArray text = ReadFile(fileName);
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK)
        return 1;
    const char* tail = text.constData();
    const char* end = tail + text.size();
    long long statements = 0;
    while (tail < end) {
        sqlite3_stmt* stmt = nullptr;
        // -1: the text ends with a NUL; a length would make the engine copy the rest each time.
        if (sqlite3_prepare_v2(db, tail, -1, &stmt, &tail) != SQLITE_OK) {
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
            return 1;
        }
        if (!stmt)
            break;
        if (statements < SchemaTables)
            sqlite3_step(stmt);
        sqlite3_finalize(stmt);
        ++statements;
    }
    sqlite3_close(db);
    std::printf("%lld statements prepared\n", statements);
    return 0;
}

void Rate(const char* what, long long tokens, qint64 ns) {
    std::printf("%-40s %11lld tokens %9.1f ms %7.2f Mtokens/s\n", what, tokens, ns / 1e6,
                tokens / (ns / 1e9) / 1e6);
}

int Report(const char* fileName) {
    const QString text = QString::fromUtf8(ReadFile(fileName));
    std::printf("script: %.1f MB, %lld UTF-16 units\n", text.size() * 2 / 1048576.0,
                (long long)text.size());
    QElapsedTimer timer;
    for (const qsizetype size : {text.size() / 2, text.size()}) {
        const QString part = text.left(size);
        {
            TTokenizer tokenizer;
            tokenizer.SetText(part);
            timer.start();
            const long long tokens = tokenizer.TokenCount();
            Rate(size == text.size() ? "tokenise, whole script" : "tokenise, first half", tokens,
                 timer.nsecsElapsed());
        }
        {
            TSQLParser parser;
            parser.SetText(part);
            timer.start();
            const long long tokens = parser.TokenCount();
            Rate(size == text.size() ? "analyse as one text, whole script"
                                     : "analyse as one text, first half",
                 tokens, timer.nsecsElapsed());
        }
    }
    long long tokens = 0, selects = 0;
    const std::vector<QString> statements = Split(text, tokens);
    timer.start();
    const long long analysed = Analyse(statements, selects);
    Rate("analyse statement by statement", analysed, timer.nsecsElapsed());
    std::printf("%zu statements\n", statements.size());
    const QByteArray bytes = text.toUtf8();
    long long count = 0;
    timer.start();
    const long long ranged = AnalyseRanges(bytes, count, selects);
    Rate("split into ranges, analyse each (ours)", ranged, timer.nsecsElapsed());
    std::printf("%lld statements\n", count);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "generate") == 0) {
        Generate(argv[2], std::atol(argv[3]));
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "ours") == 0)
        return Ours(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "baseline") == 0)
        return Baseline(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "report") == 0)
        return Report(argv[2]);
    std::fprintf(stderr, "usage: %s generate FILE MB | ours FILE | baseline FILE | report FILE\n",
                 argv[0]);
    return 2;
}
