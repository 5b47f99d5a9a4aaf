#pragma once
// The global context: the public variables through which the screens hand the computer, the
// examinee, the chosen test and the running attempt on to each other. Declared in this order.
// Everything starts empty, 0, false or a null date-time; nothing resets it but its writers.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>

namespace variable {

extern QString varcomputername;
extern qint64 varpolsovatelid;  // ids are 64-bit, as in the store
extern QString varfullname;
extern QDateTime varnow;
extern QString varscenario;
extern qint64 varscenarioid;
extern QString vartext;  // scrambler work string: each QChar holds one byte (0..255)
extern QString varscramblekey;
extern bool varaut;
extern QTime auttimevopr1;
extern QTime auttimevopr2;
extern QStringList varautotvet;
extern QString vardsn;
extern QString vardsn1;
extern QString vardsn2;
extern QString varpathpicture;
extern int varprerivan;
extern qint64 varopros;
extern QTime vartimescen;  // whole-test limit; during the test, the time left
extern bool varnaprav;
extern bool varindik;
extern bool varlimvopr;
extern bool varlimscen;
extern int varporvoprosov;
extern int varnumvop;
extern int vartipcon;
extern int varscennvopros;
extern bool varprevent2;
extern int varcriteria;
extern qint64 varballmin;  // points bounds of a rating, in 64 bits (sums of 32-bit points)
extern qint64 varballmax;
extern float varball;
extern int varnpravilnepol;

// Whole-test limit and time left in seconds. vartimescen is a time of day and cannot hold
// 24 hours or more or a negative rest, so the running count is kept here beside it; writers of
// vartimescen set both through setTimescenSeconds().
extern qint64 vartimescensec;
void setTimescenSeconds(qint64 seconds);

// Every field back to its start value (tests, and nothing else).
void reset();

}  // namespace variable
