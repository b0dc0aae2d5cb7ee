#include "msgbox.h"

#include <QApplication>
#include <QMessageBox>

namespace {
MessageSink &currentSink()
{
    static MessageSink sink;
    return sink;
}

void showBox(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QLatin1String(AppTitle), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.exec();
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
    MessageSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}
