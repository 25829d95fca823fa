#pragma once
// A small window derived from the base window, with an operation of its own that follows the calling
// order of the busy protocol, an extra control on the window and a container with a nested control.

#include "TUtilMainForm.h"

#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <functional>

class TTestForm : public TUtilMainForm {
public:
    QLineEdit* Edit = nullptr;
    QFrame* Container = nullptr;
    QLineEdit* NestedEdit = nullptr;

    int StartCount = 0;
    int AbortCount = 0;
    bool Aborted = false;
    int Items = 0;           // items handled by the operation; 0 → StartProcess only counts
    int ItemsDone = 0;
    std::function<void(int item)> OnItem;  // called for each item inside the loop

    TTestForm() {
        FormCreate();
        Edit = new QLineEdit(this);
        PlaceControl(Edit, 8, 8, 121, 22, Anchor::LeftTop);
        Container = new QFrame(this);
        PlaceControl(Container, 8, 40, 426, 150, Anchor::All);
        NestedEdit = new QLineEdit(Container);
        NestedEdit->setGeometry(4, 4, 100, 22);
    }

    QString GetAppName() override { return QStringLiteral("shelltest"); }

    void StartProcess() override {
        ++StartCount;
        if (Items == 0)
            return;
        Aborted = false;
        ItemsDone = 0;
        BeginProcess();
        struct TEnd {
            TTestForm& Form;
            ~TEnd() { Form.EndProcess(); }
        } end{*this};
        SetProgress(0);
        for (int item = 0; item < Items; ++item) {
            if (OnItem)
                OnItem(item);
            ++ItemsDone;
            if (SetProgress(static_cast<int>(static_cast<long long>(item) * 1000 / Items))) {
                QApplication::processEvents();
                if (Aborted)
                    break;
            }
        }
    }

    void AbortProcess() override {
        ++AbortCount;
        Aborted = true;
    }

    using TUtilMainForm::Layout;
};

// A window that keeps the default GetAppName.
class TDefaultNameForm : public TUtilMainForm {
public:
    TDefaultNameForm() { FormCreate(); }
    void StartProcess() override {}
    void AbortProcess() override {}
};
