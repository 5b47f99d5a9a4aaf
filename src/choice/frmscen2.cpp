/*
 * Lists the tests that the user's group may take now, shows the highlighted one's properties and
 * starts it. activate opens the database and fills the list through scenlistbox; scenproperties
 * then reads the highlighted test, and apply copies the result both into the panel and into the
 * shared variables of namespace variable. cmdscenario_Click is the common way to a start, for the
 * button, a double click, Enter and the timer. The screen stays until attempt::start reports
 * Started; then its database handles are closed before the test screen opens. leaving_ stops a
 * second exit from late clicks or ticks.
 */
#include "choice/frmscen2.h"
#include "choice/attempt.h"
#include "choice/properties.h"
#include "screenkit/look.h"
#include "startup/variable.h"
#include "store/engine.h"
#include "ui/timer.h"
#include <QCheckBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace variable;

namespace {
const char* const kNoTests = "Вам недоступен ни один тест, свяжитесь с администратором или преподавателем";
const char* const kVanished = "Выбранный тест больше недоступен. Выберите тест из обновлённого списка.";
}  // namespace

frmscen2::frmscen2(platform::Services& s) : platform::Screen(s, QStringLiteral("frmscen2")) {
    setWindowTitle(QStringLiteral("ВЫБОР НОВЫХ ТЕСТОВ"));
    look::maximise(this);
    setFont(look::screenFont());

    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(16, 16, 16, 16);
    auto* row = new QHBoxLayout;
    outer->addLayout(row, 1);

    auto* left = new QVBoxLayout;
    auto* lblscenario = new QLabel(QStringLiteral("Выберите тест:"), central);
    lblscenario->setObjectName(QStringLiteral("lblscenario"));
    left->addWidget(lblscenario);
    dblscen_ = new QListWidget(central);
    dblscen_->setObjectName(QStringLiteral("dblscen"));
    // The list gives way to the properties on a small screen (its long names scroll).
    dblscen_->setMinimumWidth(240);
    left->addWidget(dblscen_, 1);
    row->addLayout(left, 2);

    auto* panel = new QGroupBox(central);
    panel->setObjectName(QStringLiteral("fraproperties"));
    auto* grid = new QGridLayout(panel);
    grid->setHorizontalSpacing(10);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(4, 1);
    int r = 0;
    // The boxes are disabled, yet they are there to be read: their text keeps the normal colour.
    QPalette readable = palette();
    readable.setColor(QPalette::Disabled, QPalette::Text, readable.color(QPalette::Active, QPalette::Text));
    // Puts a caption into column col and its box into col + 1. The box is registered in boxes_
    // under its object name, the key by which box() and apply find it, so a renamed box needs the
    // same new key in catalogue::Properties.
    auto addBox = [&](const QString& name, const QString& caption, int col, int rowAt) {
        auto* l = new QLabel(caption, panel);
        l->setObjectName(QStringLiteral("lbl") + name.mid(3));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* e = new QLineEdit(QStringLiteral("Text1"), panel);
        e->setObjectName(name);
        e->setEnabled(false);
        e->setPalette(readable);
        grid->addWidget(l, rowAt, col);
        grid->addWidget(e, rowAt, col + 1);
        platform::look::labelled(l, e, QStringLiteral("Свойство выбранного теста"));
        boxes_.insert(name, e);
        return e;
    };
    // Left column of the panel.
    addBox(QStringLiteral("txtscendisciplina"), QStringLiteral("Дисциплина:"), 0, r++);
    addBox(QStringLiteral("txtscenautor"), QStringLiteral("Авторы:"), 0, r++);
    addBox(QStringLiteral("txtscendate"), QStringLiteral("Дата создания:"), 0, r++);
    addBox(QStringLiteral("txtscentipcon"), QStringLiteral("Тип контроля:"), 0, r++);
    addBox(QStringLiteral("txtscenpor"), QStringLiteral("Порядок:"), 0, r++);
    addBox(QStringLiteral("txtscenpomvopros"), QStringLiteral("Помеченные:"), 0, r++);
    addBox(QStringLiteral("txtnum"), QStringLiteral("Число/процент:"), 0, r++);
    addBox(QStringLiteral("txtnvopros"), QStringLiteral("Вопросов:"), 0, r++);
    const int rowsLeft = r;
    // The left column's boxes hold their usual values whole on any screen (the longest is the
    // kind of assessment "Рейт.-полож.ответы"), however little room the list leaves.
    const int leftWidth = fontMetrics().horizontalAdvance(QStringLiteral("Рейт.-полож.ответы")) + 16;
    for (QLineEdit* e : std::as_const(boxes_)) e->setMinimumWidth(leftWidth);
    r = 0;
    // Right column.
    addBox(QStringLiteral("txtscennaprav"), QStringLiteral("Возврат:"), 3, r++);
    addBox(QStringLiteral("txtscenindik"), QStringLiteral("Индикация:"), 3, r++);
    // r is not advanced here: the time box below shares this row, in column 5.
    addBox(QStringLiteral("txtscenlimscen"), QStringLiteral("Лимит на тест:"), 3, r);
    auto* lim = new QLineEdit(QStringLiteral("Text1"), panel);
    lim->setObjectName(QStringLiteral("txtscenlimtime"));
    lim->setEnabled(false);
    lim->setPalette(readable);
    lim->setMaximumWidth(90);
    boxes_.insert(lim->objectName(), lim);
    grid->addWidget(lim, r++, 5);
    platform::look::described(lim, QStringLiteral("Время, отведённое на весь тест"),
                              QStringLiteral("Лимит на тест: время"));
    addBox(QStringLiteral("txtscenlimvopr"), QStringLiteral("Лимит на вопросы:"), 3, r++);
    addBox(QStringLiteral("txtscencriteria3"), QStringLiteral("Критерий 3:"), 3, r++);
    addBox(QStringLiteral("txtscencriteria4"), QStringLiteral("Критерий 4:"), 3, r++);
    addBox(QStringLiteral("txtscencriteria5"), QStringLiteral("Критерий 5:"), 3, r++);
    addBox(QStringLiteral("txtscencriteriazachet"), QStringLiteral("Критерий зачета:"), 3, r++);
    // The right column's values are short: "Нет", "Да" or a number.
    const int rightWidth = fontMetrics().horizontalAdvance(QStringLiteral("Нет")) + 16;
    for (QLineEdit* e : std::as_const(boxes_))
        if (e->minimumWidth() == 0) e->setMinimumWidth(rightWidth);
    auto* lblprev = new QLabel(QStringLiteral("Досрочная 2:"), panel);
    lblprev->setObjectName(QStringLiteral("lblscenprevent"));
    lblprev->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    chkscenprevent_ = new QCheckBox(panel);
    chkscenprevent_->setObjectName(QStringLiteral("chkscenprevent"));
    chkscenprevent_->setEnabled(false);
    grid->addWidget(lblprev, r, 3);
    grid->addWidget(chkscenprevent_, r++, 4);
    platform::look::labelled(lblprev, chkscenprevent_, QStringLiteral("Досрочное окончание при неизбежной двойке"));
    // The comment goes below the longer column. The left one ends at r = 8, the right one with its
    // check box at r = 9, so the comment takes row 9 and the stretch goes to the empty row 10.
    r = std::max(r, rowsLeft);
    grid->setColumnMinimumWidth(2, 16);
    addBox(QStringLiteral("txtscencomment"), QStringLiteral("Комментарий:"), 0, r);
    // addBox has put the box into a single cell; it is taken out and added again to span columns 1
    // to 5.
    grid->removeWidget(box(QStringLiteral("txtscencomment")));
    grid->addWidget(box(QStringLiteral("txtscencomment")), r++, 1, 1, 5);
    grid->setRowStretch(r, 1);
    row->addWidget(panel, 3);

    auto* buttons = new QHBoxLayout;
    cmdscenario_ = new QPushButton(QStringLiteral("&Начать тестирование"), central);
    cmdscenario_->setObjectName(QStringLiteral("cmdscenario"));
    cmdscenario_->setMinimumSize(220, 36);
    auto* cmdscenarioexit = new QPushButton(QStringLiteral("&Выход в меню"), central);
    cmdscenarioexit->setObjectName(QStringLiteral("cmdscenarioexit"));
    cmdscenarioexit->setMinimumSize(160, 36);
    buttons->addWidget(cmdscenario_);
    buttons->addWidget(cmdscenarioexit);
    buttons->addStretch(1);
    outer->addLayout(buttons);
    setCentralWidget(central);

    datscen_ = new bound::DataSource(this, QStringLiteral("datscen"));
    tmrautscen_ = new platform::Timer(*s.clock, this, QStringLiteral("tmrautscen"));

    on(dblscen_, &QListWidget::currentRowChanged, [this] {
        if (dblscen_->currentRow() >= 0) scenproperties();
    });
    on(dblscen_, &QListWidget::itemDoubleClicked, [this] { cmdscenario_Click(); });
    on(cmdscenario_, &QPushButton::clicked, [this] { cmdscenario_Click(); });
    on(cmdscenarioexit, &QPushButton::clicked, [this] { cmdscenarioexit_Click(); });
    on(tmrautscen_, &platform::Timer::timeout, [this] { tmrautscen_Timer(); });

    // The keyboard: Tab goes from the list to the buttons (the property boxes are only read),
    // Enter on the list starts the highlighted test, Escape goes back to the menu.
    platform::look::pressOnEnter(this);
    platform::look::labelled(lblscenario, dblscen_,
                             QStringLiteral("Тесты, доступные сейчас; Enter начинает выбранный"));
    platform::look::described(panel, QStringLiteral("Свойства выбранного теста"), QStringLiteral("Свойства теста"));
    platform::look::described(cmdscenario_, QStringLiteral("Начать выбранный тест"));
    platform::look::described(cmdscenarioexit, QStringLiteral("Вернуться в основное меню"));
}

void frmscen2::keyPressEvent(QKeyEvent* e) {
    // Enter on the numeric keypad arrives with KeypadModifier, so that modifier counts as plain.
    const bool plain = e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier;
    if (plain && e->key() == Qt::Key_Escape) {
        guard([this] { cmdscenarioexit_Click(); });
        return;
    }
    // The list passes Enter on to its window once it has reported the row as activated.
    if (plain && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && focusWidget() == dblscen_) {
        guard([this] { cmdscenario_Click(); });
        return;
    }
    platform::Screen::keyPressEvent(e);
}

frmscen2::~frmscen2() = default;

void frmscen2::activate() {
    db_ = store::DBEngine::instance().Workspaces(0).OpenDatabase(vardsn);
    scenlistbox();
    // scenlistbox goes back to the menu when the list is empty, and leaving_ is then already set.
    if (!leaving_) attempt::keepTestScreenConnections();
}

// leaving_ is set before leaveFor, so events that arrive during the switch find it set and are
// turned away. The timer is stopped so that no tick starts a test on the way out.
void frmscen2::backToMenu() {
    if (leaving_) return;
    leaving_ = true;
    tmrautscen_->setInterval(0);
    leaveFor(platform::ScreenId::frmmenu);
}

// Rebuilds the list and highlights its first row. A test is listed while Now lies between date1
// and date2 of the group's permission, both ends included: with date2 equal to Now the difference
// is 0 and the test is listed, one second later it is 1 and the test is not.
void frmscen2::scenlistbox() {
    datscen_->DatabaseName = vardsn;
    datscen_->db = db_;
    datscen_->Options = store::dbSeeChanges;
    datscen_->RecordSource =
        QStringLiteral(
            "select  scenarii.scenario, scenarii.scenarioid from scenarii , prava_scen , groupi , polsovateli    "
            "where polsovateli.polsovatelid=") +
        QString::number(varpolsovatelid) +
        QStringLiteral(
            " and scenarii.scenarioid=prava_scen.scenarioid and prava_scen.groupid=groupi.groupid and "
            "groupi.groupid=polsovateli.groupid and DateDiff('s', prava_scen.date1, Now) >= 0  and  "
            "DateDiff('s', prava_scen.date2, Now) <= 0  order by scenarii.scenario");
    datscen_->Refresh();
    {
        // The blocker keeps clear and the filling from reaching the currentRowChanged handler,
        // which would read properties for a half-built list.
        const QSignalBlocker block(dblscen_);
        dblscen_->clear();
        for (const auto& [shown, value] :
             bound::rows(*datscen_->Recordset, QStringLiteral("scenario"), QStringLiteral("scenarioid"))) {
            auto* item = new QListWidgetItem(shown, dblscen_);
            item->setData(Qt::UserRole, value);
        }
    }
    if (dblscen_->count() == 0) {
        s_.messages->ok(QString::fromUtf8(kNoTests));
        backToMenu();
        return;
    }
    {
        const QSignalBlocker block(dblscen_);
        dblscen_->setCurrentRow(0);
    }
    // The row was set with signals blocked, so the properties are read by this one direct call.
    scenproperties();
    dblscen_->setFocus();
}

// Reads the highlighted test from the database at each call, with no copy kept from the list, and
// so notices a test deleted in the meantime.
void frmscen2::scenproperties() {
    // A refusal concerns the test that was highlighted before; a new selection gives the automaton
    // its chance again.
    autRefused_ = false;
    QListWidgetItem* item = dblscen_->currentItem();
    if (!item) return;
    varscenarioid = item->data(Qt::UserRole).toLongLong();
    const std::optional<catalogue::Facts> facts = catalogue::read(*db_, varscenarioid, varpolsovatelid);
    if (!facts) {
        // The test was deleted since the list was read.
        tmrautscen_->setInterval(0);
        // Without this and the stopped timer, autnowbegin_ of the previously highlighted test
        // would still count, and a tick would try to start the row now highlighted.
        varaut = false;
        s_.messages->ok(QString::fromUtf8(kVanished));
        return;
    }
    apply(catalogue::compose(*facts, {varcriteria, varnumvop}, *s_.formats));
}

void frmscen2::apply(const catalogue::Properties& p) {
    varaut = p.aut;
    // A test without the automaton leaves the three moments of an earlier one in place, so they
    // mean something only while varaut is true.
    if (p.aut) {
        autnowbegin_ = p.autnowbegin;
        auttimevopr1 = p.auttimevopr1;
        auttimevopr2 = p.auttimevopr2;
    }
    // One check a second for an automaton test; 0 turns off a timer left running by the previous
    // selection.
    tmrautscen_->setInterval(p.aut ? 1000 : 0);
    // box() returns null for an unknown name, so a new key in p.boxes needs a box of that name
    // made in the constructor.
    for (auto it = p.boxes.begin(); it != p.boxes.end(); ++it) box(it.key())->setText(it.value());
    box(QStringLiteral("txtscenlimtime"))->setVisible(p.limtimeVisible);
    chkscenprevent_->setChecked(p.prevent2);
    vartipcon = p.tipcon;
    varcriteria = p.criteria;
    varporvoprosov = p.porvoprosov;
    varnaprav = p.naprav;
    varindik = p.indik;
    varlimscen = p.limscen;
    // An absent value leaves the seconds set earlier as they are.
    if (p.timescenSeconds) setTimescenSeconds(*p.timescenSeconds);
    varprevent2 = p.prevent2;
    varlimvopr = p.limvopr;
    varscennvopros = p.scennvopros;
    varnumvop = p.numvop;
}

// Tries to start the highlighted test. Vanished rebuilds the list, NoQuestions and Cancelled keep
// it as it is, and Started closes the database and switches screens.
void frmscen2::cmdscenario_Click() {
    if (leaving_) return;
    QListWidgetItem* item = dblscen_->currentItem();
    if (!item) return;
    // attempt::start gets no test id as an argument, so the chosen test's id and name are put into
    // the shared variables first.
    varscenarioid = item->data(Qt::UserRole).toLongLong();
    varscenario = item->text();
    // The handle is empty if reopening it after a failed switch, at the end of this method, did
    // not succeed.
    if (!db_) db_ = store::DBEngine::instance().Workspaces(0).OpenDatabase(vardsn);
    switch (attempt::start(s_, *db_)) {
    case attempt::StartResult::Vanished:
        s_.messages->ok(QString::fromUtf8(kVanished));
        scenlistbox();
        return;
    case attempt::StartResult::NoQuestions:
        // The catalogue stays; the automaton does not try this test again by itself.
        autRefused_ = true;
        // The flag above is needed besides this line: when the start came from a tick, the tick's
        // own clean-up would otherwise turn the timer on again.
        tmrautscen_->setInterval(0);
        s_.messages->ok(attempt::kMsgNoMarkedQuestions);
        return;
    case attempt::StartResult::Cancelled:
        // Nothing to test on: the catalogue stays and the examinee may start again.
        return;
    case attempt::StartResult::Started: break;
    }
    leaving_ = true;
    tmrautscen_->setInterval(0);
    // datscen_ shares db_, so its handle and recordset are let go before the database is closed.
    datscen_->db.reset();
    datscen_->Recordset.reset();
    db_->Close();
    db_.reset();
    store::DBEngine::instance().Workspaces(0).Close();
    try {
        leaveFor(platform::ScreenId::frmtest);
    } catch (...) {
        // Cleared before the reopening, so that a later click gets past the first check even if
        // OpenDatabase throws here.
        leaving_ = false;
        db_ = store::DBEngine::instance().Workspaces(0).OpenDatabase(vardsn);
        datscen_->db = db_;
        throw;
    }
}

void frmscen2::cmdscenarioexit_Click() { backToMenu(); }
