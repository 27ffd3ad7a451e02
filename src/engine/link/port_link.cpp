/*
 * Passes every Link call on to its serial or its network link, chosen at each open() by whether
 * the name is a link address; name and rate are kept here, so either link gets them when chosen.
 */
#include "engine/link/port_link.h"
#include "engine/link/link_address.h"

namespace mfd {

PortLink::PortLink()
{
    serial_.setBaudRate(baud_);
    network_.setBaudRate(baud_);
}

void PortLink::open()
{
    // The link in use until now is closed before switching, so it is not left open.
    active_->close();
    active_ = isLinkAddress(name_) ? static_cast<Link *>(&network_) : static_cast<Link *>(&serial_);
    active_->setBaudRate(baud_);
    active_->open();
}

void PortLink::setPortName(const QString &name)
{
    name_ = name;
    if (isLinkAddress(name))
        network_.setPortName(name);
    else
        serial_.setPortName(name);
}

std::optional<QString> PortLink::nameRefusal() const
{
    return isLinkAddress(name_) ? network_.nameRefusal() : std::nullopt;
}

void PortLink::setBaudRate(int bps)
{
    baud_ = bps;
    active_->setBaudRate(bps);
}

} // namespace mfd
