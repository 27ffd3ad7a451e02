// "Screen Setup": the "Screen size" and "Debug" groups on the left, the gamma pages on the right.
#include "pages/page_context.h"
#include "pages/service_pages.h"
#include "engine/commands.h"
#include "engine/unit_session.h"
#include "widgets/controls.h"
#include "widgets/designer.h"
#include "widgets/spin_edit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace mfd {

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

QWidget *ScreenSetupPage::buildScreenSize()
{
    auto *group = new QGroupBox(QStringLiteral("Screen size"));
    auto *grid = new QGridLayout(group);
    auto *setup = button("Button13", QStringLiteral("Screen size setup"));
    auto *topUp = button("Button15", QStringLiteral("Up"));
    auto *topDown = button("Button14", QStringLiteral("Down"));
    auto *bottomUp = button("Button17", QStringLiteral("Up"));
    auto *bottomDown = button("Button16", QStringLiteral("Down"));
    auto *save = button("Button18", QStringLiteral("Save size"));
    grid->addWidget(setup, 0, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Top line")), 1, 0);
    grid->addWidget(topUp, 1, 1);
    grid->addWidget(topDown, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Bottom line")), 2, 0);
    grid->addWidget(bottomUp, 2, 1);
    grid->addWidget(bottomDown, 2, 2);
    grid->addWidget(save, 3, 0, 1, 3);
    grid->setColumnStretch(3, 1);

    connect(setup, &QPushButton::clicked, this, &ScreenSetupPage::screenSizeSetupClicked);
    connect(topDown, &QPushButton::clicked, this, &ScreenSetupPage::topLineDownClicked);
    connect(topUp, &QPushButton::clicked, this, &ScreenSetupPage::topLineUpClicked);
    connect(bottomDown, &QPushButton::clicked, this, &ScreenSetupPage::bottomLineDownClicked);
    connect(bottomUp, &QPushButton::clicked, this, &ScreenSetupPage::bottomLineUpClicked);
    connect(save, &QPushButton::clicked, this, &ScreenSetupPage::saveSizeClicked);
    return group;
}

QWidget *ScreenSetupPage::buildDebug()
{
    auto *group = new QGroupBox(QStringLiteral("Debug"));
    auto *grid = new QGridLayout(group);

    auto *brightness = button("Button1", QStringLiteral("Brightness"));
    brightness_ = spinEdit("SpinEdit2", QStringLiteral("Brightness"), 0, 100, 0, 10);
    auto *sleepIn = button("Button19", QStringLiteral("Sleep In"));
    auto *sleepOut = button("Button20", QStringLiteral("Sleep Out"));
    auto *doors = button("Button21", QStringLiteral("Doors"));
    doors_ = spinEdit("SpinEdit1", QStringLiteral("Doors"), 0, 32, 0);
    kl15_ = designate(new QCheckBox(QStringLiteral("kl 15")), "CheckBox1", QStringLiteral("kl 15"));
    // Nothing reads "s86"; it keeps its tick and sends nothing.
    auto *s86 = designate(new QCheckBox(QStringLiteral("s86")), "CheckBox2", QStringLiteral("s86"));
    auto *turboOn = button("Button29", QStringLiteral("TurboTimer switch ON"));
    auto *turboOff = button("Button30", QStringLiteral("TurboTimer switch OFF"));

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

    connect(brightness, &QPushButton::clicked, this, &ScreenSetupPage::brightnessClicked);
    connect(sleepIn, &QPushButton::clicked, this, &ScreenSetupPage::sleepInClicked);
    connect(sleepOut, &QPushButton::clicked, this, &ScreenSetupPage::sleepOutClicked);
    connect(doors, &QPushButton::clicked, this, &ScreenSetupPage::doorsClicked);
    // Every change of the tick counts, the program's own included.
    connect(kl15_, &QCheckBox::toggled, this, &ScreenSetupPage::kl15Toggled);
    connect(turboOn, &QPushButton::clicked, this, &ScreenSetupPage::turboTimerOnClicked);
    connect(turboOff, &QPushButton::clicked, this, &ScreenSetupPage::turboTimerOffClicked);
    return group;
}

void ScreenSetupPage::screenSizeSetupClicked() { session_.send(commandRow(code::ScreenSizeSetup)); }
void ScreenSetupPage::topLineDownClicked() { session_.send(commandRow(code::TopLineDown)); }
void ScreenSetupPage::topLineUpClicked() { session_.send(commandRow(code::TopLineUp)); }
void ScreenSetupPage::bottomLineDownClicked() { session_.send(commandRow(code::BottomLineDown)); }
void ScreenSetupPage::bottomLineUpClicked() { session_.send(commandRow(code::BottomLineUp)); }
void ScreenSetupPage::saveSizeClicked() { session_.send(commandRow(code::SaveSize)); }
void ScreenSetupPage::brightnessClicked()
{
    // The edit shows the number it sends, even when the click came without a focus change.
    brightness_->bringShownNumberIntoRange();
    session_.send(commandRow(code::Brightness), brightness_->value());
}
void ScreenSetupPage::sleepInClicked() { session_.send(commandRow(code::SleepIn)); }
void ScreenSetupPage::sleepOutClicked() { session_.send(commandRow(code::SleepOut)); }
void ScreenSetupPage::doorsClicked()
{
    doors_->bringShownNumberIntoRange();
    session_.send(commandRow(code::Doors), doors_->value());
}
void ScreenSetupPage::kl15Toggled() { session_.send(commandRow(kl15_->isChecked() ? code::Kl15On : code::Kl15Off)); }
void ScreenSetupPage::turboTimerOnClicked() { session_.send(commandRow(code::TurboTimerOn)); }
void ScreenSetupPage::turboTimerOffClicked() { session_.send(commandRow(code::TurboTimerOff)); }

QWidget *createScreenSetupPage(PageContext &ctx, QWidget *gamma)
{
    return new ScreenSetupPage(ctx.session, gamma);
}

} // namespace mfd
