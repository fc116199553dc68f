#pragma once

// Runs an SQL script file against an open SQLite database, statement by statement. Small
// files are read at once; large ones in chunks, keeping only the unfinished statement
// between chunks. Statements end where the sqlite3 shell ends them: at a ";" outside
// quotes and comments, and inside CREATE TRIGGER only at the ";" after END.

#include "exchange/UDataTransfer.h"
#include "exchange/UTextBuffers.h"

#include <optional>
#include <vector>

class TStringBuffer : public TBuffer {
public:
    using TBuffer::TBuffer;
    // Fills Buffer, up to its current length, with the next characters; the number placed.
    qsizetype ReadBuffer(QString& Buffer);
};

// One complete statement of a text: where it starts, its length (the ";" included) and the
// line of its first character that is not blank or comment.
struct TScriptStatement {
    qsizetype Start = 0;
    qsizetype Length = 0;
    qint64 Line = 0;
};

// Appends the complete statements of Text. Answers the offset just after the last one;
// Line is the line number of Text's first character on entry and of that offset on return.
// HasStatement tells whether the rest after the offset holds anything but blanks and comments;
// RestLine, when given, receives the line where that rest's statement starts.
qsizetype SplitScript(QStringView Text, qint64& Line, std::vector<TScriptStatement>& Statements,
                      bool& HasStatement, qint64* RestLine = nullptr);

class TScriptToSQLite : public TDataTransfer {
public:
    static constexpr qint64 DefaultSmallScriptLimit = 10485760;
    static constexpr qsizetype DefaultChunkSize = 0x40000;

    void Clear() override;
    // Runs the script; errors go to OnTransferError only. A failure or an abort rolls back a
    // transaction the script opened and restores the foreign_keys setting.
    void Execute() override;
    void ScriptToSQLite(qint64 SmallScriptLimit = DefaultSmallScriptLimit,
                        qsizetype ChunkSize = DefaultChunkSize);

    QString FileName;
    TQNSQLiteDatabase* DestDatabase = nullptr; // borrowed
    // None: the locale's character set.
    std::optional<TTextEncoding> Encoding;

protected:
    void SmallScriptToSQLite();
    void LargeScriptToSQLite(qsizetype ChunkSize);

private:
    TTextEncoding ScriptEncoding() const;
    // Runs one statement of the script on the destination.
    void ExecuteStatement(const QString& SQL, qint64 Line);
    void CheckDecoded(TStringBuffer& Buffer);

    bool FAborted = false;
    qint64 FFileSize = 0;
};
