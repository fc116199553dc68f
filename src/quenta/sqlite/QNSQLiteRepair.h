#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TQNSQLiteDatabase;

// Rescues what can be read from a damaged database: a new database with the same encoding,
// page size and auto-vacuum mode gets every stored CREATE statement and each table's rows,
// copied in chunks that shrink around read errors; rows that cannot be read are skipped.
// The result goes to a new file or replaces the source in place. Every step is reported as a
// line of text.
class TSQLiteRepair {
public:
    using TLogEvent = std::function<void(const QString& Text)>;
    using TNotifyEvent = std::function<void(TSQLiteRepair* Sender)>;

    // The log.
    TLogEvent Callback;
    // Copy each row with its row id.
    bool PreserveRowID = false;
    // Around an in-place replacement the caller closes and reopens its own connection to the
    // source; once the close has fired, the open fires exactly once.
    TNotifyEvent OnCloseDatabase;
    TNotifyEvent OnOpenDatabase;
    // Called between chunks of rows and between objects, so that a caller on the window's
    // thread can repaint its log while the copy runs.
    TNotifyEvent OnProgress;

    // Repairs SourceFileName into DestFileName, or in place (DestFileName is then unused).
    // The copy is made under a temporary name beside its target and takes the target's name
    // only when complete: an existing DestFileName is replaced through a ".bak" name, and
    // survives any failure before that. In place, the source is kept beside under a free
    // ".bak" name, never deleted. Failures to open the source or to create the copy pass to
    // the caller (the partial copy removed); failures of the renames are logged. The run ends
    // with "Repair successful!" only when every row of every object came through; otherwise
    // with a summary of what was not carried over.
    void SQLiteRepair(const QString& SourceFileName, const QString& DestFileName, bool InPlace,
                      const QString& EncryptionKey);

    // FileName + Suffix, or with "_1", "_2", ... appended, the first name not in use.
    static QString PickFileName(const QString& FileName, const QString& Suffix);
    // Whether any process (this one included) holds the file open.
    static bool FileInUse(const QString& FileName);
    // Renames without ever replacing an existing file.
    static bool RenameNoReplace(const QString& From, const QString& To);

    // After a run: whether rows were lost, and whether an object could not be copied.
    bool Skipped() const { return FSkipped; }
    bool Failed() const { return FFailed; }

protected:
    void InternalRepair(const QString& SourceFileName, const QString& DestFileName,
                        const QString& EncryptionKey);
    void CopyObjects(TQNSQLiteDatabase& Source, TQNSQLiteDatabase& Dest);
    void CopyTable(TQNSQLiteDatabase& Source, TQNSQLiteDatabase& Dest, const QString& TableName);
    void Log(const QString& Text);
    void CloseDatabase();
    void OpenDatabase();

private:
    // The renames of an in-place run, after the caller's connection is closed.
    void ReplaceSource(const QString& SourceFileName, const QString& DestFileName,
                       const QString& BakFileName);
    // The copy of a run into a new file takes the destination's name.
    void PublishCopy(const QString& TempFileName, const QString& DestFileName);
    // The last lines of a run: "Repair successful!", or what was not carried over.
    void LogOutcome();
    // After a table's copy: what it could not carry over, checked against the count of rows
    // its b-trees hold, logged and kept for the outcome.
    void RecordLoss(TQNSQLiteDatabase& Source, const QString& TableName, qint64 Copied,
                    qint64 Skipped, bool Unreadable);

    // What a table could not carry over.
    struct TTableLoss {
        QString Table;
        // Rows known not to have been copied.
        qint64 Lost = 0;
        // The rows the table's b-trees hold, where a count of them could be read.
        qint64 Stored = -1;
        // Pages that could not be read held rows whose number is not known.
        bool Unknown = false;
    };

    bool FSkipped = false;
    bool FFailed = false;
    std::vector<TTableLoss> FLosses;
    // Objects that could not be copied, each with the reason.
    QStringList FFailures;
    QString FCreatingName;
};
