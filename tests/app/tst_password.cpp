// The password of a "-" argument: its line read from standard input or from
// the systemd credential with the line end taken off, and the prompt at a
// terminal, whose echo is off while it waits and back as it was afterwards.

#include "app/password.h"

#include "app/messages.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

Q_DECLARE_METATYPE(PasswordFound)

namespace {

// A stream over the bytes, as standard input redirected from a file is.
std::FILE* streamOf(const QByteArray& bytes)
{
    std::FILE* file = std::tmpfile();
    if (file) {
        std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), file);
        std::rewind(file);
    }
    return file;
}

QByteArray restOf(std::FILE* file)
{
    QByteArray rest;
    for (int c; (c = std::fgetc(file)) != EOF;)
        rest += static_cast<char>(c);
    return rest;
}

bool sameSettings(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

} // namespace

class TestPassword : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void lineEnds_data();
    void lineEnds();
    void promptAtATerminal_data();
    void promptAtATerminal();
};

void TestPassword::initTestCase()
{
    qunsetenv("ISC_PASSWORD");
    qunsetenv("CREDENTIALS_DIRECTORY");
}

void TestPassword::cleanup() { qunsetenv("CREDENTIALS_DIRECTORY"); }

// The line is the password without its end: LF, or CR LF as a file written on
// Windows ends it. Only the CR just before the line end goes; one inside the
// password, or a second one, is the password's own.
void TestPassword::lineEnds_data()
{
    QTest::addColumn<bool>("credential");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<PasswordFound>("found");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("left");  // what standard input still holds afterwards
    struct Case {
        const char* name;
        QByteArray bytes;
        PasswordFound found;
        QByteArray password;
        QByteArray left;
    };
    const Case cases[] = {
        {"LF", "Kw7 s3cret\n", PasswordFound::Read, "Kw7 s3cret", ""},
        {"CR LF", "Kw7 s3cret\r\n", PasswordFound::Read, "Kw7 s3cret", ""},
        {"no line end", "Kw7 s3cret", PasswordFound::Read, "Kw7 s3cret", ""},
        {"CR inside", "Kw7\rs3cret\r\n", PasswordFound::Read, "Kw7\rs3cret", ""},
        {"two CRs", "Kw7 s3cret\r\r\n", PasswordFound::Read, "Kw7 s3cret\r", ""},
        {"CR LF, then more lines", "Kw7 s3cret\r\nnext\r\n", PasswordFound::Read, "Kw7 s3cret", "next\r\n"},
        {"CR LF alone", "\r\n", PasswordFound::EmptyLine, "", ""},
        {"nothing", "", PasswordFound::NoLine, "", ""},
    };
    for (const bool credential : {false, true})
        for (const Case& c : cases)
            QTest::addRow("%s, %s", credential ? "credential" : "standard input", c.name)
                << credential << c.bytes << c.found << c.password << c.left;
}

void TestPassword::lineEnds()
{
    QFETCH(bool, credential);
    QFETCH(QByteArray, bytes);
    QFETCH(PasswordFound, found);
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, left);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray otherLine = "from standard input\n";
    if (credential) {
        QFile file(dir.filePath("password"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();
        qputenv("CREDENTIALS_DIRECTORY", QFile::encodeName(dir.path()));
    }
    std::FILE* in = streamOf(credential ? otherLine : bytes);
    std::FILE* prompt = std::tmpfile();
    QVERIFY(in && prompt);
    const PasswordSource source = passwordFromOutside(in, prompt);
    const QByteArray rest = restOf(in);
    std::rewind(prompt);
    const QByteArray prompted = restOf(prompt);
    std::fclose(in);
    std::fclose(prompt);
    QCOMPARE(source.found, found);
    QCOMPARE(QByteArray::fromStdString(source.password), password);
    // A credential leaves standard input unread; a line from it takes no byte
    // after its end. Neither prompts where there is no terminal.
    QCOMPARE(rest, credential ? otherLine : left);
    QCOMPARE(prompted, QByteArray());
}

// The prompt at a terminal (a pseudo-terminal here, given as standard
// input): the echo is off while it waits, so that the password does not
// show, and the terminal's settings are back as they were on every way out.
void TestPassword::promptAtATerminal_data()
{
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<PasswordFound>("found");
    QTest::addColumn<QByteArray>("password");
    QTest::newRow("a password") << QByteArray("Kw7 typed\n") << PasswordFound::Read << QByteArray("Kw7 typed");
    QTest::newRow("Enter alone") << QByteArray("\n") << PasswordFound::EmptyLine << QByteArray();
    QTest::newRow("Ctrl-D") << QByteArray("\x04") << PasswordFound::NoLine << QByteArray();
}

void TestPassword::promptAtATerminal()
{
    QFETCH(QByteArray, typed);
    QFETCH(PasswordFound, found);
    QFETCH(QByteArray, password);
    int master = -1;
    int terminal = -1;
    QVERIFY(::openpty(&master, &terminal, nullptr, nullptr, nullptr) == 0);
    termios before{};
    QCOMPARE(::tcgetattr(terminal, &before), 0);
    QVERIFY(before.c_lflag & ECHO);
    std::FILE* in = ::fdopen(::dup(terminal), "r");
    std::FILE* prompt = std::tmpfile();
    QVERIFY(in && prompt);

    PasswordSource source;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        source = passwordFromOutside(in, prompt);
        done.store(true);
    });
    // Typed only once the echo is off: the prompt flushes what came before.
    const auto quiet = [&] {
        termios now{};
        return ::tcgetattr(terminal, &now) == 0 && !(now.c_lflag & ECHO);
    };
    QDeadlineTimer deadline(10000);
    while (!quiet() && !done.load() && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool echoWasOff = quiet();
    const bool typedWhole = echoWasOff && ::write(master, typed.constData(), static_cast<std::size_t>(typed.size())) ==
                                              static_cast<ssize_t>(typed.size());
    deadline.setRemainingTime(10000);
    while (!done.load() && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool returned = done.load();
    if (!returned)
        ::close(master);  // the hang-up ends the read
    reader.join();
    termios after{};
    QCOMPARE(::tcgetattr(terminal, &after), 0);
    std::rewind(prompt);
    const QByteArray prompted = restOf(prompt);
    std::fclose(in);
    std::fclose(prompt);
    if (returned)
        ::close(master);
    ::close(terminal);

    QVERIFY2(echoWasOff, "the echo was not turned off while the prompt waited");
    QVERIFY(typedWhole);
    QVERIFY2(returned, "the prompt did not return after the line was typed");
    QCOMPARE(source.found, found);
    QCOMPARE(QByteArray::fromStdString(source.password), password);
    QVERIFY2(after.c_lflag & ECHO, "the echo is still off after the prompt");
    QVERIFY2(sameSettings(before, after), "the terminal's settings are not back as they were");
    QCOMPARE(prompted, QByteArray(msg::kPasswordPrompt.data(), qsizetype(msg::kPasswordPrompt.size())) + "\n");
}

QTEST_GUILESS_MAIN(TestPassword)
#include "tst_password.moc"
