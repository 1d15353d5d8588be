#include "TForm.h"

#include "Placement.h"
#include "TApplication.h"
#include "TButton.h"
#include "TEdit.h"
#include "TLabel.h"
#include "WindowFrame.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QScreen>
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
    frame_ = new WindowFrame(*this);
    connect(frame_, &WindowFrame::changed, this, &TForm::FitOuterSizeToFrame);
    AdaptToTextMetrics();
    for (QWidget *control : findChildren<QWidget *>())
        control->installEventFilter(this);

    // The first control in tab order takes the focus when the form first becomes active.
    for (QWidget *w = nextInFocusChain(); w != this; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled()) {
            w->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
    TApplication::RunHandler([this] { emit OnCreate(this); });
}

TButton *TForm::DefaultButton() const
{
    for (TButton *button : findChildren<TButton *>())
        if (button->isDefault())
            return button;
    return nullptr;
}

void TForm::AdaptToTextMetrics()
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
        if (auto *label = qobject_cast<TLabel *>(control))
            label->AutoSize();
    }
}

void TForm::setVisible(bool visible)
{
    if (visible && !shown_) {
        shown_ = true;
        PlaceAtFirstShow();
    }
    QWidget::setVisible(visible);
}

void TForm::PlaceAtFirstShow()
{
    // Until the window manager has framed the window, its frame is unknown:
    // take the client area for the whole, and correct it once the frame shows.
    resize(outerSize_);
    if (centred())
        move(
            CentredFramePosition(*screen(), outerSize_)); // before mapping, move() places the frame
}

bool TForm::centred() const
{
    return property("Position").toString() == QLatin1String("poScreenCenter");
}

void TForm::FitOuterSizeToFrame()
{
    // Only as first shown: once the user has resized the window, or maximised or
    // minimised it, it is left alone.
    const QSize extra = frame_->extra();
    if (!shown_ || extra == fittedFrame_ || windowState() != Qt::WindowNoState ||
        size() != outerSize_ - fittedFrame_)
        return;
    fittedFrame_ = extra;
    if (centred())
        PlaceInFrame(*this, CentredFramePosition(*screen(), outerSize_), frame_->extents(),
                     outerSize_ - extra);
    else
        resize(outerSize_ - extra);
}

bool TForm::eventFilter(QObject *watched, QEvent *event)
{
    // Keys go to the form's dialog-key handling before the focused control.
    if (event->type() == QEvent::KeyPress && DialogKey(*static_cast<QKeyEvent *>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

bool TForm::DialogKey(const QKeyEvent &key)
{
    const Qt::KeyboardModifiers held =
        key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
        TButton *button = DefaultButton();
        if (held != Qt::NoModifier || !button || !button->isEnabled() || !button->isVisible())
            return false;
        button->Click();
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
