/*
 * Takes orderOut through three rounds on shared widgets, where the quit callback may run only once
 * the last shown window is hidden and the application is set to quit then.
 */
#include "output/WindowHiding.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

using namespace lustrava;

namespace {

TEST(WindowHiding, HidesAndQuitsOnlyWhenNothingElseIsShown)
{
    QWidget main, other;
    int quits = 0;
    const auto quit = [&quits] {
        ++quits;
    };

    main.show();
    other.show();
    orderOut(&main, quit);
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(quits, 0); // another window is still open

    main.show();
    other.hide();
    QApplication::setQuitOnLastWindowClosed(false);
    orderOut(&main, quit);
    EXPECT_EQ(quits, 0); // told not to quit
    // The flag is application-wide, so it is restored for the last round.
    QApplication::setQuitOnLastWindowClosed(true);

    main.show();
    orderOut(&main, quit);
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(quits, 1);
}

} // namespace
