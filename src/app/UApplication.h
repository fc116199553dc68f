#pragma once

// The application object and its exception handler: an exception that escapes an event
// handler is shown to the user and the message loop goes on.

#include <QApplication>
#include <QPointer>
#include <QString>

#include <exception>

class IPrompter;
class TAboutBox;

// The message of an exception ("Unknown error" for one that carries none).
QString ExceptionMessage(std::exception_ptr error);

// Shows exceptions that reach the application: the splash, a topmost window, would cover the
// message, so it is hidden first.
class TExceptionPresenter {
public:
    TExceptionPresenter(IPrompter& prompter, TAboutBox* splash)
        : FPrompter(prompter), FSplash(splash) {}
    void Show(std::exception_ptr error);

private:
    IPrompter& FPrompter;
    QPointer<TAboutBox> FSplash;
};

// The application: what escapes the handling of an event goes to the application's exception
// handler (HandleApplicationException) instead of ending the process.
class TApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};
