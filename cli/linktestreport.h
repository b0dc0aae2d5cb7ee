#pragma once

// What a link test found, for people (a table, one column per direction) and for scripts
// (one JSON object), the exit status it gives and, when nothing arrived, the likely causes.

#include "linktestrun.h"

#include <QJsonObject>
#include <QStringList>

QStringList LinkTestTable(const LinkTestRun &run);
QJsonObject LinkTestJson(const LinkTestRun &run, LinkTestRun::End end);
// 0 every frame intact, 1 some lost or damaged, 4 none intact; 3 or 130 for an early end.
int LinkTestExitCode(const LinkTestRun &run, LinkTestRun::End end);
// For a run where no intact frame arrived: what happened and the likely causes, most likely
// first.
QString LinkTestCauses(const LinkTestRun &run);
// One line for the progress display.
QString LinkTestProgress(const LinkTestRun &run);
