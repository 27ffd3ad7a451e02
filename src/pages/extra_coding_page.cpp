// "Extra Coding": the unit's extra coding record as warnings, limits, switches and a theme.
#include "pages/designer_names.h"
#include "pages/page_context.h"
#include "engine/unit/extra_coding_record.h"
#include "engine/unit/record_table.h"
#include "widgets/controls.h"
#include "widgets/designer.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace mfd {

namespace {

// Every item starts unchecked and can be checked by the user; the list carries the designer name
// and caption.
QListWidget *checkList(const char *designerName, const QString &caption, const QStringList &items)
{
    auto *list = designate(new QListWidget, designerName, caption);
    for (const QString &text : items) {
        auto *item = new QListWidgetItem(text, list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    return list;
}

// Item i checked sets bit i.
std::uint8_t maskOf(const QListWidget *list)
{
    // Bits past 7 are lost in the cast: items 0 and 2 checked give 5, but item 8 checked alone
    // adds 256 and leaves 0.
    unsigned mask = 0;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            mask |= 1u << i;
    return static_cast<std::uint8_t>(mask);
}

// The reverse of maskOf: mask 5 checks items 0 and 2 and unchecks the rest, and any item from 8 on
// ends up unchecked.
void checkByMask(QListWidget *list, std::uint8_t mask)
{
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState((mask >> i) & 1 ? Qt::Checked : Qt::Unchecked);
}

// The extra coding record's table row: the page's read and save codes and the record shown_ is
// built for.
const RecordRow &Row = recordRow(Record::ExtraCoding);

// Edits are made as member initializers, and clicks go through askThen to the session's reads and
// writes. Records come back through shown_ into show().
class ExtraCodingPage : public QWidget {
public:
    explicit ExtraCodingPage(PageContext &ctx);

private:
    void readExtraCodingClicked(); // "Read Extra Encode"
    void saveExtraCodingClicked(); // "Save Extra Encode"
    // An extra coding record the unit sent, or a save's.
    void show(std::span<const std::uint8_t> bytes);

    UnitSession &session_;
    RecordShown shown_;

    QListWidget *warnings_ = checkList(names::extraCoding::Warnings, QStringLiteral("Warnings"), extra::WarningItems);
    // Start values: speed limit 90, coffee break time and distance 240 each.
    SpinEdit *speedLimit_ = spinEdit(names::extraCoding::SpeedLimit, QStringLiteral("Speed limit value (km/h)"), extra::SpeedLimitMin,
                                     extra::SpeedLimitMax, 90, extra::SpinStep);
    SpinEdit *coffeeTime_ = spinEdit(names::extraCoding::CoffeeTime, QStringLiteral("Coffeebreak time (min)"), extra::CoffeeMin,
                                     extra::CoffeeMax, 240, extra::SpinStep);
    SpinEdit *coffeeDistance_ = spinEdit(names::extraCoding::CoffeeDistance, QStringLiteral("Coffeebreak distance (km)"),
                                         extra::CoffeeMin, extra::CoffeeMax, 240, extra::SpinStep);
    QListWidget *switches_ = checkList(names::extraCoding::Switches, QStringLiteral("Switches"), extra::SwitchItems);
    QListWidget *gearbox_ = checkList(names::extraCoding::Gearbox, QStringLiteral("Gearbox and consumption"), extra::GearboxItems);
    // The theme radios' group, owned by the page; each button's id is its index in ThemeItems.
    QButtonGroup *theme_ = new QButtonGroup(this);
};

ExtraCodingPage::ExtraCodingPage(PageContext &ctx)
    : session_(ctx.session), shown_(ctx.session, Row, [this](auto bytes) { show(bytes); })
{
    // Both buttons are wired below to their click handlers rather than sending on their own.
    auto *read = commandButton(commandRow(Row.readCode));
    auto *save = commandButton(commandRow(Row.saveCode));

    auto *themes = designate(new QGroupBox, names::extraCoding::Themes, QStringLiteral("Colour theme"));
    auto *themeColumn = new QVBoxLayout(themes);
    for (int i = 0; i < extra::ThemeItems.size(); ++i) {
        auto *radio = new QRadioButton(extra::ThemeItems.at(i));
        radio->setAccessibleName(radio->text());
        radio->setAccessibleDescription(QStringLiteral("RadioGroup2.Items[%1]").arg(i));
        theme_->addButton(radio, i);
        themeColumn->addWidget(radio);
    }
    // Theme 0 starts checked, so checkedId() already names a theme before any record arrives.
    theme_->button(0)->setChecked(true);

    auto *group = new QGroupBox(QStringLiteral("Warnings"));
    group->setAccessibleName(group->title());
    auto *grid = new QGridLayout(group);
    grid->addWidget(read, 0, 0, Qt::AlignLeft);
    grid->addWidget(save, 0, 1, Qt::AlignRight);
    grid->addWidget(warnings_, 1, 0);
    auto *limits = new QGridLayout;
    int row = 0;
    for (SpinEdit *edit : {speedLimit_, coffeeTime_, coffeeDistance_}) {
        // Each caption is read back from the edit's accessible name.
        auto *label = new QLabel(edit->accessibleName());
        label->setBuddy(edit);
        limits->addWidget(label, row, 0);
        limits->addWidget(edit, row++, 1);
    }
    // The stretch below the last edit keeps the three rows at the top.
    limits->setRowStretch(row, 1);
    grid->addLayout(limits, 1, 1);
    grid->addWidget(switches_, 2, 0);
    auto *right = new QVBoxLayout;
    right->addWidget(gearbox_);
    right->addWidget(themes);
    right->addStretch(1);
    grid->addLayout(right, 2, 1);

    auto *outer = new QVBoxLayout(this);
    outer->addWidget(group);

    connect(read, &QPushButton::clicked, this, &ExtraCodingPage::readExtraCodingClicked);
    connect(save, &QPushButton::clicked, this, &ExtraCodingPage::saveExtraCodingClicked);

}

void ExtraCodingPage::readExtraCodingClicked()
{
    // With an empty Asking the box only appears when an upload is under way; otherwise the read
    // goes out at once.
    askThen(session_, window(), QString::fromUtf8(UnitSession::readCommand(Row).caption), {},
            [this] { session_.read(Row); });
}

void ExtraCodingPage::saveExtraCodingClicked()
{
    extra::Values v;
    v.warnings = maskOf(warnings_);
    v.speedLimit = wireValue(*speedLimit_);
    v.switches = maskOf(switches_);
    v.coffeeTime = wireValue(*coffeeTime_);
    v.coffeeDistance = wireValue(*coffeeDistance_);
    v.gearbox = maskOf(gearbox_);
    // The checked radio's id, its ThemeItems index.
    v.theme = theme_->checkedId();
    Asking asking;
    // An unread record makes askThen ask before saving even with no upload under way.
    asking.notRead = !session_.recordRead(Row);
    // Bytes 5 and 6 go out as this session's unit gave them: the engine puts them in.
    const extra::Record record = extra::encode(v, 0, 0);
    askThen(session_, window(), QString::fromUtf8(commandRow(Row.saveCode).caption), asking,
            [this, record] {
                shown_.saveLeft();
                session_.write(Row, record);
            });
}

void ExtraCodingPage::show(std::span<const std::uint8_t> bytes)
{
    // Each mask checks its list item by item, and the theme checks the radio whose id is v.theme.
    const extra::Values v = extra::decode(asRecord<extra::Record>(bytes));
    speedLimit_->setValue(v.speedLimit);
    coffeeTime_->setValue(v.coffeeTime);
    coffeeDistance_->setValue(v.coffeeDistance);
    checkByMask(warnings_, v.warnings);
    checkByMask(switches_, v.switches);
    checkByMask(gearbox_, v.gearbox);
    theme_->button(v.theme)->setChecked(true);
}

} // namespace

// Created without a parent; whoever takes the page owns it.
QWidget *createExtraCodingPage(PageContext &ctx) { return new ExtraCodingPage(ctx); }

} // namespace mfd
