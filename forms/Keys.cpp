/*
 * Turns a Qt key event into the virtual-key code and modifier flags that form handlers take;
 * digits, letters and both Enter keys map, everything else gives 0.
 */
#include "Keys.h"

#include <QKeyEvent>

namespace forms {

Word VirtualKey(const QKeyEvent &event)
{
    const int key = event.key();
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        return static_cast<Word>(key); // Qt uses the same codes here
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return VK_RETURN;
    return 0;
}

TShiftState ShiftStateOf(const QKeyEvent &event)
{
    const Qt::KeyboardModifiers held = event.modifiers();
    // Only Shift, Alt and Ctrl are read; any other modifier held is dropped.
    return {held.testFlag(Qt::ShiftModifier), held.testFlag(Qt::AltModifier),
            held.testFlag(Qt::ControlModifier)};
}

} // namespace forms
