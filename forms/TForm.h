// A top-level window built from a layout description.
//
// A form's layout sets these dynamic properties, which Qt's widgets lack:
//   Position       "poScreenCenter": centred on the screen when first shown
//   FontHeight     the font's character height in pixels, negative (-11)
//   PixelsPerInch  the screen resolution the layout was designed at (96)
//   TextHeight     the font's text height at the design resolution (13)
// and the layout's geometry gives the window's outer size, frame included.
//
// On a screen that Qt scales (a high pixel density), the layout is in Qt's
// device-independent pixels: the whole window, frame included, is enlarged in
// proportion, and the text metrics are those of the design.
#pragma once

#include "Keys.h"

#include <QMargins>
#include <QSize>
#include <QWidget>

class QKeyEvent;

namespace forms {

class TButton;

class TForm : public QWidget
{
    Q_OBJECT
public:
    explicit TForm(QWidget *parent = nullptr);

    // Loads the layout, adapts it to the screen's text metrics, then runs
    // OnCreate. A failure raised by OnCreate is reported and the form stays.
    void Create();

    // The button an Enter without modifier keys clicks, if any.
    TButton *DefaultButton() const;

    void setVisible(bool visible) override;

signals:
    void OnCreate(forms::TObject *Sender);

protected:
    // Builds the controls from the form's layout description.
    virtual void LoadLayout() = 0;

    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool dialogKey(const QKeyEvent &key);
    void adaptToTextMetrics();
    void fitToFrame();
    bool centred() const;

    QSize outerSize_;      // frame included, as the layout gives it
    QMargins fittedFrame_; // the frame the client area was last fitted to
    bool shown_ = false;
};

// a * b / c, rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c);

} // namespace forms
