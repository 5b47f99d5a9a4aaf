/*
 * Works out, for the two ratings, the range of points by running aggregate queries over the
 * options; nothing is written. pointsBounds starts from zero bounds and picks the work by tipcon:
 * singleAnswerLoop adds its part question by question, then the queries built by multipleSum add
 * the several-answer part in one statement per bound. Both parts add to the bounds rather than
 * assign them, so they rely on the zero start but not on their order.
 */
#include "exam/rules/bounds.h"
#include "store/codes.h"
#include "store/engine.h"
#include "store/firstrow.h"

namespace exam {

namespace {
// asitog of an aggregate, in 64 bits (a sum of 32-bit points may pass 32 bits); an empty value
// (no rows) adds nothing.
qint64 aggregate(store::Database& db, const QString& sql) {
    return store::firstOrZero(db, sql, QStringLiteral("asitog"));
}

void singleAnswerLoop(store::Database& db, qint64 scenarioid, bool withMin, PointsBounds& b) {
    auto rs = db.OpenRecordset(QStringLiteral("select voprosi.voprosid from voprosi where voprosi.scenarioid=") +
                                   QString::number(scenarioid) +
                                   QStringLiteral(" and voprosi.pometka=True and voprosi.tipotvet=1"),
                               store::dbOpenSnapshot, store::dbReadOnly);
    // MoveLast needs a record to go to, so a test without such questions leaves the bounds as they
    // came.
    if (!rs->atEOF()) {
        // A DAO snapshot counts the records visited so far, so RecordCount is the full number once
        // the end has been reached.
        rs->MoveLast();
        const int n = rs->RecordCount();
        rs->MoveFirst();
        for (int i = 0; i < n; ++i) {
            const QString id = QString::number(rs->Fields(QStringLiteral("voprosid")).toLongLong());
            // A question without options has no max or min: it adds nothing.
            b.ballmax +=
                aggregate(db, QStringLiteral("select max (vopr_alotveti.pornomer) as asitog from vopr_alotveti "
                                             "where vopr_alotveti.voprosid=") +
                                  id);
            if (withMin)
                b.ballmin +=
                    aggregate(db, QStringLiteral("select min (vopr_alotveti.pornomer) as asitog from vopr_alotveti "
                                                 "where vopr_alotveti.voprosid=") +
                                      id);
            rs->MoveNext();
        }
    }
    rs->Close();
}

// The condition is pasted right after the column name as a comparison. With options worth 3, 2 and
// -4 points, "> 0" sums to 5 and "<= 0" to -4.
QString multipleSum(qint64 scenarioid, const QString& condition) {
    return QStringLiteral(
               "select sum (vopr_alotveti.pornomer) as asitog from vopr_alotveti, voprosi "
               "where vopr_alotveti.voprosid=voprosi.voprosid and voprosi.scenarioid=") +
           QString::number(scenarioid) + QStringLiteral(" and voprosi.tipotvet=2 and vopr_alotveti.pornomer ") +
           condition + QStringLiteral(" ");
}
}  // namespace

std::optional<PointsBounds> pointsBounds(store::Database& db, qint64 scenarioid, int tipcon, int numvop) {
    PointsBounds b;
    switch (tipcon) {
    case tipcon::Rating:
        singleAnswerLoop(db, scenarioid, true, b);
        b.ballmax += aggregate(db, multipleSum(scenarioid, QStringLiteral("> 0")));
        b.ballmin += aggregate(db, multipleSum(scenarioid, QStringLiteral("<= 0")));
        return b;
    case tipcon::RatingPositive:
        singleAnswerLoop(db, scenarioid, false, b);
        b.ballmax += aggregate(db, multipleSum(scenarioid, QStringLiteral("> 0")));
        return b;
    // A question brings a credit of at most 1, so 20 questions asked give the bounds 0 to 20
    // without a query.
    case tipcon::RatingSquares: b.ballmax = numvop; return b;
    default: return std::nullopt;
    }
}

}  // namespace exam
