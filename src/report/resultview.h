#pragma once
// What the results screen shows for one attempt row, as plain data: the screen applies it to its
// controls, tests check it directly.
#include "platform/formats.h"
#include "store/codes.h"
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace results {

// The result query of the attempt (one row).
QString resultQuery(qint64 oprosid);

// procent rounded to one decimal, halves to the even tenth, "##0.0" with the system's decimal
// separator ("66,7", "12,2"); empty for an empty column.
QString percentText(const QVariant& procent, const platform::SystemFormats& f);
// The time-of-day part of a time column ("10:12:34"); empty when empty or unreadable.
QString timeText(const QVariant& v, const platform::SystemFormats& f);
// timeend - timebegin in the system's time format ("0:12:34"); an attempt that ran past
// midnight counts on into the next day; empty when either is missing.
QString durationText(const QVariant& begin, const QVariant& end, const platform::SystemFormats& f);
// The mark word after O: kinds 0 and 1 use the full words, kind 4 the short ones.
QString markWord(int tipcon, const QString& O);

struct View {
    int tipcon = tipcon::Mark;
    QMap<QString, QString> boxes;  // text boxes by objectName (only those that are set)
    bool showRaiting = false;      // lblmsgraiting and the tabs (kinds 2 and 3)
    QString msgcaption;            // lblmsgcaption, when showRaiting
    QString msgraiting;            // lblmsgraiting, when showRaiting
    QStringList tabTitles;         // 5, when showRaiting
    QStringList tabTexts;          // 5, when showRaiting
    int currentTab = -1;           // -1 keeps the current tab
};

// A rating tab's caption as shown and as a screen reader names the tab and its message: the
// test's own, or "Рейтинг k" (k from 1) when the test gives none (a blank tab reads as nothing).
QString tabCaption(const QString& caption, int k);

// Composes the screen from the row's fields (by the query's column names).
View compose(const std::function<QVariant(const QString&)>& field, const platform::SystemFormats& f);

}  // namespace results
