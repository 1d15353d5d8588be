#include "ErrorBox.h"

#include "Placement.h"
#include "X11.h"

#include <QApplication>
#include <QMessageBox>

namespace forms {

namespace {

// Qt centres a box over its parent window; this one goes to the screen's centre.
// The box settles its size as it is shown, and the window manager frames it
// after that: it is centred again each time either changes.
class ScreenCentredBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    bool event(QEvent *event) override
    {
        const bool done = QMessageBox::event(event);
        switch (event->type()) {
        case QEvent::Show:
            x11::KeepEmptyTitle(*this);
            centre();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowActivate:
            centre();
            break;
        default:
            break;
        }
        return done;
    }

private:
    void centre()
    {
        // Until its own frame is known, the box is likely framed as its owner is.
        QMargins frame = FrameOf(*this);
        if (frame.isNull() && parentWidget())
            frame = FrameOf(*parentWidget());
        if (isVisible())
            CentreOnScreen(*this, size(), frame);
    }
};

} // namespace

void ErrorBox(const QString &text, const QString &caption)
{
    // The active window owns the box, so that it comes back to the front, with
    // its focus where it was, when the box closes.
    ScreenCentredBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok,
                         QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
    // A window manager gives the owner back its activation when a modal box
    // closes; Qt's offscreen platform, which has none, needs to be told.
    if (QWidget *owner = box.parentWidget(); owner && owner->isVisible())
        owner->activateWindow();
}

} // namespace forms
