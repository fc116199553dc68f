#pragma once

// A small tool-tip window that shows one hint text at a place on the screen, for controls
// that decide themselves when a hint appears and how long it stays.

#include <QString>
#include <QWidget>

class THintWindow : public QWidget {
public:
    // The longest text painted and measured; the rest is left out.
    static constexpr int MaxHintText = 4000 + 4000 / 8;

    explicit THintWindow(QWidget* parent = nullptr);

    // Shows the text with its top-left corner at the global position (kept on the screen).
    void ActivateHint(const QPoint& globalPos, const QString& text);
    // Hides the window.
    void ReleaseHint();
    const QString& Text() const { return FText; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect TextRect() const;

    QString FText;
};
