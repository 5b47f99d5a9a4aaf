#pragma once
// The part of the demonstration that the examinee's road needs: groups with several examinees
// (one without a password, one with a Cyrillic password), a test of every assessment kind open
// now, a test whose window has closed and a test listed twice through two rights rows.
#include "builder.h"
#include <QStringList>

namespace demo {

// Adds the road's rows; groups named like those of the base demo are reused. Returns the lines
// that tell which examinee signs in with which password.
QStringList fillRoad(builder::Writer& w, const QDateTime& now);

} // namespace demo
