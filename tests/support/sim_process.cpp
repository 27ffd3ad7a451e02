/*
 * Runs mfd-sim as a child process whose stored files go to a temporary folder, and reads what it
 * reports on standard output line by line. frames() is the only reader of that output: each call
 * drains what has arrived, keeps any incomplete last line for the next call, and passes each
 * finished line to takeLine, which fills the port, address, root, frame and line-setting fields.
 * The constructor, the waits and lineSettings() all go through frames(), so those fields are only
 * as fresh as the last such call. The destructor stops or kills the unit and then empties its
 * folder.
 */
#include "sim_process.h"
#include "test_files.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>

#include <system_error>

namespace mfd::test {

namespace {

constexpr int StartLimitMs = 10000;

} // namespace

SimProcess::SimProcess(const QStringList &options, const Setup &setup)
{
    // With ForwardedErrorChannel the unit's stderr goes straight to the test's own, so errors()
    // reads nothing and stays empty.
    proc_.setProcessChannelMode(setup.keepErrors ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
    if (!setup.runtimeDir.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), setup.runtimeDir);
        proc_.setProcessEnvironment(env);
    }
    // The unit stores under this object's temporary folder, which is removed with the object.
    QStringList args{QStringLiteral("--root"), rootDir_.path()};
    if (!setup.announce)
        args << QStringLiteral("--no-announce");
    if (setup.listen)
        args << QStringLiteral("--listen") << setup.listenOn;
    if (setup.reportLine)
        args << QStringLiteral("--report-line");
    proc_.start(QStringLiteral(MFD_SIM_BINARY), args + options);
    // PORT and ANNOUNCED come before ROOT, which a quiet unit does not print.
    const bool quiet = options.contains(QStringLiteral("--quiet"));
    QDeadlineTimer deadline(StartLimitMs);
    // Each pass drains the output, so the loop ends as soon as PORT or LISTEN (and ROOT unless
    // quiet) have been parsed, or on the deadline, or when the unit exits early.
    while ((!started() || (!quiet && root_.isEmpty())) && !deadline.hasExpired()
           && proc_.state() != QProcess::NotRunning) {
        proc_.waitForReadyRead(100);
        frames();
    }
    // A last drain parses lines that came during the final wait, whichever condition ended the
    // loop.
    frames();
    if (setup.keepErrors)
        errors();
    if (!started())
        qWarning("%s did not start", MFD_SIM_BINARY);
}

SimProcess::~SimProcess()
{
    if (proc_.state() != QProcess::NotRunning && !stop())
        kill();
    // What it stored goes before the folder: names that are Windows-1251 bytes are beyond what
    // QDir can name to remove them.
    std::error_code ec;
    // The error_code overloads do not throw: a folder that cannot be listed gives no entries, and
    // an entry that cannot be removed is skipped.
    for (const auto &entry : std::filesystem::directory_iterator(storedPath({}), ec))
        std::filesystem::remove_all(entry.path(), ec);
}

std::filesystem::path SimProcess::storedPath(const QByteArray &relative) const
{
    // The relative bytes are joined unconverted, so a name in Windows-1251 reaches the file system
    // exactly as the unit wrote it.
    return std::filesystem::path(QFile::encodeName(rootDir_.path()).toStdString())
           / std::string(relative.constData(), std::size_t(relative.size()));
}

QByteArray SimProcess::stored(const QString &relative) const
{
    return readRaw(storedPath(QFile::encodeName(relative)));
}

void SimProcess::takeLine(const QString &line)
{
    // RX and LINE lines pile up, while PORT, LISTEN, ANNOUNCED and ROOT keep only the first one
    // seen; for example "RX A6 01 20" adds the frame "A6 01 20".
    if (line.startsWith(QLatin1String("RX ")))
        frames_ << line.mid(3);
    else if (line.startsWith(QLatin1String("PORT ")) && port_.isEmpty())
        port_ = line.mid(5);
    else if (line.startsWith(QLatin1String("LINE ")))
        lineSettings_ << line.mid(5);
    else if (line.startsWith(QLatin1String("LISTEN ")) && listenAddress_.isEmpty())
        listenAddress_ = line.mid(7);
    else if (line.startsWith(QLatin1String("ANNOUNCED ")) && announced_.isEmpty())
        announced_ = line.mid(10);
    else if (line.startsWith(QLatin1String("ROOT ")) && root_.isEmpty())
        root_ = line.mid(5);
}

QStringList SimProcess::frames()
{
    // A line split across reads waits in pending_: "RX A6" followed by " 01\n" gives one frame,
    // "A6 01". trimmed() also drops a trailing carriage return.
    pending_ += proc_.readAllStandardOutput();
    qsizetype nl;
    while ((nl = pending_.indexOf('\n')) >= 0) {
        takeLine(QString::fromUtf8(pending_.left(nl)).trimmed());
        pending_.remove(0, nl + 1);
    }
    return frames_;
}

bool SimProcess::waitForFrames(int n, int ms)
{
    QDeadlineTimer deadline(ms);
    while (frames().size() < n && !deadline.hasExpired() && proc_.state() != QProcess::NotRunning)
        proc_.waitForReadyRead(50);
    // Counted once more after the loop, so frames that came during the last wait still count.
    return frames().size() >= n;
}

QStringList SimProcess::lineSettings()
{
    frames();
    return lineSettings_;
}

bool SimProcess::waitForLineSettings(const QString &settings, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!lineSettings().contains(settings) && !deadline.hasExpired() && proc_.state() != QProcess::NotRunning)
        proc_.waitForReadyRead(50);
    return lineSettings().contains(settings);
}

QByteArray SimProcess::errors()
{
    if (proc_.processChannelMode() == QProcess::SeparateChannels)
        errors_ += proc_.readAllStandardError();
    return errors_;
}

bool SimProcess::stop(int ms)
{
    if (proc_.state() == QProcess::NotRunning)
        return true;
    // On Unix terminate() sends SIGTERM.
    proc_.terminate();
    return proc_.waitForFinished(ms);
}

void SimProcess::kill(Reap reap)
{
    if (proc_.state() == QProcess::NotRunning)
        return;
    proc_.kill();
    if (reap == Reap::Now)
        proc_.waitForFinished(5000);
}

QByteArray unitState(const QString &stateFile, const QString &key)
{
    QFile f(stateFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key.toLatin1() + ' '))
            return QByteArray::fromHex(line.mid(key.size() + 1).replace(' ', ""));
    return {};
}

} // namespace mfd::test
