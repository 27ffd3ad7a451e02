#pragma once
// What mfd says of its commands: the help texts, and the words for a command line that is wrong.

#include "cli/tool_commands.h"

#include <QString>
#include <QStringList>
#include <QStringView>

namespace mfd::cli {

// text broken into lines of at most width characters, at spaces.
QString wrapped(const QString &text, int width = 78);

// `mfd --help`: the commands, the service commands and the exit statuses.
QString commandsHelp();
// `mfd help NAME`, `mfd NAME --help`.
int commandHelp(const ToolCommand &c);
// A command line that is wrong, told with where to look: the message, then "Try 'mfd --help'."
int badCommandLine(const QString &message);
// A command of mfd given the wrong arguments.
int usage(const ToolCommand &c, const QString &what);
// A command given too few or too many words.
int wrongArguments(const ToolCommand &c, const QStringList &words);
// A word that names nothing mfd knows, with the nearest it does.
int unknownWord(const QString &what, const QString &word, const QStringList &known, const QString &tryHelp);

} // namespace mfd::cli
