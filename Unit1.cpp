#include "Unit1.h"

#include "port/PortIO.h"
#include "ui_Unit1.h"

TForm1 *Form1 = nullptr;

void TForm1::LoadLayout()
{
    Ui::TForm1 layout;
    layout.setupUi(this);
    Edit1 = layout.Edit1;
    Button1 = layout.Button1;
    Label1 = layout.Label1;
}

void TForm1::FormCreate(forms::TObject * /*Sender*/)
{
    AdresseBase = port::AdresseCom1;
    port::lire(port::Port(AdresseBase, 6)); // modem status; what it reads is not used
}
