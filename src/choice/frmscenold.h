#pragma once
// Resumption "Продолжение тестирования": the examinee's attempts that were interrupted (status 3)
// or never finished (status 0), and the continuation of one of them in the test window.
#include "ui/screen.h"
#include <memory>

class QPushButton;
class QTableWidget;

namespace bound {
class DataSource;
}
namespace store {
class Database;
}

namespace resumption {

// The row source of the list: every attempt of the user with status 3 or 0, in title order.
QString listSql(qint64 polsovatelid);

enum class Result {
    Resumed,  // the context holds the attempt's test and the attempt; its row has status 0
    Vanished  // the attempt's test no longer exists: nothing written
};

// Continues attempt `opros` of test `scenarioid` (titled `scenario`): the test's switches,
// limits, question count, marks and automaton settings into the context as the start of a test
// sets them (the per-question exemption of the examinee included), the points bounds, varball and
// varnpravilnepol 0 (loading rebuilds them from the answer records), varopros; then the row's
// status 0 (no transaction, no retry) and varprerivan 0. Engine errors pass through.
Result resume(platform::Services& s, store::Database& db, qint64 scenarioid, const QString& scenario, qint64 opros);

}  // namespace resumption

class frmscenold : public platform::Screen {
    Q_OBJECT
public:
    explicit frmscenold(platform::Services& s);
    ~frmscenold() override;
    void activate() override;

    void cmdscenold_Click();
    void cmdscenoldexit_Click();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void backToMenu();
    // The answer database, where the attempts' leases are (opened at first use).
    std::shared_ptr<store::Database> answers();
    // The last column: the computer of a running workstation that holds the attempt.
    void showHolders();
    // The attempt's lease for this workstation; false (with the message) when another running
    // workstation holds it, or after Cancel in the retry box.
    bool takeLease(qint64 opros);

    QTableWidget* Dbgscenold_;
    bound::DataSource* datscenold_;
    QPushButton* cmdscenold_;
    std::shared_ptr<store::Database> db_;
    std::shared_ptr<store::Database> db1_;
    bool leaving_ = false;
};
