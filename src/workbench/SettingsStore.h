#pragma once

// The settings store: named values in sections, as the program's ini file keeps them. The
// program uses the QSettings store on the user's ini file; tests give it a temporary file.

#include <QString>
#include <QStringList>

#include <memory>

class QSettings;

class ISettingsStore {
public:
    virtual ~ISettingsStore() = default;

    virtual QString ReadString(const QString& section, const QString& key,
                               const QString& defaultValue) = 0;
    virtual void WriteString(const QString& section, const QString& key, const QString& value) = 0;
    // The default when the value is missing or not a whole number.
    virtual int ReadInteger(const QString& section, const QString& key, int defaultValue) = 0;
    virtual void WriteInteger(const QString& section, const QString& key, int value) = 0;
    // Stored as 0 and 1; any other number reads as true.
    virtual bool ReadBool(const QString& section, const QString& key, bool defaultValue) = 0;
    virtual void WriteBool(const QString& section, const QString& key, bool value) = 0;

    virtual bool ValueExists(const QString& section, const QString& key) = 0;
    virtual bool SectionExists(const QString& section) = 0;
    // The keys of a section.
    virtual QStringList ReadSection(const QString& section) = 0;
    virtual void DeleteKey(const QString& section, const QString& key) = 0;
    virtual void EraseSection(const QString& section) = 0;
    // Writes pending changes; false when they could not be written.
    virtual bool UpdateFile() = 0;
};

// The store on an ini file through QSettings (IniFormat). Keys are case-sensitive.
class TIniSettingsStore : public ISettingsStore {
public:
    explicit TIniSettingsStore(const QString& fileName);
    ~TIniSettingsStore() override;

    const QString& FileName() const { return FFileName; }

    QString ReadString(const QString& section, const QString& key,
                       const QString& defaultValue) override;
    void WriteString(const QString& section, const QString& key, const QString& value) override;
    int ReadInteger(const QString& section, const QString& key, int defaultValue) override;
    void WriteInteger(const QString& section, const QString& key, int value) override;
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) override;
    void WriteBool(const QString& section, const QString& key, bool value) override;
    bool ValueExists(const QString& section, const QString& key) override;
    bool SectionExists(const QString& section) override;
    QStringList ReadSection(const QString& section) override;
    void DeleteKey(const QString& section, const QString& key) override;
    void EraseSection(const QString& section) override;
    bool UpdateFile() override;

private:
    QString FFileName;
    std::unique_ptr<QSettings> FSettings;
};

// The folder of the user's settings: "Kestrane/Tavrel" in the user's configuration folder.
QString UserSettingsFolder();
