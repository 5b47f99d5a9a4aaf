#pragma once
// A test's attempts written into a data directory made by code, as the workstations leave them:
// the attempt rows, their answer records and the workstation's own list of the questions shown.
#include "stats/gather.h"
#include "store/codes.h"
#include "store/engine.h"
#include "support/fixture.h"
#include "zorvet-db/builder.h"
#include <QVector>

namespace statstest {

struct Opt {
    int points = 0;
    bool right = false;
    int sonum = 0;  // matching: the right-column item; ordering: the option's place
};
struct Q {
    int kind = 1;
    QVector<Opt> options;
    bool marked = true;
};
// An answer record: the question (index), its verdict and points, al1..al9 (al[k - 1]), the
// typed text, and the mark the rule gives it (what the second computation takes).
struct Answer {
    int q = 0;
    double x = 0;
    int itog = itog::Wrong;
    int reserv = 0;
    QVector<int> al;
    QString text;
};
struct Att {
    int user = 0;  // examinee 0, 1, ...
    int prerivan = prerivan::Finished;
    bool timeend = true;
    QVector<int> shown;  // the stored list of the questions shown (indices); empty: none stored
    QVector<Answer> answers;
    int nvopr = -1;  // oprosi.nvopr; -1: the size of shown
};
struct Set {
    const char* name = "";
    int tipcon = tipcon::Mark;
    QVector<Q> questions;
    QVector<Att> attempts;
    bool all = false;  // every attempt, not the first of each examinee
};

struct Written {
    int test = 0;
    QVector<qint64> voprosid;
};

inline Written write(support::Env& env, const Set& s) {
    builder::Writer& w = env.w();
    Written out;
    builder::TestSpec t;
    t.tipcon = s.tipcon;
    out.test = w.test(t);
    for (int i = 0; i < s.questions.size(); ++i) {
        const Q& q = s.questions[i];
        QVector<builder::OptionSpec> opts;
        for (int k = 0; k < q.options.size(); ++k) {
            const Opt& o = q.options[k];
            const QString text = QStringLiteral("Вариант %1").arg(k + 1);
            if (q.kind == 4)
                opts << builder::pairOption(text, k + 1, QStringLiteral("Пара %1").arg(o.sonum), o.sonum, o.right);
            else
                opts << builder::option(text, k + 1, o.right, q.kind == 5 ? o.sonum : o.points);
        }
        builder::QuestionSpec question = builder::question(q.kind, QStringLiteral("Вопрос %1").arg(i + 1), opts);
        question.pometka = q.marked;
        out.voprosid << w.question(out.test, question);
    }
    const int group = w.group(QStringLiteral("ИС-11"));
    QVector<int> users;
    int maxUser = -1;
    for (const Att& a : s.attempts) maxUser = qMax(maxUser, a.user);
    for (int u = 0; u <= maxUser; ++u)
        users << w.user(group, QStringLiteral("Студент%1").arg(u), QStringLiteral("Имя"), QString(), QString());
    for (int i = 0; i < s.attempts.size(); ++i) {
        const Att& a = s.attempts[i];
        const qint64 id =
            w.insert(QStringLiteral("test"), QStringLiteral("oprosi"),
                     {{QStringLiteral("scenarioid"), out.test},
                      {QStringLiteral("polsovatelid"), users[a.user]},
                      {QStringLiteral("scentipcon"), s.tipcon},
                      {QStringLiteral("datebegin"), QDate(2026, 12, 22)},
                      {QStringLiteral("timebegin"), QTime(9, 0).addSecs(60 * i)},
                      {QStringLiteral("timeend"), a.timeend ? QVariant(QTime(10, 0).addSecs(60 * i)) : QVariant()},
                      {QStringLiteral("prerivan"), a.prerivan},
                      {QStringLiteral("nvopr"), a.nvopr >= 0 ? a.nvopr : int(a.shown.size())}});
        if (!a.shown.isEmpty()) {
            QStringList ids;
            for (int q : a.shown) ids << QString::number(out.voprosid[q]);
            w.insert(QStringLiteral("otveti"), QStringLiteral("zorvet_attempt"),
                     {{QStringLiteral("oprosid"), id}, {QStringLiteral("questions"), ids.join(u',')}});
        }
        for (const Answer& an : a.answers) {
            builder::Row row{{QStringLiteral("oprosid"), id},
                             {QStringLiteral("voprosid"), out.voprosid[an.q]},
                             {QStringLiteral("itog"), an.itog},
                             {QStringLiteral("reserv"), an.reserv},
                             {QStringLiteral("timeotvet"), QTime(0, 0, 10)}};
            if (!an.text.isEmpty()) row.append({QStringLiteral("textotvet"), an.text});
            for (int k = 0; k < an.al.size(); ++k) row.append({QStringLiteral("al%1").arg(k + 1), an.al[k]});
            w.insert(QStringLiteral("otveti"), QStringLiteral("otveti"), row);
        }
    }
    return out;
}

inline stats::Report gather(support::Env& env, const stats::Filter& f) {
    store::Workspace& ws = store::DBEngine::instance().Workspaces(0);
    auto test = ws.OpenDatabase(env.data.test32());
    auto answers = ws.OpenDatabase(env.data.otveti());
    return stats::gather(*test, *answers, f);
}

}  // namespace statstest
