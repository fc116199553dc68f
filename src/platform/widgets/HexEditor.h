#pragma once

// THexEditor: views and edits a byte value in rows of hexadecimal digits with their
// characters beside them. Offsets are shown as "0x" and 64-bit hexadecimal; the number of
// bytes per row follows the width. Two panes (hex digits and characters) share one caret
// and one selection; in the hex pane a typed digit edits a nibble, in the character pane a
// typed character writes its byte. Insert toggles insert and overwrite mode.
//
// The editor scrolls by rows but has no scroll bar of its own: a window puts one beside it
// and follows RowCount, VisibleRows and TopRow (OnScroll tells it when they change).
// Only the visible rows are painted, edits go into a piece table (HexBuffer.h), and the bytes
// are assembled once, by Data().

#include "platform/widgets/HexBuffer.h"

#include <QWidget>

#include <functional>

class QMimeData;

class THexEditor : public QWidget {
public:
    enum class TPane { Hex, Chars };

    // The MIME type of bytes on the clipboard (text/plain carries them as hex digits).
    static constexpr const char* BytesMimeType = "application/octet-stream";

    explicit THexEditor(QWidget* parent = nullptr);

    // --- the value ---
    void SetData(const QByteArray& data);
    QByteArray Data() const { return FBuffer.Data(); }
    qint64 DataSize() const { return FBuffer.Size(); }
    const THexBuffer& Buffer() const { return FBuffer; }
    // Whether anything was edited since SetData.
    bool Modified() const { return FModified; }
    // Marks the value as edited (a value loaded from elsewhere replaces the original).
    void SetModified(bool value) { FModified = value; }

    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);
    bool InsertMode() const { return FInsertMode; }
    void SetInsertMode(bool value);

    // --- caret and selection ---
    qint64 CaretPosition() const { return FCaret; }
    // 0 on the high digit, 1 on the low digit of the caret's byte (hex pane).
    int CaretNibble() const { return FNibble; }
    TPane ActivePane() const { return FPane; }
    void SetActivePane(TPane pane);
    // The caret moves to start + length, the anchor to start.
    void SetSelection(qint64 start, qint64 length);
    void SelectAll();
    qint64 SelStart() const { return std::min(FAnchor, FCaret); }
    qint64 SelLength() const { return std::abs(FCaret - FAnchor); }
    QByteArray SelectedBytes() const { return FBuffer.Bytes(SelStart(), SelLength()); }

    // --- editing commands ---
    void DeleteSelection();
    void CopyToClipboard() const;
    // Pastes the clipboard's bytes (or its text read as hex digits); false when it holds
    // neither and nothing changed.
    bool PasteFromClipboard();
    // The bytes a MIME object carries (see BytesMimeType); false when it carries none.
    static bool BytesFromMime(const QMimeData& mime, QByteArray& bytes);
    // "41 BC" for bytes 41 BC.
    static QString HexText(const QByteArray& bytes);
    // Reads hex digit pairs, white space ignored; false for anything else.
    static bool ParseHexText(const QString& text, QByteArray& bytes);
    // The character shown for a byte: ASCII as itself, A0-FF as Latin-1, others ".".
    static QChar DisplayChar(unsigned char byte);
    // "0x" and the offset in hexadecimal, as wide as the largest offset of the value (at
    // least 8 digits).
    QString OffsetText(qint64 offset) const;

    // --- rows ---
    int BytesPerRow() const { return Layout().bytesPerRow; }
    // The rows of the value, the last one holding the append position.
    qint64 RowCount() const { return FBuffer.Size() / BytesPerRow() + 1; }
    // Whole rows that fit into the height (at least 1).
    int VisibleRows() const;
    qint64 TopRow() const { return FTopRow; }
    void SetTopRow(qint64 row);
    // The width that shows bytesPerRow bytes a row.
    int WidthForBytesPerRow(int bytesPerRow) const;

    QSize sizeHint() const override;

    // After every change of the value.
    std::function<void()> OnChange;
    // After a change of RowCount, VisibleRows or TopRow.
    std::function<void()> OnScroll;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct TLayout {
        int charWidth = 8;
        int lineHeight = 16;
        int margin = 4;
        int offsetDigits = 8;
        int hexLeft = 0;   // x of the first hex digit
        int charsLeft = 0; // x of the first character
        int bytesPerRow = 12;
        int width = -1; // the width and font it was made for
        QFont font;
    };
    // The layout for the current width, font and value size (remade when they changed; a
    // hidden widget gets no resize event).
    const TLayout& Layout() const;
    void UpdateLayout() const;
    int OffsetColumnWidth() const;
    // The byte and nibble under a point, in the pane the point is in.
    bool HitTest(const QPoint& point, qint64& position, int& nibble, TPane& pane) const;
    void MoveCaret(qint64 position, bool extend, int nibble = 0);
    void EnsureCaretVisible();
    void TypeHexDigit(int digit);
    void TypeByte(char byte);
    void Backspace();
    void DeleteForward();
    // Removes the selection for an edit that replaces it (insert mode) or collapses it.
    void PrepareTyping();
    void Changed();
    void NotifyScroll();
    void PaintRow(class QPainter& painter, qint64 row, int y);

    THexBuffer FBuffer;
    mutable TLayout FLayout;
    qint64 FTopRow = 0;
    qint64 FCaret = 0;
    qint64 FAnchor = 0;
    int FNibble = 0;
    TPane FPane = TPane::Hex;
    bool FInsertMode = false;
    bool FReadOnly = false;
    bool FModified = false;
};
