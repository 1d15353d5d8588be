// The yardstick for start-up time and memory: a bare Qt Widgets program with
// the same three controls, title and size as Quindral's window, and nothing else.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare."));
    window.resize(160, 102);
    auto *label = new QLabel(QStringLiteral("Valeur à envoyer:"), &window);
    label->move(32, 8);
    auto *edit = new QLineEdit(&window);
    edit->setGeometry(16, 32, 121, 21);
    auto *button = new QPushButton(QStringLiteral("Envoyer"), &window);
    button->setGeometry(40, 64, 75, 25);
    button->setDefault(true);
    window.show();
    return QApplication::exec();
}
