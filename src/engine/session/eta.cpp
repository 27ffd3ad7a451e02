/*
 * Estimates an upload's seconds left from the pace measured since start, and turns a position into
 * the progress bar's percent text and int range.
 */
#include "engine/session/eta.h"
#include "engine/base/arith.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mfd {

void EtaEstimator::start(qint64 pos, std::uint32_t nowMs)
{
    startPos_ = pos;
    startMs_ = nowMs;
}

std::optional<qint64> EtaEstimator::secondsLeft(qint64 pos, qint64 size, std::uint32_t nowMs) const
{
    const qint64 done = pos - startPos_;
    const std::uint32_t ms = since(nowMs, startMs_);
    // With no byte acknowledged since start, or no tick elapsed, there is no pace to divide by.
    if (done <= 0 || ms == 0)
        return std::nullopt;
    const double msPerByte = double(ms) / double(done);
    // For example, 1000 bytes in 2000 ms is 2 ms a byte, so 4500 bytes left give 9 s, rounded up.
    return static_cast<qint64>(std::ceil(double(size - pos) * msPerByte / 1000.0));
}

int progressPercent(qint64 pos, qint64 size) { return size <= 0 ? 100 : static_cast<int>(pos * 100 / size); }

QString progressText(qint64 pos, qint64 size, std::optional<qint64> secondsLeft)
{
    QString text = QStringLiteral("%1%").arg(progressPercent(pos, size));
    if (secondsLeft && pos < size) {
        const qint64 s = *secondsLeft;
        // 3725 s reads "1:02:05 left" and 125 s reads "2:05 left".
        text += s >= 3600 ? QStringLiteral(" - %1:%2:%3 left").arg(s / 3600).arg(s / 60 % 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'))
                          : QStringLiteral(" - %1:%2 left").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    }
    return text;
}

ProgressSpan progressSpan(qint64 pos, qint64 size)
{
    if (size <= 0)
        return {1, 0};
    constexpr qint64 Max = std::numeric_limits<int>::max();
    pos = std::clamp<qint64>(pos, 0, size);
    if (size <= Max)
        return {static_cast<int>(size), static_cast<int>(pos)};
    // Past int's range the position is scaled, so half of a 6 GB file shows about Max/2.
    return {static_cast<int>(Max), static_cast<int>(static_cast<double>(pos) / static_cast<double>(size) * Max)};
}

} // namespace mfd
