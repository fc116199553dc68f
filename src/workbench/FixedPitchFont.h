#pragma once

// The fixed-pitch font SQL editors start with: the system's fixed font where its face really
// is fixed-pitch, else the first installed family that is.

#include <QFont>
#include <QList>
#include <QStringList>

#include <functional>

// The system's fixed-pitch font ("Courier New" where installed), the editor font's default.
QFont SystemFixedFont();

// Whether the face the font resolves to is fixed-pitch. The name alone does not tell: fontconfig
// may map "monospace", the system's fixed font, to a face Qt measures as proportional.
bool ResolvesToFixedPitch(const QFont& font);
// The installed families the font database calls fixed-pitch and that can show Latin text,
// which SQL is written in.
QStringList FixedPitchFamilies();
// The fonts an editor may take, best first: the system's fixed font, then each of the families
// as a copy of it (same size and style) with the family replaced.
QList<QFont> FixedFontCandidates(const QFont& system, const QStringList& families);
// The first candidate the check calls fixed-pitch; the first candidate when none is, a default
// font when there are none.
QFont FirstFixedPitchFont(const QList<QFont>& candidates,
                          const std::function<bool(const QFont&)>& isFixedPitch);
// The system's fixed font when its face is fixed-pitch, else the first installed family whose
// face is (the system's fixed font again when none is).
QFont SystemFixedPitchFont();
