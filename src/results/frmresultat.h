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
    bool scalesItself() const override {
        return true;
    }  // its font grows by the display's factor as far as its room allows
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
    // The twips layout's enlargement, so that its texts fit in the workstation's font.
    double scale() const { return scale_; }

private:
    void leaveOnceFor(platform::ScreenId id);
    int px(int twips) const { return qRound(twips * scale_ / 15.0); }
    void place(QWidget* w, int x, int y, int wdt, int h) const { w->setGeometry(px(x), px(y), px(wdt), px(h)); }

    QGroupBox* Fraresultat_;
    QMap<QString, QLineEdit*> boxes_;
    QMap<QString, QLabel*> labels_;
    QLabel* lblmsgcaption_;
    QLabel* lblmsgraiting_;
    QTabWidget* SSTab1_;
    QPlainTextEdit* txtresmsg_[5];
    QPushButton* cmdautres_;
    bound::DataSource* datresultat_;
    double scale_ = 1.0;
    std::shared_ptr<store::Database> db_;
    bool leaving_ = false;
};
