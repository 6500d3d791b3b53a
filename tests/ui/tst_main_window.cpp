#include "recording_messenger.h"
#include "fbtest.h"

#include "app/application.h"

#include "grid/custom_data_grid.h"
#include "posting/receipt_posting.h"
#include "ui/status_panel.h"
#include "text/error_text.h"
#include "ui/fonts.h"
#include "ui/main_window.h"
#include "ui/server_combo.h"
#include "ui/speed_button.h"

#include <QAccessible>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <tuple>

#include <dlfcn.h>

namespace {

// What assistive technology is told, heard where the platform's bridge to the
// desktop's accessibility bus would take it: last in the chain of update
// handlers, behind the window's own guard (installed by the first window,
// after this one).
struct HeardEvent {
    QAccessible::Event type;
    QObject* object;
    QString carried;  // the text the event itself carries
    QString read;     // what its object's interface then says of it
};

bool g_hearing = false;
std::vector<HeardEvent> g_heard;

void hear(QAccessibleEvent* event)
{
    if (!g_hearing)
        return;
    HeardEvent heard{event->type(), event->object(), {}, {}};
    switch (event->type()) {
    case QAccessible::TextInserted:
        heard.carried = static_cast<QAccessibleTextInsertEvent*>(event)->textInserted();
        break;
    case QAccessible::TextRemoved:
        heard.carried = static_cast<QAccessibleTextRemoveEvent*>(event)->textRemoved();
        break;
    case QAccessible::TextUpdated: {
        const auto* update = static_cast<QAccessibleTextUpdateEvent*>(event);
        heard.carried = update->textRemoved() + update->textInserted();
        break;
    }
    case QAccessible::ValueChanged:
        heard.carried = static_cast<QAccessibleValueChangeEvent*>(event)->value().toString();
        break;
    default:
        break;
    }
    if (QAccessibleInterface* accessible = event->accessibleInterface())
        heard.read = accessible->text(QAccessible::Name) + u'\n' + accessible->text(QAccessible::Value);
    g_heard.push_back(heard);
}

// The toolkit raises accessibility events only while its platform layer says
// that assistive technology listens, which the offscreen platform, with no
// bus, never says. For as long as this lives it says so, through the setter
// of the platform's accessibility object, the same the toolkit's own tests
// call (its header is not installed; the members are exported). The
// offscreen platform keeps the toolkit's default object, which this reaches.
class AssistiveTechnologyListening {
public:
    AssistiveTechnologyListening()
    {
        setListening(true);
        g_heard.clear();
        g_hearing = true;
    }
    ~AssistiveTechnologyListening()
    {
        g_hearing = false;
        setListening(false);
    }
    AssistiveTechnologyListening(const AssistiveTechnologyListening&) = delete;
    AssistiveTechnologyListening& operator=(const AssistiveTechnologyListening&) = delete;

    static bool possible() { return QGuiApplication::platformName() == QLatin1String("offscreen"); }

private:
    static void setListening(bool on)
    {
        using Accessibility = void* (*)(const void* integration);
        using SetActive = void (*)(void* accessibility, bool active);
        auto* const* integration =
            static_cast<void* const*>(dlsym(RTLD_DEFAULT, "_ZN22QGuiApplicationPrivate20platform_integrationE"));
        const auto accessibility =
            reinterpret_cast<Accessibility>(dlsym(RTLD_DEFAULT, "_ZNK20QPlatformIntegration13accessibilityEv"));
        const auto setActive =
            reinterpret_cast<SetActive>(dlsym(RTLD_DEFAULT, "_ZN22QPlatformAccessibility9setActiveEb"));
        if (!integration || !*integration || !accessibility || !setActive)
            return;
        if (void* platform = accessibility(*integration))
            setActive(platform, on);
    }
};

// Every text that the accessible and everything under it give assistive
// technology when asked.
QStringList everythingRead(QAccessibleInterface* accessible)
{
    QStringList texts;
    for (QAccessible::Text t : {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help,
                                QAccessible::Accelerator})
        texts << accessible->text(t);
    if (QAccessibleTextInterface* text = accessible->textInterface())
        texts << text->text(0, text->characterCount());
    if (QAccessibleValueInterface* value = accessible->valueInterface())
        texts << value->currentValue().toString();
    for (int i = 0; i < accessible->childCount(); ++i)
        if (QAccessibleInterface* child = accessible->child(i))
            texts << everythingRead(child);
    return texts;
}

bool isTextEvent(QAccessible::Event type)
{
    return type == QAccessible::TextInserted || type == QAccessible::TextRemoved || type == QAccessible::TextUpdated;
}

// Per day ("yyyy-mm-dd"), its receipts and how many of them each ledger
// has posted: "day receipts plain IFRS".
QStringList receiptsByDay(const QString& database, const QString& password)
{
    const fbtest::Rows rows = fbtest::query(
        database.toStdString(), password.toStdString(),
        "select cast(RECI_FECHA as varchar(10)), count(*), count(COMP_ID), count(COMP_NIIF_ID) "
        "from RECIBO_CAJA group by RECI_FECHA order by RECI_FECHA");
    QStringList days;
    for (const QStringList& row : rows.rows)
        days << row.join(u' ');
    return days;
}

// The paints of the window and its controls, each with the status panel's
// caption and whether it showed, and where the database work stood then.
class WindowPaints final : public QObject {
public:
    struct Paint {
        QObject* widget;
        QString caption;
        bool panelShown;
        bool connected;
        bool receiptsOpen;
    };

    explicit WindowPaints(Tfcontardc& window) : m_window(window) { qApp->installEventFilter(this); }
    ~WindowPaints() override { qApp->removeEventFilter(this); }

    std::vector<Paint> paints;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Paint && widget && widget->window() == &m_window)
            paints.push_back({watched, m_window.Panel5->caption(), m_window.Panel5->isVisible(),
                              m_window.posting().connected(), m_window.posting().receipts().dataSet()->active()});
        return false;
    }

private:
    Tfcontardc& m_window;
};

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void errorBoxText_data();
    void errorBoxText();
    void messageBoxes_data();
    void messageBoxes();
    void captionsAndFonts();
    void bandsAtStoredSize();
    void bandsFollowResize_data();
    void bandsFollowResize();
    void controlPlaces_data();
    void controlPlaces();
    void firstState();
    void passwordShowsStars();
    void tabOrder();
    void keys_data();
    void keys();
    void closePaths_data();
    void closePaths();
    void errorInHandlerLeavesWindowWorking();
    void companyExitOnlyForControlsOfTheWindow();
    void activationRunsOnce();
    void centredOnDesktop();
    void serverListFromRegistry_data();
    void serverListFromRegistry();
    void successfulRunPostsOnce_data();
    void successfulRunPostsOnce();
    void postsTheChosenDayAndLedger_data();
    void postsTheChosenDayAndLedger();
    void statusPanelPaintedBeforeBlocking_data();
    void statusPanelPaintedBeforeBlocking();
    void passwordKeptFromAssistiveTechnology_data();
    void passwordKeptFromAssistiveTechnology();

private:
    QTemporaryDir m_dir;
};

void TestMainWindow::initTestCase()
{
    // Before the first window: its accessibility guard passes what it lets
    // through on to this listener.
    QAccessible::installUpdateHandler(&hear);
}

void TestMainWindow::init()
{
    // No registry: every window shows the missing-key notice and an empty server list.
    qputenv("LEDGARA_HKLM", QFile::encodeName(m_dir.filePath(QStringLiteral("absent.reg"))));
}

void TestMainWindow::cleanup()
{
    qunsetenv("LEDGARA_HKLM");
}

void TestMainWindow::errorBoxText_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("shown");
    QTest::newRow("letter gets a full stop") << QByteArray("Range check error") << QByteArray("Range check error.");
    QTest::newRow("full stop stays") << QByteArray("Done.") << QByteArray("Done.");
    QTest::newRow("question mark gets one") << QByteArray("Why?") << QByteArray("Why?.");
    QTest::newRow("exclamation stays") << QByteArray("Stop!") << QByteArray("Stop!");
    QTest::newRow("closing parenthesis stays") << QByteArray("(x)") << QByteArray("(x)");
    QTest::newRow("digit gets one") << QByteArray("code 15") << QByteArray("code 15.");
    QTest::newRow("colon gets one") << QByteArray("Error:") << QByteArray("Error:.");
    QTest::newRow("accented letter gets one") << QByteArray("Compa\xF1\xED") << QByteArray("Compa\xF1\xED.");
    QTest::newRow("line break stays") << QByteArray("one\n") << QByteArray("one\n");
    QTest::newRow("blank stays") << QByteArray("one ") << QByteArray("one ");
    QTest::newRow("empty stays empty") << QByteArray() << QByteArray();
}

void TestMainWindow::errorBoxText()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, shown);
    QCOMPARE(QByteArray::fromStdString(::errorBoxText(message.toStdString())), shown);
}

// The two forms in which messages reach the user on the screen: a modal box
// captioned with the application's title, the program's single-byte text
// read as the characters it holds, one "OK"; the error with the stop icon.
void TestMainWindow::messageBoxes_data()
{
    QTest::addColumn<bool>("error");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("icon");
    QTest::newRow("information message")
        << false << QByteArray("No se encontr\xF3 la Clave HKEY_LOCAL_MACHINE\\Software\\Vantel\\LedgaraERP2026\\Directorio")
        << QStringLiteral("No se encontró la Clave HKEY_LOCAL_MACHINE\\Software\\Vantel\\LedgaraERP2026\\Directorio")
        << int(QMessageBox::NoIcon);
    QTest::newRow("error message") << true << QByteArray("Range check error") << QStringLiteral("Range check error.")
                                   << int(QMessageBox::Critical);
}

void TestMainWindow::messageBoxes()
{
    QFETCH(bool, error);
    QFETCH(QByteArray, message);
    QFETCH(QString, text);
    QFETCH(int, icon);
    QString shownTitle;
    QString shownText;
    QStringList buttons;
    int shownIcon = -1;
    bool modal = false;
    // The box waits for the user: it is read, then answered, from the event
    // loop it runs.
    QTimer look;
    look.setInterval(20);
    QDeadlineTimer deadline(10000);
    connect(&look, &QTimer::timeout, this, [&] {
        QWidget* active = QApplication::activeModalWidget();
        auto* box = qobject_cast<QMessageBox*>(active);
        if (!box) {
            if (active && deadline.hasExpired())
                active->close();
            return;
        }
        look.stop();
        shownTitle = box->windowTitle();
        shownText = box->text();
        shownIcon = int(box->icon());
        modal = box->isModal();
        for (QAbstractButton* button : box->buttons())
            buttons << button->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
    look.start();
    if (error)
        reportError(message.toStdString());
    else
        messenger().information(message.toStdString());
    QVERIFY2(!look.isActive(), "no message box was shown");
    QCOMPARE(shownTitle, QStringLiteral("Contabilización ventas POS"));
    QCOMPARE(shownText, text);
    QCOMPARE(shownIcon, icon);
    QVERIFY(modal);
    QCOMPARE(buttons, QStringList{QStringLiteral("OK")});
}

void TestMainWindow::captionsAndFonts()
{
    RecordingMessenger messages;
    Tfcontardc w;
    QCOMPARE(w.windowTitle(), QStringLiteral("Contabilizar recibos"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Contabilización ventas POS"));
    // The title names the program; the window's own caption stays as it is,
    // with nothing of the title added by the toolkit.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.windowHandle()->title(), QStringLiteral("Contabilizar recibos"));
    QCOMPARE(TDataGrid::textHeight(w.font()), 13);
    QCOMPARE(w.Label2->text(), QStringLiteral("Este programa genera la contabilización de los recibos de caja sin "
                                              "contabilizar de la fecha indicada"));
    QCOMPARE(w.GroupBox1->title(), QStringLiteral("Origen:"));
    QCOMPARE(w.GroupBox2->title(), QStringLiteral("Parámetros "));
    QCOMPARE(w.Label5->text(), QStringLiteral("Servidor : "));
    QCOMPARE(w.Label8->text(), QStringLiteral("Usuario : "));
    QCOMPARE(w.Label9->text(), QStringLiteral("Clave : "));
    QCOMPARE(w.Label6->text(), QStringLiteral("Compañía:"));
    QCOMPARE(w.Label4->text(), QStringLiteral("Fecha:"));
    QCOMPARE(w.ckNiif->text(), QStringLiteral("NIIF"));
    QCOMPARE(w.SpeedButton3->text(), QStringLiteral("F2: Ejecutar"));
    QCOMPARE(w.SpeedButton2->text(), QStringLiteral("Esc: Cancelar"));
    QCOMPARE(w.Label11->text(), QStringLiteral("Rev:2026/05/25"));
    QCOMPARE(w.Panel5->caption(), QStringLiteral("Contabilizando facturas. espere un momento..."));
    // On Windows the designed faces first; elsewhere only the stand-ins,
    // which are what is drawn there.
#ifdef _WIN32
    const QStringList window{QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                             QStringLiteral("Liberation Sans")};
    const QStringList narrow{QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans Narrow")};
#else
    const QStringList window{QStringLiteral("Liberation Sans")};
    const QStringList narrow{QStringLiteral("Liberation Sans Narrow")};
#endif
    QCOMPARE(w.font().families(), window);
    QCOMPARE(w.Panel5->font().families(), window);
    QCOMPARE(w.SpeedButton3->font().families(), narrow);
    QCOMPARE(w.Label11->font().families(), narrow);
    QCOMPARE(QFontInfo(w.font()).family(), QStringLiteral("Liberation Sans"));
    QCOMPARE(QFontInfo(w.SpeedButton3->font()).family(), QStringLiteral("Liberation Sans Narrow"));
    QCOMPARE(w.Panel5->font().pixelSize(), 13);
    QCOMPARE(w.windowIcon().availableSizes().value(0), QSize(48, 48));
}

void TestMainWindow::bandsAtStoredSize()
{
    RecordingMessenger messages;
    Tfcontardc w;
    QCOMPARE(w.size(), QSize(358, 371));
    QCOMPARE(w.Panel2->geometry(), QRect(0, 0, 358, 57));
    QCOMPARE(w.GroupBox1->geometry(), QRect(0, 57, 358, 105));
    QCOMPARE(w.GroupBox2->geometry(), QRect(0, 162, 358, 74));
    QCOMPARE(w.Panel3->geometry(), QRect(0, 236, 358, 83));
    QCOMPARE(w.Panel1->geometry(), QRect(0, 319, 358, 52));
    QCOMPARE(w.DBGrid1->geometry(), QRect(1, 1, 356, 81));
    QCOMPARE(w.Panel5->geometry(), QRect(8, 188, 337, 41));
}

void TestMainWindow::bandsFollowResize_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("taller") << QSize(358, 500);
    QTest::newRow("wider") << QSize(600, 371);
    QTest::newRow("maximised-like") << QSize(1024, 740);
}

void TestMainWindow::bandsFollowResize()
{
    QFETCH(QSize, size);
    RecordingMessenger messages;
    Tfcontardc w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.resize(size);
    const int width = size.width();
    const int height = size.height();
    QCOMPARE(w.Panel2->geometry(), QRect(0, 0, width, 57));
    QCOMPARE(w.GroupBox1->geometry(), QRect(0, 57, width, 105));
    // Only the parameters band takes the extra height.
    QCOMPARE(w.GroupBox2->geometry(), QRect(0, 162, width, height - 162 - 83 - 52));
    QCOMPARE(w.Panel3->geometry(), QRect(0, height - 52 - 83, width, 83));
    QCOMPARE(w.Panel1->geometry(), QRect(0, height - 52, width, 52));
    QCOMPARE(w.DBGrid1->geometry(), QRect(1, 1, width - 2, 81));
    // Nothing else moves or stretches.
    QCOMPARE(w.Panel5->geometry(), QRect(8, 188, 337, 41));
    QCOMPARE(w.Cia->geometry(), QRect(76, 80, 45, 21));
    QCOMPARE(w.SpeedButton2->geometry(), QRect(213, 1, 65, 50));
}

void TestMainWindow::controlPlaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("Label2") << "Label2" << "Panel2" << QRect(16, 6, 333, 49);
    QTest::newRow("Servidor") << "Servidor" << "GroupBox1" << QRect(76, 8, 141, 21);
    QTest::newRow("Tusua") << "Tusua" << "GroupBox1" << QRect(76, 32, 97, 21);
    QTest::newRow("TClave") << "TClave" << "GroupBox1" << QRect(76, 56, 97, 21);
    QTest::newRow("Cia") << "Cia" << "GroupBox1" << QRect(76, 80, 45, 21);
    QTest::newRow("EFecIni") << "EFecIni" << "GroupBox2" << QRect(48, 16, 89, 21);
    QTest::newRow("ckNiif") << "ckNiif" << "GroupBox2" << QRect(168, 20, 97, 17);
    QTest::newRow("SpeedButton3") << "SpeedButton3" << "Panel1" << QRect(37, 1, 65, 50);
    QTest::newRow("SpeedButton2") << "SpeedButton2" << "Panel1" << QRect(213, 1, 65, 50);
}

void TestMainWindow::controlPlaces()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    RecordingMessenger messages;
    Tfcontardc w;
    auto* control = w.findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->parentWidget()->objectName(), parent);
    QCOMPARE(control->geometry(), geometry);
}

void TestMainWindow::firstState()
{
    RecordingMessenger messages;
    Tfcontardc w;
    QVERIFY(!w.EFecIni->isEnabled());
    QCOMPARE(w.EFecIni->date(), QDate(2003, 1, 20));
    QVERIFY(!w.SpeedButton3->isEnabled());
    QVERIFY(w.SpeedButton2->isEnabled());
    QVERIFY(!w.DBGrid1->isEnabled());
    QVERIFY(!w.ckNiif->isChecked());
    QVERIFY(w.Panel5->isHidden());
    QVERIFY(w.Tusua->text().isEmpty() && w.TClave->text().isEmpty() && w.Cia->text().isEmpty());
    // No registry: the notice was shown once, and the list is empty with nothing selected.
    QCOMPARE(messages.informations.size(), std::size_t(1));
    QCOMPARE(messages.informations[0],
             std::string("No se encontr\xF3 la Clave HKEY_LOCAL_MACHINE\\Software\\Vantel\\LedgaraERP2026\\Directorio"));
    QCOMPARE(w.Servidor->count(), 0);
    QCOMPARE(w.Servidor->currentIndex(), -1);
    QVERIFY(w.Servidor->serverText().isEmpty());
    QVERIFY(!w.Servidor->isEditable());
    // The status panel lies above the parameters band.
    QVERIFY(w.children().indexOf(w.Panel5) > w.children().indexOf(w.GroupBox2));
    QCOMPARE(w.SpeedButton3->focusPolicy(), Qt::NoFocus);
    QCOMPARE(w.SpeedButton2->focusPolicy(), Qt::NoFocus);
}

void TestMainWindow::passwordShowsStars()
{
    RecordingMessenger messages;
    Tfcontardc w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.TClave->setText(QStringLiteral("secret"));
    QCOMPARE(w.TClave->displayText(), QStringLiteral("******"));
    QCOMPARE(w.TClave->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, w.TClave), int('*'));
}

static QStringList tabCycle(int steps)
{
    QStringList names;
    for (int i = 0; i < steps; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        names << QApplication::focusWidget()->objectName();
    }
    return names;
}

void TestMainWindow::tabOrder()
{
    RecordingMessenger messages;
    Tfcontardc w;
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.Servidor));
    // Leaving the company box tries a connection; with empty fields it does nothing.
    QCOMPARE(tabCycle(5), (QStringList{"Tusua", "TClave", "Cia", "ckNiif", "Servidor"}));
    w.EFecIni->setEnabled(true);
    QCOMPARE(tabCycle(6), (QStringList{"Tusua", "TClave", "Cia", "EFecIni", "ckNiif", "Servidor"}));
    QVERIFY(messages.errors.empty());
}

void TestMainWindow::keys_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("posts");
    QTest::addColumn<bool>("closes");
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    QTest::newRow("F2 in server list") << "Servidor" << int(Qt::Key_F2) << int(none) << true << false;
    QTest::newRow("F2 in company box") << "Cia" << int(Qt::Key_F2) << int(none) << true << false;
    QTest::newRow("F2 in NIIF box") << "ckNiif" << int(Qt::Key_F2) << int(none) << true << false;
    QTest::newRow("Shift+F2") << "Cia" << int(Qt::Key_F2) << int(Qt::ShiftModifier) << false << false;
    QTest::newRow("Ctrl+F2") << "Tusua" << int(Qt::Key_F2) << int(Qt::ControlModifier) << false << false;
    QTest::newRow("Alt+F2") << "Tusua" << int(Qt::Key_F2) << int(Qt::AltModifier) << false << false;
    QTest::newRow("Esc in server list") << "Servidor" << int(Qt::Key_Escape) << int(none) << false << true;
    QTest::newRow("Esc in password box") << "TClave" << int(Qt::Key_Escape) << int(none) << false << true;
    QTest::newRow("Esc in NIIF box") << "ckNiif" << int(Qt::Key_Escape) << int(none) << false << true;
    QTest::newRow("Shift+Esc") << "Cia" << int(Qt::Key_Escape) << int(Qt::ShiftModifier) << false << false;
    QTest::newRow("Ctrl+Esc") << "Cia" << int(Qt::Key_Escape) << int(Qt::ControlModifier) << false << false;
    QTest::newRow("Alt+Esc") << "Cia" << int(Qt::Key_Escape) << int(Qt::AltModifier) << false << false;
    QTest::newRow("other key") << "Tusua" << int(Qt::Key_A) << int(none) << false << false;
}

void TestMainWindow::keys()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, posts);
    QFETCH(bool, closes);
    RecordingMessenger messages;
    messages.informations.clear();
    Tfcontardc w;
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto* target = w.findChild<QWidget*>(focus);
    target->setFocus();
    QCOMPARE(QApplication::focusWidget(), target);
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // A posting run before any connection uses the stored database, which is
    // not there: its failure shows, with the status panel left up.
    QCOMPARE(!messages.errors.empty(), posts);
    QCOMPARE(w.Panel5->isVisible(), posts);
    QCOMPARE(w.closed(), closes);
    QCOMPARE(w.isVisible(), !closes);
    if (posts) // F2 does not move the focus, so the company box is not left.
        QCOMPARE(QApplication::focusWidget(), target);
}

void TestMainWindow::closePaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("Esc") << "esc";
    QTest::newRow("cancel button") << "cancel";
    QTest::newRow("window frame") << "frame";
}

void TestMainWindow::closePaths()
{
    QFETCH(QString, path);
    RecordingMessenger messages;
    Tfcontardc w;
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    if (path == QLatin1String("esc")) {
        w.Tusua->setFocus();
        QTest::keyClick(w.Tusua, Qt::Key_Escape);
    }
    else if (path == QLatin1String("cancel"))
        QTest::mouseClick(w.SpeedButton2, Qt::LeftButton);
    else
        w.close();
    QVERIFY(w.closed());
    QVERIFY(!w.isVisible());
    QVERIFY(!w.posting().receipts().dataSet()->active());
    QVERIFY(!w.posting().pointsOfSale().active());
    QVERIFY(messages.errors.empty());
}

void TestMainWindow::errorInHandlerLeavesWindowWorking()
{
    RecordingMessenger messages;
    Tfcontardc w;
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // The execute button is disabled, but F2 runs the posting run all the same;
    // the stored database cannot be opened here.
    QTest::keyClick(w.Servidor, Qt::Key_F2);
    QCOMPARE(messages.errors.size(), std::size_t(1));
    QVERIFY(!messages.errors[0].empty());
    QVERIFY(w.isVisible());
    QVERIFY(!w.posting().receipts().dataSet()->active());
    // The window still answers: a second run fails the same way, Esc closes.
    QTest::keyClick(w.Servidor, Qt::Key_F2);
    QCOMPARE(messages.errors.size(), std::size_t(2));
    QTest::keyClick(w.Servidor, Qt::Key_Escape);
    QVERIFY(w.closed());
}

void TestMainWindow::companyExitOnlyForControlsOfTheWindow()
{
    RecordingMessenger messages;
    Tfcontardc w;
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.Servidor->setServerText(m_dir.filePath(QStringLiteral("nowhere")));
    w.Tusua->setText(QStringLiteral("SYSDBA"));
    w.TClave->setText(QStringLiteral("secreto"));
    w.Cia->setText(QStringLiteral("01"));
    w.Cia->setFocus();

    // Another top-level window taking the focus is not leaving the company box.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(messages.errors.empty());
    QVERIFY(w.Panel5->isHidden());

    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.Cia));
    QTest::keyClick(w.Cia, Qt::Key_Tab);
    // The connection step ran: its caption is up, and its failure was shown.
    QVERIFY(w.Panel5->isVisible());
    QCOMPARE(w.Panel5->caption(), QStringLiteral("Conectando a la base de datos 01 ..."));
    QCOMPARE(messages.errors.size(), std::size_t(1));
    QVERIFY(messages.errors[0].find("secreto") == std::string::npos);
    QVERIFY(!w.EFecIni->isEnabled());
    QVERIFY(!w.SpeedButton3->isEnabled());
}

void TestMainWindow::activationRunsOnce()
{
    RecordingMessenger messages;
    // Five arguments that cannot connect: the unattended run fails once and is not tried again.
    Tfcontardc w({m_dir.filePath(QStringLiteral("nowhere")).toStdString(), "SYSDBA", "clave", "01", "S"});
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTRY_COMPARE_WITH_TIMEOUT(messages.errors.size(), std::size_t(1), 60000);
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(messages.errors.size(), std::size_t(1));
    QVERIFY(w.isVisible());
}

void TestMainWindow::centredOnDesktop()
{
    RecordingMessenger messages;
    Tfcontardc w;
    w.centreOnDesktop();
    QRect desktop;
    for (QScreen* screen : QGuiApplication::screens())
        desktop = desktop.united(screen->geometry());
    QCOMPARE(w.pos(), QPoint(std::max(0, (desktop.width() - 374) / 2), std::max(0, (desktop.height() - 410) / 2)));
}

void TestMainWindow::serverListFromRegistry_data()
{
    QTest::addColumn<QByteArray>("value");     // the "Directorio" line; "" for none
    QTest::addColumn<QByteArray>("file");      // SERVIDORES.cfg, absent when null
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("error");
    const QByteArray dir = "\"%DIR%\"";
    QTest::newRow("two servers, first selected") << dir << QByteArray("srv1\r\nsrv2\r\n") << QStringList{"srv1", "srv2"} << "";
    QTest::newRow("last line without end dropped") << dir << QByteArray("srv1\r\nsrv2") << QStringList{"srv1"} << "";
    QTest::newRow("no file") << dir << QByteArray() << QStringList{} << "";
    QTest::newRow("line too long") << dir << QByteArray("srv1\r\n" + QByteArray(300, 'x') + "\r\n") << QStringList{}
                                   << "Range check error.";
    QTest::newRow("value of the wrong type") << QByteArray("dword:00000001") << QByteArray("srv1\r\n") << QStringList{}
                                             << "Invalid data type for 'Directorio'";  // a quote takes no full stop
    QTest::newRow("no value") << QByteArray() << QByteArray("srv1\r\n") << QStringList{} << "";
    // The ERP's code page, the same one the grid reads its rows in.
    QTest::newRow("Windows-1252 bytes") << dir << QByteArray("\x80 srv\r\nsrv\x96\xF1\r\n")
                                        << QStringList{"\u20AC srv", "srv\u2013\u00F1"} << "";
}

void TestMainWindow::serverListFromRegistry()
{
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, file);
    QFETCH(QStringList, entries);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QByteArray install = dir.filePath("erp").toUtf8();
    QDir().mkpath(QString::fromUtf8(install));
    if (!file.isNull()) {
        QFile list(QString::fromUtf8(install) + "/SERVIDORES.cfg");
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write(file);
    }
    QFile reg(dir.filePath("hklm.reg"));
    QVERIFY(reg.open(QIODevice::WriteOnly));
    reg.write("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Vantel\\LedgaraERP2026]\r\n");
    if (!value.isEmpty())
        reg.write("\"Directorio\"=" + QByteArray(value).replace("%DIR%", install) + "\r\n");
    reg.close();
    qputenv("LEDGARA_HKLM", QFile::encodeName(dir.filePath("hklm.reg")));

    RecordingMessenger messages;
    Tfcontardc w;
    QStringList items;
    for (int i = 0; i < w.Servidor->count(); ++i)
        items << w.Servidor->itemText(i);
    QCOMPARE(items, entries);
    QCOMPARE(w.Servidor->currentIndex(), entries.isEmpty() ? -1 : 0);
    QCOMPARE(w.Servidor->serverText(), entries.value(0));
    QCOMPARE(messages.errors.size(), error.isEmpty() ? std::size_t(0) : std::size_t(1));
    if (!error.isEmpty())
        QCOMPARE(QString::fromStdString(messages.errors[0]), error);
    QVERIFY(messages.informations.empty());
}

// A company database where every receipt can be posted: after one run there
// is nothing left, so a second call of the procedure would say so.
void TestMainWindow::successfulRunPostsOnce_data()
{
    QTest::addColumn<QString>("start");
    QTest::newRow("F2 in the date picker") << "f2";
    QTest::newRow("F2 in the company box") << "f2-in-company";
    QTest::newRow("execute button") << "button";
}

void TestMainWindow::successfulRunPostsOnce()
{
    QFETCH(QString, start);
    // The program's text is single-byte: a folder named in plain ASCII, not
    // after the test's application name.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/contardc-ui-XXXXXX"));
    // The engine's lock folder is FIREBIRD_LOCK as the test process started
    // with it (ctest gives one of the build's own): the engine keeps the folder
    // it found when the process first loaded it, so one set here would not
    // reach it. The isql runs inherit the same.
    const QString password = QStringLiteral("ui-pw");
    const fbtest::Company company = fbtest::makeCompany(dir.filePath("posts-" + start), password);
    QCOMPARE(company.error, QString());
    const QString server = company.server;
    const QString database = company.database;
    const std::string unposted = "select count(*) from RECIBO_CAJA where RECI_FECHA = current_date and "
                                 "COMP_ID is null";
    QVERIFY(fbtest::scalar(database.toStdString(), password.toStdString(), unposted) != "0");

    RecordingMessenger messages;
    Tfcontardc w;
    messages.informations.clear();  // the registry key is absent here
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.Servidor->setServerText(server);
    w.Tusua->setText(QStringLiteral("SYSDBA"));
    w.TClave->setText(password);
    w.Cia->setText(QStringLiteral("01"));
    w.Cia->setFocus();
    QTest::keyClick(w.Cia, Qt::Key_Tab);  // leaving the company box connects
    QVERIFY2(messages.errors.empty(), messages.errors.empty() ? "" : messages.errors[0].c_str());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.EFecIni));
    QVERIFY(w.SpeedButton3->isEnabled());
    if (start == QLatin1String("f2")) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    } else if (start == QLatin1String("f2-in-company")) {
        w.Cia->setFocus();
        QTest::keyClick(w.Cia, Qt::Key_F2);
    } else {
        QTest::mouseClick(w.SpeedButton3, Qt::LeftButton);
    }
    QVERIFY(w.closed());
    QVERIFY(messages.errors.empty());
    // Called twice, the procedure would have found nothing left the second
    // time, and said so.
    QCOMPARE(messages.informations, std::vector<std::string>{});
    QCOMPARE(fbtest::scalar(database.toStdString(), password.toStdString(), unposted), QStringLiteral("0"));
}

// F2 posts the day in the date picker through the ledger the NIIF box names,
// and nothing else: a company with receipts waiting on four days (today,
// yesterday, three days back and the picker's first date), posted through
// the window as a user does it.
void TestMainWindow::postsTheChosenDayAndLedger_data()
{
    QTest::addColumn<int>("daysBack");  // the day picked: today, or this many days before it
    QTest::addColumn<bool>("niif");
    QTest::newRow("today, plain ledger") << 0 << false;
    QTest::newRow("today, IFRS ledger") << 0 << true;
    QTest::newRow("three days back, plain ledger") << 3 << false;
    QTest::newRow("three days back, IFRS ledger") << 3 << true;
}

void TestMainWindow::postsTheChosenDayAndLedger()
{
    QFETCH(int, daysBack);
    QFETCH(bool, niif);
    const QDate today = QDate::currentDate();
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/contardc-ui-XXXXXX"));
    const QString password = QStringLiteral("ui-pw");
    const fbtest::Company company = fbtest::makeCompany(dir.filePath(QStringLiteral("day")), password);
    QCOMPARE(company.error, QString());
    // The demo data has today's, yesterday's and the picker's first date's.
    QCOMPARE(fbtest::addReceipts(company.database, password, today.addDays(-3).toString(Qt::ISODate), 5), QString());
    const QStringList before = receiptsByDay(company.database, password);
    QCOMPARE(before.size(), 4);
    const QString day = today.addDays(-daysBack).toString(Qt::ISODate);
    QStringList expected;
    for (const QString& line : before) {
        QStringList fields = line.split(u' ');
        QCOMPARE(fields.mid(2), (QStringList{"0", "0"}));
        if (fields[0] == day)
            fields[niif ? 3 : 2] = fields[1];
        expected << fields.join(u' ');
    }
    QVERIFY2(expected != before, qPrintable(day + " has no receipts: " + before.join(", ")));

    RecordingMessenger messages;
    Tfcontardc w;
    messages.informations.clear();  // the registry key is absent here
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.Servidor->setServerText(company.server);
    for (const auto& [edit, text] : {std::pair{w.Tusua, QStringLiteral("SYSDBA")}, std::pair{w.TClave, password},
                                     std::pair{w.Cia, QStringLiteral("01")}}) {
        edit->setFocus();
        QTest::keyClicks(edit, text);
    }
    QTest::keyClick(w.Cia, Qt::Key_Tab);  // leaving the company box connects
    QVERIFY2(messages.errors.empty(), messages.errors.empty() ? "" : messages.errors[0].c_str());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.EFecIni));
    QCOMPARE(w.EFecIni->date(), today);
    if (daysBack != 0) {
        // The picker's calendar, opened from its arrow; back a day per key.
        QStyleOptionComboBox arrow;
        arrow.initFrom(w.EFecIni);
        arrow.editable = true;
        arrow.subControls = QStyle::SC_All;
        QTest::mouseClick(w.EFecIni, Qt::LeftButton, {},
                          w.EFecIni->style()
                              ->subControlRect(QStyle::CC_ComboBox, &arrow, QStyle::SC_ComboBoxArrow, w.EFecIni)
                              .center());
        QCalendarWidget* calendar = w.EFecIni->calendarWidget();
        QTRY_VERIFY_WITH_TIMEOUT(calendar && calendar->isVisible(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() && QApplication::focusWidget()->window() == calendar->window(),
                                 10000);
        QWidget* days = QApplication::focusWidget();
        for (int i = 0; i < daysBack; ++i)
            QTest::keyClick(days, Qt::Key_Left);
        QTest::keyClick(days, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!calendar->isVisible(), 10000);
        QCOMPARE(w.EFecIni->date(), today.addDays(-daysBack));
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget*>(w.EFecIni), 10000);
    }
    if (niif) {
        QTest::keyClick(w.EFecIni, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.ckNiif));
        QTest::keyClick(w.ckNiif, Qt::Key_Space);
    }
    QCOMPARE(w.ckNiif->isChecked(), niif);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    QVERIFY(w.closed());
    QVERIFY2(messages.errors.empty(), messages.errors.empty() ? "" : messages.errors[0].c_str());
    QCOMPARE(messages.informations, std::vector<std::string>{});
    QCOMPARE(receiptsByDay(company.database, password), expected);
}

// The connection step and the posting block the window on the database; the
// status panel must be on the screen before they do. The handlers are called
// directly, with no event handled from their start to their end: only a
// paint that the handler forces itself happens meanwhile.
void TestMainWindow::statusPanelPaintedBeforeBlocking_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("caption");
    // The first showing of the panel in the window, and a showing after it was hidden.
    QTest::newRow("connection step") << "connect" << "Conectando a la base de datos 01 ...";
    QTest::newRow("posting after the connection step") << "post" << "Conectando a la base de datos 01 ...";
    // Nothing to connect to: the posting fails once its statement goes out.
    QTest::newRow("posting without a connection step")
        << "post unconnected" << "Contabilizando facturas. espere un momento...";
}

void TestMainWindow::statusPanelPaintedBeforeBlocking()
{
    QFETCH(QString, step);
    QFETCH(QString, caption);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/contardc-ui-XXXXXX"));
    const QString password = QStringLiteral("ui-pw");
    const bool connecting = step == QLatin1String("connect");
    const bool unconnected = step == QLatin1String("post unconnected");
    fbtest::Company company;
    if (!unconnected) {
        company = fbtest::makeCompany(dir.filePath(QStringLiteral("paint")), password);
        QCOMPARE(company.error, QString());
    }
    RecordingMessenger messages;
    Tfcontardc w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    if (!unconnected) {
        w.Servidor->setServerText(company.server);
        w.Tusua->setText(QStringLiteral("SYSDBA"));
        w.TClave->setText(password);
        w.Cia->setText(QStringLiteral("01"));
    }
    if (step == QLatin1String("post")) {
        w.CiaExit(w.Cia);
        QVERIFY(w.posting().connected());
    }
    QVERIFY(w.Panel5->isHidden());

    WindowPaints watch(w);
    std::string error;
    try {
        if (connecting)
            w.CiaExit(w.Cia);
        else
            w.SpeedButton3Click(w.SpeedButton3);
    } catch (const std::exception& e) {
        error = e.what();
    }
    QCOMPARE(error.empty(), !unconnected);
    // The step did its work (the posting closes the window once it is done).
    QVERIFY(connecting ? w.posting().connected() : w.closed() != unconnected);
    const auto beforeTheWork = [&](const WindowPaints::Paint& paint) {
        return connecting ? !paint.connected : !paint.receiptsOpen;
    };
    // The window was repainted with the panel up, before the work began.
    QVERIFY2(std::any_of(watch.paints.begin(), watch.paints.end(),
                         [&](const WindowPaints::Paint& paint) { return paint.panelShown && beforeTheWork(paint); }),
             "the window was not repainted with the status panel up before the database work");
    // And that repaint drew the panel, with its caption.
    const auto panel = std::find_if(watch.paints.begin(), watch.paints.end(), [&](const WindowPaints::Paint& paint) {
        return paint.widget == w.Panel5 && beforeTheWork(paint);
    });
    QVERIFY2(panel != watch.paints.end(), "the status panel was not painted before the database work");
    if (panel != watch.paints.end())
        QCOMPARE(panel->caption, caption);
}

// The password box keeps what is typed into it from assistive technology: no
// text event of it gets through, nothing told or read holds the password,
// while the box is named and announced as a password box. The user box,
// typed into the same ways, tells what was typed: the listener hears.
void TestMainWindow::passwordKeptFromAssistiveTechnology_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("told");  // whether what is typed reaches assistive technology
    QTest::addColumn<QString>("how");
    for (const auto& [box, name, told] : {std::tuple{"Tusua", "Usuario", true}, std::tuple{"TClave", "Clave", false}})
        for (const char* how : {"keys", "keys then Backspace", "program", "accessible text"})
            QTest::addRow("%s, %s", box, how) << box << name << told << how;
}

void TestMainWindow::passwordKeptFromAssistiveTechnology()
{
    QFETCH(QString, box);
    QFETCH(QString, name);
    QFETCH(bool, told);
    QFETCH(QString, how);
    if (!AssistiveTechnologyListening::possible())
        QSKIP("accessibility is switched on here only on the offscreen platform");
    RecordingMessenger messages;
    Tfcontardc w;
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto* edit = w.findChild<QLineEdit*>(box);
    QVERIFY(edit);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(edit);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QCOMPARE(bool(accessible->state().passwordEdit), !told);
    QStringList labels;
    for (const auto& [label, relation] : accessible->relations(QAccessible::Label))
        labels << label->text(QAccessible::Name);
    QVERIFY2(labels.contains(name + QStringLiteral(" : ")), qPrintable(labels.join(u'|')));

    const QString typed = QStringLiteral("no-es-la-clave");
    AssistiveTechnologyListening listening;
    QVERIFY2(QAccessible::isActive(), "accessibility could not be switched on");
    edit->setFocus();
    if (how == QLatin1String("keys") || how == QLatin1String("keys then Backspace"))
        QTest::keyClicks(edit, typed);
    if (how == QLatin1String("keys then Backspace"))
        for (qsizetype i = 0; i < typed.size(); ++i)
            QTest::keyClick(edit, Qt::Key_Backspace);
    else if (how == QLatin1String("program"))
        edit->setText(typed);
    else if (how == QLatin1String("accessible text"))
        accessible->editableTextInterface()->insertText(0, typed);
    QCOMPARE(edit->text(), how == QLatin1String("keys then Backspace") ? QString() : typed);
    // Something the listener must hear in every case.
    w.Cia->setFocus();
    QTest::keyClicks(w.Cia, QStringLiteral("01"));

    const std::vector<HeardEvent> heard = g_heard;
    const auto heardText = [&](QObject* object) {
        QString carried;
        for (const HeardEvent& event : heard)
            if (event.object == object && isTextEvent(event.type))
                carried += event.carried;
        return carried;
    };
    QCOMPARE(heardText(w.Cia), QStringLiteral("01"));
    if (told) {
        QVERIFY2(heardText(edit).contains(typed), qPrintable(heardText(edit)));
        return;
    }
    for (const HeardEvent& event : heard) {
        QVERIFY2(!(event.object == edit && isTextEvent(event.type)),
                 qPrintable(QStringLiteral("the password box's text event %1 carrying \"%2\"")
                                .arg(int(event.type))
                                .arg(event.carried)));
        QVERIFY2(!event.carried.contains(typed) && !event.read.contains(typed),
                 qPrintable(QStringLiteral("an event of %1 with the password").arg(event.object->objectName())));
    }
    QAccessibleTextInterface* text = accessible->textInterface();
    QVERIFY(text);
    QCOMPARE(text->text(0, text->characterCount()), QString());
    const QStringList read = everythingRead(QAccessible::queryAccessibleInterface(&w));
    QVERIFY2(read.filter(typed).isEmpty(), qPrintable(read.filter(typed).join(u'|')));
}

int main(int argc, char** argv)
{
    // The program's own application object: errors escaping a handler are shown by it.
    ContardcApplication app(argc, argv);
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_main_window.moc"
