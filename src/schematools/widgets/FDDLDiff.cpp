/*
 * A side-by-side comparison window for the DDL text of two databases. TDDLDiffModel serves four
 * table views, each showing one column: left line number, left text, right line number and right
 * text. Before a compare it pairs rows by position; after one it follows the diff records. Picking
 * an alias in a combo loads that side: the DDL is split into lines, each line is hashed with the
 * ignore options, and Compare runs CompareLines over both hash lists, then fills the model and the
 * status counts. The grids share one selection model and keep their vertical scroll positions in
 * step. A single horizontal bar moves both text grids together.
 */
#include "schematools/widgets/FDDLDiff.h"

#include "platform/db/DBCommon.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"
#include "workbench/UGlobalData.h"
#include "workbench/UTools.h"
#include "workbench/widgets/UXGuide.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QColor>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QToolBar>

namespace {

const QColor AddedColor(170, 170, 255);
const QColor DeletedColor(255, 170, 170);
const QColor ModifiedColor(170, 255, 170);
// Width in pixels of each line-number grid.
constexpr int GutterWidth = 40;

// Each grid shows only the one model column it is given. Its own scroll bars are off because the
// window drives them: the vertical position is kept in step across grids, and the horizontal one
// comes from the shared bar.
QTableView* MakeGrid(QWidget* parent, TDDLDiffModel* model, int column, bool gutter) {
    auto* grid = new QTableView(parent);
    grid->setModel(model);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->setShowGrid(false);
    grid->setWordWrap(false);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scrolling by item makes the vertical value a row index, so the same value means the same row
    // in every grid.
    grid->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    grid->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    for (int c = 0; c < TDDLDiffModel::colCount; ++c)
        grid->setColumnHidden(c, c != column);
    if (gutter) {
        // The number column fills the narrow grid: at the header's default width the
        // right-aligned numbers would sit outside it.
        grid->setFixedWidth(GutterWidth);
        grid->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Stretch);
    }
    return grid;
}

} // namespace

// --- the model ---

void TDDLDiffModel::SetSides(const QStringList* left, const QStringList* right) {
    // The model keeps the pointers and does not copy the lists, so the lists must outlive it. The
    // records are dropped, and rows go back to pairing by position.
    beginResetModel();
    FLeft = left;
    FRight = right;
    FRecords.clear();
    FCompared = false;
    endResetModel();
}

void TDDLDiffModel::SetRecords(std::vector<TDiffRecord> records) {
    beginResetModel();
    FRecords = std::move(records);
    // An empty record list leaves the model in its positional mode.
    FCompared = !FRecords.empty();
    endResetModel();
}

// One kind per record, in row order, for NextChange and PreviousChange.
std::vector<TDiffKind> TDDLDiffModel::Kinds() const {
    std::vector<TDiffKind> kinds;
    kinds.reserve(FRecords.size());
    for (const TDiffRecord& record : FRecords)
        kinds.push_back(record.Kind);
    return kinds;
}

int TDDLDiffModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    if (FCompared)
        return int(FRecords.size());
    // Before a compare there are as many rows as the longer side has lines; a missing side counts
    // as zero.
    return int(std::max(FLeft ? FLeft->size() : 0, FRight ? FRight->size() : 0));
}

int TDDLDiffModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : colCount;
}

QVariant TDDLDiffModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const int row = index.row();
    const int column = index.column();
    const bool left = column == colLeftNumber || column == colLeftText;
    const bool gutter = column == colLeftNumber || column == colRightNumber;
    int line = -1;
    TDiffKind kind = TDiffKind::Unchanged;
    if (FCompared) {
        const TDiffRecord& record = FRecords[std::size_t(row)];
        kind = record.Kind;
        // Record fields index each side's lines; a negative index, such as the left side of an
        // added line, shows an empty cell.
        line = left ? record.Left : record.Right;
    } else {
        const QStringList* side = left ? FLeft : FRight;
        line = side && row < side->size() ? row : -1;
    }
    const QStringList* side = left ? FLeft : FRight;
    switch (role) {
    case Qt::DisplayRole:
        if (line < 0 || !side || line >= side->size())
            return QString();
        return gutter ? QVariant(QString::number(line + 1)) : QVariant(side->at(line));
    case Qt::BackgroundRole:
        // Number cells always use the button colour, whatever their kind.
        if (gutter)
            return QApplication::palette().color(QPalette::Button);
        switch (kind) {
        case TDiffKind::Added:
            return AddedColor;
        case TDiffKind::Deleted:
            return DeletedColor;
        case TDiffKind::Modified:
            return ModifiedColor;
        case TDiffKind::Unchanged:
            return QApplication::palette().color(QPalette::Base);
        }
        return {};
    case Qt::TextAlignmentRole:
        return gutter ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                      : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return {};
    }
}

// --- the combo ---

void TDiffCombo::showPopup() {
    // The callback runs before the list opens and, in hidePopup, after it has closed.
    if (OnPopup)
        OnPopup(true);
    QComboBox::showPopup();
}

void TDiffCombo::hidePopup() {
    QComboBox::hidePopup();
    if (OnPopup)
        OnPopup(false);
}

// --- the window ---

TfrmDDLDiff::TfrmDDLDiff(QWidget* parent) : QDialog(parent), FModel(new TDDLDiffModel(this)) {
    setObjectName(QStringLiteral("frmDDLDiff"));
    setWindowTitle(QStringLiteral("Database DDL Compare"));
    resize(900, 600);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* top = new QWidget(this);
    auto* topLayout = new QHBoxLayout(top);
    auto* leftLabel = new QLabel(QStringLiteral("Select First Database: "), top);
    cbLeft = new TDiffCombo(top);
    cbLeft->setObjectName(QStringLiteral("cbLeft"));
    leftLabel->setBuddy(cbLeft);
    auto* rightLabel = new QLabel(QStringLiteral("Select Second Database: "), top);
    cbRight = new TDiffCombo(top);
    cbRight->setObjectName(QStringLiteral("cbRight"));
    rightLabel->setBuddy(cbRight);
    for (QComboBox* combo : {static_cast<QComboBox*>(cbLeft), static_cast<QComboBox*>(cbRight)}) {
        combo->setEditable(false);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        combo->setMinimumContentsLength(16);
    }
    topLayout->addWidget(leftLabel);
    topLayout->addWidget(cbLeft, 1);
    topLayout->addWidget(rightLabel);
    topLayout->addWidget(cbRight, 1);
    layout->addWidget(top);

    tbCompare = new QToolBar(this);
    // Actions are added to the dialog itself, with window-wide shortcuts, so Close works through
    // Esc even though it is not on the toolbar.
    auto makeAction = [this](const QString& caption, const QKeySequence& key, bool toggle) {
        auto* action = new QAction(caption, this);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        action->setCheckable(toggle);
        addAction(action);
        return action;
    };
    acPreviousChanges = makeAction(QStringLiteral("&Previous Changes"),
                                   QKeySequence(QStringLiteral("Ctrl+P")), false);
    acNextChanges =
        makeAction(QStringLiteral("&Next Changes"), QKeySequence(QStringLiteral("Ctrl+N")), false);
    acIgnoreCase =
        makeAction(QStringLiteral("Ignore &Case"), QKeySequence(QStringLiteral("Ctrl+C")), true);
    acIgnoreWhiteSpace = makeAction(QStringLiteral("Ignore &White Space"),
                                    QKeySequence(QStringLiteral("Ctrl+W")), true);
    acClose = makeAction(QStringLiteral("Close"), QKeySequence(Qt::Key_Escape), false);
    for (QAction* action : {acPreviousChanges, acNextChanges, acIgnoreCase, acIgnoreWhiteSpace})
        tbCompare->addAction(action);
    tbCompare->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(tbCompare);
    // Navigation stays off until Compare has produced records.
    acPreviousChanges->setEnabled(false);
    acNextChanges->setEnabled(false);

    auto* grids = new QWidget(this);
    auto* gridLayout = new QHBoxLayout(grids);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(0);
    grdLeftGutter = MakeGrid(grids, FModel, TDDLDiffModel::colLeftNumber, true);
    grdLeft = MakeGrid(grids, FModel, TDDLDiffModel::colLeftText, false);
    grdRightGutter = MakeGrid(grids, FModel, TDDLDiffModel::colRightNumber, true);
    grdRight = MakeGrid(grids, FModel, TDDLDiffModel::colRightText, false);
    // Only the right text grid shows a vertical scroll bar; the value syncing moves the other
    // three with it.
    grdRight->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    const QFont fixed = FixedFont();
    for (QTableView* grid : {grdLeftGutter, grdLeft, grdRightGutter, grdRight}) {
        grid->setFont(fixed);
        // Every grid gets the same row height from the fixed font, so a given scroll value shows
        // the same rows everywhere.
        grid->verticalHeader()->setDefaultSectionSize(QFontMetrics(fixed).height() + 2);
        gridLayout->addWidget(grid, grid == grdLeft || grid == grdRight ? 1 : 0);
    }
    // One selection: the focused row is the same in all four grids.
    for (QTableView* grid : {grdLeftGutter, grdRightGutter, grdRight})
        grid->setSelectionModel(grdLeft->selectionModel());
    // One vertical position.
    for (QTableView* grid : {grdLeftGutter, grdLeft, grdRightGutter, grdRight})
        connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
            // Only grids away from the new value are moved, so one change settles after a single
            // round.
            for (QTableView* other : {grdLeftGutter, grdLeft, grdRightGutter, grdRight})
                if (other->verticalScrollBar()->value() != value)
                    other->verticalScrollBar()->setValue(value);
        });
    connect(grdLeft->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // The focused row is scrolled into view in all four grids.
                if (current.isValid())
                    for (QTableView* grid : {grdLeftGutter, grdLeft, grdRightGutter, grdRight})
                        grid->scrollTo(FModel->index(current.row(), 0));
            });
    layout->addWidget(grids, 1);

    sbCompare = new QScrollBar(Qt::Horizontal, this);
    sbCompare->setObjectName(QStringLiteral("sbCompare"));
    // The shared bar moves only the two text grids; UpdateScrollBar sets its range.
    connect(sbCompare, &QScrollBar::valueChanged, this, [this](int value) {
        grdLeft->horizontalScrollBar()->setValue(value);
        grdRight->horizontalScrollBar()->setValue(value);
    });
    layout->addWidget(sbCompare);

    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    stMatches = new QLabel(status);
    stModified = new QLabel(status);
    stAdded = new QLabel(status);
    stDeleted = new QLabel(status);
    for (QLabel* panel : {stMatches, stModified, stAdded, stDeleted})
        status->addWidget(panel, 1);
    layout->addWidget(status);

    // The model is bound to the member lists here, and every later reset passes the same two
    // lists.
    FModel->SetSides(&source1, &source2);

    connect(acNextChanges, &QAction::triggered, this, [this] { NextChanges(); });
    connect(acPreviousChanges, &QAction::triggered, this, [this] { PreviousChanges(); });
    for (QAction* toggle : {acIgnoreCase, acIgnoreWhiteSpace})
        connect(toggle, &QAction::toggled, this, [this] {
            ClearResult();
            Rehash();
            Compare();
        });
    connect(acClose, &QAction::triggered, this, &QDialog::reject);
    // The Esc that closes a list must not close the window too: the list may close while
    // that key is still looking for its shortcut, so Close comes back after the key.
    cbLeft->OnPopup = cbRight->OnPopup = [this](bool open) {
        if (open)
            acClose->setEnabled(false);
        else
            QMetaObject::invokeMethod(
                this, [this] { acClose->setEnabled(true); }, Qt::QueuedConnection);
    };
    // Picking an item loads that side; showEvent blocks these signals while it fills the lists.
    connect(cbLeft, &QComboBox::currentIndexChanged, this,
            [this] { LoadLeft(cbLeft->currentText()); });
    connect(cbRight, &QComboBox::currentIndexChanged, this,
            [this] { LoadRight(cbRight->currentText()); });
    UpdateScrollBar();
}

TfrmDDLDiff::~TfrmDDLDiff() = default;

QString TfrmDDLDiff::GetDDL(const QString& aliasName) const {
    // An empty alias or no metadata list gives empty text, and so does any database that is not
    // SQLite with SQLite metadata.
    if (aliasName.isEmpty() || !FMetaList)
        return QString();
    auto* database =
        dynamic_cast<TQNSQLiteDatabase*>(FMetaList->FindDatabaseByAliasName(aliasName));
    auto* metadata =
        dynamic_cast<TQNSQLiteMetadata*>(FMetaList->FindMetadataByAliasName(aliasName));
    if (!database || !metadata)
        return QString();
    return ::GetDDL(*database, *metadata);
}

void TfrmDDLDiff::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The alias lists are filled on the first show only.
    if (FShown)
        return;
    FShown = true;
    QStringList aliases;
    if (FMetaList)
        for (int i = 0; i < FMetaList->GetMetadataCount(); ++i)
            aliases << FMetaList->GetMetadata(i)->GetAliasName();
    const QString left = FLeftDB;
    const QString right = FRightDB;
    for (TDiffCombo* combo : {cbLeft, cbRight}) {
        const QSignalBlocker blocker(combo);
        combo->clear();
        combo->addItems(aliases);
        // Starting from no selection makes the following setCurrentIndex a real change, so it
        // fires the load even for the first item. An alias that is not in the list gives -1, which
        // leaves that side empty.
        combo->setCurrentIndex(-1);
    }
    // Selecting an item loads that side.
    cbLeft->setCurrentIndex(aliases.indexOf(left));
    cbRight->setCurrentIndex(aliases.indexOf(right));
    LayoutGrids();
}

void TfrmDDLDiff::done(int result) {
    // The chosen aliases are kept in FLeftDB and FRightDB, which showEvent selects when it fills
    // the lists.
    FLeftDB = cbLeft->currentText();
    FRightDB = cbRight->currentText();
    QDialog::done(result);
}

void TfrmDDLDiff::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    LayoutGrids();
}

void TfrmDDLDiff::LayoutGrids() {
    UpdateScrollBar();
}

// Returns the model to positional rows, clears the counts and disables navigation; the hashes are
// kept.
void TfrmDDLDiff::ClearResult() {
    FModel->SetSides(&source1, &source2);
    for (QLabel* panel : {stMatches, stModified, stAdded, stDeleted})
        panel->clear();
    acPreviousChanges->setEnabled(false);
    acNextChanges->setEnabled(false);
}

void TfrmDDLDiff::Rehash() {
    const bool ignoreCase = acIgnoreCase->isChecked();
    const bool ignoreBlanks = acIgnoreWhiteSpace->isChecked();
    hashlist1.clear();
    hashlist2.clear();
    for (const QString& line : source1)
        hashlist1 << HashLine(line, ignoreCase, ignoreBlanks);
    for (const QString& line : source2)
        hashlist2 << HashLine(line, ignoreCase, ignoreBlanks);
}

void TfrmDDLDiff::LoadSide(const QString& alias, QStringList& source, QStringList& hashes,
                           int& width) {
    // Read first: a failure keeps what the window showed.
    QStringList lines;
    // Any failure is handed to HandleApplicationException, and the early return leaves this side's
    // lines, hashes and width as they were.
    try {
        lines = SplitDDLLines(GetDDL(alias));
    } catch (...) {
        HandleApplicationException(std::current_exception());
        return;
    }
    // Loading either side drops the result of the last compare.
    ClearResult();
    source = lines;
    hashes.clear();
    const bool ignoreCase = acIgnoreCase->isChecked();
    const bool ignoreBlanks = acIgnoreWhiteSpace->isChecked();
    for (const QString& line : source)
        hashes << HashLine(line, ignoreCase, ignoreBlanks);
    const QFontMetrics metrics(grdLeft->font());
    width = 0;
    for (const QString& line : source)
        width = std::max(width, metrics.horizontalAdvance(line));
    // Text width plus margins. For example, a widest line of 500 px with a focus margin of 1 gives
    // 500 + 2 + 2 + 8 = 512.
    width += 2 + 2 * grdLeft->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 8;
    // Resetting with the same lists makes the model count the new lines.
    FModel->SetSides(&source1, &source2);
    grdLeft->setColumnWidth(TDDLDiffModel::colLeftText, std::max(FLeftColumnWidth, 1));
    grdRight->setColumnWidth(TDDLDiffModel::colRightText, std::max(FRightColumnWidth, 1));
    UpdateScrollBar();
    // The compare runs only once both sides have lines.
    Compare();
}

void TfrmDDLDiff::LoadLeft(const QString& alias) {
    LoadSide(alias, source1, hashlist1, FLeftColumnWidth);
}

void TfrmDDLDiff::LoadRight(const QString& alias) {
    LoadSide(alias, source2, hashlist2, FRightColumnWidth);
}

void TfrmDDLDiff::Compare() {
    // With either side empty, the model stays positional.
    if (hashlist1.isEmpty() || hashlist2.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::vector<TDiffRecord> records =
        CompareLines(hashlist1, hashlist2, DDLLineObjects(source1), DDLLineObjects(source2));
    QApplication::restoreOverrideCursor();
    const TDiffCounts counts = CountDiff(records);
    FModel->SetRecords(std::move(records));
    // The column widths are set again after the model reset in SetRecords.
    grdLeft->setColumnWidth(TDDLDiffModel::colLeftText, std::max(FLeftColumnWidth, 1));
    grdRight->setColumnWidth(TDDLDiffModel::colRightText, std::max(FRightColumnWidth, 1));
    stMatches->setText(QStringLiteral(" Matches: ") + QString::number(counts.Matches));
    stModified->setText(QStringLiteral(" Modified: ") + QString::number(counts.Modified));
    stAdded->setText(QStringLiteral(" Added: ") + QString::number(counts.Added));
    stDeleted->setText(QStringLiteral(" Deleted: ") + QString::number(counts.Deleted));
    acPreviousChanges->setEnabled(true);
    acNextChanges->setEnabled(true);
}

int TfrmDDLDiff::FocusedRow() const {
    // The selection model is shared, so the left text grid's current row is the focused row in all
    // four grids; -1 when there is none.
    const QModelIndex current = grdLeft->selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TfrmDDLDiff::SetFocusedRow(int row) {
    // A row outside the model, including a negative one, leaves the focus where it is.
    if (row < 0 || row >= FModel->rowCount())
        return;
    // Selecting the whole row in the shared model highlights it in every grid, and
    // currentRowChanged then scrolls them all to it.
    grdLeft->selectionModel()->setCurrentIndex(FModel->index(row, TDDLDiffModel::colLeftText),
                                               QItemSelectionModel::ClearAndSelect |
                                                   QItemSelectionModel::Rows);
}

void TfrmDDLDiff::NextChanges() {
    // The search starts from the focused row, or from -1 when no row is focused.
    SetFocusedRow(NextChange(FModel->Kinds(), FocusedRow()));
}

void TfrmDDLDiff::PreviousChanges() {
    SetFocusedRow(PreviousChange(FModel->Kinds(), FocusedRow()));
}

void TfrmDDLDiff::UpdateScrollBar() {
    const int wider = std::max(FLeftColumnWidth, FRightColumnWidth);
    const int leftClient = grdLeft->viewport()->width();
    const int rightClient = grdRight->viewport()->width();
    // The bar is shown only when a side's text column is wider than its viewport. Before any text
    // is loaded both widths are 0, so it stays hidden.
    const bool needed = FLeftColumnWidth > leftClient || FRightColumnWidth > rightClient;
    sbCompare->setVisible(needed);
    // The page is the narrower viewport, and the range runs up to the wider column minus that
    // page. With columns of 1200 and 800 px and viewports of 600 and 620, the page is 600 and the
    // range is 0 to 600.
    const int page = std::min(leftClient, rightClient);
    sbCompare->setRange(0, std::max(0, wider - page));
    sbCompare->setPageStep(page);
}
