#pragma once

// Raw bytes and carriers on the system clipboard under the program's own MIME types. A copy
// that puts several formats on the clipboard opens a TClipboardBatch first: every format set
// while it is open goes into one QMimeData, handed to the clipboard when the batch ends, so
// other programs see all formats of one copy together.

#include <QByteArray>
#include <QString>

#include <memory>

class QMimeData;
class TClipComponent;

class TClipboardBatch {
public:
    TClipboardBatch();
    // Hands the collected formats to the clipboard (the outermost batch only).
    ~TClipboardBatch();
    TClipboardBatch(const TClipboardBatch&) = delete;
    TClipboardBatch& operator=(const TClipboardBatch&) = delete;

    // The data of the open batch, or null when none is open.
    static QMimeData* Current();

private:
    bool FOuter;
};

// Puts the bytes under the format (with the other formats of an open batch, else alone).
void ClipboardSetBytes(const QString& format, const QByteArray& bytes);
// Puts plain text (text/plain, no byte-order mark) on the clipboard the same way.
void ClipboardSetText(const QString& text);
// False (and Bytes empty) when the clipboard holds no data of the format.
bool ClipboardGetBytes(const QString& format, QByteArray& bytes);
// Whether the clipboard holds data of the format.
bool ClipboardHasFormat(const QString& format);

void ClipboardSetComponent(const QString& format, const TClipComponent& component);
// A new component read from the format's bytes; false when they are missing or cannot be read
// (no error is raised).
bool ClipboardGetComponent(const QString& format, std::unique_ptr<TClipComponent>& component);
