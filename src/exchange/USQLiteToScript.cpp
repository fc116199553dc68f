#include "exchange/USQLiteToScript.h"

#include "exchange/UStoredDefinitions.h"
#include "platform/db/Exceptions.h"
#include "quenta/core/QNBaseMetadata.h"
#include "quenta/core/QNObjectDefs.h"
#include "quenta/sql/QNSQLiteParser.h"
#include "quenta/sqlite/QNFileIdentity.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

namespace {

const QString CRLF = QStringLiteral("\r\n");
constexpr qsizetype FlushSize = 0x40000;

} // namespace

void TSQLiteToScript::Clear() {
    SourceMetadata = nullptr;
    SourceDatabase = nullptr;
    FileName.clear();
    Objects.clear();
}

void TSQLiteToScript::CheckTarget() const {
    // Checked before QSaveFile opens anything, so a refused target is never touched.
    if (GetDatabaseVersion(FileName) != 0)
        throw Exception(QStringLiteral("The file %1 is a database; a script is never written "
                                       "over a database file.")
                            .arg(FileName));
    if (!SourceDatabase || !SourceDatabase->Connected())
        return;
    // Every file the source connection has attached is compared with SameFile, so a different
    // spelling of the same path is still refused; temp and in-memory databases have empty names
    // and the query skips them.
    for (const QString& file : SourceDatabase->BoundValues(
             QStringLiteral("select file from pragma_database_list where file <> ''"), {}))
        if (SameFile(file, FileName))
            throw Exception(QStringLiteral("The file %1 is an open database; a script is never "
                                           "written over a database file.")
                                .arg(FileName));
}

void TSQLiteToScript::Execute() {
    try {
        FAborted = false;
        const bool sorted = SortObjRecs(Objects);
        if (!Encoding)
            throw Exception(QStringLiteral("Encoding not specified in export to script."));
        CheckTarget();
        // Written beside the target and moved over it only when complete: a failure or an
        // abort leaves whatever was there before.
        QSaveFile file(FileName);
        if (!file.open(QIODevice::WriteOnly))
            throw Exception(
                QStringLiteral("Cannot create the file %1: %2").arg(FileName, file.errorString()));
        SQLiteToScript(&file, sorted);
        // cancelWriting discards the temporary file, and since commit is then never called, the
        // target stays as it was. Completion is still reported after an abort.
        if (FAborted)
            file.cancelWriting();
        else if (!file.commit())
            throw Exception(
                QStringLiteral("Cannot write the file %1: %2").arg(FileName, file.errorString()));
        DoOnTransferComplete();
    } catch (const std::exception& e) {
        // Own exceptions and other std::exception types are reported to the transfer-error handler
        // before being rethrown; anything not derived from std::exception passes on unreported.
        const auto* own = dynamic_cast<const Exception*>(&e);
        DoOnTransferError(own ? own->message() : QString::fromUtf8(e.what()));
        throw;
    }
}

// --- writing text ---

void TSQLiteToScript::Flush() {
    // A file system that runs out of room takes part of a write and tells why only when the
    // rest is written again.
    qsizetype written = 0;
    while (written < FPending.size()) {
        // errno is cleared before each write so that a value left from an earlier call is not
        // mistaken for this write's cause.
        errno = 0;
        const qint64 n = FDest->write(FPending.constData() + written, FPending.size() - written);
        if (n <= 0) {
            const int error = errno;
            const auto* file = qobject_cast<QFileDevice*>(FDest);
            // A file that failed without an error of its own: the system's reason.
            const bool bare = file && file->error() == QFileDevice::NoError && error != 0;
            throw Exception(
                QStringLiteral("Cannot write the script: ") +
                (bare ? QString::fromLocal8Bit(std::strerror(error)) : FDest->errorString()));
        }
        written += qsizetype(n);
    }
    FPending.resize(0); // keeps the buffer for the next lines
}

void TSQLiteToScript::WriteUtf8(const QByteArray& Bytes) {
    if (FUtf8) {
        FPending.append(Bytes);
    } else {
        QByteArray encoded;
        // Output in another encoding re-decodes the bytes as UTF-8 and encodes them; text the
        // encoding lacks raises an exception instead of being replaced.
        if (!Encoding->Encode(QString::fromUtf8(Bytes), encoded))
            throw Exception(QStringLiteral("The text cannot be written in the encoding %1.")
                                .arg(QString::fromLatin1(Encoding->Name())));
        FPending.append(encoded);
    }
    if (FPending.size() >= FlushSize)
        Flush();
}

void TSQLiteToScript::Write(const QString& S) {
    if (FUtf8) {
        FPending.append(S.toUtf8());
    } else {
        QByteArray encoded;
        // The message quotes at most the first 200 characters of the text that failed.
        if (!Encoding->Encode(S, encoded))
            throw Exception(QStringLiteral("The text cannot be written in the encoding %1: %2")
                                .arg(QString::fromLatin1(Encoding->Name()), S.left(200)));
        FPending.append(encoded);
    }
    if (FPending.size() >= FlushSize)
        Flush();
}

void TSQLiteToScript::Writeln(const QString& S) {
    Write(S + CRLF);
}

void TSQLiteToScript::WritePreamble() {
    // The preamble bytes go in raw, unconverted, and land first because SQLiteToScript has just
    // emptied the buffer.
    FPending.append(Encoding->Preamble());
}

void TSQLiteToScript::Comment(const QString& Text) {
    if (IncludeComments)
        Writeln(QStringLiteral("/* ") + CommentSafe(Text) + QStringLiteral(" */"));
}

// --- the script ---

bool TSQLiteToScript::SQLiteToScript(QIODevice* Stream, bool Sorted) {
    Q_UNUSED(Sorted); // foreign keys are off in the script, so one pass creates every table
    if (!Encoding)
        throw Exception(QStringLiteral("Encoding not specified in export to script."));
    FDest = Stream;
    FPending.resize(0);
    // The reserve goes past FlushSize so that appends up to the flush point need no reallocation.
    FPending.reserve(FlushSize + 0x10000);
    // Only an encoding named UTF-8, in any case, takes the direct path where text bytes are
    // appended without conversion.
    FUtf8 = Encoding->Name().compare("UTF-8", Qt::CaseInsensitive) == 0;
    if (WriteEncodingPreamble)
        WritePreamble();

    const QString name = CommentSafe(QFileInfo(FileName.trimmed()).fileName());
    if (IncludeComments && !FileName.trimmed().isEmpty()) {
        const qsizetype n = name.size();
        const QString edge = QStringLiteral("/**") + QString(n, u'*') + QStringLiteral("**/");
        const QString blank = QStringLiteral("/* ") + QString(n, u' ') + QStringLiteral(" */");
        Writeln(edge);
        Writeln(blank);
        Writeln(QStringLiteral("/* ") + name + QStringLiteral(" */"));
        Writeln(blank);
        Writeln(edge);
        Writeln();
    }

    Writeln(QStringLiteral("/* Disable Foreign Keys */"));
    Writeln(QStringLiteral("pragma foreign_keys = off;"));
    if (UseTransaction) {
        if (IncludeComments)
            Writeln(QStringLiteral("/* Begin Transaction */"));
        // Immediate: the write lock is waited for at once. A deferred transaction that
        // read first (a "drop table if exists" of a table the reader lacks reads only) could
        // only be refused it later.
        Writeln(QStringLiteral("begin immediate transaction;"));
        Writeln();
    }
    if (IncludeDBProperties) {
        // SourceDatabase must be set whenever IncludeDBProperties is on.
        TSQLiteDatabaseParams* params = SourceDatabase->DatabaseParams();
        Comment(QStringLiteral("Database ") + QuoteRawIdentifier(QStringLiteral("main")));
        Writeln(QStringLiteral("pragma auto_vacuum=%1;").arg(params->AutoVacuum()));
        Writeln(QStringLiteral("pragma encoding=%1;").arg(QuotedSQLStr(params->Encoding())));
        Writeln(QStringLiteral("pragma page_size=%1;").arg(params->PageSize()));
        Writeln();
    }

    const int count = int(Objects.size());
    // The overall progress moves with the rows of the tables and with the objects of both
    // passes.
    qint64 rows = 0;
    // Shadow tables are left out of the row total, as TableToScript writes no rows for them.
    for (const auto& object : Objects) {
        const auto* table = dynamic_cast<const TTableRec*>(object.get());
        const auto* sqliteTable =
            table ? dynamic_cast<const TSQLiteTableInfo*>(table->TableInfo) : nullptr;
        if (table && table->Selected() && table->IncludeData &&
            !(sqliteTable && sqliteTable->IsShadow()))
            rows +=
                CountTableRows(*SourceDatabase, SourceObjectName(table->TableInfo->TableName()));
    }
    // Each object takes one step in each pass, selected or not, so the step total is twice the
    // object count.
    PlanProgress(rows, 2 * count);
    for (int pass = 0; pass < 2 && !FAborted; ++pass) {
        const bool structure = pass == 0;
        for (int i = 0; i < count; ++i) {
            if (DoCheckAbort()) {
                FAborted = true;
                break;
            }
            TObjRec* rec = Objects[size_t(i)].get();
            // Pass 0 writes structure and data, pass 1 only triggers. Because triggers come after
            // every table's rows, the script's inserts never fire them, and each trigger finds the
            // scripted tables and views it names already created.
            if (auto* table = dynamic_cast<TTableRec*>(rec))
                TableToScript(*table, structure, !structure, structure);
            else if (auto* view = dynamic_cast<TViewRec*>(rec))
                ViewToScript(*view, structure, !structure);
            if (FAborted)
                break;
            StepProgress();
        }
    }

    // The closing lines are written even after an abort; Execute then discards the file anyway.
    if (UseTransaction) {
        Writeln(QStringLiteral("/* Commit Transaction */"));
        Writeln(QStringLiteral("commit transaction;"));
        Writeln();
    }
    Writeln(QStringLiteral("/* Enable Foreign Keys */"));
    Writeln(QStringLiteral("pragma foreign_keys = on;"));
    // The final Flush pushes the last partial buffer; without it the tail of the script would be
    // lost.
    Flush();
    return !FAborted;
}

void TSQLiteToScript::TableToScript(TTableRec& Rec, bool StructurePart, bool TriggerPart,
                                    bool DataPart) {
    if (!Rec.Selected())
        return;
    DoLog(QString());
    DoLog(QStringLiteral("Generating script for table: ") + Rec.TableInfo->TableName());
    // A destination name already set is kept; only an empty one is derived from the source name.
    if (Rec.DestTableName.isEmpty())
        Rec.DestTableName = DestinationObjectText(Rec.TableInfo->TableName(), false);
    CopyStructure(Rec, StructurePart, TriggerPart);
    // The rows of a full-text or R*Tree index's own tables come with its virtual table's.
    const auto* sqliteTable = dynamic_cast<const TSQLiteTableInfo*>(Rec.TableInfo);
    if (DataPart && Rec.IncludeData && !(sqliteTable && sqliteTable->IsShadow())) {
        DoLog(QStringLiteral("Copying data..."));
        CopyData(Rec);
        EndTableRows();
        Writeln();
        Writeln();
    }
}

void TSQLiteToScript::CopyStructure(TTableRec& Rec, bool StructurePart, bool TriggerPart) {
    TBaseTableInfo* table = Rec.TableInfo;
    const QString dest = QuoteRawIdentifier(RawObjectName(Rec.DestTableName));
    QString text;
    // The drop is written only in the structure pass, before the create text, so running the
    // script again replaces the table.
    if (DropDestination && Rec.IncludeStructure && StructurePart) {
        DoLog(QStringLiteral("Dropping table..."));
        Comment(QStringLiteral("Drop table ") + dest);
        Writeln(QStringLiteral("drop table if exists ") + dest + QLatin1Char(';'));
        Writeln();
    }
    const auto* sqliteTable = dynamic_cast<const TSQLiteTableInfo*>(table);
    const QString destName = RawObjectName(Rec.DestTableName);
    // A virtual table is recreated from its source DDL under the destination name; in the trigger
    // pass it yields no text, and nothing is written.
    if (sqliteTable && sqliteTable->IsVirtual()) {
        if (Rec.IncludeStructure && StructurePart) {
            DoLog(QStringLiteral("Copying structure..."));
            text = StoredCreateSQL(table->DDL().trimmed(), QString(), destName);
        }
    } else if (sqliteTable && sqliteTable->IsShadow()) {
        return;
    } else {
        // What the definitions cannot rebuild goes as the source keeps it.
        const bool stored =
            TableNeedsStoredText(*SourceDatabase, SourceObjectName(table->TableName()));
        const TStoredIndexSplit indexes = SplitIndexes(*SourceDatabase, Rec, stored);
        // A copy of the record carries only the indexes the definitions can build; the others are
        // written as stored SQL after the create text.
        TTableRec defined = Rec;
        defined.Indexes = indexes.Defined;
        TQNTableDef def(Rec.DestTableName);
        TTableDefOptions options;
        const bool columns = Rec.IncludeStructure && StructurePart;
        if (columns)
            DoLog(QStringLiteral("Copying structure..."));
        // When stored, the source's own CREATE text takes the place of generated columns and
        // constraints, while the definition object still adds the defined indexes and triggers.
        options.Columns = columns && !stored;
        options.NotNullNeedsConstraints = false;
        options.Indexes = StructurePart;
        options.Constraints = Rec.IncludeConstraints && StructurePart && !stored;
        FillTableDef(defined, options, def);
        if (TriggerPart)
            for (int i = 0; i < table->TriggerCount(); ++i) {
                const TBaseTriggerInfo* trigger = table->Triggers(i);
                // Only triggers chosen in Rec.Triggers are written, matched without regard to
                // case, with their text rewritten by TriggerTextFor for the destination table
                // name.
                if (Rec.Triggers.contains(trigger->TriggerName(), Qt::CaseInsensitive))
                    def.AddTrigger(
                        trigger->TriggerName(),
                        TriggerTextFor(table->TableName(), Rec.DestTableName, trigger->DDL()));
            }
        if (columns && stored)
            text = StoredCreateSQL(table->DDL().trimmed(), QString(), destName) + CRLF;
        text += WithoutLeadingBreaks(def.GetCreateSQL(options.Columns, StructurePart, TriggerPart));
        if (StructurePart) {
            const QStringList storedIndexes =
                StoredIndexSQL(Rec, indexes.Stored, QString(), destName, false);
            if (!storedIndexes.isEmpty()) {
                // A CRLF is inserted only when the text so far does not already end a line, so
                // stored index statements never share a line with it.
                if (!text.trimmed().isEmpty() && !text.endsWith(QLatin1Char('\n')))
                    text += CRLF;
                text += storedIndexes.join(CRLF);
            }
        }
    }
    text = WithoutLeadingBreaks(text);
    // Nothing, not even the comment, is written for a part with no text, such as the trigger part
    // of a table without chosen triggers.
    if (text.trimmed().isEmpty())
        return;
    Comment(
        (TriggerPart ? QStringLiteral("Triggers for table ") : QStringLiteral("Table structure ")) +
        dest);
    Writeln(text);
    Writeln();
}

void TSQLiteToScript::CopyData(TTableRec& Rec) {
    Comment(QStringLiteral("Data ") + QuoteRawIdentifier(RawObjectName(Rec.DestTableName)));
    DataToScript(Rec);
    qint64 sequence = 0;
    const TObjectName source = SourceObjectName(Rec.TableInfo->TableName());
    // The AUTOINCREMENT counter goes with the rows, so ids of deleted rows are not reused.
    if (Rec.IncludeStructure && ReadSequence(*SourceDatabase, source, sequence)) {
        const QString name = QuotedSQLStr(RawObjectName(Rec.DestTableName));
        // sqlite_sequence has no unique constraint on name, so the old row is deleted before the
        // insert; with seq 42 for t, the script leaves exactly one row ('t', 42).
        Writeln(QStringLiteral("delete from sqlite_sequence where name = ") + name +
                QLatin1Char(';'));
        Writeln(QStringLiteral("insert into sqlite_sequence(name, seq) values(%1, %2);")
                    .arg(name)
                    .arg(sequence));
    }
}

void TSQLiteToScript::DataToScript(TTableRec& Rec) {
    const QString tableName = Rec.TableInfo->TableName();
    const TObjectName source = SourceObjectName(tableName);
    TSQLiteRowSource reader(*SourceDatabase, source);
    const QStringList columns = reader.Columns();
    // The insert head is built once as UTF-8 bytes, the form every line takes before any
    // conversion.
    const QByteArray head =
        (QStringLiteral("insert into ") + QuoteRawIdentifier(RawObjectName(Rec.DestTableName)) +
         QStringLiteral(" values("))
            .toUtf8();
    const int columnCount = int(columns.size());
    QByteArray line;
    qint64 rows = 0;
    while (reader.Next()) {
        // UTF-8 lines go straight into the output buffer; others are converted line by line.
        QByteArray& out = FUtf8 ? FPending : line;
        // line is emptied for each row, so each conversion covers one row and a failure message
        // points to that row.
        if (!FUtf8)
            line.resize(0);
        out.append(head);
        for (int c = 0; c < columnCount; ++c) {
            if (c > 0)
                out.append(", ", 2);
            AppendSQLLiteral(out, reader.Row(), c);
        }
        out.append(");\r\n", 4);
        // rows counts the row being written, so a failure on the third row reports Row 3.
        ++rows;
        if (FUtf8) {
            if (FPending.size() >= FlushSize)
                Flush();
        } else {
            QByteArray encoded;
            if (!Encoding->Encode(QString::fromUtf8(line), encoded)) {
                // Name the value that does not fit rather than writing a replacement.
                int bad = 0;
                // The first column whose literal alone fails to encode is named; when none fails
                // alone, for example when only the table name in the head cannot be encoded,
                // column 0 is named.
                for (int c = 0; c < columnCount; ++c) {
                    QByteArray one;
                    AppendSQLLiteral(one, reader.Row(), c);
                    QByteArray ignored;
                    if (!Encoding->Encode(QString::fromUtf8(one), ignored)) {
                        bad = c;
                        break;
                    }
                }
                throw Exception(
                    QStringLiteral("Row %1 of table %2: the value of column %3 cannot be written "
                                   "in the encoding %4.")
                        .arg(QString::number(rows), tableName, columns[bad],
                             QString::fromLatin1(Encoding->Name())));
            }
            FPending.append(encoded);
            if (FPending.size() >= FlushSize)
                Flush();
        }
        // Progress and the abort check come every 100 rows; an abort ends the table early, and the
        // final progress below reports the rows actually written.
        if (rows % 100 == 0) {
            DoTableProgress(tableName, rows);
            if (DoCheckAbort()) {
                FAborted = true;
                break;
            }
        }
    }
    DoTableProgress(tableName, rows);
}

void TSQLiteToScript::ViewToScript(TViewRec& Rec, bool ViewPart, bool TriggerPart) {
    if (!Rec.Selected())
        return;
    TBaseViewInfo* view = Rec.ViewInfo;
    DoLog(QString());
    DoLog(QStringLiteral("Generating script for view: ") + view->ViewName());
    if (Rec.DestViewName.isEmpty())
        Rec.DestViewName = DestinationObjectText(view->ViewName(), false);
    const QString dest = QuoteRawIdentifier(RawObjectName(Rec.DestViewName));
    // As for tables, the drop belongs to the structure pass only.
    if (DropDestination && Rec.IncludeStructure && ViewPart) {
        DoLog(QStringLiteral("Dropping view..."));
        Comment(QStringLiteral("Drop view ") + dest);
        Writeln(QStringLiteral("drop view if exists ") + dest + QLatin1Char(';'));
        Writeln();
    }
    const QString text = ViewCreateSQL(Rec, ViewPart && Rec.IncludeStructure, TriggerPart);
    // A view or trigger part with no text writes nothing, not even its comment.
    if (text.trimmed().isEmpty())
        return;
    Comment((TriggerPart ? QStringLiteral("Triggers for view ") : QStringLiteral("View ")) + dest);
    Writeln(text);
    Writeln();
}
