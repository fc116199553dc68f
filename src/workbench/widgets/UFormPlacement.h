#pragma once

// Window placement by class: windows whose class name is registered reopen where the user
// left them. The stored value is section "Placement", key "<class name>.Placement": the 44-byte
// placement record as 88 hexadecimal digits.
//
// A registered window class needs Q_OBJECT (its bare class name is the key). The placement is
// applied hidden right after construction and before the window's creation handler (build
// such windows with CreateForm), again after its show handler, and stored before it is
// destroyed (DestroyForm, or deleteLater for windows that delete themselves on close).

#include "workbench/UTools.h"

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

#include <memory>
#include <utility>

class ISettingsStore;
class QWidget;

// Appends a class name; names compare without regard to case.
void RegisterFormPlacement(const QString& className);
// Whether the window's class is registered.
bool IsRegistered(const QWidget* window);
// Forgets every registration (tests).
void ClearFormPlacements();

// Stores the window's placement under its class name.
void WritePlacement(ISettingsStore& store, QWidget* window);
// Applies the stored placement (see PlacementAction). A missing, empty or malformed value
// applies nothing: a damaged value never keeps a window from opening.
void ReadPlacement(ISettingsStore& store, QWidget* window, bool show);

// What applying a record does on a desktop of the given monitors (index 0 the primary one).
struct TPlacementAction {
    bool Apply = false; // false: the window keeps its default placement
    QRect Normal;       // the normal rectangle
    bool Maximized = false;
    int Screen = -1; // the monitor nearest to the normal rectangle
};
// The centre of the normal rectangle (halves toward zero) must lie on one of the monitors, the
// edges counting as inside: a gap between monitors is off-screen. Minimised restores normal;
// maximised restores maximised on the monitor nearest to the normal rectangle.
TPlacementAction PlacementAction(const TWindowPlacement& record, const QList<QRect>& screens);
// The monitor with the largest overlap with the rectangle, else the closest one; -1 for none.
int NearestScreen(const QRect& rect, const QList<QRect>& screens);

// The hooks of registered windows, installed on the application: after the show handler the
// placement is applied again with its show command, and a window deleted through deleteLater
// stores its placement first.
class TPlacementHooks : public QObject {
public:
    explicit TPlacementHooks(ISettingsStore& store);
    ~TPlacementHooks() override;
    ISettingsStore& Store() const { return FStore; }
    // The hooks installed on the application now, or null.
    static TPlacementHooks* Current();

    // The hidden restore of a new window (called by CreateForm).
    void AfterConstruction(QWidget* window);
    // Stores the placement once per window (called by DestroyForm and on deleteLater).
    void BeforeDestruction(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ISettingsStore& FStore;
};

// Builds a window in two phases: the constructor, the hidden restore of its placement, then
// its creation handler FormCreate.
template <class TForm, class... TArgs>
std::unique_ptr<TForm> CreateForm(TArgs&&... args) {
    auto form = std::make_unique<TForm>(std::forward<TArgs>(args)...);
    if (TPlacementHooks* hooks = TPlacementHooks::Current())
        hooks->AfterConstruction(form.get());
    form->FormCreate();
    return form;
}

// Destroys a window made by CreateForm: its placement is stored, then its destruction
// handler FormDestroy runs, then it is freed.
template <class TForm>
void DestroyForm(std::unique_ptr<TForm>& form) {
    if (!form)
        return;
    if (TPlacementHooks* hooks = TPlacementHooks::Current())
        hooks->BeforeDestruction(form.get());
    form->FormDestroy();
    form.reset();
}
