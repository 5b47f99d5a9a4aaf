/*
 * Collects what the database holds about one test and turns it into the texts and context values
 * of the catalogue's panel. read() does the database work and hands back plain Facts; compose()
 * then works from its arguments alone and sends no statement. Where a column holds a value the
 * panel does not know, compose() takes the earlier value from Before or leaves the box out of the
 * map, so that its text on the screen stays.
 */
#include "choice/properties.h"
#include "choice/attempt.h"
#include "platform/fieldtext.h"
#include "store/codes.h"
#include "store/engine.h"
#include <cmath>

namespace catalogue {

namespace {
QString nz(const QVariant& v) { return bound::text(v); }
QString yesNo(bool b) { return b ? QStringLiteral("Да") : QStringLiteral("Нет"); }

// An unknown kind gives a null string, so compose() checks the range of the kind before it stores
// the text.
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

// An empty disciplinaid names no discipline (and would make an incomplete statement).
bool namesDiscipline(const QVariant& disciplinaid) { return !nz(disciplinaid).isEmpty(); }

// The columns of the test's row, in the order the statement names them.
const char* const kColumns[] = {"msgzagolovok1",  "msgzagolovok2", "msgzagolovok3", "msgzagolovok4", "scenauthor",
                                "disciplinaid",   "tipnum",        "scencomment",   "numvop",        "numproc",
                                "tipcon",         "porvoprosov",   "criteria3",     "criteria4",     "criteria5",
                                "criteriazachet", "naprav",        "indik",         "limvopr",       "limscen",
                                "timescen",       "datesozd",      "prevent2"};
}  // namespace

// The rating by squares goes with the mark here, not with the other ratings. An empty column
// becomes 0 through toInt(), not `before`: the earlier criterion is kept for the kind's sake, not
// for a missing value.
int criterionFor(int tipcon, const QVariant& criteria3, const QVariant& criteriazachet, int before) {
    if (tipcon == tipcon::Mark || tipcon == tipcon::RatingSquares) return criteria3.toInt();
    if (tipcon == tipcon::PassFail) return criteriazachet.toInt();
    return before;
}

std::optional<Facts> read(store::Database& db, qint64 scenarioid, qint64 polsovatelid) {
    auto rs = db.OpenRecordset(
        QStringLiteral("select  scenarii.msgzagolovok1, scenarii.msgzagolovok2, scenarii.msgzagolovok3, "
                       "scenarii.msgzagolovok4, ") +
            QStringLiteral(
                "scenarii.scenauthor, scenarii.disciplinaid, scenarii.tipnum, scenarii.scencomment, "
                "scenarii.numvop, scenarii.numproc, scenarii.tipcon, scenarii.porvoprosov, scenarii.criteria3, "
                "scenarii.criteria4, scenarii.criteria5, scenarii.criteriazachet, scenarii.naprav, "
                "scenarii.indik, scenarii.limvopr, scenarii.limscen, scenarii.timescen, scenarii.datesozd, "
                "scenarii.prevent2 from scenarii  where  scenarii.scenarioID=") +
            QString::number(scenarioid),
        store::dbOpenSnapshot, 0);
    // Leaving here, before the exemption, the discipline and the counts are looked up, lets the
    // caller tell a deleted test from one whose columns are empty.
    if (rs->atEOF()) {
        rs->Close();
        return std::nullopt;
    }
    rs->MoveFirst();
    Facts t;
    // The values are copied out by name while the recordset is open. A column added to kColumns
    // has to be added to the select above as well, since the two lists are kept by hand.
    for (const char* c : kColumns) {
        const QString name = QString::fromLatin1(c);
        t.row.insert(name, rs->Fields(name));
    }
    rs->Close();
    rs.reset();
    // The examinee's exemption matters only to a test with per-question limits.
    if (t.row.value(QStringLiteral("limvopr")).toBool())
        t.exempt = attempt::exemptFromQuestionLimits(db, scenarioid, polsovatelid);
    const QVariant disciplinaid = t.row.value(QStringLiteral("disciplinaid"));
    if (namesDiscipline(disciplinaid)) {
        auto d = db.OpenRecordset(
            QStringLiteral("select  disciplini.disciplina from disciplini  where  disciplini.disciplinaid=") +
                QString::number(disciplinaid.toLongLong()),
            store::dbOpenDynaset, store::dbSeeChanges);
        // A row that is found sets the optional even when its name is empty; a missing row leaves
        // it unset. compose() relies on this difference to choose between writing the box and
        // leaving it.
        if (!d->atEOF()) t.disciplina = nz(d->Fields(QStringLiteral("disciplina")));
        d->Close();
    }
    t.marked = attempt::markedQuestions(db, scenarioid);
    // Counts the test's questions whether marked or not; it is the second number in "5 из 20".
    auto c = db.OpenRecordset(QStringLiteral("select count (*) as nvopr from voprosi  where voprosi.scenarioID=") +
                                  QString::number(scenarioid),
                              store::dbOpenDynaset, store::dbSeeChanges);
    if (!c->atEOF()) t.total = c->Fields(QStringLiteral("nvopr")).toInt();
    c->Close();
    return t;
}

// numvop is settled in two steps: the tipnum branch gives a first value, and the end of the method
// replaces it for a percentage and caps it. A column absent from the row reads as an invalid
// QVariant, which gives 0, false or an empty text.
Properties compose(const Facts& t, const Before& before, const platform::SystemFormats& f) {
    auto field = [&](const char* name) { return t.row.value(QString::fromLatin1(name)); };
    Properties p;
    auto& b = p.boxes;
    // The automaton's marker, its start and its answer times.
    if (nz(field("msgzagolovok1")) == kAutomatonMarker) {
        p.aut = true;
        // Text that does not parse gives an invalid date or time and the selection goes on.
        // Without the exact marker aut stays false and the three values stay invalid.
        p.autnowbegin = f.parseDateTime(nz(field("msgzagolovok2"))).value_or(QDateTime());
        p.auttimevopr1 = f.parseTime(nz(field("msgzagolovok3"))).value_or(QTime());
        p.auttimevopr2 = f.parseTime(nz(field("msgzagolovok4"))).value_or(QTime());
    }
    // The columns shown as they are.
    const std::pair<const char*, const char*> plain[] = {
        {"txtscenautor", "scenauthor"},    {"txtscendate", "datesozd"},
        {"txtscencriteria3", "criteria3"}, {"txtscencriteria4", "criteria4"},
        {"txtscencriteria5", "criteria5"}, {"txtscencriteriazachet", "criteriazachet"},
        {"txtscencomment", "scencomment"}};
    for (auto [box, column] : plain) b[QString::fromLatin1(box)] = bound::asText(field(column), f);
    // The kind of assessment and its criterion; an unknown kind leaves its box as it was.
    p.tipcon = field("tipcon").toInt();
    // Storing the empty text of an unknown kind would clear the box, because a box named in the
    // map is overwritten.
    if (p.tipcon >= tipcon::Mark && p.tipcon <= tipcon::RatingSquares)
        b[QStringLiteral("txtscentipcon")] = tipconText(p.tipcon);
    p.criteria = criterionFor(p.tipcon, field("criteria3"), field("criteriazachet"), before.criteria);
    // The order of the questions.
    p.porvoprosov = field("porvoprosov").toInt();
    if (p.porvoprosov == 0)
        b[QStringLiteral("txtscenpor")] = QStringLiteral("по возрастанию");
    else if (p.porvoprosov == 1)
        b[QStringLiteral("txtscenpor")] = QStringLiteral("случайный");
    // The number of questions: given (tipnum 0) or a percentage of the marked ones (tipnum 1).
    const int tipnum = field("tipnum").toInt();
    const int numproc = field("numproc").toInt();
    // Starting from the earlier number keeps it for a tipnum other than 0 and 1. For tipnum 1 it
    // is a placeholder until the marked questions are counted in below, and txtnum shows the
    // percentage itself.
    p.numvop = before.numvop;
    if (tipnum == 0) {
        p.numvop = field("numvop").toInt();
        b[QStringLiteral("txtnum")] = QString::number(p.numvop);
    } else if (tipnum == 1) {
        b[QStringLiteral("txtnum")] = QString::number(numproc) + QStringLiteral(" %");
    }
    // The switches.
    p.naprav = field("naprav").toBool();
    b[QStringLiteral("txtscennaprav")] = yesNo(p.naprav);
    p.indik = field("indik").toBool();
    b[QStringLiteral("txtscenindik")] = yesNo(p.indik);
    p.limscen = field("limscen").toBool();
    b[QStringLiteral("txtscenlimscen")] = yesNo(p.limscen);
    // Without the limit timescen is not read and timescenSeconds stays unset, which is not the
    // same as a limit of 0 seconds.
    if (p.limscen) {
        const qint64 secs = attempt::durationSeconds(f, field("timescen"));
        p.timescenSeconds = secs;
        b[QStringLiteral("txtscenlimtime")] = f.duration(secs);
        p.limtimeVisible = true;
    }
    p.prevent2 = field("prevent2").toBool();
    // An exempt examinee gets "Нет" and no per-question limit although the test's own column is
    // set.
    p.limvopr = field("limvopr").toBool() && !t.exempt;
    b[QStringLiteral("txtscenlimvopr")] = yesNo(p.limvopr);
    // The discipline: none named empties the box; a name without its row leaves the box as it was.
    if (!namesDiscipline(field("disciplinaid")))
        b[QStringLiteral("txtscendisciplina")] = QString();
    else if (t.disciplina)
        b[QStringLiteral("txtscendisciplina")] = *t.disciplina;
    // The marked questions and the number asked: a percentage rounds halves up, and never more
    // than the marked questions are asked.
    p.scennvopros = t.marked;
    b[QStringLiteral("txtscenpomvopros")] =
        QString::number(t.marked) + QStringLiteral(" из ") + QString::number(t.total);
    // With 25 marked questions and 50 per cent: 12.5 + 0.5 = 13, so 13 are asked.
    if (tipnum == 1) p.numvop = int(std::floor(double(t.marked) * double(numproc) / 100.0 + 0.5));
    // The cap holds for a given number, a percentage above 100 and a number kept from before. With
    // 30 given and 20 marked, txtnum shows 30 while txtnvopros and the context get 20.
    if (p.numvop > p.scennvopros) p.numvop = p.scennvopros;
    b[QStringLiteral("txtnvopros")] = QString::number(p.numvop);
    return p;
}

}  // namespace catalogue
