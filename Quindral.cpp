#include "Unit1.h"
#include "forms/TApplication.h"

int main(int argc, char *argv[])
{
    // Matches the window to its menu entry, org.quindral.Quindral.desktop.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quindral.Quindral"));
    forms::TApplication application(argc, argv);
    forms::Application->CreateForm(Form1);
    forms::Application->Run();
    return 0;
}
