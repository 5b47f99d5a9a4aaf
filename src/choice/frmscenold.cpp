/*
 * Lists the user's attempts that are marked interrupted or in progress and continues the chosen
 * one. activate fills the grid, and showHolders adds the computer that holds an attempt now. A
 * click first takes the attempt's lease in the second database, then resumption::resume refills
 * the shared variables from the test's row and marks the attempt as in progress, and after that
 * the databases are closed and the test screen opens. The lease must come before resume, because
 * resume changes the attempt's row.
 */
#include "choice/frmscenold.h"
#include "choice/attempt.h"
#include "choice/properties.h"
#include "screenkit/datasource.h"
#include "screenkit/look.h"
#include "startup/variable.h"
#include "store/codes.h"
#include "store/engine.h"
#include "store/lease.h"
#include "store/retry.h"
#include "ui/displayscale.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using namespace variable;
using platform::tw;

namespace {

const char* const kNoAttempts = "У Вас нет прерванных тестов.";
const char* const kVanished = "Тест этой попытки больше недоступен.";

QString nz(const QVariant& v) { return bound::text(v); }

// A date or time column as the system shows it.
QString dateText(const platform::SystemFormats& f, const QVariant& v) {
    if (!v.isValid() || v.isNull()) return QString();
    if (v.typeId() == QMetaType::QDate) return f.date(v.toDate());
    if (v.typeId() == QMetaType::QDateTime) return f.date(v.toDateTime().date());
    // A column that arrives as text is cut to its first 10 characters, the length of yyyy-MM-dd,
    // so a time behind the date is dropped. Text that does not parse is shown as it came.
    const QDate d = QDate::fromString(v.toString().left(10), Qt::ISODate);
    return d.isValid() ? f.date(d) : v.toString();
}
QString timeText(const platform::SystemFormats& f, const QVariant& v) {
    if (!v.isValid() || v.isNull()) return QString();
    if (v.typeId() == QMetaType::QTime) return f.time(v.toTime());
    if (v.typeId() == QMetaType::QDateTime) return f.time(v.toDateTime().time());
    const QString s = v.toString();
    // Takes the part after the last space, or the whole text when there is none. "H" accepts a
    // single digit, so a value ending in " 9:05:00" is read as five past nine.
    const QTime t = QTime::fromString(s.section(QLatin1Char(' '), -1), QStringLiteral("H:mm:ss"));
    return t.isValid() ? f.time(t) : s;
}

// The last column names the computer of a running workstation that holds the attempt now.
enum Column {
    ColScenario,
    ColScenarioid,
    ColOprosid,
    ColDatebegin,
    ColTimebegin,
    ColHolder,
    // Stays last, since its value, 6, is the number of columns; the header labels in activate
    // follow this order.
    ColCount
};

}  // namespace

namespace resumption {

// Attempts in progress are listed as well, because resume itself sets that state and a workstation
// that stopped in mid-test may have left it behind. Whether someone else is running the attempt is
// told by the lease, not by this column. The brackets round the two states matter: "and" binds
// tighter than "or", and without them the second state would match other users' attempts.
QString listSql(qint64 polsovatelid) {
    return QStringLiteral(
               "select  scenarii.scenario, scenarii.scenarioid, oprosi.oprosid, oprosi.datebegin, "
               "oprosi.timebegin from scenarii , polsovateli , oprosi   where polsovateli.polsovatelid=") +
           QString::number(polsovatelid) +
           QStringLiteral(
               " and oprosi.polsovatelid=polsovateli.polsovatelid and oprosi.scenarioid=scenarii.scenarioid "
               "and (oprosi.prerivan=") +
           QString::number(prerivan::Interrupted) + QStringLiteral(" or oprosi.prerivan=") +
           QString::number(prerivan::InProgress) + QStringLiteral(") order by scenarii.scenario");
}

// Refills the shared variables for a continued attempt, in an order that later steps depend on:
// the switches, the question count, the points bounds, then the attempt's state. Both Vanished
// returns come before the update of oprosi, so the attempt's row is not marked when its test is
// gone, though varscenarioid has changed by then.
Result resume(platform::Services& s, store::Database& db, qint64 scenarioid, const QString& scenario, qint64 opros) {
    const platform::SystemFormats& f = *s.formats;
    // 1-3. The test's switches.
    varscenarioid = scenarioid;
    if (!attempt::readSwitches(db, scenarioid)) return Result::Vanished;
    // The rest of the test's row: the limit, the question count, the marks, the automaton.
    auto rs = db.OpenRecordset(
        QStringLiteral("select  scenarii.tipnum, scenarii.numvop, scenarii.numproc, scenarii.timescen, "
                       "scenarii.criteria3, scenarii.criteriazachet, scenarii.prevent2, scenarii.msgzagolovok1, "
                       "scenarii.msgzagolovok3, scenarii.msgzagolovok4 from scenarii  where  scenarii.scenarioID=") +
            QString::number(scenarioid),
        store::dbOpenDynaset, store::dbSeeChanges);
    if (rs->atEOF()) return Result::Vanished;
    rs->MoveFirst();
    auto field = [&](const char* name) { return rs->Fields(QString::fromLatin1(name)); };
    if (varlimscen) setTimescenSeconds(attempt::durationSeconds(f, field("timescen")));
    // 4. The number of questions to ask.
    const int tipnum = field("tipnum").toInt();
    const int numproc = field("numproc").toInt();
    // tipnum 0 takes a fixed count from numvop; 1 takes numproc as a percentage, which must wait
    // for the number of marked questions. Another value keeps the varnumvop already there, subject
    // to the cap below.
    if (tipnum == 0) varnumvop = field("numvop").toInt();
    // 9. The marks, the early end and the automaton, as the test's selection sets them.
    varcriteria = catalogue::criterionFor(vartipcon, field("criteria3"), field("criteriazachet"), varcriteria);
    varprevent2 = field("prevent2").toBool();
    if (nz(field("msgzagolovok1")) == catalogue::kAutomatonMarker) {
        varaut = true;
        // With the marker present, two other message columns are read as times; text that cannot
        // be parsed gives an invalid QTime, not midnight.
        auttimevopr1 = f.parseTime(nz(field("msgzagolovok3"))).value_or(QTime());
        auttimevopr2 = f.parseTime(nz(field("msgzagolovok4"))).value_or(QTime());
    } else {
        // The flag is shared with the catalogue screen, so a true value left from there must not
        // carry over.
        varaut = false;
    }
    rs->Close();
    rs.reset();
    // The examinee's exemption from per-question limits holds for a continued attempt too.
    attempt::applyQuestionLimitExemption(db, scenarioid, varpolsovatelid);
    // 5-7.
    varscennvopros = attempt::markedQuestions(db, scenarioid);
    // Adding 0.5 before floor rounds halves up: 25 marked questions at 30 percent are 7.5, which
    // gives 8; 10 at 33 percent are 3.3, which gives 3.
    if (tipnum == 1) varnumvop = int(std::floor(double(varscennvopros) * double(numproc) / 100.0 + 0.5));
    // A fixed count can exceed what is marked: 40 wanted with 25 marked gives 25.
    if (varnumvop > varscennvopros) varnumvop = varscennvopros;
    // 8-9.
    varopros = opros;
    varscenario = scenario;
    attempt::pointsBounds(db, scenarioid, vartipcon, varnumvop);
    // These are shared variables and may still hold an earlier test's values.
    varball = 0;
    varnpravilnepol = 0;
    // 10-11.
    db.Execute(QStringLiteral("update oprosi set oprosi.prerivan=") + QString::number(prerivan::InProgress) +
                   QStringLiteral("  where oprosi.oprosid=") + QString::number(opros),
               store::dbSeeChanges);
    varprerivan = prerivan::InProgress;
    return Result::Resumed;
}

}  // namespace resumption

frmscenold::frmscenold(platform::Services& s) : platform::Screen(s, QStringLiteral("frmscenold")) {
    setWindowTitle(QStringLiteral("Продолжение тестирования"));
    look::maximise(this);
    setFont(look::screenFont());

    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(16, 16, 16, 16);
    Dbgscenold_ = new QTableWidget(central);
    Dbgscenold_->setObjectName(QStringLiteral("Dbgscenold"));
    Dbgscenold_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Dbgscenold_->setSelectionBehavior(QAbstractItemView::SelectRows);
    Dbgscenold_->setSelectionMode(QAbstractItemView::SingleSelection);
    Dbgscenold_->setTabKeyNavigation(false);  // Tab leaves the grid for the buttons
    Dbgscenold_->verticalHeader()->setDefaultSectionSize(Dbgscenold_->fontMetrics().height() + 8);
    outer->addWidget(Dbgscenold_, 1);

    auto* buttons = new QHBoxLayout;
    cmdscenold_ = new QPushButton(QStringLiteral("&Продолжить тест"), central);
    cmdscenold_->setObjectName(QStringLiteral("cmdscenold"));
    cmdscenold_->setMinimumSize(200, 36);
    cmdscenold_->setDefault(true);
    auto* cmdscenoldexit = new QPushButton(QStringLiteral("&Выход в меню"), central);
    cmdscenoldexit->setObjectName(QStringLiteral("cmdscenoldexit"));
    cmdscenoldexit->setMinimumSize(160, 36);
    buttons->addWidget(cmdscenold_);
    buttons->addWidget(cmdscenoldexit);
    buttons->addStretch(1);
    outer->addLayout(buttons);
    setCentralWidget(central);

    datscenold_ = new bound::DataSource(this, QStringLiteral("datscenold"));

    on(cmdscenold_, &QPushButton::clicked, [this] { cmdscenold_Click(); });
    // Enter or a double click on a row continues it, as the button does.
    on(Dbgscenold_, &QAbstractItemView::activated, [this] { cmdscenold_Click(); });
    on(cmdscenoldexit, &QPushButton::clicked, [this] { cmdscenoldexit_Click(); });

    // The keyboard: Tab goes from the grid to the buttons, Enter on a row continues it, Escape
    // goes back to the menu.
    platform::look::pressOnEnter(this);
    platform::look::described(Dbgscenold_, QStringLiteral("Прерванные тесты; Enter продолжает выбранный"),
                              QStringLiteral("Прерванные тесты"));
    platform::look::described(cmdscenold_, QStringLiteral("Продолжить выбранный прерванный тест"));
    platform::look::described(cmdscenoldexit, QStringLiteral("Вернуться в основное меню"));
}

void frmscenold::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        guard([this] { cmdscenoldexit_Click(); });
        return;
    }
    platform::Screen::keyPressEvent(e);
}

frmscenold::~frmscenold() = default;

void frmscenold::activate() {
    // 1-2. The handle and the list.
    db_ = store::DBEngine::instance().Workspaces(0).OpenDatabase(vardsn);
    datscenold_->DatabaseName = vardsn;
    datscenold_->db = db_;
    datscenold_->Options = store::dbSeeChanges;
    datscenold_->RecordSource = resumption::listSql(varpolsovatelid);
    datscenold_->Refresh();
    store::Recordset& rs = *datscenold_->Recordset;
    const platform::SystemFormats& f = *s_.formats;

    Dbgscenold_->clear();
    Dbgscenold_->setColumnCount(ColCount);
    Dbgscenold_->setHorizontalHeaderLabels({QStringLiteral("Название теста"), QStringLiteral("scenarioid"),
                                            QStringLiteral("Код"), QStringLiteral("Дата"), QStringLiteral("Время"),
                                            QStringLiteral("Рабочее место")});
    Dbgscenold_->setRowCount(0);
    if (!(rs.atBOF() && rs.atEOF())) {
        rs.MoveFirst();
        for (int r = 0; !rs.atEOF(); ++r, rs.MoveNext()) {
            Dbgscenold_->insertRow(r);
            auto put = [&](int col, const QString& text, const QVariant& value) {
                auto* it = new QTableWidgetItem(text);
                // The raw value is kept beside the shown text; cmdscenold_Click and showHolders
                // take the ids from here, not from the text.
                it->setData(Qt::UserRole, value);
                Dbgscenold_->setItem(r, col, it);
            };
            put(ColScenario, nz(rs.Fields(QStringLiteral("scenario"))), rs.Fields(QStringLiteral("scenario")));
            put(ColScenarioid, nz(rs.Fields(QStringLiteral("scenarioid"))), rs.Fields(QStringLiteral("scenarioid")));
            put(ColOprosid, nz(rs.Fields(QStringLiteral("oprosid"))), rs.Fields(QStringLiteral("oprosid")));
            put(ColDatebegin, dateText(f, rs.Fields(QStringLiteral("datebegin"))),
                rs.Fields(QStringLiteral("datebegin")));
            put(ColTimebegin, timeText(f, rs.Fields(QStringLiteral("timebegin"))),
                rs.Fields(QStringLiteral("timebegin")));
            // The empty item has to exist, as showHolders sets its text without creating it.
            put(ColHolder, QString(), QVariant());
        }
    }
    showHolders();
    // 3. Nothing to continue.
    if (Dbgscenold_->rowCount() == 0) {
        s_.messages->ok(QString::fromUtf8(kNoAttempts));
        backToMenu();
        // backToMenu has released the recordset, so rs must not be touched after it.
        return;
    }
    // 4. The first row, the columns.
    rs.MoveFirst();
    // The names' column as the form has it, wider when a name would be cut there (up to half the
    // screen; the rest of the row keeps its room).
    Dbgscenold_->resizeColumnToContents(ColScenario);
    // On a large display the screen grew by a factor k from the design's 800 pixels across.
    const double k = platform::screenScale(this);
    const int least = int(tw(4000) * k);
    // On an enlarged screen half is 400 * k, so 800 at k = 2; otherwise it is half the available
    // width, or least when no screen is known.
    const int half = k > 1.0 ? int(400 * k) : screen() ? screen()->availableGeometry().width() / 2 : least;
    // With least 300 and half 512, a name of 250 gives 300, one of 400 gives 408 and one of 700
    // gives 512. If half is below least, least wins.
    Dbgscenold_->setColumnWidth(ColScenario,
                                std::max(least, std::min(Dbgscenold_->columnWidth(ColScenario) + 8, half)));
    Dbgscenold_->setColumnHidden(ColScenarioid, true);
    Dbgscenold_->setCurrentCell(0, ColScenario);
    Dbgscenold_->setFocus();
}

// Opens the second database at its first use and keeps it for later calls; the lease table is
// ensured at that time. Both ways out of the screen close it and clear db1_.
std::shared_ptr<store::Database> frmscenold::answers() {
    if (!db1_) {
        db1_ = store::DBEngine::instance().Workspaces(0).OpenDatabase(vardsn1);
        store::lease::ensureTable(*db1_);
    }
    return db1_;
}

// Called when the screen opens and again after a refused lease, when the column may be out of
// date.
void frmscenold::showHolders() {
    // What can be seen of the leases now; a failure to read them hides nothing that matters:
    // the continuation looks again.
    const store::lease::Holder self = store::lease::thisWorkstation(varcomputername);
    try {
        auto db1 = answers();
        for (int r = 0; r < Dbgscenold_->rowCount(); ++r) {
            const qint64 opros = Dbgscenold_->item(r, ColOprosid)->data(Qt::UserRole).toLongLong();
            const store::lease::Row row = store::lease::read(*db1, opros);
            const bool held =
                store::lease::judge(*db1, opros, row, self, s_.clock->elapsedMs()) == store::lease::LeaseState::Held;
            // A lease that is free or our own shows an empty cell, which also wipes the name of a
            // holder that has since let go.
            Dbgscenold_->item(r, ColHolder)->setText(held ? row.holder.computer : QString());
        }
    } catch (const platform::Error&) {}
    Dbgscenold_->resizeColumnToContents(ColHolder);  // its caption and names whole
}

// True means that this workstation has the lease. A failed step gives false without a message from
// this method; a lease held elsewhere gives a message that names the holder and refreshes the
// column.
bool frmscenold::takeLease(qint64 opros) {
    const store::lease::Holder self = store::lease::thisWorkstation(varcomputername);
    store::RetryGuard g(store::RetryKind::Quiet, s_);
    bool taken = false;
    QString holder;
    if (!g.step([&] {
            auto db1 = answers();
            const store::lease::Row r = store::lease::read(*db1, opros);
            holder = r.holder.computer;
            switch (store::lease::judge(*db1, opros, r, self, s_.clock->elapsedMs())) {
            case store::lease::LeaseState::Mine: taken = true; break;
            // The row that was judged goes to take, and a false result is then treated in the same
            // way as Held.
            case store::lease::LeaseState::Free: taken = store::lease::take(*db1, opros, r, self); break;
            case store::lease::LeaseState::Held: taken = false; break;
            }
            // Read again, because the holder may have changed since r was read, and the message
            // should name the present one.
            if (!taken) holder = store::lease::read(*db1, opros).holder.computer;
        }))
        return false;
    if (!taken) {
        s_.messages->ok(store::lease::msgHeldElsewhere(holder));
        showHolders();
    }
    return taken;
}

// Lets go of the recordset and handle in datscenold_ before closing the database they share. The
// null checks cover a database that was not opened, such as the second one when its opening
// failed.
void frmscenold::backToMenu() {
    if (leaving_) return;
    leaving_ = true;
    datscenold_->Recordset.reset();
    datscenold_->db.reset();
    if (db_) db_->Close();
    db_.reset();
    if (db1_) db1_->Close();
    db1_.reset();
    leaveFor(platform::ScreenId::frmmenu);
}

// Continues the highlighted attempt. A refused lease or a vanished test returns with the screen
// and db_ still open, so another row can be tried.
void frmscenold::cmdscenold_Click() {
    if (leaving_ || !db_) return;
    const int row = Dbgscenold_->currentRow();
    if (row < 0 || row >= Dbgscenold_->rowCount()) return;
    const qint64 scenarioid = Dbgscenold_->item(row, ColScenarioid)->data(Qt::UserRole).toLongLong();
    const qint64 opros = Dbgscenold_->item(row, ColOprosid)->data(Qt::UserRole).toLongLong();
    const QString scenario = Dbgscenold_->item(row, ColScenario)->text();
    // One workstation at a time: an attempt that another running workstation holds is refused.
    if (!takeLease(opros)) return;
    if (resumption::resume(s_, *db_, scenarioid, scenario, opros) == resumption::Result::Vanished) {
        s_.messages->ok(QString::fromUtf8(kVanished));
        return;
    }
    // 12. This screen goes, the test window comes.
    leaving_ = true;
    // leaving_ is set by now, so a second Enter or Escape during the switch returns at once.
    datscenold_->Recordset.reset();
    datscenold_->db.reset();
    db_->Close();
    db_.reset();
    if (db1_) db1_->Close();
    db1_.reset();
    leaveFor(platform::ScreenId::frmtest);
}

void frmscenold::cmdscenoldexit_Click() { backToMenu(); }
