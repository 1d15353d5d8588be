// The main window when the port library cannot reach a port: the start-up read
// fails, the failure is reported, and the window is still created and shown.
#include "Unit1.h"
#include "forms/TApplication.h"
#include "support/ModalBoxes.h"

#include <QFileInfo>
#include <QTest>

using forms::Application;

class Form1NoHardwareTest : public QObject
{
    Q_OBJECT
private slots:
    void startUpFailureIsReportedAndTheWindowStillShows()
    {
        ModalBoxes boxes;
        Application->CreateForm(Form1);
        QCOMPARE(boxes.seen.size(), 1);
        const SeenBox &box = boxes.seen.front();
        QCOMPARE(box.title, forms::TitleFromFileName(
                                QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
        QVERIFY2(box.text.contains(QStringLiteral("VASKOL_BACKEND=sim")), qPrintable(box.text));
        QVERIFY(box.text.endsWith(QLatin1Char('.')));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QStringList{"OK"});

        QCOMPARE(Form1->AdresseBase, 1016); // set before the failing call
        Form1->show();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        QCOMPARE(QApplication::focusWidget(), Form1->Edit1);
    }
};

int main(int argc, char *argv[])
{
    forms::TApplication application(argc, argv);
    Form1NoHardwareTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "Form1NoHardwareTest.moc"
