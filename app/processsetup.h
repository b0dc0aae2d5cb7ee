#pragma once

// What the process sets up before the application object exists. The program's start-up
// and the benchmarks that run the window in-process share it, so that they measure the
// same thing.
void PrepareProcess();
