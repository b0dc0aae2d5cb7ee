#pragma once

// The production line: apply one profile to modem after modem on one port. Waits for a
// modem to answer, applies, verifies, saves, appends one line per modem to the log, waits
// until that modem goes away, and repeats until --count modems or Ctrl+C.

#include "zarnelsettings.h"

#include <QString>
#include <optional>

class CommandParser;
class Console;
class Interrupts;

struct ProductionOptions
{
    int count = 0; // 0: until Ctrl+C
    QString logPath;
};

void AddProductionOptions(CommandParser &parser);
bool IsProductionRun(const CommandParser &parser);
// Nothing after a usage error (told already).
std::optional<ProductionOptions> ReadProductionOptions(const CommandParser &parser, bool save);

int RunProduction(const CommandParser &parser, const QList<zarnel::Assignment> &assignments,
                  const ProductionOptions &options, Interrupts &interrupts, const Console &console);
