// Splitting a long generated script into statements as F5 splits a script (ParseSQLRanges over
// the file's UTF-8 bytes), next to a splitter built on sqlite3_complete the way the sqlite3
// shell cuts its input (line by line, asking whether the collected text is a complete statement
// whenever a line holds a semicolon). Both sides keep each statement as its range of the file.
//
//   bench_sql_split generate FILE MEGABYTES   writes the script (UTF-8)
//   bench_sql_split ours FILE                 ParseSQLRanges over the whole script
//   bench_sql_split baseline FILE             the sqlite3_complete splitter
//   bench_sql_split check FILE                both, whether they found as many statements, and
//                                             whether ParseSQL over the decoded text found the
//                                             same statements as the byte ranges hold
//   bench_sql_split report FILE               time of each stage of ours, and of the first half
//                                             of the script against the whole (linearity)

#include "quenta/sql/QNSQLiteParser.h"

#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Statements of every shape a script holds: DDL, DML, comments holding semicolons, quoted
// semicolons in literals and names, and triggers whose bodies hold several statements and
// CASE ... END expressions.
void Generate(const char* fileName, long megabytes) {
    FILE* out = std::fopen(fileName, "wb");
    if (!out) {
        std::perror(fileName);
        std::exit(1);
    }
    std::fprintf(out, "-- generated script; statements end with ';'\n"
                      "CREATE TABLE t (id INTEGER PRIMARY KEY, a INTEGER, b TEXT, [c;d] TEXT);\n"
                      "CREATE TABLE log (msg TEXT);\n");
    const long limit = megabytes * 1024 * 1024;
    unsigned n = 0;
    while (std::ftell(out) < limit) {
        switch (n % 8) {
        case 0:
            std::fprintf(out, "INSERT INTO t (a, b, [c;d]) VALUES (%u, 'x;y %u', 'it''s;');\n", n,
                         n);
            break;
        case 1:
            std::fprintf(out,
                         "/* batch %u; not a statement */\nUPDATE t SET b = \"b\" || ';' "
                         "WHERE a = %u; -- trailing; comment\n",
                         n, n);
            break;
        case 2:
            std::fprintf(out,
                         "CREATE TRIGGER tr%u AFTER INSERT ON t FOR EACH ROW BEGIN\n"
                         "  INSERT INTO log VALUES (CASE WHEN new.a > %u THEN 'big;' ELSE\n"
                         "    CASE new.b WHEN 'x' THEN 'x;' END END);\n"
                         "  UPDATE t SET b = 'seen' WHERE id = new.id;\n"
                         "END;\n",
                         n, n % 100);
            break;
        case 3:
            std::fprintf(out,
                         "SELECT a, b, count(*) FROM t WHERE b LIKE '%%;%%' GROUP BY a, b ORDER "
                         "BY a DESC LIMIT 10;\n");
            break;
        case 4:
            std::fprintf(out,
                         "CREATE TEMP TRIGGER tt%u BEFORE DELETE ON t BEGIN SELECT "
                         "RAISE(ABORT, 'no; delete'); END;\n",
                         n);
            break;
        case 5:
            std::fprintf(out, "DELETE FROM t WHERE id IN (SELECT id FROM t WHERE a < %u);\n", n);
            break;
        case 6:
            std::fprintf(out, "DROP TRIGGER IF EXISTS tr%u;\n", n - 4);
            break;
        default:
            std::fprintf(out, "SELECT CASE WHEN a > 1 THEN 'a;' ELSE 'b' END AS c FROM t;\n");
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

TSQLRanges Ours(const QByteArray& text) {
    TSQLRanges ranges;
    ParseSQLRanges(QByteArrayView(text), ranges, false);
    return ranges;
}

bool Blank(const char* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (!std::strchr(" \t\r\n", s[i]))
            return false;
    return true;
}

// The shell's loop: collect lines; when a line holds a ';' and the collected text is complete,
// it is one statement: its range of the file is kept, as ours keeps its ranges.
std::vector<std::pair<qsizetype, qsizetype>> Baseline(const QByteArray& text) {
    std::vector<std::pair<qsizetype, qsizetype>> statements;
    std::string buffer; // the engine's check reads a NUL-terminated text
    qsizetype bufferStart = 0;
    const char* begin = text.constData();
    const char* p = begin;
    const char* end = p + text.size();
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
        const char* next = nl ? nl + 1 : end;
        if (buffer.empty() && Blank(p, std::size_t(next - p))) {
            p = next;
            continue;
        }
        if (buffer.empty())
            bufferStart = p - begin;
        buffer.append(p, next);
        if (std::memchr(p, ';', std::size_t(next - p)) && sqlite3_complete(buffer.c_str())) {
            statements.emplace_back(bufferStart, qsizetype(buffer.size()));
            buffer.clear();
        }
        p = next;
    }
    if (!buffer.empty())
        statements.emplace_back(bufferStart, qsizetype(buffer.size()));
    return statements;
}

int Report(const char* fileName) {
    QElapsedTimer timer;
    timer.start();
    const QByteArray bytes = ReadFile(fileName);
    std::printf("read        %8.1f ms\n", timer.nsecsElapsed() / 1e6);
    for (const qsizetype size : {bytes.size() / 2, bytes.size()}) {
        TSQLRanges ranges;
        timer.start();
        ParseSQLRanges(QByteArrayView(bytes).first(size), ranges, false);
        std::printf("ParseSQLRanges (UTF-8) %8.1f ms  %lld items (%s)\n",
                    timer.nsecsElapsed() / 1e6, static_cast<long long>(ranges.size()),
                    size == bytes.size() ? "whole script" : "first half");
    }
    // For reference: the same over the decoded text, into a list of copies.
    timer.start();
    const QString text = QString::fromUtf8(bytes);
    std::printf("from UTF-8             %8.1f ms\n", timer.nsecsElapsed() / 1e6);
    QStringList list;
    timer.start();
    ParseSQL(text, list, false);
    std::printf("ParseSQL (UTF-16)      %8.1f ms  %lld items\n", timer.nsecsElapsed() / 1e6,
                static_cast<long long>(list.size()));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "generate") == 0) {
        Generate(argv[2], std::atol(argv[3]));
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "ours") == 0) {
        std::printf("%lld items\n", static_cast<long long>(Ours(ReadFile(argv[2])).size()));
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "baseline") == 0) {
        std::printf("%zu statements\n", Baseline(ReadFile(argv[2])).size());
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "report") == 0)
        return Report(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "check") == 0) {
        const QByteArray bytes = ReadFile(argv[2]);
        const TSQLRanges ranges = Ours(bytes);
        long long ours = 0;
        for (const auto& [start, length] : ranges)
            ours += !QByteArrayView(bytes).sliced(start, length).trimmed().isEmpty();
        const std::size_t baseline = Baseline(bytes).size();
        QStringList list;
        ParseSQL(QString::fromUtf8(bytes), list, false);
        bool same = list.size() == ranges.size();
        for (qsizetype i = 0; same && i < list.size(); ++i)
            same = list[i] == QString::fromUtf8(
                                  QByteArrayView(bytes).sliced(ranges[i].first, ranges[i].second));
        std::printf("ParseSQLRanges: %lld statements, sqlite3_complete: %zu statements, "
                    "ParseSQL over the decoded text: %s\n",
                    ours, baseline, same ? "the same statements" : "DIFFERENT statements");
        return ours == static_cast<long long>(baseline) && same ? 0 : 1;
    }
    std::fprintf(
        stderr,
        "usage: %s generate FILE MB | ours FILE | baseline FILE | check FILE | report FILE\n",
        argv[0]);
    return 2;
}
