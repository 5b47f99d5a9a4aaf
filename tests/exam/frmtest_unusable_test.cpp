// What the test screen does with data it cannot use: an attempt that can never be loaded (no
// marked question, points whose sums do not fit the columns) goes back to the menu with its
// reason and its row is closed, never deleted; one whose loading met an error that may pass (a
// damaged or missing file, which the administrator can put back) stays open and resumable; a question that cannot be answered
// (an unknown answer kind, a choice without options) is shown with a message and counted wrong,
// so the attempt still ends.
#include "exam/rules/judging.h"
#include "exam/rules/loading.h"
#include "frmtest_support.h"
#include "store/codes.h"
#include "store/engine.h"

#include <QFile>

using namespace ft;

namespace {

class Unusable : public ft::Screen {
public:
    QString current() { return env.nav.current() ? env.nav.current()->objectName() : QStringLiteral("<none>"); }
    int attemptRows() { return env.w().select("test", "SELECT count(*) FROM oprosi")[0][0].toInt(); }
};

QuestionSpec yes(const QString& text, int right = 1, int wrong = 0) {
    return question(1, text, {option("да", 1, true, right), option("нет", 2, false, wrong)});
}

TEST_F(Unusable, AnAttemptThatCannotLoadIsClosedAndTheMenuFollows) {
    struct Case {
        const char* name;
        int tipcon;
        QVector<QuestionSpec> questions;
        std::function<void(Unusable&)> spoil;  // after the attempt row is written
        QString reason;                        // the start of the reason after kMsgCannotLoad
    } cases[] = {
        {"no marked question",
         0,
         {},
         [](Unusable& t) { t.env.w().exec("test", "UPDATE voprosi SET pometka = 0"); },
         QStringLiteral("В тесте нет ни одного отмеченного вопроса.")},
        // Three answers of 10^9 points cannot be summed into npravil under a rating.
        {"a rating whose points add up past 32 bits",
         2,
         {yes("1", 1000000000, -1), yes("2", 1000000000, -1), yes("3", 1000000000, -1)},
         nullptr,
         exam::kMsgPointsTooLarge},
        {"several answers whose points add up past 32 bits",
         0,
         {question(2, "Сумма", {option("a", 1, true, 2147483647), option("b", 2, true, 1)})},
         nullptr,
         exam::kMsgPointsTooLarge},
        {"an option worth more than 32 bits",
         0,
         {yes("Вопрос")},
         [](Unusable& t) {
             t.env.w().exec("test", "UPDATE vopr_alotveti SET pornomer = 3000000000 WHERE pravilnost = 1");
         },
         exam::kMsgPointsTooLarge},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        env.closeScreens();
        env.messages.clear();
        TestSpec t;
        t.tipcon = k.tipcon;
        QVector<QuestionSpec> qs = k.questions;
        if (qs.isEmpty()) qs << yes("Неотмеченный");
        start(t, qs, -3, 3000000000LL);
        if (k.spoil) k.spoil(*this);
        const int rows = attemptRows();
        QPointer<frmtest> w = open();
        support::flushDeletes();
        EXPECT_FALSE(w) << "the test screen closes";
        EXPECT_EQ(current(), QStringLiteral("frmmenu"));
        ASSERT_EQ(env.messages.shown.size(), 1) << env.messages.shown.join(" | ").toStdString();
        EXPECT_TRUE(env.messages.shown[0].startsWith(kMsgCannotLoad + QLatin1Char('\n') + k.reason))
            << env.messages.shown[0].toStdString() << "\nwanted: " << k.reason.toStdString();
        // Closed with nothing scored: never offered for resumption, and no row deleted.
        EXPECT_EQ(attempt("prerivan npravil procent timeend"),
                  QStringLiteral("prerivan=4 npravil=null procent=null timeend=null"));
        EXPECT_EQ(variable::varprerivan, prerivan::EndedEarly);
        EXPECT_EQ(attemptRows(), rows);
    }
}

TEST_F(Unusable, AnErrorThatMayPassLeavesTheAttemptOpen) {
    struct Case {
        const char* name;
        std::function<void(const QString& path)> spoil;  // the answer file
        QString reason;
    } cases[] = {
        {"a damaged answer file",
         [](const QString& path) {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write(QByteArray(4096, 'x'));
         },
         QStringLiteral("Ошибка 3343 : ")},
        {"the answer file out of reach", [](const QString& path) { ASSERT_TRUE(QFile::remove(path)); },
         QStringLiteral("Ошибка 3024 : ")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        env.closeScreens();
        env.messages.clear();
        TestSpec t;
        start(t, {yes("Первый"), yes("Второй")});
        QPointer<frmtest> w = open();
        ASSERT_TRUE(w);
        pick(w, QStringLiteral("да"));
        press(w);
        env.closeScreens();  // interrupted with one answer recorded
        store::DBEngine::instance().closeKeptConnections();
        const QString path = env.data.otveti();
        const QString saved = path + QStringLiteral(".saved");
        QFile::remove(saved);
        ASSERT_TRUE(QFile::copy(path, saved));
        k.spoil(path);
        env.messages.clear();
        variable::varprerivan = prerivan::InProgress;
        w = open();
        support::flushDeletes();
        EXPECT_FALSE(w) << "the test screen closes";
        EXPECT_EQ(current(), QStringLiteral("frmmenu"));
        ASSERT_EQ(env.messages.shown.size(), 1) << env.messages.shown.join(" | ").toStdString();
        EXPECT_TRUE(env.messages.shown[0].startsWith(QStringLiteral("Тест не удалось открыть: ") + k.reason))
            << env.messages.shown[0].toStdString();
        EXPECT_TRUE(env.messages.shown[0].endsWith(QStringLiteral(" Попробуйте продолжить его позже.")));
        EXPECT_EQ(variable::varprerivan, prerivan::InProgress);
        EXPECT_EQ(attempt("prerivan"), QStringLiteral("prerivan=3")) << "still the interrupted attempt it was";
        // The file back: the attempt goes on at its second question.
        store::DBEngine::instance().closeKeptConnections();
        QFile::remove(path);
        ASSERT_TRUE(QFile::rename(saved, path));
        env.messages.clear();
        w = open();
        ASSERT_TRUE(w);
        EXPECT_TRUE(env.messages.shown.isEmpty()) << env.messages.shown.join(" | ").toStdString();
        EXPECT_EQ(label(w, "Lblvopros")->text(), QStringLiteral("Второй"));
    }
}

TEST_F(Unusable, AQuestionThatCannotBeAnsweredIsCountedWrongAndTheTestEnds) {
    struct Case {
        const char* name;
        QuestionSpec bad;
        QString reason;
    } cases[] = {
        {"unknown answer kind", question(7, "Вид 7", {option("a", 1, true, 5)}),
         QStringLiteral("вид ответа 7 неизвестен")},
        {"one answer without options", question(1, "Без вариантов", {}),
         QStringLiteral("у вопроса нет вариантов ответа")},
        {"several answers without options", question(2, "Без вариантов", {}),
         QStringLiteral("у вопроса нет вариантов ответа")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        env.closeScreens();
        env.messages.clear();
        TestSpec t;
        start(t, {k.bad, yes("Обычный")});
        QPointer<frmtest> w = open();
        ASSERT_TRUE(w);
        EXPECT_EQ(label(w, "Lblvopros")->text(), k.bad.vopros);
        EXPECT_EQ(env.messages.shown, QStringList{exam::kMsgUnanswerable.arg(k.reason)});
        env.messages.clear();
        press(w);
        ASSERT_TRUE(w);
        EXPECT_TRUE(env.messages.shown.isEmpty()) << env.messages.shown.join(" | ").toStdString();
        EXPECT_EQ(record(0), QStringLiteral("itog=0 reserv=0"));
        EXPECT_EQ(label(w, "Lblvopros")->text(), QStringLiteral("Обычный"));
        pick(w, QStringLiteral("да"));
        press(w);
        EXPECT_FALSE(w);
        EXPECT_EQ(current(), QStringLiteral("frmresultat"));
        EXPECT_EQ(attempt("prerivan nvopr npravil procent"), QStringLiteral("prerivan=1 nvopr=2 npravil=1 procent=50"));
    }
}

}  // namespace
