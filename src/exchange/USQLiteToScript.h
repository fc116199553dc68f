#pragma once

// Writes chosen tables and views of an SQLite database as an SQL script: comments, pragmas,
// transaction statements, CREATE and DROP statements and one INSERT per row, in a chosen
// text encoding. Every object lands in the main database of whoever runs the script.

#include "exchange/UDataTransfer.h"
#include "platform/text/TextEncoding.h"

#include <QByteArray>

#include <optional>

class QIODevice;
class TQNSQLiteMetadata;

class TSQLiteToScript : public TDataTransfer {
public:
    // Empties the object list and forgets the source and the file name.
    void Clear() override;
    // Writes the script to FileName. The file is replaced only when the whole script was
    // written; after an abort or a failure it stays as it was. Errors go to OnTransferError
    // and are raised again.
    void Execute() override;
    // Writes the script into Stream; false after an abort (the closing lines still written).
    bool SQLiteToScript(QIODevice* Stream, bool Sorted);

    TObjRecList Objects;
    QString FileName;
    TQNSQLiteMetadata* SourceMetadata = nullptr; // borrowed
    TQNSQLiteDatabase* SourceDatabase = nullptr; // borrowed
    bool DropDestination = false;
    bool IncludeDBProperties = false;
    std::optional<TTextEncoding> Encoding;
    bool WriteEncodingPreamble = true;
    bool IncludeComments = true;

protected:
    void TableToScript(TTableRec& Rec, bool StructurePart, bool TriggerPart, bool DataPart);
    void CopyStructure(TTableRec& Rec, bool StructurePart, bool TriggerPart);
    void CopyData(TTableRec& Rec);
    void DataToScript(TTableRec& Rec);
    void ViewToScript(TViewRec& Rec, bool ViewPart, bool TriggerPart);
    void Write(const QString& S);
    void Writeln(const QString& S = QString());
    void WritePreamble();

private:
    // Raises when FileName names a database file, open or not: a script never replaces one.
    void CheckTarget() const;
    void WriteUtf8(const QByteArray& Bytes);
    void Flush();
    // The comment line, or nothing without comments.
    void Comment(const QString& Text);

    bool FAborted = false;
    QIODevice* FDest = nullptr;
    bool FUtf8 = true;
    QByteArray FPending;
};
