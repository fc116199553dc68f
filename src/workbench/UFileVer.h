#pragma once

// Version information of files. This program's executable carries its name and version
// compiled in; other files have none on this platform and give empty texts.

#include <QString>

// The names compiled into the program.
inline constexpr const char* CompanyName = "Kestrane";
inline constexpr const char* ProductName = "Tavrel";

class TFileItem {
public:
    explicit TFileItem(const QString& fileName);

    const QString& FileName() const { return FFileName; }
    const QString& CompanyName() const { return FCompanyName; }
    const QString& FileDescription() const { return FFileDescription; }
    const QString& FileVersion() const { return FFileVersion; }
    const QString& InternalName() const { return FInternalName; }
    const QString& LegalCopyright() const { return FLegalCopyright; }
    const QString& LegalTradeMarks() const { return FLegalTradeMarks; }
    const QString& OriginalFilename() const { return FOriginalFilename; }
    const QString& ProductName() const { return FProductName; }
    const QString& ProductVersion() const { return FProductVersion; }
    const QString& Comments() const { return FComments; }
    const QString& Language() const { return FLanguage; }

private:
    QString FFileName;
    QString FCompanyName;
    QString FFileDescription;
    QString FFileVersion;
    QString FInternalName;
    QString FLegalCopyright;
    QString FLegalTradeMarks;
    QString FOriginalFilename;
    QString FProductName;
    QString FProductVersion;
    QString FComments;
    QString FLanguage;
};

// The process-wide item of the file, made on first use and kept for the run.
const TFileItem& GetFileItem(const QString& fileName);
