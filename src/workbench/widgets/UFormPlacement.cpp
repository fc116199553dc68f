#include "workbench/widgets/UFormPlacement.h"
#include "workbench/widgets/UToolsGui.h"

#include "platform/text/BinaryTools.h"
#include "workbench/SettingsStore.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <QWindow>

#include <limits>

namespace {

const QString PlacementSection = QStringLiteral("Placement");
const char* const PlacementStored = "_tavrel_placement_stored";

QStringList& RegisteredClasses() {
    static QStringList classes;
    return classes;
}

QString ClassName(const QWidget* window) {
    return QString::fromLatin1(window->metaObject()->className());
}

QString PlacementKey(const QWidget* window) {
    return ClassName(window) + QStringLiteral(".Placement");
}

QList<QRect> ScreenRects() {
    QList<QRect> rects;
    const QList<QScreen*> screens = QGuiApplication::screens(); // the primary one first
    for (const QScreen* screen : screens)
        rects << screen->geometry();
    return rects;
}

// The edges count as inside: right and bottom are exclusive coordinates.
bool OnRect(qint64 x, qint64 y, const QRect& rect) {
    return x >= rect.left() && x <= qint64(rect.left()) + rect.width() && y >= rect.top() &&
           y <= qint64(rect.top()) + rect.height();
}

qint64 Distance(const QRect& a, const QRect& b) {
    const auto gap = [](qint64 from1, qint64 to1, qint64 from2, qint64 to2) -> qint64 {
        if (to1 < from2)
            return from2 - to1;
        if (to2 < from1)
            return from1 - to2;
        return 0;
    };
    const qint64 dx =
        gap(a.left(), qint64(a.left()) + a.width(), b.left(), qint64(b.left()) + b.width());
    const qint64 dy =
        gap(a.top(), qint64(a.top()) + a.height(), b.top(), qint64(b.top()) + b.height());
    return dx * dx + dy * dy;
}

TPlacementHooks* CurrentHooks = nullptr;

} // namespace

void RegisterFormPlacement(const QString& className) {
    RegisteredClasses() << className;
}

bool IsRegistered(const QWidget* window) {
    return window && RegisteredClasses().contains(ClassName(window), Qt::CaseInsensitive);
}

void ClearFormPlacements() {
    RegisteredClasses().clear();
}

void WritePlacement(ISettingsStore& store, QWidget* window) {
    TWindowPlacement placement;
    if (!GetPlacement(window, placement))
        return;
    placement.Length = TWindowPlacement::RecordSize;
    store.WriteString(PlacementSection, PlacementKey(window), BinaryToString(placement.ToBytes()));
}

int NearestScreen(const QRect& rect, const QList<QRect>& screens) {
    int best = -1;
    qint64 bestArea = 0;
    for (int i = 0; i < screens.size(); ++i) {
        const QRect overlap = screens[i].intersected(rect);
        const qint64 area = overlap.isEmpty() ? 0 : qint64(overlap.width()) * overlap.height();
        if (area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    if (best >= 0)
        return best;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (int i = 0; i < screens.size(); ++i) {
        const qint64 distance = Distance(screens[i], rect);
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

TPlacementAction PlacementAction(const TWindowPlacement& record, const QList<QRect>& screens) {
    TPlacementAction action;
    const QRect& normal = record.NormalPosition;
    // Halves toward zero, as integer division does.
    const qint64 x = (qint64(normal.left()) + (qint64(normal.left()) + normal.width())) / 2;
    const qint64 y = (qint64(normal.top()) + (qint64(normal.top()) + normal.height())) / 2;
    bool onScreen = false;
    for (const QRect& screen : screens)
        onScreen = onScreen || OnRect(x, y, screen);
    if (!onScreen)
        return action;
    action.Apply = true;
    action.Normal = normal;
    action.Maximized = record.ShowCmd == TWindowPlacement::ShowMaximized;
    action.Screen = NearestScreen(normal, screens);
    return action;
}

void ReadPlacement(ISettingsStore& store, QWidget* window, bool show) {
    if (!window)
        return;
    const QString value = store.ReadString(PlacementSection, PlacementKey(window), QString());
    if (value.isEmpty())
        return;
    QByteArray bytes(TWindowPlacement::RecordSize, '\0');
    TWindowPlacement record;
    try {
        StringToBinary(value, bytes.data(), bytes.size());
    } catch (...) {
        return; // "Invalid buffer size": a damaged value is ignored
    }
    if (!TWindowPlacement::FromBytes(bytes, record))
        return;
    const QList<QRect> screens = ScreenRects();
    const TPlacementAction action = PlacementAction(record, screens);
    if (!action.Apply)
        return;
    try {
        TWindowPlacement applied = record;
        applied.ShowCmd =
            action.Maximized ? TWindowPlacement::ShowMaximized : TWindowPlacement::ShowNormal;
        applied.Flags = 0;
        // A maximised window goes to the monitor of its normal rectangle first.
        if (action.Maximized && action.Screen > 0 && window->windowHandle()) {
            const QList<QScreen*> all = QGuiApplication::screens();
            if (action.Screen < all.size())
                window->windowHandle()->setScreen(all[action.Screen]);
        }
        SetPlacement(window, applied);
        Q_UNUSED(show) // Qt applies a state to a hidden window without showing it
    } catch (...) {
        // errors of the system while applying are ignored
    }
}

// --- the hooks ---

TPlacementHooks::TPlacementHooks(ISettingsStore& store) : FStore(store) {
    CurrentHooks = this;
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

TPlacementHooks::~TPlacementHooks() {
    if (CurrentHooks == this)
        CurrentHooks = nullptr;
}

TPlacementHooks* TPlacementHooks::Current() {
    return CurrentHooks;
}

void TPlacementHooks::AfterConstruction(QWidget* window) {
    if (IsRegistered(window))
        ReadPlacement(FStore, window, false);
}

void TPlacementHooks::BeforeDestruction(QWidget* window) {
    if (!IsRegistered(window) || window->property(PlacementStored).toBool())
        return;
    window->setProperty(PlacementStored, true);
    WritePlacement(FStore, window);
}

bool TPlacementHooks::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::DeferredDelete)
        return false;
    if (!watched->isWidgetType())
        return false;
    auto* window = static_cast<QWidget*>(watched);
    if (!window->isWindow() || !IsRegistered(window))
        return false;
    if (type == QEvent::DeferredDelete) {
        BeforeDestruction(window);
        return false;
    }
    if (event->spontaneous())
        return false;
    // The show handler runs first (the event delivered again, past this filter), then the
    // placement is applied with its show command.
    static QSet<QObject*> delivering;
    if (delivering.contains(watched))
        return false;
    delivering.insert(watched);
    QPointer<QWidget> guard(window);
    QCoreApplication::sendEvent(watched, event);
    delivering.remove(watched);
    if (guard)
        ReadPlacement(FStore, window, true);
    return true;
}
