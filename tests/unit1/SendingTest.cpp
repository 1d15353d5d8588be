// Sending a value from the main window: what starts a send, what reaches the
// port, the error box, and where the focus is afterwards.
#include "Unit1.h"
#include "forms/TApplication.h"
#include "support/ModalBoxes.h"
#include "support/Trace.h"

#include <QKeyEvent>
#include <QScreen>
#include <QTest>

using forms::Application;

namespace {
// Tells the helpers which of the two controls a row works from.
enum class Focus { Edit, Button };
enum class Outcome { Sends, SendsNothing };
} // namespace
// Lets QTest's data columns and QFETCH carry Focus values.
Q_DECLARE_METATYPE(Focus)

class SendingTest : public QObject
{
    Q_OBJECT
private slots:
    // The trace is not cleared here, because init clears it before each test function and data
    // row.
    void initTestCase();
    void init();
    void keysThatSend_data();
    void keysThatSend();
    void mouseClickSendsAndTakesTheFocus();
    void heldEnterSendsAtEveryRepeat();
    void texts_data();
    void texts();
    void errorBox();
    void escapeClosesTheErrorBoxToo();
    void focusAfterTheErrorBox_data();
    void focusAfterTheErrorBox();

private:
    QWidget *widget(Focus focus) const;
    void focusOn(Focus focus);
    std::vector<std::string> sent() const { return traceLines(trace_); }

    std::string trace_;
};

void SendingTest::initTestCase()
{
    trace_ = std::string(qgetenv("VASKOL_BACKEND")).substr(4); // sim:FILE
    Application->CreateForm(Form1);
    Form1->show();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
}

// Runs before each test function and each data row, so every send check starts from an empty trace
// and the text "65".
void SendingTest::init()
{
    clearTrace(trace_);
    Form1->Edit1->setText(QStringLiteral("65"));
}

QWidget *SendingTest::widget(Focus focus) const
{
    return focus == Focus::Edit ? static_cast<QWidget *>(Form1->Edit1) : Form1->Button1;
}

// Deselects after focusing, because entering the field may select its text and rows check that
// nothing ends up selected.
void SendingTest::focusOn(Focus focus)
{
    widget(focus)->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(widget(focus)->hasFocus());
    Form1->Edit1->deselect();
}

// "sends" is the number of identical send lines expected. Enter in the field sends with any
// modifier. On the button, only bare Enter and Space send, and Escape never does.
void SendingTest::keysThatSend_data()
{
    QTest::addColumn<Focus>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("sends");

    const int enter = Qt::Key_Return;
    QTest::newRow("Enter in field") << Focus::Edit << enter << int(Qt::NoModifier) << 1;
    QTest::newRow("keypad Enter in field")
        << Focus::Edit << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 1;
    QTest::newRow("Shift+Enter in field") << Focus::Edit << enter << int(Qt::ShiftModifier) << 1;
    QTest::newRow("Ctrl+Enter in field") << Focus::Edit << enter << int(Qt::ControlModifier) << 1;
    QTest::newRow("Alt+Enter in field") << Focus::Edit << enter << int(Qt::AltModifier) << 1;
    QTest::newRow("Enter on button") << Focus::Button << enter << int(Qt::NoModifier) << 1;
    QTest::newRow("Shift+Enter on button") << Focus::Button << enter << int(Qt::ShiftModifier) << 0;
    QTest::newRow("Ctrl+Enter on button")
        << Focus::Button << enter << int(Qt::ControlModifier) << 0;
    QTest::newRow("Alt+Enter on button") << Focus::Button << enter << int(Qt::AltModifier) << 0;
    QTest::newRow("Space on button") << Focus::Button << int(Qt::Key_Space) << 0 << 1;
    QTest::newRow("Escape in field") << Focus::Edit << int(Qt::Key_Escape) << 0 << 0;
    QTest::newRow("Escape on button") << Focus::Button << int(Qt::Key_Escape) << 0 << 0;
}

void SendingTest::keysThatSend()
{
    QFETCH(Focus, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, sends);
    focusOn(focus);

    QTest::keyClick(widget(focus), Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    // sends copies of the same line, so a row with 0 expects an empty trace.
    QCOMPARE(sent(), std::vector<std::string>(sends, "sortir_nombre 1016 65"));
    QCOMPARE(QApplication::focusWidget(), widget(focus)); // the focus does not move
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("65")); // neither cleared
    QVERIFY(!Form1->Edit1->hasSelectedText());            // nor selected
}

// A click sends, and it also moves the focus from the field to the button.
void SendingTest::mouseClickSendsAndTakesTheFocus()
{
    focusOn(Focus::Edit);
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    QCOMPARE(sent(), std::vector<std::string>{"sortir_nombre 1016 65"});
    QCOMPARE(QApplication::focusWidget(), Form1->Button1);
}

// Each auto-repeated press sends too. Three press events plus the later click give 4 lines; the
// release sends nothing.
void SendingTest::heldEnterSendsAtEveryRepeat()
{
    focusOn(Focus::Edit);
    // One press, two repeats of a held key, one release; then a second press.
    for (bool repeat : {false, true, true}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"),
                        repeat);
        QApplication::sendEvent(Form1->Edit1, &press);
    }
    QTest::keyRelease(Form1->Edit1, Qt::Key_Return);
    QTest::keyClick(Form1->Edit1, Qt::Key_Return);
    QCOMPARE(sent(), std::vector<std::string>(4, "sortir_nombre 1016 65"));
}

// "$" marks hexadecimal. "$80000000" wraps to the smallest int, while the same value written in
// decimal is rejected. Trailing spaces, letters, non-Latin digits and embedded NULs are rejected
// too.
void SendingTest::texts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("value"); // empty: the error box, nothing sent
    QTest::newRow("hexadecimal") << "$41"
                                 << "65";
    QTest::newRow("leading spaces") << "   65"
                                    << "65";
    QTest::newRow("trailing space") << "65 "
                                    << "";
    QTest::newRow("no range check") << "300"
                                    << "300";
    QTest::newRow("negative") << "-1"
                              << "-1";
    QTest::newRow("smallest, in hexadecimal") << "$80000000"
                                              << "-2147483648";
    QTest::newRow("smallest, in decimal") << "-2147483648"
                                          << "";
    QTest::newRow("letter") << "6S"
                            << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("accented letter") << QString::fromUtf8("6é") << "";
    QTest::newRow("no single-byte form") << QString::fromUtf8("6\u0661") << ""; // Arabic-Indic 1
    // The explicit length of 3 keeps the NUL and the "5" after it; without the length, the string
    // would end at the NUL.
    QTest::newRow("embedded NUL") << QString::fromLatin1("6\0"
                                                         "5",
                                                         3)
                                  << "";
}

// value tells the two outcomes apart: when it is empty, expect one box and nothing sent; otherwise
// expect no box and one send line. The field keeps the typed text in both cases.
void SendingTest::texts()
{
    QFETCH(QString, text);
    QFETCH(QString, value);
    Form1->Edit1->setText(text);
    focusOn(Focus::Edit);
    ModalBoxes boxes;

    QTest::keyClick(Form1->Edit1, Qt::Key_Return);

    if (value.isEmpty()) {
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(sent(), std::vector<std::string>{});
    } else {
        QCOMPARE(boxes.seen.size(), 0);
        QCOMPARE(sent(), std::vector<std::string>{"sortir_nombre 1016 " + value.toStdString()});
    }
    QCOMPARE(Form1->Edit1->text(), text);
}

// An invalid value gives an "Erreur" box with plain text and a single OK button that is both
// default and escape. The box is centred on the screen, and nothing is sent.
void SendingTest::errorBox()
{
    Form1->Edit1->setText(QStringLiteral("6S"));
    focusOn(Focus::Edit);
    ModalBoxes boxes;
    QTest::keyClick(Form1->Edit1, Qt::Key_Return);

    QCOMPARE(boxes.seen.size(), 1);
    const SeenBox &box = boxes.seen.front();
    QCOMPARE(box.title, QStringLiteral("Erreur"));
    QCOMPARE(box.text, QStringLiteral("Valeur non valide"));
    QCOMPARE(box.textFormat, Qt::PlainText);
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QStringList{"OK"});
    QVERIFY(box.okIsDefault && box.okIsEscape);
    const QRect screen = Form1->screen()->geometry();
    QCOMPARE(box.frame.center().x(), screen.center().x()); // centred on the screen
    // Vertical centring is allowed 1 pixel, for an odd height difference rounding either way.
    QVERIFY(qAbs(box.frame.center().y() - screen.center().y()) <= 1);
    QCOMPARE(sent(), std::vector<std::string>{});
}

// Boxes are closed with Escape here. The second press shows that a box closed this way comes back
// on the next invalid send.
void SendingTest::escapeClosesTheErrorBoxToo()
{
    Form1->Edit1->setText(QStringLiteral("x"));
    focusOn(Focus::Edit);
    ModalBoxes boxes(Qt::Key_Escape);
    for (int press = 1; press <= 2; ++press) {
        QTest::keyClick(Form1->Edit1, Qt::Key_Return);
        QCOMPARE(boxes.seen.size(), press); // closed by Escape, one box per press
        QVERIFY(QTest::qWaitForWindowActive(Form1));
    }
}

void SendingTest::focusAfterTheErrorBox_data()
{
    QTest::addColumn<Focus>("focus");
    QTest::addColumn<int>("key"); // 0: a mouse click on the button
    QTest::newRow("Enter in field") << Focus::Edit << int(Qt::Key_Return);
    QTest::newRow("Enter on button") << Focus::Button << int(Qt::Key_Return);
    QTest::newRow("Space on button") << Focus::Button << int(Qt::Key_Space);
    QTest::newRow("click from field") << Focus::Edit << 0;
}

// After the box closes, focus returns to the control that started the send, or to the button after
// a click. The caret stays at 1 and the text is not selected again.
void SendingTest::focusAfterTheErrorBox()
{
    QFETCH(Focus, focus);
    QFETCH(int, key);
    Form1->Edit1->setText(QStringLiteral("6S"));
    focusOn(focus);
    Form1->Edit1->setCursorPosition(1);
    ModalBoxes boxes;

    if (key)
        QTest::keyClick(widget(focus), Qt::Key(key));
    else
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);

    QCOMPARE(boxes.seen.size(), 1);
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    QWidget *expected = key ? widget(focus) : Form1->Button1;
    // Focus comes back through window activation after the box closes, so QTRY_COMPARE waits for
    // it.
    QTRY_COMPARE(QApplication::focusWidget(), expected);
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("6S"));
    QVERIFY(!Form1->Edit1->hasSelectedText()); // not re-selected
    QCOMPARE(Form1->Edit1->cursorPosition(), 1);
}

int main(int argc, char *argv[])
{
    forms::TApplication application(argc, argv);
    SendingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SendingTest.moc"
