/*
 * Keeps a caption out of the focus chain and, after each font change, resizes it to its own size
 * hint.
 */
#include "TLabel.h"

#include <QEvent>

namespace forms {

TLabel::TLabel(QWidget *parent) : QLabel(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void TLabel::AutoSize()
{
    resize(sizeHint());
}

void TLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        AutoSize();
}

} // namespace forms
