#include "RunApplication.h"

#include "ApplicationTitle.h"
#include "ErrorReport.h"
#include "TUtilMainForm.h"

#include <QApplication>
#include <cstdio>

namespace {
// Safety net for the standard error report: an exception that escapes an event handler not wrapped
// in RunReported is shown instead of tearing the program down.
class TApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            ReportError(nullptr, error);
            return false;
        }
    }
};
} // namespace

int RunApplication(int& argc, char** argv, const TMainFormFactory& createMainForm) {
    TApplication application(argc, argv);
    SetApplicationTitle(QStringLiteral("Ornavo"));
    return RunMainForm(createMainForm);
}

int RunMainForm(const TMainFormFactory& createMainForm) {
    std::unique_ptr<TUtilMainForm> mainForm;
    try {
        mainForm = createMainForm();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        ReportError(nullptr, error);
        return 1;
    }
    mainForm->show();
    return QApplication::exec();
}
