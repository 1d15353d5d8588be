// Placing top-level windows on the screen by their outer frame.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QSize>

class QScreen;
class QWidget;

namespace forms {

// The frame position that centres a window of `outer` size on the screen:
// halves rounded toward zero, never left of or above the screen.
QPoint CentredFramePosition(const QScreen &screen, QSize outer);

// Gives `window` a client area of `client` size inside a frame of `frame`
// widths whose top-left corner is at `frameTopLeft`.
void PlaceInFrame(QWidget &window, QPoint frameTopLeft, QMargins frame, QSize client);

} // namespace forms
