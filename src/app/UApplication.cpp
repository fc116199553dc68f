/*
 * Turns an exception that escapes the handling of an event into a message: notify catches it and
 * passes it to the application's exception handler, and the presenter hides the splash before it
 * shows the text.
 */
#include "app/UApplication.h"

#include "app/FAbout.h"
#include "platform/db/DBCommon.h"
#include "platform/db/Exceptions.h"
#include "workbench/Prompter.h"

QString ExceptionMessage(std::exception_ptr error) {
    try {
        // Rethrowing is how the stored exception's type is found; the core's Exception is tried
        // before std::exception.
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

void TExceptionPresenter::Show(std::exception_ptr error) {
    if (!error)
        return;
    if (FSplash)
        FSplash->hide();
    FPrompter.MessageDlg(ExceptionMessage(error), mtError, mbOK);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleApplicationException(std::current_exception());
        return false;
    }
}
