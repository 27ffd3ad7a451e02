#include "transfer/transfer_steps.h"
#include "session/arith.h"
#include "transfer/eta.h"
#include "widgets/repaint_limiter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProgressBar>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <stdexcept>

namespace mfd {

ProgressSpan progressSpan(qint64 pos, qint64 size)
{
    if (size <= 0)
        return {1, 0};
    constexpr qint64 Max = std::numeric_limits<int>::max();
    pos = std::clamp<qint64>(pos, 0, size);
    if (size <= Max)
        return {static_cast<int>(size), static_cast<int>(pos)};
    return {static_cast<int>(Max), static_cast<int>(static_cast<double>(pos) / static_cast<double>(size) * Max)};
}

ProgressFn windowProgress(QWidget *window)
{
    QPointer<QWidget> w(window);
    QPointer<QProgressBar> bar;
    QPointer<RepaintLimiter> repaints;
    auto eta = std::make_shared<EtaEstimator>();
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    return [w, bar, repaints, eta, clock](qint64 pos, qint64 size) mutable {
        if (!bar && w) {
            bar = w->findChild<QProgressBar *>(QStringLiteral("ProgressBar1"));
            repaints = w->findChild<RepaintLimiter *>();
        }
        if (!bar)
            return;
        const auto now = static_cast<std::uint32_t>(clock->elapsed());
        if (pos == 0)
            eta->start(pos, now);
        const ProgressSpan span = progressSpan(pos, size);
        const QString text = progressText(pos, size, eta->secondsLeft(pos, size, now));
        // The bar measures its text for every new value to decide whether to repaint, a cost paid
        // between an acknowledgement and the next frame: it gets a new value only once the fill
        // moves by a pixel, the text changes, or the file starts or ends.
        const qint64 step = std::max<qint64>(1, span.maximum / std::max(1, bar->width()));
        const bool shows = span.maximum != bar->maximum() || text != bar->format() || span.value == 0
                           || span.value == span.maximum || std::abs(qint64(span.value) - bar->value()) >= step;
        if (!shows)
            return;
        if (repaints)
            repaints->changing();
        bar->setRange(0, span.maximum);
        bar->setValue(span.value);
        bar->setFormat(text);
        bar->setTextVisible(true);
    };
}

AckWait awaitLead(SessionDriver &driver, const Session &s, std::uint8_t lead)
{
    Link &link = driver.link();
    if (since(link.TotalReceived(), s.RxMark) < reply::Ack || link.Available() < 1)
        return AckWait::Waiting;
    return link.ReadByte() == lead ? AckWait::Lead : AckWait::OtherByte;
}

ChecksumAck awaitChecksumAck(SessionDriver &driver, const Session &s, std::uint8_t lead)
{
    if (!driver.arrived(s, reply::Ack))
        return {AckWait::Waiting};
    Link &link = driver.link();
    if (link.ReadByte() != lead)
        return {AckWait::OtherByte};
    return {AckWait::Lead, link.ReadByte()};
}

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()).toStdString());
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()).toStdString());
    return data;
}

} // namespace mfd
