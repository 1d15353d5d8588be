#include "Unit1.h"
#include "forms/TApplication.h"
#include "port/Capabilities.h"

#include <cstdio>

int main(int argc, char *argv[])
{
    // Before the toolkit loads any plugin, theme or input method.
    if (!port::dropCapabilities()) {
        std::fputs("Quindral : impossible de renoncer aux capacités du processus ; "
                   "le programme ne démarre pas avec un privilège.\n",
                   stderr);
        return 1;
    }
    // Matches the window to its menu entry, org.quindral.Quindral.desktop.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quindral.Quindral"));
    forms::TApplication application(argc, argv);
    forms::Application->CreateForm(Form1);
    forms::Application->Run();
    return 0;
}
