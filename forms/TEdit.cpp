#include "TEdit.h"

#include "TApplication.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <limits>

namespace forms {

TEdit::TEdit(QWidget *parent) : QLineEdit(parent)
{
    setMaxLength(std::numeric_limits<int>::max()); // the field sets no limit of its own

    // The selection is shown only while the field has the focus; it outlives the
    // window losing its activation, so the inactive colours must not show it.
    QPalette colours = palette();
    colours.setColor(QPalette::Inactive, QPalette::Highlight,
                     colours.color(QPalette::Inactive, QPalette::Base));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     colours.color(QPalette::Inactive, QPalette::Text));
    setPalette(colours);
}

std::string TEdit::Text() const
{
    return text().toLatin1().toStdString();
}

void TEdit::keyPressEvent(QKeyEvent *event)
{
    Word key = VirtualKey(*event);
    TApplication::RunHandler([&] { emit OnKeyDown(this, key, ShiftStateOf(*event)); });
    QLineEdit::keyPressEvent(event);
}

void TEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // Coming in by keyboard, or with the window's first activation, selects the
    // whole text so that typing replaces it; a click only places the caret, and
    // coming back with the window's reactivation leaves caret and selection be.
    const Qt::FocusReason reason = event->reason();
    const bool byKeyboard = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
    const bool firstActivation = reason == Qt::ActiveWindowFocusReason && !focusedBefore_;
    if (byKeyboard || firstActivation)
        selectAll();
    focusedBefore_ = true;
}

} // namespace forms
