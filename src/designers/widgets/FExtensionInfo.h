#pragma once

// The Extensions page: the automatic extensions and those loaded into the current connection,
// each with the SQL functions and collations it registers. Each library is inspected once;
// later refreshes only add, drop or re-flag rows. A library whose inspection failed keeps its
// row with the error text (and is not inspected again).

#include "designers/UExtensionInfo.h"

#include <QWidget>

#include <memory>

class QGroupBox;
class QSplitter;
class TDataSource;
class TKestraneDBGrid;
class TQNMemDataSet;

class TfrmExtensionInfo : public QWidget {
public:
    explicit TfrmExtensionInfo(QWidget* parent = nullptr);
    ~TfrmExtensionInfo() override;

    // Makes both lists and opens the datasets.
    void Initialize();
    // Frees the lists.
    void Finalize();
    // Takes over FExtensions (inspecting what is new) and reloads the grids when anything
    // changed.
    void RefreshAll();

    // The list the main window fills: first the automatic extensions, then those loaded into
    // the current connection.
    std::unique_ptr<TExtensionList> FExtensions;
    // The inspected list shown.
    std::unique_ptr<TExtensionList> FInternalExtensions;
    int FUpdateCount = 0;

    QGroupBox* gbExtensions;
    QGroupBox* gbFunctions;
    QGroupBox* gbCollations;
    QSplitter* Splitter;
    TKestraneDBGrid* dbgExtensions;
    TKestraneDBGrid* dbgFunctions;
    TKestraneDBGrid* dbgCollations;
    TQNMemDataSet* tblExtensions;
    TQNMemDataSet* tblFunctions;
    TQNMemDataSet* tblCollations;
    TDataSource* dsExtensions;
    TDataSource* dsFunctions;
    TDataSource* dsCollations;

private:
    void CreateFields();
    void ReloadExtensions();
    // The functions and collations of the current extension row.
    void ReloadDetails();
    void tblExtensionsAfterScroll();
};
