#include "workbench/FixedPitchFont.h"

#include <QFontDatabase>
#include <QFontInfo>

bool ResolvesToFixedPitch(const QFont& font) {
    return QFontInfo(font).fixedPitch();
}

QStringList FixedPitchFamilies() {
    QStringList families;
    for (const QString& family : QFontDatabase::families(QFontDatabase::Latin))
        if (QFontDatabase::isFixedPitch(family) && !QFontDatabase::isPrivateFamily(family))
            families << family;
    return families;
}

QList<QFont> FixedFontCandidates(const QFont& system, const QStringList& families) {
    QList<QFont> candidates{system};
    for (const QString& family : families) {
        QFont font(system);
        font.setFamily(family);
        candidates << font;
    }
    return candidates;
}

QFont FirstFixedPitchFont(const QList<QFont>& candidates,
                          const std::function<bool(const QFont&)>& isFixedPitch) {
    for (const QFont& font : candidates)
        if (isFixedPitch(font))
            return font;
    return candidates.isEmpty() ? QFont() : candidates.first();
}

QFont SystemFixedPitchFont() {
    const QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The installed families are looked at only when the system's choice is not fixed-pitch.
    if (ResolvesToFixedPitch(system))
        return system;
    return FirstFixedPitchFont(FixedFontCandidates(system, FixedPitchFamilies()),
                               ResolvesToFixedPitch);
}

QFont SystemFixedFont() {
    if (!QFontDatabase::hasFamily(QStringLiteral("Courier New")))
        return SystemFixedPitchFont();
    const QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QFont courier(QStringLiteral("Courier New"));
    courier.setPointSizeF(system.pointSizeF() > 0 ? system.pointSizeF() : 10);
    return courier;
}
