#include "workbench/DroppedFile.h"

#include <QFileInfo>
#include <QList>
#include <QMimeData>
#include <QUrl>

std::optional<QString> DroppedFileName(const QMimeData* mime) {
    if (!mime || !mime->hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = mime->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return std::nullopt;
    const QString fileName = urls.first().toLocalFile();
    if (!QFileInfo(fileName).isFile())
        return std::nullopt;
    return fileName;
}
