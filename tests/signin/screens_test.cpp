// The sign-in screen and the main menu, driven by their controls' names on a data directory
// made by code.
#include "platform/error.h"
#include "screenkit/look.h"
#include "signin/frmmenu.h"
#include "startup/installation.h"
#include "startup/variable.h"
#include "store/passwords.h"
#include "support/fixture.h"
#include "support/grown.h"
#include "ui/displayscale.h"
#include "ui/look.h"
#include "ui/timer.h"
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <string>
#include <vector>

using support::Env;
using support::EnvOptions;
using support::ScreenId;

namespace {

// Signs examinees in and works the main menu on a database that the tests fill themselves, then
// checks the screens, the stored rows and the navigator. people() must run before the sign-in
// screen opens, as the lists are read then, and the ids it keeps here let tests find rows again.
// pick, choose and signIn imitate the user: group, then name, then password, then the button. The
// chosen user is shared through the globals varpolsovatelid and varfullname. Screens replace one
// another with deferred deletion, so tests flush it before asking which screens remain.
struct People {
    int aspiranty = 0, gruppaB = 0, vechernyaya = 0, empty = 0;
    int ivanovIvan = 0, ivanovIlya = 0, petrov = 0, sidorova = 0;
};

// Groups in an order that only the Russian alphabetical sort puts right.
People people(Env& env) {
    People p;
    auto& w = env.w();
    p.vechernyaya = w.group(QStringLiteral("Вечерняя"));
    p.gruppaB = w.group(QStringLiteral("Группа Б"));
    // The lower-case initial matters: sorted by character code this group would come last, after
    // Вечерняя, Группа Б and Пустая, while the list must show it first.
    p.aspiranty = w.group(QStringLiteral("аспиранты"));
    // Gets no users below, for the case of a group with nobody to choose.
    p.empty = w.group(QStringLiteral("Пустая"));
    p.petrov = w.user(p.aspiranty, QStringLiteral("Петров"), QStringLiteral("Пётр"), QStringLiteral("Петрович"),
                      QStringLiteral("Секрет"));
    // Shares the surname of the next user and has neither patronymic nor password, so the id or
    // the full name is needed to tell the two apart.
    p.ivanovIlya = w.user(p.aspiranty, QStringLiteral("Иванов"), QStringLiteral("Илья"), QString(), QString(), true);
    p.ivanovIvan = w.user(p.aspiranty, QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("Иванович"),
                          QStringLiteral("пароль"));
    // The apostrophe would end a string literal if the password were pasted into a query.
    p.sidorova = w.user(p.gruppaB, QStringLiteral("Сидорова"), QStringLiteral("Анна"), QStringLiteral("Львовна"),
                        QStringLiteral("it's"));
    w.user(p.vechernyaya, QStringLiteral("Орлов"), QStringLiteral("Олег"), QStringLiteral("Олегович"),
           QStringLiteral("1"));
    return p;
}

QStringList items(QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
    return out;
}

// Picks an entry as a click in the list does.
void pick(QComboBox* c, int index) {
    // Setting the index from code does not emit activated, which Qt sends only for a choice by the
    // user, so it is emitted by hand.
    c->setCurrentIndex(index);
    emit c->activated(index);
}

// The sign-in screen with the user of that group and index chosen and the password typed.
void choose(Env& env, QWidget* w, const QString& group, int userIndex, const QString& password) {
    // The group goes first because picking it refills the list of names; userIndex counts in the
    // refilled list.
    auto* g = env.child<QComboBox>(w, QStringLiteral("dbcnamgroup"));
    pick(g, g->findText(group));
    pick(env.child<QComboBox>(w, QStringLiteral("dbcnamname")), userIndex);
    env.child<QLineEdit>(w, QStringLiteral("txtpass"))->setText(password);
}

// With no screen open the result is an empty string, so a comparison fails instead of
// dereferencing null.
QString current(Env& env) { return env.nav.current() ? env.nav.current()->objectName() : QString(); }

// Returns whichever screen is current after the attempt: the menu if the password was accepted,
// the sign-in screen if not. Callers that need the menu therefore check current() first. The flush
// removes the screen that was left, so pointers to it are dead afterwards.
QWidget* signIn(Env& env, const QString& group, int userIndex, const QString& password) {
    QWidget* w = env.nav.open(ScreenId::frmname2);
    choose(env, w, group, userIndex, password);
    env.child<QPushButton>(w, QStringLiteral("cmdbegin"))->click();
    support::flushDeletes();
    return env.nav.current();
}

// In the middle of the screen's free area, to the width of a window frame.
bool centred(QWidget* w) {
    const QPoint d = w->geometry().center() - w->screen()->availableGeometry().center();
    return std::abs(d.x()) <= 4 && std::abs(d.y()) <= 4;
}

// Reads the column straight from the database, past the screens. An invalid value is returned when
// there is no such user.
QVariant storedPassword(Env& env, int id) {
    const auto rows = env.w().select(QStringLiteral("test"),
                                     QStringLiteral("SELECT parol FROM polsovateli WHERE polsovatelid = ?"), {id});
    return rows.isEmpty() ? QVariant() : rows[0][0];
}

TEST(SignIn, OpensOnTheFirstGroupAndItsFirstUser) {
    Env env;
    const People p = people(env);
    QWidget* w = env.nav.open(ScreenId::frmname2);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("РЕГИСТРАЦИЯ в программе"));
    EXPECT_FALSE(w->isMaximized());
    EXPECT_TRUE(centred(w));
    auto* g = env.child<QComboBox>(w, QStringLiteral("dbcnamgroup"));
    auto* n = env.child<QComboBox>(w, QStringLiteral("dbcnamname"));
    // Alphabetical without regard to case, although the groups were created in another order.
    EXPECT_EQ(items(g), (QStringList{QStringLiteral("аспиранты"), QStringLiteral("Вечерняя"),
                                     QStringLiteral("Группа Б"), QStringLiteral("Пустая")}));
    // The entries carry the row id as their data, which is how a choice leads back to the
    // database.
    EXPECT_EQ(g->currentData().toInt(), p.aspiranty);
    // Two users with one surname are both listed; the first of them is chosen.
    EXPECT_EQ(items(n), (QStringList{QStringLiteral("Иванов"), QStringLiteral("Иванов"), QStringLiteral("Петров")}));
    EXPECT_EQ(n->currentIndex(), 0);
    // The global is already set on opening, before any click.
    EXPECT_EQ(variable::varpolsovatelid, n->currentData().toInt());
    auto* full = env.child<QLineEdit>(w, QStringLiteral("txtfullname"));
    EXPECT_FALSE(full->isEnabled());
    EXPECT_EQ(full->text(), variable::varfullname);
    // Only the common beginning is compared, since the order of the two Ивановs, Илья and Иван, is
    // not fixed by their surname.
    EXPECT_TRUE(full->text().startsWith(QStringLiteral("Иванов И")));
    auto* pass = env.child<QLineEdit>(w, QStringLiteral("txtpass"));
    EXPECT_EQ(pass->echoMode(), QLineEdit::Password);
    EXPECT_EQ(pass->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, pass), u'*');
    EXPECT_EQ(env.child<QLabel>(w, QStringLiteral("lblvvod"))->text(),
              QStringLiteral("Найдите себя в списках и введите свой пароль.\nЕсли Вы не нашли себя, Вы можете:\n"
                             "A. Обратиться к преподавателю или администратору программы.\n"
                             "B. Войти гостем (выбрав для этого группу \"гости\")."));
    EXPECT_EQ(platform::look::plainCaption(env.child<QPushButton>(w, QStringLiteral("cmdbegin"))->text()),
              QStringLiteral("Войти в основное меню"));
    EXPECT_TRUE(env.messages.shown.isEmpty()) << env.messages.shown.join(" | ").toStdString();
}

TEST(SignIn, FullNameTellsUsersApart) {
    Env env;
    const People p = people(env);
    QWidget* w = env.nav.open(ScreenId::frmname2);
    auto* n = env.child<QComboBox>(w, QStringLiteral("dbcnamname"));
    auto* full = env.child<QLineEdit>(w, QStringLiteral("txtfullname"));
    // Found by id, because the positions of two equal surnames are not fixed.
    const int ilya = n->findData(p.ivanovIlya), ivan = n->findData(p.ivanovIvan);
    pick(n, ilya);
    // An empty patronymic contributes nothing; the spaces stay.
    EXPECT_EQ(full->text(), QStringLiteral("Иванов Илья  (группа: аспиранты )"));
    EXPECT_EQ(variable::varpolsovatelid, p.ivanovIlya);
    pick(n, ivan);
    EXPECT_EQ(full->text(), QStringLiteral("Иванов Иван Иванович (группа: аспиранты )"));
    EXPECT_EQ(variable::varpolsovatelid, p.ivanovIvan);
    auto* g = env.child<QComboBox>(w, QStringLiteral("dbcnamgroup"));
    // Picking a group alone is enough to choose its first user: the id and the full name below
    // change without a pick in the list of names.
    pick(g, g->findText(QStringLiteral("Группа Б")));
    EXPECT_EQ(items(n), QStringList{QStringLiteral("Сидорова")});
    EXPECT_EQ(variable::varpolsovatelid, p.sidorova);
    EXPECT_EQ(full->text(), QStringLiteral("Сидорова Анна Львовна (группа: Группа Б )"));
}

TEST(SignIn, PasswordDecidesTheWay) {
    struct Case {
        const char* group;
        int user;  // index in the surname list
        const char* typed;
        bool admitted;
    };
    // Index 2 among the аспиранты is Петров, after the two Ивановs. The last typed text would make
    // a condition true for any row if it were pasted into a query; compared as plain text it is
    // just a wrong password.
    const Case cases[] = {
        {"аспиранты", 2, "Секрет", true},      {"аспиранты", 2, "секрет", false},  // letter case
        {"аспиранты", 2, "Секрет ", false},                                        // no trimming
        {"аспиранты", 2, "", false},           {"аспиранты", 0, "", true},         // a null password and an empty box
        {"Группа Б", 0, "it's", true},                                             // an apostrophe is just a character
        {"Группа Б", 0, "' or '1'='1", false},
    };
    for (const Case& c : cases) {
        Env env;
        const People p = people(env);
        QWidget* w = env.nav.open(ScreenId::frmname2);
        auto* n = env.child<QComboBox>(w, QStringLiteral("dbcnamname"));
        choose(env, w, QString::fromUtf8(c.group), c.user, QString::fromUtf8(c.typed));
        // Index 0 may be either Иванов, and only Илья has no password, so he is picked by id. The
        // box is empty in this case, so picking after typing changes nothing.
        if (QString::fromUtf8(c.group) == QStringLiteral("аспиранты") && c.user == 0)
            pick(n, n->findData(p.ivanovIlya));
        env.child<QPushButton>(w, QStringLiteral("cmdbegin"))->click();
        support::flushDeletes();
        if (c.admitted) {
            EXPECT_EQ(current(env), QStringLiteral("frmmenu")) << c.typed;
            EXPECT_TRUE(env.messages.shown.isEmpty()) << c.typed;
            EXPECT_EQ(env.nav.openScreens().size(), 1) << "the sign-in screen is unloaded";
        } else {
            EXPECT_EQ(env.messages.shown, QStringList{QStringLiteral("Пароль неверен")}) << c.typed;
            EXPECT_EQ(current(env), QStringLiteral("frmname2"));
            // w may still be used here, as a refusal leaves the sign-in screen open.
            auto* pass = env.child<QLineEdit>(w, QStringLiteral("txtpass"));
            EXPECT_EQ(pass->text(), QString::fromUtf8(c.typed));
            // The wrong password is selected in its box, so that typing replaces it.
            EXPECT_EQ(w->focusWidget(), pass);
            // With nothing typed both sides are empty and the comparison still holds.
            EXPECT_EQ(pass->selectedText(), QString::fromUtf8(c.typed));
        }
    }
}

TEST(SignIn, AddsTheMissingResultColumnsOnce) {
    Env env;
    people(env);
    // Takes the column away before the screen opens, so that opening it has something to add.
    env.w().exec(QStringLiteral("test"), QStringLiteral("ALTER TABLE oprosi DROP COLUMN npravilnepol"));
    auto columns = [&] {
        QStringList out;
        // In each row of table_info the second value is the column's name. The query runs again on
        // every call, so the lambda sees changes made in between.
        for (const auto& r : env.w().select(QStringLiteral("test"), QStringLiteral("PRAGMA table_info(oprosi)")))
            out << r[1].toString();
        return out;
    };
    ASSERT_FALSE(columns().contains(QStringLiteral("npravilnepol")));
    QWidget* w = env.nav.open(ScreenId::frmname2);
    QStringList after = columns();
    EXPECT_EQ(after.count(QStringLiteral("npravilnepol")), 1);
    EXPECT_EQ(after.count(QStringLiteral("nvoprreal")), 1);
    // The first screen is closed and deleted so that the next open builds a new one and goes
    // through the column check again, now on a complete table.
    w->close();
    delete w;
    env.nav.open(ScreenId::frmname2);
    // Compares the whole list, so a changed order or an added column would show as well.
    EXPECT_EQ(columns(), after);
}

TEST(SignIn, EmptyListsAndVanishedUsersGiveAClearMessage) {
    {
        Env env;  // no group at all
        QWidget* w = env.nav.open(ScreenId::frmname2);
        ASSERT_EQ(env.messages.shown.size(), 1);
        EXPECT_TRUE(env.messages.shown[0].contains(QStringLiteral("нет ни одной группы")));
        // Emptied so that the next comparison sees only what the button reports.
        env.messages.clear();
        env.child<QPushButton>(w, QStringLiteral("cmdbegin"))->click();
        EXPECT_EQ(env.messages.shown, QStringList{QStringLiteral("Проверьте Ваши данные.")});
    }
    {
        Env env;
        people(env);
        QWidget* w = env.nav.open(ScreenId::frmname2);
        auto* g = env.child<QComboBox>(w, QStringLiteral("dbcnamgroup"));
        // The first group's user was chosen on opening. Moving to the empty group has to drop that
        // choice, or the button below would go on with a user no longer shown.
        pick(g, g->findText(QStringLiteral("Пустая")));
        ASSERT_EQ(env.messages.shown.size(), 1);
        EXPECT_TRUE(env.messages.shown[0].contains(QStringLiteral("нет ни одного пользователя")));
        EXPECT_EQ(env.child<QComboBox>(w, QStringLiteral("dbcnamname"))->count(), 0);
        EXPECT_TRUE(env.child<QLineEdit>(w, QStringLiteral("txtfullname"))->text().isEmpty());
        env.messages.clear();
        env.child<QPushButton>(w, QStringLiteral("cmdbegin"))->click();
        EXPECT_EQ(env.messages.shown, QStringList{QStringLiteral("Проверьте Ваши данные.")});
        EXPECT_EQ(current(env), QStringLiteral("frmname2"));
    }
    {
        Env env;
        const People p = people(env);
        QWidget* w = env.nav.open(ScreenId::frmname2);
        choose(env, w, QStringLiteral("Группа Б"), 0, QStringLiteral("it's"));
        // The row goes away while the screen is open and its list still offers the user, so the
        // button has to look the user up again instead of relying on the list.
        env.w().exec(QStringLiteral("test"),
                     QStringLiteral("DELETE FROM polsovateli WHERE polsovatelid = %1").arg(p.sidorova));
        env.child<QPushButton>(w, QStringLiteral("cmdbegin"))->click();
        // Stops the test on an empty list, since the next line reads its first entry.
        ASSERT_FALSE(env.messages.shown.isEmpty());
        EXPECT_TRUE(env.messages.shown[0].contains(QStringLiteral("не найден")));
        EXPECT_EQ(current(env), QStringLiteral("frmname2"));
    }
}

// --- main menu -----------------------------------------------------------------------------

TEST(Menu, StatusLinesAndTheClock) {
    Env env;
    people(env);
    QWidget* m = signIn(env, QStringLiteral("Группа Б"), 0, QStringLiteral("it's"));
    ASSERT_EQ(current(env), QStringLiteral("frmmenu"));
    EXPECT_EQ(m->windowTitle(), QStringLiteral("ОСНОВНОЕ МЕНЮ"));
    // Tested as a flag, because the window state may hold other bits too.
    EXPECT_TRUE(m->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(env.child<QLabel>(m, QStringLiteral("lblmenuname"))->text(),
              QStringLiteral("Действующий пользователь: Сидорова Анна Львовна (группа: Группа Б )"));
    auto* now = env.child<QLabel>(m, QStringLiteral("lblmenunow"));
    // Hours and minutes: the clock changes once a minute.
    EXPECT_EQ(now->text(), QStringLiteral("Текущие дата и время: 22.12.2026 10:00"));
    auto* tmr = m->findChild<platform::Timer*>(QStringLiteral("tmrmenu"));
    ASSERT_NE(tmr, nullptr);
    // The start is exactly 10:00:00, so the next full minute is 60000 ms away.
    EXPECT_EQ(tmr->interval(), 60000);
    // Between ticks the line keeps the moment of the last tick.
    env.clock.advance(59000);
    EXPECT_EQ(now->text(), QStringLiteral("Текущие дата и время: 22.12.2026 10:00"));
    env.clock.advance(1000);
    tmr->fire();
    EXPECT_EQ(now->text(), QStringLiteral("Текущие дата и время: 22.12.2026 10:01"));
    EXPECT_EQ(tmr->interval(), 60000);
    EXPECT_FALSE(env.child<QGroupBox>(m, QStringLiteral("Framnupass"))->isVisible());
}

TEST(Menu, ClockTicksJustAfterEachMinute) {
    EnvOptions o;
    // From 9:59:37.500 to 10:00:00 there are 22.5 seconds, hence a first interval of 22500 ms;
    // after that tick the clock stands on a full minute and the interval becomes 60000. The hour
    // has no leading zero.
    o.start = QDateTime(QDate(2026, 12, 22), QTime(9, 59, 37, 500));
    Env env(o);
    people(env);
    QWidget* m = signIn(env, QStringLiteral("Группа Б"), 0, QStringLiteral("it's"));
    auto* now = env.child<QLabel>(m, QStringLiteral("lblmenunow"));
    auto* tmr = m->findChild<platform::Timer*>(QStringLiteral("tmrmenu"));
    ASSERT_NE(tmr, nullptr);
    EXPECT_EQ(now->text(), QStringLiteral("Текущие дата и время: 22.12.2026 9:59"));
    EXPECT_EQ(tmr->interval(), 22500);  // the first tick at 10:00:00
    env.clock.advance(22500);
    tmr->fire();
    EXPECT_EQ(now->text(), QStringLiteral("Текущие дата и время: 22.12.2026 10:00"));
    EXPECT_EQ(tmr->interval(), 60000);
}

TEST(Menu, ButtonsAndEntries) {
    Env env;
    people(env);
    QWidget* m = signIn(env, QStringLiteral("Группа Б"), 0, QStringLiteral("it's"));
    const std::pair<const char*, const char*> buttons[] = {{"cmdtestbegin", "Выбрать новый тест ..."},
                                                           {"cmdtestold", "Продолжить прерванный тест ..."},
                                                           {"cmdregpass", "Сменить пароль ..."},
                                                           {"cmdregback", "Перерегистрироваться ..."},
                                                           {"cmdtestexit", "Выход из программы"}};
    for (auto [name, caption] : buttons)
        EXPECT_EQ(platform::look::plainCaption(env.child<QPushButton>(m, QString::fromLatin1(name))->text()),
                  QString::fromUtf8(caption));
    const std::pair<const char*, const char*> entries[] = {{"mnutestbegin", "Выбрать новый тест ..."},
                                                           {"mnutestold", "Продолжить прерванный тест ..."},
                                                           {"mnutestexit", "Выход"},
                                                           {"mnuregpass", "Смена пароля ..."},
                                                           {"mnuregback", "Перерегистрация ..."},
                                                           {"mnuhelpprogram", "О программе"}};
    for (auto [name, caption] : entries)
        EXPECT_EQ(platform::look::plainCaption(env.child<QAction>(m, QString::fromLatin1(name))->text()),
                  QString::fromUtf8(caption));

    env.child<QAction>(m, QStringLiteral("mnuhelpprogram"))->trigger();
    EXPECT_EQ(
        env.messages.shown,
        QStringList{QStringLiteral("Модуль тестирования системы компьютерного тестирования Зорвет. Версия 1.41.0")});

    // Re-registration: the sign-in screen on the first group and its first user again.
    env.child<QPushButton>(m, QStringLiteral("cmdregback"))->click();
    support::flushDeletes();
    ASSERT_EQ(current(env), QStringLiteral("frmname2"));
    QWidget* w = env.nav.current();
    EXPECT_EQ(env.child<QComboBox>(w, QStringLiteral("dbcnamgroup"))->currentText(), QStringLiteral("аспиранты"));
    EXPECT_EQ(env.child<QComboBox>(w, QStringLiteral("dbcnamname"))->currentIndex(), 0);
    EXPECT_TRUE(env.child<QLineEdit>(w, QStringLiteral("txtpass"))->text().isEmpty());
    // The menu has been unloaded and not merely covered by the sign-in screen.
    EXPECT_EQ(env.nav.openScreens().size(), 1);
    // After the maximised menu the sign-in window opens in the middle of the screen again.
    EXPECT_TRUE(centred(w));

    // Exit ends the program.
    m = signIn(env, QStringLiteral("Группа Б"), 0, QStringLiteral("it's"));
    ASSERT_EQ(current(env), QStringLiteral("frmmenu"));
    env.child<QAction>(m, QStringLiteral("mnutestexit"))->trigger();
    EXPECT_TRUE(env.nav.ended);
}

// The next screen is opened before the menu goes: one that cannot be opened leaves the menu
// shown, its clock running, with the error in a message.
TEST(Menu, StaysWhenTheNextScreenCannotOpen) {
    Env env;
    people(env);
    QWidget* m = signIn(env, QStringLiteral("Группа Б"), 0, QStringLiteral("it's"));
    ASSERT_EQ(current(env), QStringLiteral("frmmenu"));
    // Puts a factory that throws in place of the real screen. Its number and text come back in the
    // message as Ошибка 7 : нет экрана.
    env.nav.registerScreen(ScreenId::frmscen2, [](platform::Services&) -> QWidget* {
        throw platform::Error(7, QStringLiteral("нет экрана"));
    });
    // Tells whether the menu survived the flush; m itself may be used only after the ASSERT on
    // this pointer.
    QPointer<QWidget> menu(m);
    env.child<QPushButton>(m, QStringLiteral("cmdtestbegin"))->click();
    support::flushDeletes();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_TRUE(env.child<platform::Timer>(m, QStringLiteral("tmrmenu"))->running());
    EXPECT_EQ(env.messages.shown, QStringList{QStringLiteral("Ошибка 7 : нет экрана")});
    // The failed screen leaves no entry behind, and the menu is still the only one open.
    EXPECT_EQ(env.nav.openScreens().size(), 1);
}

// One attempt at a change: the three boxes, the expected outcome and the installation it runs in.
// hashing has three states that must not be mixed up: nullptr is no installation file, an empty
// string is a file with the setting left empty, and both of these store the password as typed;
// argon2id stores a hash.
struct Change {
    const char* old;
    const char* fresh;
    const char* confirm;
    const char* message;  // empty: accepted
    const char* hashing;  // PASSWORDHASH of the installation; nullptr: no installation file
};

TEST(Menu, PasswordChange) {
    // Old password and confirmation are both compared with letter case: IT'S is not it's, and
    // Новый does not confirm новый. The accepted password holds a quote, a semicolon and two
    // dashes, which would cut a query short if pasted into it.
    const Change cases[] = {
        {"неверный", "новый", "новый", "Введите правильно старый пароль", nullptr},
        {"IT'S", "новый", "новый", "Введите правильно старый пароль", nullptr},
        {"it's", "новый", "Новый", "Неправильно введено подтверждение", nullptr},
        {"it's", "Д'Артаньян; --", "Д'Артаньян; --", "", nullptr},
        {"it's", "Д'Артаньян; --", "Д'Артаньян; --", "", ""},
        {"it's", "Д'Артаньян; --", "Д'Артаньян; --", "", "argon2id"},
        {"it's", "", "", "", nullptr},
        {"it's", "", "", "", "argon2id"},
    };
    for (const Change& c : cases) {
        Env env;
        const People p = people(env);
        // Tests the pointer and not the text, so the empty string also gets an installation file.
        if (c.hashing) {
            env.install();
            QByteArray inst = support::readFile(Installation::filePath());
            // The value goes right behind the equals sign, which relies on install() leaving the
            // setting empty; anything already there would trail after it.
            inst.replace("PASSWORDHASH=", "PASSWORDHASH=" + QByteArray(c.hashing));
            support::writeFile(Installation::filePath(), inst);
            // Has to come after the file is rewritten and before the sign-in, so that the new
            // setting is in force when the password is changed.
            env.readFiles();
        }
        const bool hashed = c.hashing && QByteArray(c.hashing) == "argon2id";
        QWidget* m = signIn(env, QStringLiteral("Группа Б"), 0, QStringLiteral("it's"));
        ASSERT_EQ(current(env), QStringLiteral("frmmenu"));
        env.child<QPushButton>(m, QStringLiteral("cmdregpass"))->click();
        auto* frame = env.child<QGroupBox>(m, QStringLiteral("Framnupass"));
        EXPECT_TRUE(frame->isVisible());
        EXPECT_EQ(frame->title(), QStringLiteral("Смена пароля:"));
        for (const char* box : {"txtoldpass", "txtnewpass", "txtconfpass"}) {
            auto* e = env.child<QLineEdit>(m, QString::fromLatin1(box));
            EXPECT_EQ(e->echoMode(), QLineEdit::Password);
            EXPECT_EQ(e->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, e), u'*') << box;
        }
        env.child<QLineEdit>(m, QStringLiteral("txtoldpass"))->setText(QString::fromUtf8(c.old));
        env.child<QLineEdit>(m, QStringLiteral("txtnewpass"))->setText(QString::fromUtf8(c.fresh));
        env.child<QLineEdit>(m, QStringLiteral("txtconfpass"))->setText(QString::fromUtf8(c.confirm));
        env.child<QPushButton>(m, QStringLiteral("cmdpasschange"))->click();
        const QString message = QString::fromUtf8(c.message);
        if (!message.isEmpty()) {
            EXPECT_EQ(env.messages.shown, QStringList{message});
            EXPECT_TRUE(frame->isVisible());
            // A refused change must not have touched the stored password.
            EXPECT_EQ(storedPassword(env, p.sidorova).toString(), QStringLiteral("it's"));
            // Leaving the frame and opening it again empties the boxes.
            env.child<QPushButton>(m, QStringLiteral("cmdpasscancel"))->click();
            EXPECT_FALSE(frame->isVisible());
            // Opened by the menu entry this time, where the button was used before: both lead to
            // the same frame.
            env.child<QAction>(m, QStringLiteral("mnuregpass"))->trigger();
            for (const char* box : {"txtoldpass", "txtnewpass", "txtconfpass"})
                EXPECT_TRUE(env.child<QLineEdit>(m, QString::fromLatin1(box))->text().isEmpty());
            // Refused cases end here; what follows applies to accepted changes only.
            continue;
        }
        EXPECT_TRUE(env.messages.shown.isEmpty()) << env.messages.shown.join(" | ").toStdString();
        EXPECT_FALSE(frame->isVisible());
        const QString fresh = QString::fromUtf8(c.fresh);
        const QVariant stored = storedPassword(env, p.sidorova);
        // Comes before the hashed branch because an empty password is stored empty even where
        // argon2id is set, so it would not pass as a hash.
        if (fresh.isEmpty()) {
            EXPECT_EQ(stored.toString(), QString());
            EXPECT_TRUE(stored.isValid()) << "an empty text, not a missing value";
        } else if (hashed) {
            EXPECT_TRUE(passwords::isHash(stored.toString())) << stored.toString().toStdString();
            // The password must not be readable inside the stored text.
            EXPECT_FALSE(stored.toString().contains(fresh));
        } else {
            // As typed: the administration program reads it back as it stands.
            EXPECT_EQ(stored.toString(), fresh);
        }
        // The old password no longer signs in; the new one does, and the next change checks it.
        env.child<QPushButton>(m, QStringLiteral("cmdregback"))->click();
        support::flushDeletes();
        env.messages.clear();
        QWidget* w = env.nav.current();
        // None of the accepted new passwords equals it's, so the old one has to be refused in each
        // of these cases.
        choose(env, w, QStringLiteral("Группа Б"), 0, QStringLiteral("it's"));
        env.child<QPushButton>(w, QStringLiteral("cmdbegin"))->click();
        EXPECT_EQ(env.messages.shown, QStringList{QStringLiteral("Пароль неверен")});
        // Only the password is typed again, since the refusal leaves the group and the user
        // chosen.
        env.child<QLineEdit>(w, QStringLiteral("txtpass"))->setText(fresh);
        env.child<QPushButton>(w, QStringLiteral("cmdbegin"))->click();
        support::flushDeletes();
        ASSERT_EQ(current(env), QStringLiteral("frmmenu"));
        // The earlier menu was deleted on re-registration, so m is taken from the navigator again.
        m = env.nav.current();
        env.messages.clear();
        env.child<QPushButton>(m, QStringLiteral("cmdregpass"))->click();
        // The new password now serves as the old one. Where a hash is stored, this shows that the
        // menu verifies against it and does not compare the texts.
        env.child<QLineEdit>(m, QStringLiteral("txtoldpass"))->setText(fresh);
        env.child<QLineEdit>(m, QStringLiteral("txtnewpass"))->setText(QStringLiteral("третий"));
        env.child<QLineEdit>(m, QStringLiteral("txtconfpass"))->setText(QStringLiteral("третий"));
        env.child<QPushButton>(m, QStringLiteral("cmdpasschange"))->click();
        EXPECT_TRUE(env.messages.shown.isEmpty()) << env.messages.shown.join(" | ").toStdString();
    }
}

}  // namespace

// On a display larger than the design (800 x 600) a screen grows by one factor, min(W / 800,
// H / 600): its fonts and its content, which stands centred in the window, every control within
// it and the window never larger than the display; in the kiosk the same in full-screen. Run on
// the offscreen displays of today's screens (signin_screens_1366x768, _1920x1080); on the default
// 800 x 600 nothing grows.
TEST(Display, ScreensGrowByOneFactorAndStandCentred) {
    // One screen to measure. open brings it up from a fresh data directory and is a plain function
    // pointer, which the lambdas below fit because they capture nothing. fontOf names the control
    // whose font is measured, and controls those whose place is checked.
    struct Case {
        const char* screen;
        QWidget* (*open)(Env&);
        const char* fontOf;
        std::vector<const char*> controls;
        std::vector<const char*> captions;  // buttons whose caption must show whole
    };
    const std::vector<Case> cases = {
        {"frmname2",
         [](Env& env) { return env.nav.open(ScreenId::frmname2); },
         "lblgroup",
         {"lblvvod", "dbcnamgroup", "dbcnamname", "txtpass", "txtfullname", "cmdbegin"},
         {"cmdbegin"}},
        {"frmmenu",
         [](Env& env) { return signIn(env, QStringLiteral("Группа Б"), 0, QStringLiteral("it's")); },
         "lblmenuname",
         {"cmdtestbegin", "cmdtestold", "cmdregpass", "cmdregback", "cmdtestexit", "lblmenuname", "lblmenunow"},
         {"cmdtestbegin", "cmdtestold", "cmdregpass", "cmdregback", "cmdtestexit"}},
    };
    for (const Case& c : cases) {
        for (const bool kiosk : {false, true}) {
            SCOPED_TRACE(std::string(c.screen) + (kiosk ? " kiosk" : " window"));
            Env env;
            people(env);
            env.nav.kiosk = kiosk;
            // Taken before the screen opens, as the ungrown font that the grown one is measured
            // against.
            const QFont base = look::screenFont();
            QWidget* w = c.open(env);
            ASSERT_EQ(current(env), QString::fromLatin1(c.screen));
            QScreen* display = w->screen();
            ASSERT_NE(display, nullptr);
            // The kiosk covers the whole display, while a window has only the area left free by
            // panels.
            const QSize room = kiosk ? display->geometry().size() : display->availableGeometry().size();
            // With 1366 x 768 free the factor is min(1.7075, 1.28) = 1.28, and with 1920 x 1080 it
            // is min(2.4, 1.8) = 1.8; the height decides in both.
            const double f = platform::displayScale(room);
            // The skip returns from the whole test, so the remaining screens and modes are not
            // tried either.
            if (f <= 1.0) GTEST_SKIP() << "a display of the design's size";
            // In the kiosk the test gives the screen the full size itself; in a window the size
            // chosen on opening is kept.
            w->resize(kiosk ? room : w->size());
            // Lets pending resize and layout events run, so that the positions measured next are
            // the final ones.
            QCoreApplication::processEvents();
            support::expectGrown(w, room, f, base, c.fontOf, c.controls, c.captions);
        }
    }
}
