#pragma once

// The file a drop on an editor loads.

#include <QString>

#include <optional>

class QMimeData;

// The file a drop loads: the one local file it names; nothing for several files, a remote
// address or a drop without file names.
std::optional<QString> DroppedFileName(const QMimeData* mime);
