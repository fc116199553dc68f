#pragma once

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

namespace testsupport {

// Puts the process into a German locale for the scope (decimal comma, "dd.MM.yyyy", ";" list
// separator): Qt's default locale always, the C library's LC_ALL when a de_DE locale exists:
// the system's, the one compiled once for the test run, or else one compiled with localedef
// for this process. Code that writes or reads fixed formats must not change its results
// under it.
class ScopedGermanLocale {
public:
    ScopedGermanLocale() : oldQt_(QLocale()) {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        if (const char* old = std::setlocale(LC_ALL, nullptr))
            oldC_ = old;
        cActive_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        if (!cActive_) {
            if (const std::optional<QString> dir = compiledLocaleDir()) {
                qputenv("LOCPATH", dir->toLocal8Bit());
                cActive_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
            }
        }
    }
    ~ScopedGermanLocale() {
        std::setlocale(LC_ALL, oldC_.c_str());
        QLocale::setDefault(oldQt_);
    }
    ScopedGermanLocale(const ScopedGermanLocale&) = delete;
    ScopedGermanLocale& operator=(const ScopedGermanLocale&) = delete;

    // Whether the C library's locale is German too (strtod reads "1,5").
    bool cLocaleActive() const { return cActive_; }

private:
    // The folder holding a compiled de_DE.UTF-8 when the system does not have it: the one the
    // test run compiled, else one compiled for this process.
    static std::optional<QString> compiledLocaleDir() {
        const QString shared = QStringLiteral(TAVREL_TEST_LOCALE_DIR);
        if (QDir(shared + QStringLiteral("/de_DE.UTF-8")).exists())
            return shared;
        if (const QTemporaryDir* own = ownCompiledLocaleDir())
            return own->path();
        return std::nullopt;
    }

    // Compiles de_DE.UTF-8 once per process.
    static QTemporaryDir* ownCompiledLocaleDir() {
        static QTemporaryDir* dir = [] {
            auto* d = new QTemporaryDir;
            QProcess p;
            p.start(QStringLiteral("localedef"),
                    {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                     QStringLiteral("UTF-8"), d->filePath(QStringLiteral("de_DE.UTF-8"))});
            p.waitForFinished(60000);
            if (!QDir(d->filePath(QStringLiteral("de_DE.UTF-8"))).exists()) {
                delete d;
                return static_cast<QTemporaryDir*>(nullptr);
            }
            return d;
        }();
        return dir;
    }

    QLocale oldQt_;
    std::string oldC_ = "C";
    bool cActive_ = false;
};

} // namespace testsupport
