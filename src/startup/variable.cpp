/*
 * Defines the program-wide context with its start values, and the two functions that write several
 * fields together. setTimescenSeconds keeps the count of seconds and its time-of-day mirror in
 * step, while reset assigns the start values a second time. A field added here, or a changed start
 * value, therefore has to be repeated in reset.
 */
#include "startup/variable.h"
#include "store/codes.h"

namespace variable {

QString varcomputername;
qint64 varpolsovatelid = 0;
QString varfullname;
QDateTime varnow;
QString varscenario;
qint64 varscenarioid = 0;
QString vartext;
QString varscramblekey;
bool varaut = false;
// Times start at 0:00:00, the zero time.
QTime auttimevopr1(0, 0, 0);
QTime auttimevopr2(0, 0, 0);
QStringList varautotvet;
QString vardsn;
QString vardsn1;
QString vardsn2;
QString varpathpicture;
int varprerivan = prerivan::InProgress;
qint64 varopros = 0;
QTime vartimescen(0, 0, 0);
bool varnaprav = false;
bool varindik = false;
bool varlimvopr = false;
bool varlimscen = false;
int varporvoprosov = 0;
int varnumvop = 0;
int vartipcon = tipcon::Mark;
int varscennvopros = 0;
bool varprevent2 = false;
int varcriteria = 0;
qint64 varballmin = 0;
qint64 varballmax = 0;
float varball = 0.0f;
int varnpravilnepol = 0;

qint64 vartimescensec = 0;

void setTimescenSeconds(qint64 seconds) {
    // The count is stored unclamped, so negative values and limits beyond a day survive here.
    vartimescensec = seconds;
    // The time-of-day mirror holds what a time of day can: 0:00:00 for a spent limit, the rest
    // of the day otherwise.
    const qint64 shown = seconds < 0 ? 0 : seconds % 86400;
    // 90000 seconds show as 1:00:00, and exactly 86400 show as 0:00:00 just like a spent limit, so
    // only vartimescensec can tell whether time is left.
    vartimescen = QTime(0, 0, 0).addSecs(int(shown));
}

// Writes vartimescen and vartimescensec directly, both to zero, so the pair stays consistent.
void reset() {
    varcomputername.clear();
    varpolsovatelid = 0;
    varfullname.clear();
    varnow = QDateTime();
    varscenario.clear();
    varscenarioid = 0;
    vartext.clear();
    varscramblekey.clear();
    varaut = false;
    auttimevopr1 = QTime(0, 0, 0);
    auttimevopr2 = QTime(0, 0, 0);
    varautotvet.clear();
    vardsn.clear();
    vardsn1.clear();
    vardsn2.clear();
    varpathpicture.clear();
    varprerivan = prerivan::InProgress;
    varopros = 0;
    vartimescen = QTime(0, 0, 0);
    varnaprav = false;
    varindik = false;
    varlimvopr = false;
    varlimscen = false;
    varporvoprosov = 0;
    varnumvop = 0;
    vartipcon = tipcon::Mark;
    varscennvopros = 0;
    varprevent2 = false;
    varcriteria = 0;
    varballmin = 0;
    varballmax = 0;
    varball = 0.0f;
    varnpravilnepol = 0;
    vartimescensec = 0;
}

}  // namespace variable
