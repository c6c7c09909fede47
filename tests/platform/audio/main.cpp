#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char **argv)
{
    // The audio sink needs an application object and its event loop.
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
