#include "exchange/UScriptToSQLite.h"

#include "platform/db/Exceptions.h"
#include "quenta/core/QNDatabase.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"

#include <QFile>

#include <cstring>

// --- reading characters ---

qsizetype TStringBuffer::ReadBuffer(QString& Buffer) {
    const qsizetype capacity = Buffer.size();
    QChar* out = Buffer.data();
    qsizetype placed = 0;
    while (placed < capacity) {
        const QStringView run = Peek();
        if (!run.isEmpty()) {
            const qsizetype n = std::min(run.size(), capacity - placed);
            std::memcpy(static_cast<void*>(out + placed), run.data(), size_t(n) * sizeof(QChar));
            Skip(n);
            placed += n;
            continue;
        }
        QChar c;
        if (!GetChar(c))
            break;
        out[placed++] = c;
    }
    return placed;
}

// --- statement ends ---

namespace {

// The token classes and states of the shell's test for a complete statement.
enum TToken { tkSemi, tkWS, tkOther, tkExplain, tkCreate, tkTemp, tkTrigger, tkEnd };

// State 1 (start) after a ";" means a statement ended there; states 5-7 are inside a
// CREATE TRIGGER, whose body ends only at "END;".
constexpr unsigned char Transitions[8][8] = {
    /*             SEMI WS OTHER EXPLAIN CREATE TEMP TRIGGER END */
    /* 0 INVALID */ {1, 0, 2, 3, 4, 2, 2, 2},
    /* 1 START   */ {1, 1, 2, 3, 4, 2, 2, 2},
    /* 2 NORMAL  */ {1, 2, 2, 2, 2, 2, 2, 2},
    /* 3 EXPLAIN */ {1, 3, 3, 2, 4, 2, 2, 2},
    /* 4 CREATE  */ {1, 4, 2, 2, 2, 4, 5, 2},
    /* 5 TRIGGER */ {6, 5, 5, 5, 5, 5, 5, 5},
    /* 6 SEMI    */ {6, 6, 5, 5, 5, 5, 5, 7},
    /* 7 END     */ {1, 7, 5, 5, 5, 5, 5, 5},
};

bool IsIdChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_' || c == u'$' || c >= 0x80;
}

TToken KeywordToken(QStringView word) {
    switch (word.size()) {
    case 3:
        if (word.compare(u"end", Qt::CaseInsensitive) == 0)
            return tkEnd;
        break;
    case 4:
        if (word.compare(u"temp", Qt::CaseInsensitive) == 0)
            return tkTemp;
        break;
    case 6:
        if (word.compare(u"create", Qt::CaseInsensitive) == 0)
            return tkCreate;
        break;
    case 7:
        if (word.compare(u"trigger", Qt::CaseInsensitive) == 0)
            return tkTrigger;
        if (word.compare(u"explain", Qt::CaseInsensitive) == 0)
            return tkExplain;
        break;
    case 9:
        if (word.compare(u"temporary", Qt::CaseInsensitive) == 0)
            return tkTemp;
        break;
    default:
        break;
    }
    return tkOther;
}

} // namespace

qsizetype SplitScript(QStringView Text, qint64& Line, std::vector<TScriptStatement>& Statements,
                      bool& HasStatement, qint64* RestLine) {
    const char16_t* s = Text.utf16();
    const qsizetype n = Text.size();
    qsizetype i = 0;
    qsizetype done = 0;     // just after the last complete statement
    qint64 doneLine = Line; // the line there
    qint64 line = Line;
    int state = 0;
    bool content = false; // a token other than blanks and ";" since the last statement
    qsizetype firstToken = -1;
    qint64 firstLine = line;
    bool unfinished = false;

    auto noteToken = [&](qsizetype at) {
        if (firstToken < 0) {
            firstToken = at;
            firstLine = line;
        }
        content = true;
    };

    while (i < n && !unfinished) {
        const char16_t c = s[i];
        TToken token;
        switch (c) {
        case u';':
            token = tkSemi;
            ++i;
            break;
        case u' ':
        case u'\t':
        case u'\r':
        case u'\f':
            token = tkWS;
            ++i;
            break;
        case u'\n':
            token = tkWS;
            ++line;
            ++i;
            break;
        case u'/':
            if (i + 1 < n && s[i + 1] == u'*') {
                qsizetype j = i + 2;
                while (j + 1 < n && !(s[j] == u'*' && s[j + 1] == u'/')) {
                    if (s[j] == u'\n')
                        ++line;
                    ++j;
                }
                if (j + 1 >= n) {
                    unfinished = true;
                    continue;
                }
                i = j + 2;
                token = tkWS;
            } else if (i + 1 >= n) {
                unfinished = true; // "/" may start a comment in the next chunk
                continue;
            } else {
                token = tkOther;
                noteToken(i);
                ++i;
            }
            break;
        case u'-':
            if (i + 1 < n && s[i + 1] == u'-') {
                qsizetype j = i + 2;
                while (j < n && s[j] != u'\n')
                    ++j;
                if (j >= n) {
                    unfinished = true;
                    continue;
                }
                i = j; // the line break is read as a blank of its own
                token = tkWS;
            } else if (i + 1 >= n) {
                unfinished = true;
                continue;
            } else {
                token = tkOther;
                noteToken(i);
                ++i;
            }
            break;
        case u'[':
        case u'`':
        case u'"':
        case u'\'': {
            const char16_t close = c == u'[' ? u']' : c;
            qsizetype j = i + 1;
            qint64 lines = 0;
            while (j < n && s[j] != close) {
                if (s[j] == u'\n')
                    ++lines;
                ++j;
            }
            noteToken(i);
            if (j >= n) {
                unfinished = true;
                continue;
            }
            line += lines;
            i = j + 1;
            token = tkOther;
            break;
        }
        default:
            noteToken(i);
            if (IsIdChar(c)) {
                qsizetype j = i + 1;
                while (j < n && IsIdChar(s[j]))
                    ++j;
                if (j >= n) {
                    // The word may go on in the next chunk.
                    unfinished = true;
                    continue;
                }
                token = KeywordToken(Text.mid(i, j - i));
                i = j;
            } else {
                token = tkOther;
                ++i;
            }
            break;
        }
        state = Transitions[state][token];
        if (token == tkSemi && state == 1) {
            if (content)
                Statements.push_back({done, i - done, firstLine});
            done = i;
            doneLine = line;
            content = false;
            firstToken = -1;
            state = 0;
        }
    }
    HasStatement = content || (unfinished && firstToken >= 0);
    if (unfinished && !HasStatement) {
        // An unfinished quote or word counts as text; an unfinished comment does not.
        const char16_t c = s[i];
        HasStatement = c != u'/' && c != u'-';
    }
    if (RestLine)
        *RestLine = firstToken >= 0 ? firstLine : line;
    Line = doneLine;
    return done;
}

// --- the reader ---

namespace {

// Shows the hourglass while the script runs.
class THourglass {
public:
    THourglass() {
        if (ScreenCursorHook.GetCursor)
            FSaved = ScreenCursorHook.GetCursor();
        if (ScreenCursorHook.SetCursor)
            ScreenCursorHook.SetCursor(crHourGlass);
    }
    ~THourglass() {
        if (ScreenCursorHook.SetCursor)
            ScreenCursorHook.SetCursor(FSaved);
    }
    THourglass(const THourglass&) = delete;
    THourglass& operator=(const THourglass&) = delete;

private:
    TCursor FSaved = crDefault;
};

QString MessageOf(const std::exception& e) {
    const auto* own = dynamic_cast<const Exception*>(&e);
    return own ? own->message() : QString::fromUtf8(e.what());
}

} // namespace

void TScriptToSQLite::Clear() {
    FileName.clear();
    DestDatabase = nullptr;
}

TTextEncoding TScriptToSQLite::ScriptEncoding() const {
    return Encoding ? *Encoding : TTextEncoding::Locale();
}

void TScriptToSQLite::Execute() {
    try {
        ScriptToSQLite();
        DoOnTransferComplete();
    } catch (const std::exception& e) {
        DoOnTransferError(MessageOf(e));
    }
}

// The one place where a statement of the script reaches the destination: the connection's
// own entry, so that the SQL log, savepoint bookkeeping and read-lock release see every one.
void TScriptToSQLite::ExecuteStatement(const QString& SQL, qint64 Line) {
    try {
        DestDatabase->ExecuteStatement(SQL);
    } catch (const std::exception& e) {
        throw Exception(QStringLiteral("Line %1: %2").arg(Line).arg(MessageOf(e)));
    }
}

void TScriptToSQLite::CheckDecoded(TStringBuffer& Buffer) {
    qint64 offset = 0;
    if (Buffer.TakeDecodeError(offset))
        throw Exception(QStringLiteral("The script is not %1 text: bad bytes at offset %2.")
                            .arg(QString::fromLatin1(Buffer.EncodingName()))
                            .arg(offset));
}

void TScriptToSQLite::ScriptToSQLite(qint64 SmallScriptLimit, qsizetype ChunkSize) {
    if (!DestDatabase)
        throw Exception(QStringLiteral("No destination database for the script."));
    FAborted = false;
    THourglass hourglass;
    DoLog(QStringLiteral("Executing script: ") + FileName);
    {
        QFile file(FileName);
        if (!file.open(QIODevice::ReadOnly))
            throw Exception(
                QStringLiteral("Cannot open the file %1: %2").arg(FileName, file.errorString()));
        FFileSize = file.size();
    }
    // What the script may leave behind when it stops half-way: its own transaction and
    // foreign keys switched off.
    const bool hadTransaction = DestDatabase->GetInTransaction();
    const QString foreignKeys = DestDatabase->GetStringValue(QStringLiteral("pragma foreign_keys"));
    std::exception_ptr failure;
    try {
        if (FFileSize < SmallScriptLimit)
            SmallScriptToSQLite();
        else
            LargeScriptToSQLite(ChunkSize);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure && !FAborted)
        return;
    try {
        if (!hadTransaction && DestDatabase->GetInTransaction())
            DestDatabase->Execute(QStringLiteral("rollback"));
        if (DestDatabase->GetStringValue(QStringLiteral("pragma foreign_keys")) != foreignKeys)
            DestDatabase->Execute(
                QStringLiteral("pragma foreign_keys = ") +
                (foreignKeys == QLatin1String("1") ? QStringLiteral("on") : QStringLiteral("off")));
    } catch (...) {
        // The first failure is the one to report.
    }
    if (failure)
        std::rethrow_exception(failure);
}

void TScriptToSQLite::SmallScriptToSQLite() {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(
            QStringLiteral("Cannot open the file %1: %2").arg(FileName, file.errorString()));
    TStringBuffer buffer(&file, ScriptEncoding());
    QString text(qsizetype(FFileSize) + 1, Qt::Uninitialized);
    text.resize(buffer.ReadBuffer(text));
    CheckDecoded(buffer);
    std::vector<TScriptStatement> statements;
    qint64 line = 1;
    bool rest = false;
    qint64 restLine = 1;
    const qsizetype done = SplitScript(text, line, statements, rest, &restLine);
    if (rest)
        statements.push_back({done, text.size() - done, restLine});
    const int count = int(statements.size());
    for (int i = 0; i < count; ++i) {
        const TScriptStatement& statement = statements[size_t(i)];
        ExecuteStatement(text.mid(statement.Start, statement.Length), statement.Line);
        DoProgress(i + 1, count);
        if (DoCheckAbort()) {
            FAborted = true;
            return;
        }
    }
}

void TScriptToSQLite::LargeScriptToSQLite(qsizetype ChunkSize) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(
            QStringLiteral("Cannot open the file %1: %2").arg(FileName, file.errorString()));
    TStringBuffer buffer(&file, ScriptEncoding());
    QString chunk(std::max<qsizetype>(ChunkSize, 1), Qt::Uninitialized);
    QString carried;
    qint64 line = 1;
    std::vector<TScriptStatement> statements;
    for (;;) {
        const qsizetype read = buffer.ReadBuffer(chunk);
        CheckDecoded(buffer);
        if (read > 0) {
            carried.append(QStringView(chunk).left(read));
            statements.clear();
            bool rest = false;
            const qsizetype done = SplitScript(carried, line, statements, rest);
            for (const TScriptStatement& statement : statements)
                ExecuteStatement(carried.mid(statement.Start, statement.Length), statement.Line);
            carried.remove(0, done);
        } else {
            statements.clear();
            bool rest = false;
            qint64 endLine = line;
            qint64 restLine = line;
            SplitScript(carried, endLine, statements, rest, &restLine);
            if (rest)
                ExecuteStatement(carried, restLine);
        }
        if (FFileSize > 0)
            DoProgress(int((file.pos() + 1) * 1000 / FFileSize), 1000);
        if (DoCheckAbort()) {
            FAborted = true;
            return;
        }
        if (read == 0)
            return;
    }
}
