/*
 * Shows the schema report from BuildSchemaReport as plain lines in a read-only text box, bold
 * where a line asks for it. A second, empty box sits on the same stacked layout and is put in
 * front while RefreshSchema clears and refills the report; a scope guard puts the report back on
 * every exit, an exception included.
 */
#include "designers/FSchema.h"

#include "diff/USchemaReport.h"

#include <QStackedLayout>
#include <QTextCursor>
#include <QTextEdit>

namespace {

// Both boxes get the same setup: read-only, no rich text accepted, no wrapping and both scroll
// bars always shown.
QTextEdit* MakeMemo(QWidget* parent, const QString& name) {
    auto* memo = new QTextEdit(parent);
    memo->setObjectName(name);
    memo->setReadOnly(true);
    memo->setAcceptRichText(false);
    memo->setLineWrapMode(QTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return memo;
}

} // namespace

TfrmSchema::TfrmSchema(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmSchema"));
    mmoReport = MakeMemo(this, QStringLiteral("mmoReport"));
    mmoBackground = MakeMemo(this, QStringLiteral("mmoBackground"));
    FStack = new QStackedLayout(this);
    FStack->setContentsMargins(0, 0, 0, 0);
    FStack->addWidget(mmoReport);
    FStack->addWidget(mmoBackground);
    FStack->setCurrentWidget(mmoReport);
}

void TfrmSchema::RefreshSchema(TQNMetadata* metadata) {
    FStack->setCurrentWidget(mmoBackground);
    // Its destructor brings the report to the front again whether the rest of the method returns
    // or throws.
    struct TShowAgain {
        TfrmSchema* Frame;
        ~TShowAgain() { Frame->FStack->setCurrentWidget(Frame->mmoReport); }
    } showAgain{this};
    mmoReport->clear();
    const std::vector<TReportLine> lines = BuildSchemaReport(metadata);
    // Lines go in as text with a character format: nothing a name holds is read as markup.
    QTextCursor cursor(mmoReport->document());
    QTextCharFormat normal;
    normal.setFontWeight(QFont::Normal);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    // One edit block groups all the insertions below into a single undo step.
    cursor.beginEditBlock();
    bool first = true;
    for (const TReportLine& line : lines) {
        // A cleared document already holds one empty block, so the first line goes into it and
        // each later line opens a new block: no empty paragraph at either end.
        if (!first)
            cursor.insertBlock();
        first = false;
        cursor.insertText(line.Text, line.Bold ? bold : normal);
    }
    cursor.endEditBlock();
    // Leaves the caret, and so the view, at the top of the report.
    mmoReport->moveCursor(QTextCursor::Start);
}
