#include <gtest/gtest.h>

#ifdef LUNVERIS_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

int main(int argc, char **argv)
{
    // CTest sets these too; a test binary started by hand must behave the same.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Every server a test talks to listens on loopback, which a proxy set for the machine cannot reach.
    QByteArray direct = qEnvironmentVariableIsSet("no_proxy") ? qgetenv("no_proxy") : qgetenv("NO_PROXY");
    qputenv("no_proxy", direct + (direct.isEmpty() ? "" : ",") + "localhost,127.0.0.1");
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication application(argc, argv);
    TestApplication::setApplicationName(QStringLiteral("LunverisReaderTests"));
    return RUN_ALL_TESTS();
}
