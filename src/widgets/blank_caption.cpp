/*
 * Splits the caption at its widest run of two or more blanks into the text before and after it,
 * and puts the control in that gap as a child widget. sizeHint, resizeEvent and paintEvent all
 * take the gap's width from gapWidth in the current font, so the size asked for, where the control
 * sits and where the after-text is drawn stay in step.
 */
#include "widgets/blank_caption.h"

#include <QPainter>
#include <QRegularExpression>
#include <algorithm>

namespace mfd {

BlankCaption::BlankCaption(const QString &caption, QWidget *control, QWidget *parent)
    : QLabel(caption, parent), control_(control)
{
    // With no run of two blanks, at stays at the caption's end and length at 0, so before_ is the
    // whole caption and after_ is empty; "km/h    %" gives "km/h", "%" and 4 blanks.
    qsizetype at = caption.size(), length = 0;
    const QRegularExpression run(QStringLiteral(" {2,}"));
    for (auto it = run.globalMatch(caption); it.hasNext();) {
        const auto m = it.next();
        // With >=, the last of several equally long runs wins.
        if (m.capturedLength() >= length) {
            at = m.capturedStart();
            length = m.capturedLength();
        }
    }
    before_ = caption.left(at);
    after_ = caption.mid(at + length);
    blanks_ = int(length);
    control_->setParent(this);
}

int BlankCaption::gapWidth() const
{
    const QFontMetrics fm(font());
    const int space = fm.horizontalAdvance(QLatin1Char(' '));
    // The gap is never narrower than its own blanks, and otherwise leaves one space's width on
    // each side of the control.
    return std::max(fm.horizontalAdvance(QString(blanks_, QLatin1Char(' '))),
                    control_->sizeHint().width() + 2 * space);
}

QSize BlankCaption::sizeHint() const
{
    const QFontMetrics fm(font());
    const int width = fm.horizontalAdvance(before_) + gapWidth() + fm.horizontalAdvance(after_);
    return {width, std::max(fm.height(), control_->sizeHint().height())};
}

void BlankCaption::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    const QFontMetrics fm(font());
    const int space = fm.horizontalAdvance(QLatin1Char(' '));
    const int h = control_->sizeHint().height();
    // The control starts one space after the before-text, is centred vertically, and gets the gap
    // minus those two margins.
    control_->setGeometry(fm.horizontalAdvance(before_) + space, (height() - h) / 2, gapWidth() - 2 * space, h);
}

void BlankCaption::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QFontMetrics fm(font());
    const QRect r = rect();
    p.setPen(palette().color(foregroundRole()));
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, before_);
    p.drawText(r.adjusted(fm.horizontalAdvance(before_) + gapWidth(), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
               after_);
}

} // namespace mfd
