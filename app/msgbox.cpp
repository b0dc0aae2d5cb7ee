/*
 * Sends messages and yes/no questions to a replaceable function kept in a function-local static,
 * or, when that function is empty, to a modal QMessageBox parented to the active window. Each
 * setter moves the old function out and returns it, so a caller can put it back afterwards.
 */
#include "msgbox.h"

#include <QApplication>
#include <QMessageBox>

namespace {
MessageSink &currentSink()
{
    static MessageSink sink;
    return sink;
}

QuestionSink &currentQuestionSink()
{
    static QuestionSink sink;
    return sink;
}

void showBox(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QLatin1String(AppTitle), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    // Plain text, so characters that look like markup are shown as typed rather than interpreted.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool askBox(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QLatin1String(AppTitle), text,
                    QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}
} // namespace

void MsgBox(const QString &text)
{
    // A copy: the sink may replace itself while it runs.
    const MessageSink sink = currentSink();
    if (sink)
        sink(text);
    else
        showBox(text);
}

MessageSink setMessageSink(MessageSink sink)
{
    // The moved-from static is assigned at once on the next line, so it is never read in between.
    MessageSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

bool MsgBoxYesNo(const QString &text)
{
    const QuestionSink sink = currentQuestionSink();
    return sink ? sink(text) : askBox(text);
}

QuestionSink setQuestionSink(QuestionSink sink)
{
    QuestionSink previous = std::move(currentQuestionSink());
    currentQuestionSink() = std::move(sink);
    return previous;
}
