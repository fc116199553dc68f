#include "platform/widgets/HintWindow.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QToolTip>

namespace {
constexpr int Margin = 3;
}

THintWindow::THintWindow(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setPalette(QToolTip::palette());
    setFont(QToolTip::font());
    setAutoFillBackground(true);
}

QRect THintWindow::TextRect() const {
    // Line breaks are the caller's (CR LF pairs count once); the text is never wrapped here.
    QString shown = FText.left(MaxHintText);
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return fontMetrics().boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX),
                                      Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs, shown);
}

QSize THintWindow::sizeHint() const {
    return TextRect().size() + QSize(2 * Margin + 2, 2 * Margin + 2);
}

void THintWindow::ActivateHint(const QPoint& globalPos, const QString& text) {
    FText = text;
    QRect area(globalPos, sizeHint());
    if (QScreen* screen = QGuiApplication::screenAt(globalPos)) {
        const QRect available = screen->availableGeometry();
        area.moveRight(std::min(area.right(), available.right()));
        area.moveBottom(std::min(area.bottom(), available.bottom()));
        area.moveLeft(std::max(area.left(), available.left()));
        area.moveTop(std::max(area.top(), available.top()));
    }
    setGeometry(area);
    show();
    update();
}

void THintWindow::ReleaseHint() {
    hide();
}

void THintWindow::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::ToolTipText));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    QString shown = FText.left(MaxHintText);
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    painter.drawText(rect().adjusted(Margin + 1, Margin + 1, -Margin - 1, -Margin - 1),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs, shown);
}
