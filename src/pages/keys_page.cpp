// "Keys emul": the stalk and the six key buttons beside its tip.
#include "pages/page_context.h"
#include "pages/service_pages.h"
#include "engine/unit/command_table.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace mfd {

namespace {
constexpr QSize PictureSize{300, 190};
constexpr QPointF ShroudExit{46, 60}; // where the lever leaves the column shroud
constexpr QPointF Tip{262, 146};      // centre of the lever's end face, the "Reset" key
constexpr double LeverWidth = 30;

constexpr int Margin = 8;
constexpr int ButtonWidth = 90;
constexpr int ButtonHeight = 30;
constexpr int RowPitch = 40;
constexpr int ColumnGap = 8;
} // namespace

QPoint KeysPage::resetKeyCentre() { return Tip.toPoint(); }

QPixmap stalkPicture()
{
    QPixmap pm(PictureSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);

    // Column shroud, seen from the driver's seat.
    p.setPen(QPen(QColor(20, 20, 22), 2));
    p.setBrush(QColor(58, 60, 64));
    p.drawRoundedRect(QRectF(4, 14, 52, 162), 14, 14);

    const QLineF lever(ShroudExit, Tip);
    const double length = lever.length();
    p.save();
    p.translate(ShroudExit);
    p.rotate(-lever.angle()); // QLineF counts angles anticlockwise

    QLinearGradient shade(0, -LeverWidth / 2, 0, LeverWidth / 2);
    shade.setColorAt(0, QColor(110, 112, 118));
    shade.setColorAt(1, QColor(40, 41, 45));
    p.setBrush(shade);
    p.drawRoundedRect(QRectF(-10, -LeverWidth / 2, length + 10, LeverWidth), 8, 8);

    // The rocker, "+" towards the top of the lever, "-" towards the bottom.
    const QRectF rocker(length - 92, -LeverWidth / 2 - 3, 34, LeverWidth + 6);
    p.setBrush(QColor(150, 152, 158));
    p.drawRoundedRect(rocker, 6, 6);
    p.setPen(QPen(QColor(20, 20, 22), 1));
    p.drawLine(QPointF(rocker.left() + 3, 0), QPointF(rocker.right() - 3, 0));
    QFont f = p.font();
    f.setPixelSize(14);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(rocker.left(), rocker.top(), rocker.width(), rocker.height() / 2), Qt::AlignCenter,
               QStringLiteral("+"));
    p.drawText(QRectF(rocker.left(), 0, rocker.width(), rocker.height() / 2), Qt::AlignCenter,
               QStringLiteral("-"));
    p.restore();

    // The "Reset" key on the end face of the tip.
    p.setPen(QPen(QColor(20, 20, 22), 2));
    p.setBrush(QColor(175, 40, 40));
    p.drawEllipse(Tip, 17, 17);
    p.setPen(QColor(235, 235, 235));
    f.setPixelSize(9);
    p.setFont(f);
    p.drawText(QRectF(Tip.x() - 17, Tip.y() - 17, 34, 34), Qt::AlignCenter, QStringLiteral("Reset"));
    return pm;
}

KeysPage::KeysPage(UnitSession &session, QWidget *parent) : QWidget(parent), session_(session)
{
    auto *picture = new QLabel(this);
    picture->setPixmap(stalkPicture());
    picture->setGeometry(QRect(QPoint(Margin, Margin), PictureSize));
    picture->setAccessibleName(QStringLiteral("Steering-column stalk"));

    struct Key {
        std::uint8_t code;
        int row; // 0 top, 2 level with the "Reset" key
        int column; // 0 short press, 1 long press
    };
    const Key keys[] = {
        {code::KeyPlus, 0, 0},  {code::KeyLongPlus, 0, 1},  {code::KeyMinus, 1, 0},
        {code::KeyLongMinus, 1, 1}, {code::KeyReset, 2, 0}, {code::KeyLongReset, 2, 1},
    };
    const int left = Margin + PictureSize.width() + 16;
    const int bottomCentre = Margin + resetKeyCentre().y();
    for (const Key &k : keys) {
        QPushButton *key = sendButton(session_, k.code);
        key->setParent(this);
        const int centre = bottomCentre - (2 - k.row) * RowPitch;
        key->setGeometry(left + k.column * (ButtonWidth + ColumnGap), centre - ButtonHeight / 2, ButtonWidth,
                         ButtonHeight);
    }
    setMinimumSize(left + 2 * ButtonWidth + ColumnGap + Margin, Margin + PictureSize.height() + Margin);
}

QWidget *createKeysPage(PageContext &ctx)
{
    return new KeysPage(ctx.session);
}

} // namespace mfd
