/*
 * Polls every 5 ms for an active modal QMessageBox, copies what it shows into `seen`, then closes
 * it with `closingKey_`. A timer works here because the box's own modal event loop keeps
 * dispatching timer events while the test's call that opened the box is still blocked.
 */
#include "ModalBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTest>

ModalBoxes::ModalBoxes(int closingKey) : closingKey_(closingKey)
{
    connect(&timer_, &QTimer::timeout, this, &ModalBoxes::poll);
    timer_.start(5);
}

void ModalBoxes::poll()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    // Between boxes, and while a box is still being shown, the tick does nothing, so each box is
    // recorded only once it is visible.
    if (!box || !box->isVisible())
        return;
    SeenBox s;
    s.title = box->windowTitle();
    s.text = box->text();
    s.textFormat = box->textFormat();
    s.icon = box->icon();
    for (QAbstractButton *b : box->buttons())
        s.buttons << b->text().remove(QLatin1Char('&'));
    QAbstractButton *ok = box->button(QMessageBox::Ok);
    s.okIsDefault = ok && box->defaultButton() == ok;
    s.okIsEscape = ok && box->escapeButton() == ok;
    s.frame = box->frameGeometry();
    seen << s;
    // Closing the box ends its modal loop, which lets the test's blocked call return.
    QTest::keyClick(box, static_cast<Qt::Key>(closingKey_));
}
