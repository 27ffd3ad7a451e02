#pragma once
// "Keys emul" and "Screen Setup": one button (or check box) per one-shot command.

#include <QPixmap>
#include <QWidget>
#include <cstdint>

class QCheckBox;
class QPushButton;

namespace mfd {

class SpinEdit;
class UnitSession;

// The unit's keys as the stalk carries them: short press on the left, long press on the right.
class KeysPage : public QWidget {
    Q_OBJECT
public:
    explicit KeysPage(UnitSession &session, QWidget *parent = nullptr);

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

    void kl15Toggled(); // "kl 15"

private:
    QWidget *buildScreenSize();
    QWidget *buildDebug();
    // "Brightness" and "Doors": the command with the number its edit shows.
    QPushButton *argumentButton(std::uint8_t code, SpinEdit *edit);

    UnitSession &session_;
    SpinEdit *brightness_ = nullptr;
    SpinEdit *doors_ = nullptr;
    QCheckBox *kl15_ = nullptr;
};

// The steering-column stalk with its "+"/"-" rocker and the "Reset" key on its tip.
QPixmap stalkPicture();

} // namespace mfd
