/*
 * Builds the main menu screen and runs its clock, its ways out and its password change. The
 * constructor creates the widgets and connects them to the handlers; activate() then fills the
 * status lines and starts the clock, which tmrmenu_Timer() re-arms at every tick. The user id, the
 * full name, the current time and the database name are read from the shared globals of variable,
 * so the sign-in has to have set the user before this screen is activated. The password frame
 * opens one database handle on first need and keeps it in db_ for later attempts.
 */
#include "signin/frmmenu.h"
#include "screenkit/look.h"
#include "startup/startup.h"
#include "startup/variable.h"
#include "store/engine.h"
#include "store/passwords.h"
#include "ui/timer.h"
#include <QAction>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace variable;

namespace {
QLineEdit* passwordBox(QWidget* parent, const QString& name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    look::starPassword(e);
    return e;
}
}  // namespace

frmmenu::frmmenu(platform::Services& s, passwords::Storage storage)
    : platform::Screen(s, QStringLiteral("frmmenu")), storage_(storage) {
    setWindowTitle(QStringLiteral("ОСНОВНОЕ МЕНЮ"));
    look::maximise(this);
    setFont(look::screenFont());

    // Menu bar.
    auto* bar = menuBar();
    // The menu and its action get the same object name, so a search by name finds either one,
    // depending on the type asked for.
    auto menu = [&](const QString& name, const QString& title) {
        QMenu* m = bar->addMenu(title);
        m->setObjectName(name);
        m->menuAction()->setObjectName(name);
        return m;
    };
    // The lambda connected here copies handler instead of referring to it: the parameter is gone
    // long before the action fires.
    auto entry = [&](QMenu* m, const QString& name, const QString& title, void (frmmenu::*handler)()) {
        QAction* a = m->addAction(title);
        a->setObjectName(name);
        on(a, &QAction::triggered, [this, handler] { (this->*handler)(); });
        return a;
    };
    QMenu* mnutest = menu(QStringLiteral("mnutest"), QStringLiteral("&Тестирование"));
    entry(mnutest, QStringLiteral("mnutestbegin"), QStringLiteral("&Выбрать новый тест ..."),
          &frmmenu::mnutestbegin_Click);
    entry(mnutest, QStringLiteral("mnutestold"), QStringLiteral("&Продолжить прерванный тест ..."),
          &frmmenu::mnutestold_Click);
    mnutest->addSeparator();
    entry(mnutest, QStringLiteral("mnutestexit"), QStringLiteral("В&ыход"), &frmmenu::mnutestexit_Click);
    QMenu* mnureg = menu(QStringLiteral("mnureg"), QStringLiteral("&Регистрация"));
    entry(mnureg, QStringLiteral("mnuregpass"), QStringLiteral("&Смена пароля ..."), &frmmenu::mnuregpass_Click);
    entry(mnureg, QStringLiteral("mnuregback"), QStringLiteral("&Перерегистрация ..."), &frmmenu::mnuregback_Click);
    QMenu* mnuhelp = menu(QStringLiteral("mnuhelp"), QStringLiteral("По&мощь"));
    entry(mnuhelp, QStringLiteral("mnuhelpprogram"), QStringLiteral("&О программе"), &frmmenu::mnuhelpprogram_Click);

    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(24, 24, 24, 8);
    auto* row = new QHBoxLayout;
    // Stretch 1 gives this row all the spare height, which keeps the two status labels, added to
    // outer last, at the bottom edge.
    outer->addLayout(row, 1);

    // Buttons, top to bottom; each does what its menu entry does.
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(12);
    auto button = [&](const QString& name, const QString& caption, void (frmmenu::*handler)(),
                      const QString& description) {
        auto* b = new QPushButton(caption, central);
        platform::look::described(b, description);
        b->setObjectName(name);
        b->setMinimumSize(300, 40);
        buttons->addWidget(b);
        on(b, &QPushButton::clicked, [this, handler] { (this->*handler)(); });
        return b;
    };
    button(QStringLiteral("cmdtestbegin"), QStringLiteral("&Выбрать новый тест ..."), &frmmenu::mnutestbegin_Click,
           QStringLiteral("Открыть список тестов, доступных сейчас"));
    button(QStringLiteral("cmdtestold"), QStringLiteral("&Продолжить прерванный тест ..."), &frmmenu::mnutestold_Click,
           QStringLiteral("Открыть список прерванных тестов"));
    button(QStringLiteral("cmdregpass"), QStringLiteral("&Сменить пароль ..."), &frmmenu::mnuregpass_Click,
           QStringLiteral("Открыть рамку смены пароля"));
    button(QStringLiteral("cmdregback"), QStringLiteral("Перере&гистрироваться ..."), &frmmenu::mnuregback_Click,
           QStringLiteral("Вернуться к регистрации под другим именем"));
    button(QStringLiteral("cmdtestexit"), QStringLiteral("Вы&ход из программы"), &frmmenu::mnutestexit_Click,
           QStringLiteral("Завершить работу программы"));
    buttons->addStretch(1);
    row->addLayout(buttons);
    row->addSpacing(32);

    // The password-change frame, hidden until asked for.
    Framnupass_ = new QGroupBox(QStringLiteral("Смена пароля:"), central);
    Framnupass_->setObjectName(QStringLiteral("Framnupass"));
    auto* grid = new QGridLayout(Framnupass_);
    auto add = [&](int r, const QString& lname, const QString& caption, QLineEdit* box) {
        auto* l = new QLabel(caption, Framnupass_);
        l->setObjectName(lname);
        grid->addWidget(l, r, 0);
        grid->addWidget(box, r, 1);
        platform::look::labelled(l, box, QStringLiteral("Пароль; введённые знаки показаны звёздочками"));
    };
    // Qt's default Tab order is the order of creation, so the boxes are made as they are filled
    // in: old password, new one, confirmation, and after them the two buttons.
    txtoldpass_ = passwordBox(Framnupass_, QStringLiteral("txtoldpass"));
    txtnewpass_ = passwordBox(Framnupass_, QStringLiteral("txtnewpass"));
    txtconfpass_ = passwordBox(Framnupass_, QStringLiteral("txtconfpass"));
    add(0, QStringLiteral("lbloldpass"), QStringLiteral("Введите старый пароль:"), txtoldpass_);
    add(1, QStringLiteral("lblnewpass"), QStringLiteral("Введите новый пароль:"), txtnewpass_);
    add(2, QStringLiteral("lblconfpass"), QStringLiteral("Подтвердите новый пароль:"), txtconfpass_);
    auto* fb = new QHBoxLayout;
    auto* cmdpasschange = new QPushButton(QStringLiteral("Смен&ить"), Framnupass_);
    cmdpasschange->setObjectName(QStringLiteral("cmdpasschange"));
    auto* cmdpasscancel = new QPushButton(QStringLiteral("Выхо&д"), Framnupass_);
    cmdpasscancel->setObjectName(QStringLiteral("cmdpasscancel"));
    fb->addStretch(1);
    fb->addWidget(cmdpasschange);
    fb->addWidget(cmdpasscancel);
    grid->addLayout(fb, 3, 0, 1, 2);
    platform::look::described(Framnupass_, QStringLiteral("Смена пароля"));
    platform::look::described(cmdpasschange, QStringLiteral("Записать новый пароль"));
    platform::look::described(cmdpasscancel, QStringLiteral("Закрыть рамку, не меняя пароль"));
    on(cmdpasschange, &QPushButton::clicked, [this] { cmdpasschange_Click(); });
    on(cmdpasscancel, &QPushButton::clicked, [this] { cmdpasscancel_Click(); });
    auto* frameCol = new QVBoxLayout;
    frameCol->addWidget(Framnupass_);
    // The stretch below the frame keeps it at the top and at its own height; without it the frame
    // would grow with the window.
    frameCol->addStretch(1);
    row->addLayout(frameCol);
    row->addStretch(1);
    Framnupass_->setMinimumWidth(420);
    Framnupass_->hide();

    // Status lines at the bottom.
    lblmenuname_ = new QLabel(central);
    lblmenuname_->setObjectName(QStringLiteral("lblmenuname"));
    lblmenunow_ = new QLabel(central);
    lblmenunow_->setObjectName(QStringLiteral("lblmenunow"));
    outer->addWidget(lblmenuname_);
    outer->addWidget(lblmenunow_);
    setCentralWidget(central);

    // No interval is set here: the clock starts in activate(), once there is a user and a time to
    // show.
    tmrmenu_ = new platform::Timer(*s.clock, this, QStringLiteral("tmrmenu"));
    on(tmrmenu_, &platform::Timer::timeout, [this] { tmrmenu_Timer(); });
    platform::look::pressOnEnter(this);
}

// Escape closes the password frame as its "Выход" does.
void frmmenu::keyPressEvent(QKeyEvent* e) {
    // Escape with a modifier, or while the frame is hidden, goes on to the base screen like other
    // keys.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier && Framnupass_->isVisible()) {
        guard([this] { cmdpasscancel_Click(); });
        return;
    }
    platform::Screen::keyPressEvent(e);
}

frmmenu::~frmmenu() = default;

QString frmmenu::aboutText() {
    // Each arg() fills the lowest-numbered marker still left, so 1, 41 and 0 give "1.41.0".
    return QStringLiteral("Модуль тестирования системы компьютерного тестирования Зорвет. Версия ") +
           QStringLiteral("%1.%2.%3").arg(ZV_VERSION_MAJOR).arg(ZV_VERSION_MINOR).arg(ZV_VERSION_PATCH);
}

// The clock shows hours and minutes, and its ticks fall just after the minute changes: the first
// one at the next whole minute, then one a minute.
void frmmenu::showNow() {
    // Formats varnow as it stands and does not read the clock, so callers run nowupdate() first;
    // otherwise the label would show the previous time.
    lblmenunow_->setText(QStringLiteral("Текущие дата и время: ") + s_.formats->minutes(varnow));
}

// Milliseconds left in the current minute. At 12:34:56.250 intoMinute is 56250 and the result
// 3750; exactly on the minute it is 60000, and at 59.999 seconds it is 1. The result is therefore
// never 0, the value that is used here to stop the timer.
int frmmenu::untilNextMinute() const {
    const QTime t = s_.clock->now().time();
    const int intoMinute = t.second() * 1000 + t.msec();
    return 60000 - intoMinute;
}

// The name is read again at each activation, because another user may have signed in through
// re-registration since the last one.
void frmmenu::activate() {
    nowupdate(*s_.clock);
    lblmenuname_->setText(QStringLiteral("Действующий пользователь: ") + varfullname);
    showNow();
    tmrmenu_->setInterval(untilNextMinute());
}

void frmmenu::tmrmenu_Timer() {
    nowupdate(*s_.clock);
    showNow();
    // The wait is worked out afresh from the clock instead of being a fixed 60000, so a late tick
    // does not push the following ones later: a tick handled at 12:35:00.200 sets 59800.
    tmrmenu_->setInterval(untilNextMinute());
}

void frmmenu::leaveMenuFor(platform::ScreenId id) {
    // The next screen first: if it cannot be opened the menu stays, its clock running.
    leaveFor(id, [this] { tmrmenu_->setInterval(0); });
}

void frmmenu::mnutestbegin_Click() { leaveMenuFor(platform::ScreenId::frmscen2); }
void frmmenu::mnutestold_Click() { leaveMenuFor(platform::ScreenId::frmscenold); }
void frmmenu::mnuregback_Click() { leaveMenuFor(platform::ScreenId::frmname2); }

// Unlike in leaveMenuFor(), the clock is stopped before leaving, since no next screen has to open
// first.
void frmmenu::mnutestexit_Click() {
    tmrmenu_->setInterval(0);
    leaveProgram();
}

void frmmenu::mnuhelpprogram_Click() { s_.messages->ok(aboutText()); }

// Clearing the boxes keeps the passwords of an earlier attempt from reappearing when the frame is
// opened again.
void frmmenu::mnuregpass_Click() {
    txtoldpass_->clear();
    txtnewpass_->clear();
    txtconfpass_->clear();
    Framnupass_->show();
    txtoldpass_->setFocus();
    // Opened ahead of the change, after the frame is up. While db_ is still empty,
    // cmdpasschange_Click() tries again.
    if (!db_) db_ = store::DBEngine::instance().Workspaces(0).OpenDatabase(vardsn);
}

// Serves both the frame's button and Escape. The focus is looked up before hide(), because hiding
// a widget that holds the focus makes Qt move it elsewhere. If the focus was outside the frame, it
// stays where it was.
void frmmenu::cmdpasscancel_Click() {
    // The focus goes back to the button that opened the frame.
    const bool inside = Framnupass_->isAncestorOf(focusWidget());
    Framnupass_->hide();
    // The button is found by the object name given in the constructor and the result is used
    // without a test, so the two names must stay the same.
    if (inside) findChild<QWidget*>(QStringLiteral("cmdregpass"))->setFocus();
}

// Checks the old password, then the confirmation, then writes. Every refusal returns with the
// frame still open and the typed text kept, so the user can correct it; only a completed change
// hides the frame.
void frmmenu::cmdpasschange_Click() {
    if (!db_) db_ = store::DBEngine::instance().Workspaces(0).OpenDatabase(vardsn);
    // The result has three states: empty means that the user's record was not found, false that
    // the password does not match, true that it does. Test for empty before dereferencing.
    const std::optional<bool> right = passwords::check(*db_, varpolsovatelid, txtoldpass_->text());
    if (!right) {
        s_.messages->ok(QStringLiteral("Пользователь не найден в базе данных."));
        return;
    }
    if (!*right) {
        s_.messages->ok(QStringLiteral("Введите правильно старый пароль"));
        return;
    }
    // The two entries are compared exactly as typed, before storedForm() is applied, so case and
    // blanks count.
    if (txtnewpass_->text() != txtconfpass_->text()) {
        s_.messages->ok(QStringLiteral("Неправильно введено подтверждение"));
        return;
    }
    // The new password is stored as typed, or hashed when the installation says so (empty stays
    // empty), and reaches the statement only as a bound value.
    const std::optional<bool> changed = passwords::change(*db_, varpolsovatelid, txtoldpass_->text(),
                                                          passwords::storedForm(txtnewpass_->text(), storage_));
    // change() is given the old password too and answers in the same three states, so a user who
    // disappears or a password that changes after the check above still ends in a message, not in
    // a silent success.
    if (!changed) {
        s_.messages->ok(QStringLiteral("Пользователь не найден в базе данных."));
        return;
    }
    if (!*changed) {
        s_.messages->ok(QStringLiteral("Введите правильно старый пароль"));
        return;
    }
    Framnupass_->hide();
}
