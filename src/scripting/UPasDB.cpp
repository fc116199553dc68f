/*
 * Adds the database host functions and the TSQLiteDatabase and TSQLiteQuery classes to the base
 * script host. At compile time, GetCurrentDatabase, GetDatabase and DisplayData are declared with
 * handlers. Each handler fills a request item, passes it to Callback and wraps whatever database
 * comes back. DefineDatabaseClasses runs for both the compiler import and the executor import, and
 * it installs factories only when not compiling. Members reach the native object through CheckedQ
 * on the receiver; the owned helper also refuses a borrowed handle, which keeps the main window's
 * database from being renamed or recreated.
 */
#include "scripting/UPasDB.h"

#include "scripting/UPasImports.h"
#include "scripting/USQLiteDB.h"

namespace {

using S = QString;

} // namespace

TPasDBScript::TPasDBScript() = default;

void TPasDBScript::InternalDoOnCompile(PsCompiler& Sender) {
    TPasScript::InternalDoOnCompile(Sender);
    Sender.addFunction(S("function GetCurrentDatabase: TSQLiteDatabase;"), [this](PsCall& k) {
        TGetCurrentDatabaseItem item;
        Callback(item);
        // The third Wrap argument true marks the handle borrowed, which the owned helper and the
        // Connected setter test later through the Borrowed flag.
        k.result = Wrap(item.Database, S("TSQLiteDatabase"), true);
    });
    Sender.addFunction(S("function GetDatabase(const Alias: string): TSQLiteDatabase;"),
                       [this](PsCall& k) {
                           TGetDatabaseItem item;
                           item.Alias = k.arg(0).str();
                           Callback(item);
                           k.result = Wrap(item.Database, S("TSQLiteDatabase"), true);
                       });
    Sender.addFunction(S("procedure DisplayData(Query: TSQLiteQuery);"), [this](PsCall& k) {
        TDisplayDataItem item;
        // Only a non-nil argument is checked and cast; for nil, DataSet stays unset and Callback
        // still runs.
        if (k.arg(0).objectPtr())
            item.DataSet = CheckedQ<TDataSet>(k.arg(0).p);
        Callback(item);
    });
}

void TPasDBScript::InternalDoOnCompImport(PsCompiler& Sender) {
    TPasScript::InternalDoOnCompImport(Sender);
    TPasBinder binder(Sender);
    DefineDatabaseClasses(binder);
}

void TPasDBScript::InternalDoOnExecImport(PsExecutor& Sender) {
    TPasScript::InternalDoOnExecImport(Sender);
    TPasBinder binder(Sender);
    DefineDatabaseClasses(binder);
}

void TPasDBScript::DefineDatabaseClasses(TPasBinder& b) {
    const S db = S("TSQLITEDATABASE");
    const S query = S("TSQLITEQUERY");
    b.Class(db, S("TCOMPONENT"));
    b.Class(query, S("TDATASET"));
    // Only the executor needs factories; the compiler needs just the class declarations.
    if (!b.Compiling()) {
        SetFactory(db, [this](PsCall&) {
            auto* database = new TSQLiteDatabase; // registers itself with this run
            WatchConnection(database);
            // False: a database made by the script is its own, so renaming or recreating it is
            // allowed.
            return Wrap(database, S("TSQLiteDatabase"), false);
        });
        SetFactory(query,
                   [this](PsCall&) { return Wrap(new TSQLiteQuery, S("TSQLiteQuery"), false); });
    }
    auto database = [this](PsCall& k) { return CheckedQ<TQNSQLiteDatabase>(k.self); };
    // The script's own database; the main window's is refused.
    auto owned = [this, database](PsCall& k) {
        TQNSQLiteDatabase* d = database(k);
        if (Checked<TPasQObject>(k.self).Borrowed)
            throw PsHostError{BorrowedDatabaseMessage};
        return d;
    };
    b.Method(db, S("procedure CreateDatabase;"), [owned](PsCall& k) {
        TQNSQLiteDatabase* d = owned(k);
        // A database this script made uses its own CreateDatabase; any other owned
        // TQNSQLiteDatabase gets the explicit arguments below.
        if (auto* script = dynamic_cast<TSQLiteDatabase*>(d))
            script->CreateDatabase();
        else
            d->CreateDatabase(0, 1024, S("UTF-8"));
    });
    // Execute and the transaction methods use database rather than owned, so they also run on a
    // borrowed connection, inside the user's transaction.
    b.Method(db, S("procedure EXECUTE(SQL: STRING)"),
             [database](PsCall& k) { database(k)->Execute(k.arg(0).str()); });
    b.Method(db, S("procedure BEGINTRANSACTION"),
             [database](PsCall& k) { database(k)->BeginTransaction(); });
    b.Method(db, S("procedure COMMIT"), [database](PsCall& k) { database(k)->Commit(); });
    b.Method(db, S("procedure ROLLBACK"), [database](PsCall& k) { database(k)->Rollback(); });
    // The one Free of every class.
    b.Method(db, S("procedure FREE"), [this](PsCall& k) { FreeObject(k.self); });
    b.Property(
        db, S("CONNECTED"), S("BOOLEAN"),
        [database](PsCall& k) { k.result = PsValue::fromBool(database(k)->Connected()); },
        [this, database](PsCall& k) {
            TQNSQLiteDatabase* d = database(k);
            // True opens either kind. False frees a borrowed handle instead of closing the shared
            // connection, and closes only a database the script owns.
            if (k.arg(0).toBool())
                d->Open();
            else if (Checked<TPasQObject>(k.self).Borrowed)
                FreeObject(k.self); // releases the handle; the main window's stays open
            else
                d->Close();
        });
    // Reading FileName works on any handle; only the setter goes through owned and is refused for
    // a borrowed one.
    b.Property(
        db, S("FILENAME"), S("STRING"),
        [database](PsCall& k) { k.result = PsValue::fromString(database(k)->FileName()); },
        [owned](PsCall& k) { owned(k)->SetFileName(k.arg(0).str()); });
    // Declared for scripts that set it; no run-time accessor exists, so a statement using it
    // fails when it runs.
    b.Property(db, S("DRIVERDLL"), S("STRING"), {}, {});
    // No setter: a script can only read the transaction state.
    b.Property(
        db, S("INTRANSACTION"), S("BOOLEAN"),
        [database](PsCall& k) { k.result = PsValue::fromBool(database(k)->InTransaction()); }, {});

    auto sqlQuery = [this](PsCall& k) { return CheckedQ<TQNQuery>(k.self); };
    // The field object is keyed on this query's own wrapper, so repeated FieldByName calls for one
    // column return the same TField.
    b.Method(query, S("function FIELDBYNAME(VALUE: STRING): TFIELD"), [this, sqlQuery](PsCall& k) {
        TQNQuery* q = sqlQuery(k);
        k.result =
            PasFieldValue(*this, Checked<TPasQObject>(k.self), q->FieldByName(k.arg(0).str()));
    });
    b.Property(
        query, S("SQL"), S("STRING"),
        [sqlQuery](PsCall& k) { k.result = PsValue::fromString(sqlQuery(k)->SQL().Text()); },
        [sqlQuery](PsCall& k) { sqlQuery(k)->SQL().SetText(k.arg(0).str()); });
    b.Property(
        query, S("DATABASE"), S("TSQLITEDATABASE"),
        [this, sqlQuery](PsCall& k) {
            auto* d = dynamic_cast<TQNSQLiteDatabase*>(sqlQuery(k)->Database());
            // A database this run did not create is handed out as borrowed, so reaching it through
            // a query gives no more rights than GetDatabase does.
            k.result = Wrap(d, S("TSQLiteDatabase"), d && !IsCreatedObject(d));
        },
        [this, sqlQuery](PsCall& k) {
            TQNQuery* q = sqlQuery(k);
            // Assigning nil detaches the query from any database.
            q->SetDatabase(k.arg(0).objectPtr() ? CheckedQ<TQNSQLiteDatabase>(k.arg(0).p)
                                                : nullptr);
        });
}
