#pragma once
// Test catalogue "ВЫБОР НОВЫХ ТЕСТОВ": the tests open to the examinee's group now, the selected
// test's properties, and the start of a test (choice/attempt.h).
#include "screenkit/datasource.h"
#include "ui/screen.h"
#include <QDateTime>
#include <QMap>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace platform {
class Timer;
}
namespace store {
class Database;
}
namespace catalogue {
struct Properties;
}

class frmscen2 : public platform::Screen {
    Q_OBJECT
public:
    explicit frmscen2(platform::Services& s);
    ~frmscen2() override;
    void activate() override;

    void scenlistbox();
    void scenproperties();
    // The start: cmdscenario, the double click in dblscen and the automaton's timer.
    void cmdscenario_Click();
    void cmdscenarioexit_Click();
    // The automaton's start check (frmscen2_aut.cpp).
    void tmrautscen_Timer();

    // The moment at which the automaton starts the selected test.
    QDateTime autnowbegin() const { return autnowbegin_; }
    platform::Timer* tmrautscen() const { return tmrautscen_; }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    QLineEdit* box(const QString& name) const { return boxes_.value(name); }
    // The selected test's properties into the panel and the context.
    void apply(const catalogue::Properties& p);
    void backToMenu();

    QListWidget* dblscen_;
    bound::DataSource* datscen_;
    QMap<QString, QLineEdit*> boxes_;
    QCheckBox* chkscenprevent_;
    QPushButton* cmdscenario_;
    platform::Timer* tmrautscen_;
    std::shared_ptr<store::Database> db_;
    QDateTime autnowbegin_;
    bool leaving_ = false;
    bool autRefused_ = false;  // the selected test cannot start: the automaton leaves it
};
