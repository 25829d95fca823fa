#pragma once
// A seam for tests: answers confirmations from a script of answers (Yes by default), and records the
// questions, messages, opened URLs and clipboard text instead of showing anything.

#include "TShellSeam.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <utility>
#include <vector>

class TFakeSeam : public TShellSeam {
public:
    std::deque<bool> Answers;  // next answers to Confirm (true = Yes); empty → DefaultAnswer
    bool DefaultAnswer = true;
    QStringList Questions;
    std::vector<std::pair<TMessageKind, QString>> Messages;
    QStringList Urls;
    QString Clipboard;

    bool Confirm(QWidget*, const QString& text) override {
        Questions << text;
        if (Answers.empty())
            return DefaultAnswer;
        const bool answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    void ShowMessage(QWidget*, const QString& text, TMessageKind kind) override { Messages.emplace_back(kind, text); }
    void OpenUrl(const QString& url) override { Urls << url; }
    void SetClipboardText(const QString& text) override { Clipboard = text; }
    QString ClipboardText() override { return Clipboard; }
};

// Installs a fresh fake for the scope of a test.
struct TFakeSeamScope {
    TFakeSeam Fake;
    TSeamOverride Override{Fake};
};
