/*
 * Edits a list of extension libraries, each paired with an entry point, in a two-column grid in
 * which every cell carries an ellipsis button. The public FFileNames and FEntryPoints lists are
 * copied into the grid on each show and copied back only by OK, so Cancel leaves them as they
 * were. Add, Delete and the ellipsis buttons run through UserAction, which hands any thrown
 * exception to the application handler. Each of these actions ends in UpdateButtons, which keeps
 * OK disabled while any row lacks an entry point.
 */
#include "designers/widgets/FAutoExtensions.h"

#include "designers/UExtensionInfo.h"
#include "platform/db/DBCommon.h"
#include "platform/db/Exceptions.h"
#include "workbench/UTools.h"
#include "workbench/widgets/UToolsGui.h"
#include "workbench/widgets/UXGuide.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Column indexes used by the header setup, the ellipsis dispatch and the row accessors; the grid
// is built with exactly these two columns.
constexpr int FileColumn = 0;
constexpr int EntryPointColumn = 1;

// Every cell shows an ellipsis button at its right edge; a click on it calls OnClick.
class TEllipsisDelegate : public QStyledItemDelegate {
public:
    // Set by the dialog after construction; while it is empty, a click on the button is still
    // swallowed but nothing else happens.
    std::function<void(const QModelIndex&)> OnClick;

    using QStyledItemDelegate::QStyledItemDelegate;

    // The button is a square as tall as the cell but never wider than half the cell. A 200x24 cell
    // at x 0 gives width min(24, 100) = 24 and a button over x 176 to 199, while a cell only 30
    // wide gets a 15-pixel button. The +1 is needed because QRect::right() is the last pixel, not
    // one past it.
    static QRect ButtonRect(const QRect& cell) {
        const int width = std::min(cell.height(), cell.width() / 2);
        return QRect(cell.right() - width + 1, cell.top(), width, cell.height());
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The text is painted in a copy of the option whose rect stops one pixel left of the
        // button, so long text is elided before the button instead of running under it.
        QStyleOptionViewItem text(option);
        text.rect.setRight(ButtonRect(option.rect).left() - 1);
        QStyledItemDelegate::paint(painter, text, index);
        QStyleOptionButton button;
        button.rect = ButtonRect(option.rect);
        button.text = QStringLiteral("...");
        // The button only mirrors the cell's enabled state; it is always drawn raised, never
        // pressed or focused.
        button.state = QStyle::State_Raised;
        if (option.state & QStyle::State_Enabled)
            button.state |= QStyle::State_Enabled;
        const QWidget* widget = option.widget;
        // Drawn with the view's own style so it matches the other push buttons, falling back to
        // the application style when the option carries no widget.
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override {
        // The base places the editor over the whole cell; narrowing it keeps the ellipsis button
        // visible and clickable while a cell is edited.
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        QRect rect = editor->geometry();
        rect.setRight(ButtonRect(option.rect).left() - 1);
        editor->setGeometry(rect);
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        // Only a left-button release inside the button rectangle counts, and returning true
        // consumes it so the base does not also treat it as a click on the cell. Other events, and
        // releases elsewhere in the cell, reach the base unchanged.
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton &&
                ButtonRect(option.rect).contains(mouse->position().toPoint())) {
                if (OnClick)
                    OnClick(index);
                return true;
            }
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
};

} // namespace

// Shared libraries are the first filter, and the default suffix "so" is appended to a name typed
// without an extension.
TFileDialogOptions ExtensionFileDialogOptions(const QString& title, const QString& directory,
                                              const QString& fileName) {
    TFileDialogOptions options;
    options.Caption = title;
    options.Directory = directory;
    options.FileName = fileName;
    options.Filter = QStringLiteral("SQLite extensions (*.so);;Any File (*)");
    options.DefaultSuffix = QStringLiteral("so");
    return options;
}

// The candidates are tried in order and the first that CheckExtension accepts wins, so
// "sqlite3_extension_init" takes precedence over the name derived from the file; when neither
// passes, the empty result makes Add ask the user.
QString ProposedEntryPoint(const QString& fileName) {
    for (const QString& name :
         {QStringLiteral("sqlite3_extension_init"), DerivedEntryPoint(fileName)})
        if (CheckExtension(fileName, name))
            return name;
    return {};
}

// The child widgets are created without parents and become the dialog's children once the layouts
// below are installed; the prompter is held by reference, so it has to outlive the dialog.
TfrmAutoExtensions::TfrmAutoExtensions(IPrompter& prompter, QWidget* parent)
    : QDialog(parent), lblExtensions(new QLabel(QStringLiteral("Auto load SQLite extensions:"))),
      grdExtensions(new QTableWidget(0, 2)), btnAdd(new QPushButton(QStringLiteral("Add"))),
      btnDelete(new QPushButton(QStringLiteral("Delete"))),
      btnOK(new QPushButton(QStringLiteral("OK"))),
      btnCancel(new QPushButton(QStringLiteral("Cancel"))), FPrompter(prompter) {
    setObjectName(QStringLiteral("frmAutoExtensions"));
    setWindowTitle(QStringLiteral("Auto Extensions"));
    lblExtensions->setObjectName(QStringLiteral("lblExtensions"));
    grdExtensions->setObjectName(QStringLiteral("grdExtensions"));
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnAdd->setToolTip(QStringLiteral("Add Field"));
    btnDelete->setToolTip(QStringLiteral("Delete Field"));
    btnOK->setDefault(true);
    lblExtensions->setBuddy(grdExtensions);

    grdExtensions->setHorizontalHeaderLabels(
        {QStringLiteral("File Name"), QStringLiteral("Entry Point")});
    grdExtensions->horizontalHeader()->setSectionResizeMode(FileColumn, QHeaderView::Stretch);
    grdExtensions->horizontalHeader()->setSectionResizeMode(EntryPointColumn,
                                                            QHeaderView::Interactive);
    grdExtensions->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdExtensions->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Long paths keep one line and show both ends.
    grdExtensions->setWordWrap(false);
    grdExtensions->setTextElideMode(Qt::ElideMiddle);
    // Parented to the grid, so the grid deletes it. The callback dispatches by column, and any
    // column other than the file column is treated as the entry point.
    auto* ellipsis = new TEllipsisDelegate(grdExtensions);
    ellipsis->OnClick = [this](const QModelIndex& index) {
        UserAction([this, index] {
            if (index.column() == FileColumn)
                FileEllipsisClick(index.row());
            else
                EntryPointEllipsisClick(index.row());
        });
    };
    grdExtensions->setItemDelegate(ellipsis);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnDelete);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblExtensions);
    layout->addWidget(grdExtensions, 1);
    layout->addLayout(buttons);
    resize(560, 300);

    // Add and Delete go through UserAction so that an exception from a prompt or file check is
    // reported instead of escaping the Qt signal.
    connect(btnAdd, &QPushButton::clicked, this, [this] { UserAction([this] { btnAddClick(); }); });
    connect(btnDelete, &QPushButton::clicked, this,
            [this] { UserAction([this] { btnDeleteClick(); }); });
    // OK copies the grid into the lists before accepting; Cancel rejects without touching them.
    connect(btnOK, &QPushButton::clicked, this, [this] {
        StoreRows();
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(grdExtensions, &QTableWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    // Changes made by FillRows and SetRow are ignored here because rows are still half-built then;
    // those callers refresh the buttons themselves once done.
    connect(grdExtensions, &QTableWidget::itemChanged, this, [this] {
        if (!FFilling)
            UpdateButtons();
    });
}

void TfrmAutoExtensions::showEvent(QShowEvent* event) {
    // Rows are rebuilt from the lists on every show, so edits from a showing that ended in Cancel
    // do not reappear. Metrics come after filling, so the entry-point width set there is the final
    // one.
    FillRows();
    UpdateButtons();
    ApplyMetrics();
    QDialog::showEvent(event);
}

void TfrmAutoExtensions::ApplyMetrics() {
    SetFormFont(this);
    ResizeButtons(this);
    const int horizontal = GetSpacingDialogBoxMarginHorz();
    const int vertical = GetSpacingDialogBoxMarginVert();
    layout()->setContentsMargins(horizontal, vertical, horizontal, vertical);
    layout()->setSpacing(GetSpacingRelatedControlsVert());
    // The entry-point column gets twice the standard button width, and the file column stretches
    // over the rest.
    grdExtensions->setColumnWidth(EntryPointColumn, 2 * ButtonWidth());
}

void TfrmAutoExtensions::FillRows() {
    FFilling = true;
    grdExtensions->setRowCount(0);
    for (int i = 0; i < FFileNames.size(); ++i) {
        grdExtensions->insertRow(i);
        // value(i) yields empty text when FEntryPoints is shorter than FFileNames, so such a row
        // shows no entry point and keeps OK disabled.
        SetRow(i, FFileNames.at(i), FEntryPoints.value(i));
    }
    FFilling = false;
}

void TfrmAutoExtensions::SetRow(int row, const QString& fileName, const QString& entryPoint) {
    // The previous flag is restored rather than cleared, so a SetRow called inside FillRows leaves
    // FFilling true until FillRows itself ends.
    const bool filling = FFilling;
    FFilling = true;
    grdExtensions->setItem(row, FileColumn, new QTableWidgetItem(fileName));
    grdExtensions->setItem(row, EntryPointColumn, new QTableWidgetItem(entryPoint));
    FFilling = filling;
}

int TfrmAutoExtensions::RowCount() const {
    return grdExtensions->rowCount();
}

QString TfrmAutoExtensions::FileNameAt(int row) const {
    const QTableWidgetItem* item = grdExtensions->item(row, FileColumn);
    // A cell without an item, such as one past the last row, reads as empty text.
    return item ? item->text() : QString();
}

QString TfrmAutoExtensions::EntryPointAt(int row) const {
    const QTableWidgetItem* item = grdExtensions->item(row, EntryPointColumn);
    return item ? item->text() : QString();
}

bool TfrmAutoExtensions::SingleSelectedRow(int row) const {
    const QModelIndexList rows = grdExtensions->selectionModel()->selectedRows();
    // A row of -1 accepts any single selected row; otherwise that row must be the only one
    // selected. With only row 3 selected, row 3 passes and row 2 fails, and two selected rows fail
    // for every row.
    return rows.size() == 1 && (row < 0 || rows.first().row() == row);
}

void TfrmAutoExtensions::UpdateButtons() {
    btnAdd->setEnabled(true);
    // Delete needs exactly one selected row, even though the grid allows extended selection.
    btnDelete->setEnabled(SingleSelectedRow(-1));
    // An empty grid counts as complete, so OK stays enabled and stores empty lists.
    bool complete = true;
    for (int row = 0; row < RowCount(); ++row)
        if (EntryPointAt(row).isEmpty())
            complete = false;
    btnOK->setEnabled(complete);
}

QString TfrmAutoExtensions::PickLibrary(const QString& current) {
    const QFileInfo info(current);
    // Without a current file, the dialog opens in the last folder used; otherwise it opens in the
    // current file's folder with that file's name preselected.
    const QString fileName = FPrompter.OpenFileName(ExtensionFileDialogOptions(
        QStringLiteral("Select SQLite extension dll"),
        current.isEmpty() ? FLastExtensionDirectory : info.absolutePath(),
        current.isEmpty() ? QString() : info.fileName()));
    if (fileName.isEmpty())
        return {};
    const QFileInfo chosen(fileName);
    if (!chosen.isFile())
        throw Exception(QStringLiteral("Could not open file: %1.").arg(fileName));
    // The folder is remembered only after the chosen path is found to be a regular file.
    FLastExtensionDirectory = chosen.absolutePath();
    return fileName;
}

bool TfrmAutoExtensions::AskEntryPoint(QString& value) {
    return FPrompter.InputText(QStringLiteral("Entry point"), QStringLiteral("Select entry point"),
                               value);
}

void TfrmAutoExtensions::btnAddClick() {
    const QString fileName = PickLibrary(QString());
    if (fileName.isEmpty())
        return;
    const int row = RowCount();
    grdExtensions->insertRow(row);
    SetRow(row, fileName, QString());
    // Selecting the new row makes it the single selection that the ellipsis buttons need.
    grdExtensions->selectRow(row);
    // A cancelled prompt leaves the row without an entry point, which keeps OK disabled.
    QString entryPoint = ProposedEntryPoint(fileName);
    if (!entryPoint.isEmpty() || AskEntryPoint(entryPoint))
        grdExtensions->item(row, EntryPointColumn)->setText(entryPoint);
    UpdateButtons();
}

void TfrmAutoExtensions::btnDeleteClick() {
    if (!SingleSelectedRow(-1))
        return;
    // The guard above makes first() safe; this public method can be called even while Delete is
    // disabled.
    grdExtensions->removeRow(grdExtensions->selectionModel()->selectedRows().first().row());
    UpdateButtons();
}

void TfrmAutoExtensions::FileEllipsisClick(int row) {
    // A click on the ellipsis of a row that is not the sole selection is ignored. A cancelled
    // dialog keeps the old file, and a new file keeps the row's entry point as it was.
    if (!SingleSelectedRow(row))
        return;
    const QString fileName = PickLibrary(FileNameAt(row));
    if (fileName.isEmpty())
        return;
    grdExtensions->item(row, FileColumn)->setText(fileName);
    UpdateButtons();
}

void TfrmAutoExtensions::EntryPointEllipsisClick(int row) {
    if (!SingleSelectedRow(row))
        return;
    QString entryPoint = EntryPointAt(row);
    // Cancel keeps the old text. An accepted empty value is stored as well, and it disables OK.
    if (AskEntryPoint(entryPoint))
        grdExtensions->item(row, EntryPointColumn)->setText(entryPoint);
    UpdateButtons();
}

void TfrmAutoExtensions::StoreRows() {
    // Both lists are rebuilt as a whole from the grid, so each ends with exactly as many entries
    // as the grid has rows.
    FFileNames.clear();
    FEntryPoints.clear();
    for (int row = 0; row < RowCount(); ++row) {
        FFileNames << FileNameAt(row);
        FEntryPoints << EntryPointAt(row);
    }
}

void TfrmAutoExtensions::UserAction(const std::function<void()>& action) {
    try {
        action();
    } catch (...) {
        // catch (...) also covers exceptions that are not of type Exception.
        HandleApplicationException(std::current_exception());
    }
}
