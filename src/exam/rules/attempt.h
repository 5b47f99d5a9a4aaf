#pragma once
// What the rules know of the attempt beyond its questions (state.h): its fixed parameters, read
// by the test screen from the global context once when it opens, and the running values that the
// global context keeps for the screens after this one. The rules never read the global context
// themselves: they take these two as arguments.
#include "platform/services.h"
#include "store/codes.h"
#include <QString>
#include <QTime>

namespace exam {

// The attempt's fixed parameters: the same from the screen's opening to its end.
struct AttemptParams {
    // Whose attempt at which test.
    qint64 opros = 0;         // the attempt (oprosi.oprosid)
    qint64 scenarioid = 0;    // the test
    QString scenario;         // its name (the window's title)
    qint64 polsovatelid = 0;  // the examinee
    QString fullname;
    QString computername;  // this workstation, as the attempt's lease names it
    // The test's switches.
    bool naprav = false;    // the examinee may move between questions (strip, "<", ">")
    bool indik = false;     // the verdict of each answer is shown
    bool limvopr = false;   // questions have limits of their own
    bool limscen = false;   // the whole test has a limit
    bool prevent2 = false;  // early termination when a failing result can no longer be avoided
    // The kinds: question order (0 ascending, 1 random), the assessment kind (tipcon 0..4), the
    // count of questions to ask (0 or less: one).
    int porvoprosov = 0;
    int tipcon = tipcon::Mark;
    int numvop = 0;
    // The criteria: early termination's criterion, the points bounds of a rating.
    int criteria = 0;
    qint64 ballmin = 0;
    qint64 ballmax = 0;
    // The limits: the whole test's in seconds as the attempt opens (before the time charged by
    // earlier sessions is taken off); the test automaton's pause between two bounds.
    qint64 timescenSeconds = 0;
    // The examinee's planned extra time in per cent (limits.h): every limit, of the whole test and
    // of each question, is multiplied by 1 + plannedPercent / 100.
    int plannedPercent = 0;
    QTime auttimevopr1;
    QTime auttimevopr2;
};

// The running values the rules change or read, where the global context keeps them (the test
// screen binds them there; a test may bind them to its own variables): the points and the
// partly-right count of a rating by squares, and the attempt's status (prerivan; 0 while it runs).
struct Running {
    float& ball;
    int& partly;
    int& prerivan;
};

// The time of day now in whole seconds (what the system writes as an end time), on the services'
// clock.
inline QTime nowWholeSeconds(const platform::Services& s) {
    const QTime t = s.clock->timeOfDay();
    return QTime(t.hour(), t.minute(), t.second());
}

}  // namespace exam
