// Cuts a text that arrives in reads of any size into pieces that are cleaned
// one at a time, with the result of cleaning the whole text at once.
//
// A piece ends just after a cut byte: an ASCII control character, a space, or
// one of " < > `. The detector ends every link at such a byte and never looks
// past one: looking back from a candidate (its scheme, the run of host
// characters before a dot or "@", the byte before a host) it stops at the
// first byte that is not a letter, digit or one of - _ . + % (and a cut byte
// is none of these), and looking ahead it reads at most the byte that ended
// what it was reading, which is the cut byte itself, still in the piece. So
// the detector finds in each piece exactly the links it finds there in the
// whole text, and the cleaner, whose every further pass runs the detector over
// its own output (in which the cut bytes stand where they stood, outside any
// link), cleans each piece as it cleans that part of the whole.
//
// A stretch with no cut byte that grows past the limit cannot be held to its
// end in bounded memory. It is handed on as not cleanable, up to and including
// the next cut byte, and written as it is: cleaning changes only links with a
// "?", so for a stretch without one this is exactly what cleaning the whole
// text gives, and otherwise the links of that one stretch stay as they were.
// What follows the stretch is cut and cleaned as before.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace orvane_clean {

constexpr bool isCutByte(unsigned char c) {
    return c <= 0x20 || c == 0x7F || c == '"' || c == '<' || c == '>' || c == '`';
}

class PieceCutter {
public:
    static constexpr std::size_t kDefaultLimit = std::size_t{16} << 20;

    struct Piece {
        std::string_view text;
        bool cleanable;  // false: part of a stretch past the limit, to be written as it is
    };

    explicit PieceCutter(std::size_t limit = kDefaultLimit) : limit_(limit) {}

    // Takes the next bytes of the text and calls handle(Piece) for each piece
    // now complete, in text order. Pieces stay valid only during the call.
    template <typename Handler>
    void add(std::string_view bytes, Handler&& handle) {
        if (passing_) {
            const auto cut = std::find_if(bytes.begin(), bytes.end(), isCut);
            const std::size_t length = static_cast<std::size_t>(cut - bytes.begin()) + (cut != bytes.end());
            if (length > 0) handle(Piece{bytes.substr(0, length), false});
            if (cut == bytes.end()) return;
            passing_ = false;
            bytes.remove_prefix(length);
        }

        const auto last = std::find_if(bytes.rbegin(), bytes.rend(), isCut);
        if (last == bytes.rend()) {
            pending_.append(bytes);
            if (pending_.size() > limit_) passOn(handle);
            return;
        }
        const std::size_t end = static_cast<std::size_t>(bytes.rend() - last);
        if (pending_.empty()) {
            handle(Piece{bytes.substr(0, end), true});
        } else {
            pending_.append(bytes.substr(0, end));
            handle(Piece{pending_, true});
        }
        pending_.assign(bytes.substr(end));
        if (pending_.size() > limit_) passOn(handle);
    }

    // Hands on what is left at the end of the text.
    template <typename Handler>
    void finish(Handler&& handle) {
        if (!pending_.empty()) handle(Piece{pending_, true});
        pending_.clear();
        passing_ = false;
    }

    // Bytes held for a piece not yet complete.
    std::size_t pendingSize() const { return pending_.size(); }

private:
    static bool isCut(char c) { return isCutByte(static_cast<unsigned char>(c)); }

    template <typename Handler>
    void passOn(Handler& handle) {
        handle(Piece{pending_, false});
        pending_.clear();
        passing_ = true;
    }

    std::size_t limit_;
    std::string pending_;
    bool passing_ = false;  // inside a stretch past the limit, until its next cut byte
};

}  // namespace orvane_clean
