/*
 * Puts the program's formats on the system clipboard through one shared QMimeData pointer. While
 * it is null, each set builds fresh data and hands it to the clipboard at once; while an outermost
 * TClipboardBatch is alive, sets add to that data and its destructor hands all of it over
 * together. Reads always go to the clipboard's current data, never to an open batch.
 */
#include "designers/UClipTools.h"

#include "designers/UObjectPersist.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

QMimeData*& BatchData() {
    // A single pointer shared by every batch and setter; a nested batch finds it non-null and does
    // not own it.
    static QMimeData* data = nullptr;
    return data;
}

// Runs the change on the open batch's data, or on fresh data handed to the clipboard at once.
template <class TChange>
void ChangeClipboard(TChange change) {
    if (QMimeData* data = BatchData()) {
        change(*data);
        return;
    }
    auto* data = new QMimeData;
    change(*data);
    // The clipboard takes ownership of the data.
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace

// Only the batch that finds no open data is the outer one and creates it; inner batches just add
// to it.
TClipboardBatch::TClipboardBatch() : FOuter(BatchData() == nullptr) {
    if (FOuter)
        BatchData() = new QMimeData;
}

TClipboardBatch::~TClipboardBatch() {
    if (!FOuter)
        return;
    // The pointer is reset before the hand-over, so a set made afterwards goes straight to the
    // clipboard.
    QMimeData* data = std::exchange(BatchData(), nullptr);
    // A copy that failed before it put anything leaves the clipboard as it was.
    if (data->formats().isEmpty())
        delete data;
    else
        QGuiApplication::clipboard()->setMimeData(data);
}

QMimeData* TClipboardBatch::Current() {
    return BatchData();
}

void ClipboardSetBytes(const QString& format, const QByteArray& bytes) {
    ChangeClipboard([&](QMimeData& data) { data.setData(format, bytes); });
}

void ClipboardSetText(const QString& text) {
    ChangeClipboard([&](QMimeData& data) { data.setText(text); });
}

bool ClipboardGetBytes(const QString& format, QByteArray& bytes) {
    // Emptied first, so Bytes is empty on every false return.
    bytes.clear();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data == nullptr || !data->hasFormat(format))
        return false;
    bytes = data->data(format);
    return true;
}

bool ClipboardHasFormat(const QString& format) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data != nullptr && data->hasFormat(format);
}

void ClipboardSetComponent(const QString& format, const TClipComponent& component) {
    QByteArray bytes;
    ComponentToBytes(component, bytes);
    ClipboardSetBytes(format, bytes);
}

bool ClipboardGetComponent(const QString& format, std::unique_ptr<TClipComponent>& component) {
    component.reset();
    QByteArray bytes;
    if (!ClipboardGetBytes(format, bytes))
        return false;
    // Any exception from reading is swallowed and reported as false with a null component.
    try {
        component = BytesToComponent(bytes);
    } catch (...) {
        component.reset();
    }
    return component != nullptr;
}
