#pragma once
// The points bounds of a rating (tipcon 2, 3) or of the rating by squares: what an attempt's
// percentage is taken between. Read from the test's marked questions: for each one-answer
// question the highest (and for kind 2 the lowest) points of its options, for the several-answer
// questions the sum of their options' positive (and for kind 2 non-positive) points; by squares
// 0 to the count of questions asked.
#include <QtGlobal>
#include <optional>

namespace store {
class Database;
}

namespace exam {

struct PointsBounds {
    qint64 ballmin = 0;
    qint64 ballmax = 0;
};
// Nothing for a mark and pass/fail, which have none.
std::optional<PointsBounds> pointsBounds(store::Database& db, qint64 scenarioid, int tipcon, int numvop);

}  // namespace exam
