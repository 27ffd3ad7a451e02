// "Config": the unit's vehicle configuration record as ten settings, read, saved and refreshed
// by the service commands whose answer is that same record.
#include "pages/designer_names.h"
#include "pages/page_context.h"
#include "engine/unit/config_record.h"
#include "engine/unit/command_table.h"
#include "engine/unit/record_table.h"
#include "widgets/blank_caption.h"
#include "widgets/controls.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace mfd {

namespace {

// The configuration record's table row, giving the read and save codes the page's buttons use and
// the record shown_ is built for.
const RecordRow &Row = recordRow(Record::Config);

// Creates its controls as member initializers and lays them out in the constructor. Turns "Save
// Config" into a record merged onto the last known one; records come back through shown_ into
// show().
class ConfigPage : public QWidget {
public:
    explicit ConfigPage(PageContext &ctx);

private:
    void saveConfigClicked();  // "Save Config"
    // A configuration record: the reply to "Read Config" and to "Reset all BC", or a save's.
    void show(std::span<const std::uint8_t> bytes);

    UnitSession &session_;
    std::function<void(const QString &)> reportError_;
    // Hands each received or saved record's bytes to show().
    RecordShown shown_;

    // Each control gets its designer name and caption here; the two battery edits below share the
    // caption "9. Battery calibration".
    EditableList *version_ = editableList(names::config::Version, QStringLiteral("1. Version"), config::VersionEntries);
    SpinEdit *number_ = spinEdit(names::config::Number, QStringLiteral("2. №"), config::NumberMin, config::NumberMax,
                                 config::NumberMin);
    EditableList *canMode_ = editableList(names::config::CanMode, QStringLiteral("3. 46-CCSM"), config::CanModeEntries);
    EditableList *display_ = editableList(names::config::Display, QStringLiteral("4. Type of Display"), config::DisplayEntries);
    EditableList *model_ = editableList(names::config::Model, QStringLiteral("5. Mark and Model"), config::CarModelEntries);
    EditableList *language_ = editableList(names::config::Language, QStringLiteral("6. Language"), config::LanguageEntries);
    EditableList *buttons_ = editableList(names::config::Buttons, QStringLiteral("7. Buttons"), config::ButtonEntries);
    EditableList *boost_ = editableList(names::config::Boost, QStringLiteral("8. Turbo Boost"), config::BoostEntries);
    SpinEdit *battery1_ = spinEdit(names::config::Battery1, QStringLiteral("9. Battery calibration"), config::BatteryMin,
                                   config::BatteryMax, config::BatteryMin);
    SpinEdit *battery2_ = spinEdit(names::config::Battery2, QStringLiteral("9. Battery calibration"), config::BatteryMin,
                                   config::BatteryMax, config::BatteryMin);
    EditableList *remap_ = editableList(names::config::Remap, QStringLiteral("10. Remap Buttons"), config::RemapEntries);
};

ConfigPage::ConfigPage(PageContext &ctx)
    : session_(ctx.session), reportError_(ctx.reportError), shown_(ctx.session, Row, [this](auto bytes) { show(bytes); })
{
    // Start states: a model text that is no entry, the boost list showing entry 1, and only
    // "10. Remap Buttons" with a selected entry.
    version_->setText(QStringLiteral("7"));
    model_->setText(QStringLiteral("01 GOLF 4(immo3)"));
    boost_->setText(config::BoostEntries.at(1));
    remap_->setSelectedIndex(0);

    // "Read Config" and "Reset all BC" send their commands on click by themselves and "Reboot" is
    // made to; only "Save" is wired to saveConfigClicked below, since its record is built from the
    // page.
    auto *read = sendButton(session_, Row.readCode);
    auto *save = commandButton(commandRow(Row.saveCode));
    auto *resetBc = sendButton(session_, code::ResetAllBc);
    const UnitCommand &rebootCommand = commandRow(code::Reboot);
    auto *reboot = sendsOnClick(largeCommandButton(rebootCommand), session_, rebootCommand);

    auto *group = new QGroupBox(QStringLiteral("Configuration"));
    group->setAccessibleName(group->title());
    auto *grid = new QGridLayout(group);
    int row = 0;
    grid->addWidget(read, row++, 0, Qt::AlignLeft);
    // Caption in column 0 with its control as buddy, the control spanning columns 1 to 3.
    const auto addRow = [&](const QString &caption, QWidget *control) {
        auto *label = new QLabel(caption);
        label->setBuddy(control);
        grid->addWidget(label, row, 0);
        grid->addWidget(control, row++, 1, 1, 3);
    };
    {
        auto *label = new QLabel(QStringLiteral("1. Version"));
        label->setBuddy(version_);
        grid->addWidget(label, row, 0);
        grid->addWidget(version_, row, 1);
        auto *numberLabel = new QLabel(QStringLiteral("2. №"));
        numberLabel->setBuddy(number_);
        grid->addWidget(numberLabel, row, 2, Qt::AlignRight);
        grid->addWidget(number_, row++, 3);
    }
    addRow(QStringLiteral("3. 46-CCSM"), canMode_);
    addRow(QStringLiteral("4. Type of Display"), display_);
    addRow(QStringLiteral("5. Mark and Model"), model_);
    addRow(QStringLiteral("6. Language"), language_);
    addRow(QStringLiteral("7. Buttons"), buttons_);
    addRow(QStringLiteral("8. Turbo Boost"), boost_);
    {
        // The two battery values sit on one row spanning all four columns, the first behind the
        // BlankCaption.
        auto *battery = new QHBoxLayout;
        battery->addWidget(
            new BlankCaption(QStringLiteral("9. Battery calibration                         /"), battery1_));
        battery->addWidget(battery2_);
        battery->addStretch(1);
        grid->addLayout(battery, row++, 0, 1, 4);
    }
    addRow(QStringLiteral("10. Remap Buttons"), remap_);
    grid->addWidget(save, row++, 0, Qt::AlignLeft);
    // Columns 1 and 3, the two edit columns, take the extra width.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    auto *side = new QVBoxLayout;
    side->addWidget(resetBc);
    side->addStretch(1);
    side->addWidget(reboot);

    auto *outer = new QHBoxLayout(this);
    outer->addWidget(group, 1);
    outer->addLayout(side);

    connect(save, &QPushButton::clicked, this, &ConfigPage::saveConfigClicked);

}

void ConfigPage::saveConfigClicked()
{
    // Each list hands the encoder both its selected index and its text.
    const auto list = [](const EditableList *l) { return config::ListState{l->selectedIndex(), l->text()}; };
    config::PageValues page;
    page.number = wireValue(*number_);
    page.version = version_->text();
    page.display = display_->text();
    page.canMode = list(canMode_);
    page.buttons = list(buttons_);
    page.language = list(language_);
    page.battery = {wireValue(*battery1_), wireValue(*battery2_)};
    page.model = model_->text();
    page.boost = list(boost_);
    page.remap = list(remap_);

    // The page values are encoded over the last record known for this session; when encode() gives
    // no record, its error is reported and nothing is asked or sent.
    const config::SaveResult built = config::encode(page, asRecord<config::Record>(session_.lastKnownRecord(Row)));
    if (!built.record) {
        reportError_(built.error);
        return;
    }
    // Byte 19, which the page does not show, goes out as the unit keeps it: the engine reads the
    // record first when this session has not.
    Asking asking;
    // A record this session never read makes askThen add the not-read question, and then it asks
    // even with no upload under way.
    asking.notRead = !session_.recordRead(Row);
    askThen(session_, window(), QString::fromUtf8(commandRow(Row.saveCode).caption), asking,
            [this, record = *built.record] {
                // shown_ is told of the save before the write is queued.
                shown_.saveLeft();
                session_.write(Row, record);
            });
}

void ConfigPage::show(std::span<const std::uint8_t> bytes)
{
    const config::Shown shown = config::decode(asRecord<config::Record>(bytes));
    // Every list starts empty, so one whose value matches no entry shows neither text nor selection.
    for (EditableList *l : {remap_, version_, display_, canMode_, buttons_, language_, model_, boost_})
        l->setText(QString());
    // With the lists emptied, version and the numbers are set from values and the other lists by
    // their decoded entry index.
    number_->setValue(shown.number);
    version_->setText(shown.version);
    display_->setSelectedIndex(shown.display);
    canMode_->setSelectedIndex(shown.canMode);
    buttons_->setSelectedIndex(shown.buttons);
    language_->setSelectedIndex(shown.language);
    battery1_->setValue(shown.battery[0]);
    battery2_->setValue(shown.battery[1]);
    remap_->setSelectedIndex(shown.remap);
    model_->setSelectedIndex(shown.model);
    boost_->setSelectedIndex(shown.boost);
}

} // namespace

// The page has no parent here, so whoever takes it owns it.
QWidget *createConfigPage(PageContext &ctx) { return new ConfigPage(ctx); }

} // namespace mfd
