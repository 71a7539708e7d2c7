// Thai word segmentation: the Thai dictionary tokenizer over a dictionary made from the
// hunspell-th word list, next to libthai's th_brk and ICU's word break (Thai locale), on the
// same text of sentences assembled from that list. Prints MB/s (UTF-8 bytes of the text),
// the ratios, the rebuild check of every segmenter and the agreement of boundaries.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <thai/thbrk.h>
#include <thai/thwbrk.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include "bench_text.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/thai_support.h"
#include "qvcjk/thai/thai_utkzo.h"
#include "qvuni/u_tokenizer.h"

namespace {

const char kWordList[] = "/usr/share/hunspell/th_TH.dic";
constexpr size_t kTextWords = 400000;   // words in the assembled text
constexpr int kRounds = 5;              // best of

// Decodes sequences of one to three bytes into one UTF-16 unit each. U+0E2F arrives as E0 B8 AF: 0
// from the lead byte, 0x38 << 6 = 0xE00 and 0x2F give 0xE2F. A lead byte too near the end of the
// string takes a shorter branch, so nothing is read past the end and i still advances.
std::u16string ucs2_of_utf8(const std::string &s)
{
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        uint32_t u = c;
        size_t n = 1;
        if (c >= 0xE0 && i + 2 < s.size()) {
            u = ((c & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
            n = 3;
        } else if (c >= 0xC0 && i + 1 < s.size()) {
            u = ((c & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
            n = 2;
        }
        out.push_back(static_cast<char16_t>(u));
        i += n;
    }
    return out;
}

std::vector<std::u16string> read_words()
{
    std::vector<std::u16string> words;
    std::ifstream in(kWordList);
    std::string line;
    std::getline(in, line);   // the count
    while (std::getline(in, line)) {
        // Cuts the affix flags off. Without a slash find() gives npos and substr() keeps the whole
        // line.
        line = line.substr(0, line.find('/'));
        // An entry with a space inside is left out, because the checks below take a space for a
        // gap between words.
        if (!line.empty() && line.find(' ') == std::string::npos)
            words.push_back(ucs2_of_utf8(line));
    }
    return words;
}

// Sentences of 4 to 15 words without spaces, two or three to a line, a space between them.
std::u16string assemble(const std::vector<std::u16string> &words)
{
    std::u16string text;
    // A fixed, non-zero seed makes the text the same on every run over the same word list. The
    // xorshift below would stay at zero forever if it started there.
    uint64_t x = 88172645463325252ULL;
    auto next = [&x]() {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    size_t used = 0;
    // Tested only between lines, so the text can run past the target: from 399999 words, a last
    // line of three sentences of 15 ends at 400044.
    while (used < kTextWords) {
        const size_t sentences = 2 + next() % 2;
        for (size_t s = 0; s < sentences; s++) {
            if (s > 0)
                text.push_back(u' ');
            const size_t n = 4 + next() % 12;
            // The remainder needs a non-empty list; main() returns before this call when no words
            // were read.
            for (size_t i = 0; i < n; i++)
                text += words[next() % words.size()];
            used += n;
        }
        text.push_back(u'\n');
    }
    return text;
}

bool blank(char16_t c)
{
    return c == u' ' || c == u'\n' || c == u'\r';
}

// Spans [first, end) of one segmenter's words; the rebuild check: in order, inside the text,
// and only blanks between them.
bool rebuilds(const std::u16string &text, const std::vector<std::pair<uint32_t, uint32_t>> &spans)
{
    // End of the last accepted span. A span starting before it overlaps or is out of order. For
    // "ab c", [0,2) and [3,4) pass, since only the space at 2 is uncovered; [0,1) and [3,4) fail
    // on the "b".
    uint32_t at = 0;
    for (const auto &[a, b] : spans) {
        if (a < at || b <= a || b > text.size())
            return false;
        for (uint32_t i = at; i < a; i++)
            if (!blank(text[i]))
                return false;
        at = b;
    }
    // The tail after the last span. With no spans at all this covers the whole text, which passes
    // only if it is blank.
    for (uint32_t i = at; i < text.size(); i++)
        if (!blank(text[i]))
            return false;
    return true;
}

// Word boundaries (start and end of every span that is not blank).
std::unordered_set<uint32_t> boundaries(const std::u16string &text, const std::vector<std::pair<uint32_t, uint32_t>> &spans)
{
    // A set, because neighbouring words share a boundary: [0,3) and [3,5) leave 0, 3 and 5.
    std::unordered_set<uint32_t> out;
    for (const auto &[a, b] : spans) {
        // Segmenters differ in whether they report blanks as spans. Dropping the all-blank ones
        // keeps the comparison to the edges of words.
        bool all_blank = true;
        for (uint32_t i = a; i < b && all_blank; i++)
            all_blank = blank(text[i]);
        if (!all_blank) {
            out.insert(a);
            out.insert(b);
        }
    }
    return out;
}

// Percentage of theirs that ours also has, so the order of the arguments matters: {0,3,5} against
// {0,5} gives 100, the other way round 66.7. main() prints both directions. An empty second set
// gives 0 instead of a division by zero.
double agreement(const std::unordered_set<uint32_t> &ours, const std::unordered_set<uint32_t> &theirs)
{
    size_t both = 0;
    for (uint32_t b : theirs)
        both += ours.count(b);
    return theirs.empty() ? 0.0 : 100.0 * static_cast<double>(both) / static_cast<double>(theirs.size());
}

// Keeps the shortest round, the one least disturbed by other load. run is called kRounds times, so
// it has to clear its own output first.
template <class Run> double best_seconds(Run run)
{
    double best = 1e30;
    for (int r = 0; r < kRounds; r++) {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
        best = std::min(best, d.count());
    }
    return best;
}

}  // namespace

int main()
{
    register_qvcjk_kinds();
    const std::vector<std::u16string> words = read_words();
    if (words.empty()) {
        fprintf(stderr, "thai_tokenizer_bench: %s is missing (Debian package hunspell-th)\n", kWordList);
        return 1;
    }
    std::vector<thai_support::entry> entries;
    entries.reserve(words.size());
    for (const auto &w : words)
        entries.push_back({w, ""});
    u_tokenizer_o *shell = init_u_tokenizer_o_thai(thai_support::make_thai_utkzo(entries, {u"\u0E2F\u0E2F"}));
    if (shell == nullptr || get_thai_utkzo(shell) == nullptr) {
        fprintf(stderr, "thai_tokenizer_bench: the dictionary could not be built\n");
        return 1;
    }
    const std::u16string text = assemble(words);
    // All rates divide this one UTF-8 size, although the segmenters read 16-bit or wide
    // characters, so they compare directly.
    const double mb = static_cast<double>(qv_bench::utf8_bytes(text)) / 1e6;
    printf("text: %zu characters, %.2f MB UTF-8, %zu dictionary words\n", text.size(), mb, words.size());

    // Ours.
    utoken *token = get_token_u_tokenizer_o(shell);
    const auto *t16 = reinterpret_cast<const uint16_t *>(text.c_str());
    std::vector<std::pair<uint32_t, uint32_t>> ours;
    const double ours_s = best_seconds([&] {
        ours.clear();
        // The token's end is its last character, inclusive; adding one gives the half-open spans
        // the checks expect.
        for (utoken *t = first_token_u_tokenizer_o(shell, token, t16); t != nullptr;
             t = next_token_u_tokenizer_o(shell, token, t16))
            ours.emplace_back(static_cast<uint32_t>(t->start), static_cast<uint32_t>(t->end + 1));
    });

    // libthai, line by line over wide characters.
    ThBrk *brk = th_brk_new(nullptr);
    std::vector<std::pair<uint32_t, uint32_t>> libthai;
    // Stays 0 when libthai is skipped, which later suppresses its row.
    double libthai_s = 0;
    if (brk != nullptr) {
        // The widening is done once, outside the timed rounds.
        std::vector<thwchar_t> wide(text.begin(), text.end());
        // Gives wide[end] a valid slot when the last line ends at text.size().
        wide.push_back(0);
        std::vector<int> pos(text.size() + 1);
        libthai_s = best_seconds([&] {
            libthai.clear();
            size_t line = 0;
            while (line < text.size()) {
                size_t end = text.find(u'\n', line);
                if (end == std::u16string::npos)
                    end = text.size();
                // The call takes a zero-terminated string, so the newline is overwritten for its
                // duration and then put back, leaving the buffer intact for the next round.
                const thwchar_t saved = wide[end];
                wide[end] = 0;
                const int n = th_brk_wc_find_breaks(brk, wide.data() + line, pos.data(), pos.size());
                wide[end] = saved;
                // Break positions count from the start of the line. With line = 100, end = 110 and
                // breaks 3 and 7, the spans are [100,103), [103,107) and [107,110).
                uint32_t last = static_cast<uint32_t>(line);
                for (int i = 0; i < n; i++) {
                    const auto b = static_cast<uint32_t>(line + static_cast<size_t>(pos[i]));
                    libthai.emplace_back(last, b);
                    last = b;
                }
                // Closes the piece after the last break; an empty line adds no span.
                if (last < end)
                    libthai.emplace_back(last, static_cast<uint32_t>(end));
                line = end + 1;
            }
        });
        th_brk_delete(brk);
    } else {
        fprintf(stderr, "thai_tokenizer_bench: libthai's dictionary (libthai-data) is missing: libthai skipped\n");
    }

    // ICU over the whole text.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> icu_brk(icu::BreakIterator::createWordInstance(icu::Locale("th"), status));
    std::vector<std::pair<uint32_t, uint32_t>> icu_spans;
    double icu_s = 0;
    if (!U_FAILURE(status) && icu_brk != nullptr) {
        // This constructor aliases the characters instead of copying them, so text must outlive
        // utext and stay unchanged.
        const icu::UnicodeString utext(false, text.data(), static_cast<int32_t>(text.size()));
        icu_s = best_seconds([&] {
            icu_spans.clear();
            icu_brk->setText(utext);
            // Each pair of successive boundaries becomes a span, so these cover the text without
            // gaps, blanks included.
            int32_t last = icu_brk->first();
            for (int32_t b; (b = icu_brk->next()) != icu::BreakIterator::DONE; last = b)
                icu_spans.emplace_back(static_cast<uint32_t>(last), static_cast<uint32_t>(b));
        });
    } else {
        fprintf(stderr, "thai_tokenizer_bench: ICU has no Thai word break (%s): ICU skipped\n", u_errorName(status));
    }

    // Computed once, outside the timings, and reused for both peers.
    const auto ours_b = boundaries(text, ours);
    printf("%-28s %8.2f MB/s  %9zu words  rebuild %s\n", "thai_utkzo", mb / ours_s, ours.size(),
           rebuilds(text, ours) ? "ok" : "FAILED");
    if (libthai_s > 0)
        printf("%-28s %8.2f MB/s  %9zu words  rebuild %s  ratio %.2f  boundaries agreeing %.1f%% of libthai's, "
               "%.1f%% of ours\n",
               "libthai th_brk", mb / libthai_s, libthai.size(), rebuilds(text, libthai) ? "ok" : "FAILED",
               libthai_s / ours_s, agreement(ours_b, boundaries(text, libthai)),
               agreement(boundaries(text, libthai), ours_b));
    if (icu_s > 0)
        printf("%-28s %8.2f MB/s  %9zu words  rebuild %s  ratio %.2f  boundaries agreeing %.1f%% of ICU's, "
               "%.1f%% of ours\n",
               "ICU word break (th)", mb / icu_s, icu_spans.size(), rebuilds(text, icu_spans) ? "ok" : "FAILED",
               icu_s / ours_s, agreement(ours_b, boundaries(text, icu_spans)),
               agreement(boundaries(text, icu_spans), ours_b));
    printf("ratio: the peer's time over ours (above 1: ours is faster)\n");
    // The token goes back first, because the call still needs the shell.
    rm_token_u_tokenizer_o(shell, token, token->owner);
    rm_u_tokenizer_o(shell, 0);
    return 0;
}
