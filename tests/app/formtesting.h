#pragma once

// Helpers shared by the window tests. Include after <QtTest>.

#include "msgbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

// Collects the texts of message boxes instead of showing them, while it lives.
class MessageCatcher
{
public:
    MessageCatcher()
    {
        m_previous = setMessageSink([this](const QString &text) { messages << text; });
    }
    ~MessageCatcher() { setMessageSink(m_previous); }
    MessageCatcher(const MessageCatcher &) = delete;
    MessageCatcher &operator=(const MessageCatcher &) = delete;

    QStringList messages;

private:
    MessageSink m_previous;
};

// A runtime folder of our own (mode 0700), so COMn links of this run meet no one else's,
// and a configuration folder inside it, so the user's own pins stay out of the tests.
// Call before QApplication exists (a test class's static initMain()).
inline void UsePrivateRuntimeFolder()
{
    static std::unique_ptr<QTemporaryDir> folder;
    folder = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                             QStringLiteral("/setzarnel-test-XXXXXX"));
    if (folder->isValid()) {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder->path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder->filePath(QStringLiteral("config"))));
    }
}

// Unloading asks every event loop to end; event loops entered afterwards would return at
// once. One pass of the application loop clears that, so the next test can wait again.
inline void RecoverFromUnload()
{
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}
