#pragma once

// Raw bytes and carriers on the system clipboard under the program's own MIME types. A copy
// that puts several formats on the clipboard opens a TClipboardBatch first: every format set
// while it is open goes into one QMimeData, handed to the clipboard when the batch ends, so
// other programs see all formats of one copy together.
//
// The printing settings travel in the same text form: the printer's choice and each report
// link's options as a component of their own, stored as one line (line breaks encoded).

#include "workbench/widgets/UPrinting.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QMimeData;
class QPrinter;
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

// --- printing settings ---

// The class name a report link's options are written under.
QString ReportLinkClassName(TReportLinkKind kind);
// The options of the link as the settings keep them.
QString ReportLinkToSettingsText(TReportLinkKind kind, const TReportLinkOptions& options);
// The options read back; false (options as they were) for a value that is not this link's text
// form or holds a value out of range.
bool ReportLinkFromSettingsText(const QString& value, TReportLinkKind kind,
                                TReportLinkOptions& options);
// The printer's remembered choice (its name when it is a system printer, and its paper).
QString PrinterToSettingsText(const QPrinter& printer);
// Applies a stored choice; false (printer as it was) for a value that does not read. A printer
// that no longer exists is left as the printer has it.
bool PrinterFromSettingsText(const QString& value, QPrinter& printer);
