#include "choice/frmscen2.h"
#include "choice/attempt.h"
#include "screenkit/fieldtext.h"
#include "screenkit/look.h"
#include "startup/variable.h"
#include "store/codes.h"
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
#include <cmath>

using namespace variable;

namespace {
QString nz(const QVariant& v) { return bound::text(v); }
QString yesNo(bool b) { return b ? QStringLiteral("Да") : QStringLiteral("Нет"); }

QString tipconText(int t) {
    switch (t) {
    case tipcon::Mark: return QStringLiteral("Оценка");
    case tipcon::PassFail: return QStringLiteral("Зачет/Незачет");
    case tipcon::Rating: return QStringLiteral("Рейтинг");
    case tipcon::RatingPositive: return QStringLiteral("Рейт.-полож.ответы");
    case tipcon::RatingSquares: return QStringLiteral("Рейт.-квадрат");
    default: return QString();
    }
}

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
    dblscen_->setMinimumWidth(360);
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
    r = 0;
    // Right column.
    addBox(QStringLiteral("txtscennaprav"), QStringLiteral("Возврат:"), 3, r++);
    addBox(QStringLiteral("txtscenindik"), QStringLiteral("Индикация:"), 3, r++);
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
    auto* lblprev = new QLabel(QStringLiteral("Досрочная 2:"), panel);
    lblprev->setObjectName(QStringLiteral("lblscenprevent"));
    lblprev->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    chkscenprevent_ = new QCheckBox(panel);
    chkscenprevent_->setObjectName(QStringLiteral("chkscenprevent"));
    chkscenprevent_->setEnabled(false);
    grid->addWidget(lblprev, r, 3);
    grid->addWidget(chkscenprevent_, r++, 4);
    platform::look::labelled(lblprev, chkscenprevent_, QStringLiteral("Досрочное окончание при неизбежной двойке"));
    r = std::max(r, rowsLeft);
    grid->setColumnMinimumWidth(2, 16);
    addBox(QStringLiteral("txtscencomment"), QStringLiteral("Комментарий:"), 0, r);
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
}

void frmscen2::backToMenu() {
    if (leaving_) return;
    leaving_ = true;
    tmrautscen_->setInterval(0);
    leaveFor(platform::ScreenId::frmmenu);
}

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
    scenproperties();
    dblscen_->setFocus();
}

void frmscen2::scenproperties() {
    autRefused_ = false;
    QListWidgetItem* item = dblscen_->currentItem();
    if (!item) return;
    varscenarioid = item->data(Qt::UserRole).toLongLong();
    auto rs = db_->OpenRecordset(
        QStringLiteral("select  scenarii.msgzagolovok1, scenarii.msgzagolovok2, scenarii.msgzagolovok3, "
                       "scenarii.msgzagolovok4, ") +
            QStringLiteral(
                "scenarii.scenauthor, scenarii.disciplinaid, scenarii.tipnum, scenarii.scencomment, "
                "scenarii.numvop, scenarii.numproc, scenarii.tipcon, scenarii.porvoprosov, scenarii.criteria3, "
                "scenarii.criteria4, scenarii.criteria5, scenarii.criteriazachet, scenarii.naprav, "
                "scenarii.indik, scenarii.limvopr, scenarii.limscen, scenarii.timescen, scenarii.datesozd, "
                "scenarii.prevent2 from scenarii  where  scenarii.scenarioID=") +
            QString::number(varscenarioid),
        store::dbOpenSnapshot, 0);
    if (rs->atEOF()) {
        // The test was deleted since the list was read.
        rs->Close();
        tmrautscen_->setInterval(0);
        varaut = false;
        s_.messages->ok(QString::fromUtf8(kVanished));
        return;
    }
    rs->MoveFirst();
    const platform::SystemFormats& f = *s_.formats;
    auto field = [&](const char* name) { return rs->Fields(QString::fromLatin1(name)); };

    // 3. The automaton marker.
    if (nz(field("msgzagolovok1")) == QStringLiteral("Велта")) {
        varaut = true;
        const QString when = nz(field("msgzagolovok2"));
        autnowbegin_ = f.parseDateTime(when).value_or(QDateTime());
        auttimevopr1 = f.parseTime(nz(field("msgzagolovok3"))).value_or(QTime());
        auttimevopr2 = f.parseTime(nz(field("msgzagolovok4"))).value_or(QTime());
        tmrautscen_->setInterval(1000);
    } else {
        varaut = false;
        tmrautscen_->setInterval(0);
    }
    // 4.
    box(QStringLiteral("txtscenautor"))->setText(bound::asText(field("scenauthor"), f));
    box(QStringLiteral("txtscendate"))->setText(bound::asText(field("datesozd"), f));
    box(QStringLiteral("txtscencriteria3"))->setText(bound::asText(field("criteria3"), f));
    box(QStringLiteral("txtscencriteria4"))->setText(bound::asText(field("criteria4"), f));
    box(QStringLiteral("txtscencriteria5"))->setText(bound::asText(field("criteria5"), f));
    box(QStringLiteral("txtscencriteriazachet"))->setText(bound::asText(field("criteriazachet"), f));
    box(QStringLiteral("txtscencomment"))->setText(bound::asText(field("scencomment"), f));
    // 5.
    const QVariant disciplinaid = field("disciplinaid");
    // 6.
    vartipcon = field("tipcon").toInt();
    if (vartipcon >= tipcon::Mark && vartipcon <= tipcon::RatingSquares)
        box(QStringLiteral("txtscentipcon"))->setText(tipconText(vartipcon));
    if (vartipcon == tipcon::Mark || vartipcon == tipcon::RatingSquares)
        varcriteria = field("criteria3").toInt();
    else if (vartipcon == tipcon::PassFail)
        varcriteria = field("criteriazachet").toInt();
    // 7.
    varporvoprosov = field("porvoprosov").toInt();
    if (varporvoprosov == 0)
        box(QStringLiteral("txtscenpor"))->setText(QStringLiteral("по возрастанию"));
    else if (varporvoprosov == 1)
        box(QStringLiteral("txtscenpor"))->setText(QStringLiteral("случайный"));
    // 8.
    const int tipnum = field("tipnum").toInt();
    const int numproc = field("numproc").toInt();
    if (tipnum == 0) {
        varnumvop = field("numvop").toInt();
        box(QStringLiteral("txtnum"))->setText(QString::number(varnumvop));
    } else if (tipnum == 1) {
        box(QStringLiteral("txtnum"))->setText(QString::number(numproc) + QStringLiteral(" %"));
    }
    // 9.
    varnaprav = field("naprav").toBool();
    box(QStringLiteral("txtscennaprav"))->setText(yesNo(varnaprav));
    varindik = field("indik").toBool();
    box(QStringLiteral("txtscenindik"))->setText(yesNo(varindik));
    // 10.
    varlimscen = field("limscen").toBool();
    if (varlimscen) {
        box(QStringLiteral("txtscenlimscen"))->setText(QStringLiteral("Да"));
        const qint64 secs = attempt::durationSeconds(f, field("timescen"));
        setTimescenSeconds(secs);
        box(QStringLiteral("txtscenlimtime"))->setText(f.duration(secs));
        box(QStringLiteral("txtscenlimtime"))->setVisible(true);
    } else {
        box(QStringLiteral("txtscenlimscen"))->setText(QStringLiteral("Нет"));
        box(QStringLiteral("txtscenlimtime"))->setVisible(false);
    }
    // 11.
    varprevent2 = field("prevent2").toBool();
    chkscenprevent_->setChecked(varprevent2);
    // 12.
    varlimvopr = field("limvopr").toBool();
    rs->Close();
    rs.reset();
    // 13.
    attempt::applyQuestionLimitExemption(*db_, varscenarioid, varpolsovatelid);
    box(QStringLiteral("txtscenlimvopr"))->setText(yesNo(varlimvopr));
    // 14. An empty disciplinaid names no discipline (and would make an incomplete statement).
    if (disciplinaid.isNull() || !disciplinaid.isValid() || nz(disciplinaid).isEmpty()) {
        box(QStringLiteral("txtscendisciplina"))->clear();
    } else {
        auto d = db_->OpenRecordset(
            QStringLiteral("select  disciplini.disciplina from disciplini  where  disciplini.disciplinaid=") +
                QString::number(disciplinaid.toLongLong()),
            store::dbOpenDynaset, store::dbSeeChanges);
        if (!d->atEOF()) box(QStringLiteral("txtscendisciplina"))->setText(nz(d->Fields(QStringLiteral("disciplina"))));
        d->Close();
    }
    // 15.
    varscennvopros = attempt::markedQuestions(*db_, varscenarioid);
    int total = 0;
    {
        auto c =
            db_->OpenRecordset(QStringLiteral("select count (*) as nvopr from voprosi  where voprosi.scenarioID=") +
                                   QString::number(varscenarioid),
                               store::dbOpenDynaset, store::dbSeeChanges);
        if (!c->atEOF()) total = c->Fields(QStringLiteral("nvopr")).toInt();
        c->Close();
    }
    box(QStringLiteral("txtscenpomvopros"))
        ->setText(QString::number(varscennvopros) + QStringLiteral(" из ") + QString::number(total));
    // 16. The percentage of the marked questions, halves rounded up.
    if (tipnum == 1) varnumvop = int(std::floor(double(varscennvopros) * double(numproc) / 100.0 + 0.5));
    // 17.
    if (varnumvop > varscennvopros) varnumvop = varscennvopros;
    box(QStringLiteral("txtnvopros"))->setText(QString::number(varnumvop));
}

void frmscen2::cmdscenario_Click() {
    if (leaving_) return;
    QListWidgetItem* item = dblscen_->currentItem();
    if (!item) return;
    varscenarioid = item->data(Qt::UserRole).toLongLong();
    varscenario = item->text();
    if (!db_) db_ = store::DBEngine::instance().Workspaces(0).OpenDatabase(vardsn);
    switch (attempt::start(s_, *db_)) {
    case attempt::StartResult::Vanished:
        s_.messages->ok(QString::fromUtf8(kVanished));
        scenlistbox();
        return;
    case attempt::StartResult::NoQuestions:
        // The catalogue stays; the automaton does not try this test again by itself.
        autRefused_ = true;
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
    datscen_->db.reset();
    datscen_->Recordset.reset();
    db_->Close();
    db_.reset();
    store::DBEngine::instance().Workspaces(0).Close();
    try {
        leaveFor(platform::ScreenId::frmtest);
    } catch (...) {
        leaving_ = false;
        db_ = store::DBEngine::instance().Workspaces(0).OpenDatabase(vardsn);
        datscen_->db = db_;
        throw;
    }
}

void frmscen2::cmdscenarioexit_Click() { backToMenu(); }
