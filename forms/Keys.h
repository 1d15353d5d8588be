// Keyboard events as a form's handlers see them: a virtual-key code and the
// modifier keys held.
#pragma once

#include <QObject>
#include <cstdint>

class QKeyEvent;

namespace forms {

using TObject = QObject;
using Word = std::uint16_t;

inline constexpr Word VK_RETURN = 13;

// The modifier keys held while a key went down.
struct TShiftState
{
    bool Shift = false;
    bool Alt = false;
    bool Ctrl = false;
};

// The key's virtual-key code: letters and digits are their upper-case ASCII
// code, Enter on either keyboard block is VK_RETURN; 0 for the keys no handler
// of this program looks at.
Word VirtualKey(const QKeyEvent &event);
TShiftState ShiftStateOf(const QKeyEvent &event);

} // namespace forms
