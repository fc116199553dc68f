#include "workbench/widgets/UKestraneDBGrid.h"
#include "workbench/widgets/UKestraneDBGridFilter.h"

#include "platform/db/DBCommon.h"
#include "platform/db/Fields.h"
#include "platform/widgets/DBControls.h"
#include "platform/widgets/HintWindow.h"
#include "quenta/core/QNSQLDataSet.h"
#include "quenta/sql/QNQuoteTools.h"
#include "workbench/widgets/FBlobView.h"
#include "workbench/widgets/FImageView.h"
#include "workbench/widgets/FMemoView.h"
#include "workbench/widgets/FRecordEditor.h"
#include "workbench/widgets/QtPrompter.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTimeEdit>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <limits>
#include <optional>

// --- TKestraneDataLink ---

void TKestraneDataLink::ActiveChanged() {
    if (FGrid)
        FGrid->GridChanged();
}

void TKestraneDataLink::DataSetChanged() {
    if (FGrid)
        FGrid->LinkRowsChanged();
}

void TKestraneDataLink::DataSetScrolled(int distance) {
    (void)distance;
    DataSetChanged();
}

void TKestraneDataLink::LayoutChanged() {
    if (FGrid)
        FGrid->GridChanged();
}

void TKestraneDataLink::RecordChanged(TField* field) {
    (void)field;
    // A changed value may be a picture: decoded again when painted.
    if (FGrid)
        FGrid->Model()->ForgetPictures();
    DataSetChanged();
}

void TKestraneDataLink::EditingChanged() {
    if (FGrid)
        FGrid->Model()->ForgetPictures();
    DataSetChanged();
}

void TKestraneDataLink::UpdateData() {
    if (FGrid)
        FGrid->CommitEditor();
}

// --- cell editors ---

class TKestraneGridDelegate : public QStyledItemDelegate {
    static constexpr const char* LoadedValueProperty = "tavrelLoadedValue";

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        auto* model = static_cast<const TKestraneGridModel*>(index.model());
        if (int kind = 0;
            TKestraneGridModel::DateEditorKind(model->ColumnField(index.column()), &kind)) {
            // A date editor when the value can be shown in one (a NULL or a date before the
            // calendar's range edits as text).
            auto* date = new QDateTimeEdit(parent);
            SetUpDateTimeEdit(date, TDBDateEdit::TKind(kind));
            if (model->LoadDateEditor(index, date)) {
                FEditor = date;
                return date;
            }
            delete date;
        }
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // A line edit stops at 32,767 characters by default and would commit the cut text.
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setMaxLength(std::numeric_limits<int>::max());
            // The column grows while the user types (the field is looked up at each key).
            auto* grid = static_cast<TKestraneDBGrid*>(QObject::parent());
            const int column = index.column();
            connect(line, &QLineEdit::textEdited, line, [grid, column](const QString& text) {
                grid->UpdateColumnWidth(grid->Model()->ColumnField(column),
                                        text + QLatin1String("1H"));
            });
        }
        FEditor = editor;
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* date = qobject_cast<QDateTimeEdit*>(editor)) {
            static_cast<const TKestraneGridModel*>(index.model())->LoadDateEditor(index, date);
            date->setProperty(LoadedValueProperty, date->dateTime());
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        if (auto* date = qobject_cast<QDateTimeEdit*>(editor)) {
            // Only a value the user changed is written (to the seconds the editor shows).
            const QDateTime loaded = date->property(LoadedValueProperty).toDateTime();
            const QDateTime shown = date->dateTime();
            if (loaded.date() != shown.date() ||
                loaded.time().toString(QStringLiteral("HH:mm:ss")) !=
                    shown.time().toString(QStringLiteral("HH:mm:ss")))
                static_cast<TKestraneGridModel*>(model)->StoreDateEditor(index, shown);
            return;
        }
        // Only what the user changed is written: an untouched cell leaves the record alone.
        if (auto* line = qobject_cast<QLineEdit*>(editor); line != nullptr && !line->isModified())
            return;
        QStyledItemDelegate::setModelData(editor, model, index);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The focused cell gets a plain solid frame instead of the style's dotted one.
        QStyleOptionViewItem cell = option;
        const bool focused = cell.state.testFlag(QStyle::State_HasFocus);
        cell.state.setFlag(QStyle::State_HasFocus, false);
        QStyledItemDelegate::paint(painter, cell, index);
        if (focused)
            DrawFocusRect(painter, option.rect);
        auto* grid = static_cast<const TKestraneDBGrid*>(parent());
        if (!grid->HasBlobButton(index))
            return;
        QStyleOptionButton button;
        button.initFrom(option.widget);
        button.rect = TKestraneDBGrid::BlobButtonRect(option.rect);
        button.text = QStringLiteral("\u2026");
        QStyle* style = option.widget != nullptr ? option.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
    }

    QWidget* OpenEditor() const { return FEditor; }

    // A solid black one-pixel frame on the cell's outermost pixels.
    static void DrawFocusRect(QPainter* painter, const QRect& rect) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(QPen(Qt::black, 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }

private:
    mutable QPointer<QWidget> FEditor;
};

// --- the view ---

class TKestraneGridView : public QTableView {
public:
    explicit TKestraneGridView(TKestraneDBGrid* grid) : QTableView(grid), FGrid(grid) {}

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
        const int column = std::max(currentIndex().column(), 0);
        const int page = std::max(1, FGrid->VisibleRowCount() - 1);
        int distance = 0;
        switch (action) {
        case MoveUp:
        case MovePrevious:
            distance = action == MoveUp ? -1 : 0;
            break;
        case MoveDown:
            distance = 1;
            break;
        case MovePageUp:
            distance = -page;
            break;
        case MovePageDown:
            distance = page;
            break;
        case MoveHome:
        case MoveEnd:
            if (!(modifiers & Qt::ControlModifier))
                return QTableView::moveCursor(action, modifiers);
            distance = action == MoveHome ? INT_MIN : INT_MAX;
            break;
        default:
            return QTableView::moveCursor(action, modifiers);
        }
        if (distance == 0)
            return QTableView::moveCursor(action, modifiers);
        const int row = FGrid->MoveRecords(distance);
        // The view already focuses the new row (the dataset's move synchronised it), so the
        // selection follows here rather than in currentChanged.
        FGrid->UserFocusedRow(row, modifiers, false);
        return model()->index(row, column);
    }

    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
        QTableView::currentChanged(current, previous);
        if (!FGrid->FSyncing && current.isValid())
            FGrid->UserFocusedRow(current.row(), FModifiers, FByMouse);
        // The selected cells are the focused column's: they move with it.
        if (FGrid->FCellSelect && current.column() != previous.column())
            FGrid->SyncSelection();
    }

public:
    // The height a row's cells ask for (wrapped text, several lines, pictures).
    int RowContentHeight(int row) const { return sizeHintForRow(row); }

    void CommitAndClose(QWidget* editor) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::SelectAll)) {
            FGrid->SelectAll();
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Escape && state() != EditingState) {
            FGrid->CancelRecord();
            event->accept();
            return;
        }
        FModifiers = event->modifiers();
        FByMouse = false;
        QTableView::keyPressEvent(event);
        FModifiers = Qt::NoModifier;
    }

    void mousePressEvent(QMouseEvent* event) override {
        FGrid->FLastMousePos = event->position().toPoint();
        const QModelIndex pressed = indexAt(event->position().toPoint());
        if (event->button() == Qt::LeftButton && FGrid->HasBlobButton(pressed) &&
            TKestraneDBGrid::BlobButtonRect(visualRect(pressed))
                .contains(event->position().toPoint())) {
            event->accept();
            FGrid->BlobEditorPropertiesButtonClick();
            return;
        }
        FModifiers = event->modifiers();
        FByMouse = true;
        const QModelIndex index = indexAt(event->position().toPoint());
        // A click on the focused row still changes the selection.
        if (index.isValid() && index.row() == currentIndex().row())
            FGrid->UserFocusedRow(index.row(), FModifiers, true);
        QTableView::mousePressEvent(event);
        FModifiers = Qt::NoModifier;
        FByMouse = false;
        // A drag from here selects the records it passes.
        if (event->button() == Qt::LeftButton && index.isValid() && state() != EditingState)
            FGrid->FPull.Begin(FGrid->RecordIdOfRow(index.row()), index.column());
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        const QPoint pos = event->position().toPoint();
        FGrid->FLastMousePos = pos;
        if (FGrid->FPull.Active() && (event->buttons() & Qt::LeftButton) &&
            state() != EditingState) {
            // Above or below the rows shown, the first or last row shown counts.
            const int rows = model()->rowCount();
            int row = rowAt(pos.y());
            if (row < 0 && rows > 0)
                row = pos.y() < 0 ? 0 : rows - 1;
            int column = columnAt(pos.x());
            if (column < 0)
                column = std::max(currentIndex().column(), 0);
            if (row >= 0 && FGrid->FPull.Moved(FGrid->RecordIdOfRow(row), column))
                FGrid->PullTo(row, column);
        } else
            QTableView::mouseMoveEvent(event);
        FGrid->UpdateHint(pos);
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        FGrid->FPull.End();
        QTableView::mouseReleaseEvent(event);
    }

public:
    // Focuses a cell as a Shift+click would: the records from the anchor to its row are
    // selected.
    void FocusExtending(int row, int column) {
        const QModelIndex target = model()->index(row, column);
        if (!target.isValid())
            return;
        FModifiers = Qt::ShiftModifier;
        FByMouse = true;
        if (target == currentIndex())
            FGrid->UserFocusedRow(row, FModifiers, true);
        else
            setCurrentIndex(target);
        FModifiers = Qt::NoModifier;
        FByMouse = false;
    }

    // Focuses a row as a click on it with these modifiers would.
    void FocusClicked(int row, Qt::KeyboardModifiers modifiers) {
        const int column = std::max(currentIndex().column(), 0);
        const QModelIndex target = model()->index(row, column);
        if (!target.isValid())
            return;
        FModifiers = modifiers;
        FByMouse = true;
        if (target.row() == currentIndex().row())
            FGrid->UserFocusedRow(row, FModifiers, true);
        else
            setCurrentIndex(target);
        FModifiers = Qt::NoModifier;
        FByMouse = false;
    }

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        FGrid->FLastMousePos = event->position().toPoint();
        // The record editor takes the double click only with the cell editors switched on.
        if (event->button() == Qt::LeftButton && FGrid->EditBlobs() &&
            indexAt(event->position().toPoint()).isValid() && FGrid->ViewCellDblClick()) {
            event->accept();
            return;
        }
        QTableView::mouseDoubleClickEvent(event);
    }

    bool viewportEvent(QEvent* event) override {
        if (event->type() == QEvent::Leave) {
            FGrid->FLastMousePos.reset();
            FGrid->FCellHint.Cancel();
            FGrid->FHintWindow->ReleaseHint();
        }
        // The grid shows its own delayed hints.
        if (event->type() == QEvent::ToolTip)
            return true;
        const bool handled = QTableView::viewportEvent(event);
        // The rows shown follow the viewport's height.
        if (event->type() == QEvent::Resize)
            FGrid->UpdateBufferCount();
        return handled;
    }

    // No incremental search: typed letters never move the current record.
    void keyboardSearch(const QString& search) override { (void)search; }

    void wheelEvent(QWheelEvent* event) override {
        FWheelDelta += event->angleDelta().y();
        const int notches = FWheelDelta / 120;
        FWheelDelta -= notches * 120;
        if (notches != 0)
            FGrid->MoveRecords(-notches * 3);
        event->accept();
    }

private:
    TKestraneDBGrid* FGrid;
    Qt::KeyboardModifiers FModifiers = Qt::NoModifier;
    bool FByMouse = false;
    int FWheelDelta = 0;
};

// --- TKestraneDBGrid ---

TKestraneDBGrid::TKestraneDBGrid(QWidget* parent)
    : QWidget(parent), FDataLink(this), FModel(&FDataLink), FView(new TKestraneGridView(this)),
      FDelegate(new TKestraneGridDelegate(this)), FHeader(new TKestraneGridHeader(FView)),
      FHintWindow(new THintWindow(this)), FScrollBar(new QScrollBar(Qt::Vertical, this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FView, 1);
    layout->addWidget(FScrollBar);
    FView->setHorizontalHeader(FHeader);
    FView->setModel(&FModel);
    FHeader->OnFilterEdited = [this](int column, bool finished) { FilterEdited(column, finished); };
    FHeader->OnFilterBoxClicked = [this](int column) { ShowFilterBox(column); };
    FModel.OnTextShown = [this](TField* field, const QString& text) {
        UpdateColumnWidth(field, text);
    };
    FModel.OnPictureShown = [this](int height) { PictureShown(height); };
    FOddRowColor = palette().color(QPalette::Button);
    FEvenRowColor = palette().color(QPalette::Base);
    FModel.SetRowColors(FAlternateRowColor, FOddRowColor, FEvenRowColor);
    FModel.SetHeader(FView->horizontalHeader());
    FView->horizontalHeader()->setSectionsClickable(true);
    connect(FView->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        FModel.CycleSort(column, QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
        if (OnSortChanged)
            OnSortChanged(this);
    });
    FView->setItemDelegate(FDelegate);
    // The last mouse position names the field under the pointer (SelectedField).
    FView->setMouseTracking(true);
    FView->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    // The view's own scroll bar would span only the rows it holds; ours spans the records.
    FView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FView->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    FView->setSelectionMode(QAbstractItemView::NoSelection);
    FView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The vertical header is the row indicator: empty sections whose lower edges size rows.
    QHeaderView* rowIndicator = FView->verticalHeader();
    rowIndicator->setMinimumWidth(fontMetrics().height());
    FBaseRowHeight = rowIndicator->defaultSectionSize();
    SetDataRowSizing(FDataRowSizing);
    connect(rowIndicator, &QHeaderView::sectionResized, this,
            [this](int, int, int newSize) { RowSectionResized(newSize); });
    connect(rowIndicator, &QHeaderView::sectionHandleDoubleClicked, this,
            [this] { SetDataRowHeight(0); });
    // The row indicators select records the grid's way (the view's own handling would move the
    // focus only).
    disconnect(rowIndicator, &QHeaderView::sectionPressed, FView, nullptr);
    disconnect(rowIndicator, &QHeaderView::sectionEntered, FView, nullptr);
    rowIndicator->viewport()->installEventFilter(this);
    connect(rowIndicator, &QHeaderView::sectionPressed, this,
            [this](int section) { IndicatorPressed(section); });
    connect(rowIndicator, &QHeaderView::sectionEntered, this,
            [this](int section) { IndicatorEntered(section); });
    // Wrapped text needs other heights when its column's width changes.
    connect(FView->horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        if (FCellAutoHeight && FDataRowHeight == 0)
            PostRowHeight();
    });
    FScrollBar->setRange(0, 0);
    FCellHint.OnAskAgain = [this] {
        if (FLastMousePos)
            UpdateHint(*FLastMousePos);
        else
            FHintWindow->ReleaseHint();
    };
    // The filter cells follow the columns when the view scrolls sideways.
    connect(FView->horizontalScrollBar(), &QScrollBar::valueChanged, FHeader,
            [this] { FHeader->PlaceEditors(); });
    connect(FScrollBar, &QScrollBar::valueChanged, this,
            [this](int value) { ScrollBarMoved(value); });
}

TKestraneDBGrid::~TKestraneDBGrid() {
    // The link must not call back into a half-destroyed grid.
    FDataLink.SetDataSource(nullptr);
}

QTableView* TKestraneDBGrid::View() const {
    return FView;
}

void TKestraneDBGrid::EnableEditing(bool value) {
    FModel.SetEditingEnabled(value);
}

void TKestraneDBGrid::CommitEditor() {
    // Committing writes the field, which may ask the dataset to update the record again.
    if (FCommittingEditor)
        return;
    if (QWidget* editor = FDelegate->OpenEditor(); editor != nullptr && editor->isVisible()) {
        const QScopedValueRollback guard(FCommittingEditor, true);
        FView->CommitAndClose(editor);
    }
}

void TKestraneDBGrid::CancelRecord() {
    TDataSet* dataSet = DataSet();
    if (dataSet == nullptr || !IsEditState(dataSet->State()))
        return;
    try {
        dataSet->Cancel();
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
}

QString TKestraneDBGrid::OrderClause() const {
    QStringList parts;
    for (const auto& [name, order] : FModel.SortColumns()) {
        // Brackets cannot hold "]": such a name goes in double quotes, so a name can never
        // end the bracket early and add sort terms of its own.
        QString part = QuoteRawIdentifier(name, QStringLiteral("[]"));
        if (order == Qt::DescendingOrder)
            part += QLatin1String(" DESC");
        parts << part;
    }
    const QString clause = parts.join(QLatin1String(", ")).trimmed();
    return clause.isEmpty() ? QString() : QLatin1String("order by ") + clause;
}

static IPrompter& TKestraneDBGridPrompter(IPrompter* given, std::unique_ptr<IPrompter>& own,
                                          QWidget* owner) {
    if (given != nullptr)
        return *given;
    if (!own)
        own = std::make_unique<TQtPrompter>(owner);
    return *own;
}

void TKestraneDBGrid::DeleteSelected(bool confirm) {
    TDataSet* dataSet = DataSet();
    if (dataSet == nullptr || !dataSet->Active() || dataSet->IsEmpty())
        return;
    if (confirm) {
        const QString question = GetSelectedCount() > 1
                                     ? QStringLiteral("Delete all selected records?")
                                     : QStringLiteral("Delete record?");
        if (TKestraneDBGridPrompter(FPrompter, FOwnPrompter, this)
                .MessageDlg(question, mtConfirmation, mbYes | mbNo) != mrYes)
            return;
    }
    InternalDeleteSelected();
}

std::vector<std::pair<int, int>> TKestraneDBGrid::RangesToDelete() {
    TDataSet* dataSet = DataSet();
    if (FSelection.IsEmpty())
        return {{dataSet->RecNo(), dataSet->RecNo()}};
    // A selection reaching past an estimated count: the last record makes the count exact.
    if (FSelection.Ranges().back().second > dataSet->RecordCount())
        dataSet->Last();
    const int count = dataSet->RecordCount();
    std::vector<std::pair<int, int>> result;
    for (const auto& [first, last] : FSelection.Ranges())
        if (first <= count)
            result.emplace_back(first, std::min(last, count));
    return result;
}

void TKestraneDBGrid::InternalDeleteSelected() {
    TDataSet* dataSet = DataSet();
    if (dataSet == nullptr || !dataSet->Active() || dataSet->IsEmpty())
        return;
    CommitEditor();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restoreCursor = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    dataSet->DisableControls();
    // Controls come back (and the selection goes) after the deletes, also after a failure; a
    // failure of that clean-up while a delete error is on its way is dropped for the first.
    const auto finish = [this, dataSet] {
        dataSet->EnableControls();
        FSelection.Clear();
        FAnchorRecNo = 0;
        SyncSelection();
    };
    try {
        DeleteRanges(dataSet);
    } catch (...) {
        try {
            finish();
        } catch (...) {
        }
        throw;
    }
    finish();
}

void TKestraneDBGrid::DeleteRanges(TDataSet* dataSet) {
    // The highest range first, so the ranges still to delete keep their record numbers; within
    // a range the record after a deleted one takes its number, so the range's first record
    // is deleted as many times as the range is long.
    const auto ranges = RangesToDelete();
    for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
        for (int left = range->second - range->first + 1; left > 0; --left) {
            if (dataSet->IsEmpty())
                return;
            if (dataSet->RecNo() != range->first)
                dataSet->SetRecNo(range->first);
            if (dataSet->RecNo() != range->first)
                break;
            dataSet->Delete();
        }
    }
}

TField* TKestraneDBGrid::SelectedField() const {
    if (!FLastMousePos)
        return nullptr;
    const QModelIndex index = FView->indexAt(*FLastMousePos);
    return index.isValid() ? FModel.ColumnField(index.column()) : nullptr;
}

bool TKestraneDBGrid::ViewCellDblClick() {
    if (!FRecordEditorOnDblClick)
        return false;
    EditRecord();
    return true;
}

void TKestraneDBGrid::BlobEditorPropertiesButtonClick() {
    EditBlobField(SelectedField());
}

bool TKestraneDBGrid::HasBlobButton(const QModelIndex& index) const {
    if (!FEditBlobs || IsReadOnly() || !index.isValid() || index.row() != FDataLink.ActiveRecord())
        return false;
    TField* field = FModel.ColumnField(index.column());
    return field != nullptr && IsBinaryBlobField(field);
}

QRect TKestraneDBGrid::BlobButtonRect(const QRect& cell) {
    const int width = std::min(cell.width(), std::max(16, cell.height()));
    return QRect(cell.right() - width + 1, cell.top(), width, cell.height());
}

void TKestraneDBGrid::EditRecord() {
    TDataSet* dataSet = DataSet();
    if (dataSet == nullptr)
        return;
    CommitEditor();
    TfrmRecordEditor editor(TKestraneDBGridPrompter(FPrompter, FOwnPrompter, this), this);
    editor.FDataSet = dataSet;
    editor.Execute();
}

void TKestraneDBGrid::EditBlob(TField* field) {
    if (field != nullptr)
        TfrmBlobView::EditBlob(field, IsReadOnly(),
                               TKestraneDBGridPrompter(FPrompter, FOwnPrompter, this));
}

void TKestraneDBGrid::EditImage(TField* field) {
    if (field != nullptr)
        TfrmImageView::EditImage(field, IsReadOnly(),
                                 TKestraneDBGridPrompter(FPrompter, FOwnPrompter, this));
}

void TKestraneDBGrid::EditMemo(TField* field) {
    if (field != nullptr)
        TfrmMemoView::EditText(field, IsReadOnly(),
                               TKestraneDBGridPrompter(FPrompter, FOwnPrompter, this));
}

void TKestraneDBGrid::EditBlobField(TField* field) {
    if (!FEditBlobs || field == nullptr || !field->IsBlob())
        return;
    if (IsMemoField(field)) {
        EditMemo(field);
        return;
    }
    if (field->DataType() == ftGraphic) {
        EditImage(field);
        return;
    }
    // The whole value decides: a picture's first bytes may come from a value left out.
    if (auto* qnDataSet = dynamic_cast<TQNDataSet*>(field->DataSet()))
        qnDataSet->RequestFullData(field);
    if (IsSupportedImage(field))
        EditImage(field);
    else
        EditBlob(field);
}

void TKestraneDBGrid::SetDataSource(TDataSource* value) {
    if (value == FDataLink.DataSource())
        return;
    // The grid reads BLOB values only for the pictures it paints.
    if (value != nullptr)
        if (auto* sqlDataSet = dynamic_cast<TQNSQLDataSet*>(value->DataSet()))
            sqlDataSet->SetCacheBlobs(false);
    FDataLink.SetDataSource(value);
    SetDefaultProperties();
    GridChanged();
}

int TKestraneDBGrid::VisibleRowCount() const {
    const int rowHeight = std::max(1, FView->verticalHeader()->defaultSectionSize());
    const int height = FView->viewport()->height();
    return std::max(1, (height + rowHeight - 1) / rowHeight);
}

int TKestraneDBGrid::RecNoOfRow(int row) const {
    TDataSet* dataSet = DataSet();
    if (dataSet == nullptr || !dataSet->Active() || dataSet->IsEmpty())
        return 0;
    return dataSet->RecNo() - FDataLink.ActiveRecord() + row;
}

int TKestraneDBGrid::TopRecNo() const {
    return RecNoOfRow(0);
}

qint64 TKestraneDBGrid::GetSelectedCount() const {
    TDataSet* dataSet = DataSet();
    if (dataSet == nullptr || !dataSet->Active())
        return 0;
    return FSelection.Count(std::max(dataSet->RecordCount(), 0));
}

void TKestraneDBGrid::SetCellSelect(bool value) {
    FCellSelect = value;
    FView->setSelectionBehavior(value ? QAbstractItemView::SelectItems
                                      : QAbstractItemView::SelectRows);
    SyncSelection();
}

QList<int> TKestraneDBGrid::SelectedColumns() const {
    QList<int> columns;
    if (FCellSelect) {
        const QModelIndex current = FView->currentIndex();
        if (current.isValid())
            columns << current.column();
    } else {
        for (int column = 0; column < FModel.columnCount(); ++column)
            columns << column;
    }
    return columns;
}

void TKestraneDBGrid::ClearSelection() {
    FSelection.Clear();
    SyncSelection();
}

void TKestraneDBGrid::SelectAll() {
    TDataSet* dataSet = DataSet();
    if (dataSet == nullptr || !dataSet->Active() || dataSet->IsEmpty())
        return;
    // One range whatever the count: the records past an estimated count are included too.
    FSelection.Clear();
    FSelection.Select(1, INT_MAX);
    SyncSelection();
}

void TKestraneDBGrid::SelectRecords(int first, int last) {
    FSelection.Select(first, last);
    SyncSelection();
}

void TKestraneDBGrid::SetThumbTracking(bool value) {
    FThumbTracking = value;
    FScrollBar->setTracking(value);
}

void TKestraneDBGrid::GridChanged() {
    FSelection.Clear();
    FAnchorRecNo = 0;
    // The model lets go of the old fields at once; sizing waits for the burst to end.
    RebindColumns();
    UpdateBufferCount();
    if (FGridChangeNotified)
        return;
    FGridChangeNotified = true;
    QMetaObject::invokeMethod(
        this, [this] { WMGridChange(); }, Qt::QueuedConnection);
}

void TKestraneDBGrid::RebindColumns() {
    // The widths of the columns going away are remembered by name, so reopening the same
    // result (or a locked refresh) gives its columns back their widths.
    for (int column = 0; column < FModel.columnCount(); ++column)
        FColWidths.SetWidth(FModel.ColumnNames().at(column), FView->columnWidth(column));
    FModel.RecreateColumns();
    for (int column = 0; column < FModel.columnCount(); ++column)
        if (const int width = FColWidths.GetWidth(FModel.ColumnNames().at(column)); width > 0)
            FView->setColumnWidth(column, width);
    SyncFilterRow();
}

// --- filter row ---

bool TKestraneDBGrid::FilterRowVisible() const {
    return FHeader->FilterRowVisible();
}

void TKestraneDBGrid::SetFilterRowVisible(bool value) {
    FHeader->SetFilterRowVisible(value);
}

void TKestraneDBGrid::SyncFilterRow() {
    // While the dataset is closed the cells wait: a refresh that closes and reopens the same
    // result keeps them.
    TDataSet* dataSet = DataSet();
    if (dataSet == nullptr || !dataSet->Active())
        return;
    FHeader->SetColumns(FModel.ColumnNames(), [this](int column) {
        const TField* field = FModel.ColumnField(column);
        return field != nullptr && field->FieldKind() == fkData &&
               !FilterFieldName(field->FieldName()).isEmpty();
    });
    // An empty cell says how what is typed into it is matched.
    for (int column = 0; column < FModel.columnCount(); ++column)
        if (QLineEdit* editor = FHeader->FilterEditor(column)) {
            const TField* field = FModel.ColumnField(column);
            editor->setPlaceholderText(FilterHint(field));
            editor->setToolTip(FilterHintDetail(field));
        }
    // A filter set or removed by someone else (or another result) leaves the cells blank
    // rather than showing conditions that are not applied.
    const QString active = dataSet->Filtered() ? dataSet->Filter() : QString();
    if (active != FAppliedFilter) {
        FHeader->ClearFilters();
        FAppliedFilter = active;
    }
}

void TKestraneDBGrid::FilterEdited(int column, bool finished) {
    TField* field = FModel.ColumnField(column);
    if (field == nullptr)
        return;
    // The column grows with what is typed, as it does for a cell.
    if (QLineEdit* editor = FHeader->FilterEditor(column); editor != nullptr && !finished)
        UpdateColumnWidth(field, editor->text() + QLatin1String("1H"));
    if (!finished && FilterAppliesOnExit(field))
        return;
    FHeader->TakeFilterText(column);
    ApplyFilter();
}

void TKestraneDBGrid::SetColumnFilter(int column, const QString& text, bool exact) {
    FHeader->SetFilterText(column, text, exact);
    ApplyFilter();
}

void TKestraneDBGrid::ApplyFilter() {
    TDataSet* dataSet = DataSet();
    if (dataSet == nullptr || !dataSet->Active())
        return;
    QStringList conditions;
    for (int column = 0; column < FModel.columnCount(); ++column) {
        const QString condition = FilterCondition(
            FModel.ColumnField(column), FHeader->FilterValue(column), FHeader->FilterExact(column));
        if (!condition.isEmpty())
            conditions << condition;
    }
    const QString expression = conditions.join(QLatin1String(" AND "));
    if (expression == FAppliedFilter && dataSet->Filtered() == !expression.isEmpty())
        return;
    CommitEditor();
    // Set first, so the reopen the dataset does finds the cells in step with its filter.
    FAppliedFilter = expression;
    try {
        if (expression.isEmpty()) {
            dataSet->SetFiltered(false);
            dataSet->SetFilter(QString());
        } else {
            dataSet->SetFilter(expression);
            dataSet->SetFiltered(true);
        }
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
    // The reopen the filter caused read the rows in their stored order: the owner sorts them
    // again, or the header stops showing a sort they no longer have.
    if (!FModel.SortColumns().empty()) {
        if (OnSortChanged)
            OnSortChanged(this);
        else
            FModel.SetSortColumns({});
    }
}

QStringList TKestraneDBGrid::FilterBoxValues(int column) const {
    TField* field = FModel.ColumnField(column);
    if (field == nullptr || IsBinaryBlobField(field))
        return {};
    // Only the rows the grid holds: a box never reads the rest of the result.
    QStringList values;
    for (int row = 0; row < FDataLink.RecordCount(); ++row) {
        TActiveBufferScope scope(const_cast<TKestraneDataLink*>(&FDataLink), row);
        if (!field->IsNull())
            values << field->DisplayText().left(TKestraneGridModel::MaxCellText);
    }
    values.removeDuplicates();
    const bool numeric = field->DataType() != ftString && field->DataType() != ftWideString &&
                         field->DataType() != ftMemo && field->DataType() != ftWideMemo;
    std::sort(values.begin(), values.end(), [numeric](const QString& a, const QString& b) {
        bool okA = false, okB = false;
        const double x = numeric ? a.toDouble(&okA) : 0, y = numeric ? b.toDouble(&okB) : 0;
        if (okA && okB && x != y)
            return x < y;
        return a < b;
    });
    return values;
}

void TKestraneDBGrid::ShowFilterBox(int column) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("(All)"), this,
                    [this, column] { SetColumnFilter(column, QString(), false); });
    for (const QString& value : FilterBoxValues(column))
        menu->addAction(value, this,
                        [this, column, value] { SetColumnFilter(column, value, true); });
    const QRect box = FHeader->FilterBoxRect(column);
    menu->popup(FHeader->viewport()->mapToGlobal(box.bottomLeft()));
}

void TKestraneDBGrid::ProcessMessageLoop() {
    if (FGridChangeNotified)
        WMGridChange();
    if (FColWidthsPending)
        ApplyColumnWidths();
}

void TKestraneDBGrid::WMGridChange() {
    // Already run by ProcessMessageLoop when the queued call arrives.
    if (!FGridChangeNotified)
        return;
    FGridChangeNotified = false;
    if (!FLockedColumns)
        AdjustColumns();
}

void TKestraneDBGrid::SetAlternateRowColor(bool value) {
    FAlternateRowColor = value;
    FModel.SetRowColors(FAlternateRowColor, FOddRowColor, FEvenRowColor);
}

void TKestraneDBGrid::SetOddRowColor(const QColor& value) {
    FOddRowColor = value;
    FModel.SetRowColors(FAlternateRowColor, FOddRowColor, FEvenRowColor);
}

void TKestraneDBGrid::SetEvenRowColor(const QColor& value) {
    FEvenRowColor = value;
    FModel.SetRowColors(FAlternateRowColor, FOddRowColor, FEvenRowColor);
}

void TKestraneDBGrid::SetShowImages(bool value) {
    if (value == FModel.ShowImages())
        return;
    FModel.SetShowImages(value);
    // Rows go back to text height; pictures shown again make them tall enough.
    FPictureRowHeight = 0;
    ApplyRowHeight();
}

int TKestraneDBGrid::RowHeight() const {
    return FView->verticalHeader()->defaultSectionSize();
}

void TKestraneDBGrid::PictureShown(int height) {
    // Automatic row height: all rows grow to the tallest picture shown (scrolling never
    // makes them jump back and forth); applied after the paint.
    const int needed = std::min(height, TKestraneGridModel::ThumbnailSize) + 4;
    if (needed <= FPictureRowHeight)
        return;
    FPictureRowHeight = needed;
    PostRowHeight();
}

void TKestraneDBGrid::PostRowHeight() {
    if (FRowHeightPending)
        return;
    FRowHeightPending = true;
    QMetaObject::invokeMethod(
        this, [this] { ApplyRowHeight(); }, Qt::QueuedConnection);
}

void TKestraneDBGrid::ApplyRowHeight() {
    FRowHeightPending = false;
    QHeaderView* rows = FView->verticalHeader();
    const int height = FDataRowHeight > 0
                           ? FDataRowHeight
                           : std::max(FBaseRowHeight, FModel.ShowImages() ? FPictureRowHeight : 0);
    const bool fitContent = FCellAutoHeight && FDataRowHeight == 0;
    const bool wasSizing = std::exchange(FSizingRows, true);
    const auto restore = qScopeGuard([this, wasSizing] { FSizingRows = wasSizing; });
    const bool heightChanged = height != rows->defaultSectionSize();
    if (heightChanged)
        rows->setDefaultSectionSize(height);
    // Every row the same height, or each grown to its content; only the rows held are sized.
    for (int row = 0; row < FModel.rowCount(); ++row) {
        const int wanted = fitContent ? std::max(height, FView->RowContentHeight(row)) : height;
        if (rows->sectionSize(row) != wanted)
            rows->resizeSection(row, wanted);
    }
    // Another height holds another number of rows (the new rows come back here once).
    if (heightChanged)
        UpdateBufferCount();
}

void TKestraneDBGrid::RowSectionResized(int newSize) {
    // The user dragged a row's edge: that height goes to every row.
    if (FSizingRows || !FDataRowSizing)
        return;
    FDataRowHeight = newSize;
    PostRowHeight();
}

void TKestraneDBGrid::SetDataRowSizing(bool value) {
    FDataRowSizing = value;
    FView->verticalHeader()->setSectionResizeMode(value ? QHeaderView::Interactive
                                                        : QHeaderView::Fixed);
}

void TKestraneDBGrid::SetDataRowHeight(int value) {
    FDataRowHeight = std::max(value, 0);
    ApplyRowHeight();
}

void TKestraneDBGrid::SetCellAutoHeight(bool value) {
    FCellAutoHeight = value;
    FView->setWordWrap(value);
    ApplyRowHeight();
}

void TKestraneDBGrid::SetDefaultProperties() {
    FView->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    FView->setTabKeyNavigation(true);
    SetAdjustColumnByText(FAdjustColumnByText);
    SetAlternateRowColor(FAlternateRowColor);
    FPictureRowHeight = 0;
    SetDataRowSizing(true);
    SetDataRowHeight(0);
}

void TKestraneDBGrid::SetAdjustColumnByText(bool value) {
    FAdjustColumnByText = value;
    FView->horizontalHeader()->setSectionResizeMode(value ? QHeaderView::Interactive
                                                          : QHeaderView::Stretch);
}

int TKestraneDBGrid::TextColumnWidth(const TField* field, const QString& text) const {
    const TFieldType type = field->DataType();
    if (IsBinaryBlobField(field) || type == ftBoolean)
        return 0;
    QString shown = type == ftCurrency ? QLatin1String("$") + text : text;
    // The first line (with its line feed), and never more than a cell shows.
    const qsizetype lineFeed = shown.indexOf(QLatin1Char('\n'));
    if (lineFeed >= 0)
        shown.truncate(lineFeed + 1);
    shown.truncate(TKestraneGridModel::MaxCellText);
    int width = std::clamp(fontMetrics().horizontalAdvance(shown) + 8, 64, 400);
    if ((type == ftDate || type == ftTime || type == ftDateTime) && !IsReadOnly())
        width += style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    return width;
}

int TKestraneDBGrid::HeaderColumnWidth(const TField* field) const {
    int width = fontMetrics().horizontalAdvance(field->DisplayName()) + 8;
    if (field->IsBlob())
        width = std::max(width, 50);
    return std::min(width, 150);
}

void TKestraneDBGrid::UpdateColumnWidth(TField* field, const QString& text) {
    if (!FAdjustColumnByText || field == nullptr)
        return;
    const int column = int(FModel.ColumnNames().indexOf(field->FieldName()));
    const int current = column >= 0 ? FView->columnWidth(column) : 0;
    const bool wasUpdated = FColWidths.Updated();
    const int width = TextColumnWidth(field, text);
    if (width == 0)
        return;
    FColWidths.UpdateWidth(field->FieldName(), std::max(width, current));
    if (!wasUpdated && FColWidths.Updated() && !FColWidthsPending) {
        // Growth while painting is applied in one pass after the paint.
        FColWidthsPending = true;
        QMetaObject::invokeMethod(
            this, [this] { ApplyColumnWidths(); }, Qt::QueuedConnection);
    }
}

void TKestraneDBGrid::ApplyColumnWidths() {
    FColWidthsPending = false;
    if (!FColWidths.Updated())
        return;
    if (FAdjustColumnByText)
        for (int column = 0; column < FModel.columnCount(); ++column) {
            const int width = FColWidths.GetWidth(FModel.ColumnNames().at(column));
            if (width > 0)
                FView->setColumnWidth(column, width);
        }
    FColWidths.SetUpdated(false);
}

void TKestraneDBGrid::AdjustColumns() {
    ++FAdjustColumnsCount;
    TDataSet* dataSet = DataSet();
    const bool open = dataSet != nullptr && dataSet->Active();
    // The same result keeps its widths; another one starts from measured widths.
    QStringList stored;
    for (int i = 0; i < FColWidths.Count(); ++i)
        stored << FColWidths.Name(i);
    if (FAdjustColumnByText && open &&
        stored.join(QLatin1Char('\n'))
                .compare(FModel.ColumnNames().join(QLatin1Char('\n')), Qt::CaseInsensitive) != 0)
        FColWidths.Clear();
    for (int column = 0; column < FModel.columnCount(); ++column)
        if (FColWidths.GetWidth(FModel.ColumnNames().at(column)) > 0)
            FColWidths.SetWidth(FModel.ColumnNames().at(column), FView->columnWidth(column));
    FColWidths.SetUpdated(true);
    if (FAdjustColumnByText && open) {
        for (int column = 0; column < FModel.columnCount(); ++column)
            if (TField* field = FModel.ColumnField(column))
                FColWidths.UpdateWidth(field->FieldName(), HeaderColumnWidth(field));
        // The first rows are measured; later rows grow their columns as they are shown.
        constexpr int MeasuredRows = 49;
        const int rows = std::min(FDataLink.RecordCount(), MeasuredRows);
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < FModel.columnCount(); ++column)
                FModel.data(FModel.index(row, column), Qt::DisplayRole);
    }
    ApplyColumnWidths();
}

void TKestraneDBGrid::LinkRowsChanged() {
    FModel.RowsChanged();
    UpdateScrollBar();
    SyncCurrentRow();
    SyncSelection();
    // Other values, other heights (a new row count also gives the rows the default height).
    if (FCellAutoHeight && FDataRowHeight == 0)
        PostRowHeight();
}

void TKestraneDBGrid::UpdateBufferCount() {
    FDataLink.SetBufferCount(VisibleRowCount());
    LinkRowsChanged();
}

void TKestraneDBGrid::UpdateScrollBar() {
    TDataSet* dataSet = DataSet();
    const bool active = dataSet != nullptr && dataSet->Active() && !dataSet->IsEmpty();
    const int count = active ? std::max(dataSet->RecordCount(), 1) : 0;
    const bool wasSyncing = std::exchange(FSyncing, true);
    FScrollBar->setRange(0, std::max(count - 1, 0));
    FScrollBar->setPageStep(std::max(1, VisibleRowCount() - 1));
    if (active && !FScrollPending)
        FScrollBar->setValue(dataSet->RecNo() - 1);
    FSyncing = wasSyncing;
}

void TKestraneDBGrid::SyncCurrentRow() {
    if (FModel.rowCount() == 0)
        return;
    const bool wasSyncing = std::exchange(FSyncing, true);
    const int column = std::max(FView->currentIndex().column(), 0);
    const QModelIndex index = FModel.index(FDataLink.ActiveRecord(), column);
    if (index.isValid() && FView->currentIndex() != index)
        FView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    FSyncing = wasSyncing;
}

void TKestraneDBGrid::SyncSelection() {
    QItemSelection shown;
    const int rows = FModel.rowCount();
    const QList<int> columns = SelectedColumns();
    if (rows > 0 && !columns.isEmpty() && !FSelection.IsEmpty()) {
        // The columns are one run: every column, or the focused one.
        const int first = columns.front();
        const int last = columns.back();
        const int top = RecNoOfRow(0);
        for (int row = 0; row < rows; ++row)
            if (FSelection.Contains(top + row))
                shown.select(FModel.index(row, first), FModel.index(row, last));
    }
    FView->selectionModel()->select(shown, QItemSelectionModel::ClearAndSelect);
}

void TKestraneDBGrid::ScrollBarMoved(int value) {
    if (FSyncing)
        return;
    FScrollTarget = value;
    if (FScrollPending)
        return;
    // Moves collapse: the dataset follows the bar at most once per pass of the event loop.
    FScrollPending = true;
    QMetaObject::invokeMethod(
        this, [this] { ApplyScrollTarget(); }, Qt::QueuedConnection);
}

void TKestraneDBGrid::ApplyScrollTarget() {
    FScrollPending = false;
    TDataSet* dataSet = DataSet();
    if (dataSet == nullptr || !dataSet->Active() || dataSet->IsEmpty())
        return;
    const int target = FScrollTarget + 1;
    CommitEditor();
    try {
        if (target != dataSet->RecNo()) {
            if (target <= 1)
                dataSet->First();
            else
                dataSet->SetRecNo(target);
            // Past the end of an estimated count: the last record (the count is then exact
            // and the bar's range shrinks to it).
            if (dataSet->RecNo() < target)
                dataSet->Last();
        }
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
    UpdateScrollBar();
}

int TKestraneDBGrid::MoveRecords(int distance) {
    TDataSet* dataSet = DataSet();
    if (dataSet == nullptr || !dataSet->Active())
        return 0;
    CommitEditor();
    try {
        // Leaving an edited record posts it (the dataset checks browse mode before moving).
        if (distance == INT_MIN)
            dataSet->First();
        else if (distance == INT_MAX)
            dataSet->Last();
        else
            dataSet->MoveBy(distance);
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
    return FDataLink.ActiveRecord();
}

void TKestraneDBGrid::UserFocusedRow(int row, Qt::KeyboardModifiers modifiers, bool byMouse) {
    TDataSet* dataSet = DataSet();
    if (dataSet == nullptr || !dataSet->Active() || dataSet->IsEmpty())
        return;
    if (row != FDataLink.ActiveRecord()) {
        CommitEditor();
        try {
            FDataLink.SetActiveRecord(row);
        } catch (...) {
            HandleApplicationException(std::current_exception());
            SyncCurrentRow();
            return;
        }
    }
    const int recNo = dataSet->RecNo();
    if ((modifiers & Qt::ShiftModifier) && FAnchorRecNo > 0) {
        FSelection.Clear();
        FSelection.Select(FAnchorRecNo, recNo);
    } else if ((modifiers & Qt::ControlModifier) && byMouse) {
        FSelection.Toggle(recNo);
        FAnchorRecNo = recNo;
    } else {
        FSelection.Clear();
        FSelection.Select(recNo, recNo);
        FAnchorRecNo = recNo;
    }
    SyncSelection();
}

// --- selecting by dragging and by the row indicators ---

void TPullFocusing::Begin(const Variant& recordId, int column) {
    FActive = true;
    FRecordId = recordId;
    FColumn = column;
}

bool TPullFocusing::Moved(const Variant& recordId, int column) {
    if (column == FColumn && SameVariant(recordId, FRecordId))
        return false;
    FRecordId = recordId;
    FColumn = column;
    return true;
}

bool TKestraneDBGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FView->verticalHeader()->viewport()) {
        // The header tells which row was pressed; the press tells with which keys.
        if (event->type() == QEvent::MouseButtonPress)
            FIndicatorModifiers = static_cast<QMouseEvent*>(event)->modifiers();
        else if (event->type() == QEvent::MouseButtonRelease)
            FPull.End();
    }
    return QWidget::eventFilter(watched, event);
}

void TKestraneDBGrid::IndicatorPressed(int row) {
    FPull.End();
    TDataSet* dataSet = DataSet();
    if (row < 0 || dataSet == nullptr || !dataSet->Active() || dataSet->IsEmpty() ||
        row >= FModel.rowCount())
        return;
    FView->setFocus(Qt::MouseFocusReason);
    FView->FocusClicked(row, FIndicatorModifiers & (Qt::ShiftModifier | Qt::ControlModifier));
    // A drag from here over the indicators selects the rows passed.
    FPull.Begin(RecordIdOfRow(row), -1);
}

void TKestraneDBGrid::IndicatorEntered(int row) {
    if (!FPull.Active() || row < 0 || row >= FModel.rowCount())
        return;
    if (FPull.Moved(RecordIdOfRow(row), -1))
        PullTo(row, std::max(FView->currentIndex().column(), 0));
}

void TKestraneDBGrid::PullTo(int row, int column) {
    FView->FocusExtending(row, column);
}

// --- hints ---

QString TKestraneDBGrid::CellHintText(const QModelIndex& index) const {
    if (!index.isValid())
        return {};
    TField* field = FModel.ColumnField(index.column());
    if (field == nullptr || IsBinaryBlobField(field) || field->IsNull())
        return {};
    const QString text = FModel.data(index, Qt::DisplayRole).toString();
    // At most what a cell shows is measured (the model bounds the text).
    const QRect cell = FView->visualRect(index);
    const bool whole = !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')) &&
                       FView->fontMetrics().horizontalAdvance(text) + 6 <= cell.width();
    return whole ? QString() : text;
}

void TKestraneDBGrid::SetShowCellHints(bool value) {
    FShowCellHints = value;
    if (!value) {
        FCellHint.Cancel();
        FHintWindow->ReleaseHint();
    }
}

void TKestraneDBGrid::UpdateHint(const QPoint& pos) {
    if (!FShowCellHints)
        return;
    const QModelIndex index = FView->indexAt(pos);
    const QString text = CellHintText(index);
    if (text.isEmpty()) {
        FHintWindow->ReleaseHint();
        return;
    }
    const TGridHintCell cell{RecNoOfRow(index.row()), index.column()};
    const QString shown = FCellHint.InternalGetCellHint(cell, text);
    if (shown.isEmpty()) {
        FHintWindow->ReleaseHint();
        return;
    }
    const QRect rect = FView->visualRect(index);
    FHintWindow->ActivateHint(FView->viewport()->mapToGlobal(rect.bottomLeft() + QPoint(0, 2)),
                              shown);
}
