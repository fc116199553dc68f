#pragma once

// The options dialog's "Show/Hide Features" page: the feature switches by category.

#include "workbench/UFeatures.h"

#include <QWidget>

class QTreeWidget;

class TOptionsFeaturesPage : public QWidget {
public:
    explicit TOptionsFeaturesPage(QWidget* parent = nullptr);

    // The switches the page shows; after Accept, as checked.
    TFeatureList FFeatures;

    // Lists FFeatures, each checked as it is enabled.
    void Fill();
    // Reads the checks back into FFeatures.
    void Accept();

    QTreeWidget* tvFeatures;
};
