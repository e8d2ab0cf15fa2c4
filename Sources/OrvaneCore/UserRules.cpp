/*
 * Turns the user's rule text into a set of rules and a list of numbered errors, then indexes the
 * rules for lookup. parseUserRules() splits lines, and parseLine() makes of each one nothing, a
 * rule or a problem, leaving the part before a colon to parseHost(). UserRuleTable then splits the
 * rules in two: those without a host are merged with a given table on request, those with one are
 * filed by host. It holds views into the rule set, so that set must stay alive and unchanged while
 * the table is used.
 */
#include "UserRules.h"

#include <algorithm>
#include <variant>

#include "LinkCleaner.h"
#include "Unicode.h"

namespace orvane {

namespace {

// Goes by code points, since a space such as U+3000 takes several bytes that a test of single
// bytes would miss.
bool holdsWhitespace(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto decoded = unicode::decode(text, at);
        if (unicode::isWhitespaceOrNewline(decoded.codePoint)) return true;
        at += decoded.length;
    }
    return false;
}

// Control characters other than white space, or bytes that are not UTF-8.
bool isInvalidText(std::string_view text) {
    if (!unicode::isValidUtf8(text)) return true;
    // Tab, vertical tab and form feed pass here, so that inside a name they are reported as
    // SpaceInName instead.
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && !(c == '\t' || c == '\v' || c == '\f')) || byte == 0x7F;
    });
}

bool isDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Labels of letters (any script), digits, "-" and "_" between single dots,
// as the ignored domains are written; an IPv4 address passes as such.
bool isHostName(std::string_view host) {
    if (host.empty()) return false;
    // Starting as if after a dot makes a leading dot fail just as a double one does. A trailing
    // dot would pass, but parseHost() has removed it by then.
    char previous = '.';
    for (const char c : host) {
        const auto byte = static_cast<unsigned char>(c);
        const bool labelByte = byte >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                               (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!labelByte && !(c == '.' && previous != '.')) return false;
        previous = c;
    }
    return true;
}

using LineResult = std::variant<std::monostate, UserRule, UserRuleProblem>;

// Success is the empty result, with `host` filled in; on a problem `host` is left untouched.
LineResult parseHost(std::string_view written, std::string& host) {
    std::string_view text = trimmedWhitespace(written);
    if (text.empty()) return UserRuleProblem::NoHost;
    if (text.find('/') != std::string_view::npos) return UserRuleProblem::SchemeOrPath;
    // "*.shop.example" becomes "shop.example". A lone "*." leaves nothing, which isHostName()
    // turns down, so it counts as InvalidHost and not NoHost.
    if (text.starts_with("*.")) text.remove_prefix(2);
    while (!text.empty() && text.front() == '.') text.remove_prefix(1);
    while (!text.empty() && text.back() == '.') text.remove_suffix(1);
    // isHostName() lets every byte from 0x80 up pass as a letter, so spaces outside ASCII have to
    // be caught separately.
    if (!isHostName(text) || holdsWhitespace(text)) return UserRuleProblem::InvalidHost;
    host = lowercased(text);
    return {};
}

LineResult parseLine(std::string_view line) {
    // The comment goes first, so nothing written in it can make the line invalid. Without a "#",
    // find() gives npos and the whole line stays.
    line = line.substr(0, line.find('#'));
    line = trimmedWhitespace(line);
    if (line.empty()) return {};
    if (isInvalidText(line)) return UserRuleProblem::InvalidText;

    UserRule rule;
    std::string_view name = line;
    if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
        const std::string_view rest = line.substr(colon + 1);
        if (rest.starts_with("//")) return UserRuleProblem::SchemeOrPath;
        // With a second colon the host is not parsed at all: "shop.example:8080: tag" has digits
        // between the colons and is a port, while "a:b:c" falls through to CharacterInName.
        if (const std::size_t next = rest.find(':'); next != std::string_view::npos) {
            if (isDigits(trimmedWhitespace(rest.substr(0, next)))) return UserRuleProblem::PortInHost;
        } else if (const LineResult host = parseHost(line.substr(0, colon), rule.host);
                   std::holds_alternative<UserRuleProblem>(host)) {
            return host;
        }
        if (rest.find(':') != std::string_view::npos) return UserRuleProblem::CharacterInName;
        name = trimmedWhitespace(rest);
    }

    if (name.empty()) return UserRuleProblem::NoName;
    if (name == "*") return UserRuleProblem::WildcardAlone;
    // Needs the name to be non-empty, or size() - 1 would wrap around. In "cle*ver" the star is at
    // 3, below 6, and is refused; in "clever*" it is at 6 and passes. Without a star npos is never
    // below.
    if (name.find('*') < name.size() - 1) return UserRuleProblem::WildcardInside;
    if (holdsWhitespace(name)) return UserRuleProblem::SpaceInName;
    if (name.find_first_of("&=?#%/:") != std::string_view::npos) return UserRuleProblem::CharacterInName;
    rule.isPrefix = name.back() == '*';
    // At least one byte remains, since "*" alone was refused above; an empty prefix would match
    // every key.
    if (rule.isPrefix) name.remove_suffix(1);
    rule.name = lowercased(name);
    return rule;
}

}  // namespace

std::string_view describe(UserRuleProblem problem) {
    switch (problem) {
        case UserRuleProblem::NoName:
            return "no parameter name after the host";
        case UserRuleProblem::NoHost:
            return "no host before the colon";
        case UserRuleProblem::WildcardAlone:
            return "a * alone would remove every parameter";
        case UserRuleProblem::WildcardInside:
            return "a * can only end a name";
        case UserRuleProblem::SpaceInName:
            return "a name holds no spaces (one rule per line)";
        case UserRuleProblem::CharacterInName:
            return "a name holds none of & = ? # % / :";
        case UserRuleProblem::SchemeOrPath:
            return "write the host alone, without https:// or a path";
        case UserRuleProblem::PortInHost:
            return "write the host without a port";
        case UserRuleProblem::InvalidHost:
            return "not a host name";
        case UserRuleProblem::InvalidText:
            return "holds control characters or bytes that are not UTF-8";
    }
    // Reached only by a value that is none of the enumerators.
    return "not a rule";
}

ParsedUserRules parseUserRules(std::string_view text) {
    ParsedUserRules parsed;
    std::size_t number = 0;
    // The bound includes text.size(), so an empty text, or the end after a final line break, is
    // read as one more blank line, which yields neither rule nor error.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        ++number;
        LineResult result = parseLine(line);
        // The set drops a rule that was already given. Moving the rule out leaves the variant on
        // the same alternative, so the next test still finds no problem.
        if (auto* rule = std::get_if<UserRule>(&result)) parsed.rules.insert(std::move(*rule));
        if (const auto* problem = std::get_if<UserRuleProblem>(&result))
            parsed.errors.push_back({number, std::string(line), *problem});
        if (end == text.size()) break;
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return parsed;
}

std::string formatted(const UserRule& rule) {
    std::string out;
    if (!rule.host.empty()) out.append(rule.host).append(": ");
    out.append(rule.name);
    if (rule.isPrefix) out += '*';
    return out;
}

namespace {

// The result views both the table's strings and the rules' names, so neither may change or go
// while it is in use. A name the table already holds is not added twice.
std::vector<std::string_view> beside(const std::set<std::string, std::less<>>& table, const UserRuleSet& rules,
                                     bool prefixes) {
    std::vector<std::string_view> out(table.begin(), table.end());
    for (const auto& rule : rules)
        if (rule.host.empty() && rule.isPrefix == prefixes && !table.contains(rule.name)) out.push_back(rule.name);
    return out;
}

}  // namespace

UserRuleTable::UserRuleTable(const UserRuleSet& rules) : rules_(rules) {
    for (const auto& rule : rules) {
        // Rules for every host are left to beside(); filing them here would put them under an
        // empty host.
        if (rule.host.empty()) continue;
        auto& forHost = byHost_[rule.host];
        (rule.isPrefix ? forHost.prefixes : forHost.names).push_back(rule.name);
        auto& all = rule.isPrefix ? hostScopedPrefixes_ : hostScopedNames_;
        // A name used for several hosts is listed once, as this list only answers whether a key
        // could matter on some host.
        if (std::find(all.begin(), all.end(), rule.name) == all.end()) all.push_back(rule.name);
    }
}

std::vector<std::string_view> UserRuleTable::namesBeside(const std::set<std::string, std::less<>>& table) const {
    return beside(table, rules_, false);
}

std::vector<std::string_view> UserRuleTable::prefixesBeside(const std::set<std::string, std::less<>>& table) const {
    return beside(table, rules_, true);
}

// Comparison is exact, and the rules are lower-case, so host and key must arrive lower-cased.
bool UserRuleTable::removesOnHost(std::string_view host, std::string_view key) const {
    // The host itself, then each domain above it: "a.shop.example", "shop.example", "example".
    for (std::string_view suffix = host;;) {
        if (const auto found = byHost_.find(suffix); found != byHost_.end()) {
            const auto& [names, prefixes] = found->second;
            if (std::find(names.begin(), names.end(), key) != names.end()) return true;
            if (std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) { return key.starts_with(p); }))
                return true;
        }
        // Cuts at dots only, so a rule for "shop.example" covers "a.shop.example" but not
        // "myshop.example". The walk ends when no dot is left.
        const std::size_t dot = suffix.find('.');
        if (dot == std::string_view::npos) return false;
        suffix.remove_prefix(dot + 1);
    }
}

}  // namespace orvane
