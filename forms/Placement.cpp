#include "Placement.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace forms {

QPoint CentredFramePosition(const QScreen &screen, QSize outer)
{
    const QRect area = screen.geometry();
    return {area.x() + std::max(0, (area.width() - outer.width()) / 2),
            area.y() + std::max(0, (area.height() - outer.height()) / 2)};
}

void PlaceInFrame(QWidget &window, QPoint frameTopLeft, QMargins frame, QSize client)
{
    // setGeometry() places the client area itself, whatever Qt thinks of the frame.
    window.setGeometry(QRect(frameTopLeft + QPoint(frame.left(), frame.top()), client));
}

} // namespace forms
