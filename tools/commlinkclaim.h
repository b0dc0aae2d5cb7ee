#pragma once

// Ownership of a COMn link in the per-user runtime folder (CommLinkFolder()).
//
// An instance owns COMn while it holds the lock file COMn.lock beside the link (pid inside;
// a lock whose process is gone is taken over). The link itself may be replaced only when it
// dangles or names a pseudo-terminal: a link to any other existing device was made by hand
// for a real port and is left alone.

#include <QLockFile>
#include <QString>
#include <memory>

// Creates CommLinkFolder() readable by its user only, if missing.
bool MakeCommLinkFolder(QString *error);

class CommLinkClaim
{
public:
    CommLinkClaim() = default;
    ~CommLinkClaim();
    CommLinkClaim(const CommLinkClaim &) = delete;
    CommLinkClaim &operator=(const CommLinkClaim &) = delete;

    // Takes COMn (n >= 1); the folder is created, readable by its user only, if missing.
    bool claim(int comPort, QString *error);
    // Points the claimed link at device, replacing it in one step.
    bool pointAt(const QString &device, QString *error);
    // Removes the link if it still names our device, then gives up the lock.
    void release();

    bool isClaimed() const { return m_lock != nullptr; }
    int comPort() const { return m_comPort; }
    QString linkPath() const { return m_linkPath; }

private:
    std::unique_ptr<QLockFile> m_lock;
    int m_comPort = 0;
    QString m_linkPath;
    QString m_device;
};
