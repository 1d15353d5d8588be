#include "Unit1.h"

#include "conversion/IntegerText.h"
#include "forms/ErrorBox.h"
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

void TForm1::Button1Click(forms::TObject * /*Sender*/)
{
    EnvoyerValeur();
}

void TForm1::Edit1KeyDown(forms::TObject * /*Sender*/, forms::Word &Key,
                          forms::TShiftState /*Shift*/)
{
    // A plain Enter clicks the default button before it gets here; Enter with a
    // modifier key held does reach the field.
    if (Key == forms::VK_RETURN)
        EnvoyerValeur();
}

void TForm1::EnvoyerValeur()
{
    const std::optional<std::int32_t> valeur = conversion::parseInteger(Edit1->Text());
    if (!valeur) {
        forms::ErrorBox(QStringLiteral("Valeur non valide"), QStringLiteral("Erreur"));
        return;
    }
    port::sortir_nombre(port::Port(AdresseBase), *valeur);
}
