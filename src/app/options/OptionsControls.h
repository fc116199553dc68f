#pragma once

// The small builders the options pages share.

#include <QString>

#include <initializer_list>

class QCheckBox;
class QGroupBox;
class QWidget;

// A check box with its caption and object name.
QCheckBox* OptionCheck(const QString& caption, const char* name);
// A group box holding the widgets one under the other.
QGroupBox* OptionGroup(const QString& caption, std::initializer_list<QWidget*> widgets);
