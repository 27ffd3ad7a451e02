#pragma once
// The real window, keeping every transfer message it shows, however briefly, and telling a
// script when the session rests, for end-to-end tests and benchmarks alike.

#include "app/main_window.h"
#include "session/states.h"

#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <utility>

namespace mfd::test {

class RecordingWindow : public TForm3 {
public:
    using TForm3::TForm3;

    // Every text of the message panel (1), in order.
    QStringList messages;
    // Called once, from the event loop, after the first pass that shows the idle state.
    std::function<void()> onIdle;
    // Called with every text of the message panel as it is shown.
    std::function<void(const QString &)> onMessage;

    // Whether the message "File <what> <outcome>" was shown, as a transfer ends with
    // ("written", "error").
    bool reported(const QString &what, const char *outcome) const
    {
        return messages.contains(QStringLiteral("File ") + what + QLatin1Char(' ') + QLatin1String(outcome));
    }

    void setStatusText(int panel, const QString &text) override
    {
        if (panel == 1)
            messages << text;
        TForm3::setStatusText(panel, text);
        if (panel == 4 && onIdle && text == QString::number(state::Idle)) {
            auto f = std::move(onIdle);
            onIdle = nullptr;
            QTimer::singleShot(0, this, f);
        }
        if (panel == 1 && onMessage)
            onMessage(text);
    }
};

} // namespace mfd::test
