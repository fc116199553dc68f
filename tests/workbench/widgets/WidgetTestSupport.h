#pragma once

// Helpers of the widget tests: a main form with a fixed font, posted clicks; and those of the
// workbench tests.

#include "workbench/WorkbenchTestSupport.h"
#include "workbench/widgets/WidgetTestSupport.h"
#include "workbench/widgets/UXGuide.h"

#include <QCoreApplication>
#include <QFont>
#include <QMouseEvent>
#include <QWidget>

#include <memory>

namespace workbenchtest {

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
