#include "TApplication.h"

#include "MessageBox.h"

#include <QFileInfo>
#include <QIcon>

namespace forms {

QString TitleFromFileName(const QString &fileName)
{
    const QString stem = fileName.section(QLatin1Char('.'), 0, 0);
    return stem.left(1) + stem.mid(1).toLower();
}

QString FailureText(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

TApplication::TApplication(int &argc, char **argv)
    : qt_(argc, argv),
      title_(TitleFromFileName(QFileInfo(QCoreApplication::applicationFilePath()).fileName()))
{
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON")));
    Application = this;
}

TApplication::~TApplication()
{
    mainForm_.reset();
    Application = nullptr;
}

void TApplication::Run()
{
    if (mainForm_)
        mainForm_->show();
    QApplication::exec();
}

void TApplication::HandleException(const std::exception &failure)
{
    MessageBox(FailureText(QString::fromUtf8(failure.what())), title_, TMsgIcon::Error);
}

} // namespace forms
