/*
 * Factory functions that build each page's controls through designate, giving each a designer name
 * and a caption. The command variants take both from a row of the command table, unless another
 * designer name is passed in. largeButton builds on boldButton, which builds on button. wireValue
 * gives the number a spin edit sends.
 */
#include "widgets/controls.h"
#include "widgets/designer.h"

#include <QCheckBox>
#include <QPushButton>
#include <algorithm>

namespace mfd {

SpinEdit *spinEdit(const char *designerName, const QString &caption, int minimum, int maximum, int start, int step)
{
    auto *edit = designate(new SpinEdit, designerName, caption);
    edit->setRange(minimum, maximum);
    edit->setSingleStep(step);
    // The start value is set after the range, so setValue brings it into the final range at once.
    edit->setValue(start);
    return edit;
}

QPushButton *button(const char *designerName, const QString &caption)
{
    return designate(new QPushButton(caption), designerName, caption);
}

QPushButton *boldButton(const char *designerName, const QString &caption, int pointSize)
{
    QPushButton *b = button(designerName, caption);
    QFont large = b->font();
    large.setPointSize(pointSize);
    large.setBold(true);
    b->setFont(large);
    return b;
}

QPushButton *largeButton(const char *designerName, const QString &caption)
{
    // A bold 14-point caption. The fixed size policy stops layouts from stretching the button, and
    // the minimum keeps it at least 140 by 48.
    QPushButton *b = boldButton(designerName, caption, 14);
    b->setMinimumSize(140, 48);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return b;
}

QString captionOf(const UnitCommand &command) { return QString::fromUtf8(command.caption); }

QPushButton *commandButton(const UnitCommand &command, const char *designerName)
{
    // A null designerName falls back to the row's own control name.
    return button(designerName ? designerName : command.control, captionOf(command));
}

QPushButton *largeCommandButton(const UnitCommand &command, const char *designerName)
{
    return largeButton(designerName ? designerName : command.control, captionOf(command));
}

QCheckBox *commandCheckBox(const UnitCommand &command)
{
    return designate(new QCheckBox(captionOf(command)), command.control, captionOf(command));
}

EditableList *editableList(const char *designerName, const QString &caption, const QStringList &entries)
{
    auto *list = designate(new EditableList, designerName, caption);
    list->addItems(entries);
    // An empty entry list leaves the text empty.
    list->setText(entries.value(0));
    return list;
}

int wireValue(const SpinEdit &edit)
{
    // value() reads the text unclamped, so for a range of 0 to 99, a typed "150" sends 99. Text
    // that is not a number reads as the minimum.
    return std::clamp(edit.value(), edit.minimum(), edit.maximum());
}

} // namespace mfd
