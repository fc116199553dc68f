#include "workbench/widgets/CodeCompletionPopup.h"

#include "platform/widgets/StyleIcons.h"

#include "workbench/UGlobalData.h"
#include "workbench/widgets/EditorBulkEdit.h"
#include "workbench/widgets/QsciHeaders.h"
#include "workbench/widgets/UXGuide.h"

#include "quenta/sql/QNQuoteTools.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int PopupWidth = 400;
constexpr int VisibleRows = 12;

// Bytes of a word: ASCII letters, digits and "_", and every byte of a multi-byte character.
bool IsWordByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') ||
           (u >= 'a' && u <= 'z') || u == '_';
}

qsizetype CaretOf(QsciScintilla* editor) {
    return qsizetype(editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS));
}

QFont CompletionFont() {
    return HasGlobalData() ? GlobalData().FixedFont() : SystemFixedFont();
}

} // namespace

QIcon CompletionCategoryIcon(const QString& Category) {
    constexpr int Size = 16;
    const QStringList& categories = CompletionCategories();
    const int index = std::max<int>(0, int(categories.indexOf(Category)));
    const QColor fill = QColor::fromHsv(index * 360 / int(categories.size()), 150, 190);
    QPixmap pixmap(Size, Size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(fill.darker(140));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(0.5, 0.5, Size - 1, Size - 1), 3, 3);
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, Size, Size), Qt::AlignCenter, Category.left(1).toUpper());
    painter.end();
    return QIcon(pixmap);
}

TCodeCompletionPopup::TCodeCompletionPopup(TCodeCompletion* Service, QWidget* Parent)
    : QFrame(Parent, Qt::ToolTip | Qt::FramelessWindowHint), FService(Service),
      FList(new QTreeWidget(this)) {
    // Shown without ever becoming the active window or taking the focus: the editor keeps
    // both, and this list reads the keys it needs through the editor's event filter.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::Box);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(FList);

    FList->setFocusPolicy(Qt::NoFocus);
    FList->setColumnCount(2);
    FList->setHeaderHidden(true);
    FList->setRootIsDecorated(false);
    FList->setUniformRowHeights(true);
    FList->setSelectionMode(QAbstractItemView::SingleSelection);
    FList->setIconSize(QSize(16, 16));
    for (const QString& category : CompletionCategories())
        ilCodeCompletion.insert(category,
                                LazyIcon([category] { return CompletionCategoryIcon(category); }));
    FList->header()->setStretchLastSection(true);
    connect(FList, &QTreeWidget::itemClicked, this, [this] { Accept(); });

    FTimer.setSingleShot(true);
    FTimer.setInterval(1000);
    connect(&FTimer, &QTimer::timeout, this, [this] {
        if (FTimerEditor && FTimerEditor->hasFocus()) {
            Execute(FTimerEditor);
            FAsked = false;
        }
    });
    connect(FService, &TCodeCompletion::Proposal, this, &TCodeCompletionPopup::Answer);
}

TCodeCompletionPopup::~TCodeCompletionPopup() = default;

void TCodeCompletionPopup::AddEditor(QsciScintilla* Editor) {
    Editor->installEventFilter(this);
    // Clicks and a context menu asked for with the mouse arrive on the text area.
    Editor->viewport()->installEventFilter(this);
    QPointer<QsciScintilla> editor(Editor);
    connect(Editor, &QsciScintilla::SCN_CHARADDED, this, [this, editor](int character) {
        if (editor)
            CharAdded(editor, character);
    });
    // After the edit and the caret's move: the word at the caret is the new one.
    connect(Editor, &QsciScintilla::SCN_UPDATEUI, this, [this, editor](int) {
        if (isVisible() && editor == FEditor)
            Filter();
    });
}

void TCodeCompletionPopup::SetEnabled(bool Value) {
    FEnabled = Value;
    if (!FEnabled)
        Close();
}

void TCodeCompletionPopup::Execute(QsciScintilla* Editor) {
    if (!FEnabled || Editor == nullptr)
        return;
    FEditor = Editor;
    const QByteArray bytes = EditorBytes(Editor);
    TQNSQLiteMetadata* metadata = FMetadataSource ? FMetadataSource() : nullptr;
    FRequest = FService->Request(bytes, CaretOf(Editor), TypedWord(Editor), metadata);
}

void TCodeCompletionPopup::Close() {
    FRequest = 0;
    FTimer.stop();
    hide();
    FList->clear();
    FEntries.clear();
}

QList<TCompletionEntry> TCodeCompletionPopup::ShownEntries() const {
    QList<TCompletionEntry> shown;
    for (int i = 0; i < FList->topLevelItemCount(); ++i)
        if (!FList->topLevelItem(i)->isHidden())
            shown << FEntries.at(FList->topLevelItem(i)->data(0, Qt::UserRole).toInt());
    return shown;
}

void TCodeCompletionPopup::PrepareList() {
    // Measured when first needed: loading the editors' font costs the window's start.
    if (FListPrepared)
        return;
    FListPrepared = true;
    FList->setFont(CompletionFont());
    const QFontMetrics metrics(FList->font());
    QFont bold = FList->font();
    bold.setBold(true);
    FList->setColumnWidth(0, metrics.horizontalAdvance(QStringLiteral("entry point ")) + 8);
    FList->setColumnWidth(
        1, QFontMetrics(bold).horizontalAdvance(QStringLiteral("CREATE VIRTUAL TABLE")) + 8);
    resize(PopupWidth, metrics.height() * VisibleRows + 8);
}

void TCodeCompletionPopup::Answer(quint64 Generation, const QString&, const TCompletionList& List) {
    if (Generation != FRequest || !FEditor)
        return;
    FEntries = List.Items();
    PrepareList();
    FList->clear();
    QFont bold = FList->font();
    bold.setBold(true);
    for (int i = 0; i < FEntries.size(); ++i) {
        auto* item = new QTreeWidgetItem({FEntries[i].Category, FEntries[i].Word});
        item->setFont(1, bold);
        item->setIcon(0, ilCodeCompletion.value(FEntries[i].Category));
        item->setData(0, Qt::UserRole, i);
        FList->addTopLevelItem(item);
    }
    Filter();
}

void TCodeCompletionPopup::Filter() {
    if (!FEditor || FEntries.isEmpty()) {
        Close();
        return;
    }
    // The list is limited to the words that begin with the typed text (a name's raw text
    // after a quote the user opened).
    QString before, after;
    qsizetype lineStart = 0;
    CaretLine(FEditor, before, after, lineStart);
    const QString typed = TypedName(before);
    QTreeWidgetItem* first = nullptr;
    for (int i = 0; i < FList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = FList->topLevelItem(i);
        const TCompletionEntry& entry = FEntries.at(item->data(0, Qt::UserRole).toInt());
        const bool shown =
            typed.isEmpty() || entry.Word.startsWith(typed, Qt::CaseInsensitive) ||
            entry.InsertText.startsWith(typed, Qt::CaseInsensitive) ||
            (!entry.RawName.isEmpty() && entry.RawName.startsWith(typed, Qt::CaseInsensitive));
        item->setHidden(!shown);
        if (shown && first == nullptr)
            first = item;
    }
    if (first == nullptr) {
        Close();
        return;
    }
    QTreeWidgetItem* current = FList->currentItem();
    if (current == nullptr || current->isHidden())
        FList->setCurrentItem(first);
    if (!isVisible()) {
        PlaceAtCaret();
        show();
    }
}

void TCodeCompletionPopup::Accept() {
    QTreeWidgetItem* item = FList->currentItem();
    if (!FEditor || item == nullptr || item->isHidden()) {
        Close();
        return;
    }
    const TCompletionEntry entry = FEntries.at(item->data(0, Qt::UserRole).toInt());
    QsciScintilla* editor = FEditor;
    Close();
    // The typed name is replaced by the entry in one undoable edit.
    QString before, after;
    qsizetype lineStart = 0;
    CaretLine(editor, before, after, lineStart);
    const TCompletionEdit edit = CodeCompletion(before, after, entry, Quotes());
    const qsizetype caret = CaretOf(editor);
    const qsizetype from = lineStart + before.left(edit.Start).toUtf8().size();
    const qsizetype to = caret + after.left(edit.After).toUtf8().size();
    const QByteArray text = edit.Text.toUtf8();
    editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, long(from), long(to));
    editor->SendScintilla(QsciScintillaBase::SCI_REPLACESEL, text.constData());
}

void TCodeCompletionPopup::Move(int Rows) {
    QList<QTreeWidgetItem*> visible;
    for (int i = 0; i < FList->topLevelItemCount(); ++i)
        if (!FList->topLevelItem(i)->isHidden())
            visible << FList->topLevelItem(i);
    if (visible.isEmpty())
        return;
    const int at = std::max<int>(0, int(visible.indexOf(FList->currentItem())));
    FList->setCurrentItem(visible.at(std::clamp(at + Rows, 0, int(visible.size()) - 1)));
}

void TCodeCompletionPopup::CharAdded(QsciScintilla* Editor, int Character) {
    if (!FEnabled || !FAutoInvoke || isVisible())
        return;
    const bool word = Character < 0x80 ? IsWordByte(char(Character)) : true;
    if (word || Character == '.') {
        FTimerEditor = Editor;
        FTimer.start();
    } else {
        FTimer.stop();
    }
}

bool TCodeCompletionPopup::eventFilter(QObject* Watched, QEvent* Event) {
    // A context menu opens over the editor (by the right button or the menu key): the list,
    // which would no longer follow the caret, closes as on a click elsewhere. The button and
    // the key are watched as well, for the menu's own handler may take the request first.
    const QEvent::Type type = Event->type();
    if (type == QEvent::ContextMenu ||
        (type == QEvent::MouseButtonPress &&
         static_cast<QMouseEvent*>(Event)->button() == Qt::RightButton) ||
        (type == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Menu)) {
        Close();
        return QFrame::eventFilter(Watched, Event);
    }
    auto* editor = qobject_cast<QsciScintilla*>(Watched);
    if (editor == nullptr)
        return QFrame::eventFilter(Watched, Event);
    if (Event->type() == QEvent::FocusOut && editor == FEditor) {
        Close();
    } else if (Event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(Event);
        if (key->key() == Qt::Key_Space && (key->modifiers() & Qt::ControlModifier)) {
            Close();
            Execute(editor);
            FAsked = true;
            return true;
        }
        if (isVisible() && editor == FEditor) {
            switch (key->key()) {
            case Qt::Key_Up:
                Move(-1);
                return true;
            case Qt::Key_Down:
                Move(1);
                return true;
            case Qt::Key_PageUp:
                Move(-VisibleRows);
                return true;
            case Qt::Key_PageDown:
                Move(VisibleRows);
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Tab:
                Accept();
                return true;
            case Qt::Key_Escape:
                Close();
                return true;
            default:
                break;
            }
            // An end character completes the word being typed with the chosen entry, then
            // goes in after it; any other word-break character ends the word the list was for.
            const QString text = key->text();
            // Inside a quoted name a blank is part of the name, and the end characters are
            // the name's own (a closing bracket ends it as typed).
            const bool quoted = InsideOpenQuote(editor);
            if (text == QLatin1String(" ") && quoted)
                return QFrame::eventFilter(Watched, Event);
            if (FAsked && !quoted && text.size() == 1 &&
                QStringLiteral("()[]. ").contains(text.at(0)) && !TypedWord(editor).isEmpty())
                Accept();
            else if (!text.isEmpty() && !text.at(0).isLetterOrNumber() && text.at(0) != u'_' &&
                     text.at(0) != u'\b')
                Close();
        }
    }
    return QFrame::eventFilter(Watched, Event);
}

qsizetype TCodeCompletionPopup::WordStart(QsciScintilla* Editor) const {
    const QByteArray bytes = EditorBytes(Editor);
    qsizetype start = std::clamp<qsizetype>(CaretOf(Editor), 0, bytes.size());
    while (start > 0 && IsWordByte(bytes.at(start - 1)))
        --start;
    return start;
}

QString TCodeCompletionPopup::TypedWord(QsciScintilla* Editor) const {
    const qsizetype caret = CaretOf(Editor);
    const qsizetype start = WordStart(Editor);
    const QByteArray bytes = EditorBytes(Editor);
    return QString::fromUtf8(bytes.constData() + start, caret - start);
}

void TCodeCompletionPopup::CaretLine(QsciScintilla* Editor, QString& Before, QString& After,
                                     qsizetype& LineStart) const {
    const qsizetype caret = CaretOf(Editor);
    const long line =
        Editor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, (unsigned long)caret);
    LineStart = qsizetype(Editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line));
    const auto lineEnd =
        qsizetype(Editor->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, line));
    // The line read in place: no copy of a long script per key.
    const auto* bytes = reinterpret_cast<const char*>(
        Editor->SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    Before = QString::fromUtf8(bytes + LineStart, caret - LineStart);
    After = QString::fromUtf8(bytes + caret, std::max<qsizetype>(lineEnd - caret, 0));
}

bool TCodeCompletionPopup::InsideOpenQuote(QsciScintilla* Editor) const {
    QString before, after;
    qsizetype lineStart = 0;
    CaretLine(Editor, before, after, lineStart);
    return TypedName(before).size() < before.size() - TypedNameStart(before);
}

void TCodeCompletionPopup::PlaceAtCaret() {
    const qsizetype caret = CaretOf(FEditor);
    const int x =
        int(FEditor->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, long(caret)));
    const int y =
        int(FEditor->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, long(caret)));
    const int lineHeight =
        int(FEditor->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, FEditor->lines() - 1));
    move(FEditor->viewport()->mapToGlobal(QPoint(x, y + lineHeight)));
}
