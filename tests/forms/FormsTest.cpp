// The framework layer: application title, failure reporting, form creation and
// the adaptation of a layout to the screen's text metrics.
#include "forms/TApplication.h"
#include "forms/TButton.h"
#include "forms/TEdit.h"
#include "forms/TForm.h"
#include "forms/TLabel.h"
#include "support/ModalBoxes.h"

#include <QMenu>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace forms;

namespace {

// A form whose layout is built in code; it records what the framework did when.
class ProbeForm : public TForm
{
public:
    // CreateForm receives this pointer by reference in
    // createFormSetsTheReferenceBeforeTheLayoutLoads. LoadLayout compares it with `this` to learn
    // whether CreateForm had already assigned it.
    static inline ProbeForm *reference = nullptr;
    bool referenceSetBeforeLayout = false;
    // The text height the layout claims it was designed with. Controls are expected to scale by
    // measured height over this value, so 13 against a measured 16 grows a 40-pixel offset to
    // MulDiv(40, 16, 13) = 49.
    int designTextHeight = 13;
    // When true, the OnCreate handler throws, so the failure test can see how the framework
    // reports an exception from OnCreate.
    bool failOnCreate = false;
    TEdit *edit = nullptr;
    TButton *button = nullptr;
    TLabel *label = nullptr;

protected:
    // The rectangles match the ones Form1Test checks for the main window. The tests expect the
    // framework to scale them after this returns, using the two properties set first.
    void LoadLayout() override
    {
        // Recorded at layout time, because by the time Create returns the pointer would be set
        // either way.
        referenceSetBeforeLayout = reference == this;
        // The tests expect this to become a pixel size of MulDiv(11, logical DPI, 96): for example
        // 11 at 96 DPI and 14 at 120 DPI (13.75 rounded).
        setProperty("FontHeight", -11);
        setProperty("TextHeight", designTextHeight);
        resize(162, 127);
        edit = new TEdit(this);
        edit->setGeometry(16, 32, 121, 21);
        button = new TButton(this);
        button->setGeometry(40, 64, 75, 25);
        label = new TLabel(this);
        label->setGeometry(32, 8, 83, 13);
        label->setText(QStringLiteral("Valeur à envoyer:"));
        // Hooked after the controls exist, so a throw leaves a complete form that the failure test
        // can still show.
        connect(this, &TForm::OnCreate, this, [this](TObject *) {
            if (failOnCreate)
                throw std::runtime_error("Port indisponible");
        });
    }
};

} // namespace

// Each slot is a separate test; QTest runs them in declaration order against the one TApplication
// built in main.
class FormsTest : public QObject
{
    Q_OBJECT
private slots:
    void toolkitOptionsAreIgnored();
    void qtTextsAreFrench();
    void failureBoxShowsPlainText();
    void titleFromFileName_data();
    void titleFromFileName();
    void failureText_data();
    void failureText();
    void mulDiv_data();
    void mulDiv();
    void createFormSetsTheReferenceBeforeTheLayoutLoads();
    void failureInOnCreateIsReportedAndTheFormStays();
    void layoutFollowsTheMeasuredTextHeight_data();
    void layoutFollowsTheMeasuredTextHeight();
};

// main() hands these to the application object, as if given on the command line.
char *programName = nullptr;
// Qt's own command-line options for reversed layout, window title, style and geometry. main gives
// them to TApplication, and toolkitOptionsAreIgnored checks that none of them takes effect.
const char *const toolkitOptions[] = {"-reverse", "-qwindowtitle",    "Autre",      "-style",
                                      "windows",  "-qwindowgeometry", "300x200+5+5"};

void FormsTest::toolkitOptionsAreIgnored()
{
    // Only the program name is left, so none of the options reached Qt's argument list.
    QCOMPARE(QCoreApplication::arguments(), QStringList{QString::fromLocal8Bit(programName)});
    QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    // The Windows style is available, so the style still differing from it shows that -style was
    // not applied, rather than that the style was missing.
    QVERIFY(QStyleFactory::keys().contains(QStringLiteral("Windows")));
    QVERIFY(QApplication::style()->name() != QStringLiteral("windows"));

    // The first window shown is the one Qt's options would have retitled and moved.
    struct Form : ProbeForm
    {};
    // A local subclass, so ProbeForm::reference and the other tests' forms are left alone.
    Form probe;
    probe.Create();
    probe.setWindowTitle(QStringLiteral("Sonde"));
    probe.show();
    QVERIFY(QTest::qWaitForWindowExposed(&probe));
    QCOMPARE(probe.windowHandle()->title(), QStringLiteral("Sonde"));
    // The geometry option would have made this 300x200. Without a frame, the frame size equals the
    // 162x127 design size.
    QCOMPARE(probe.frameGeometry().size(), QSize(162, 127));
}

void FormsTest::qtTextsAreFrench()
{
    TEdit edit;
    edit.setText(QStringLiteral("12"));
    edit.selectAll();
    // The caller owns the menu that createStandardContextMenu returns, so unique_ptr deletes it at
    // scope end.
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    // Mnemonic ampersands and the tab-separated shortcut part are stripped, so only the French
    // captions are compared.
    for (const QAction *action : menu->actions())
        if (!action->isSeparator())
            texts << action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
    QCOMPARE(texts, (QStringList{"Annuler", "Rétablir", "Couper", "Copier", "Coller", "Supprimer",
                                 "Tout sélectionner"}));
}

void FormsTest::failureBoxShowsPlainText()
{
    ModalBoxes boxes;
    // Markup that a rich-text box would render as a heading and an image. The test expects the
    // tags shown literally.
    const char message[] = "<h1>Port</h1><img src=\"/usr/share/pixmaps/debian-logo.png\">";
    Application->HandleException(std::runtime_error(message));
    QCOMPARE(boxes.seen.size(), 1);
    // The same rule as FailureText: a message ending in '>' gets a period appended.
    QCOMPARE(boxes.seen.front().text, QString::fromLatin1(message) + QLatin1Char('.'));
    QCOMPARE(boxes.seen.front().textFormat, Qt::PlainText);
}

// The title is cut at the first period, and its tail is lowercased after an uppercase first
// letter. "QUINDRAL.EXE" becomes "Quindral", while "quindral" keeps its lowercase first letter,
// and ".hidden" gives an empty title.
void FormsTest::titleFromFileName_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("title");
    QTest::newRow("program") << "Quindral"
                             << "Quindral";
    QTest::newRow("cut at first period") << "AB.CD"
                                         << "Ab";
    QTest::newRow("upper case") << "QUINDRAL.EXE"
                                << "Quindral";
    QTest::newRow("first letter kept") << "quindral"
                                       << "quindral";
    QTest::newRow("two periods") << "a.b.c"
                                 << "a";
    QTest::newRow("leading period") << ".hidden"
                                    << "";
}

void FormsTest::titleFromFileName()
{
    QFETCH(QString, file);
    QFETCH(QString, title);
    QCOMPARE(TitleFromFileName(file), title);
}

// A period is appended only when the last character sorts after '.'. '!' (0x21) and ')' (0x29)
// come before it and get none, while '/' (0x2F) and 'é' come after it and get one. An empty
// message stays empty.
void FormsTest::failureText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Port indisponible"
                            << "Port indisponible.";
    QTest::newRow("period") << "Fin."
                            << "Fin.";
    QTest::newRow("sorts before the period") << "Attention !"
                                             << "Attention !";
    QTest::newRow("parenthesis") << "(voir)"
                                 << "(voir)";
    QTest::newRow("slash sorts after") << "/dev/x/"
                                       << "/dev/x/.";
    QTest::newRow("accented") << "fermé"
                              << "fermé.";
    QTest::newRow("empty") << ""
                           << "";
}

void FormsTest::failureText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(FailureText(message), shown);
}

void FormsTest::mulDiv_data()
{
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("c");
    QTest::addColumn<int>("result");
    QTest::newRow("same") << 11 << 96 << 96 << 11;
    QTest::newRow("120 ppi") << 11 << 120 << 96 << 14; // 13.75
    QTest::newRow("down") << 32 << 16 << 13 << 39;     // 39.38
    QTest::newRow("half up") << 5 << 1 << 2 << 3;
    QTest::newRow("half away from zero") << -5 << 1 << 2 << -3;
}

void FormsTest::mulDiv()
{
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, c);
    QFETCH(int, result);
    QCOMPARE(MulDiv(a, b, c), result);
}

// Checks that the reference is set before LoadLayout runs, so code in the layout or in OnCreate
// can already reach the form through it.
void FormsTest::createFormSetsTheReferenceBeforeTheLayoutLoads()
{
    Application->CreateForm(ProbeForm::reference);
    QVERIFY(ProbeForm::reference);
    QVERIFY(ProbeForm::reference->referenceSetBeforeLayout);
}

// The form's constructor sets failOnCreate, so the OnCreate handler throws during CreateForm.
void FormsTest::failureInOnCreateIsReportedAndTheFormStays()
{
    struct FailingForm : ProbeForm
    {
        FailingForm() { failOnCreate = true; }
    };
    ModalBoxes boxes;
    FailingForm *form = nullptr;
    // CreateForm must still return and assign `form` despite the throw, because the form is shown
    // below.
    Application->CreateForm(form);
    QCOMPARE(boxes.seen.size(), 1);
    // A copy the test holds; boxes.seen is not touched again before the end of the test.
    const SeenBox &box = boxes.seen.front();
    QCOMPARE(box.title, Application->Title());
    QCOMPARE(box.text, QStringLiteral("Port indisponible."));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QStringList{"OK"});
    QVERIFY(box.okIsDefault && box.okIsEscape);

    // The form survives the failure and can still be shown.
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    delete form;
}

void FormsTest::layoutFollowsTheMeasuredTextHeight_data()
{
    QTest::addColumn<int>("designTextHeight");
    // 0 here is replaced with the measured height, so the ratio is 1 and every rectangle stays at
    // its design value.
    QTest::newRow("design metrics") << 0; // 0: the measured height, so nothing scales
    QTest::newRow("designed with smaller text") << 10;
    QTest::newRow("designed with larger text") << 26;
}

void FormsTest::layoutFollowsTheMeasuredTextHeight()
{
    QFETCH(int, designTextHeight);
    struct Form : ProbeForm
    {};
    Form probe;
    // Measures the height of the font the framework will give the form, before Create, so that row
    // 0 can use it as the design height.
    QFont font = probe.font();
    font.setPixelSize(MulDiv(11, probe.logicalDpiY(), 96));
    const int textHeight = QFontMetrics(font).height();
    probe.designTextHeight = designTextHeight ? designTextHeight : textHeight;
    probe.Create();

    QCOMPARE(probe.font().pixelSize(), MulDiv(11, probe.logicalDpiY(), 96));
    const int design = probe.designTextHeight;
    // MulDiv rounds rather than truncates. With 16 against a design of 10, a value of 75 becomes
    // 120, and 25 becomes 40.
    auto scaled = [&](int v) {
        return MulDiv(v, textHeight, design);
    };
    QCOMPARE(probe.size(), QSize(162, 127)); // the window itself is not scaled
    QCOMPARE(probe.button->geometry(), QRect(scaled(40), scaled(64), scaled(75), scaled(25)));
    QCOMPARE(probe.edit->geometry(),
             QRect(scaled(16), scaled(32), scaled(121), textHeight + 8)); // follows its font
    QCOMPARE(probe.label->pos(), QPoint(scaled(32), scaled(8)));
    // The label is sized to its caption, not to its design width of 83.
    QCOMPARE(probe.label->size(), probe.label->sizeHint()); // sized to its caption
}

// The application gets argv plus Qt's options, while qExec gets the untouched argv. So QTest sees
// no unknown options, and the test checks what TApplication did with them.
int main(int argc, char *argv[])
{
    programName = argv[0];
    std::vector<char *> withToolkitOptions{argv[0]};
    for (const char *option : toolkitOptions)
        withToolkitOptions.push_back(const_cast<char *>(option));
    // The null entry closes the array as argv is closed, and count leaves it out. Both live until
    // main returns, because QApplication keeps references to argc and argv.
    withToolkitOptions.push_back(nullptr);
    int count = int(withToolkitOptions.size()) - 1;
    TApplication application(count, withToolkitOptions.data());
    FormsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "FormsTest.moc"
