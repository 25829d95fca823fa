#include "support/QtEnvironment.h"

#include <QApplication>

#include <cstdio>
#include <memory>

namespace testsupport {

namespace {

// The offscreen platform cannot grab the mouse and says so on every grab; Qt still keeps track of
// the grabbing widget, which is what the tests look at.
QtMessageHandler PreviousHandler = nullptr;

void FilterMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("does not support grabbing the mouse")))
        return;
    if (PreviousHandler)
        PreviousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

class TQtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        PreviousHandler = qInstallMessageHandler(FilterMessages);
        FApplication = std::make_unique<QApplication>(FArgc, FArgv);
    }
    void TearDown() override { FApplication.reset(); }

private:
    int FArgc = 1;
    char FName[13] = "ornavo-tests";
    char* FArgv[2] = {FName, nullptr};
    std::unique_ptr<QApplication> FApplication;
};

} // namespace

::testing::Environment* AddQtEnvironment() {
    // googletest owns the environment once it is added.
    static ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new TQtEnvironment);
    return environment;
}

} // namespace testsupport
