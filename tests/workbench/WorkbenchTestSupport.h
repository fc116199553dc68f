#pragma once

// Helpers of the workbench tests: environment variables set for a scope, a main form with a
// fixed font, small files, posted clicks.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QMouseEvent>
#include <QString>
#include <QWidget>

#include <memory>

#include "workbench/UXGuide.h"

namespace workbenchtest {

// Sets an environment variable for the scope; the old value (or its absence) comes back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QString& value)
        : FName(name), FHad(qEnvironmentVariableIsSet(name)), FOld(qgetenv(name)) {
        qputenv(name, value.toLocal8Bit());
    }
    ~ScopedEnv() {
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* FName;
    bool FHad;
    QByteArray FOld;
};

// A main form with a fixed font for the scope: the dialog metrics follow it.
class ScopedMainForm {
public:
    explicit ScopedMainForm(int pixelSize = 13) : FForm(std::make_unique<QWidget>()) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(pixelSize);
        FForm->setFont(font);
        MainForm = FForm.get();
    }
    ~ScopedMainForm() { MainForm = nullptr; }
    QWidget* form() const { return FForm.get(); }

private:
    std::unique_ptr<QWidget> FForm;
};

inline void WriteFile(const QString& fileName, const QByteArray& bytes) {
    QFile file(fileName);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

inline QByteArray ReadFile(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A click in the middle of the widget through the event queue, as the window system delivers
// it while long work pumps the events.
inline void PostClick(QWidget* widget) {
    const QPointF at = QRectF(widget->rect()).center();
    QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonPress, at,
                                                        widget->mapToGlobal(at), Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonRelease, at,
                                                        widget->mapToGlobal(at), Qt::LeftButton,
                                                        Qt::NoButton, Qt::NoModifier));
}

} // namespace workbenchtest
