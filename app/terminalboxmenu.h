#pragma once

// What a technician can do with what a box of the test terminal holds: copy it, select it
// all, save the bytes that arrived, see them in hex, clear the box. The box's context menu
// (also by the menu key and Shift+F10) and its shortcuts, which act only while the box has
// the focus: the window's other shortcuts stay theirs.
//
// Clear is the window's own Clear handler, connected by the window to clearAction().

#include <QObject>
#include <QString>
#include <functional>

class QAction;
class QMenu;
class StreamTextBox;

class TerminalBoxMenu : public QObject
{
    Q_OBJECT

public:
    // Becomes the box's child; boxName ("Receive", "Send") goes into the accessible
    // descriptions and the file name proposed.
    TerminalBoxMenu(StreamTextBox *box, const QString &boxName);

    QAction *copyAction() const { return m_copy; }
    QAction *selectAllAction() const { return m_selectAll; }
    QAction *saveAsAction() const { return m_saveAs; }
    QAction *hexAction() const { return m_hex; }
    QAction *clearAction() const { return m_clear; }
    QMenu *menu() const { return m_menu; }

    // Asks where to save: the parent, the file proposed (in the last folder used). An empty
    // answer cancels.
    using AskSavePath = std::function<QString(QWidget *parent, const QString &proposed)>;
    // Replaces the file dialog (tests); an empty one restores it. Returns the one in place.
    static AskSavePath setAskSavePath(AskSavePath ask);

    // Writes the box's bytes to path, whole or not at all; the reason for people when it
    // could not.
    static QString save(const StreamTextBox &box, const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void copy();
    void saveAs();
    void enableForText(bool enabled);
    void popUp(const QPoint &globalPos);

    StreamTextBox *m_box;
    QString m_fileName;
    QMenu *m_menu;
    QAction *m_copy;
    QAction *m_selectAll;
    QAction *m_saveAs;
    QAction *m_hex;
    QAction *m_clear;
    QAction *m_popUp;
};
