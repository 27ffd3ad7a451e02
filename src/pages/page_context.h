#pragma once
// What a page needs: the engine's face to ask the unit through and to hear its answers, the
// window, and the window's general error report for a handler that rejects what the user entered.

#include "engine/unit_session.h"
#include "widgets/controls.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QWidget>
#include <functional>

namespace mfd {

struct PageContext {
    UnitSession &session;
    QWidget *window;
    std::function<void(const QString &)> reportError;
};

// Each click of button sends command through session: a one-shot command needs no handler of
// its own, only its row in the command table and its button on a page.
template <class Button>
Button *sendsOnClick(Button *button, UnitSession &session, const UnitCommand &command)
{
    QObject::connect(button, &QAbstractButton::clicked, button, [&session, &command] { session.send(command); });
    return button;
}
inline QPushButton *sendButton(UnitSession &session, std::uint8_t code)
{
    return sendsOnClick(commandButton(commandRow(code)), session, commandRow(code));
}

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
