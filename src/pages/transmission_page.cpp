// "Transmission": per gear the road speed at 2000 rpm and the number the unit keeps for it,
// kept in step both ways.
#include "pages/designer_names.h"
#include "pages/page_context.h"
#include "engine/unit/gearbox.h"
#include "engine/unit/record_table.h"
#include "widgets/blank_caption.h"
#include "widgets/controls.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>

namespace mfd {

namespace {

// A six-speed shift pattern: decoration only.
QPixmap shiftPattern()
{
    QPixmap pm(160, 110);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(170, 175, 180), 5, Qt::SolidLine, Qt::RoundCap));
    const int top = 20, mid = 55, bottom = 90;
    p.drawLine(30, mid, 130, mid);
    QFont f = p.font();
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    for (int column = 0; column < 3; ++column) {
        const int x = 30 + column * 50;
        p.drawLine(x, top, x, bottom);
        p.drawText(QRect(x - 10, 0, 20, top - 4), Qt::AlignCenter, QString::number(1 + 2 * column));
        p.drawText(QRect(x - 10, bottom + 4, 20, 16), Qt::AlignCenter, QString::number(2 + 2 * column));
    }
    return pm;
}

// Gears 1 to 6: the caption and each edit's start value (the unit's factory ones, not all of them
// in step); the edits' names are names::transmission's.
struct Row {
    const char *caption;
    int speedStart;
    int coupledStart;
};
const std::array<Row, gearbox::Gears> Rows{{
    {"1      (2000 RPM)     V = ", 22, 90},
    {"2      (2000 RPM)     V = ", 33, 60},
    {"3      (2000 RPM)     V = ", 50, 40},
    {"4      (2000 RPM)     V = ", 61, 33},
    {"5      (2000 RPM)     V = ", 71, 28},
    {"6      (2000 RPM)     V = ", 84, 24},
}};
static_assert(names::transmission::SpeedEdits.size() == gearbox::Gears);

const RecordRow &GearboxRow = recordRow(Record::Gearbox);

class TransmissionPage : public QWidget {
public:
    explicit TransmissionPage(PageContext &ctx);

private:
    // Each gear's number as its edit would show it, as the unit keeps it: what "Save" sends.
    RecordBytes gears() const;
    void readGearboxClicked(); // "Read "
    void saveGearboxClicked(); // "Save"
    // A gear's speed edit or its number edit changed: the other one follows.
    void speedChange(int gear);
    void coupledChange(int gear);
    // A gearbox record the unit sent, or a save's.
    void show(std::span<const std::uint8_t> gears);

    UnitSession &session_;
    std::array<SpinEdit *, gearbox::Gears> speed_{};
    std::array<SpinEdit *, gearbox::Gears> coupled_{};
    RecordShown shown_;
};

TransmissionPage::TransmissionPage(PageContext &ctx)
    : session_(ctx.session), shown_(ctx.session, GearboxRow, [this](auto gears) { show(gears); })
{
    auto *outer = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Tuning gearbox"));
    QFont titleFont = title->font();
    titleFont.setPointSize(titleFont.pointSize() + 4);
    titleFont.setBold(true);
    title->setFont(titleFont);
    outer->addWidget(title);
    outer->addWidget(new QLabel(QStringLiteral("Enter the speed in the first column at 2000 rpm on each gear.")));

    auto *middle = new QHBoxLayout;
    auto *rows = new QGridLayout;
    for (int g = 0; g < gearbox::Gears; ++g) {
        const Row &r = Rows[g];
        const QString caption = QString::fromLatin1(r.caption);
        speed_[g] = spinEdit(names::transmission::SpeedEdits[g], caption, gearbox::SpeedMin, gearbox::SpeedMax, r.speedStart);
        coupled_[g] = spinEdit(names::transmission::NumberEdits[g], QStringLiteral("Gear %1, %").arg(g + 1), gearbox::CoupledMin,
                               gearbox::CoupledMax, r.coupledStart);
        auto *label = new QLabel(caption);
        label->setBuddy(speed_[g]);
        rows->addWidget(label, g, 0);
        rows->addWidget(speed_[g], g, 1);
        rows->addWidget(new BlankCaption(QStringLiteral("km/h              %"), coupled_[g]), g, 2);
    }
    middle->addLayout(rows);

    auto *read = commandButton(commandRow(GearboxRow.readCode));
    auto *save = commandButton(commandRow(GearboxRow.saveCode));
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(read);
    buttons->addStretch(1);
    buttons->addWidget(save);
    middle->addLayout(buttons);
    middle->addStretch(1);
    outer->addLayout(middle);

    auto *picture = new QLabel;
    picture->setPixmap(shiftPattern());
    outer->addWidget(picture);
    outer->addStretch(1);

    // The start values are not all in step; only a change of a row brings that row in step.
    for (int g = 0; g < gearbox::Gears; ++g) {
        connect(speed_[g], &SpinEdit::changed, this, [this, g] { speedChange(g); });
        connect(coupled_[g], &SpinEdit::changed, this, [this, g] { coupledChange(g); });
    }

    connect(save, &QPushButton::clicked, this, &TransmissionPage::saveGearboxClicked);
    connect(read, &QPushButton::clicked, this, &TransmissionPage::readGearboxClicked);

}

void TransmissionPage::readGearboxClicked()
{
    askThen(session_, window(), QString::fromUtf8(UnitSession::readCommand(GearboxRow).caption), {},
            [this] { session_.read(GearboxRow); });
}

void TransmissionPage::saveGearboxClicked()
{
    Asking asking;
    asking.notRead = !session_.recordRead(GearboxRow);
    askThen(session_, window(), QString::fromUtf8(commandRow(GearboxRow.saveCode).caption), asking,
            [this, gears = gears()] {
                shown_.saveLeft();
                session_.write(GearboxRow, gears);
            });
}

// The exchange nests: setting the partner runs the partner's handler at once, which may set this
// edit in turn; it ends where a set leaves a text as it was. A text reading 0 (only while typing)
// has no partner value, and the partner keeps its own.
void TransmissionPage::speedChange(int gear)
{
    if (const auto other = gearbox::partner(speed_[gear]->value()))
        coupled_[gear]->setValue(*other);
}

void TransmissionPage::coupledChange(int gear)
{
    if (const auto other = gearbox::partner(coupled_[gear]->value()))
        speed_[gear]->setValue(*other);
}

RecordBytes TransmissionPage::gears() const
{
    RecordBytes values(gearbox::Gears);
    for (int g = 0; g < gearbox::Gears; ++g)
        values[g] = static_cast<std::uint8_t>(wireValue(*coupled_[g]));
    return values;
}

void TransmissionPage::show(std::span<const std::uint8_t> gears)
{
    for (int g = 0; g < gearbox::Gears; ++g)
        coupled_[g]->setValue(gears[g]);
}

} // namespace

QWidget *createTransmissionPage(PageContext &ctx) { return new TransmissionPage(ctx); }

} // namespace mfd
