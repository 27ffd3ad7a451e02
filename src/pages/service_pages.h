#pragma once
// "Keys emul" and "Screen Setup": one button (or check box) per one-shot command.

#include <QPixmap>
#include <QWidget>

class QCheckBox;

namespace mfd {

class SpinEdit;
class UnitSession;

// The unit's keys as the stalk carries them: short press on the left, long press on the right.
class KeysPage : public QWidget {
    Q_OBJECT
public:
    explicit KeysPage(UnitSession &session, QWidget *parent = nullptr);

    void keyPlusClicked();  // "+"
    void keyMinusClicked(); // "-"
    void keyResetClicked(); // "Reset"
    void keyLongResetClicked(); // "Long reset"
    void keyLongPlusClicked(); // "LONG+"
    void keyLongMinusClicked(); // "LONG-"

    // Where the picture draws the tip's "Reset" key, in picture coordinates; the bottom row of
    // buttons stands level with it.
    static QPoint resetKeyCentre();

private:
    UnitSession &session_;
};

// Screen size adjustment and the debug commands; the gamma pages take the right half.
class ScreenSetupPage : public QWidget {
    Q_OBJECT
public:
    ScreenSetupPage(UnitSession &session, QWidget *gamma, QWidget *parent = nullptr);

    void screenSizeSetupClicked(); // "Screen size setup"
    void topLineDownClicked(); // "Top line" "Down"
    void topLineUpClicked(); // "Top line" "Up"
    void bottomLineDownClicked(); // "Bottom line" "Down"
    void bottomLineUpClicked(); // "Bottom line" "Up"
    void saveSizeClicked(); // "Save size"
    void brightnessClicked();  // "Brightness"
    void sleepInClicked(); // "Sleep In"
    void sleepOutClicked(); // "Sleep Out"
    void doorsClicked(); // "Doors"
    void kl15Toggled(); // "kl 15"
    void turboTimerOnClicked(); // "TurboTimer switch ON"
    void turboTimerOffClicked(); // "TurboTimer switch OFF"

private:
    QWidget *buildScreenSize();
    QWidget *buildDebug();

    UnitSession &session_;
    SpinEdit *brightness_ = nullptr;
    SpinEdit *doors_ = nullptr;
    QCheckBox *kl15_ = nullptr;
};

// The steering-column stalk with its "+"/"-" rocker and the "Reset" key on its tip.
QPixmap stalkPicture();

} // namespace mfd
