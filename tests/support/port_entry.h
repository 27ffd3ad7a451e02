#pragma once
// A port named to the window as its user names one the list does not offer (a simulated unit
// started with --no-announce, a bridge's address): pasted into the port chooser, then Return.
// For end-to-end tests and benchmarks alike, so no Qt Test.

#include "app/main_window.h"
#include "app/port_chooser.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace mfd::test {

inline void enterPort(MainWindow &w, const QString &port)
{
    QLineEdit *edit = w.portChooser()->lineEdit();
    edit->selectAll();
    edit->insert(port); // what a paste does: the chooser takes the text as the user's
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &press);
    QCoreApplication::sendEvent(edit, &release);
}

} // namespace mfd::test
