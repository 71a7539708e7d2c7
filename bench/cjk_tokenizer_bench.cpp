// Chinese tokenizing as the indexer does it: UTF-8 bytes in, tokens with byte offsets out,
// through the byte-text wrapper (tokenizer_o kind 544590807) around the UTF-8 Chinese
// dictionary tokenizer made from jieba's word list, next to ICU's word break reading the
// same UTF-8 bytes (UText), on the Chinese fortunes. Prints MB/s of each, the ratio, the
// check that every token lies in order inside its text with its own bytes, and how far the
// boundaries agree. Exits with 1 when a check fails.
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench_support.h"
#include "cjk_bench_data.h"
#include "qvcjk/chinese_tokenizer/chinese_tkzo.h"
#include "qvcjk/chinese_tokenizer/chinese_tkzo_protocol.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/chinese_utf8_support.h"
#include "qvstd/d_string.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/u_tokenizer.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Byte boundaries of one text: every token's start and its end + 1.
using boundaries = std::set<int32_t>;

// Holds one tokenizer and one token that every call of run and check reuses, so two walks over
// texts must not be interleaved. It offers the same ready, run and check as icu_engine, and the
// timing template relies on that shared shape. The destructor releases both pointers, so keep one
// engine per tokenizer.
class wrapper_engine {
public:
    // A null tokenizer leaves the token null as well, so ready() covers both failures. This needs
    // tk_ declared before token_, as members are initialised in declaration order.
    explicit wrapper_engine(tokenizer_o *tk) : tk_(tk), token_(tk != nullptr ? getToken_tokenizer_o(tk) : nullptr) {}
    ~wrapper_engine()
    {
        // The token goes back through its tokenizer, so it has to be released before the tokenizer
        // itself.
        if (token_ != nullptr)
            rmToken_tokenizer_o(tk_, token_, token_->owner);
        rm_tokenizer_o(tk_, 0);
    }
    bool ready() const { return token_ != nullptr; }

    size_t run(const std::string &text)
    {
        size_t n = 0;
        for (token *t = first_token_tokenizer_o(tk_, token_, text.c_str()); t != nullptr;
             t = next_token_tokenizer_o(tk_, token_, text.c_str()))
            n++;
        return n;
    }
    // False when a token is out of order, outside the text or not its own bytes.
    bool check(const std::string &text, boundaries *out)
    {
        // Starting at -1 lets the first token begin at byte 0.
        int32_t last_end = -1;
        for (token *t = first_token_tokenizer_o(tk_, token_, text.c_str()); t != nullptr;
             t = next_token_tokenizer_o(tk_, token_, text.c_str())) {
            // Ends are inclusive: after a token 0..5 the next may start at 6 but not at 5, and an
            // end equal to the text size is already outside. The order of the tests matters,
            // because the first two rule out negative offsets before the cast to size_t.
            if (t->start <= last_end || t->end < t->start || static_cast<size_t>(t->end) >= text.size())
                return false;
            // The whole token text is compared, so a token with the right bytes but a different
            // length fails too.
            if (text.compare(static_cast<size_t>(t->start), static_cast<size_t>(t->end - t->start + 1),
                             get_buff_d_string(t->text)) != 0)
                return false;
            // Adding 1 turns the inclusive end into the exclusive boundary ICU reports. Adjacent
            // tokens 0..5 and 6..8 give {0, 6, 9}, the shared 6 being stored once. After a failure
            // the set keeps what was gathered before it.
            out->insert(t->start);
            out->insert(t->end + 1);
            last_end = t->end;
        }
        return true;
    }

private:
    tokenizer_o *tk_;
    token *token_;
};

class icu_engine {
public:
    icu_engine()
    {
        UErrorCode status = U_ZERO_ERROR;
        breaker_.reset(icu::BreakIterator::createWordInstance(icu::Locale::getChinese(), status));
        // Dropping the breaker on failure is what makes ready() return false.
        if (U_FAILURE(status))
            breaker_.reset();
        else
            run("\xE4\xB8\xAD\xE6\x96\x87\xE5\x88\x86\xE8\xAF\x8D");   // loads the CJK dictionary
    }
    bool ready() const { return breaker_ != nullptr; }

    size_t run(const std::string &text)
    {
        UErrorCode status = U_ZERO_ERROR;
        // The UText reads the string's bytes in place, so the text must outlive the walk, and the
        // boundaries come out as byte offsets.
        UText *ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
        breaker_->setText(ut, status);
        size_t n = 0;
        // Counts each segment after the first boundary, spaces and punctuation included, so this
        // number is not comparable one to one with the word count of the other engine.
        for (int32_t b = breaker_->first(); (b = breaker_->next()) != icu::BreakIterator::DONE;)
            n++;
        utext_close(ut);
        return n;
    }
    // Boundaries of the segments that hold a word (ICU's rule status is not "none": spaces
    // and punctuation are left out as ours leaves them).
    bool check(const std::string &text, boundaries *out)
    {
        UErrorCode status = U_ZERO_ERROR;
        UText *ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
        breaker_->setText(ut, status);
        bool ok = U_SUCCESS(status);
        int32_t last = breaker_->first();
        for (int32_t b; ok && (b = breaker_->next()) != icu::BreakIterator::DONE; last = b) {
            // Here b is an exclusive end, so a value equal to the text size is valid, unlike in
            // the inclusive check above.
            if (b <= last || static_cast<size_t>(b) > text.size())
                ok = false;
            else if (breaker_->getRuleStatus() != UBRK_WORD_NONE) {
                // The rule status belongs to the boundary next() just returned, and so describes
                // the segment from last to b.
                out->insert(last);
                out->insert(b);
            }
        }
        utext_close(ut);
        return ok;
    }

private:
    std::unique_ptr<icu::BreakIterator> breaker_;
};

// MB/s over every paragraph, repeated until a second has passed.
template <class Engine> double megabytes_per_second(Engine &engine, const cjk_bench::text_set &texts, size_t *tokens)
{
    size_t rounds = 0;
    *tokens = 0;
    const auto start = clock_type::now();
    // At least one round runs, so the divisions by rounds below never meet zero. The clock is read
    // between whole rounds, which keeps the byte count exact: 2 MB read 3 times in 1.2 s gives 5
    // MB/s.
    do {
        for (const std::string &paragraph : texts.utf8)
            *tokens += engine.run(paragraph);
        rounds++;
    } while (seconds_since(start) < 1.0);
    const double elapsed = seconds_since(start);
    *tokens /= rounds;
    return static_cast<double>(texts.utf8_bytes) * static_cast<double>(rounds) / elapsed / 1e6;
}

}  // namespace

int main()
{
    // Setup failures and missing data return 1 just as a failed check does, so the exit code alone
    // does not tell them apart.
    if (register_qvcjk_kinds() != 1)
        return 1;
    const cjk_bench::text_set fortunes = cjk_bench::read_chinese_fortunes();
    // Without paragraphs the checks would find nothing bad and report ok, so an empty set ends the
    // run here.
    if (fortunes.utf8.empty()) {
        fprintf(stderr, "cjk_tokenizer_bench: the Chinese fortunes are missing (fortunes-zh)\n");
        return 1;
    }
    const std::vector<cjk_bench::jieba_word> jieba = cjk_bench::read_jieba_words();
    if (jieba.empty()) {
        fprintf(stderr, "cjk_tokenizer_bench: jieba's word list %s is missing (python3-jieba)\n", cjk_bench::kJiebaDict);
        return 1;
    }
    std::vector<chinese_utf8_support::entry> entries;
    entries.reserve(jieba.size());
    for (const cjk_bench::jieba_word &w : jieba)
        entries.emplace_back(w.word, w.pos);
    // Taken after the word list is read and copied, so that work stays out of the printed build
    // time.
    const auto built = clock_type::now();
    u_tokenizer_o *segmenter = chinese_utf8_support::segmenter_of(entries);
    // A null segmenter also yields a null tkzo, so one test catches either failure.
    chinese_tkzo *tkzo = segmenter != nullptr ? init_chinese_tkzo() : nullptr;
    if (tkzo == nullptr)
        return 1;
    // The segmenter is used again directly further down, so it must stay alive after being handed
    // over here.
    set_u_tokenizer_o_chinese_tkzo(tkzo, segmenter);
    set_input_encoding_chinese_tkzo(tkzo, 85);
    wrapper_engine ours(init_tokenizer_o_chinese_with(tkzo));
    icu_engine icu;
    if (!ours.ready())
        return 1;
    if (!icu.ready()) {
        fprintf(stderr, "cjk_tokenizer_bench: ICU's Chinese word break cannot be made (libicu data)\n");
        return 1;
    }
    printf("UTF-8 Chinese dictionary of %zu words built in %.1f s\n", jieba.size(), seconds_since(built));

    size_t ours_tokens = 0, icu_tokens = 0;
    const double ours_mbs = megabytes_per_second(ours, fortunes, &ours_tokens);
    const double icu_mbs = megabytes_per_second(icu, fortunes, &icu_tokens);
    printf("%-44s %8.2f MB/s  %8zu tokens  (%zu paragraphs, %.2f MB)\n", "tokenizer kind 544590807 (UTF-8 dictionary)",
           ours_mbs, ours_tokens, fortunes.utf8.size(), static_cast<double>(fortunes.utf8_bytes) / 1e6);
    printf("%-44s %8.2f MB/s  %8zu segments\n", "ICU word break (UTF-8 UText)", icu_mbs, icu_tokens);
    printf("ratio ours / ICU: %.2f\n", icu_mbs > 0 ? ours_mbs / icu_mbs : 0.0);
    // The wrapped segmenter alone over the same text in UCS-2: what the wrapper's conversion
    // and byte mapping cost.
    {
        utoken *u = get_token_u_tokenizer_o(segmenter);
        size_t rounds = 0, tokens = 0;
        const auto start = clock_type::now();
        do {
            for (const std::u16string &units : fortunes.pieces) {
                const auto *text = reinterpret_cast<const uint16_t *>(units.c_str());
                for (utoken *t = first_token_u_tokenizer_o(segmenter, u, text); t != nullptr;
                     t = next_token_u_tokenizer_o(segmenter, u, text))
                    tokens++;
            }
            rounds++;
        } while (seconds_since(start) < 1.0);
        // The rate uses the UTF-8 size although the input is UCS-2, so it compares directly with
        // the lines above. A common Chinese character counts as 3 bytes here, not 2.
        const double mbs = static_cast<double>(fortunes.utf8_bytes) * static_cast<double>(rounds) /
                           seconds_since(start) / 1e6;
        printf("%-44s %8.2f MB/s  %8zu tokens  (UTF-8 MB of the same text)\n", "the wrapped segmenter alone (UCS-2 in)",
               mbs, tokens / rounds);
        rm_token_u_tokenizer_o(segmenter, u, 0);
    }

    size_t bad_ours = 0, bad_icu = 0, shared = 0, ours_total = 0, icu_total = 0;
    for (const std::string &paragraph : fortunes.utf8) {
        // Offsets restart at 0 in each paragraph, so the sets must be fresh each time.
        boundaries a, b;
        bad_ours += ours.check(paragraph, &a) ? 0 : 1;
        bad_icu += icu.check(paragraph, &b) ? 0 : 1;
        ours_total += a.size();
        icu_total += b.size();
        // count() on a set is 0 or 1, so this sums the boundaries found by both. With {0, 6, 9}
        // against ICU's {0, 3, 6, 9} it adds 3: 100% of ours, 75% of ICU's.
        for (int32_t x : a)
            shared += b.count(x);
    }
    printf("checks: tokens in order inside their text with their own bytes: ours %s (%zu bad paragraphs), ICU %s (%zu)\n",
           bad_ours == 0 ? "ok" : "FAILED", bad_ours, bad_icu == 0 ? "ok" : "FAILED", bad_icu);
    printf("boundary agreement with ICU: %.1f%% of ours are ICU's, %.1f%% of ICU's are ours\n",
           ours_total != 0 ? 100.0 * static_cast<double>(shared) / static_cast<double>(ours_total) : 0.0,
           icu_total != 0 ? 100.0 * static_cast<double>(shared) / static_cast<double>(icu_total) : 0.0);
    // Speed and boundary agreement are informative and do not affect the exit code.
    return bad_ours == 0 && bad_icu == 0 ? 0 : 1;
}
