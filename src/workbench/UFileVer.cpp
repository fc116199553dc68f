#include "workbench/UFileVer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>

#include <map>
#include <memory>

namespace {

// Two spellings of one file are the same file.
QString FileKey(const QString& fileName) {
    const QFileInfo info(fileName);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

bool IsThisExecutable(const QString& key) {
    return QCoreApplication::instance() != nullptr &&
           key == FileKey(QCoreApplication::applicationFilePath());
}

} // namespace

TFileItem::TFileItem(const QString& fileName) : FFileName(fileName) {
    if (!IsThisExecutable(FileKey(fileName)))
        return;
    const QString version = QStringLiteral(TAVREL_VERSION);
    FCompanyName = QString::fromLatin1(::CompanyName);
    FProductName = QString::fromLatin1(::ProductName);
    FFileDescription = FProductName;
    FFileVersion = version;
    FProductVersion = version;
    FInternalName = QStringLiteral("tavrel");
    FOriginalFilename = QStringLiteral("tavrel");
    FLanguage = QStringLiteral("English");
}

const TFileItem& GetFileItem(const QString& fileName) {
    static QMutex mutex;
    static std::map<QString, std::unique_ptr<TFileItem>> files;
    const QString key = FileKey(fileName);
    QMutexLocker lock(&mutex);
    std::unique_ptr<TFileItem>& item = files[key];
    if (!item)
        item = std::make_unique<TFileItem>(fileName);
    return *item;
}
