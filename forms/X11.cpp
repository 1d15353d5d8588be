/*
 * Works through Qt's Xlib display for three things Qt does not do itself. Each one returns at once
 * when there is no X11 display.
 */
#include "X11.h"

#include <QGuiApplication>
#include <QWidget>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace forms::x11 {

namespace {

// Qt's own connection to the X server.
Display *display()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

} // namespace

std::optional<QMargins> AnnouncedFrame(const QWidget &window)
{
    Display *x = display();
    if (!x)
        return std::nullopt;
    // With only_if_exists True, a server that never knew the atom returns None. That case yields
    // zero margins, on X11 but unknown, as opposed to nullopt off X11.
    const Atom extents = XInternAtom(x, "_NET_FRAME_EXTENTS", True);
    if (extents == None || !window.internalWinId())
        return QMargins();
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    QMargins frame;
    if (XGetWindowProperty(x, window.internalWinId(), extents, 0, 4, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        format == 32 && count == 4) {
        // Xlib returns format-32 data as an array of long, whatever the width of long.
        const auto *widths = reinterpret_cast<const long *>(data); // left, right, top, bottom
        frame = QMargins(int(widths[0]), int(widths[2]), int(widths[1]), int(widths[3]));
    }
    // The buffer is freed whether or not the property matched.
    if (data)
        XFree(data);
    return frame;
}

void ReportOnlyRealKeyReleases()
{
    if (Display *x = display())
        XkbSetDetectableAutoRepeat(x, True, nullptr);
}

void KeepEmptyTitle(const QWidget &window)
{
    Display *x = display();
    if (!x || !window.windowTitle().isEmpty() || !window.internalWinId())
        return;
    // Both atoms are created if absent. A zero-length UTF-8 value replaces the name Qt set.
    const Atom name = XInternAtom(x, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(x, "UTF8_STRING", False);
    XChangeProperty(x, window.internalWinId(), name, utf8, 8, PropModeReplace, nullptr, 0);
    // Sends the change to the server now rather than with the next request.
    XFlush(x);
}

} // namespace forms::x11
