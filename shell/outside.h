// Starting desktop programs in the background: help pages, documents, web sites, mail.
#pragma once
#include <string>

// The four settings, read from the environment by readSettings at start-up.
struct Settings {
  std::string helpBase;    // help site's base address, always ending in "/"
  std::string browser;     // browser opener for help pages, web sites, mail
  std::string textEditor;  // text editor program for clips, notes, letters, lists, reports
  std::string office;      // office suite for dossiers
};

// The text editor's default is gedit when it is on the PATH, otherwise the browser opener.
Settings readSettings();

// Starts prog with exactly one argument: no shell, stdin from /dev/null, not waited
// for. When it cannot be started, says "Cannot start PROG: reason" on standard error
// and returns false.
bool startProgram(const std::string& prog, const std::string& arg);

// The same for an argument taken from a record field: an empty one or one that begins
// with "-" (which the program would read as an option) starts nothing.
bool startProgramOnField(const std::string& prog, const std::string& arg);

// The program of one setting.
enum class Program { kBrowser, kTextEditor, kOffice };
// Starts the setting's program with the argument; when it cannot be started, the
// message line also names the setting to change.
bool openWith(const Settings& settings, Program program, const std::string& arg);

// The address WEB SITE opens for a Web Site field (Latin-1), in UTF-8: the field itself
// when it is an http:// or https:// address, "https://" and the field when it names no
// scheme before a "://"; empty for any other scheme, and for a field that is empty,
// begins with "-" or holds a control character.
std::string webAddress(const std::string& field);
// "mailto:" and the field (in UTF-8) when it is one plain address: one "@" with text on
// both sides, no spaces, no control characters and none of ? & / , ; % # < > " \.
// Otherwise empty.
std::string mailAddress(const std::string& field);

// The help site's page; each tab's help is an anchor in it.
constexpr const char* kHelpPage = "software/qrbn.html";

// Prints the command line to standard output, then opens helpBase + page in the browser.
void helpPage(const Settings& settings, const char* page);

// Makes the pipe that a program's end writes to (SIGCHLD); the loop waits on the
// descriptor returned, so that it wakes to reap the program and at no other time.
int watchChildren();
void reapChildren();  // collects finished programs so that no zombies pile up
