#pragma once
// Results screen "ИТОГ": reads the attempt varopros back from the database and shows it by the
// test's assessment kind; back to the menu, sign in again, or leave the program.
#include "ui/screen.h"
#include <QFont>
#include <QMap>
#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace store {
class Database;
}
namespace bound {
class DataSource;
}

class frmresultat : public platform::Screen {
    Q_OBJECT
public:
    explicit frmresultat(platform::Services& s);
    ~frmresultat() override;
    void activate() override;

    void cmdresok_Click();
    void Command1_Click();
    void cmdresexit_Click();
    // Printing (frmresultat_print.cpp).
    void cmdresprint_Click();
    void cmdautres_Click();

    QLineEdit* box(const QString& name) const { return boxes_.value(name); }
    QLabel* label(const QString& name) const { return labels_.value(name); }

private:
    void leaveOnceFor(platform::ScreenId id);

    QGroupBox* Fraresultat_;
    QMap<QString, QLineEdit*> boxes_;
    QMap<QString, QLabel*> labels_;
    QLabel* lblmsgcaption_;
    QLabel* lblmsgraiting_;
    QTabWidget* SSTab1_;
    QPlainTextEdit* txtresmsg_[5];
    QPushButton* cmdautres_;
    bound::DataSource* datresultat_;
    QFont boxFont_;
    std::shared_ptr<store::Database> db_;
    bool leaving_ = false;
};
