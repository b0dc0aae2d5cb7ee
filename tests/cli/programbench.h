#pragma once

// What a test of the zarnel program keeps at hand: port numbers of its own (COMn links in its
// private runtime folder; each program starts at its own hundred so that their logs do not
// mix) and a scratch folder for profiles and logs.

#include <QFile>
#include <QString>
#include <QTemporaryDir>

class ProgramBench
{
public:
    explicit ProgramBench(int comBase) : m_com(comBase) {}

    int nextCom() { return ++m_com; }
    QString comName() const { return QStringLiteral("COM%1").arg(m_com); }
    bool filesValid() const { return m_files.isValid(); }
    QString filesPath() const { return m_files.path(); }
    QString file(const QString &name) const { return m_files.filePath(name); }
    // A profile file in the scratch folder: its path, or empty if it cannot be written.
    QString profileFile(const QString &name, const QByteArray &json) const
    {
        QFile p(file(name));
        return p.open(QIODevice::WriteOnly) && p.write(json) == json.size() ? p.fileName()
                                                                            : QString();
    }

private:
    QTemporaryDir m_files;
    int m_com;
};
