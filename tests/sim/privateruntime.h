#pragma once

// A private per-user runtime folder for one test program, so that its COMn links never
// touch the user's own ones (nor those of tests running beside it).

#include "portlocator.h"

#include <QFile>
#include <QTemporaryDir>

class PrivateRuntime
{
public:
    // Call before anything reads the runtime location; child processes inherit it.
    bool activate()
    {
        if (!m_dir.isValid())
            return false;
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
        return CommLinkFolder().startsWith(m_dir.path());
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir; // created 0700
};
