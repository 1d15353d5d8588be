#include "TButton.h"

#include "TApplication.h"

#include <QKeyEvent>

namespace forms {

TButton::TButton(QWidget *parent) : QPushButton(parent)
{
    connect(this, &QPushButton::clicked, this,
            [this] { TApplication::RunHandler([this] { emit OnClick(this); }); });
}

void TButton::keyPressEvent(QKeyEvent *event)
{
    // The button itself ignores Enter: a plain Enter reaches the form's default
    // button before it gets here, and Enter with a modifier does nothing.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->ignore();
        return;
    }
    QPushButton::keyPressEvent(event);
}

} // namespace forms
