/*
 * Shows a query document as text: reads and writes go straight to the document, and its SQLUpdated
 * is passed on as this object's signal.
 */
#include "querybuilder/QBPlainTextSQLBuilder.h"

TQBPlainTextSQLBuilder::TQBPlainTextSQLBuilder(QObject* Owner) : QObject(Owner) {}

void TQBPlainTextSQLBuilder::SetQueryDocument(TQBQueryDocument* Value) {
    if (FDocument == Value)
        return;
    // The old document's connection is dropped first, so only the current document signals.
    disconnect(FConnection);
    FDocument = Value;
    if (FDocument)
        FConnection = connect(FDocument, &TQBQueryDocument::SQLUpdated, this,
                              &TQBPlainTextSQLBuilder::SQLUpdated);
}

QString TQBPlainTextSQLBuilder::SQL() const {
    return FDocument ? FDocument->SQL() : QString();
}

void TQBPlainTextSQLBuilder::SetSQL(const QString& Value) {
    if (FDocument)
        FDocument->SetSQL(Value);
}
