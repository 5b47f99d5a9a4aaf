/*
 * Turns the databases of one test into a Report: it reads the questions and options, picks the
 * attempts that count, turns their answer records into marks and hands these to compute, then
 * lists how the options were chosen. Indices tie the steps together: questions and work run in
 * parallel, attempts are numbered after a sort by id, and marks name both by index. Answer rows
 * arrive grouped by attempt, so one pass does for marks and tallies, and closing an attempt adds
 * zeros for questions it showed without a record. Questions that drop out are renumbered before
 * compute runs.
 */
#include "stats/gather.h"
#include "exam/rules/loading.h"
#include "platform/error.h"
#include "store/codes.h"
#include "store/engine.h"
#include "store/lease.h"
#include <QSet>
#include <algorithm>

namespace stats {

namespace {

// Shared by itemFor and the reading of the records, so that a question's range and its marks
// follow the same test for points.
bool ratingByPoints(int tipcon) { return tipcon == tipcon::Rating || tipcon == tipcon::RatingPositive; }

// What gather keeps of a question beside its figures: the rule's inputs and the tallies.
struct Work {
    // Holds the rows whatever their alnum, since creditFromRecord takes them whole; the arrays
    // below keep only alnum 1 to 9 and leave slot 0 unused.
    exam::AttemptState options;  // masalotvet: the question's option rows, as judging takes them
    exam::Question question;
    QString optionText[10];                  // by alnum
    QString rightText[10];                   // matching: the right-column text matched to alnum
    bool right[10] = {};                     // by alnum: the option is right
    // At most 6 pairs for matching and 9 for ordering, so a place index always fits the 10 slots
    // of chosen.
    QVector<QPair<int, int>> places;         // matching (alnum, sonum), ordering (alnum, place): the right ones
    int chosen[10] = {};                     // one/several answers: by alnum; matching/ordering: by place index
    QHash<QString, QPair<int, bool>> typed;  // typed answer: text -> (count, judged right)
};

// An attempt's index is its position after the sort by id; marks, lastAttempt and hadRecord all
// use that index.
struct Attempt {
    qint64 id = 0;
    int tipcon = 0;
    int shown = -1;  // its stored list of questions (an index into the distinct lists), -1 none
    // Read only when no list is stored: closeAttempt compares it with the number of marked
    // questions.
    int nvopr = 0;
};

}  // namespace

Item itemFor(int tipcon, int kind, const QVector<int>& pornomer, const QVector<bool>& pravilnost) {
    Item it;
    it.least = 0;
    it.most = 1;
    // Points count only for one and several answers; the other kinds keep the range 0 to 1 under
    // the rating assessments too.
    const bool points = ratingByPoints(tipcon) && (kind == tipotvet::One || kind == tipotvet::Several);
    if (points) {
        const exam::PointsRange r = exam::pointsRange(kind, pornomer);
        it.least = double(r.lowest);
        it.most = double(r.highest);
    }
    // Kinds other than 1 leave with randomGuess empty and no reason given.
    if (kind != 1) return it;
    if (pornomer.isEmpty()) {
        it.randomGuess = Value::none(QStringLiteral("у вопроса нет вариантов ответа"));
        return it;
    }
    double sum = 0;
    // With four options, one of them right and no points, the sum is 1, the mean credit 0.25 and
    // the guess 25 %. Under points the options' own points are summed instead, so negative ones
    // pull the guess down. value(i) gives false past the end, so a shorter pravilnost counts as
    // wrong options.
    for (int i = 0; i < pornomer.size(); ++i) sum += points ? pornomer[i] : (pravilnost.value(i) ? 1 : 0);
    const double meanCredit = sum / double(pornomer.size());
    it.randomGuess = it.most != 0 ? Value::of(100.0 * meanCredit / it.most)
                                  : Value::none(QStringLiteral("наибольший балл вопроса равен нулю"));
    return it;
}

// The steps depend on their order: options need the question index, stored lists need the
// attempts' final numbering, and the zeros for missing answers need both the lists and the
// records. Only the figures and the option lines work on the renumbered questions.
Report gather(store::Database& test, store::Database& answers, const Filter& f) {
    Report r;
    r.test = f.test;
    {
        auto rs = test.OpenRecordset(QStringLiteral("select scenario, tipcon from scenarii where scenarioid = ?"),
                                     store::dbOpenSnapshot, 0, {f.test});
        if (rs->atEOF()) throw platform::Error(0, QStringLiteral("no test %1 (see zorvet-db tests)").arg(f.test));
        r.title = rs->Fields(0).toString();
        r.tipcon = rs->Fields(1).toInt();
    }

    // The test's questions and their options.
    QHash<qint64, int> index;  // voprosid -> index into r.questions
    // Parallel to r.questions: both are appended in the same callback and later filtered together,
    // so one index serves both.
    QVector<Work> work;
    // Unmarked questions are read as well, because an earlier attempt may have shown them; those
    // without a mark are dropped before the figures.
    test.ReadRows(QStringLiteral("select voprosid, vopros, tipotvet, pometka from voprosi where scenarioid = ? "
                                 "order by numvopr, voprosid"),
                  {f.test}, [&](const store::RowReader& row) {
                      Question q;
                      q.voprosid = row.integer(0);
                      q.text = row.text(1);
                      q.kind = int(row.integer(2));
                      q.marked = row.yesNo(3);
                      index.insert(q.voprosid, int(r.questions.size()));
                      r.questions.append(q);
                      Work w;
                      w.question.voprosid = q.voprosid;
                      w.question.tipotvet = q.kind;
                      work.append(w);
                  });
    // The options' points and verdicts gathered per question, in the form itemFor takes them.
    QVector<QVector<int>> points(r.questions.size());
    QVector<QVector<bool>> rightOnes(r.questions.size());
    test.ReadRows(
        QStringLiteral("select vopr_alotveti.voprosid, alotveti.alotvet, sootveti.sootvet, alotveti.alnum, "
                       "sootveti.sonum, vopr_alotveti.pornomer, vopr_alotveti.pravilnost from vopr_alotveti, voprosi, "
                       "alotveti, sootveti where alotveti.alotvetid = vopr_alotveti.alotvetid and "
                       "sootveti.sootvetid = vopr_alotveti.sootvetid and voprosi.voprosid = vopr_alotveti.voprosid "
                       "and voprosi.scenarioid = ? order by voprosi.voprosid, alotveti.alnum"),
        {f.test}, [&](const store::RowReader& row) {
            // The options come by voprosid but the questions by numvopr, so the position has to be
            // looked up rather than counted along.
            const auto it = index.constFind(row.integer(0));
            if (it == index.cend()) return;
            exam::OptionRow o;
            o.voprosid = row.integer(0);
            o.alotvet = row.text(1);
            o.sootvet = row.text(2);
            o.alnum = int(row.integer(3));
            o.sonum = int(row.integer(4));
            o.pornomer = int(row.integer(5));
            o.pravilnost = row.yesNo(6);
            Work& w = work[*it];
            w.options.masalotvet.append(o);
            points[*it].append(o.pornomer);
            rightOnes[*it].append(o.pravilnost);
            // The arrays have ten slots, so an option number outside 1 to 9 must stop here. Its
            // row is already in masalotvet and in the points, and still takes part in the judging
            // and in the range.
            if (o.alnum < 1 || o.alnum > 9) return;
            w.optionText[o.alnum] = o.alotvet;
            w.right[o.alnum] = o.pravilnost;
            // What follows describes the right answer only, so wrong rows end here.
            if (!o.pravilnost) return;
            if (w.question.tipotvet == tipotvet::Matching) w.rightText[o.alnum] = o.sootvet;
            if (w.question.tipotvet == tipotvet::Matching && o.sonum >= 1 && o.sonum <= 6 && w.places.size() < 6)
                w.places.append({o.alnum, o.sonum});
            else if (w.question.tipotvet == tipotvet::Ordering && w.places.size() < 9)
                w.places.append({o.alnum, o.pornomer});
        });
    // Needs the whole option query done, since the range and the guess depend on all the options
    // of a question.
    for (int q = 0; q < r.questions.size(); ++q)
        r.questions[q].item = itemFor(r.tipcon, r.questions[q].kind, points[q], rightOnes[q]);

    // The attempts that count: ended with their results written, oldest first; by default the
    // first of each examinee.
    QString sql = QStringLiteral(
        "select oprosi.oprosid, oprosi.polsovatelid, oprosi.scentipcon, oprosi.prerivan, oprosi.timeend, "
        "oprosi.nvopr from oprosi");
    // The values must be added in the order of the question marks in the text: the group, if any,
    // then the test, then the dates.
    QVariantList params;
    // Either branch ends in a word that the scenarioid condition can follow, so that condition is
    // written once.
    if (!f.group.isEmpty())
        sql += QStringLiteral(
            ", polsovateli, groupi where oprosi.polsovatelid = polsovateli.polsovatelid and "
            "polsovateli.groupid = groupi.groupid and groupi.groupname = ? and");
    else
        sql += QStringLiteral(" where");
    if (!f.group.isEmpty()) params << f.group;
    sql += QStringLiteral(" oprosi.scenarioid = ?");
    params << f.test;
    // An invalid date means no bound on that side; a valid one is itself included.
    if (f.from.isValid()) {
        sql += QStringLiteral(" and oprosi.datebegin >= ?");
        params << f.from;
    }
    if (f.to.isValid()) {
        sql += QStringLiteral(" and oprosi.datebegin <= ?");
        params << f.to;
    }
    // This order decides which attempt is an examinee's first: date, then time, then id for
    // attempts begun at the same moment.
    sql += QStringLiteral(" order by oprosi.datebegin, oprosi.timebegin, oprosi.oprosid");
    QVector<Attempt> attempts;
    QSet<qint64> examinees;
    test.ReadRows(sql, params, [&](const store::RowReader& row) {
        const int status = int(row.integer(3));
        // Tested before the examinee is noted, so an attempt that does not count never takes the
        // place of a later one. If someone's first attempt has another status and the second is
        // Finished, the second is the one kept.
        if (status != prerivan::Finished && status != prerivan::TimeOut && status != prerivan::EndedEarly) return;
        if (row.isNull(4) || row.text(4).trimmed().isEmpty()) return;
        if (!f.allAttempts) {
            const qint64 who = row.integer(1);
            if (examinees.contains(who)) return;
            examinees.insert(who);
        }
        Attempt a;
        a.id = row.integer(0);
        // An attempt keeps the kind of assessment stored with it; the test's own stands in only
        // where that field is null.
        a.tipcon = row.isNull(2) ? r.tipcon : int(row.integer(2));
        a.nvopr = int(row.integer(5));
        attempts.append(a);
    });
    const int n = int(attempts.size());

    // The answer records are read in the order of the attempts' ids.
    std::sort(attempts.begin(), attempts.end(), [](const Attempt& a, const Attempt& b) { return a.id < b.id; });
    // Built after the sort, because it stores positions; sorting again later would break it and
    // the marks.
    QHash<qint64, int> byId;
    for (int a = 0; a < n; ++a) byId.insert(attempts[a].id, a);
    // One range of ids is asked for instead of a list of them. Attempts inside it that do not
    // count are dropped through byId as the rows arrive.
    const qint64 low = n ? attempts.first().id : 0, high = n ? attempts.last().id : -1;
    // The attempts' lists of questions, as sets of question indices: attempts that showed the same
    // questions (in whatever order) share one.
    QVector<QVector<int>> lists;
    // Maps a list to its place in lists, so equal lists are stored once.
    QHash<QVector<int>, int> listIndex;
    if (n) {
        // If this read throws, the attempts it has not reached keep shown at -1 and closeAttempt
        // falls back on nvopr for them.
        try {
            answers.ReadRows(QStringLiteral("select oprosid, questions from zorvet_attempt where oprosid >= ? and "
                                            "oprosid <= ?"),
                             {low, high}, [&](const store::RowReader& row) {
                                 const auto it = byId.constFind(row.integer(0));
                                 if (it == byId.cend()) return;
                                 QVector<int> list;
                                 for (qint64 v : store::lease::questionList(row.text(1))) {
                                     const auto q = index.constFind(v);
                                     if (q != index.cend()) list.append(*q);
                                 }
                                 // A list with no known question counts as not stored, so shown
                                 // stays -1.
                                 if (list.isEmpty()) return;
                                 // Sorting and removing repeats gives equal sets one form: 3, 1, 2
                                 // and 2, 3, 1, 1 both become 1, 2, 3 and share an entry.
                                 std::sort(list.begin(), list.end());
                                 list.erase(std::unique(list.begin(), list.end()), list.end());
                                 auto known = listIndex.constFind(list);
                                 if (known == listIndex.cend()) {
                                     known = listIndex.insert(list, int(lists.size()));
                                     lists.append(list);
                                 }
                                 // An index and not a pointer, since lists may move its elements
                                 // as it grows.
                                 attempts[*it].shown = *known;
                             });
        } catch (const platform::Error&) {
            // A directory made before the workstation kept its own record: no stored lists.
        }
    }
    int marked = 0;
    for (const Question& q : r.questions)
        if (q.marked) ++marked;

    // The questions assumed shown when an attempt stored no list but its nvopr fits.
    QVector<int> allMarked;
    for (int q = 0; q < r.questions.size(); ++q)
        if (r.questions[q].marked) allMarked.append(q);
    std::vector<Mark> marks;
    // An estimate of one mark per attempt and marked question, to spare regrowing a large array;
    // the vector may still outgrow it.
    marks.reserve(size_t(n) * size_t(std::max(marked, 1)));
    // One number per question is enough, because an attempt is closed before the next one starts;
    // -1 equals no attempt's index.
    QVector<int> lastAttempt(r.questions.size(), -1);  // the last attempt that had a mark for the question
    int current = -1;
    // The questions attempt a showed without a record count 0.
    const auto closeAttempt = [&](int a) {
        // The first counted record closes the attempt before it, and there is none yet.
        if (a < 0) return;
        const Attempt& at = attempts[a];
        const QVector<int>* shown = nullptr;
        // The stored list wins. Without one, the marked questions are taken if nvopr equals their
        // number or is 0. Otherwise what was shown is unknown: with 20 marked and nvopr 10, no
        // zeros are added and the attempt goes into unknownShown.
        if (at.shown >= 0)
            shown = &lists[at.shown];
        else if (at.nvopr == marked || at.nvopr == 0)
            shown = &allMarked;
        else
            ++r.unknownShown;
        int missing = 0;
        if (shown)
            for (int q : *shown)
                if (lastAttempt[q] != a) {
                    marks.push_back(Mark{0.0, q, a});
                    lastAttempt[q] = a;
                    ++missing;
                }
        r.missingAnswers += missing;
        if (missing) ++r.attemptsMissing;
    };
    // Attempts closed through the records must not be closed again by the last loop, which would
    // count an unknown list twice.
    QVector<bool> hadRecord(n, false);
    if (n) {
        answers.ReadRows(
            QStringLiteral("select oprosid, voprosid, itog, reserv, textotvet, al1, al2, al3, al4, al5, al6, al7, "
                           "al8, al9 from otveti where oprosid >= ? and oprosid <= ? order by oprosid, voprosid"),
            {low, high}, [&](const store::RowReader& row) {
                const qint64 opros = row.integer(0);
                // The rows come ordered by oprosid, so a new id means that the attempt before it
                // is complete. Rows of an attempt that does not count return without touching
                // current, which stays open until the next counted one.
                if (current < 0 || attempts[current].id != opros) {
                    const auto it = byId.constFind(opros);
                    if (it == byId.cend()) return;
                    closeAttempt(current);
                    current = *it;
                    hadRecord[current] = true;
                }
                const auto qi = index.constFind(row.integer(1));
                if (qi == index.cend()) return;  // not a question of this test
                const int q = *qi;
                if (lastAttempt[q] == current) return;  // a second record of one question: the first counts
                // Set before the mark is added: it turns away a second record and tells
                // closeAttempt that the question has an answer.
                lastAttempt[q] = current;
                Work& w = work[q];
                const int kind = w.question.tipotvet;
                const int itog = int(row.integer(2));
                int al[10] = {};
                // al1 is column 5 of the query, hence 4 + k; changing the select list moves these
                // numbers.
                for (int k = 1; k <= 9; ++k) al[k] = int(row.integer(4 + k));
                const int tc = attempts[current].tipcon;
                double x;
                if (ratingByPoints(tc) && (kind == tipotvet::One || kind == tipotvet::Several))
                    x = double(row.integer(3));
                else if (tc == tipcon::RatingSquares)
                    x = exam::creditFromRecord(w.options, w.question, itog, al).credit;
                else
                    x = itog == itog::Right ? 1.0 : 0.0;
                marks.push_back(Mark{x, q, current});
                // The tallies behind the option lines; places past the first index only work if
                // w.places was filled from the options beforehand.
                switch (kind) {
                case tipotvet::One:
                case tipotvet::Several:
                    // One attempt may count for several options, so the percentages of a question
                    // can add up to more than 100.
                    for (int k = 1; k <= 9; ++k)
                        if (al[k] != 0) ++w.chosen[k];
                    break;
                case tipotvet::Typed: {
                    // Texts are grouped exactly as stored; one record judged right is enough to
                    // show the text as right.
                    auto& t = w.typed[row.text(4)];
                    ++t.first;
                    t.second = t.second || itog == itog::Right;
                    break;
                }
                case tipotvet::Matching:
                    // Here al is indexed by the option and holds the number matched to it: for the
                    // place (2, 4) the answer is right when al[2] is 4.
                    for (int p = 0; p < w.places.size(); ++p)
                        if (al[w.places[p].first] == w.places[p].second) ++w.chosen[p];
                    break;
                case tipotvet::Ordering:
                    // The other way round from matching: al is indexed by the place and holds the
                    // option. For the pair (3, 1) al[1] must be 3. The place comes from pornomer,
                    // which is not checked when stored, so its range is checked before indexing.
                    for (int p = 0; p < w.places.size(); ++p) {
                        const int place = w.places[p].second;
                        if (place >= 1 && place <= 9 && al[place] == w.places[p].first) ++w.chosen[p];
                    }
                    break;
                default: break;
                }
            });
    }
    // No row follows the last attempt's records to close it. With no records at all current is
    // still -1 and nothing happens.
    closeAttempt(current);
    for (int a = 0; a < n; ++a)
        if (!hadRecord[a]) closeAttempt(a);  // attempts without any record at all

    // A question that is no longer marked stays in the report only when an attempt showed it.
    {
        QVector<bool> keep(r.questions.size(), false);
        for (int q = 0; q < r.questions.size(); ++q) keep[q] = r.questions[q].marked;
        for (const Mark& m : marks) keep[m.question] = true;
        // Old index to new: if questions 0 and 2 of three are kept, this is 0, -1, 1. No mark can
        // meet a -1, since each mark has just set keep for its question.
        QVector<int> to(r.questions.size(), -1);
        QVector<Question> kept;
        QVector<Work> keptWork;
        for (int q = 0; q < r.questions.size(); ++q)
            if (keep[q]) {
                to[q] = int(kept.size());
                kept.append(r.questions[q]);
                keptWork.append(work[q]);
            }
        for (Mark& m : marks) m.question = to[m.question];
        r.questions = kept;
        work = keptWork;
    }
    QVector<Item> items;
    for (const Question& q : r.questions) items.append(q.item);
    // The items follow the renumbered questions, as the marks do. compute reorders the marks in
    // place, and nothing after this reads them.
    r.figures = compute(items, n, marks);

    // How the answers went.
    for (int q = 0; q < r.questions.size(); ++q) {
        const Question& qq = r.questions[q];
        const Work& w = work[q];
        const int S = r.figures.questions[q].attempts;
        // The base is the attempts that showed the question, those without a record included. A
        // question no counted attempt showed gives 0 instead of a division by zero.
        const auto pct = [&](int c) { return S ? 100.0 * c / S : 0.0; };
        switch (qq.kind) {
        case tipotvet::One:
        case tipotvet::Several:
            // A number that was chosen but has no option text is still listed, so its count is not
            // lost.
            for (int k = 1; k <= 9; ++k)
                if (!w.optionText[k].isNull() || w.chosen[k])
                    r.options.append(
                        {q, OptionLine::Option, w.optionText[k], w.chosen[k], pct(w.chosen[k]), w.right[k]});
            break;
        case tipotvet::Typed: {
            QVector<std::pair<QString, QPair<int, bool>>> texts;
            for (auto it = w.typed.cbegin(); it != w.typed.cend(); ++it) texts.append({it.key(), it.value()});
            // The hash has no order of its own, so the text breaks ties and keeps the result
            // steady: b 5, a 5, c 2 come out as a, b, c. The first ten are kept.
            std::sort(texts.begin(), texts.end(), [](const auto& a, const auto& b) {
                return a.second.first != b.second.first ? a.second.first > b.second.first : a.first < b.first;
            });
            for (int i = 0; i < texts.size() && i < 10; ++i)
                r.options.append({q, OptionLine::Text, texts[i].first, texts[i].second.first,
                                  pct(texts[i].second.first), texts[i].second.second});
            break;
        }
        case tipotvet::Matching:
        case tipotvet::Ordering:
            for (int p = 0; p < w.places.size(); ++p) {
                const auto [alnum, second] = w.places[p];
                const QString label = qq.kind == tipotvet::Matching
                                          ? w.optionText[alnum] + QStringLiteral(" → ") + w.rightText[alnum]
                                          : QStringLiteral("%1. %2").arg(second).arg(w.optionText[alnum]);
                r.options.append({q, OptionLine::Place, label, w.chosen[p], pct(w.chosen[p]), true});
            }
            break;
        default: break;
        }
    }
    if (r.missingAnswers)
        r.notes << QStringLiteral(
                       "%1 показанных вопросов в %2 попытках остались без записи ответа; они засчитаны как 0.")
                       .arg(r.missingAnswers)
                       .arg(r.attemptsMissing);
    if (r.unknownShown)
        r.notes << QStringLiteral("%1 попыток не сохранили список своих вопросов: учтены только их ответы.")
                       .arg(r.unknownShown);
    return r;
}

}  // namespace stats
