// --language CODE (or --language=CODE): the language of one run, on both programs' command lines.
#pragma once
#include <string>
#include <vector>

// 1 with the code when the arguments (the program's path not among them) ask for a language
// the catalogue has; 0 when they do not ask; -1 with a one-line problem naming the languages
// when the code is missing or unknown.
int LanguageSwitchOf(const std::vector<std::string> &arguments, std::string *code, std::string *problem);
// The problem for a code that is not a language of the catalogue ("" when none was given).
std::string LanguageSwitchProblem(const std::string &code);
