#pragma once

// The routine table the binding hands to an extension entry point it calls itself.
//
// An extension keeps the table it was given in a global of its library and calls the engine
// through it from then on, wherever that library is loaded. The engine's own table is read-only,
// so the binding keeps a writable copy of it that lives as long as the process; in the copy the
// five registration routines are recorders. A recorder always forwards to the engine's routine;
// only while a recording scope watches a connection does it also report what was registered on
// that connection. Nothing of the engine is patched.

#include <QString>

#include <functional>

#include <sqlite3.h>

// One registration made through the copy: a function or a collation.
struct TSQLite3Registration {
    bool Collation = false;
    QString Name;
    int ArgCount = 0; // functions only; -1 for any number
    int TextRep = 0;  // the text representation flag as given
    // The engine routine that registered it: "sqlite3_create_function", ...
    QString InstallFunction;
};

using TSQLite3RegistrationRecorder = std::function<void(const TSQLite3Registration&)>;

class TSQLite3ExtensionRoutines {
public:
    // The copy of the bound engine's table (the one the binding captured), made at the first
    // call for that table and again when the binding moved to another engine: as many entries
    // as the engine's version defines (never more than this program's header knows), the rest
    // left empty. Null for an engine older than 3.7.16, whose table length is not known here.
    static const ::sqlite3_api_routines* For(const ::sqlite3_api_routines* engine,
                                             int versionNumber);
    // Entries copied from the engine.
    static int EntryCount();
    // The number of table entries an engine of that version defines (as far as this program's
    // header knows them); 0 below 3.7.16.
    static int EntriesOfVersion(int versionNumber);
    // "3.40.1" gives 3040001 (0 for anything else).
    static int VersionNumber(const QString& version);

    // While it lives, what is registered through the copy on the connection is reported to the
    // recorder (on the thread that registers). One recording at a time.
    class TRecording {
    public:
        TRecording(sqlite3* db, TSQLite3RegistrationRecorder recorder);
        ~TRecording();
        TRecording(const TRecording&) = delete;
        TRecording& operator=(const TRecording&) = delete;

    private:
        TSQLite3RegistrationRecorder FRecorder;
    };
};
