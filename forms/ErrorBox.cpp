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
        if (event->type() == QEvent::Show)
            x11::KeepEmptyTitle(*this);
        if (FrameMayHaveChanged(*event))
            centre();
        return done;
    }

private:
    void centre()
    {
        // Until its own frame is known, the box is likely framed as its owner is.
        QMargins frame = FrameOf(*this);
        if (frame.isNull() && parentWidget())
            frame = FrameOf(*parentWidget());
        if (!isVisible() || (size() == centredSize_ && frame == centredFrame_))
            return; // where the user may have moved it
        centredSize_ = size();
        centredFrame_ = frame;
        CentreOnScreen(*this, size(), frame);
    }

    QSize centredSize_;
    QMargins centredFrame_;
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
