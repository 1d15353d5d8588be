// Keyboard events as a form's handlers see them: a virtual-key code and the
// modifier keys held.
#pragma once

#include <QObject>
#include <cstdint>

class QKeyEvent;

namespace forms {

using TObject = QObject;
using Word = std::uint16_t;

// Virtual-key codes a handler may compare with.
inline constexpr Word VK_BACK = 8;
inline constexpr Word VK_TAB = 9;
inline constexpr Word VK_RETURN = 13;
inline constexpr Word VK_SHIFT = 16;
inline constexpr Word VK_CONTROL = 17;
inline constexpr Word VK_MENU = 18; // Alt
inline constexpr Word VK_ESCAPE = 27;
inline constexpr Word VK_SPACE = 32;
inline constexpr Word VK_PRIOR = 33;
inline constexpr Word VK_NEXT = 34;
inline constexpr Word VK_END = 35;
inline constexpr Word VK_HOME = 36;
inline constexpr Word VK_LEFT = 37;
inline constexpr Word VK_UP = 38;
inline constexpr Word VK_RIGHT = 39;
inline constexpr Word VK_DOWN = 40;
inline constexpr Word VK_INSERT = 45;
inline constexpr Word VK_DELETE = 46;
inline constexpr Word VK_F1 = 112;

// The modifier keys held while a key went down.
struct TShiftState
{
    bool Shift = false;
    bool Alt = false;
    bool Ctrl = false;

    bool Empty() const { return !Shift && !Alt && !Ctrl; }
    bool operator==(const TShiftState &) const = default;
};

// The key's virtual-key code: letters and digits are their upper-case ASCII
// code, Enter on either keyboard block is VK_RETURN; 0 for keys with no code.
Word VirtualKey(const QKeyEvent &event);
TShiftState ShiftStateOf(const QKeyEvent &event);

} // namespace forms
