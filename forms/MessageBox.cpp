#include "MessageBox.h"

#include "Placement.h"
#include "WindowFrame.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>

namespace forms {

namespace {

QMessageBox::Icon qtIcon(TMsgIcon icon)
{
    switch (icon) {
    case TMsgIcon::Error:
        return QMessageBox::Critical;
    case TMsgIcon::Warning:
        return QMessageBox::Warning;
    case TMsgIcon::Information:
        break;
    }
    return QMessageBox::Information;
}

// Qt centres a box over its parent window; this one goes to the screen's centre.
// The box settles its size as it is shown, and the window manager frames it
// after that: it is centred again each time either changes.
class ScreenCentredBox : public QMessageBox
{
public:
    ScreenCentredBox(QMessageBox::Icon icon, const QString &caption, const QString &text,
                     QWidget *owner)
        : QMessageBox(icon, caption, text, QMessageBox::Ok, owner)
    {
        connect(frame_, &WindowFrame::changed, this, &ScreenCentredBox::centre);
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        centre();
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QMessageBox::resizeEvent(event);
        if (isVisible())
            centre();
    }

private:
    void centre()
    {
        // Until its own frame is known, the box is likely framed as its owner is.
        QMargins frame = frame_->extents();
        if (frame.isNull() && parentWidget())
            if (const auto *ownerFrame = parentWidget()->findChild<WindowFrame *>())
                frame = ownerFrame->extents();
        PlaceInFrame(*this, CentredFramePosition(*screen(), size().grownBy(frame)), frame, size());
    }

    WindowFrame *frame_ = new WindowFrame(*this);
};

} // namespace

void MessageBox(const QString &text, const QString &caption, TMsgIcon icon)
{
    // The active window owns the box, so that it comes back to the front, with
    // its focus where it was, when the box closes.
    ScreenCentredBox box(qtIcon(icon), caption, text, QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
    // As on any desktop, closing a modal box gives its owner back the activation,
    // and with it the focus to the control that had it.
    if (QWidget *owner = box.parentWidget(); owner && owner->isVisible())
        owner->activateWindow();
}

} // namespace forms
