// The user-rules parser on arbitrary bytes: every line gives a rule, nothing
// (blank or comment) or an error naming that line as written; every rule is
// normal (lower case, trimmed) and formats to a line that parses back to it
// alone. The same bytes, cleaned as a text by a cleaner with those rules,
// clean to a text that cleaning again leaves as it is.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "OrvaneCore/LinkCleaner.h"
#include "OrvaneCore/UserRules.h"

using fuzzcheck::check;
using fuzzcheck::checkEqual;

namespace {

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        lines.push_back(text.substr(start, end - start));
        if (end == text.size()) return lines;
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = orvane::parseUserRules(text);
    const auto lines = linesOf(text);

    std::size_t previous = 0;
    for (const auto& error : parsed.errors) {
        check(error.line > previous && error.line <= lines.size(), "errors name lines in order, once each");
        checkEqual(lines[error.line - 1], error.text, "an error quotes its line as written");
        check(!orvane::describe(error.problem).empty(), "every problem has a reason");
        previous = error.line;
    }
    check(parsed.rules.size() + parsed.errors.size() <= lines.size(), "a line gives one rule or one error at most");

    std::string all;
    for (const auto& rule : parsed.rules) {
        check(!rule.name.empty(), "a rule names something");
        checkEqual(orvane::lowercased(rule.name), rule.name, "a name is lower case");
        checkEqual(orvane::trimmedWhitespace(rule.name), rule.name, "a name is trimmed");
        checkEqual(orvane::lowercased(rule.host), rule.host, "a host is lower case");
        check(rule.host.find(':') == std::string::npos, "a host holds no colon");
        const std::string line = orvane::formatted(rule);
        const auto again = orvane::parseUserRules(line);
        check(again.errors.empty() && again.rules == orvane::UserRuleSet{rule},
              "a formatted rule parses back to itself");
        all.append(line).append("\n");
    }
    check(orvane::parseUserRules(all) == orvane::ParsedUserRules{parsed.rules, {}},
          "the rules formatted parse back to them");

    auto configuration = orvane::LinkCleanerConfiguration::withDefaults();
    configuration.userRules = parsed.rules;
    orvane::LinkCleaner cleaner(std::move(configuration));
    const auto result = cleaner.clean(text);
    if (result.didChange()) {
        const auto cleanedAgain = cleaner.clean(result.cleanedText);
        checkEqual(result.cleanedText, cleanedAgain.cleanedText, "cleaning the cleaned text again changes nothing");
    }
    return 0;
}
