#pragma once
// What a page needs: the engine's face to ask the unit through and to hear its answers, the
// window, and the window's general error report for a handler that rejects what the user entered.

#include "engine/session/unit_session.h"
#include "pages/asking.h"
#include "widgets/controls.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <span>

namespace mfd {

struct PageContext {
    UnitSession &session;
    QWidget *window;
    std::function<void(const QString &)> reportError;
};

// The question a command asks before it goes: what its row says it overwrites.
inline Asking askingFor(const UnitCommand &command)
{
    Asking a;
    if (command.overwrites)
        a.overwrites = QString::fromLatin1(command.overwrites);
    return a;
}

// Each click of button sends command through session, once what it would stop or overwrite has
// been asked: a one-shot command needs no handler of its own, only its row in the command table
// and its button on a page.
template <class Button>
Button *sendsOnClick(Button *button, UnitSession &session, const UnitCommand &command)
{
    QObject::connect(button, &QAbstractButton::clicked, button, [&session, &command, button] {
        askThen(session, button->window(), QString::fromUtf8(command.caption), askingFor(command),
                [&session, &command] { session.send(command); });
    });
    return button;
}
// "Stop" (and Escape while its page is in front): stops the upload under way once the unit has
// answered the frame under way, and starts nothing else.
inline QPushButton *stopUploadButton(UnitSession &session)
{
    auto *stop = new QPushButton(QStringLiteral("Stop"));
    stop->setObjectName(QStringLiteral("StopUpload"));
    stop->setAccessibleName(QStringLiteral("Stop"));
    stop->setAccessibleDescription(QStringLiteral("Stops the upload under way"));
    stop->setShortcut(QKeySequence(Qt::Key_Escape));
    QObject::connect(stop, &QAbstractButton::clicked, stop, [&session] { session.stopUpload(); });
    return stop;
}
inline QPushButton *sendButton(UnitSession &session, std::uint8_t code)
{
    return sendsOnClick(commandButton(commandRow(code)), session, commandRow(code));
}

// What a record's page shows of the unit: each record of its kind the unit sent, as it comes,
// and the page's own save once it has gone out when a reply came while the save waited its turn,
// so the page ends showing what the unit holds. With no reply in between the page keeps what the
// user set, as the click left it.
class RecordShown : public UnitEvents {
public:
    using Show = std::function<void(std::span<const std::uint8_t>)>;
    RecordShown(UnitSession &session, const RecordRow &row, Show show) : row_(row), show_(std::move(show))
    {
        session.listen(*this);
    }
    // The page's save was left (after its question).
    void saveLeft() { saveDue_ = true, replyShown_ = false; }

    void recordReceived(const RecordRow &row, std::span<const std::uint8_t> bytes) override
    {
        if (row.record != row_.record)
            return;
        show_(bytes);
        replyShown_ = saveDue_;
    }
    void recordSaved(const RecordRow &row, std::span<const std::uint8_t> bytes) override
    {
        if (row.record != row_.record || !saveDue_)
            return;
        if (replyShown_)
            show_(bytes);
        saveDue_ = replyShown_ = false;
    }

private:
    const RecordRow &row_;
    Show show_;
    bool saveDue_ = false;
    bool replyShown_ = false;
};

// Each subsystem builds its pages; the window names them, orders them and gives them their Tags.
QWidget *createConfigPage(PageContext &ctx);                     // coding:   "Config"
QWidget *createGammaPages(PageContext &ctx);                     // coding:   inner pages of "Screen Setup"
QWidget *createExtraCodingPage(PageContext &ctx);                // coding:   "Extra Coding"
QWidget *createTransmissionPage(PageContext &ctx);               // coding:   "Transmission"
QWidget *createScreenSetupPage(PageContext &ctx, QWidget *gamma); // service: "Screen Setup"
QWidget *createKeysPage(PageContext &ctx);                       // service:  "Keys emul"
QWidget *createSdPage(PageContext &ctx);                         // transfer: "ver.7.5 SD File Manager"
QWidget *createImagePage(PageContext &ctx);                      // transfer: "ver.7.6-7.7 Disk Image Loader"
QWidget *createFirmwarePage(PageContext &ctx);                   // transfer: "Firmware load"

} // namespace mfd
