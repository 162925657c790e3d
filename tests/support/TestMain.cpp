#include <QCoreApplication>
#include <gtest/gtest.h>

// Tests run with a GUI application object when one is linked in (widget tests), otherwise a
// core one; both run on the offscreen platform.
#ifdef ORVANE_WIDGET_TESTS
#include <QApplication>
using TestApplication = QApplication;
#else
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
