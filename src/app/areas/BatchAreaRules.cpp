/*
 * Keeps font sizes within their limits, picks the completion list's pause from the delay setting,
 * and turns SQL into a one-line menu caption.
 */
#include "app/areas/BatchAreaRules.h"

#include <algorithm>

int StepFontSize(int size, int delta) {
    if (delta > 0)
        return size < MaxFontSize ? std::min(size + delta, MaxFontSize) : size;
    return size > MinFontSize ? std::max(size + delta, MinFontSize) : size;
}

std::optional<int> CodeCompletionDelayMilliseconds(int delay) {
    static constexpr int Pauses[] = {1, 500, 1000, 2000};
    if (delay < 0 || delay >= int(std::size(Pauses)))
        return std::nullopt;
    return Pauses[delay];
}

QString SQLToCaption(const QString& text) {
    constexpr int MaxCaption = 200;
    // The cut comes before "&" is doubled, so a caption can be longer than 203 characters.
    QString caption =
        text.size() > MaxCaption ? text.left(MaxCaption) + QStringLiteral("...") : text;
    caption.replace(QLatin1Char('\r'), QLatin1Char(' '));
    caption.replace(QLatin1Char('\n'), QLatin1Char(' '));
    caption.replace(QLatin1Char('\t'), QLatin1Char(' '));
    // A single "&" would mark the next letter as the entry's shortcut.
    caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return caption;
}
