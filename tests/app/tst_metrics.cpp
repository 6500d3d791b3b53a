// The run's figures for monitoring: the file's text as the Prometheus text
// format has it, the last success carried over from the earlier file, the
// file replaced whole, the file a stop or the deadline writes, and the file
// a run that failed writes after one that succeeded.

#include "app/exit_codes.h"
#include "app/metrics.h"
#include "app/unattended.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// The file's inode: a file replaced whole is another inode.
ino_t inodeOf(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// All that is on the open descriptor, from its start.
QByteArray readFrom(int fd)
{
    QByteArray text;
    char chunk[4096];
    for (ssize_t n; (n = ::pread(fd, chunk, sizeof chunk, text.size())) > 0;)
        text.append(chunk, n);
    return text;
}

const QByteArray kHeads =
    "# HELP contardc_last_run_timestamp_seconds When the last run ended, in seconds since 1970.\n"
    "# TYPE contardc_last_run_timestamp_seconds gauge\n";

} // namespace

class TestMetrics : public QObject {
    Q_OBJECT
private slots:
    void text();
    void lastSuccess_data();
    void lastSuccess();
    void replacedWhole();
    void folderMissing();
    void writtenAtTheEnd();
    void runThatFailed_data();
    void runThatFailed();
};

void TestMetrics::text()
{
    MetricsRecord record;
    record.company = "0\"1\xC3\xB1";  // a quote and an "ñ" the command line gave in UTF-8
    record.niif = true;
    record.endedAt = 1796952667;
    record.seconds = 12.34;
    record.exitCode = 0;
    record.receipts = {{"CONTABILIZADO", 3}, {"SIN CUENTA NIIF", 1}};
    const QByteArray labels = "company=\"0\\\"1\xC3\xB1\",ledger=\"niif\"";
    QCOMPARE(QByteArray::fromStdString(metricsText(record, 1796952667)),
             kHeads + "contardc_last_run_timestamp_seconds{" + labels + "} 1796952667\n"
             "# HELP contardc_last_success_timestamp_seconds When a run last ended with exit code 0, in seconds "
             "since 1970; 0: never.\n"
             "# TYPE contardc_last_success_timestamp_seconds gauge\n"
             "contardc_last_success_timestamp_seconds{" + labels + "} 1796952667\n"
             "# HELP contardc_run_duration_seconds How long the last run took.\n"
             "# TYPE contardc_run_duration_seconds gauge\n"
             "contardc_run_duration_seconds{" + labels + "} 12.3\n"
             "# HELP contardc_exit_code The last run's exit code: 0 posted; 75 try again later; 2, 77, 78 mend the "
             "job; 1 alert.\n"
             "# TYPE contardc_exit_code gauge\n"
             "contardc_exit_code{" + labels + "} 0\n"
             "# HELP contardc_dry_run 1 when the last run was a dry run, which posts nothing.\n"
             "# TYPE contardc_dry_run gauge\n"
             "contardc_dry_run{" + labels + "} 0\n"
             "# HELP contardc_receipts The receipts the last run's posting came back with, by ESTADO.\n"
             "# TYPE contardc_receipts gauge\n"
             "contardc_receipts{" + labels + ",estado=\"CONTABILIZADO\"} 3\n"
             "contardc_receipts{" + labels + ",estado=\"SIN CUENTA NIIF\"} 1\n");
}

// The earlier file's last success, for the same company and ledger only.
void TestMetrics::lastSuccess_data()
{
    QTest::addColumn<QByteArray>("earlier");
    QTest::addColumn<QString>("company");
    QTest::addColumn<bool>("niif");
    QTest::addColumn<qlonglong>("found");  // -1: none
    MetricsRecord record;
    record.company = "01";
    record.endedAt = 1796900000;
    const QByteArray plain01 = QByteArray::fromStdString(metricsText(record, 1796800000));
    QTest::newRow("the same company and ledger") << plain01 << "01" << false << qlonglong(1796800000);
    QTest::newRow("another company") << plain01 << "02" << false << qlonglong(-1);
    QTest::newRow("the other ledger") << plain01 << "01" << true << qlonglong(-1);
    QTest::newRow("no file") << QByteArray() << "01" << false << qlonglong(-1);
    QTest::newRow("never succeeded") << QByteArray::fromStdString(metricsText(record, 0)) << "01" << false
                                     << qlonglong(0);
}

void TestMetrics::lastSuccess()
{
    QFETCH(QByteArray, earlier);
    QFETCH(QString, company);
    QFETCH(bool, niif);
    QFETCH(qlonglong, found);
    const std::optional<long long> got = lastSuccessIn(earlier.toStdString(), company.toStdString(), niif);
    QCOMPARE(got ? qlonglong(*got) : qlonglong(-1), found);
}

// The file is replaced, not written in place: what a reader opened before
// keeps the earlier figures whole, and no temporary file is left behind.
void TestMetrics::replacedWhole()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("contardc.prom");
    QCOMPARE(QByteArray::fromStdString(writeMetrics(QFile::encodeName(path).toStdString(), "first\n")), QByteArray());
    QFile reader(path);
    QVERIFY(reader.open(QIODevice::ReadOnly));
    QCOMPARE(QByteArray::fromStdString(writeMetrics(QFile::encodeName(path).toStdString(), "second\n")),
             QByteArray());
    QCOMPARE(reader.readAll(), QByteArray("first\n"));
    QCOMPARE(readAll(path), QByteArray("second\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"contardc.prom"});
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    QVERIFY(info.st_mode & S_IROTH);  // the collector runs as a user of its own
}

void TestMetrics::folderMissing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray path = QFile::encodeName(dir.filePath("nowhere/contardc.prom"));
    QCOMPARE(QByteArray::fromStdString(writeMetrics(path.toStdString(), "x\n")),
             "contardc: the metrics file " + path + " could not be written: No such file or directory");
}

// A stop or the deadline writes the file from what was prepared: the earlier
// file's last success kept when the run did not succeed, taken from the run
// when it did (a stop after the commit). It replaces the file whole as the
// run's own end does: a reader that had the earlier file open still reads all
// of it, and no temporary file is left behind.
void TestMetrics::writtenAtTheEnd()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("contardc.prom");
    MetricsRecord earlier;
    earlier.company = "01";
    earlier.endedAt = 1796800000;
    QVERIFY(writeMetrics(QFile::encodeName(path).toStdString(), metricsText(earlier, 1796800000)).empty());
    for (const int exitCode : {75, 0}) {
        const QByteArray before = readAll(path);
        const ino_t inode = inodeOf(path);
        const int reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(reader >= 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            prepareEndMetrics(QFile::encodeName(path).toStdString(), "01", false, false);
            writeEndMetrics(exitCode, 1796900000, 2.06);
            ::_exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(pid, &status, 0), pid);
        MetricsRecord ended;
        ended.company = "01";
        ended.endedAt = 1796900000;
        ended.seconds = 2.06;
        ended.exitCode = exitCode;
        const QByteArray held = readFrom(reader);
        ::close(reader);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(readAll(path),
                 QByteArray::fromStdString(metricsText(ended, exitCode == 0 ? 1796900000 : 1796800000)));
        QCOMPARE(held, before);
        QVERIFY2(inodeOf(path) != inode, "the file was written in place");
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"contardc.prom"});
    }
}

// A run that fails writes the file at its own end with the last success the
// earlier file held for the same company and ledger, so that an alert on its
// age keeps counting from the success. The run here fails before it connects
// (a password of "-" with nothing on standard input: 78), in a child process,
// as the program would.
void TestMetrics::runThatFailed_data()
{
    QTest::addColumn<QByteArray>("earlier");  // the file before the run; empty: none
    QTest::addColumn<qlonglong>("lastSuccess");
    MetricsRecord succeeded;
    succeeded.company = "01";
    succeeded.endedAt = 1796800000;
    succeeded.seconds = 3.2;
    succeeded.receipts = {{"CONTABILIZADO", 4}};
    MetricsRecord failed = succeeded;
    failed.exitCode = 75;
    failed.receipts = {};
    MetricsRecord otherLedger = succeeded;
    otherLedger.niif = true;
    QTest::newRow("after a success") << QByteArray::fromStdString(metricsText(succeeded, 1796800000))
                                     << qlonglong(1796800000);
    QTest::newRow("after a failure that followed a success")
        << QByteArray::fromStdString(metricsText(failed, 1796700000)) << qlonglong(1796700000);
    QTest::newRow("after the other ledger's success")
        << QByteArray::fromStdString(metricsText(otherLedger, 1796800000)) << qlonglong(0);
    QTest::newRow("no earlier file") << QByteArray() << qlonglong(0);
}

void TestMetrics::runThatFailed()
{
    QFETCH(QByteArray, earlier);
    QFETCH(qlonglong, lastSuccess);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("contardc.prom");
    if (!earlier.isEmpty())
        QVERIFY(writeMetrics(QFile::encodeName(path).toStdString(), earlier.toStdString()).empty());
    const long long start = static_cast<long long>(std::time(nullptr));
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int nothing = ::open("/dev/null", O_RDWR);
        ::dup2(nothing, STDIN_FILENO);
        ::dup2(nothing, STDOUT_FILENO);
        ::dup2(nothing, STDERR_FILENO);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);  // no window: the console's run
        ::unsetenv("ISC_PASSWORD");
        ::unsetenv("CREDENTIALS_DIRECTORY");
        char program[] = "contardc";
        char* argv[] = {program, nullptr};
        const std::vector<std::string> arguments{"srv:/erp", "SYSDBA", "-", "01", "N", "--metrics",
                                                 QFile::encodeName(path).toStdString()};
        ::_exit(runUnattended(1, argv, arguments));
    }
    int status = 0;
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    const long long end = static_cast<long long>(std::time(nullptr));
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), kExitConfiguration);

    // The run's end and duration are the clock's; the rest is known.
    const QByteArray written = readAll(path);
    const auto value = [&written](const QString& name, const QString& number) {
        const QRegularExpression line(QString("^%1\\{[^}]*\\} (%2)$").arg(name, number),
                                      QRegularExpression::MultilineOption);
        return line.match(QString::fromUtf8(written));
    };
    const QRegularExpressionMatch ended = value("contardc_last_run_timestamp_seconds", "\\d+");
    const QRegularExpressionMatch took = value("contardc_run_duration_seconds", "\\d+\\.\\d");
    QVERIFY2(ended.hasMatch() && took.hasMatch(), written.constData());
    MetricsRecord record;
    record.company = "01";
    record.endedAt = ended.captured(1).toLongLong();
    record.seconds = took.captured(1).toDouble();
    record.exitCode = kExitConfiguration;
    QVERIFY(record.endedAt >= start && record.endedAt <= end);
    QCOMPARE(written, QByteArray::fromStdString(metricsText(record, lastSuccess)));
}

QTEST_GUILESS_MAIN(TestMetrics)
#include "tst_metrics.moc"
