#include "Placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>

namespace forms {

namespace {

// A screen's pixels, from Qt's device-independent ones.
QSize pixels(QSize size, qreal ratio)
{
    return {qRound(size.width() * ratio), qRound(size.height() * ratio)};
}

// On X11 the window manager announces the frame in the window's
// _NET_FRAME_EXTENTS, in the screen's pixels. Qt rounds the frame to its own
// pixels, which at a scale factor of 1.5 leaves the window 3 pixels narrower
// than its scaled outer size (e2e.scaling: test_scaled_whole_and_centred_at_every_scale).
bool announcedFrame(const QWidget &window, QMargins &frame)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display *display = x11 ? x11->display() : nullptr;
    if (!display)
        return false;
    frame = {};
    const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", True);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (extents != None && window.internalWinId() &&
        XGetWindowProperty(display, window.internalWinId(), extents, 0, 4, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) == Success &&
        format == 32 && count == 4) {
        const auto *widths = reinterpret_cast<const long *>(data); // left, right, top, bottom
        frame = QMargins(int(widths[0]), int(widths[2]), int(widths[1]), int(widths[3]));
    }
    if (data)
        XFree(data);
    return true;
}

} // namespace

QMargins FrameOf(const QWidget &window)
{
    QMargins frame;
    if (announcedFrame(window, frame))
        return frame;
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

namespace {

// The position, in the screen's pixels from its top-left corner, of a frame of
// `outer` pixels centred on it.
QPoint centredPixels(const QScreen &screen, QSize outer)
{
    const QSize area = pixels(screen.geometry().size(), screen.devicePixelRatio());
    return {std::max(0, (area.width() - outer.width()) / 2),
            std::max(0, (area.height() - outer.height()) / 2)};
}

} // namespace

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
