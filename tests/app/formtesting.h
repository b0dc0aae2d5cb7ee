#pragma once

// Helpers shared by the window tests. Include after <QtTest>.

#include "msgbox.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>

// Collects the texts of message boxes instead of showing them, while it lives.
class MessageCatcher
{
public:
    MessageCatcher()
    {
        m_previous = setMessageSink([this](const QString &text) { messages << text; });
        m_previousQuestion = setQuestionSink([this](const QString &text) {
            questions << text;
            return answerYes;
        });
    }
    ~MessageCatcher()
    {
        setMessageSink(m_previous);
        setQuestionSink(m_previousQuestion);
    }
    MessageCatcher(const MessageCatcher &) = delete;
    MessageCatcher &operator=(const MessageCatcher &) = delete;

    QStringList messages;
    // Questions asked, each answered with answerYes.
    QStringList questions;
    bool answerYes = false;

private:
    MessageSink m_previous;
    QuestionSink m_previousQuestion;
};

// Unloading asks every event loop to end; event loops entered afterwards would return at
// once. One pass of the application loop clears that, so the next test can wait again.
inline void RecoverFromUnload()
{
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}
