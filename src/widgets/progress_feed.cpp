#include "widgets/progress_feed.h"
#include "engine/session/eta.h"
#include "widgets/repaint_limiter.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QProgressBar>
#include <algorithm>
#include <cstdlib>
#include <optional>

namespace mfd {

// The window's progress bar, following the bytes sent.
struct BarProgress {
    QPointer<QProgressBar> bar;
    QPointer<RepaintLimiter> repaints;
    EtaEstimator eta;
    QElapsedTimer clock;
    qint64 pos = 0;
    qint64 size = 0;
    bool deferred = false; // the latest pos goes to the bar just before it next paints
    // What the text was last built from: it changes once a percent or a second.
    int percent = -1;
    std::optional<qint64> secondsLeft;
    QString text;

    // The bar measures its text for every new value to decide whether to repaint: it gets a new
    // value only once the fill moves by a pixel, or the file starts or ends.
    void show()
    {
        QProgressBar *b = bar;
        if (!b)
            return;
        const std::optional<qint64> left =
            pos < size ? eta.secondsLeft(pos, size, static_cast<std::uint32_t>(clock.elapsed())) : std::nullopt;
        const int pct = progressPercent(pos, size);
        if (pct != percent || left != secondsLeft || text.isEmpty()) {
            percent = pct;
            secondsLeft = left;
            text = progressText(pos, size, left);
        }
        const ProgressSpan span = progressSpan(pos, size);
        const qint64 pixel = std::max<qint64>(1, span.maximum / std::max(1, b->width()));
        const bool newRange = span.maximum != b->maximum();
        const bool newValue = newRange || span.value == 0 || span.value == span.maximum
                              || std::abs(qint64(span.value) - b->value()) >= pixel;
        const bool newText = text != b->format();
        if (!newValue && !newText)
            return;
        if (repaints)
            repaints->changing();
        if (newRange)
            b->setRange(0, span.maximum);
        if (newValue)
            b->setValue(span.value);
        if (newText)
            b->setFormat(text);
        b->setTextVisible(true);
    }
};

ProgressFeed::ProgressFeed(QProgressBar *bar, RepaintLimiter *repaints) : p_(std::make_shared<BarProgress>())
{
    p_->bar = bar;
    p_->repaints = repaints;
    p_->clock.start();
}

ProgressFeed::~ProgressFeed() = default;

void ProgressFeed::show(qint64 pos, qint64 size, bool fileStart)
{
    const std::shared_ptr<BarProgress> &p = p_;
    // An empty file counts as one unit, done only once the unit has acknowledged it.
    if (size <= 0) {
        size = 1;
        pos = fileStart ? 0 : 1;
    }
    if (fileStart)
        p->eta.start(pos, static_cast<std::uint32_t>(p->clock.elapsed()));
    p->pos = pos;
    p->size = size;
    // Between an acknowledgement and the next frame, the bar is brought up to date only when it
    // would paint at once; otherwise with the next paint.
    if (p->deferred)
        return;
    if (p->repaints && p->repaints->later([p] {
            p->deferred = false;
            p->show();
        })) {
        p->deferred = true;
        return;
    }
    p->show();
}

} // namespace mfd
