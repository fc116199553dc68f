#pragma once

// The Schema page's report: a plain-text summary of one database in a read-only rich-text box,
// table headers in bold. An empty background stands in while the report is rebuilt.

#include <QWidget>

class QStackedLayout;
class QTextEdit;
class TQNMetadata;

class TfrmSchema : public QWidget {
public:
    explicit TfrmSchema(QWidget* parent = nullptr);

    // Rebuilds the report for one database's model (null: an empty report). Errors reach the
    // caller; the report is shown again in every case.
    void RefreshSchema(TQNMetadata* metadata);

    QTextEdit* mmoReport;
    QTextEdit* mmoBackground;

private:
    QStackedLayout* FStack;
};
