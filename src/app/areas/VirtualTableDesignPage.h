#pragma once

// The virtual table's design page: its name, module and module arguments, and New Virtual
// Table. The arguments show one per line.

#include "app/areas/DesignPage.h"

class QLineEdit;

// The module arguments of a virtual table one per line: the text is kept as written, with a
// line break after every comma that separates two arguments (not inside parentheses, strings,
// quoted names or comments). Leading and trailing blanks of each argument go, as the engine
// drops them too.
QString FormatArguments(const QString& arguments);

class TVirtualTableDesignPage : public TDesignPage {
public:
    TVirtualTableDesignPage(IMainShell& shell, IDesignPageHost& host);

    QWidget* Widget() const override { return tsVirtualTableDesign; }
    // Shows the selected virtual table.
    void Refresh() override;
    void AddPageState(TDesignPageState& state) const override;
    void CollectState(TUiState& state) const override;
    void BindWidgets(std::vector<QMetaObject::Connection>& connections) override;

    static std::span<const TPageCommand<TVirtualTableDesignPage>> Commands();
    void acNewVirtualTableExecute();

protected:
    void BuildContent() override;

private:
    friend class TDesignPagesProbe;

    // The boxes show what the selection gave the page (once built).
    void ShowValues();

    // What the selection last gave the boxes.
    QString FShownName;
    bool FNameLocked = false;
    QString FShownModule;
    QString FShownArguments;

    // The widgets (null until built).
    QWidget* tsVirtualTableDesign = nullptr;
    QLineEdit* edVirtualTableName = nullptr;
    QLineEdit* edModule = nullptr;
    QsciScintilla* mmoArguments = nullptr;
    QToolButton* btnApplyVirtualTableDesign = nullptr;
    QToolButton* btnCancelVirtualTableDesign = nullptr;
};
