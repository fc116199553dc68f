#pragma once

// The options dialog's "Updates" page: whether and how often to look for a new version.

#include <QWidget>

class QRadioButton;
class QSpinBox;

enum TCheckUpdatesOption { cuNever, cuLimit };

class TOptionsUpdatesPage : public QWidget {
public:
    explicit TOptionsUpdatesPage(QWidget* parent = nullptr);

    int CheckUpdatesOption() const;
    void SetCheckUpdatesOption(int value);
    int CheckUpdatesDays() const;
    void SetCheckUpdatesDays(int value);

    QRadioButton* rbNever;
    QRadioButton* rbEvery;
    QSpinBox* seDays;
};
