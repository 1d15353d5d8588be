// The frame a window manager draws around a top-level window.
//
// Qt learns a window's frame late, and under load sometimes not at all. On X11
// the window manager announces the frame in the window's _NET_FRAME_EXTENTS
// property, which this reads each time it changes; elsewhere it follows Qt's
// own idea of the frame.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QMargins>
#include <QObject>
#include <cstdint>

class QWidget;

namespace forms {

class WindowFrame : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    // Watches `window`, which owns it.
    explicit WindowFrame(QWidget &window);
    ~WindowFrame() override;

    // The frame's widths on each side of the client area; all 0 until known.
    QMargins extents() const { return extents_; }
    QSize extra() const;

signals:
    void changed();

protected:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update(QMargins extents);
    void readAnnouncedExtents();

    QWidget &window_;
    QMargins extents_;
    std::uint32_t frameExtentsAtom_ = 0; // 0: not on X11
};

} // namespace forms
