// "Screen Setup": the "Screen size" and "Debug" groups on the left, the gamma pages on the right.
#include "pages/designer_names.h"
#include "pages/page_context.h"
#include "pages/service_pages.h"
#include "engine/unit/command_table.h"
#include "widgets/controls.h"
#include "widgets/designer.h"
#include "widgets/spin_edit.h"

#include <QCheckBox>
#include <QSignalBlocker>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace mfd {

// The left column stacks the two groups with a stretch below them, so they stay at the top. It
// takes stretch 1, and so does the gamma widget or, without one, an empty stretch, so the left
// half keeps half the width either way. addWidget makes this page the gamma widget's parent.
ScreenSetupPage::ScreenSetupPage(UnitSession &session, QWidget *gamma, QWidget *parent) : QWidget(parent), session_(session)
{
    auto *outer = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    left->addWidget(buildScreenSize());
    left->addWidget(buildDebug());
    left->addStretch(1);
    outer->addLayout(left, 1);
    if (gamma)
        outer->addWidget(gamma, 1);
    else
        outer->addStretch(1);
}

// All six buttons come from sendButton, so each click asks what its row overwrites and then sends
// that row's command, with no handler here. "Setup" spans row 0 and "Save" spans row 3, three
// columns each, with the line buttons between them. The stretch on the empty column 3 keeps the
// buttons packed to the left.
QWidget *ScreenSetupPage::buildScreenSize()
{
    auto *group = new QGroupBox(QStringLiteral("Screen size"));
    auto *grid = new QGridLayout(group);
    auto *setup = sendButton(session_, code::ScreenSizeSetup);
    auto *topUp = sendButton(session_, code::TopLineUp);
    auto *topDown = sendButton(session_, code::TopLineDown);
    auto *bottomUp = sendButton(session_, code::BottomLineUp);
    auto *bottomDown = sendButton(session_, code::BottomLineDown);
    auto *save = sendButton(session_, code::SaveSize);
    grid->addWidget(setup, 0, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Top line")), 1, 0);
    grid->addWidget(topUp, 1, 1);
    grid->addWidget(topDown, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Bottom line")), 2, 0);
    grid->addWidget(bottomUp, 2, 1);
    grid->addWidget(bottomDown, 2, 2);
    grid->addWidget(save, 3, 0, 1, 3);
    grid->setColumnStretch(3, 1);
    return group;
}

QWidget *ScreenSetupPage::buildDebug()
{
    auto *group = new QGroupBox(QStringLiteral("Debug"));
    auto *grid = new QGridLayout(group);

    // The two edits are kept in members so that argumentButton reads whatever number they show at
    // the moment of the click.
    brightness_ = spinEdit(names::screenSetup::BrightnessValue, QStringLiteral("Brightness"), 0, 100, 0, 10);
    auto *brightness = argumentButton(code::Brightness, brightness_);
    auto *sleepIn = sendButton(session_, code::SleepIn);
    auto *sleepOut = sendButton(session_, code::SleepOut);
    doors_ = spinEdit(names::screenSetup::DoorsValue, QStringLiteral("Doors"), 0, 32, 0);
    auto *doors = argumentButton(code::Doors, doors_);
    // The box is built from the Kl15On row, but kl15Toggled chooses between Kl15On and Kl15Off
    // from its tick each time.
    kl15_ = commandCheckBox(commandRow(code::Kl15On));
    // Nothing reads "s86"; it keeps its tick and sends nothing.
    auto *s86 = designate(new QCheckBox(QStringLiteral("s86")), names::screenSetup::S86, QStringLiteral("s86"));
    auto *turboOn = sendButton(session_, code::TurboTimerOn);
    auto *turboOff = sendButton(session_, code::TurboTimerOff);

    grid->addWidget(brightness, 0, 0);
    grid->addWidget(brightness_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("%")), 0, 2);
    grid->addWidget(sleepIn, 1, 0);
    grid->addWidget(sleepOut, 2, 0);
    grid->addWidget(doors, 3, 0);
    grid->addWidget(doors_, 3, 1);
    auto *checks = new QHBoxLayout;
    checks->addWidget(kl15_);
    checks->addWidget(s86);
    checks->addStretch(1);
    grid->addLayout(checks, 4, 0, 1, 3);
    grid->addWidget(turboOn, 5, 0, 1, 2);
    grid->addWidget(turboOff, 6, 0, 1, 2);
    grid->setColumnStretch(3, 1);

    // Every change of the tick counts, the program's own included.
    connect(kl15_, &QCheckBox::toggled, this, &ScreenSetupPage::kl15Toggled);
    return group;
}

// The value is read and copied when the click comes, before the question is asked. An edit changed
// while the question is open therefore does not change what goes: with 40 shown at the click,
// send(command, 40) follows the answer.
QPushButton *ScreenSetupPage::argumentButton(std::uint8_t code, SpinEdit *edit)
{
    const UnitCommand &command = commandRow(code);
    QPushButton *b = commandButton(command);
    connect(b, &QPushButton::clicked, this, [this, &command, edit] {
        // The edit shows the number it sends, even when the click came without a focus change.
        edit->bringShownNumberIntoRange();
        const int value = edit->value();
        askThen(session_, window(), QString::fromUtf8(command.caption), askingFor(command),
                [this, &command, value] { session_.send(command, value); });
    });
    return b;
}

// When this runs, the box already shows its new tick: ticked sends Kl15On and unticked sends
// Kl15Off. If the question is declined, the box is flipped back. The blocker keeps that flip from
// emitting toggled, which would run this handler and ask again.
void ScreenSetupPage::kl15Toggled()
{
    const UnitCommand &command = commandRow(kl15_->isChecked() ? code::Kl15On : code::Kl15Off);
    // A declined question leaves the box as the unit has it.
    askThen(session_, window(), QString::fromUtf8(command.caption), askingFor(command),
            [this, &command] { session_.send(command); },
            [this] {
                const QSignalBlocker block(kl15_);
                kl15_->setChecked(!kl15_->isChecked());
            });
}

// Only the session is taken from ctx. The page has no parent until the window places it.
QWidget *createScreenSetupPage(PageContext &ctx, QWidget *gamma)
{
    return new ScreenSetupPage(ctx.session, gamma);
}

} // namespace mfd
