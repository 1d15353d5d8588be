// A push button.
#pragma once

#include "Keys.h"

#include <QPushButton>

namespace forms {

class TButton : public QPushButton
{
    Q_OBJECT
public:
    explicit TButton(QWidget *parent = nullptr);

signals:
    // The button was clicked: by the mouse, by Space, or as the form's default
    // button by Enter.
    void OnClick(forms::TObject *Sender);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace forms
