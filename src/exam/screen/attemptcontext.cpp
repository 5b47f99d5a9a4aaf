/*
 * Copies the global context into the attempt's parameters by value, but hands out its running
 * values as references.
 */
#include "exam/screen/attemptcontext.h"
#include "startup/variable.h"

namespace exam {

AttemptParams paramsFromContext() {
    AttemptParams p;
    p.opros = variable::varopros;
    p.scenarioid = variable::varscenarioid;
    p.scenario = variable::varscenario;
    p.polsovatelid = variable::varpolsovatelid;
    p.fullname = variable::varfullname;
    p.computername = variable::varcomputername;
    p.naprav = variable::varnaprav;
    p.indik = variable::varindik;
    p.limvopr = variable::varlimvopr;
    p.limscen = variable::varlimscen;
    p.prevent2 = variable::varprevent2;
    p.porvoprosov = variable::varporvoprosov;
    p.tipcon = variable::vartipcon;
    p.numvop = variable::varnumvop;
    p.criteria = variable::varcriteria;
    p.ballmin = variable::varballmin;
    p.ballmax = variable::varballmax;
    // A snapshot: the screen later changes vartimescensec for planned extra time, charged time and
    // the proctor's additions, and this field does not follow.
    p.timescenSeconds = variable::vartimescensec;
    p.auttimevopr1 = variable::auttimevopr1;
    p.auttimevopr2 = variable::auttimevopr2;
    return p;
}

// Loading and scoring each make their own Running, yet share one state, since writes go through to
// the globals. The initialisers are positional, so their order must match the members of Running.
Running runningInContext() { return {variable::varball, variable::varnpravilnepol, variable::varprerivan}; }

}  // namespace exam
