#pragma once
// The questions the window asks before a click sends something that stops an upload or
// overwrites what the unit keeps. What to ask comes from the engine (the upload under way, the
// command table's overwrites, whether the session read the record); the words are the engine's,
// so the window and `mfd` say the same.

#include "engine/session/unit_session.h"

#include <QString>
#include <QWidget>
#include <functional>

namespace mfd {

struct Asking {
    // What the action overwrites on the unit ("the service records"); empty: nothing.
    QString overwrites;
    // A save of a record the session has not read from the unit.
    bool notRead = false;
    // Said before the rest, and the question it ends with, for an action with words of its own.
    QString lead;
    QString question;
    // The question box's object name, for tools that look for it.
    QString objectName = QStringLiteral("confirmQuestion");
};

// Asks a yes/no question without blocking (the session goes on while it is open); "No", Return
// and Escape decline. yes runs after "Yes", no after any other answer.
void askYesNo(QWidget *parent, const QString &objectName, const QString &title, const QString &text,
              std::function<void()> yes, std::function<void()> no = {});

// Runs go, the click's request, at once when there is nothing to ask; otherwise after "Yes" to
// one question naming the upload it would stop and what it would overwrite. With an upload under
// way, "Yes" first stops it: the request then waits until the unit has answered the frame under
// way, and the stopped upload is told before it goes.
void askThen(UnitSession &session, QWidget *parent, const QString &action, const Asking &asking,
             std::function<void()> go, std::function<void()> declined = {});

} // namespace mfd
