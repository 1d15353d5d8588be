#include "Placement.h"

#include "X11.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace forms {

namespace {

// A screen's pixels, from Qt's device-independent ones.
QSize pixels(QSize size, qreal ratio)
{
    return {qRound(size.width() * ratio), qRound(size.height() * ratio)};
}

// The position, in the screen's pixels from its top-left corner, of a frame of
// `outer` pixels centred on it.
QPoint centredPixels(const QScreen &screen, QSize outer)
{
    const QSize area = pixels(screen.geometry().size(), screen.devicePixelRatio());
    return {std::max(0, (area.width() - outer.width()) / 2),
            std::max(0, (area.height() - outer.height()) / 2)};
}

} // namespace

bool FrameMayHaveChanged(const QEvent &event)
{
    const QEvent::Type type = event.type();
    return type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize ||
           type == QEvent::WindowActivate;
}

QMargins FrameOf(const QWidget &window)
{
    // Qt rounds the frame to its own pixels, which at a scale factor of 1.5
    // leaves the window 3 pixels narrower than its scaled outer size (e2e.scaling:
    // test_scaled_whole_and_centred_at_every_scale). X11 tells it exactly.
    if (const std::optional<QMargins> announced = x11::AnnouncedFrame(window))
        return *announced;
    const QRect outer = window.frameGeometry(), client = window.geometry();
    const qreal ratio = window.devicePixelRatioF();
    return {qRound((client.left() - outer.left()) * ratio),
            qRound((client.top() - outer.top()) * ratio),
            qRound((outer.right() - client.right()) * ratio),
            qRound((outer.bottom() - client.bottom()) * ratio)};
}

QSize ClientSize(const QWidget &window, QSize outer, QMargins frame)
{
    const qreal ratio = window.devicePixelRatioF();
    return {qRound(outer.width() - (frame.left() + frame.right()) / ratio),
            qRound(outer.height() - (frame.top() + frame.bottom()) / ratio)};
}

QPoint CentredFramePosition(const QScreen &screen, QSize outer)
{
    const qreal ratio = screen.devicePixelRatio();
    const QPoint centred = centredPixels(screen, pixels(outer, ratio));
    return screen.geometry().topLeft() + (QPointF(centred) / ratio).toPoint();
}

void CentreOnScreen(QWidget &window, QSize client, QMargins frame)
{
    const QScreen &screen = *window.screen();
    const qreal ratio = screen.devicePixelRatio();
    const QPoint framePixels = centredPixels(screen, pixels(client, ratio).grownBy(frame));
    const QPointF clientPixels = framePixels + QPoint(frame.left(), frame.top());
    // setGeometry() places the client area itself, whatever Qt thinks of the frame.
    const QRect placed(screen.geometry().topLeft() + (clientPixels / ratio).toPoint(), client);
    if (window.geometry() != placed)
        window.setGeometry(placed);
}

} // namespace forms
