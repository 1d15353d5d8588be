// The main window in process: start-up, layout, placement and focus.
#include "Unit1.h"
#include "forms/TApplication.h"
#include "support/ModalBoxes.h"
#include "support/Trace.h"

#include <QAccessible>
#include <QScreen>
#include <QTest>
#include <climits>

using forms::Application;
using forms::MulDiv;

// Every test shares the one Form1 created in initTestCase. Later tests set Edit1's text and focus
// themselves instead of relying on order.
class Form1Test : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void startUpReadsTheModemStatusOnceBeforeShowing();
    void layout();
    void centredOnTheScreen();
    void screenReadersNameTheFieldAfterItsLabel();
    void taskBarEntryIsTheApplicationTitle();
    void focusStartsInTheEmptyField();
    void keysMoveTheFocus_data();
    void keysMoveTheFocus();
    void clickIntoTheFieldOnlyPlacesTheCaret();
    void reactivationLeavesCaretAndSelection();
    void selectionIsNotShownWithoutFocus();

private:
    void focusWith(QWidget *control);

    // The trace file path taken from VASKOL_BACKEND.
    std::string trace_;
    std::vector<std::string> traceAtCreate_;
    bool visibleAtCreate_ = true;
};

// The trace is cleared before CreateForm, so traceAtCreate_ holds only the port calls made during
// creation. Visibility is read before show(), to prove the port call happens while the window is
// still hidden.
void Form1Test::initTestCase()
{
    // The variable must look like sim:FILE. substr(4) drops the four-character prefix and throws
    // std::out_of_range if the value is shorter than that.
    trace_ = std::string(qgetenv("VASKOL_BACKEND")).substr(4); // sim:FILE
    clearTrace(trace_);
    Application->CreateForm(Form1);
    traceAtCreate_ = traceLines(trace_);
    visibleAtCreate_ = Form1->isVisible();
    Form1->show();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
}

void Form1Test::startUpReadsTheModemStatusOnceBeforeShowing()
{
    // Creation performs exactly one port read and nothing else.
    QCOMPARE(traceAtCreate_, std::vector<std::string>{"lire 1022 176"});
    QVERIFY(!visibleAtCreate_);
    QCOMPARE(Form1->AdresseBase, 1016);
    // The trace is unchanged after show(), so showing the window calls no port.
    QCOMPARE(traceLines(trace_), traceAtCreate_); // showing touches no port
}

void Form1Test::layout()
{
    QCOMPARE(Form1->windowTitle(), QStringLiteral("Quindral."));
    QCOMPARE(Form1->Label1->text(), QStringLiteral("Valeur à envoyer:"));
    QCOMPARE(Form1->Button1->text(), QStringLiteral("Envoyer"));
    QVERIFY(Form1->Button1->isDefault());
    QCOMPARE(Form1->DefaultButton(), Form1->Button1);
    QVERIFY(Form1->Edit1->text().isEmpty());
    // INT_MAX is QLineEdit's default, meaning no length limit was set.
    QCOMPARE(Form1->Edit1->maxLength(), INT_MAX);
    QCOMPARE(Form1->Label1->focusPolicy(), Qt::NoFocus);

    QCOMPARE(Form1->font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(Form1->font().pixelSize(), MulDiv(11, Form1->logicalDpiY(), 96));
    const int textHeight = QFontMetrics(Form1->font()).height();
    // The layout was designed for a text height of 13. With a measured height of 16, the button's
    // 75 width becomes MulDiv(75, 16, 13) = 92 (92.3 rounded).
    auto scaled = [&](int v) {
        return MulDiv(v, textHeight, 13);
    };
    QCOMPARE(Form1->Edit1->geometry(), QRect(scaled(16), scaled(32), scaled(121), textHeight + 8));
    QCOMPARE(Form1->Button1->geometry(), QRect(scaled(40), scaled(64), scaled(75), scaled(25)));
    QCOMPARE(Form1->Label1->pos(), QPoint(scaled(32), scaled(8)));
    QCOMPARE(Form1->Label1->size(), Form1->Label1->sizeHint());

    // No frame here: the client area is the whole window.
    QCOMPARE(Form1->frameGeometry().size(), QSize(162, 127));
    const Qt::WindowFlags flags = Form1->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(Form1->minimumSize() != Form1->maximumSize()); // sizeable
    QVERIFY(!Form1->windowIcon().isNull());
    const QImage icon(QStringLiteral(":/MAINICON"));
    QCOMPARE(icon.size(), QSize(32, 32));
    // A 32x32 resource image with a palette of at most 16 colours.
    QVERIFY(icon.colorCount() > 0 && icon.colorCount() <= 16);
}

// The centring is checked on the frame's top-left. On a 1920x1080 screen this is ((1920-162)/2,
// (1080-127)/2) = (879, 476), with integer division dropping the half.
void Form1Test::centredOnTheScreen()
{
    const QRect screen = Form1->screen()->geometry();
    QCOMPARE(Form1->frameGeometry().topLeft(),
             QPoint((screen.width() - 162) / 2, (screen.height() - 127) / 2));
}

// Edit1's accessible name comes from its label's caption, and the caption itself stays as it was.
void Form1Test::screenReadersNameTheFieldAfterItsLabel()
{
    QAccessibleInterface *field = QAccessible::queryAccessibleInterface(Form1->Edit1);
    QVERIFY(field);
    QCOMPARE(field->role(), QAccessible::EditableText);
    QCOMPARE(field->text(QAccessible::Name), QStringLiteral("Valeur à envoyer:"));
    QCOMPARE(Form1->Label1->text(), QStringLiteral("Valeur à envoyer:")); // the caption unchanged
}

// The taskbar entry uses the application title, while the window title stays "Quindral.".
void Form1Test::taskBarEntryIsTheApplicationTitle()
{
    QVERIFY(!Application->Title().isEmpty());
    QCOMPARE(Form1->windowIconText(), Application->Title());
    QCOMPARE(Form1->windowTitle(), QStringLiteral("Quindral."));
}

void Form1Test::focusStartsInTheEmptyField()
{
    QCOMPARE(QApplication::focusWidget(), Form1->Edit1);
    QVERIFY(Form1->Edit1->hasFocus());
}

// The focus change may arrive through events, so QTRY_VERIFY spins the event loop until it lands
// or the timeout fails the test.
void Form1Test::focusWith(QWidget *control)
{
    control->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(control->hasFocus());
}

// Each row starts with a caret at 2 in "1234" and no selection. The row gives the control that has
// focus, the key, the control expected to have focus afterwards, and Edit1's selection then.
// Entering the field from the button selects all of it, while keys that keep the focus in place
// leave nothing selected.
void Form1Test::keysMoveTheFocus_data()
{
    QTest::addColumn<bool>("fromButton");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("toButton");
    QTest::addColumn<QString>("selection"); // Edit1's selected text afterwards

    const int none = Qt::NoModifier;
    QTest::newRow("Tab in field") << false << int(Qt::Key_Tab) << none << true << "";
    QTest::newRow("Shift+Tab in field")
        << false << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << true << "";
    QTest::newRow("Tab on button") << true << int(Qt::Key_Tab) << none << false << "1234";
    QTest::newRow("Shift+Tab on button")
        << true << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << false << "1234";
    QTest::newRow("Right on button") << true << int(Qt::Key_Right) << none << false << "1234";
    QTest::newRow("Down on button") << true << int(Qt::Key_Down) << none << false << "1234";
    QTest::newRow("Left on button") << true << int(Qt::Key_Left) << none << false << "1234";
    QTest::newRow("Up on button") << true << int(Qt::Key_Up) << none << false << "1234";
    QTest::newRow("Ctrl+Tab in field")
        << false << int(Qt::Key_Tab) << int(Qt::ControlModifier) << false << "";
    QTest::newRow("Ctrl+Tab on button")
        << true << int(Qt::Key_Tab) << int(Qt::ControlModifier) << true << "";
    QTest::newRow("Escape in field") << false << int(Qt::Key_Escape) << none << false << "";
    QTest::newRow("Escape on button") << true << int(Qt::Key_Escape) << none << true << "";
    QTest::newRow("Left in field moves the caret")
        << false << int(Qt::Key_Left) << none << false << "";
}

void Form1Test::keysMoveTheFocus()
{
    QFETCH(bool, fromButton);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, toButton);
    QFETCH(QString, selection);

    Form1->Edit1->setText(QStringLiteral("1234"));
    Form1->Edit1->setCursorPosition(2);
    focusWith(fromButton ? static_cast<QWidget *>(Form1->Button1) : Form1->Edit1);
    // Giving focus to the field may select its text.
    Form1->Edit1->setCursorPosition(2); // no selection, caret inside the text

    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QWidget *expected = toButton ? static_cast<QWidget *>(Form1->Button1) : Form1->Edit1;
    QCOMPARE(QApplication::focusWidget(), expected);
    QVERIFY(Form1->isVisible());
    QCOMPARE(Form1->Edit1->selectedText(), selection);
    // Only for Left in the field: the caret moves from 2 to 1, which shows the key went to the
    // edit and not to focus handling.
    if (!fromButton && !toButton && key == Qt::Key_Left)
        QCOMPARE(Form1->Edit1->cursorPosition(), 1);
}

// Entering the field with a click at x = 3 puts the caret before the first character, without the
// select-all that entering by keyboard gives.
void Form1Test::clickIntoTheFieldOnlyPlacesTheCaret()
{
    Form1->Edit1->setText(QStringLiteral("1234"));
    focusWith(Form1->Button1);
    QTest::mouseClick(Form1->Edit1, Qt::LeftButton, {}, QPoint(3, Form1->Edit1->height() / 2));
    QCOMPARE(QApplication::focusWidget(), Form1->Edit1);
    QVERIFY(!Form1->Edit1->hasSelectedText());
    QCOMPARE(Form1->Edit1->cursorPosition(), 0);
}

// Leaving for another window and coming back keeps the focus in the field and keeps the "23"
// selection that positions 1 and 2 make.
void Form1Test::reactivationLeavesCaretAndSelection()
{
    Form1->Edit1->setText(QStringLiteral("1234"));
    focusWith(Form1->Edit1);
    Form1->Edit1->setSelection(1, 2);

    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));

    QCOMPARE(QApplication::focusWidget(), Form1->Edit1);
    QCOMPARE(Form1->Edit1->selectedText(), QStringLiteral("23"));
}

// The field's pixels are compared with the window inactive, with and without a selection. The
// selection is restored before the window is reactivated.
void Form1Test::selectionIsNotShownWithoutFocus()
{
    Form1->Edit1->setText(QStringLiteral("1234"));
    focusWith(Form1->Edit1);
    Form1->Edit1->selectAll();
    const QImage selectedWithFocus = Form1->Edit1->grab().toImage();

    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(Form1->Edit1->hasSelectedText());
    const QImage selectedWithoutFocus = Form1->Edit1->grab().toImage();
    Form1->Edit1->deselect();
    const QImage plainWithoutFocus = Form1->Edit1->grab().toImage();
    Form1->Edit1->selectAll();

    // Makes the equality below meaningful: the selection does change the pixels while the field
    // has focus.
    QVERIFY(selectedWithFocus != plainWithoutFocus); // the selection does show with focus
    // Without focus, a selected field looks exactly like an unselected one.
    QCOMPARE(selectedWithoutFocus, plainWithoutFocus);
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
}

int main(int argc, char *argv[])
{
    forms::TApplication application(argc, argv);
    Form1Test test;
    return QTest::qExec(&test, argc, argv);
}

#include "Form1Test.moc"
