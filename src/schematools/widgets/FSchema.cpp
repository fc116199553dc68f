/*
 * Builds the Schema page's report. Two read-only, unwrapped text boxes share a stacked layout.
 * RefreshSchema shows the empty box while it fills the report from BuildSchemaReport, then brings
 * the report back.
 */
#include "schematools/widgets/FSchema.h"

#include "schematools/USchemaReport.h"

#include <QPlainTextEdit>
#include <QStackedLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

QPlainTextEdit* MakeMemo(QWidget* parent, const QString& name) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(name);
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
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
    // The guard's destructor shows the report again even when building or formatting throws.
    FStack->setCurrentWidget(mmoBackground);
    struct TShowAgain {
        TfrmSchema* Frame;
        ~TShowAgain() { Frame->FStack->setCurrentWidget(Frame->mmoReport); }
    } showAgain{this};
    mmoReport->clear();
    const std::vector<TReportLine> lines = BuildSchemaReport(metadata);
    // The lines go in as plain text, so nothing a name holds is read as markup; the bold
    // lines then get their weight.
    QString text;
    // Lines are joined by newlines, so each report line becomes one text block, and the loop below
    // pairs lines with blocks by index.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += QLatin1Char('\n');
        text += lines[i].Text;
    }
    QTextDocument* document = mmoReport->document();
    document->setPlainText(text);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    QTextBlock block = document->begin();
    for (std::size_t i = 0; i < lines.size() && block.isValid(); ++i, block = block.next())
        if (lines[i].Bold) {
            // Ending at length minus one leaves the block's separator out of the selection. All
            // the bold changes fall within one edit block.
            cursor.setPosition(block.position());
            cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(bold);
        }
    cursor.endEditBlock();
    // Without this the view could stay scrolled to the end of the report.
    mmoReport->moveCursor(QTextCursor::Start);
}
