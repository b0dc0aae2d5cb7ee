#pragma once

// The production line's log: one JSON line per modem, appended and handed to the disk at
// once, so that an interrupted run loses no line and a line that cannot be kept is known
// before the next modem.
//
// The log is a regular file, or /dev/null (no log kept) and the other memory devices; a
// FIFO, a serial line or a disk is refused before it is opened, and the open never blocks.
// An open file whose folder is removed can still be written on Linux, and the lines would
// be lost with it: before each line (and each modem, check()) the path must still name the
// file that is open.

#include <QJsonObject>
#include <QString>

#include <sys/types.h>

class ProductionLog
{
public:
    ProductionLog() = default;
    ~ProductionLog();
    ProductionLog(const ProductionLog &) = delete;
    ProductionLog &operator=(const ProductionLog &) = delete;

    // An empty path keeps no log. false with *error, saying why.
    bool open(const QString &path, QString *error);
    bool isOpen() const { return m_fd >= 0; }
    QString path() const { return m_path; }
    // The path still names the open file; false with *error.
    bool check(QString *error) const;
    // Writes the line whole and syncs it; false with *error (the system's reason).
    bool append(const QJsonObject &line, QString *error);

private:
    int m_fd = -1;
    QString m_path;
    bool m_regular = false;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};
