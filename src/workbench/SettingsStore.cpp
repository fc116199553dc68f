/*
 * Keeps settings in an INI file through one QSettings object owned by the store, addressing each
 * value as section/key. Reads go through ReadString, on which the integer and boolean reads build.
 * UpdateFile forces pending writes to disk and reports whether that succeeded.
 */
#include "workbench/SettingsStore.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace {

QString Path(const QString& section, const QString& key) {
    return section + QLatin1Char('/') + key;
}

} // namespace

TIniSettingsStore::TIniSettingsStore(const QString& fileName)
    : FFileName(fileName), FSettings(std::make_unique<QSettings>(fileName, QSettings::IniFormat)) {}

TIniSettingsStore::~TIniSettingsStore() = default;

QString TIniSettingsStore::ReadString(const QString& section, const QString& key,
                                      const QString& defaultValue) {
    const QVariant value = FSettings->value(Path(section, key));
    if (!value.isValid())
        return defaultValue;
    // An unquoted value with commas comes back as a list.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

void TIniSettingsStore::WriteString(const QString& section, const QString& key,
                                    const QString& value) {
    FSettings->setValue(Path(section, key), value);
}

int TIniSettingsStore::ReadInteger(const QString& section, const QString& key, int defaultValue) {
    bool ok = false;
    // A missing key reads as empty text, which fails to convert, as do spaces alone and
    // non-numeric text; all of these give defaultValue. Example: " 12 " reads as 12.
    const int value = ReadString(section, key, QString()).trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}

void TIniSettingsStore::WriteInteger(const QString& section, const QString& key, int value) {
    FSettings->setValue(Path(section, key), value);
}

bool TIniSettingsStore::ReadBool(const QString& section, const QString& key, bool defaultValue) {
    // Any nonzero integer is true; text such as true is not a number and gives defaultValue.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniSettingsStore::WriteBool(const QString& section, const QString& key, bool value) {
    WriteInteger(section, key, value ? 1 : 0);
}

bool TIniSettingsStore::ValueExists(const QString& section, const QString& key) {
    return FSettings->contains(Path(section, key));
}

bool TIniSettingsStore::SectionExists(const QString& section) {
    return !ReadSection(section).isEmpty();
}

QStringList TIniSettingsStore::ReadSection(const QString& section) {
    // The group must be closed again before any other access. allKeys also lists the keys of
    // subsections, relative to the section.
    FSettings->beginGroup(section);
    const QStringList keys = FSettings->allKeys();
    FSettings->endGroup();
    return keys;
}

void TIniSettingsStore::DeleteKey(const QString& section, const QString& key) {
    FSettings->remove(Path(section, key));
}

void TIniSettingsStore::EraseSection(const QString& section) {
    // QSettings takes an empty group for "everything".
    if (!section.isEmpty())
        FSettings->remove(section);
}

bool TIniSettingsStore::UpdateFile() {
    FSettings->sync();
    // False when the file could not be written or could not be read as INI.
    return FSettings->status() == QSettings::NoError;
}

QString UserSettingsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Kestrane/Tavrel");
}
