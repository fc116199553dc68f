#include "app/FSQL.h"

#include "app/BatchRules.h"
#include "app/areas/DataPageArea.h"
#include "platform/widgets/DBControls.h"
#include "workbench/widgets/EditorBulkEdit.h"
#include "workbench/widgets/QsciHeaders.h"
#include "workbench/widgets/UKestraneDBGrid.h"
#include "workbench/widgets/UToolsGui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

TfrmSQL::TfrmSQL(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmSQL"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splSQL = splitter;
    splitter->setObjectName(QStringLiteral("splSQL"));
    mmoSQL = new QsciScintilla(splitter);
    mmoSQL->setObjectName(QStringLiteral("mmoSQL"));
    mmoSQL->setUtf8(true);
    shSQL = new QsciLexerSQL(mmoSQL);
    shSQL->setObjectName(QStringLiteral("shSQL"));
    mmoSQL->setLexer(shSQL);
    auto* results = new QWidget(splitter);
    auto* resultsLayout = new QVBoxLayout(results);
    resultsLayout->setContentsMargins(0, 0, 0, 0);
    pnlSQLNavigator = new QWidget(results);
    pnlSQLNavigator->setObjectName(QStringLiteral("pnlSQLNavigator"));
    auto* bar = new QHBoxLayout(pnlSQLNavigator);
    bar->setContentsMargins(0, 0, 0, 0);
    btnStopQuery = new QPushButton(QStringLiteral("Stop Query"), pnlSQLNavigator);
    btnStopQuery->setObjectName(QStringLiteral("btnStopQuery"));
    btnStopQuery->setToolTip(QStringLiteral("Stop query execution"));
    btnStopQuery->setEnabled(false);
    dbnSQL = new TDBNavigator(pnlSQLNavigator);
    dbnSQL->setObjectName(QStringLiteral("dbnSQL"));
    lblEditable = new QLabel(pnlSQLNavigator);
    lblEditable->setObjectName(QStringLiteral("lblEditable"));
    btnExecuteSQL = new QPushButton(QStringLiteral("Execute SQL"), pnlSQLNavigator);
    btnExecuteSQL->setObjectName(QStringLiteral("btnExecuteSQL"));
    bar->addWidget(btnStopQuery, 0, Qt::AlignVCenter);
    bar->addWidget(dbnSQL, 0, Qt::AlignVCenter);
    bar->addWidget(lblEditable, 1, Qt::AlignVCenter);
    bar->addWidget(btnExecuteSQL, 0, Qt::AlignVCenter);
    resultsLayout->addWidget(pnlSQLNavigator);
    nbkSQLResults = new QTabWidget(results);
    nbkSQLResults->setObjectName(QStringLiteral("nbkSQLResults"));
    nbkSQLResults->tabBar()->hide();
    dbgSQL = new TKestraneDBGrid(nbkSQLResults);
    dbgSQL->setObjectName(QStringLiteral("dbgSQL"));
    nbkSQLResults->addTab(dbgSQL, QStringLiteral("tabGrid"));
    mmoSQLResults = new QTextEdit(nbkSQLResults);
    mmoSQLResults->setObjectName(QStringLiteral("mmoSQLResults"));
    mmoSQLResults->setReadOnly(true);
    nbkSQLResults->addTab(mmoSQLResults, QStringLiteral("tabText"));
    resultsLayout->addWidget(nbkSQLResults, 1);
    splitter->addWidget(mmoSQL);
    splitter->addWidget(results);
    // The editor keeps its height when the window grows or shrinks; the results take the rest.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter);
    qrySQL.setObjectName(QStringLiteral("qrySQL"));
    // The results grid's Ctrl+End must not hold the window while the rows are skipped.
    qrySQL.SetLastRowsInBackground(true);
    dsSQL.SetDataSet(&qrySQL);
    dbgSQL->SetDataSource(&dsSQL);
    dbnSQL->SetDataSource(&dsSQL);
}

TfrmSQL::~TfrmSQL() {
    dbnSQL->SetDataSource(nullptr);
    dbgSQL->SetDataSource(nullptr);
    // The text link asks the window for its settings: it goes before the result closes, which
    // happens while the window itself is being destroyed.
    delete TextLink;
    TextLink = nullptr;
    qrySQL.Close();
}

void TfrmSQL::SetEditorFont(const QFont& font) {
    // The highlighter paints every style, so its fonts are the ones that show.
    shSQL->setDefaultFont(font);
    shSQL->setFont(font);
    mmoSQL->setFont(font);
}

QString TfrmSQL::SQLText() const {
    return mmoSQL->text();
}

QByteArray TfrmSQL::SQLBytes() const {
    return EditorBytes(mmoSQL);
}

QString TfrmSQL::LeadingSQL(int maxBytes) const {
    const auto length = mmoSQL->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const auto count = std::min<long>(length, maxBytes);
    // The range pointer leaves the editor's gap where it is unless the range holds it: typing
    // further on moves no text.
    const auto* bytes = reinterpret_cast<const char*>(
        mmoSQL->SendScintilla(QsciScintillaBase::SCI_GETRANGEPOINTER, 0, count));
    return QString::fromUtf8(bytes, qsizetype(count));
}

bool TfrmSQL::SQLTextBlank() const {
    constexpr long Piece = 4096;
    const auto length = mmoSQL->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    for (long start = 0; start < length; start += Piece) {
        const long count = std::min(Piece, long(length) - start);
        const auto* bytes = reinterpret_cast<const char*>(
            mmoSQL->SendScintilla(QsciScintillaBase::SCI_GETRANGEPOINTER, start, count));
        for (long i = 0; i < count; ++i)
            if (!QChar::isSpace(uchar(bytes[i])) || uchar(bytes[i]) >= 0x80)
                return false;
    }
    return true;
}

QString TfrmSQL::SelectedSQL() const {
    return mmoSQL->selectedText();
}

QString TfrmSQL::CurrentLineSQL() const {
    int line = 0, index = 0;
    mmoSQL->getCursorPosition(&line, &index);
    QString text = mmoSQL->text(line);
    // The line's own break is not part of it.
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text;
}

int TfrmSQL::CaretOffset() const {
    // The editor counts UTF-8 bytes; the text before the caret gives the offset in
    // characters of SQLText().
    const int bytes = int(mmoSQL->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS));
    const QByteArray utf8 = mmoSQL->text().toUtf8();
    return int(QString::fromUtf8(utf8.left(bytes)).size());
}

QString TfrmSQL::CurrentStatementSQL() const {
    return StatementAtCaret(SQLText(), CaretOffset());
}

void TfrmSQL::ResizeAll() {
    constexpr int NavigatorHeight = 36;
    for (QPushButton* button : {btnStopQuery, btnExecuteSQL})
        button->setFixedSize(ButtonWidth(), ButtonHeight());
    pnlSQLNavigator->setFixedHeight(ButtonHeight() + 10);
    dbnSQL->setFixedHeight(NavigatorHeight);
}

int TfrmSQL::EditorHeight() const {
    if (FPendingEditorHeight)
        return *FPendingEditorHeight;
    return splSQL->sizes().value(0);
}

void TfrmSQL::SetEditorHeight(int height) {
    FPendingEditorHeight = std::max(0, height);
    // The splitter takes exact sizes only once it has its own height.
    if (splSQL->height() > 0 && isVisible()) {
        const int total = splSQL->height() - splSQL->handleWidth();
        const int editor = std::min(*FPendingEditorHeight, total);
        FPendingEditorHeight.reset();
        splSQL->setSizes({editor, std::max(0, total - editor)});
    }
}

void TfrmSQL::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (FPendingEditorHeight)
        SetEditorHeight(*FPendingEditorHeight);
}
