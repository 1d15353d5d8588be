// The application object: the message loop, the main form, the application's
// title and the default handler for failures raised in event handlers.
#pragma once

#include "TForm.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTranslator>
#include <exception>
#include <memory>

namespace forms {

class TApplication;
// The program's one application object, set while it exists.
inline TApplication *Application = nullptr;

class TApplication
{
public:
    // Sets the program-wide Application. There is one per program. The program
    // takes no arguments: Qt is given argv[0] alone, so none of its own options
    // (-style, -reverse, -qwindowtitle, ...) applies.
    TApplication(int &argc, char **argv);
    ~TApplication();
    TApplication(const TApplication &) = delete;
    TApplication &operator=(const TApplication &) = delete;

    // Creates a form and loads it. `reference` is set the moment the form exists,
    // before its layout loads and its OnCreate runs. The first form created is
    // the main form, owned by the application; the application's title labels
    // its task-bar entry.
    template <class Form> void CreateForm(Form *&reference)
    {
        auto *form = new Form();
        reference = form;
        if (!mainForm_) {
            mainForm_.reset(form);
            form->setWindowIconText(title_);
        }
        form->Create();
    }

    // Shows the main form and runs the message loop until it is closed.
    void Run();

    // The executable's file name, cut at its first period, every character after
    // the first in lower case: "Quindral" for the program, "Ab" for a copy named AB.CD.
    const QString &Title() const { return title_; }

    // Reports a failure raised in a handler: a box under the application's title
    // with the failure's message, an error icon and "OK". The program carries on.
    void HandleException(const std::exception &failure);

    // Runs an event handler; a failure it raises goes to HandleException.
    template <typename Handler> static void RunHandler(Handler &&handler)
    {
        try {
            handler();
        } catch (const std::exception &failure) {
            if (!Application)
                throw;
            Application->HandleException(failure);
        }
    }

private:
    bool x11Preferred_; // decided before Qt starts
    int qtArgc_ = 1;
    char *qtArgv_[2];
    QApplication qt_;
    QTranslator qtTexts_; // Qt's own texts, in French
    // Ctrl-C, a hang-up or a kill end the loop as closing the window does.
    std::unique_ptr<QSocketNotifier> terminationSignals_;
    QString title_;
    std::unique_ptr<TForm> mainForm_;
};

QString TitleFromFileName(const QString &fileName);
// The message as the failure box shows it: with a period appended when its last
// character sorts after the period.
QString FailureText(const QString &message);

} // namespace forms
