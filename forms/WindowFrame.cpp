/*
 * Tracks the widths of the frame the window manager draws around one window and emits changed()
 * whenever they differ from the last known ones. On X11 it interns the _NET_FRAME_EXTENTS atom,
 * listens to the native event stream for changes of that property on the watched window and reads
 * it through xcb. Without that atom it compares Qt's frame geometry with the client geometry
 * instead. Both paths also re-read on show, move, resize and activation, and both end in update().
 */
#include "WindowFrame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <memory>
#include <xcb/xcb.h>

namespace forms {

namespace {

// Qt's own xcb connection, or null when there is no application or it does not run on X11.
xcb_connection_t *x11Connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// xcb hands back replies allocated with malloc, so they are released with free.
template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

} // namespace

WindowFrame::WindowFrame(QWidget &window) : QObject(&window), window_(window)
{
    // only_if_exists is 0, so the atom is created if it is missing. A failed reply leaves
    // frameExtentsAtom_ at 0, which selects the Qt-geometry path.
    if (xcb_connection_t *connection = x11Connection()) {
        static const char name[] = "_NET_FRAME_EXTENTS";
        ReplyPtr<xcb_intern_atom_reply_t> atom(
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name),
                                  nullptr),
            &std::free);
        if (atom)
            frameExtentsAtom_ = atom->atom;
    }
    // The native filter is installed only when the atom is known. The destructor tests the same
    // condition, so removal matches installation.
    if (frameExtentsAtom_)
        QCoreApplication::instance()->installNativeEventFilter(this);
    window_.installEventFilter(this);
}

WindowFrame::~WindowFrame()
{
    if (frameExtentsAtom_)
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

QSize WindowFrame::extra() const
{
    return {extents_.left() + extents_.right(), extents_.top() + extents_.bottom()};
}

void WindowFrame::update(QMargins extents)
{
    // An identical reading changes nothing and emits nothing.
    if (extents == extents_)
        return;
    extents_ = extents;
    emit changed();
}

bool WindowFrame::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit of response_type marks an event sent by another client, so masking it also
    // accepts notifications sent that way.
    if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto *notify = static_cast<const xcb_property_notify_event_t *>(message);
    if (notify->atom == frameExtentsAtom_ && notify->window == window_.internalWinId())
        readAnnouncedExtents();
    // Always false, so Qt still handles every event itself.
    return false;
}

void WindowFrame::readAnnouncedExtents()
{
    xcb_connection_t *connection = x11Connection();
    const WId id = window_.internalWinId();
    if (!connection || !id)
        return;
    ReplyPtr<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, static_cast<xcb_window_t>(id),
                                                frameExtentsAtom_, XCB_ATOM_CARDINAL, 0, 4),
                               nullptr),
        &std::free);
    // Four 32-bit values are requested, so a well-formed reply is 16 bytes in format 32. Anything
    // else is ignored and the old extents stay.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
        return;
    // left, right, top, bottom
    const auto *widths = static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
    // The property order is left, right, top, bottom, while QMargins takes left, top, right,
    // bottom; hence indices 0, 2, 1, 3.
    update(QMargins(int(widths[0]), int(widths[2]), int(widths[1]), int(widths[3])));
}

bool WindowFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &window_) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowActivate:
            if (frameExtentsAtom_) {
                readAnnouncedExtents(); // in case it was announced before we could listen
            } else {
                // Both rectangles use the same right() and bottom() convention, so the differences
                // give the widths. For example, a frame at x=100 and a client at x=105 give a left
                // width of 5.
                const QRect frame = window_.frameGeometry(), client = window_.geometry();
                update(QMargins(client.left() - frame.left(), client.top() - frame.top(),
                                frame.right() - client.right(), frame.bottom() - client.bottom()));
            }
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace forms
