#include "TForm.h"

#include "Placement.h"
#include "TApplication.h"
#include "TButton.h"
#include "TEdit.h"
#include "TLabel.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <cstdlib>

namespace forms {

namespace {

constexpr int kDesignPixelsPerInch = 96;
constexpr int kDesignTextHeight = 13;
constexpr int kEditBorder = 8; // a single-line field is its text height plus this

int intProperty(const QObject &object, const char *name, int fallback)
{
    const QVariant value = object.property(name);
    return value.isValid() ? value.toInt() : fallback;
}

bool isArrowKey(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

} // namespace

int MulDiv(int a, int b, int c)
{
    const long long product = static_cast<long long>(a) * b;
    const long long half = std::llabs(c) / 2;
    const long long rounded = ((product < 0) != (c < 0)) ? product - half : product + half;
    return static_cast<int>(rounded / c);
}

TForm::TForm(QWidget *parent) : QWidget(parent) {}

void TForm::Create()
{
    LoadLayout();
    outerSize_ = size();
    adaptToTextMetrics();
    for (QWidget *control : findChildren<QWidget *>())
        control->installEventFilter(this);
    TApplication::RunHandler([this] { emit OnCreate(this); });
}

TButton *TForm::DefaultButton() const
{
    for (TButton *button : findChildren<TButton *>())
        if (button->isDefault())
            return button;
    return nullptr;
}

void TForm::adaptToTextMetrics()
{
    const int designPpi = intProperty(*this, "PixelsPerInch", kDesignPixelsPerInch);
    const int designTextHeight = intProperty(*this, "TextHeight", kDesignTextHeight);
    const int fontHeight = std::abs(intProperty(*this, "FontHeight", 0));

    if (fontHeight > 0) {
        QFont scaled = font();
        scaled.setPixelSize(MulDiv(fontHeight, logicalDpiY(), designPpi));
        setFont(scaled);
    }
    const int textHeight = QFontMetrics(font()).height();
    for (QWidget *control : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        QRect r = control->geometry();
        if (textHeight != designTextHeight)
            r = QRect(MulDiv(r.x(), textHeight, designTextHeight),
                      MulDiv(r.y(), textHeight, designTextHeight),
                      MulDiv(r.width(), textHeight, designTextHeight),
                      MulDiv(r.height(), textHeight, designTextHeight));
        if (qobject_cast<TEdit *>(control))
            r.setHeight(textHeight + kEditBorder);
        control->setGeometry(r);
        if (qobject_cast<TLabel *>(control))
            control->adjustSize(); // a label sizes itself to its caption
    }
}

void TForm::setVisible(bool visible)
{
    if (visible && !shown_) {
        shown_ = true;
        // Until the window manager has framed the window, its frame is unknown:
        // take the client area for the whole, and correct it once the frame shows.
        resize(outerSize_);
        if (centred())
            // before mapping, move() places the frame
            move(CentredFramePosition(*screen(), outerSize_));
    }
    QWidget::setVisible(visible);
}

bool TForm::centred() const
{
    return property("Position").toString() == QLatin1String("poScreenCenter");
}

bool TForm::event(QEvent *event)
{
    const bool done = QWidget::event(event);
    if (FrameMayHaveChanged(*event))
        fitToFrame();
    return done;
}

void TForm::fitToFrame()
{
    // Fitted when the frame shows or changes. A size other than the fitted one is
    // then the user's, or a maximised or minimised window's, and is left alone;
    // the size the layout gives is the window manager's, answering a request
    // from before the fitting, and is fitted again. On a scaled screen the window
    // manager's sizes come rounded to Qt's pixels, a pixel either way.
    const auto near = [](QSize a, QSize b) {
        return qAbs(a.width() - b.width()) <= 1 && qAbs(a.height() - b.height()) <= 1;
    };
    const QMargins frame = FrameOf(*this);
    if (!shown_ || frame.isNull() || windowState() != Qt::WindowNoState)
        return;
    const bool asLoaded = near(size(), outerSize_);
    const bool fitted =
        !fittedFrame_.isNull() && near(size(), ClientSize(*this, outerSize_, fittedFrame_));
    if (!asLoaded && !(fitted && frame != fittedFrame_))
        return;
    fittedFrame_ = frame;
    const QSize client = ClientSize(*this, outerSize_, frame);
    if (centred())
        CentreOnScreen(*this, client, frame);
    else
        resize(client);
}

bool TForm::eventFilter(QObject *watched, QEvent *event)
{
    // Keys go to the form's dialog-key handling before the focused control.
    if (event->type() == QEvent::KeyPress && dialogKey(*static_cast<QKeyEvent *>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

bool TForm::dialogKey(const QKeyEvent &key)
{
    const Qt::KeyboardModifiers held =
        key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
        TButton *button = DefaultButton();
        if (held != Qt::NoModifier || !button || !button->isEnabled() || !button->isVisible())
            return false;
        button->click();
        return true;
    }
    // On a button the arrow keys move the focus, forward for Right and Down.
    if (isArrowKey(key.key()) && qobject_cast<TButton *>(focusWidget())) {
        focusNextPrevChild(key.key() == Qt::Key_Right || key.key() == Qt::Key_Down);
        return true;
    }
    return false;
}

} // namespace forms
