#include "TApplication.h"

#include "ErrorBox.h"
#include "X11.h"

#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>

namespace forms {

namespace {

// A window manager places X11 windows where the program asks; a Wayland
// compositor does not. Unless the user has chosen a platform, X11 it is, through
// XWayland on a Wayland session, and Wayland itself only when there is no X server.
bool preferX11()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb;wayland");
    return true;
}

} // namespace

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

TApplication::TApplication(int & /*argc*/, char **argv)
    : x11Preferred_(preferX11()), qtArgv_{argv[0], nullptr}, qt_(qtArgc_, qtArgv_),
      title_(TitleFromFileName(QFileInfo(QCoreApplication::applicationFilePath()).fileName()))
{
    if (qtTexts_.load(QStringLiteral("qtbase_fr"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts_);
    x11::ReportOnlyRealKeyReleases(); // one click per press of a held Space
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
    ErrorBox(FailureText(QString::fromUtf8(failure.what())), title_);
}

} // namespace forms
