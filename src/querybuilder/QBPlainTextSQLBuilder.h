#pragma once

// The plain-text SQL builder: the statement of a query document as text, and the event that
// tells it was written anew (after each edit and after SQL was set, never on Clear).

#include "querybuilder/QBQueryDocument.h"

#include <QObject>
#include <QPointer>

class TQBPlainTextSQLBuilder : public QObject {
    Q_OBJECT

public:
    explicit TQBPlainTextSQLBuilder(QObject* Owner = nullptr);

    TQBQueryDocument* QueryDocument() const { return FDocument; }
    void SetQueryDocument(TQBQueryDocument* Value);

    QString SQL() const;
    // Reads the text into the document (see TQBQueryDocument::SetSQL).
    void SetSQL(const QString& Value);

Q_SIGNALS:
    void SQLUpdated();

private:
    QPointer<TQBQueryDocument> FDocument;
    QMetaObject::Connection FConnection;
};
