// The main window: a field for the value and a button that sends it.
#pragma once

#include "forms/Keys.h"
#include "forms/TButton.h"
#include "forms/TEdit.h"
#include "forms/TForm.h"
#include "forms/TLabel.h"

#include <cstdint>

class TForm1 : public forms::TForm
{
    Q_OBJECT
public:
    forms::TEdit *Edit1 = nullptr;
    forms::TButton *Button1 = nullptr;
    forms::TLabel *Label1 = nullptr;
    std::int32_t AdresseBase = 0; // base I/O address of the serial port

public slots:
    void Button1Click(forms::TObject *Sender);
    void FormCreate(forms::TObject *Sender);
    void Edit1KeyDown(forms::TObject *Sender, forms::Word &Key, forms::TShiftState Shift);

public:
    // Sends the field's value to the port, or says why it cannot.
    void EnvoyerValeur();

protected:
    void LoadLayout() override;
};

extern TForm1 *Form1;
