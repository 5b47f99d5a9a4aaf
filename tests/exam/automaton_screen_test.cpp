// The test automaton on the real screens with the test clock: the start check of the catalogue
// (a moment one minute ahead, a moment passed, a test without the marker highlighted after it,
// the marker misspelt, ticks while the start waits in the retry rule), the step of the test screen for every answer kind through the normal
// recording (the answer records agree with the log), the results screen's print button, a tick
// during a step's wait, a question left during the waits, a wait across midnight, a refused
// answer, a resumed attempt.
#include "choice/attempt.h"
#include "exam/frmtest_support.h"
#include "store/codes.h"
#include "store/engine.h"
#include "ui/timer.h"

#include <QListWidget>
#include <algorithm>
#include <sqlite3.h>

using namespace ft;

namespace {

QuestionSpec kind1() {
    return question(1, QStringLiteral("Столица России?"),
                    {option(QStringLiteral("Казань"), 1, false), option(QStringLiteral("Москва"), 2, true, 1),
                     option(QStringLiteral("Омск"), 3, false)});
}
QuestionSpec kind2() {
    return question(2, QStringLiteral("Какие числа чётные?"),
                    {option(QStringLiteral("2"), 1, true, 1), option(QStringLiteral("3"), 2, false),
                     option(QStringLiteral("4"), 3, true, 1), option(QStringLiteral("5"), 4, false),
                     option(QStringLiteral("6"), 5, true, 1)});
}
QuestionSpec kind3() {
    return question(3, QStringLiteral("Введите столицу России."),
                    {option(QStringLiteral("Москва"), 1, true), option(QStringLiteral("г. Москва"), 2, true)});
}
QuestionSpec kind4() {
    return question(4, QStringLiteral("Страны и столицы."),
                    {pairOption(QStringLiteral("Франция"), 1, QStringLiteral("Париж"), 1, true),
                     pairOption(QStringLiteral("Италия"), 2, QStringLiteral("Рим"), 2, true),
                     pairOption(QStringLiteral("Испания"), 3, QStringLiteral("Мадрид"), 3, true),
                     pairOption(QStringLiteral("Швеция"), 4, QStringLiteral("Стокгольм"), 4, true)});
}
QuestionSpec kind5() {
    return question(5, QStringLiteral("Части суток по порядку."),
                    {option(QStringLiteral("Вечер"), 1, true, 3), option(QStringLiteral("Утро"), 2, true, 1),
                     option(QStringLiteral("День"), 3, true, 2), option(QStringLiteral("Ночь"), 4, true, 4)});
}
QVector<QuestionSpec> everyKind() { return {kind1(), kind2(), kind3(), kind4(), kind5()}; }

const QString kLetters[7] = {QString(),           QStringLiteral("а"), QStringLiteral("б"), QStringLiteral("в"),
                             QStringLiteral("г"), QStringLiteral("д"), QStringLiteral("е")};

// The parts of a log entry ("1,3," -> 1, 3), sorted when the order carries no meaning.
QStringList parts(const QString& entry, bool sorted) {
    QStringList p = entry.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (sorted) p.sort();
    return p;
}

class Automaton : public ft::Screen {
public:
    platform::Timer* aut(QObject* w) { return c<platform::Timer>(w, QStringLiteral("tmraut")); }
    QString current() { return env.nav.current() ? env.nav.current()->objectName() : QStringLiteral("<none>"); }

    void mode(QTime lo, QTime hi) {
        variable::varaut = true;
        variable::auttimevopr1 = lo;
        variable::auttimevopr2 = hi;
    }
    // voprosid and answer kind at each position of the attempt on screen.
    QVector<QPair<int, int>> positions(frmtest* w) {
        QVector<QPair<int, int>> out;
        for (int p = 1; p <= w->state().nvopr; ++p)
            out << qMakePair(w->state().questionAt(p).voprosid, w->state().questionAt(p).tipotvet);
        return out;
    }
    // Ticks of tmraut until the test screen is gone (each tick is one whole step under the test pump).
    int runToResults(QPointer<frmtest> w, int most = 30) {
        int steps = 0;
        while (w && steps < most) {
            ++steps;
            aut(w)->fire();
            support::flushDeletes();
        }
        return steps;
    }
    // What the answer record of voprosid says was given, in the form of the log entry.
    QString given(int voprosid, int kind, bool* right = nullptr) {
        const auto rows = env.w().select(
            QStringLiteral("otveti"),
            QStringLiteral("SELECT itog, textotvet, al1, al2, al3, al4, al5, al6, al7, al8, al9 FROM otveti "
                           "WHERE oprosid = ? AND voprosid = ?"),
            {variable::varopros, voprosid});
        if (rows.size() != 1) return QStringLiteral("<%1 records>").arg(rows.size());
        const auto& r = rows[0];
        if (right) *right = r[0].toInt() == 1;
        auto al = [&](int k) { return r[1 + k].isValid() ? r[1 + k].toInt() : 0; };
        QStringList out;
        switch (kind) {
        case 1:
        case 2:
            for (int k = 1; k <= 9; ++k)
                if (al(k) == 1) out << QString::number(k);
            return out.join(QLatin1Char(','));
        case 3: return r[1].toString();
        case 4:
            for (int k = 1; k <= 9; ++k)
                if (al(k) > 0) out << QString::number(k) + kLetters[al(k)];
            return out.join(QLatin1Char(','));
        case 5:
            for (int place = 1; place <= 9; ++place)
                if (al(place) > 0) out << QString::number(al(place));
            return out.join(QLatin1Char(','));
        }
        return {};
    }
    // The log entry in the same form: kinds 1, 2 and 4 name a set, kind 5 the places last first.
    static QString logged(const QString& entry, int kind) {
        if (kind == 3) return entry;
        QStringList p = parts(entry, kind != 5);
        if (kind == 5) std::reverse(p.begin(), p.end());
        return p.join(QLatin1Char(','));
    }
    void expectRecordsAgreeWithTheLog(const QVector<QPair<int, int>>& at) {
        ASSERT_EQ(variable::varautotvet.size(), at.size());
        for (int p = 1; p <= at.size(); ++p) {
            const auto [voprosid, kind] = at[p - 1];
            bool right = false;
            const QString entry = variable::varautotvet[p - 1];
            EXPECT_FALSE(entry.isEmpty()) << "position " << p;
            EXPECT_EQ(given(voprosid, kind, &right), logged(entry, kind)) << "position " << p << " kind " << kind;
            if (kind == 3) EXPECT_EQ(right, entry == QStringLiteral("Москва")) << entry.toStdString();
            if (kind == 1) EXPECT_EQ(right, entry == QStringLiteral("2"));
        }
    }

    // Catalogue: a group, an examinee and two tests open now, the automaton test listed first.
    int catalogue(const QString& marker, const QString& moment) {
        auto& w = env.w();
        const QDateTime now = env.clock.now();
        const int g = w.group(QStringLiteral("Группа 1"));
        uid = w.user(g, QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("Иванович"), QString());
        TestSpec t;
        t.scenario = QStringLiteral("А: автомат");
        t.numvop = 5;
        t.msgzagolovok[0] = marker;
        t.msgzagolovok[1] = moment;
        t.msgzagolovok[2] = QStringLiteral("00:00:01");
        t.msgzagolovok[3] = QStringLiteral("00:00:03");
        sid = w.test(t);
        vids.clear();
        for (const QuestionSpec& q : everyKind()) vids << w.question(sid, q);
        w.right(sid, g, now.addDays(-1), now.addDays(1));
        TestSpec plain;
        plain.scenario = QStringLiteral("Б: обычный");
        const int other = w.test(plain);
        w.question(other, kind1());
        w.right(other, g, now.addDays(-1), now.addDays(1));
        variable::varpolsovatelid = uid;
        return sid;
    }
    QString moment(qint64 secondsAhead) {
        const QDateTime at = env.clock.now().addSecs(secondsAhead);
        return env.formats.date(at.date()) + QLatin1Char(' ') + env.formats.time(at.time());
    }
    int attempts() {
        return int(
            env.w().select(QStringLiteral("test"), QStringLiteral("SELECT count(*) FROM oprosi"))[0][0].toLongLong());
    }
};

TEST_F(Automaton, StartsByItselfAMinuteLaterAnswersEveryKindAndOffersItsPrintout) {
    catalogue(QStringLiteral("Велта"), moment(60));
    QPointer<QWidget> scen = env.nav.open(platform::ScreenId::frmscen2);
    ASSERT_TRUE(scen);
    EXPECT_TRUE(variable::varaut);
    platform::Timer* start = c<platform::Timer>(scen, QStringLiteral("tmrautscen"));
    EXPECT_EQ(start->interval(), 1000);
    EXPECT_EQ(variable::auttimevopr1, QTime(0, 0, 1));
    EXPECT_EQ(variable::auttimevopr2, QTime(0, 0, 3));
    // The catalogue stays as it is for the minute (at the moment itself nothing has passed yet).
    for (int s = 1; s <= 60; ++s) {
        env.clock.advance(1000);
        start->fire();
        support::flushDeletes();
        ASSERT_TRUE(scen) << "started after " << s << " s";
        ASSERT_EQ(current(), QStringLiteral("frmscen2"));
    }
    EXPECT_EQ(attempts(), 0);
    env.clock.advance(1000);
    start->fire();
    support::flushDeletes();
    EXPECT_FALSE(scen);
    ASSERT_EQ(current(), QStringLiteral("frmtest"));
    EXPECT_EQ(attempts(), 1);
    QPointer<frmtest> w = qobject_cast<frmtest*>(env.nav.current());
    ASSERT_TRUE(w);
    EXPECT_EQ(aut(w)->interval(), 1000);
    EXPECT_EQ(variable::varautotvet, QStringList(5, QString()));
    const auto at = positions(w);

    const int steps = runToResults(w);
    EXPECT_EQ(steps, 5);
    ASSERT_EQ(current(), QStringLiteral("frmresultat"));
    expectRecordsAgreeWithTheLog(at);
    EXPECT_EQ(attempt("prerivan nvopr"), QStringLiteral("prerivan=1 nvopr=5"));
    EXPECT_TRUE(c<QPushButton>(env.nav.current(), QStringLiteral("cmdautres"))->isVisible());
    EXPECT_TRUE(env.messages.shown.isEmpty()) << env.messages.shown.join(QLatin1Char('|')).toStdString();
}

TEST_F(Automaton, StartMomentAlreadyPassedStartsAtTheFirstTick) {
    catalogue(QStringLiteral("Велта"), moment(-3600));
    env.nav.open(platform::ScreenId::frmscen2);
    ASSERT_EQ(current(), QStringLiteral("frmscen2"));
    env.clock.advance(1000);
    c<platform::Timer>(env.nav.current(), QStringLiteral("tmrautscen"))->fire();
    support::flushDeletes();
    EXPECT_EQ(current(), QStringLiteral("frmtest"));
}

// An automaton test without marked questions is not started: one message, no attempt row, and
// the start check does not try it again every second.
TEST_F(Automaton, ATestWithoutMarkedQuestionsIsSaidSoOnce) {
    catalogue(QStringLiteral("Велта"), moment(-60));
    env.w().exec(QStringLiteral("test"),
                 QStringLiteral("UPDATE voprosi SET pometka = 0 WHERE scenarioid = %1").arg(sid));
    QPointer<QWidget> scen = env.nav.open(platform::ScreenId::frmscen2);
    platform::Timer* start = c<platform::Timer>(scen, QStringLiteral("tmrautscen"));
    for (int i = 0; i < 3; ++i) {
        env.clock.advance(1000);
        if (start->running()) start->fire();
        support::flushDeletes();
    }
    EXPECT_EQ(env.messages.shown, QStringList{attempt::kMsgNoMarkedQuestions});
    EXPECT_EQ(attempts(), 0);
    EXPECT_EQ(current(), QStringLiteral("frmscen2"));
    EXPECT_FALSE(start->running());
}

TEST_F(Automaton, TicksDuringTheStartsRetryStartNoSecondAttempt) {
    catalogue(QStringLiteral("Велта"), moment(-60));
    store::DBEngine::instance().setBusyTimeoutMs(0);  // another workstation's lock fails at once
    QPointer<QWidget> scen = env.nav.open(platform::ScreenId::frmscen2);
    platform::Timer* start = c<platform::Timer>(scen, QStringLiteral("tmrautscen"));
    sqlite3* other = nullptr;
    sqlite3_open(env.data.test32().toUtf8().constData(), &other);
    sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    // While the retry box is open the lock goes and the start timer ticks again.
    int ticks = 0;
    env.messages.onBox = [&](const QString&) {
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        if (scen && ++ticks == 1) start->fire();
    };
    env.clock.advance(1000);
    start->fire();
    support::flushDeletes();
    sqlite3_close(other);
    store::DBEngine::instance().setBusyTimeoutMs(3000);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(attempts(), 1);
    EXPECT_EQ(current(), QStringLiteral("frmtest"));
    int tests = 0;
    for (QWidget* w : env.nav.openScreens()) tests += w->objectName() == QStringLiteral("frmtest");
    EXPECT_EQ(tests, 1);
}

TEST_F(Automaton, ATestWithoutTheMarkerSwitchesTheStartOff) {
    catalogue(QStringLiteral("Велта"), moment(60));
    QPointer<QWidget> scen = env.nav.open(platform::ScreenId::frmscen2);
    platform::Timer* start = c<platform::Timer>(scen, QStringLiteral("tmrautscen"));
    ASSERT_EQ(start->interval(), 1000);
    c<QListWidget>(scen, QStringLiteral("dblscen"))->setCurrentRow(1);  // "Б: обычный"
    EXPECT_FALSE(variable::varaut);
    EXPECT_EQ(start->interval(), 0);
    // Even a tick that still arrives starts nothing.
    env.clock.advance(120 * 1000);
    start->fire();
    support::flushDeletes();
    EXPECT_TRUE(scen);
    EXPECT_EQ(attempts(), 0);
}

TEST_F(Automaton, OnlyTheExactMarkerSwitchesTheModeOn) {
    catalogue(QStringLiteral("Велта"), moment(-60));
    for (const QString& marker : {QStringLiteral("велта"), QStringLiteral(" Велта"), QStringLiteral("Велта "),
                                  QStringLiteral("ВЕЛТА"), QString()}) {
        env.w().exec(QStringLiteral("test"),
                     QStringLiteral("UPDATE scenarii SET msgzagolovok1 = ? WHERE scenarioid = ?"),
                     {marker.isNull() ? QVariant() : QVariant(marker), sid});
        variable::varaut = true;
        QPointer<QWidget> scen = env.nav.open(platform::ScreenId::frmscen2);
        EXPECT_FALSE(variable::varaut) << marker.toStdString();
        EXPECT_EQ(c<platform::Timer>(scen, QStringLiteral("tmrautscen"))->interval(), 0) << marker.toStdString();
        env.closeScreens();
    }
}

TEST_F(Automaton, EveryAnswerKindThroughTheRecordingAcrossMidnight) {
    // The steps begin two seconds before midnight: each wait still lasts its length.
    env.clock.setNow(QDateTime(QDate(2026, 12, 22), QTime(23, 59, 58)));
    start(TestSpec{}, everyKind());
    mode(QTime(0, 0, 2), QTime(0, 0, 2));
    QPointer<frmtest> w = open();
    ASSERT_TRUE(w);
    // The screen says that the automaton answers.
    auto* note = c<QLabel>(w, QStringLiteral("lblautomat"));
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), QStringLiteral("Тест выполняется автоматически"));
    const auto at = positions(w);
    EXPECT_EQ(runToResults(w), 5);
    // Per step: the drawn pause of 2 s, then 1 s after the answer (no verdict display).
    EXPECT_EQ(env.pump.waitedMs, 5 * 3000);
    EXPECT_EQ(env.pump.waits, 5 * 2);
    EXPECT_EQ(current(), QStringLiteral("frmresultat"));
    expectRecordsAgreeWithTheLog(at);
}

TEST_F(Automaton, ATickDuringAStepsWaitStartsNoSecondStep) {
    start(TestSpec{}, {kind1(), kind3()});
    mode(QTime(0, 0, 3), QTime(0, 0, 3));
    QPointer<frmtest> w = open();
    ASSERT_TRUE(w);
    int inner = 0;
    // A tick arrives while the step waits.
    QMetaObject::invokeMethod(
        w.data(),
        [&] {
            aut(w)->fire();
            ++inner;
        },
        Qt::QueuedConnection);
    aut(w)->fire();
    support::flushDeletes();
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(env.pump.waits, 2);  // one step: its pause and the second after it
    EXPECT_EQ(records(), 1);
    EXPECT_FALSE(variable::varautotvet[0].isEmpty());
    EXPECT_TRUE(variable::varautotvet[1].isEmpty());
    ASSERT_TRUE(w);
    EXPECT_EQ(label(w, QStringLiteral("lblindvopros"))->text(), QStringLiteral("вопрос № 2 из 2"));
    EXPECT_EQ(aut(w)->interval(), 1000);  // the next display armed the timer again
}

TEST_F(Automaton, AQuestionLeftDuringTheWaitsIsNotAnsweredByTheOldStep) {
    struct Case {
        const char* name;
        std::function<void(Automaton&, frmtest*)> leave;
        QString firstRecord;
    };
    const Case cases[] = {
        {"its time ran out",
         [](Automaton& f, frmtest* w) { f.c<platform::Timer>(w, QStringLiteral("tmrtestvopr"))->fire(); },
         QStringLiteral("itog=2")},
        {"the examinee moved on",
         [](Automaton& f, frmtest* w) { f.c<QPushButton>(w, QStringLiteral("Cmdnext"))->click(); },
         QStringLiteral("none")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        env.closeScreens();
        env.pump.waits = 0;
        env.messages.clear();
        TestSpec t;
        t.limvopr = true;
        t.naprav = true;
        QuestionSpec a = kind1(), b = kind3();
        a.timevopr = QTime(0, 0, 3);
        b.timevopr = QTime(0, 1, 0);
        start(t, {a, b});
        mode(QTime(0, 0, 5), QTime(0, 0, 5));
        QPointer<frmtest> w = open();
        ASSERT_TRUE(w);
        QMetaObject::invokeMethod(
            w.data(), [&] { k.leave(*this, w); }, Qt::QueuedConnection);
        aut(w)->fire();
        support::flushDeletes();
        ASSERT_TRUE(w);
        EXPECT_EQ(label(w, QStringLiteral("lblindvopros"))->text(), QStringLiteral("вопрос № 2 из 2"));
        EXPECT_TRUE(record(0).startsWith(k.firstRecord)) << record(0).toStdString();
        EXPECT_EQ(record(1), QStringLiteral("none"));  // the new question is left alone
        EXPECT_EQ(env.pump.waits, 1);                  // the old step ended after its pause
        EXPECT_EQ(variable::varautotvet, QStringList(2, QString()));
        EXPECT_EQ(aut(w)->interval(), 1000);
        // The next tick answers the question now on screen.
        aut(w)->fire();
        support::flushDeletes();
        EXPECT_NE(record(1), QStringLiteral("none"));
        EXPECT_FALSE(variable::varautotvet[1].isEmpty());
    }
}

TEST_F(Automaton, ARefusedAnswerStopsTheAutomatonAtItsQuestion) {
    // A typed-answer question without an accepted text: the first candidate is an empty answer,
    // which the recording button refuses. The draw depends on the clock's seed; try seconds
    // until it comes.
    QuestionSpec none =
        question(3, QStringLiteral("Без правильного ответа"), {option(QStringLiteral("нет"), 1, false)});
    bool refused = false;
    for (int attemptNo = 0; attemptNo < 40 && !refused; ++attemptNo) {
        env.closeScreens();
        env.messages.clear();
        env.clock.advance(1000);
        start(TestSpec{}, {none, kind1()});
        mode(QTime(0, 0, 1), QTime(0, 0, 1));
        QPointer<frmtest> w = open();
        ASSERT_TRUE(w);
        aut(w)->fire();
        support::flushDeletes();
        if (!env.messages.shown.contains(QStringLiteral("Ответ не введен"))) {
            EXPECT_EQ(variable::varautotvet[0], QStringLiteral("абракадабра"));
            continue;
        }
        refused = true;
        EXPECT_EQ(records(), 0);
        EXPECT_EQ(aut(w)->interval(), 0);  // stopped at this question
        EXPECT_EQ(label(w, QStringLiteral("lblindvopros"))->text(), QStringLiteral("вопрос № 1 из 2"));
        EXPECT_EQ(variable::varautotvet[0], QString());
        // The examinee answers it by hand; the next display starts the automaton again.
        type(w, QStringLiteral("что-то"));
        press(w);
        ASSERT_TRUE(w);
        EXPECT_EQ(aut(w)->interval(), 1000);
    }
    EXPECT_TRUE(refused);
}

TEST_F(Automaton, AResumedAttemptWithEveryAnswerGivenPrintsNoEarlierLog) {
    start(TestSpec{}, {kind1()});
    env.w().insert(QStringLiteral("otveti"), QStringLiteral("otveti"),
                   {{QStringLiteral("oprosid"), variable::varopros},
                    {QStringLiteral("voprosid"), vids[0]},
                    {QStringLiteral("itog"), itog::Right},
                    {QStringLiteral("timeotvet"), QTime(0, 0, 7)},
                    {QStringLiteral("al2"), 1}});
    mode(QTime(0, 0, 1), QTime(0, 0, 1));
    variable::varautotvet = {QStringLiteral("3"), QStringLiteral("1,2,")};  // an earlier attempt's log
    open();
    support::flushDeletes();
    EXPECT_EQ(current(), QStringLiteral("frmresultat"));
    EXPECT_EQ(variable::varautotvet, QStringList{QString()});
}

TEST_F(Automaton, AResumedAttemptIsAnsweredByTheAutomaton) {
    start(TestSpec{}, {kind1(), kind2(), kind5()});
    // Position 1 was answered before the interruption.
    env.w().insert(QStringLiteral("otveti"), QStringLiteral("otveti"),
                   {{QStringLiteral("oprosid"), variable::varopros},
                    {QStringLiteral("voprosid"), vids[0]},
                    {QStringLiteral("itog"), itog::Right},
                    {QStringLiteral("reserv"), 1},
                    {QStringLiteral("timeotvet"), QTime(0, 0, 7)},
                    {QStringLiteral("al2"), 1}});
    mode(QTime(0, 0, 1), QTime(0, 0, 1));
    QPointer<frmtest> w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(label(w, QStringLiteral("lblindvopros"))->text(), QStringLiteral("вопрос № 2 из 3"));
    const auto at = positions(w);
    EXPECT_EQ(runToResults(w), 2);
    EXPECT_EQ(current(), QStringLiteral("frmresultat"));
    ASSERT_EQ(variable::varautotvet.size(), 3);
    EXPECT_TRUE(variable::varautotvet[0].isEmpty());  // answered by hand before
    for (int p = 2; p <= 3; ++p)
        EXPECT_EQ(given(at[p - 1].first, at[p - 1].second), logged(variable::varautotvet[p - 1], at[p - 1].second));
    EXPECT_EQ(records(), 3);
}

}  // namespace
