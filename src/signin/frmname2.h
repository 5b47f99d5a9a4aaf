#pragma once
// Sign-in screen "РЕГИСТРАЦИЯ в программе": group, surname, password; on the right password the
// main menu replaces it. Every activation also makes sure oprosi has nvoprreal and npravilnepol.
#include "screenkit/datasource.h"
#include "ui/screen.h"
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace store {
class Database;
}

class frmname2 : public platform::Screen {
    Q_OBJECT
public:
    explicit frmname2(platform::Services& s);
    ~frmname2() override;
    void activate() override;

    // The procedures of the screen.
    void insertfield();
    void newname();
    void fullname();
    void fullnametext();
    void cmdbegin_Click();

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void dbcnamname_Click();
    void dbcnamgroup_Click();

    QLabel* lblvvod_;
    QComboBox* dbcnamgroup_;
    QComboBox* dbcnamname_;
    QLineEdit* txtpass_;
    QLineEdit* txtfullname_;
    QPushButton* cmdbegin_;
    bound::DataSource* datnamgroup_;
    bound::DataSource* datnamname_;
    std::shared_ptr<store::Database> db_;
    bool marked_ = false;       // the start-up benchmark's marker asked for
    bool markAtPaint_ = false;  // and due at the next paint
};
