#pragma once

// The product's name as people see it: the window title starts with it, message boxes carry
// it as their caption, and the desktop knows the program by it.

inline constexpr char AppTitle[] = "Zarnel Setting Tool";
