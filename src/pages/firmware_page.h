#pragma once
// "Firmware load": four rows of path field, picker and "Send". The unit's firmware transfer has
// no step in the driver, so the window keeps this page disabled; a "Send" only leaves its request.

#include <QWidget>

class QLineEdit;
class QPushButton;

namespace mfd {

class UnitSession;

class FirmwarePage : public QWidget {
    Q_OBJECT
public:
    // window owns the open-file dialog the image page shares.
    FirmwarePage(UnitSession &session, QWidget *window, QWidget *parent = nullptr);

    // A row's "..." and its "Send", rows 0 to 3 from the top.
    void pickClicked(int row);
    void sendClicked(int row);

private:

    struct Row {
        QLineEdit *field = nullptr;
        QPushButton *picker = nullptr;
        QPushButton *send = nullptr;
    };
    UnitSession &session_;
    QWidget *window_;
    Row rows_[4];
};

} // namespace mfd
