// What an operator adds after the five arguments, checked before anything
// connects: each option's value, the catch-up range against today, and the
// two requests that stand alone.
#include "app/exit_codes.h"
#include "app/run_options.h"

#include <QtTest>

namespace {

// A fixed "today" handed to the parser, so every range check is independent of the clock: "--from"
// alone ends on 2026-03-01, 2026-03-02 counts as the future, and 2025-03-01 to 2026-03-01 is
// exactly 366 days counted inclusively.
constexpr CivilDate kToday{2026, 3, 1};

// Puts the options after five positional words (server, user, password, company, S|N), since the
// parser only reads options that follow those five; each QString goes in as UTF-8 through
// toStdString.
std::vector<std::string> withFive(const QStringList& options)
{
    std::vector<std::string> arguments{"srv", "SYSDBA", "pw", "01", "N"};
    for (const QString& option : options)
        arguments.push_back(option.toStdString());
    return arguments;
}

// Zero-pads every field, so year 1 prints as "0001-01-01" and the text matches the rows' strings
// character for character.
QString iso(const CivilDate& date)
{
    return QString::asprintf("%04d-%02d-%02d", date.year, date.month, date.day);
}

} // namespace

// QtTest runs each private slot as a test, and a slot ending in _data supplies the rows that its
// namesake fetches, one run per row.
class TestRunOptions : public QObject {
    Q_OBJECT
private slots:
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void days_data();
    void days();
    void standAlone_data();
    void standAlone();
    void help();
    void documentedExitCodes_data();
    void documentedExitCodes();
};

void TestRunOptions::accepted_data()
{
    // An empty string or 0 in the expected columns means the option is absent; "ignored" is the
    // text of the warning's word list.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("log");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QByteArray>("ignored");
    // No options at all: nothing set and nothing ignored.
    QTest::newRow("none") << QStringList{} << "" << 0 << "" << "" << QByteArray();
    // Each ignored word is quoted and the words are joined by ", " in the order they came.
    QTest::newRow("words without -- stay ignored")
        << QStringList{"extra", "-x", "7"} << "" << 0 << "" << "" << QByteArray("\"extra\", \"-x\", \"7\"");
    QTest::newRow("an option it does not know is ignored")
        << QStringList{"--verbose"} << "" << 0 << "" << "" << QByteArray("\"--verbose\"");
    // "--help" only counts on its own as the whole argument list; after the five it is just
    // another unknown word.
    QTest::newRow("help after the five is ignored")
        << QStringList{"--help"} << "" << 0 << "" << "" << QByteArray("\"--help\"");
    // The word as the program's text: what a UTF-8 terminal typed, in Windows-1252.
    QTest::newRow("a misspelt option and its value, beside a known one")
        << QStringList{QStringLiteral("--fr\u00F6m"), "2026-02-01", "--timeout", "60"} << "" << 60 << "" << ""
        << QByteArray("\"--fr\xF6m\", \"2026-02-01\"");
    // "-" is kept as the log value itself; the parser does not turn it into an absent value.
    QTest::newRow("log off") << QStringList{"--log", "-"} << "-" << 0 << "" << "" << QByteArray();
    QTest::newRow("log file and timeout") << QStringList{"--log", "/var/log/c.log", "--timeout", "600"}
                                          << "/var/log/c.log" << 600 << "" << "" << QByteArray();
    // With only --from, the range ends on kToday.
    QTest::newRow("from alone ends today") << QStringList{"--from", "2026-02-27"} << "" << 0 << "2026-02-27"
                                           << "2026-03-01" << QByteArray();
    QTest::newRow("today alone") << QStringList{"--from", "2026-03-01"} << "" << 0 << "2026-03-01" << "2026-03-01"
                                 << QByteArray();
    // The order of --to and --from among the options does not matter.
    QTest::newRow("from and to") << QStringList{"--to", "2026-01-31", "--from", "2026-01-01"} << "" << 0
                                 << "2026-01-01" << "2026-01-31" << QByteArray();
    // 2025-03-01 through 2026-02-28 is 365 days, and 2026-03-01 makes 366, the largest range
    // accepted.
    QTest::newRow("366 days") << QStringList{"--from", "2025-03-01"} << "" << 0 << "2025-03-01" << "2026-03-01"
                              << QByteArray();
    // The calendar's edges: leap days by the 4, 100 and 400 rules, the last
    // day of a month, the first and last day of the years it takes.
    for (const char* day : {"2024-02-29", "2000-02-29", "2025-04-30", "2025-12-31", "0001-01-01"})
        QTest::newRow(day) << QStringList{"--from", day, "--to", day} << "" << 0 << day << day << QByteArray();
}

void TestRunOptions::accepted()
{
    QFETCH(QStringList, options);
    QFETCH(QString, log);
    QFETCH(int, timeout);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QByteArray, ignored);
    // Parses against kToday, so the same rows pass on any day the test runs.
    const ParsedRunOptions parsed = parseRunOptions(withFive(options), kToday);
    // An accepted row must give no error at all before its values are checked.
    QCOMPARE(QString::fromStdString(parsed.error), QString());
    QCOMPARE(QByteArray::fromStdString(ignoredWordsText(parsed.ignored)), ignored);
    QCOMPARE(QString::fromStdString(parsed.options.logFile.value_or("")), log);
    QCOMPARE(parsed.options.timeoutSeconds.value_or(0), timeout);
    QCOMPARE(parsed.options.from ? iso(*parsed.options.from) : QString(), from);
    QCOMPARE(parsed.options.to ? iso(*parsed.options.to) : QString(), to);
}

// Every refusal is a single line that starts with "contardc: " and ends with "; nothing was
// posted".
void TestRunOptions::refused_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("error");
    // --timeout as the last word has nothing after it to take as its value.
    QTest::newRow("value missing") << QStringList{"--timeout"} << "contardc: --timeout needs a value; nothing was posted";
    // Zero is below the lowest allowed value of 1 second.
    QTest::newRow("timeout zero") << QStringList{"--timeout", "0"}
                                  << "contardc: --timeout takes a whole number of seconds from 1 up, not \"0\"; "
                                     "nothing was posted";
    // Only digits are taken, so a unit suffix makes the value invalid.
    QTest::newRow("timeout with unit") << QStringList{"--timeout", "30s"}
                                       << "contardc: --timeout takes a whole number of seconds from 1 up, not "
                                          "\"30s\"; nothing was posted";
    // 2025 is not divisible by 4, so it has no February 29.
    QTest::newRow("day the calendar lacks") << QStringList{"--from", "2025-02-29"}
                                            << "contardc: --from takes a date as YYYY-MM-DD, not \"2025-02-29\"; "
                                               "nothing was posted";
    // Each is refused for its own reason: 1900 is divisible by 100 but not 400, April has 30 days,
    // months 13 and 00 and days 00 and 32 are out of range, year 0000 comes before year 0001,
    // "2025-1-010" is ten characters with the wrong field widths, and "+025" carries a sign.
    for (const char* day : {"1900-02-29", "2025-04-31", "2025-13-01", "2025-00-10", "2025-01-00", "2025-01-32",
                            "0000-12-31", "2025-1-010", "+025-01-01"})
        QTest::newRow(day) << QStringList{"--from", day}
                           << QString("contardc: --from takes a date as YYYY-MM-DD, not \"%1\"; nothing was posted")
                                  .arg(day);
    // Slashes in place of hyphens are refused as well.
    QTest::newRow("date in another form") << QStringList{"--from", "2026/02/01"}
                                          << "contardc: --from takes a date as YYYY-MM-DD, not \"2026/02/01\"; "
                                             "nothing was posted";
    // The date echoed back in the error keeps the non-ASCII letter, which refused() compares as a
    // single Latin-1 byte.
    QTest::newRow("a date with a letter beyond ASCII")
        << QStringList{"--to", QStringLiteral("2026-0\u00F1-01")}
        << QStringLiteral("contardc: --to takes a date as YYYY-MM-DD, not \"2026-0\u00F1-01\"; nothing was posted");
    // --to alone is refused even though its date is valid.
    QTest::newRow("to without from") << QStringList{"--to", "2026-02-01"}
                                     << "contardc: --to goes with --from; nothing was posted";
    // The future check applies to the start date...
    QTest::newRow("start tomorrow") << QStringList{"--from", "2026-03-02"}
                                    << "contardc: 2026-03-02 is in the future; nothing was posted";
    // ...and to the end date, each measured against kToday.
    QTest::newRow("end tomorrow") << QStringList{"--from", "2026-02-01", "--to", "2026-03-02"}
                                  << "contardc: 2026-03-02 is in the future; nothing was posted";
    // A start after the end is named with both dates in the order they were given.
    QTest::newRow("start after the end") << QStringList{"--from", "2026-02-10", "--to", "2026-02-09"}
                                         << "contardc: 2026-02-10 comes after 2026-02-09; nothing was posted";
    // 2025-02-28 to 2026-03-01 inclusive is 367 days, one more than the limit.
    QTest::newRow("367 days") << QStringList{"--from", "2025-02-28"}
                              << "contardc: 2025-02-28 to 2026-03-01 is more than 366 days; post a longer gap in "
                                 "parts; nothing was posted";
}

void TestRunOptions::refused()
{
    QFETCH(QStringList, options);
    QFETCH(QString, error);
    // The program's text, Windows-1252.
    QCOMPARE(QByteArray::fromStdString(parseRunOptions(withFive(options), kToday).error), error.toLatin1());
}

void TestRunOptions::days_data()
{
    // Both ends are inclusive, and the days come oldest first.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("days");
    QTest::newRow("one day") << "2026-03-01" << "2026-03-01" << QStringList{"2026-03-01"};
    // 2024 is divisible by 4, so February 29 appears.
    QTest::newRow("over a leap February") << "2024-02-28" << "2024-03-01"
                                          << QStringList{"2024-02-28", "2024-02-29", "2024-03-01"};
    QTest::newRow("over a common February") << "2026-02-27" << "2026-03-01"
                                            << QStringList{"2026-02-27", "2026-02-28", "2026-03-01"};
    QTest::newRow("over the new year") << "2025-12-31" << "2026-01-01" << QStringList{"2025-12-31", "2026-01-01"};
    // 2100 is divisible by 100 but not 400, so February 28 is followed directly by March 1.
    QTest::newRow("over 2100, no leap day") << "2100-02-28" << "2100-03-01" << QStringList{"2100-02-28", "2100-03-01"};
}

void TestRunOptions::days()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, days);
    // Reads the fields at fixed positions (0-3, 5-6, 8-9), which only works for the exact
    // YYYY-MM-DD text that the rows use.
    const auto date = [](const QString& text) {
        return CivilDate{text.left(4).toInt(), text.mid(5, 2).toInt(), text.right(2).toInt()};
    };
    QStringList got;
    // daysFromTo returns the days as a sequence, so comparing the whole list checks the order and
    // the count as well as the values.
    for (const CivilDate& day : daysFromTo(date(from), date(to)))
        got << iso(day);
    QCOMPARE(got, days);
}

void TestRunOptions::standAlone_data()
{
    // Here the list is the whole command line, with no five words in front, unlike withFive.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("request");
    QTest::newRow("help") << QStringList{"--help"} << int(StandAlone::Help);
    QTest::newRow("version") << QStringList{"--version"} << int(StandAlone::Version);
    QTest::newRow("no arguments") << QStringList{} << int(StandAlone::None);
    // A second word after --help makes it no longer a request that stands alone.
    QTest::newRow("help with more") << QStringList{"--help", "x"} << int(StandAlone::None);
    // "-h" is not taken as help; a single word like this gives None.
    QTest::newRow("a server named -h") << QStringList{"-h"} << int(StandAlone::None);
}

void TestRunOptions::standAlone()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, request);
    std::vector<std::string> words;
    for (const QString& a : arguments)
        words.push_back(a.toStdString());
    // Compared as ints so that a mismatch shows the two numbers.
    QCOMPARE(int(standAloneRequest(words)), request);
}

// The help an operator reads, word for word: the usage, the five arguments,
// every option that may follow them, the variables the program reads, what
// the exit codes mean, each line within 79 columns.
void TestRunOptions::help()
{
    // The expected text exactly as printed; any change in wording or line breaks in helpText must
    // be made here too.
    const QString expected = QStringLiteral(
        "Usage: contardc [SERVER USER PASSWORD COMPANY S|N [OPTIONS]]\n"
        "\n"
        "Without arguments, opens the window that posts the unposted cash receipts of\n"
        "one date. With five, posts today's receipts of the company unattended: in the\n"
        "window when there is a display, else writing to the console.\n"
        "\n"
        "  SERVER    the folder or host:folder holding datos/COMPANY/ledgara.fdb\n"
        "  USER      the database user\n"
        "  PASSWORD  its password; \"-\" keeps it off the command line: taken from\n"
        "            the systemd credential \"password\" when the service has one,\n"
        "            else from ISC_PASSWORD when set, else from the first line of\n"
        "            standard input (at most 4096 bytes); so a password that is\n"
        "            exactly \"-\" cannot be given on the command line\n"
        "  COMPANY   the company code (a folder under datos)\n"
        "  S|N       S posts through the IFRS (NIIF) procedure, anything else the\n"
        "            plain one\n"
        "\n"
        "An empty argument (\"\") is dropped and the words after it move up one place,\n"
        "an option among them included.\n"
        "\n"
        "Options (after the five arguments; any other word there is ignored, with a\n"
        "warning on standard error):\n"
        "  --metrics FILE      write the run's figures to FILE for monitoring, in the\n"
        "                      Prometheus text format (a file for each company and\n"
        "                      ledger), replacing it whole\n"
        "  --log FILE          append one line for the run to FILE, a regular file\n"
        "                      (\"-\": no log); without it no file is written\n"
        "  --event-log         on Windows, an entry for the run in the Application event\n"
        "                      log, source contardc; elsewhere nothing is written\n"
        "  --timeout SECONDS   end the run at that deadline, counted from its start, as\n"
        "                      a stop request does: nothing committed, exit code 75\n"
        "  --from YYYY-MM-DD   post each day from that date to --to, oldest first,\n"
        "  --to YYYY-MM-DD     each on its own (default: today; at most 366 days);\n"
        "                      always without the window\n"
        "  --dry-run           post as usual and show the rows, then roll the postings\n"
        "                      back: nothing is posted. What the database does outside\n"
        "                      the transaction stays done (a sequence's next value, an\n"
        "                      autonomous transaction, an external table); always\n"
        "                      without the window\n"
        "  --help, --version   alone: print this or the version and exit\n"
        "\n"
        "Environment: CREDENTIALS_DIRECTORY and ISC_PASSWORD (with PASSWORD \"-\"),\n"
        "LEDGARA_FBCLIENT (the Firebird client library), LEDGARA_HKLM (off Windows:\n"
        "the registry export to read), CONTARDC_NO_WINDOW=1 (on Windows: never show\n"
        "the window; elsewhere QT_QPA_PLATFORM=offscreen does that).\n"
        "\n"
        "Exit codes without a window (what happened; what a scheduler should do):\n"
        "   0  posted, or nothing to post (also when the report could not be written:\n"
        "      one line says so); nothing.\n"
        "   2  usage: an option, a date or a company code it cannot take; nothing\n"
        "      connected; not retry.\n"
        "  75  temporary: the server could not be reached or dropped the connection, a\n"
        "      lock or the deadline ended the run, a stop request; retry later.\n"
        "  77  the server refused the user name or password; not retry.\n"
        "  78  configuration: installation folder, server list, client library, password\n"
        "      source, or a company database missing or not this ERP's; not retry.\n"
        "   1  any other failure (the posting procedure's own error, ...); alert.\n");
    // Converted from std::string as UTF-8; every character of the expected text is ASCII, so no
    // byte is changed.
    const QString text = QString::fromStdString(helpText());
    // Comparing lists of lines lets QCOMPARE point at the first line that differs instead of two
    // long blocks of text.
    QCOMPARE(text.split('\n'), expected.split('\n'));
    // Checked on the actual output, so an over-long line fails even if the expected text were
    // changed to match it.
    for (const QString& line : text.split('\n'))
        QVERIFY2(line.size() <= 79, qPrintable(line));
}

// The README, the manual page and LEEME each list the exit codes that the
// program's table gives, in its order, and no other: a code added, dropped or
// renumbered in the code and not in a document fails here.
void TestRunOptions::documentedExitCodes_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("row");  // a line of the document's table; its first group is the code
    // A Markdown table row such as "| 75 | ...", with the code as its first cell.
    QTest::newRow("README") << "README.md" << R"(^\| (\d+) \| )";
    // A roff line holding just ".B 75".
    QTest::newRow("manual page") << "packaging/debian/contardc.1" << R"(^\.B (\d+)$)";
    // An indented code followed by its hexadecimal form in parentheses.
    QTest::newRow("LEEME") << "packaging/windows/LEEME.txt" << R"(^  (\d+) +\(0x[0-9A-F]+\) )";
}

void TestRunOptions::documentedExitCodes()
{
    QFETCH(QString, file);
    QFETCH(QString, row);
    // The source tree comes from CONTARDC_SOURCE_DIR when it is set, else from the path built in
    // at compile time, so the documents can be found from any build directory.
    QFile document(qEnvironmentVariable("CONTARDC_SOURCE_DIR", QStringLiteral(CONTARDC_SOURCE_DIR_FALLBACK)) + '/' +
                   file);
    QVERIFY2(document.open(QIODevice::ReadOnly), qPrintable(document.fileName()));
    QList<int> expected;
    // The expected order is the order of kExitCodes, not ascending, so the 1 that follows 78 in
    // the help must come last in every document too.
    for (const ExitCodeMeaning& meaning : kExitCodes)
        expected << meaning.code;
    QList<int> listed;
    // MultilineOption makes ^ and $ match at each line, which every pattern needs in order to
    // anchor a row.
    const QRegularExpression pattern(row, QRegularExpression::MultilineOption);
    // globalMatch yields every row in document order; a line matching none of the patterns is
    // skipped.
    for (const QRegularExpressionMatch& match : pattern.globalMatch(QString::fromUtf8(document.readAll())))
        listed << match.captured(1).toInt();
    // Order and count both count: a code listed twice, missing, or moved fails this comparison.
    QCOMPARE(listed, expected);
}

// No application object is created; these tests only call plain functions and read files.
QTEST_APPLESS_MAIN(TestRunOptions)
#include "tst_run_options.moc"
