#pragma once

// What the program sets up around its main window, in start-up order, and takes down in the
// reverse order once the window is gone: the exception handler, the core's field classes, the
// switches of the ini file beside the program, the open databases and current selection, the
// designers' data module and the placement hooks with the windows that remember placement.
// The program's main and whatever starts the window the same way (tests, benchmarks) use it.

#include "app/FAbout.h" // before UApplication.h: its presenter holds a TAboutBox pointer
#include "app/UApplication.h"
#include "designers/UDMKestrane.h"
#include "designers/widgets/UDMKestraneEditors.h"
#include "platform/widgets/HintWindow.h"
#include "workbench/UGlobalData.h"
#include "workbench/USettings.h"
#include "workbench/widgets/UFormPlacement.h"

class IPrompter;
class ISettingsStore;
class TAboutBox;

class TProgramScope {
public:
    TProgramScope(ISettingsStore& settings, IPrompter& prompter, TAboutBox* splash,
                  const TExecutableIni& ini);
    ~TProgramScope();
    TProgramScope(const TProgramScope&) = delete;
    TProgramScope& operator=(const TProgramScope&) = delete;

    const TExecutableIni& Ini() const { return FIni; }

private:
    TExceptionPresenter FExceptionHandler;
    // Tool tips show in the program's hint window.
    THintToolTips FHintToolTips;
    TExecutableIni FIni;
    TGlobalDataScope FGlobalData;
    TdmKestrane FDataModule;
    // The design rows' editors over the data module (they ask its field mappings).
    TdmKestraneEditors FDesignEditors{FDataModule};
    TPlacementHooks FPlacementHooks;
};
