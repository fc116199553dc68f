#pragma once

// What the editor tests share: the data module's fixture with the design rows' editors over
// the module (their messages go to a scripted prompter), and a step run on a modal dialog once
// it shows.

#include "../DesignTestSupport.h"

#include "designers/widgets/UDMKestraneEditors.h"
#include "workbench/ScriptedPrompter.h"

#include <QApplication>
#include <QTimer>

#include <functional>
#include <memory>

namespace designtest {

// Runs the step on the modal dialog of class T once it shows (the editors block in exec()).
// A dialog the step leaves open (a failed expectation on the way) is cancelled, so the test
// goes on.
template <typename T>
class WhenModal : public QObject {
public:
    explicit WhenModal(std::function<void(T&)> step) : FStep(std::move(step)) {
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, this, [this] {
            auto* dialog = dynamic_cast<T*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible() || FDone)
                return;
            FDone = true;
            FTimer.stop();
            FStep(*dialog);
            if (dialog->isVisible())
                dialog->reject();
        });
        FTimer.start();
    }
    bool Done() const { return FDone; }

private:
    std::function<void(T&)> FStep;
    QTimer FTimer;
    bool FDone = false;
};

// The data module's fixture with the editors over the module.
class EditorFixture : public DesignFixture {
protected:
    void SetUp() override {
        DesignFixture::SetUp();
        editors = std::make_unique<TdmKestraneEditors>(*dm);
        editors->FPrompter = &prompter;
    }
    void TearDown() override {
        editors.reset();
        DesignFixture::TearDown();
    }

    TScriptedPrompter prompter;
    std::unique_ptr<TdmKestraneEditors> editors;
};

} // namespace designtest
