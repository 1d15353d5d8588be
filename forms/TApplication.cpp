#include "TApplication.h"

#include "ErrorBox.h"
#include "X11.h"

#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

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

// The signal handler's only safe way to reach the loop: a byte on a socket.
int signalSocket[2] = {-1, -1};
bool terminationRequested = false; // the loop is not to start, or to go on

extern "C" void onTerminationSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    (void)!::write(signalSocket[0], &byte, 1);
    errno = saved;
}

// Ctrl-C in a terminal, a closed terminal or a plain kill end the message loop
// as closing the window does: the program then exits normally, and what it
// holds is given back (a serial device its settings, for one).
std::unique_ptr<QSocketNotifier> endLoopOnTerminationSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalSocket) != 0)
        return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(signalSocket[1], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [] {
        char bytes[16];
        while (::read(signalSocket[1], bytes, sizeof bytes) > 0) {
        }
        terminationRequested = true;
        // A box may be up, even before the loop runs (a failure at start-up).
        while (QWidget *box = QApplication::activeModalWidget())
            if (!box->close())
                break;
        QCoreApplication::exit(0);
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    return notifier;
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
    terminationSignals_ = endLoopOnTerminationSignals();
    Application = this;
}

TApplication::~TApplication()
{
    mainForm_.reset();
    Application = nullptr;
}

void TApplication::Run()
{
    if (terminationRequested)
        return;
    if (mainForm_)
        mainForm_->show();
    QApplication::exec();
}

void TApplication::HandleException(const std::exception &failure)
{
    ErrorBox(FailureText(QString::fromUtf8(failure.what())), title_);
}

} // namespace forms
