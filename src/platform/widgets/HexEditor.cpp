/*
 * Implements a hex editor widget whose bytes live in a THexBuffer piece table, with a caret, an
 * anchor and a nibble index over them. Key, mouse and clipboard handlers turn input into caret
 * moves or buffer edits, and every edit ends in Changed. Changed redoes the layout, scrolls the
 * caret into view, repaints and fires OnChange and OnScroll. The layout (character width, offset
 * digits, bytes per row, pane positions) is cached in a mutable struct and remade by Layout when
 * the width or font differs. Painting walks only the visible rows and fetches each row's bytes,
 * with their added flags, from the buffer.
 */
#include "platform/widgets/HexEditor.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>

#include <algorithm>

namespace {

// Beyond this many bytes a copy carries only the bytes, not their (three times longer) text.
constexpr qint64 MaxCopiedHexTextBytes = 16 * 1024 * 1024;

// Indexed by a nibble 0..15, so byte 0xBC yields 'B' from index 11 and 'C' from index 12.
const char HexDigits[] = "0123456789ABCDEF";

// Returns 0..15 for an ASCII hex digit in either case and -1 for anything else; callers treat -1
// as "not a digit".
int HexDigitValue(int key) {
    if (key >= '0' && key <= '9')
        return key - '0';
    if (key >= 'a' && key <= 'f')
        return key - 'a' + 10;
    if (key >= 'A' && key <= 'F')
        return key - 'A' + 10;
    return -1;
}

} // namespace

// StrongFocus lets key presses reach keyPressEvent, and with the input method off, typed keys
// arrive as key events carrying text. The opaque flag holds because paintEvent fills the whole
// rectangle. UpdateLayout gives Layout real values before the first resize.
THexEditor::THexEditor(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setCursor(Qt::IBeamCursor);
    setBackgroundRole(QPalette::Base);
    UpdateLayout();
}

// --- the value ---

void THexEditor::SetData(const QByteArray& data) {
    // Caret, anchor, nibble and top row are reset so that none of them points past the new data.
    FBuffer.Reset(data);
    FCaret = FAnchor = 0;
    FNibble = 0;
    FTopRow = 0;
    FModified = false;
    // The offset digit count depends on the new size.
    UpdateLayout();
    update();
    NotifyScroll();
}

void THexEditor::SetReadOnly(bool value) {
    FReadOnly = value;
    update();
}

void THexEditor::SetInsertMode(bool value) {
    FInsertMode = value;
    update();
}

void THexEditor::SetActivePane(TPane pane) {
    FPane = pane;
    FNibble = 0;
    update();
}

// Both ends are clamped to [0, size], and a negative length puts the caret before the anchor. For
// example, start 10 and length -4 give anchor 10 and caret 6, which SelStart and SelLength read as
// start 6, length 4.
void THexEditor::SetSelection(qint64 start, qint64 length) {
    const qint64 size = FBuffer.Size();
    FAnchor = std::clamp<qint64>(start, 0, size);
    FCaret = std::clamp<qint64>(start + length, 0, size);
    FNibble = 0;
    EnsureCaretVisible();
    update();
}

void THexEditor::SelectAll() {
    SetSelection(0, FBuffer.Size());
}

// --- editing ---

void THexEditor::Changed() {
    FModified = true;
    // The bytes per row also shrink when the offset column widens, so the layout must be redone
    // before EnsureCaretVisible computes the caret's row.
    UpdateLayout(); // the offsets may need another digit
    EnsureCaretVisible();
    update();
    NotifyScroll(); // the row count may have changed
    if (OnChange)
        OnChange();
}

// Does nothing when read-only or nothing is selected; the caret collapses to where the selection
// began.
void THexEditor::DeleteSelection() {
    if (FReadOnly || SelLength() == 0)
        return;
    const qint64 start = SelStart();
    FBuffer.Remove(start, SelLength());
    FCaret = FAnchor = start;
    FNibble = 0;
    Changed();
}

// Does not check FReadOnly, because its callers are only reached after keyPressEvent's read-only
// test. In overwrite mode the selection is only collapsed, so the next typed byte overwrites its
// first byte.
void THexEditor::PrepareTyping() {
    if (SelLength() == 0)
        return;
    const qint64 start = SelStart();
    if (FInsertMode)
        FBuffer.Remove(start, SelLength());
    FCaret = FAnchor = start;
    FNibble = 0;
}

void THexEditor::TypeHexDigit(int digit) {
    PrepareTyping();
    // The high digit comes first. In insert mode, or at the append position where there is no byte
    // to overwrite, it inserts a new byte with a zero low nibble; otherwise it replaces the high
    // nibble and keeps the low one. For example, typing F then 1 over 0x3A gives 0xFA, then 0xF1,
    // and the caret moves on one byte.
    if (FNibble == 0) {
        if (FInsertMode || FCaret >= FBuffer.Size()) {
            FBuffer.Insert(FCaret, QByteArray(1, char(digit << 4)));
        } else {
            const auto old = static_cast<unsigned char>(FBuffer.ByteAt(FCaret));
            FBuffer.Overwrite(FCaret, char((old & 0x0F) | (digit << 4)));
        }
        FNibble = 1;
    } else {
        // The caret's byte exists here: either the high-digit branch just made it, or a click set
        // nibble 1, and HitTest gives nibble 0 at the append position.
        const auto old = static_cast<unsigned char>(FBuffer.ByteAt(FCaret));
        FBuffer.Overwrite(FCaret, char((old & 0xF0) | digit));
        ++FCaret;
        FNibble = 0;
    }
    FAnchor = FCaret;
    Changed();
}

void THexEditor::TypeByte(char byte) {
    PrepareTyping();
    if (FInsertMode)
        FBuffer.Insert(FCaret, QByteArray(1, byte));
    else
        FBuffer.Overwrite(FCaret, byte);
    // Incrementing before assigning leaves anchor and caret together after the typed byte, so no
    // selection remains.
    FAnchor = ++FCaret;
    FNibble = 0;
    Changed();
}

// With a selection this deletes it; otherwise it removes the byte before the caret, and at offset
// 0 it does nothing.
void THexEditor::Backspace() {
    if (SelLength() > 0)
        return DeleteSelection();
    if (FCaret == 0)
        return;
    FBuffer.Remove(FCaret - 1, 1);
    FAnchor = --FCaret;
    FNibble = 0;
    Changed();
}

// Removes the byte under the caret and leaves the caret where it is; at the append position it
// does nothing.
void THexEditor::DeleteForward() {
    if (SelLength() > 0)
        return DeleteSelection();
    if (FCaret >= FBuffer.Size())
        return;
    FBuffer.Remove(FCaret, 1);
    FAnchor = FCaret;
    FNibble = 0;
    Changed();
}

// Reserves three characters per byte and puts a space before every byte but the first, so there is
// no trailing space: two bytes give five characters.
QString THexEditor::HexText(const QByteArray& bytes) {
    QString text;
    text.reserve(bytes.size() * 3);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (i > 0)
            text += QLatin1Char(' ');
        text += QLatin1Char(HexDigits[byte >> 4]);
        text += QLatin1Char(HexDigits[byte & 0x0F]);
    }
    return text;
}

// White space is skipped anywhere, even between the two digits of a pair, so "4 1bc" reads as 41
// BC. It fails on any other character, on an odd digit count or on no digits at all, and leaves
// bytes untouched when it fails.
bool THexEditor::ParseHexText(const QString& text, QByteArray& bytes) {
    QByteArray result;
    int high = -1;
    for (const QChar c : text) {
        if (c.isSpace())
            continue;
        // Characters outside ASCII count as invalid.
        const int value = c.unicode() < 128 ? HexDigitValue(c.unicode()) : -1;
        if (value < 0)
            return false;
        if (high < 0) {
            high = value;
        } else {
            result.append(char((high << 4) | value));
            high = -1;
        }
    }
    if (high >= 0 || result.isEmpty())
        return false;
    bytes = result;
    return true;
}

// The raw bytes format takes precedence; plain text is used only when it parses as hex digit
// pairs.
bool THexEditor::BytesFromMime(const QMimeData& mime, QByteArray& bytes) {
    const QString bytesType = QLatin1String(BytesMimeType);
    if (mime.hasFormat(bytesType)) {
        bytes = mime.data(bytesType);
        return true;
    }
    return mime.hasText() && ParseHexText(mime.text(), bytes);
}

// The raw bytes are always placed on the clipboard, and the hex text only up to the size limit.
// The clipboard takes ownership of the QMimeData object.
void THexEditor::CopyToClipboard() const {
    if (SelLength() == 0)
        return;
    const QByteArray bytes = SelectedBytes();
    auto* mime = new QMimeData;
    mime->setData(QLatin1String(BytesMimeType), bytes);
    if (bytes.size() <= MaxCopiedHexTextBytes)
        mime->setText(HexText(bytes));
    QApplication::clipboard()->setMimeData(mime);
}

// Returns false with nothing changed when read-only, when the clipboard is empty or unreadable, or
// when it yields no bytes.
bool THexEditor::PasteFromClipboard() {
    if (FReadOnly)
        return false;
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    QByteArray bytes;
    if (mime == nullptr || !BytesFromMime(*mime, bytes) || bytes.isEmpty())
        return false;
    const qint64 start = SelLength() > 0 ? SelStart() : FCaret;
    // Insert mode replaces the selection. Overwrite mode writes from its start regardless of the
    // selection's length. For example, with bytes 4..6 selected, pasting 2 bytes in insert mode
    // removes 3, inserts 2 at 4 and leaves the caret at 6.
    if (FInsertMode) {
        // Without a selection SelLength is 0, so this removes nothing.
        FBuffer.Remove(start, SelLength());
        FBuffer.Insert(start, bytes);
    } else {
        FBuffer.OverwriteRange(start, bytes);
    }
    FCaret = FAnchor = start + bytes.size();
    FNibble = 0;
    Changed();
    return true;
}

// toUpper applies only to the digits, so the prefix stays lower-case. Offset 0x1f with 8 offset
// digits gives "0x0000001F".
QString THexEditor::OffsetText(qint64 offset) const {
    return QStringLiteral("0x") + QString::number(quint64(offset), 16)
                                      .rightJustified(Layout().offsetDigits, QLatin1Char('0'))
                                      .toUpper();
}

// Bytes 0x20-0x7E and 0xA0-0xFF are shown as their Latin-1 characters, and 0x00-0x1F and 0x7F-0x9F
// as ".".
QChar THexEditor::DisplayChar(unsigned char byte) {
    if ((byte >= 0x20 && byte < 0x7F) || byte >= 0xA0)
        return QChar(byte);
    return QLatin1Char('.');
}

// --- rows and layout ---

const THexEditor::TLayout& THexEditor::Layout() const {
    // Only the width and the font are checked here; a change of the value's size is handled by the
    // explicit UpdateLayout calls in SetData and Changed.
    if (FLayout.width != width() || FLayout.font != font())
        UpdateLayout();
    return FLayout;
}

void THexEditor::UpdateLayout() const {
    const QFontMetrics metrics(font());
    FLayout.font = font();
    FLayout.width = width();
    FLayout.charWidth = std::max(1, metrics.horizontalAdvance(QLatin1Char('0')));
    FLayout.lineHeight = std::max(1, metrics.height());
    FLayout.margin = std::max(2, FLayout.charWidth / 2);
    // Takes the smallest count from 8 to 16 whose hex digits hold the size, so a size of
    // 0x100000000 needs 9 digits.
    int digits = 8;
    while (digits < 16 && (quint64(FBuffer.Size()) >> (digits * 4)) != 0)
        ++digits;
    FLayout.offsetDigits = digits;
    // Each byte takes four character widths: two digits and a space in the hex pane, plus one
    // character. With charWidth 8, margin 4, 8 digits and width 600, offsetWidth is 88, fixed is
    // 104, bytesPerRow is 15, hexLeft is 92 and charsLeft is 460.
    const int offsetWidth = (2 + digits) * FLayout.charWidth + 2 * FLayout.margin;
    const int fixed = offsetWidth + 4 * FLayout.margin;
    // At least one byte per row, even when the widget is narrower than the fixed part.
    FLayout.bytesPerRow = std::max(1, (width() - fixed) / (4 * FLayout.charWidth));
    FLayout.hexLeft = offsetWidth + FLayout.margin;
    FLayout.charsLeft =
        FLayout.hexLeft + FLayout.bytesPerRow * 3 * FLayout.charWidth + 2 * FLayout.margin;
}

// Uses the same formula as offsetWidth in UpdateLayout; paintEvent draws the first grid line at
// this x.
int THexEditor::OffsetColumnWidth() const {
    return (2 + Layout().offsetDigits) * Layout().charWidth + 2 * Layout().margin;
}

// Inverts the bytesPerRow formula, so with the figures above 12 bytes give 104 + 384 = 488 pixels,
// which divides back to exactly 12.
int THexEditor::WidthForBytesPerRow(int bytesPerRow) const {
    // offsets | hex digits (two and a space each) | characters, with a margin around panes
    return OffsetColumnWidth() + 4 * Layout().margin + bytesPerRow * 4 * Layout().charWidth;
}

// A partly visible row at the bottom is not counted.
int THexEditor::VisibleRows() const {
    return std::max(1, height() / Layout().lineHeight);
}

void THexEditor::SetTopRow(qint64 row) {
    // The upper bound keeps the last page full: with 50 rows and 20 visible, the top row is at
    // most 30. Because of the early return, OnScroll fires only on a real change.
    row = std::clamp<qint64>(row, 0, std::max<qint64>(0, RowCount() - VisibleRows()));
    if (row == FTopRow)
        return;
    FTopRow = row;
    update();
    NotifyScroll();
}

void THexEditor::NotifyScroll() {
    if (OnScroll)
        OnScroll();
}

// Asks for 12 bytes a row and 16 rows.
QSize THexEditor::sizeHint() const {
    return {WidthForBytesPerRow(12), 16 * Layout().lineHeight};
}

void THexEditor::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    UpdateLayout();
    // Re-clamps the top row for the new row and visible counts. NotifyScroll is then called
    // anyway, because VisibleRows may change while the top row does not.
    SetTopRow(FTopRow);
    NotifyScroll();
}

void THexEditor::changeEvent(QEvent* event) {
    // A new font changes the character width and line height, and with them bytes per row,
    // RowCount and VisibleRows.
    if (event->type() == QEvent::FontChange) {
        UpdateLayout();
        NotifyScroll();
        update();
    }
    QWidget::changeEvent(event);
}

// --- caret movement ---

void THexEditor::EnsureCaretVisible() {
    // Scrolls as little as possible: the caret's row becomes the top row or the last visible row.
    // For example, with 16 bytes a row, 10 rows visible and the caret at 500 below the view, row
    // 31 gives top row 22.
    const qint64 row = FCaret / BytesPerRow();
    if (row < FTopRow)
        SetTopRow(row);
    else if (row >= FTopRow + VisibleRows())
        SetTopRow(row - VisibleRows() + 1);
}

// Extending keeps the anchor and puts the caret on the high digit; a plain move collapses the
// selection and takes the nibble given.
void THexEditor::MoveCaret(qint64 position, bool extend, int nibble) {
    FCaret = std::clamp<qint64>(position, 0, FBuffer.Size());
    if (!extend)
        FAnchor = FCaret;
    FNibble = extend ? 0 : nibble;
    EnsureCaretVisible();
    update();
}

bool THexEditor::focusNextPrevChild(bool next) {
    // Tab switches panes; the editor keeps the focus.
    (void)next;
    // Returning false means no focus change, so QWidget::event passes Tab and Backtab on to
    // keyPressEvent.
    return false;
}

// Standard shortcuts are handled first, then navigation and editing keys, then a printable
// character as typing. Whatever is left goes to QWidget. Copy works in read-only mode;
// PasteFromClipboard checks read-only itself.
void THexEditor::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        CopyToClipboard();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        PasteFromClipboard();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
        return;
    }
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    const qint64 perRow = BytesPerRow();
    const qint64 page = qint64(VisibleRows()) * perRow;
    switch (event->key()) {
    case Qt::Key_Left:
        // On the low digit, Left goes back to the high digit of the same byte.
        if (!shift && FPane == TPane::Hex && FNibble == 1)
            return MoveCaret(FCaret, false, 0);
        return MoveCaret(FCaret - 1, shift);
    case Qt::Key_Right:
        return MoveCaret(FCaret + 1, shift);
    case Qt::Key_Up:
        // Up and Down leave the caret in place when a whole row back or forward does not exist;
        // Down may land on the append position.
        return MoveCaret(FCaret - perRow >= 0 ? FCaret - perRow : FCaret, shift);
    case Qt::Key_Down:
        return MoveCaret(FCaret + perRow <= FBuffer.Size() ? FCaret + perRow : FCaret, shift);
    case Qt::Key_PageUp:
        SetTopRow(FTopRow - VisibleRows());
        // The caret goes a page back but stops in the first row at the same column: with 16 per
        // row, a caret at 40 and a page of 160, max(8, -120) gives 8.
        return MoveCaret(std::max<qint64>(FCaret % perRow, FCaret - page), shift);
    case Qt::Key_PageDown: {
        SetTopRow(FTopRow + VisibleRows());
        // Steps back whole rows until the target fits, which keeps the column. With size 100, 16
        // per row, the caret at 20 and a page of 160, the target goes 180, 164, ..., 100. The max
        // keeps the caret from moving backwards.
        qint64 target = FCaret + page;
        while (target > FBuffer.Size())
            target -= perRow;
        return MoveCaret(std::max(target, FCaret), shift);
    }
    case Qt::Key_Home:
        return MoveCaret(control ? 0 : FCaret - FCaret % perRow, shift);
    case Qt::Key_End:
        if (control)
            return MoveCaret(FBuffer.Size(), shift);
        // Goes to the last byte of the row, or to the append position on a shorter last row: a
        // caret at 20 with 16 per row goes to 31.
        return MoveCaret(std::min(FBuffer.Size(), FCaret - FCaret % perRow + perRow - 1), shift);
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return SetActivePane(FPane == TPane::Hex ? TPane::Chars : TPane::Hex);
    case Qt::Key_Insert:
        // With modifiers, Insert is not a toggle and goes on to the default handling below.
        if (event->modifiers() == Qt::NoModifier)
            return SetInsertMode(!FInsertMode);
        break;
    case Qt::Key_Delete:
        if (!FReadOnly)
            DeleteForward();
        return;
    case Qt::Key_Backspace:
        if (!FReadOnly)
            Backspace();
        return;
    default:
        break;
    }
    // Typing needs a writable editor, no Control or Alt, and exactly one printable character. In
    // the hex pane non-hex characters are not typed; in the character pane a code point up to 0xFF
    // is written as its Latin-1 byte.
    if (!FReadOnly && !control && !(event->modifiers() & Qt::AltModifier)) {
        const QString text = event->text();
        if (text.size() == 1 && text[0].isPrint()) {
            if (FPane == TPane::Hex) {
                const int digit = HexDigitValue(text[0].unicode());
                if (digit >= 0)
                    return TypeHexDigit(digit);
            } else if (text[0].unicode() <= 0xFF) {
                return TypeByte(char(text[0].unicode()));
            }
        }
    }
    QWidget::keyPressEvent(event);
}

// --- mouse ---

bool THexEditor::HitTest(const QPoint& point, qint64& position, int& nibble, TPane& pane) const {
    const int cw = Layout().charWidth;
    const qint64 row = FTopRow + std::max(0, point.y()) / Layout().lineHeight;
    int column = 0;
    // The pane is chosen by x, with each pane starting a margin to the left of its first cell;
    // points in the offset column hit nothing.
    if (point.x() >= Layout().charsLeft - Layout().margin) {
        pane = TPane::Chars;
        column = (point.x() - Layout().charsLeft) / cw;
        nibble = 0;
    } else if (point.x() >= Layout().hexLeft - Layout().margin) {
        pane = TPane::Hex;
        const int x = std::max(0, point.x() - Layout().hexLeft);
        // Each byte is three character widths wide. The first width selects the high digit, and
        // the second digit and the space select the low one. With cw 8, x 60 gives column 2 and a
        // remainder of 12, so nibble 1.
        column = x / (3 * cw);
        nibble = (x % (3 * cw)) >= cw ? 1 : 0;
    } else {
        return false;
    }
    column = std::clamp(column, 0, BytesPerRow() - 1);
    // Points past the data land on the append position, and there only the high digit exists.
    position = std::min(row * BytesPerRow() + column, FBuffer.Size());
    if (position == FBuffer.Size())
        nibble = 0;
    return true;
}

void THexEditor::mousePressEvent(QMouseEvent* event) {
    // Only the left button moves the caret; a click in the offset column changes nothing, and
    // Shift extends the selection.
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    qint64 position = 0;
    int nibble = 0;
    TPane pane = FPane;
    if (!HitTest(event->position().toPoint(), position, nibble, pane))
        return;
    FPane = pane;
    MoveCaret(position, event->modifiers() & Qt::ShiftModifier, nibble);
}

void THexEditor::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton))
        return;
    qint64 position = 0;
    int nibble = 0;
    TPane pane = FPane;
    if (HitTest(event->position().toPoint(), position, nibble, pane))
        MoveCaret(position, true);
}

void THexEditor::wheelEvent(QWheelEvent* event) {
    // Three rows a notch, like the scroll bar's small step.
    const int notches = event->angleDelta().y() / 120;
    if (notches != 0)
        SetTopRow(FTopRow - 3 * qint64(notches));
    event->accept();
}

// --- painting ---

void THexEditor::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Required by the opaque-paint attribute set in the constructor.
    painter.fillRect(rect(), palette().color(QPalette::Base));
    painter.setFont(font());
    const int rows = VisibleRows() + 1; // the partly visible row below the last whole one
    for (int i = 0; i < rows; ++i) {
        const qint64 row = FTopRow + i;
        // Stops after the row that holds the append position.
        if (row >= RowCount())
            break;
        PaintRow(painter, row, i * Layout().lineHeight);
    }
    // Grid lines between the offsets, the hex digits and the characters.
    painter.setPen(palette().color(QPalette::Mid));
    const int offsetRight = OffsetColumnWidth();
    const int hexRight = Layout().charsLeft - Layout().margin;
    painter.drawLine(offsetRight, 0, offsetRight, height());
    painter.drawLine(hexRight, 0, hexRight, height());
}

// Added bytes are drawn in the Link colour. A selected byte's hex highlight includes the following
// space, except for the last byte of the row. The caret is drawn only on its own row.
void THexEditor::PaintRow(QPainter& painter, qint64 row, int y) {
    const int cw = Layout().charWidth;
    const int lh = Layout().lineHeight;
    const int ascent = painter.fontMetrics().ascent();
    const QPalette& pal = palette();
    const qint64 first = row * BytesPerRow();

    painter.setPen(pal.color(QPalette::PlaceholderText));
    painter.drawText(Layout().margin, y + ascent, OffsetText(first));

    // The row's bytes with their changed flags.
    QByteArray bytes;
    QByteArray changed;
    // The callback may run several times per row when the row spans pieces; changed ends up with
    // one flag per byte, matching bytes.
    FBuffer.VisitRange(first, BytesPerRow(), [&](const char* data, qint64 length, bool added) {
        bytes.append(data, length);
        changed.append(QByteArray(length, added ? 1 : 0));
    });

    const qint64 selStart = SelStart();
    const qint64 selEnd = selStart + SelLength();
    const QColor text = pal.color(QPalette::Text);
    const QColor changedText = pal.color(QPalette::Link);
    for (int i = 0; i < bytes.size(); ++i) {
        const qint64 position = first + i;
        const auto byte = static_cast<unsigned char>(bytes[i]);
        const int hx = Layout().hexLeft + i * 3 * cw;
        const int cx = Layout().charsLeft + i * cw;
        const bool selected = position >= selStart && position < selEnd;
        if (selected) {
            painter.fillRect(hx, y, (i + 1 < bytes.size() ? 3 : 2) * cw, lh,
                             pal.color(QPalette::Highlight));
            painter.fillRect(cx, y, cw, lh, pal.color(QPalette::Highlight));
            painter.setPen(pal.color(QPalette::HighlightedText));
        } else {
            painter.setPen(changed[i] ? changedText : text);
        }
        const QChar digits[2] = {QLatin1Char(HexDigits[byte >> 4]),
                                 QLatin1Char(HexDigits[byte & 0x0F])};
        painter.drawText(hx, y + ascent, QString(digits, 2));
        painter.drawText(cx, y + ascent, QString(DisplayChar(byte)));
    }

    // The caret: a bar in insert mode, a frame in overwrite mode, in the active pane; a
    // dotted frame marks the byte in the other pane.
    if (FCaret / BytesPerRow() != row)
        return;
    // At the append position the column may lie past the row's bytes: with size 32 and 16 per row,
    // the caret at 32 is in row 2, column 0, on an empty row.
    const int column = int(FCaret - first);
    // In the hex pane the caret covers one digit, shifted by the nibble; seen from the character
    // pane, the hex frame spans both digits.
    const QRect hexCell(Layout().hexLeft + column * 3 * cw +
                            (FPane == TPane::Hex ? FNibble * cw : 0),
                        y, FPane == TPane::Hex ? cw : 2 * cw, lh);
    const QRect charCell(Layout().charsLeft + column * cw, y, cw, lh);
    const QRect active = FPane == TPane::Hex ? hexCell : charCell;
    const QRect other = FPane == TPane::Hex ? charCell : hexCell;
    painter.setPen(QPen(text, 1, Qt::DotLine));
    painter.drawRect(other.adjusted(0, 0, -1, -1));
    // The pen is 2 pixels wide while the editor has the focus.
    painter.setPen(QPen(text, hasFocus() ? 2 : 1));
    if (FInsertMode)
        painter.drawLine(active.left(), active.top(), active.left(), active.bottom());
    else
        painter.drawRect(active.adjusted(0, 0, -1, -1));
}
