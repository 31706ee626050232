// Narrix: the desktop controller is the whole program; its entry point wWinMain lives with it.
// This file only gives the program target a source of its own.
