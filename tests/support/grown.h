#pragma once
// Checks of a screen grown with a large display: its fonts by the factor, its content centred
// in the window and never larger than the display, every named control inside the window and
// every named button's caption whole.
#include <QFontMetrics>
#include <QPushButton>
#include <QWidget>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace support {

inline void expectGrown(QWidget* w, const QSize& room, double f, const QFont& base, const char* fontOf,
                        const std::vector<const char*>& controls, const std::vector<const char*>& captions) {
    EXPECT_LE(w->width(), room.width()) << "wider than the display";
    EXPECT_LE(w->height(), room.height()) << "taller than the display";
    auto* probe = w->findChild<QWidget*>(QString::fromLatin1(fontOf));
    ASSERT_NE(probe, nullptr) << fontOf;
    EXPECT_NEAR(probe->font().pointSizeF(), base.pointSizeF() * f, 0.01) << fontOf;
    auto* central = w->findChild<QWidget*>(QStringLiteral("zvcentred"));
    ASSERT_NE(central, nullptr) << "the content is not held centred";
    const QWidget* content = central->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).value(0);
    ASSERT_NE(content, nullptr);
    const QRect r = content->geometry();
    EXPECT_TRUE(central->rect().contains(r)) << "content overflows the window";
    EXPECT_LE(std::abs(r.left() - (central->width() - r.right() - 1)), 2) << "not centred across";
    EXPECT_LE(std::abs(r.top() - (central->height() - r.bottom() - 1)), 2) << "not centred down";
    for (const char* name : controls) {
        auto* x = w->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(x, nullptr) << name;
        const QRect g(x->mapTo(w, QPoint(0, 0)), x->size());
        EXPECT_TRUE(w->rect().contains(g)) << name << " outside the window";
    }
    for (const char* name : captions) {
        auto* b = w->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text())) << name << " caption cut";
    }
}

}  // namespace support
