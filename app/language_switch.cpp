/*
 * Reads the run's language from --language CODE or --language=CODE and checks the code against the
 * catalogue's languages. A missing or unknown code produces a one-line problem.
 */
#include "app/language_switch.h"

#include "language/catalogue.h"

std::string LanguageSwitchProblem(const std::string &code) {
  if (code.empty()) return std::string("--language needs a language: ") + TextLanguageList();
  return "--language takes one of " + std::string(TextLanguageList()) + ", not \"" + code + "\"";
}

int LanguageSwitchOf(const std::vector<std::string> &arguments, std::string *code, std::string *problem) {
  if (code == nullptr || problem == nullptr) return -1;
  const std::string name = "--language";
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string &argument = arguments[i];
    // The first match decides and returns; later --language arguments are ignored. A trailing
    // --language with no value gives an empty code, which fails the check below.
    if (argument == name) {
      *code = i + 1 < arguments.size() ? arguments[i + 1] : "";
    } else if (argument.rfind(name + "=", 0) == 0) {
      *code = argument.substr(name.size() + 1);
    } else {
      continue;
    }
    bool known = TextLanguageKnown(code->c_str());
    if (known) return 1;
    *problem = LanguageSwitchProblem(*code);
    return -1;
  }
  return 0;
}
