// Starting an outside program from a command-line companion the way the program starts
// its browser: the program and exactly one argument, no shell, standard input from
// /dev/null, not waited for.
#pragma once
#include <string>

// Returns "" or why the program could not be started.
std::string launchProgram(const std::string& prog, const std::string& arg);

// The browser setting: QUORBANEL_BROWSER, or xdg-open when it is unset or empty.
std::string browserSetting();
