// Placing top-level windows on the screen by their outer frame.
//
// Centring is worked out in the screen's own pixels, so that a window is
// centred to the pixel whatever scale factor Qt applies; sizes and positions
// given to a widget are in Qt's device-independent pixels.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QSize>

class QEvent;
class QScreen;
class QWidget;

namespace forms {

// Whether `event` is one in which a window manager's new frame may show: the
// window shown, moved, resized or activated.
bool FrameMayHaveChanged(const QEvent &event);

// The widths, in the screen's pixels, of the frame the window manager put around
// `window`; all 0 until it is known.
QMargins FrameOf(const QWidget &window);

// The client area that leaves a window of `outer` size for a frame of `frame`
// widths in the screen's pixels.
QSize ClientSize(const QWidget &window, QSize outer, QMargins frame);

// Where the outer frame of a window of `outer` size goes to be centred on
// `screen`: halves rounded toward zero, never left of or above the screen.
QPoint CentredFramePosition(const QScreen &screen, QSize outer);

// Gives `window` a client area of `client` size inside a frame of `frame`
// widths, the whole centred on its screen.
void CentreOnScreen(QWidget &window, QSize client, QMargins frame);

} // namespace forms
