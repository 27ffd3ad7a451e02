#pragma once
// The pages' controls made with designer name, caption, range and start state, and the value a
// spin edit puts on the wire.

#include "engine/unit/command_table.h"
#include "widgets/editable_list.h"
#include "widgets/spin_edit.h"

#include <QString>
#include <QStringList>

class QCheckBox;
class QPushButton;

namespace mfd {

SpinEdit *spinEdit(const char *designerName, const QString &caption, int minimum, int maximum, int start,
                   int step = 1);
QPushButton *button(const char *designerName, const QString &caption);
// A button captioned in bold type of the given size.
QPushButton *boldButton(const char *designerName, const QString &caption, int pointSize);
// A large button with large type, as "Reboot" stands on "Config" and on the image page. It keeps
// its own size wherever a layout puts it, so both look the same.
QPushButton *largeButton(const char *designerName, const QString &caption);
// The control of a row of the command table: the row's designer name (or designerName, for another
// control that sends the same command) and the row's caption.
QPushButton *commandButton(const UnitCommand &command, const char *designerName = nullptr);
QPushButton *largeCommandButton(const UnitCommand &command, const char *designerName = nullptr);
QCheckBox *commandCheckBox(const UnitCommand &command);
QString captionOf(const UnitCommand &command);
// Starts with entry 0 shown and nothing selected.
EditableList *editableList(const char *designerName, const QString &caption, const QStringList &entries);

// The value an edit sends: in its range, as the focus change that a click causes leaves it, so a
// request handled without that focus change sends no number the edit would not show.
int wireValue(const SpinEdit &edit);

} // namespace mfd
