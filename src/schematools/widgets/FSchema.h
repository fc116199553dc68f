#pragma once

// The Schema page's report: a plain-text summary of one database in a read-only text box whose
// table headers are bold (a plain-text editor: it lays out only what it shows, so a report of
// thousands of tables appears at once). An empty background stands in while the report is rebuilt.

#include <QWidget>

class QStackedLayout;
class QPlainTextEdit;
class TQNMetadata;

class TfrmSchema : public QWidget {
public:
    explicit TfrmSchema(QWidget* parent = nullptr);

    // Rebuilds the report for one database's model (null: an empty report). Errors reach the
    // caller; the report is shown again in every case.
    void RefreshSchema(TQNMetadata* metadata);

    QPlainTextEdit* mmoReport;
    QPlainTextEdit* mmoBackground;

private:
    QStackedLayout* FStack;
};
