#include "MessageBox.h"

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
class ScreenCentredBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        const QRect area = screen()->geometry();
        move(area.x() + std::max(0, (area.width() - width()) / 2),
             area.y() + std::max(0, (area.height() - height()) / 2));
    }
};

} // namespace

void MessageBox(const QString &text, const QString &caption, TMsgIcon icon)
{
    // The active window owns the box, so that it comes back to the front, with
    // its focus where it was, when the box closes.
    ScreenCentredBox box(qtIcon(icon), caption, text, QMessageBox::Ok,
                         QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
}

} // namespace forms
