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

    // Clicks the button, as the mouse, Space or the form's default-button
    // handling of Enter do.
    void Click();

signals:
    void OnClick(forms::TObject *Sender);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace forms
