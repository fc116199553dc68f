#pragma once

// The DDL page: the statements that make the selected database or object, read-only. The text
// is read when the page shows (every click in the tree would read the schema otherwise), and
// again once the selection's object changed.

#include "app/areas/DesignPage.h"

class TDDLDesignPage : public TDesignPage {
public:
    TDDLDesignPage(IMainShell& shell, IDesignPageHost& host);

    // The DDL tab (its content is built when it first shows).
    QWidget* Widget() const override { return FPage; }
    // The selection's DDL changed: the page reads it now when it shows, else when it next shows.
    void Refresh() override;
    void Bind(std::vector<QMetaObject::Connection>& connections) override;
    void Unbind() override;

protected:
    void BuildContent() override;

private:
    friend class TDesignPagesProbe;

    // Reads the DDL when it is stale (once no batch runs).
    void ShowDDL();

    QPointer<QWidget> FPage;
    bool FBound = false;
    bool FStale = true;
    // The editor (null until built).
    QsciScintilla* mmoDDL = nullptr;
};
