// The user's own parameter rules, beside the built-in tables, and the one
// parser for them: one rule per line, as users write them.
//
//   sp_csd               the parameter sp_csd, on every host
//   clever*              every parameter whose name starts with "clever"
//   amazon.de: sp_csd    sp_csd on amazon.de and its subdomains only
//   amazon.de: clever*   the same for a prefix
//   # a comment          "#" starts a comment, to the end of the line
//
// Names and hosts are trimmed and lower-cased, as the built-in tables are. A
// name is written as the link shows it once decoded; it holds no white space
// and none of & = ? # % / : and a "*" only at its end, after at least one
// byte. A host is a host name or an IPv4 address, without scheme, port or
// path; a leading "*." is allowed and changes nothing, since a host's
// subdomains always count.
#pragma once

#include <compare>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

struct UserRule {
    std::string host;       // empty: every host; otherwise this host and its subdomains
    std::string name;       // the parameter's name, or for a prefix what names start with
    bool isPrefix = false;  // written with a trailing "*"

    friend auto operator<=>(const UserRule&, const UserRule&) = default;
};
using UserRuleSet = std::set<UserRule>;

// Why a line is not a rule. The application words each reason in its own
// languages; describe() gives the English text the command-line tool prints.
enum class UserRuleProblem {
    NoName,           // "amazon.de:" with nothing after the colon
    NoHost,           // ": sp_csd"
    WildcardAlone,    // "*" or "amazon.de: *": every parameter would go
    WildcardInside,   // "*" anywhere but at the end of a name
    SpaceInName,      // "sp csd": one rule per line
    CharacterInName,  // one of & = ? # % / : in a name
    SchemeOrPath,     // "https://amazon.de: tag" or "amazon.de/dp: tag"
    PortInHost,       // "amazon.de:8080: tag"
    InvalidHost,      // anything else before the colon that is not a host name
    InvalidText,      // control characters or bytes that are not UTF-8
};
std::string_view describe(UserRuleProblem problem);

struct UserRuleError {
    std::size_t line;  // from 1
    std::string text;  // the line as written, without its line break
    UserRuleProblem problem;

    friend bool operator==(const UserRuleError&, const UserRuleError&) = default;
};

struct ParsedUserRules {
    UserRuleSet rules;                  // every valid rule once; blank and comment lines give none
    std::vector<UserRuleError> errors;  // in line order; each such line is left out

    friend bool operator==(const ParsedUserRules&, const ParsedUserRules&) = default;
};

// Reads a text of rules, one a line (lines end at "\n", "\r\n" or "\r").
ParsedUserRules parseUserRules(std::string_view text);

// The rule as a line that parses back to it: "amazon.de: clever*".
std::string formatted(const UserRule& rule);

// The rules as a cleaner looks them up, built once per cleaner; views into
// the rules, which must outlive it. Out of the cleaner's own file, so that
// the compiler's choices there are those of a cleaner without user rules.
class UserRuleTable {
public:
    explicit UserRuleTable(const UserRuleSet& rules);

    // A table's entries, then the user's names (or prefixes) for every host
    // that the table does not hold.
    std::vector<std::string_view> namesBeside(const std::set<std::string, std::less<>>& table) const;
    std::vector<std::string_view> prefixesBeside(const std::set<std::string, std::less<>>& table) const;

    bool hasHostRules() const { return !byHost_.empty(); }
    // Every name and every prefix of a rule for one host, once each: a key
    // none of them matches is passed over before any host is looked up.
    const std::vector<std::string_view>& hostScopedNames() const { return hostScopedNames_; }
    const std::vector<std::string_view>& hostScopedPrefixes() const { return hostScopedPrefixes_; }
    // Whether a rule for the host, or for a domain it belongs to, removes the key.
    bool removesOnHost(std::string_view host, std::string_view key) const;

private:
    struct HostRules {
        std::vector<std::string_view> names;
        std::vector<std::string_view> prefixes;
    };
    const UserRuleSet& rules_;
    std::map<std::string_view, HostRules, std::less<>> byHost_;
    std::vector<std::string_view> hostScopedNames_;
    std::vector<std::string_view> hostScopedPrefixes_;
};

}  // namespace orvane
