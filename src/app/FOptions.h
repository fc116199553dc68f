#pragma once

// The options dialog: the settings a user changes, on ten pages chosen in a list on the left,
// each page a class of its own (app/options). The dialog holds the page list and OK/Cancel;
// it edits its controls only: the main window loads the values into the pages, shows it and
// applies what was accepted (app/areas/OptionsArea.h).

#include "app/options/OptionsAssociationsPage.h"
#include "app/options/OptionsCodeCompletionPage.h"
#include "app/options/OptionsCodeGenerationPage.h"
#include "app/options/OptionsDataPage.h"
#include "app/options/OptionsFeaturesPage.h"
#include "app/options/OptionsFontsPage.h"
#include "app/options/OptionsGeneralPage.h"
#include "app/options/OptionsLookAndFeelPage.h"
#include "app/options/OptionsTypeMappingsPage.h"
#include "app/options/OptionsUpdatesPage.h"

#include <QDialog>

class IPrompter;
class QListWidget;
class QPushButton;
class QStackedWidget;

class TfrmOptions : public QDialog {
public:
    explicit TfrmOptions(IPrompter& prompter, QWidget* parent = nullptr);
    ~TfrmOptions() override;

    // --- the pages, in the list's order ---
    TOptionsFeaturesPage& Features() const { return *FFeatures; }
    TOptionsGeneralPage& General() const { return *FGeneral; }
    TOptionsLookAndFeelPage& LookAndFeel() const { return *FLookAndFeel; }
    TOptionsCodeGenerationPage& CodeGeneration() const { return *FCodeGeneration; }
    TOptionsDataPage& Data() const { return *FData; }
    TOptionsTypeMappingsPage& TypeMappings() const { return *FTypeMappings; }
    TOptionsFontsPage& Fonts() const { return *FFonts; }
    TOptionsUpdatesPage& Updates() const { return *FUpdates; }
    TOptionsAssociationsPage& Associations() const { return *FAssociations; }
    TOptionsCodeCompletionPage& CodeCompletion() const { return *FCodeCompletion; }

    // The page shown (its row in the list).
    int LastPage() const;
    void SetLastPage(int value);

    // --- controls ---
    QListWidget* lbPages;
    QStackedWidget* pcOptions;
    QPushButton* btnOK;
    QPushButton* btnCancel;

    // Lists the engines, the features, the looks and the file associations; the templates
    // show in the SQL editor's font.
    void PrepareToShow();
    // OK: false (with the message shown, on its page) while a mapping row is invalid.
    bool AcceptChanges();
    void done(int result) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Layout();

    IPrompter& FPrompter;
    TOptionsFeaturesPage* FFeatures;
    TOptionsGeneralPage* FGeneral;
    TOptionsLookAndFeelPage* FLookAndFeel;
    TOptionsCodeGenerationPage* FCodeGeneration;
    TOptionsDataPage* FData;
    TOptionsTypeMappingsPage* FTypeMappings;
    TOptionsFontsPage* FFonts;
    TOptionsUpdatesPage* FUpdates;
    TOptionsAssociationsPage* FAssociations;
    TOptionsCodeCompletionPage* FCodeCompletion;
    bool FLayoutPending = false;
};
