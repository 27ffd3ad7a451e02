#include "widgets/repaint_limiter.h"

namespace mfd {

RepaintLimiter::RepaintLimiter(int intervalMs, QObject *parent) : QObject(parent), intervalMs_(intervalMs)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &RepaintLimiter::release);
}

void RepaintLimiter::add(QWidget *widget) { widgets_.append(widget); }

void RepaintLimiter::changing()
{
    if (holding_)
        return;
    const qint64 elapsed = sincePaint_.isValid() ? sincePaint_.elapsed() : intervalMs_;
    if (elapsed >= intervalMs_) {
        sincePaint_.start();
        return;
    }
    holding_ = true;
    for (QWidget *w : std::as_const(widgets_))
        if (w)
            w->setUpdatesEnabled(false);
    timer_.start(static_cast<int>(intervalMs_ - elapsed));
}

void RepaintLimiter::release()
{
    holding_ = false;
    for (QWidget *w : std::as_const(widgets_))
        if (w)
            w->setUpdatesEnabled(true); // repaints the whole widget, with every change held back
    sincePaint_.start();
}

} // namespace mfd
