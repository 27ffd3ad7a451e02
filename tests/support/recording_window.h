#pragma once
// The real window, keeping every transfer message it shows, however briefly, and telling a
// script when the session rests, for end-to-end tests and benchmarks alike.

#include "app/main_window.h"
#include "engine/unit/states.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <utility>

namespace mfd::test {

class RecordingWindow : public MainWindow {
public:
    using MainWindow::MainWindow;

    // Every transfer message shown, in order.
    QStringList messages;
    // Called once, from the event loop, after the first pass that shows the idle state.
    std::function<void()> onIdle;
    // Called with every transfer message as it is shown.
    std::function<void(const QString &)> onMessage;

    // Says "Yes" to the question a click opened, as a user does, if one is open: what overwrites
    // the unit or stops an upload is asked first. True when there was one.
    bool sayYes()
    {
        for (QMessageBox *box : findChildren<QMessageBox *>())
            if (box->isVisible()) {
                box->button(QMessageBox::Yes)->click();
                return true;
            }
        return false;
    }

    // Whether the message "File <what> <outcome>" was shown, as a transfer ends with
    // ("written", "error").
    bool reported(const QString &what, const char *outcome) const
    {
        return messages.contains(QStringLiteral("File ") + what + QLatin1Char(' ') + QLatin1String(outcome));
    }

    void showTransferStatus(const QString &text) override
    {
        messages << text;
        MainWindow::showTransferStatus(text);
        if (onMessage)
            onMessage(text);
    }

    void showPass(State st, std::uint32_t received) override
    {
        MainWindow::showPass(st, received);
        if (st == State::Idle && onIdle) {
            auto f = std::move(onIdle);
            onIdle = nullptr;
            QTimer::singleShot(0, this, f);
        }
    }
};

} // namespace mfd::test
