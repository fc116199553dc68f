/*
 * Small builders the options pages share: a named check box, and a group box that stacks widgets.
 */
#include "app/options/OptionsControls.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>

QCheckBox* OptionCheck(const QString& caption, const char* name) {
    auto* box = new QCheckBox(caption);
    box->setObjectName(QLatin1String(name));
    return box;
}

// The widgets are stacked top to bottom in the order given.
QGroupBox* OptionGroup(const QString& caption, std::initializer_list<QWidget*> widgets) {
    auto* group = new QGroupBox(caption);
    auto* layout = new QVBoxLayout(group);
    for (QWidget* widget : widgets)
        layout->addWidget(widget);
    return group;
}
