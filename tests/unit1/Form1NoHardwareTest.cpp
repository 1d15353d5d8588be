// The main window when the port library cannot reach a port: every call fails,
// each failure is reported, and the program carries on.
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
    // With no port reachable, creating Form1 gives exactly one failure box. Its title comes from
    // the executable's file name through TitleFromFileName, and its text names the backend setting
    // to use.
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

        // The address is assigned before the port call that throws, so it keeps its value after
        // the failure.
        QCOMPARE(Form1->AdresseBase, 1016); // set before the failing call
        Form1->show();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        // Focus starts in the field even after the start-up failure.
        QCOMPARE(QApplication::focusWidget(), Form1->Edit1);
    }

    // Runs after the start-up test and reuses its Form1. "65" parses, so each press reaches the
    // port and fails. Each press gets its own failure box, with the start-up box's title, not the
    // "Erreur" box that invalid text gives.
    void aFailedSendIsReportedAndTheNextPressTriesAgain()
    {
        Form1->Edit1->setText(QStringLiteral("65"));
        ModalBoxes boxes;
        for (int press = 1; press <= 2; ++press) {
            QTest::keyClick(Form1->Edit1, Qt::Key_Return);
            QCOMPARE(boxes.seen.size(), press);
            QCOMPARE(boxes.seen.back().title, boxes.seen.front().title);
            QVERIFY(boxes.seen.back().title != QStringLiteral("Erreur")); // not the syntax box
            QVERIFY(QTest::qWaitForWindowActive(Form1));
        }
        // The failure leaves the text and the focus where they were.
        QCOMPARE(Form1->Edit1->text(), QStringLiteral("65"));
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
