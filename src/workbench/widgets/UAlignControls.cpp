#include "workbench/widgets/UAlignControls.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>

namespace {

QString Caption(const QWidget* control) {
    if (const auto* label = qobject_cast<const QLabel*>(control))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->text();
    if (const auto* box = qobject_cast<const QGroupBox*>(control))
        return box->title();
    return QString();
}

// The caption as shown: "&&" is a literal "&", a single "&" marks the mnemonic.
QString Shown(const QString& caption) {
    QString shown;
    shown.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&') {
            if (i + 1 < caption.size() && caption[i + 1] == u'&')
                shown += u'&';
            else
                continue;
            ++i;
            continue;
        }
        shown += caption[i];
    }
    return shown;
}

} // namespace

int GetMaxLabelWidth(const QFontMetrics& metrics, const QList<QWidget*>& controls) {
    int widest = 0;
    for (const QWidget* control : controls)
        if (control)
            widest = std::max(widest, metrics.horizontalAdvance(Shown(Caption(control))));
    return widest + metrics.horizontalAdvance(QLatin1Char('W'));
}
