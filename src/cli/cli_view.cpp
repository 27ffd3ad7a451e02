#include "cli/cli_view.h"
#include "cli/output.h"
#include "engine/event_wait.h"
#include "engine/eta.h"

namespace mfd::cli {

CliView::CliView(int linkType, bool progressOnTerminal) : linkType_(linkType), terminal_(progressOnTerminal)
{
    pollTimer_.setSingleShot(true);
    clock_.start();
}

void CliView::showTransferStatus(const QString &text)
{
    // While a file is under way its progress line says what the status text would ("Loading
    // file ..."); the outcomes of the file and of the batch get a line each.
    if (underWay)
        return;
    closeProgressLine();
    printOut(text + QLatin1Char('\n'));
}

void CliView::fileStarted(const QString &name)
{
    closeProgressLine();
    file_ = name;
    lastPercent_ = -1;
    underWay = FileUnderWay{name, 0, startSize_};
}

void CliView::fileEnded(const QString &name, const std::optional<QString> &whyNot)
{
    underWay.reset();
    (whyNot ? failed : written) << name;
    if (whyNot)
        failures << name + QStringLiteral(": ") + *whyNot;
}

void CliView::showProgress(qint64 pos, qint64 size, bool fileStart)
{
    const auto now = static_cast<std::uint32_t>(clock_.elapsed());
    if (fileStart) {
        // Shown once the file's name and its first acknowledgement are in.
        rate_ = 0;
        startSize_ = size;
        if (underWay)
            underWay->size = size;
        eta_.start(pos, now);
        return;
    }
    if (underWay) {
        underWay->acknowledged = pos;
        underWay->size = size;
    }
    const int percent = progressPercent(pos, size);
    if (terminal_) {
        // One line, rewritten: file, "37% - 1:05 left" as the window's bar says it, bytes per second.
        const std::optional<qint64> left = pos < size ? eta_.secondsLeft(pos, size, now) : std::nullopt;
        printProgressLine(QStringLiteral("%1  %2  %3 B/s").arg(file_, progressText(pos, size, left)).arg(rate_));
        lineOpen_ = true;
        return;
    }
    // Not a terminal: a plain line at the start and every tenth.
    if (percent / 10 == lastPercent_ / 10 && lastPercent_ >= 0)
        return;
    lastPercent_ = percent;
    printProgressText(QStringLiteral("%1 %2% %3 of %4 bytes %5 B/s\n").arg(file_).arg(percent).arg(pos).arg(size).arg(rate_));
}

void CliView::closeProgressLine()
{
    if (lineOpen_) {
        endProgressLine();
        lineOpen_ = false;
    }
}

void CliView::processEvents(bool wait, int maxWaitMs) { runEvents(wait, maxWaitMs, pollTimer_); }

void CliView::error(const QString &text)
{
    closeProgressLine();
    errors << text;
    printErr(text);
}

} // namespace mfd::cli
