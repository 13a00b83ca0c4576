// Test entry: a QApplication (for GUI tests) or QCoreApplication, then GoogleTest.
#include <QCoreApplication>
#include <gtest/gtest.h>

#ifdef Z810_TEST_WITH_WIDGETS
#include <QApplication>
#include <QTemporaryDir>
#endif

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                      : qgetenv("QT_QPA_PLATFORM"));
#ifdef Z810_TEST_WITH_WIDGETS
    // The window records into the user's data folder (the change history):
    // the window tests get one of their own, removed at the end.
    QTemporaryDir data;
    if (data.isValid())
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
