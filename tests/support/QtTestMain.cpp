// Runs a module's GoogleTest cases inside a real QApplication on the offscreen platform. Each run
// keeps its settings in a fresh temporary file, so tests never touch the user's own settings.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settingsDir;
    qputenv("QUILLO_SETTINGS_FILE", (settingsDir.path() + QStringLiteral("/Quillo.conf")).toUtf8());
    qputenv("XDG_CONFIG_HOME", settingsDir.path().toUtf8());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
