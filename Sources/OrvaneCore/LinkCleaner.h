// The cleaning engine: which query parameters of a web link are tracking
// parameters, and how they are removed from one link or from every link in a
// text. Standard library only; text is UTF-8 and every offset is in bytes.
#pragma once

#include <concepts>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "LinkDetector.h"
#include "UserRules.h"

namespace orvane {

// Ordered containers with transparent comparison, so a std::string_view can be
// looked up without building a std::string first.
using StringSet = std::set<std::string, std::less<>>;
using StringSetMap = std::map<std::string, StringSet, std::less<>>;

struct LinkCleanerConfiguration {
    StringSet ignoredHosts;
    StringSet trackedParameterNames;
    StringSet trackedParameterPrefixes;
    StringSetMap valueSensitiveTrackedParameters;
    // The user's own rules, in addition to the tables above and the built-in
    // host-scoped ones; normal as parseUserRules() gives them.
    UserRuleSet userRules;
    // Whether a known redirect link is replaced by its target (Redirects.h).
    bool unwrapsRedirects = false;

    // Direct member access stores values unchanged; this initialiser stores
    // normalised copies: trimmed of white space and line breaks, lower-cased,
    // and for hosts also trimmed of leading and trailing dots. Two value keys
    // that become equal are merged (their value sets are united).
    LinkCleanerConfiguration(const StringSet& ignoredHosts, const StringSet& trackedParameterNames,
                             const StringSet& trackedParameterPrefixes,
                             const StringSetMap& valueSensitiveTrackedParameters);
    LinkCleanerConfiguration() = default;

    // The built-in tables the application passes in; built once, thread-safe.
    static const StringSet& defaultTrackedParameterNames();
    static const StringSet& defaultTrackedParameterPrefixes();
    static const StringSetMap& defaultValueSensitiveTrackedParameters();

    // The application's configuration: the given ignored hosts and the defaults.
    static LinkCleanerConfiguration withDefaults(const StringSet& ignoredHosts = {});

    friend bool operator==(const LinkCleanerConfiguration&, const LinkCleanerConfiguration&) = default;
};

struct RemovedQueryItem {
    std::string name;                  // percent-decoded, case as in the link
    std::optional<std::string> value;  // absent when the parameter had no "="

    friend bool operator==(const RemovedQueryItem&, const RemovedQueryItem&) = default;
};

// A changed link that was a redirect link, and the target it became (before
// that was cleaned in turn).
struct UnwrappedLink {
    std::string link;
    std::string target;

    friend bool operator==(const UnwrappedLink&, const UnwrappedLink&) = default;
};

struct LinkCleaningResult {
    std::string originalText;
    std::string cleanedText;
    std::vector<RemovedQueryItem> removedItems;
    // Each changed link that was unwrapped, in text order; every other changed
    // link only lost parameters. Always empty while unwrapping is off.
    std::vector<UnwrappedLink> unwrappedLinks = {};

    bool didChange() const { return cleanedText != originalText; }

    friend bool operator==(const LinkCleaningResult&, const LinkCleaningResult&) = default;
};

// An absolute link handed to the cleaner, as distinct from free text.
struct Url {
    std::string_view absoluteString;
};

// One cleaned link and the parameters taken out of it.
using CleanedLink = std::pair<std::string, std::vector<RemovedQueryItem>>;

// A cleaner keeps working memory between calls, so cleaning is not const: a
// const cleaner (which threads may share) cannot clean, and each thread cleans
// with a cleaner of its own. A copy shares the tables and has memory of its own.
class LinkCleaner {
public:
    explicit LinkCleaner(LinkCleanerConfiguration configuration);
    LinkCleaner(const LinkCleaner& other);
    LinkCleaner& operator=(const LinkCleaner& other);
    ~LinkCleaner();

    // Cleans every web link in the text; bytes outside replaced links stay as they are.
    LinkCleaningResult clean(std::string_view text);
    // The same for a text the caller hands over (an rvalue std::string): it
    // becomes `originalText` without a copy.
    template <typename Text>
    requires std::same_as<Text, std::string> LinkCleaningResult clean(Text&& text) {
        return cleanOwned(std::move(text));
    }
    // Cleans one absolute link; returns it unchanged (and no items) when nothing is removed.
    CleanedLink clean(Url url);

    const LinkCleanerConfiguration& configuration() const;
    const LinkDetector& detector() const { return detector_; }

    struct Rules;    // the configuration with hashed look-ups over it; shared by copies
    struct Scratch;  // working memory of one cleaner

private:
    // When the link loses a parameter: appends `before` and the cleaned link to
    // `out`, the removed items to `removed`, and returns true. Otherwise touches nothing.
    bool cleanInto(std::string_view link, std::string_view before, std::string& out,
                   std::vector<RemovedQueryItem>& removed);
    // The same for a redirect link, which is replaced by its cleaned target;
    // false, touching nothing, for any other link. Called before cleanInto
    // rather than from it, and out of line: cleanInto stays as it is without
    // unwrapping, and so do the compiler's choices of what to inline there.
    [[gnu::noinline, gnu::cold]] bool unwrapInto(std::string_view link, std::string_view before, std::string& out,
                                                 std::vector<RemovedQueryItem>& removed);
    // A link one pass shortened, as it stands in the pass's output.
    struct ChangedLink {
        std::size_t offset;
        std::size_t length;
        std::size_t authorityOffset;  // just after "://"
        bool uncertain;               // whether only a whole pass can tell where the detector finds it
    };
    // One pass over a text: appends the cleaned text to `out` and returns true
    // when anything changed; `changed` receives the links it shortened, and
    // `copy`, when given, the text itself.
    bool cleanTextOnce(std::string_view text, std::string& out, std::vector<RemovedQueryItem>& removed,
                       std::vector<ChangedLink>& changed, std::string* copy = nullptr);
    // Whether the detector, run over a pass's output, finds each shortened link
    // where the pass wrote it (then it finds every other link where it was too).
    bool changedLinksStand(std::string_view text, const std::vector<ChangedLink>& changed) const;
    LinkCleaningResult cleanOwned(std::string text);
    // Completes a result whose text went through one pass.
    LinkCleaningResult finished(LinkCleaningResult result, bool changed);
    bool shouldRemove(std::string_view name, std::optional<std::string_view> value, std::string_view host) const;

    std::shared_ptr<const Rules> rules_;
    std::unique_ptr<Scratch> scratch_;
    LinkDetector detector_;
};

// The parts of an absolute link, as byte ranges into it. Used by the cleaner and
// exposed for tests; splitting never allocates.
struct LinkParts {
    std::string_view scheme;
    std::string_view host;       // without userinfo, port or the brackets of an IPv6 literal
    std::size_t queryBegin = 0;  // index after "?"; equals queryEnd when there is no query
    std::size_t queryEnd = 0;    // index of "#" or the link's end
    bool hasQuery = false;
};
std::optional<LinkParts> splitLink(std::string_view url);

// Text helpers shared by the engine's parts.
std::string percentDecode(std::string_view text);
std::string lowercased(std::string_view text);              // full Unicode lower-case mapping
std::string_view trimmedWhitespace(std::string_view text);  // Unicode white space and line breaks

}  // namespace orvane
