// The yardstick: a Qt Widgets program that keeps the capabilities it starts with.
#include <QApplication>
#include <QStyle>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    return QApplication::style() ? 0 : 1;
}
