// Starting desktop programs in the background: help pages, documents, web sites, mail.
#pragma once
#include <string>

// The four settings, read from the environment by readSettings at start-up.
extern std::string helpBase;  // help site's base address, always ending in "/"
extern std::string browser;   // browser opener for help pages, web sites, mail
extern std::string editor;    // text editor for clips, notes, letters, lists, reports
extern std::string office;    // office suite for dossiers

void readSettings();

// Starts prog with exactly one argument: no shell, stdin from /dev/null, not waited
// for. Returns false when it could not be started.
bool startProgram(const std::string& prog, const std::string& arg);

// The same for an argument taken from a record field: an empty one or one that begins
// with "-" (which the program would read as an option) starts nothing.
bool startField(const std::string& prog, const std::string& arg);

// The help site's page; each tab's help is an anchor in it.
constexpr const char* kHelpPage = "software/qrbn.html";

// Prints the command line to standard output, then opens helpBase + page in the browser.
void helpPage(const char* page);

void reapChildren();  // collects finished programs so that no zombies pile up
