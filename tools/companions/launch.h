// Starting an outside program from a command-line companion, as the program starts its
// browser: the program and exactly one argument, no shell, standard input from
// /dev/null, not waited for. The companions link none of the program's screen layer, so
// this is their own launcher; a companion ends soon after, and the started program
// lives on without it.
#pragma once
#include <string>

// Returns "" or why the program could not be started.
std::string launchProgram(const std::string& prog, const std::string& arg);

// The browser setting: QUORBANEL_BROWSER, or xdg-open when it is unset or empty.
std::string browserSetting();
