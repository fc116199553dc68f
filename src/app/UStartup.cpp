/*
 * Sets up what the program needs around its main window in member order and takes it down in the
 * destructor. The core field classes and the ini switches are set inside the member initializers,
 * before the data module and the editors are built.
 */
#include "app/UStartup.h"

#include "imagetools/UImageTools.h"
#include "quenta/core/QNDataSet.h"
#include "workbench/widgets/FRecordEditor.h"

#include <QApplication>

namespace {

// Before the data module and the windows: every dataset converts values the core's way.
const TExecutableIni& PrepareCore(const TExecutableIni& ini) {
    RegisterCoreFieldClasses();
    Thumbnails = ini.Thumbnails;
    TfrmRecordEditor::LoadSettings(ini);
    return ini;
}

} // namespace

TProgramScope::TProgramScope(ISettingsStore& settings, IPrompter& prompter, TAboutBox* splash,
                             const TExecutableIni& ini)
    : FExceptionHandler(prompter, splash), FIni(PrepareCore(ini)), FPlacementHooks(settings) {
    // The handler captures this, so the destructor clears it before the presenter is destroyed.
    SetApplicationExceptionHandler(
        [this](std::exception_ptr error) { FExceptionHandler.Show(error); });
    qApp->installEventFilter(&FHintToolTips);
    SetDMKestrane(&FDataModule);
    SetDMKestraneEditors(&FDesignEditors);
    for (const char* name : {"TfrmSCMain", "TfrmRecordEditor", "TfrmImageView", "TfrmMemoView",
                             "TfrmBlobView", "TfrmDDLDiff"})
        RegisterFormPlacement(QString::fromLatin1(name));
}

TProgramScope::~TProgramScope() {
    // The destructor body runs before the members are destroyed, so the filter, the handler and
    // the data module pointers are gone while their objects still exist.
    qApp->removeEventFilter(&FHintToolTips);
    SetApplicationExceptionHandler(nullptr);
    SetDMKestraneEditors(nullptr);
    SetDMKestrane(nullptr);
    ClearFormPlacements();
}
