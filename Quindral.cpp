#include "Unit1.h"
#include "forms/TApplication.h"

int main(int argc, char *argv[])
{
    forms::TApplication application(argc, argv);
    forms::Application->CreateForm(Form1);
    forms::Application->Run();
    return 0;
}
