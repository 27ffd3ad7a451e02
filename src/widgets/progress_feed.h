#pragma once
// Feeds a transfer's progress to the window's bar: range, position and "37% - 1:05 left", with
// as little work as possible between an acknowledgement and the next frame.

#include <QtGlobal>
#include <memory>

class QProgressBar;

namespace mfd {

class RepaintLimiter;
struct BarProgress;

class ProgressFeed {
public:
    // repaints may be null; the bar must outlive nothing here (it is watched).
    ProgressFeed(QProgressBar *bar, RepaintLimiter *repaints);
    ~ProgressFeed();

    // pos of size bytes acknowledged; fileStart for the call made as a file starts.
    void show(qint64 pos, qint64 size, bool fileStart);

private:
    std::shared_ptr<BarProgress> p_;
};

} // namespace mfd
