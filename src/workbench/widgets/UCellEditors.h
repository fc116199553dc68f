#pragma once

// What the record editor and the cell editor windows (hex, image, text) share: the read-only
// rule, loading a value completely before it is shown, putting the dataset into edit state,
// reading and writing value files, and the drop target for one file.

#include "workbench/widgets/UFormPlacement.h"
#include "workbench/widgets/UXGuide.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class IPrompter;
class QMimeData;
class QPushButton;
class QVBoxLayout;
class QWidget;
class TField;

// The engine's default limit on the length of one value; a larger file cannot be stored.
inline constexpr qint64 MaxValueLength = 1000000000;

// The window is read-only when asked to be, when the field is, or when its dataset cannot be
// modified.
bool CellEditorReadOnly(TField* field, bool readOnly);
// For a dataset of the data-access core that is not inserting, loads the field's whole value;
// raises "Could not load data for field " + display name when it is still missing.
void RequireFullData(TField* field);
// Puts the field's dataset into edit state unless it is editing or inserting.
void EditFieldDataSet(TField* field);
// The file's bytes; raises for a file that cannot be read or is longer than MaxValueLength
// (checked before anything is read).
QByteArray ReadValueFile(const QString& fileName);
// Writes the file completely or not at all; raises when it cannot be written.
void WriteValueFile(const QString& fileName, const QByteArray& bytes);
// The local file when the MIME data carries exactly one (text/uri-list), else empty.
QString SingleDroppedFile(const QMimeData* mime);
// Adds a button to a window's column of buttons; only the window's default button takes Enter.
QPushButton* AddColumnButton(QVBoxLayout* column, const char* caption);
// Lays a window out as its editor (taking the room) beside its column of buttons.
void PlaceBesideButtons(QWidget* window, QWidget* editor, QWidget* buttons);
// Runs an event handler; an error goes to the application's error handler (the window stays
// open).
void RunHandler(const std::function<void()>& handler);

// Accepts drops of exactly one local file on a widget (and its viewport, for scroll areas).
class TFileDropTarget : public QObject {
public:
    TFileDropTarget(QWidget* target, std::function<void(const QString&)> onDrop);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value) { FEnabled = value; }
    // A dropped file is accepted only when this says so (all files without it).
    std::function<bool(const QString&)> Accepts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(const QString&)> FOnDrop;
    bool FEnabled = true;
};

// Shows the field in a cell editor window, modally; the window is built and freed through the
// placement hooks, so it reopens where it was left. Nothing for a null field.
template <class TForm>
void EditInWindow(TField* field, bool readOnly, IPrompter& prompter) {
    if (field == nullptr)
        return;
    std::unique_ptr<TForm> form = CreateForm<TForm>(prompter, GetMainForm());
    form->Open(field, readOnly);
    form->exec();
    DestroyForm(form);
}
