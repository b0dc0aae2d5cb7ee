#pragma once

// The sub-commands. Each takes the words after its name and returns the exit status.

#include <QStringList>

class Interrupts;

int RunPorts(const QStringList &args);
int RunScan(const QStringList &args, Interrupts &interrupts);
int RunRead(const QStringList &args, Interrupts &interrupts);
int RunSet(const QStringList &args, Interrupts &interrupts);
int RunApply(const QStringList &args, Interrupts &interrupts);
int RunSave(const QStringList &args, Interrupts &interrupts);
int RunSend(const QStringList &args, Interrupts &interrupts);
int RunLinkTest(const QStringList &args, Interrupts &interrupts);
