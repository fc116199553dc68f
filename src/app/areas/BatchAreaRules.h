#pragma once

// The SQL area's rules that need no window: the font commands' steps, the completion list's
// pause and the history menu's captions.

#include <QString>

#include <optional>

// Font sizes the font commands keep to.
inline constexpr int MinFontSize = 4;
inline constexpr int MaxFontSize = 30;
// The size after one step of the font commands (delta +1 or -1), kept within the limits.
int StepFontSize(int size, int delta);

// The completion list's pause for the delay setting (none, low, medium, high); null for a
// value outside them.
std::optional<int> CodeCompletionDelayMilliseconds(int delay);

// The history popup shows at most this many entries.
inline constexpr int MaxHistoryMenuEntries = 20;

// A history entry as a one-line menu caption: line breaks and tabs become blanks, "&" shows
// as itself, and a long text is cut to its first 200 characters followed by "...".
QString SQLToCaption(const QString& text);
