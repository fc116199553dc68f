/*
 * Defers building an icon's pictures until the icon is first painted, measured or asked for a
 * pixmap, and caches standard and theme icons for each style. LazyIcon puts the maker in a shared
 * TDeferredIcon and wraps it in TLazyIconEngine. Each clone of the engine shares that object, so
 * copies of one QIcon build it at most once. LazyStandardIcon and LazyThemeIcon keep static caches
 * keyed by style pointer, and they drop a style's entries when that style object is destroyed.
 * IconsMade counts the deferred icons built so far.
 */
#include "platform/widgets/StyleIcons.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QSet>

#include <map>
#include <memory>
#include <optional>
#include <tuple>

namespace {

// Raised once for each TDeferredIcon when it builds its picture, and never lowered.
int IconsMade = 0;

// The pictures are made once, by whichever copy of the engine asks first.
struct TDeferredIcon {
    std::function<QIcon()> Make;
    std::optional<QIcon> Icon;

    // Make must be set before the first call. Clearing Make after building releases whatever the
    // maker captured; later calls return the stored icon.
    const QIcon& Get() {
        if (!Icon) {
            Icon = Make();
            Make = nullptr;
            ++IconsMade;
        }
        return *Icon;
    }
};

class TLazyIconEngine : public QIconEngine {
public:
    explicit TLazyIconEngine(std::shared_ptr<TDeferredIcon> icon) : FIcon(std::move(icon)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        // The first paint of any copy builds the icon, and the picture is centred in rect.
        FIcon->Get().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return FIcon->Get().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return FIcon->Get().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        // The scale goes to QIcon::pixmap as the device pixel ratio.
        return FIcon->Get().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return FIcon->Get().availableSizes(mode, state);
    }
    QString key() const override { return QStringLiteral("TLazyIconEngine"); }
    // The clone keeps the same shared state, so a detached copy of the QIcon reuses a picture that
    // was already built.
    QIconEngine* clone() const override { return new TLazyIconEngine(FIcon); }
    // Asking whether the icon is empty must not make it: one that is not made yet is taken
    // as not empty.
    bool isNull() override { return FIcon->Icon ? FIcon->Icon->isNull() : false; }

private:
    std::shared_ptr<TDeferredIcon> FIcon;
};

} // namespace

QIcon LazyIcon(std::function<QIcon()> make) {
    auto deferred = std::make_shared<TDeferredIcon>();
    deferred->Make = std::move(make);
    return QIcon(new TLazyIconEngine(std::move(deferred)));
}

QIcon LazyStandardIcon(QStyle::StandardPixmap which, const QStyle* style) {
    // Cache of standard icons keyed by style and pixmap; watched holds each style that already has
    // a destroyed handler, so it gets one connection.
    static QHash<std::pair<const QStyle*, int>, QIcon> made;
    static QSet<const QStyle*> watched;
    // A null style is never watched; its entries last for the whole program and resolve to the
    // application style when built.
    if (style && !watched.contains(style)) {
        watched.insert(style);
        // A style may go and another take its address.
        QObject::connect(style, &QObject::destroyed, [style] {
            watched.remove(style);
            made.removeIf([style](const auto& entry) { return entry.key().first == style; });
        });
    }
    const auto key = std::pair(style, int(which));
    const auto found = made.constFind(key);
    if (found != made.cend())
        return *found;
    // A QPointer lets the maker see a style destroyed before the first paint; it then uses
    // QApplication::style(), or an empty icon if there is none.
    const QPointer<const QStyle> owner = style;
    return *made.insert(key, LazyIcon([owner, which]() {
                            const QStyle* from = owner ? owner.data() : QApplication::style();
                            return from ? from->standardIcon(which) : QIcon();
                        }));
}

QIcon LazyThemeIcon(const QString& name, QStyle::StandardPixmap fallback, const QStyle* style) {
    using TKey = std::tuple<const QStyle*, QString, int>;
    // Keyed on style, theme name and fallback, so the same name with another fallback gets its own
    // icon.
    static std::map<TKey, QIcon> made;
    static QSet<const QStyle*> watched;
    if (style && !watched.contains(style)) {
        watched.insert(style);
        QObject::connect(style, &QObject::destroyed, [style] {
            watched.remove(style);
            std::erase_if(made,
                          [style](const auto& entry) { return std::get<0>(entry.first) == style; });
        });
    }
    const TKey key{style, name, int(fallback)};
    const auto found = made.find(key);
    if (found != made.end())
        return found->second;
    // The fallback is itself lazy and shared, and QIcon::fromTheme runs only when this icon is
    // first painted or measured.
    const QIcon standard = LazyStandardIcon(fallback, style);
    return made
        .emplace(key, LazyIcon([name, standard] { return QIcon::fromTheme(name, standard); }))
        .first->second;
}

int LazyIconsMade() {
    return IconsMade;
}
