#pragma once
// Main menu "ОСНОВНОЕ МЕНЮ": new test, interrupted test, password change, re-registration,
// about box, exit; the signed-in user and a clock refreshed once a minute.
#include "store/passwords.h"
#include "ui/screen.h"
#include <memory>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace platform {
class Timer;
}
namespace store {
class Database;
}

class frmmenu : public platform::Screen {
    Q_OBJECT
public:
    // storage: how a changed password is stored (the installation's PASSWORDHASH).
    frmmenu(platform::Services& s, passwords::Storage storage);
    ~frmmenu() override;
    void activate() override;

    void tmrmenu_Timer();
    void mnutestbegin_Click();
    void mnutestold_Click();
    void mnuregpass_Click();
    void mnuregback_Click();
    void mnutestexit_Click();
    void mnuhelpprogram_Click();
    void cmdpasschange_Click();
    void cmdpasscancel_Click();

    // "Модуль тестирования ... Версия 1.41.0"
    static QString aboutText();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    passwords::Storage storage_;
    void showNow();
    int untilNextMinute() const;
    void leaveMenuFor(platform::ScreenId id);

    QLabel* lblmenuname_;
    QLabel* lblmenunow_;
    platform::Timer* tmrmenu_;
    QGroupBox* Framnupass_;
    QLineEdit* txtoldpass_;
    QLineEdit* txtnewpass_;
    QLineEdit* txtconfpass_;
    std::shared_ptr<store::Database> db_;
};
