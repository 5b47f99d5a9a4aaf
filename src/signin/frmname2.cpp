#include "signin/frmname2.h"
#include "platform/error.h"
#include "screenkit/look.h"
#include "startup/signon.h"
#include "startup/startup.h"
#include "startup/variable.h"
#include "store/engine.h"
#include "store/passwords.h"
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

using namespace variable;

namespace {
QString nz(const QVariant& v) { return bound::text(v); }
}  // namespace

frmname2::frmname2(platform::Services& s) : platform::Screen(s, QStringLiteral("frmname2")) {
    setWindowTitle(QStringLiteral("РЕГИСТРАЦИЯ в программе"));
    auto* central = new QWidget(this);
    auto* lay = new QVBoxLayout(central);
    lay->setContentsMargins(16, 12, 16, 16);
    lay->setSpacing(6);
    const QFont font = look::screenFont();

    // Each call adds its label to the layout at once, so the order of the calls and of the
    // addWidget() lines between them is the order on the screen.
    auto label = [&](const QString& name, const QString& text) {
        auto* l = new QLabel(text, central);
        l->setObjectName(name);
        l->setFont(font);
        lay->addWidget(l);
        return l;
    };
    // Left empty here; activate() writes the instructions.
    lblvvod_ = label(QStringLiteral("lblvvod"), QString());
    lblvvod_->setWordWrap(true);
    lay->addSpacing(6);
    QLabel* lblgroup = label(QStringLiteral("lblgroup"), QStringLiteral("1. Выберите свою группу:"));
    dbcnamgroup_ = new QComboBox(central);
    dbcnamgroup_->setObjectName(QStringLiteral("dbcnamgroup"));
    dbcnamgroup_->setFont(font);
    lay->addWidget(dbcnamgroup_);
    QLabel* lblname = label(QStringLiteral("lblname"), QStringLiteral("2. Выберите свою фамилию:"));
    dbcnamname_ = new QComboBox(central);
    dbcnamname_->setObjectName(QStringLiteral("dbcnamname"));
    dbcnamname_->setFont(font);
    lay->addWidget(dbcnamname_);
    QLabel* lblpass = label(QStringLiteral("lblpass"), QStringLiteral("3. Введите свой пароль:"));
    txtpass_ = new QLineEdit(central);
    txtpass_->setObjectName(QStringLiteral("txtpass"));
    txtpass_->setFont(font);
    look::starPassword(txtpass_);
    lay->addWidget(txtpass_);
    QLabel* lblfullname = label(QStringLiteral("lblfullname"), QStringLiteral("4. Проверьте свои данные:"));
    txtfullname_ = new QLineEdit(central);
    txtfullname_->setObjectName(QStringLiteral("txtfullname"));
    txtfullname_->setFont(font);
    txtfullname_->setEnabled(false);
    // Disabled, yet the examinee has to read it: its text keeps the normal colour.
    QPalette pal = txtfullname_->palette();
    pal.setColor(QPalette::Disabled, QPalette::Text, pal.color(QPalette::Active, QPalette::Text));
    txtfullname_->setPalette(pal);
    lay->addWidget(txtfullname_);
    lay->addSpacing(8);
    cmdbegin_ = new QPushButton(QStringLiteral("&Войти в основное меню"), central);
    cmdbegin_->setObjectName(QStringLiteral("cmdbegin"));
    cmdbegin_->setFont(font);
    cmdbegin_->setDefault(true);
    cmdbegin_->setAutoDefault(true);
    lay->addWidget(cmdbegin_);
    setCentralWidget(central);
    resize(540, 400);

    // The keyboard: Tab goes down the screen, Enter on the button presses it; what a screen
    // reader says of each control.
    platform::look::pressOnEnter(this);
    platform::look::labelled(lblgroup, dbcnamgroup_, QStringLiteral("Список групп"));
    platform::look::labelled(lblname, dbcnamname_, QStringLiteral("Список фамилий выбранной группы"));
    platform::look::labelled(lblpass, txtpass_, QStringLiteral("Пароль; введённые знаки показаны звёздочками"));
    platform::look::labelled(lblfullname, txtfullname_,
                             QStringLiteral("Фамилия, имя, отчество и группа выбранного пользователя"));
    platform::look::described(cmdbegin_, QStringLiteral("Проверить пароль и открыть основное меню"));

    // The sources belong to the screen and have no database yet. activate() gives them one before
    // their first Refresh().
    datnamgroup_ = new bound::DataSource(this, QStringLiteral("datnamgroup"));
    datnamname_ = new bound::DataSource(this, QStringLiteral("datnamname"));

    // QComboBox::activated comes only from the user's choice, not from setCurrentIndex(). Code
    // that selects a row itself must therefore call the matching procedure afterwards.
    on(dbcnamgroup_, &QComboBox::activated, [this] { dbcnamgroup_Click(); });
    on(dbcnamname_, &QComboBox::activated, [this] { dbcnamname_Click(); });
    on(cmdbegin_, &QPushButton::clicked, [this] { cmdbegin_Click(); });
    // Enter in the password box signs in just as the button does.
    on(txtpass_, &QLineEdit::returnPressed, [this] { cmdbegin_Click(); });
}

frmname2::~frmname2() = default;

void frmname2::activate() {
    // The sign-on and the test database first: a refusal says what failed and what to do, and
    // the screen gives way to the data-directory dialog or the program ends; it never stays
    // with empty lists.
    switch (signon::openTestDatabase(s_, vardsn, &db_)) {
    // Only this outcome goes on. The other two return at once, so the code below can count on an
    // open db_.
    case signon::Outcome::Open: break;
    case signon::Outcome::DataDirectory: leaveFor(platform::ScreenId::Frmpath); return;
    case signon::Outcome::EndProgram: leaveProgram(); return;
    }
    insertfield();
    nowupdate(*s_.clock);
    // This source gets no query yet, since that depends on the group; newname() sets it. The
    // database has to be in place before the first group is selected at the end of this procedure.
    datnamname_->DatabaseName = vardsn;
    datnamname_->db = db_;
    datnamname_->Options = store::dbSeeChanges;
    txtfullname_->setEnabled(false);
    // The lines are separated by a line feed alone: a carriage return after it would show as a
    // blank at the start of the next line.
    const QString crlf = QStringLiteral("\n");
    lblvvod_->setText(QStringLiteral("Найдите себя в списках и введите свой пароль.") + crlf +
                      QStringLiteral("Если Вы не нашли себя, Вы можете:") + crlf +
                      QStringLiteral("A. Обратиться к преподавателю или администратору программы.") + crlf +
                      QStringLiteral("B. Войти гостем (выбрав для этого группу \"гости\")."));
    datnamgroup_->DatabaseName = vardsn;
    datnamgroup_->db = db_;
    datnamgroup_->Options = store::dbSeeChanges;
    datnamgroup_->RecordSource =
        QStringLiteral("select groupi.groupname , groupi.groupid from groupi  order by groupi.groupname");
    datnamgroup_->Refresh();

    // The screen can be activated more than once, and without clearing, the groups would be listed
    // twice.
    dbcnamgroup_->clear();
    // The group name is what the list shows; groupid travels with it as item data, which newname()
    // reads back.
    for (const auto& [shown, value] :
         bound::rows(*datnamgroup_->Recordset, QStringLiteral("groupname"), QStringLiteral("groupid")))
        dbcnamgroup_->addItem(shown, value);
    // The first group row becomes the bound value: the alphabetically first group.
    dbcnamgroup_->setCurrentIndex(dbcnamgroup_->count() > 0 ? 0 : -1);
    if (dbcnamgroup_->count() == 0) {
        // No group at all: nothing to choose, say so instead of reading a missing row.
        dbcnamname_->clear();
        // Drops any user left from an earlier sign-in. The empty name also empties the text box,
        // and that blocks the sign-in button's action.
        varpolsovatelid = 0;
        varfullname.clear();
        fullnametext();
        s_.messages->ok(
            QStringLiteral("В базе данных нет ни одной группы. "
                           "Обратитесь к преподавателю или администратору программы."));
    } else {
        // Selecting index 0 above raised no signal, so the surnames of the first group are loaded
        // by this call.
        dbcnamgroup_Click();
    }

    // For the start-up benchmark: a marker on stderr once the filled screen has been painted.
    if (!marked_ && qEnvironmentVariableIsSet("ZV_BENCH_MARK")) {
        // marked_ stays true for the life of the screen, so a later activation does not ask for a
        // second marker.
        marked_ = true;
        markAtPaint_ = true;
    }
}

void frmname2::paintEvent(QPaintEvent* e) {
    platform::Screen::paintEvent(e);
    if (!markAtPaint_) return;
    // Cleared before the marker is scheduled, so further paints do not schedule it again.
    markAtPaint_ = false;
    // A zero delay puts the output after this paint handler has returned to the event loop. With
    // the screen as context, the call is dropped if the screen is destroyed first.
    QTimer::singleShot(0, this, [] {
        std::fprintf(stderr, "ZV_MARK frmname2 shown\n");
        std::fflush(stderr);
    });
}

void frmname2::dbcnamgroup_Click() { newname(); }

void frmname2::dbcnamname_Click() {
    // fullname() updates the globals and fullnametext() copies them to the box, so the order
    // matters.
    fullname();
    fullnametext();
}

// Reloads the surname list for the selected group and selects its first user. It also serves
// cmdbegin_Click() when the chosen user turns out to be gone.
void frmname2::newname() {
    const QVariant group = dbcnamgroup_->currentData();
    // With nothing selected, currentData() is an invalid QVariant; the list and the globals then
    // stay as they are.
    if (!group.isValid() || group.isNull()) return;
    const qint64 groupid = group.toLongLong();
    // The id is converted to an integer first, so only a number enters the statement. For group 7
    // the condition reads "groupi.groupid=7 and polsovateli.groupid=groupi.groupid"; the space
    // before "and" keeps it apart from the number.
    datnamname_->RecordSource =
        QStringLiteral(
            "select  polsovateli.polsovatelid, polsovateli.family, polsovateli.name, polsovateli.otche "
            "from polsovateli , groupi  where groupi.groupid=") +
        QString::number(groupid) +
        QStringLiteral(" and polsovateli.groupid=groupi.groupid order by polsovateli.family");
    datnamname_->Refresh();
    dbcnamname_->clear();
    // Only the surname is shown, so namesakes look alike in the list. Their polsovatelid in the
    // item data tells them apart, and the full name in the box below lets the user check.
    for (const auto& [shown, value] :
         bound::rows(*datnamname_->Recordset, QStringLiteral("family"), QStringLiteral("polsovatelid")))
        dbcnamname_->addItem(shown, value);
    if (dbcnamname_->count() == 0) {
        // A group without users: no one to sign in as.
        varpolsovatelid = 0;
        varfullname.clear();
        fullnametext();
        s_.messages->ok(QStringLiteral("В группе \"") + dbcnamgroup_->currentText() +
                        QStringLiteral("\" нет ни одного пользователя. Выберите другую группу."));
        return;
    }
    dbcnamname_->setCurrentIndex(0);
    fullname();
    fullnametext();
}

// Takes the selected user's id into varpolsovatelid, then reads the name and group again from the
// database. With no selection both globals keep their values.
void frmname2::fullname() {
    const QVariant user = dbcnamname_->currentData();
    if (!user.isValid() || user.isNull()) return;
    varpolsovatelid = user.toLongLong();
    auto rs = db_->OpenRecordset(
        QStringLiteral(
            "select groupi.groupname, polsovateli.family, polsovateli.name, polsovateli.otche "
            "from polsovateli, groupi where polsovateli.groupid=groupi.groupid and polsovateli.polsovatelid=") +
            QString::number(varpolsovatelid),
        store::dbOpenDynaset, store::dbSeeChanges);
    // The id is already set at this point, so clearing the name is what marks the user as
    // unusable.
    if (rs->atEOF()) {
        // The user was deleted since the list was read.
        varfullname.clear();
        return;
    }
    rs->MoveFirst();
    // Values A, B and C for the name parts and D for the group give "A B C (группа: D )". The
    // fixed text means that a row which was read never leaves varfullname empty.
    varfullname = nz(rs->Fields(QStringLiteral("family"))) + QStringLiteral(" ") +
                  nz(rs->Fields(QStringLiteral("name"))) + QStringLiteral(" ") +
                  nz(rs->Fields(QStringLiteral("otche"))) + QStringLiteral(" (группа: ") +
                  nz(rs->Fields(QStringLiteral("groupname"))) + QStringLiteral(" )");
    rs->Close();
}

void frmname2::fullnametext() {
    txtfullname_->setText(varfullname);
    txtfullname_->setEnabled(false);
}

void frmname2::cmdbegin_Click() {
    // Empty text means that no user was loaded: no groups, an empty group, or a user deleted
    // meanwhile.
    if (txtfullname_->text().isEmpty()) {
        s_.messages->ok(QStringLiteral("Проверьте Ваши данные."));
        return;
    }
    if (!db_) db_ = store::DBEngine::instance().Workspaces(0).OpenDatabase(vardsn);
    // No value means the user is not found, false a wrong password, true the right one; *right may
    // be read only after the first case has returned.
    const std::optional<bool> right = passwords::check(*db_, varpolsovatelid, txtpass_->text());
    if (!right) {
        // Deleted between selection and sign-in: read the lists again.
        s_.messages->ok(QStringLiteral("Пользователь не найден в базе данных. Проверьте Ваши данные."));
        // The group stays selected and its first remaining user becomes the current one, or the
        // user is told that the group is empty.
        newname();
        return;
    }
    if (*right) {
        // Nothing is passed along: the menu takes the user from the globals set by fullname().
        leaveFor(platform::ScreenId::frmmenu);
    } else {
        s_.messages->ok(QStringLiteral("Пароль неверен"));
        // The wrong password is selected: what is typed next replaces it.
        txtpass_->setFocus();
        txtpass_->selectAll();
    }
}

// On the test database the sign-on has just opened (a second handle would open a second
// connection to the file and read its schema again).
void frmname2::insertfield() {
    store::TableDef td = db_->TableDefs(QStringLiteral("oprosi"));
    bool indreal = false, indnepol = false;
    for (int i = 0; i < td.FieldCount(); ++i) {
        if (td.FieldName(i) == QLatin1String("nvoprreal")) indreal = true;
        if (td.FieldName(i) == QLatin1String("npravilnepol")) indnepol = true;
    }
    if (!indreal) td.AppendField(QStringLiteral("nvoprreal"), store::dbLong);
    if (!indnepol) td.AppendField(QStringLiteral("npravilnepol"), store::dbLong);
}
