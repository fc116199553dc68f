#pragma once

// Shared routines of the workbench: the DDL text of schema objects, trigger text, automatic
// indexes, empty tables, extension libraries, the file types registered to the program, string
// files, protected setting values and window placement records. The routines of the unit that
// work on widgets are in workbench/widgets/UToolsGui.h.

#include "platform/text/TextEncoding.h"
#include "quenta/sql/QNSQLiteParser.h"

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

class QIODevice;
class TQNSQLiteDatabase;
class TQNSQLiteMetadata;
struct TTriggerRec;

// --- schema helpers ---

// The CREATE statements stored for an object ("db.name" or "name") and for everything
// attached to it (indexes, triggers), each ending with ";" and followed by an empty line.
// The object is looked up by name ignoring case (never by pattern).
QString GetDDL(TQNSQLiteDatabase& database, const QString& objectName);
// The CREATE statements of every table and view of every database of the connection (main,
// temp, then the attached ones), in dependency order within each database.
QString GetDDL(TQNSQLiteDatabase& database, TQNSQLiteMetadata& metadata);
// BuildTriggerSQL and IsAutoIndex live with the statement analyser (QNSQLiteParser.h).
// Whether the table has no row; engine errors reach the caller.
bool TableIsEmpty(TQNSQLiteDatabase& database, const QString& tableName);
// Whether the file exists, loads as a library (by its absolute path) and exports the entry
// point. The library is unloaded again; nothing raises.
bool CheckExtension(const QString& fileName, const QString& entryPoint);

// The registration of database files with the desktop: a MIME type of our own in a shared
// MIME-info package, and a desktop file that opens such files with this executable, set as
// the type's default application in mimeapps.list.
inline constexpr const char* DatabaseMimeType = "application/x-kestrane-sqlitedb";
inline constexpr const char* DatabaseMimeComment = "SQLite Database";
inline constexpr const char* DatabaseMimePackage = "kestrane-tavrel-sqlitedb.xml";
inline constexpr const char* DesktopFileName = "kestrane-tavrel.desktop";
// The list becomes the extensions (".db") whose files open with this executable: the globs of
// our MIME package when the type's default application is a desktop file that runs exactly
// executablePath with one file argument. Missing or unreadable files give an empty list.
void GetAssociatedExtensions(QStringList& list, const QString& executablePath);
// Files of the extension (dots removed: "..db" is "db") open with the command, a program path
// that is run with the file as its one argument. Nothing happens for an empty extension or
// command. An empty file type becomes "<ext>_auto_file". In the user's data folder: the
// extension's glob is added to the file type's MIME package (MIME type
// "application/x-kestrane-<file type>", the description as its comment), the desktop file runs
// the command (Exec quoted) with the icon when one is given, and it becomes the type's default
// application in the user's mimeapps.list; then update-mime-database refreshes the user's MIME
// cache (run directly, no shell). False when a file could not be written or the cache not
// refreshed.
bool RegisterFileType(const QString& extension, const QString& fileType, const QString& description,
                      const QString& command, const QString& icon);
// Removes the extension's glob (".db" or "db") from every MIME package of the program; the
// file types themselves stay.
bool DeregisterFileType(const QString& extension);
// The MIME type of a file type ("sqlitedb" gives DatabaseMimeType).
QString FileTypeMimeType(const QString& fileType);

// The filter of the database file dialogs: "*" followed by each associated extension and by
// .db, .db3 and .sqlite, sorted without duplicates (letter case ignored):
// "Database Files (*.db *.db3 *.sqlite);;Any File (*)".
QString GetDefaultDBFilter(const QString& executablePath);
QString GetDefaultDBFilter();

// --- well-known folders ---

// The user's data folder (XDG_DATA_HOME), which stands in for the common application-data
// folder; no trailing separator.
QString CommonAppDataPath();
// The user's documents folder when it exists, else the home folder.
QString UserDataPath();
// CommonAppDataPath with a trailing separator followed by "Kestrane/Tavrel 3/".
QString GetCommonDataPath();
// A file the program ships (relative: "Data/dbdemos.db3"): beside the executable in the build
// tree, or in the installed data folder (<prefix>/share/tavrel); empty when neither has it.
QString ShippedFilePath(const QString& relative, const QString& executableDir);
QString ShippedFilePath(const QString& relative);

// --- strings and files ---

// Writes the encoding's byte-order mark (when it has one) and the text in the encoding; no
// encoding means the locale's. Raises when the text cannot be written in the encoding.
void SaveStringToStream(const QString& text, QIODevice& stream,
                        const TTextEncoding* encoding = nullptr);
// Writes the file whole or not at all: a failed write leaves the old file as it was.
void SaveStringToFile(const QString& text, const QString& fileName,
                      const TTextEncoding* encoding = nullptr);
// Reads from the current position to the end. A byte-order mark decides the encoding when
// none is given (else the locale's) and is not part of the text.
QString LoadStringFromStream(QIODevice& stream, const TTextEncoding* encoding = nullptr);
QString LoadStringFromFile(const QString& fileName, const TTextEncoding* encoding = nullptr);
// The size of the named file (the name is taken literally), 0 when there is none.
qint64 GetFileSize(const QString& fileName);

// --- protected setting values ---

// Values kept in the settings (database keys) are sealed with a random key of this user,
// kept in a file only the user can read in the settings folder; it is made on first use.
// Encrypt gives empty text when no key can be had, so nothing is ever stored in clear;
// Decrypt gives empty text for a value that does not authenticate.
QString Encrypt(const QString& text);
QString Decrypt(const QString& text);
// The user's key file.
QString UserKeyFileName();

// --- window placement ---

// The placement record of a window, in the 44-byte layout settings keep: length, flags, show
// command, minimised and maximised positions and the normal rectangle (right and bottom
// exclusive), each a 32-bit little-endian number.
struct TWindowPlacement {
    static constexpr quint32 RecordSize = 44;
    static constexpr quint32 ShowNormal = 1;
    static constexpr quint32 ShowMinimized = 2;
    static constexpr quint32 ShowMaximized = 3;
    static constexpr quint32 RestoreToMaximized = 2; // a flag

    quint32 Length = RecordSize;
    quint32 Flags = 0;
    quint32 ShowCmd = ShowNormal;
    QPoint MinPosition{-1, -1};
    QPoint MaxPosition{-1, -1};
    QRect NormalPosition;

    QByteArray ToBytes() const;
    // False when the bytes are not one record.
    static bool FromBytes(const QByteArray& bytes, TWindowPlacement& placement);
};
