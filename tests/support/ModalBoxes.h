// Watches for modal message boxes while a test drives the program, records
// what each showed, and closes it as a user would.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>

struct SeenBox
{
    QString title;
    QString text;
    Qt::TextFormat textFormat = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    bool okIsDefault = false;
    bool okIsEscape = false;
    QRect frame;
};

class ModalBoxes : public QObject
{
    Q_OBJECT
public:
    // Each box is closed with `closingKey` sent to it (Enter by default).
    explicit ModalBoxes(int closingKey = Qt::Key_Return);

    QVector<SeenBox> seen;

private:
    void poll();
    QTimer timer_;
    int closingKey_;
};
