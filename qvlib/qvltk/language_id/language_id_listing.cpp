// language_id_listing: diagnostic listings of a word-list identifier written to streams: the
// languages of each word of a list, per-line language counts, and the words and counts of
// a document.
#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "qvltk/language_id/language_id.h"
#include "qvltk/language_id/language_id_identify.h"
#include "qvstd/d_string.h"
#include "qvstd/html_text.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/lingp_language.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

constexpr uint32_t kListingTokens = 1000;   // tokens a document listing looks at
constexpr int32_t kUnknownLanguage = 141;   // the extra line of the word counts
constexpr uint32_t kMaxCountedSet = 5;      // a word in more languages counts only as a word

// One line of the stream without its line end; false at the end.
bool read_line(FILE *in, std::string &line)
{
    line.clear();
    int c = 0;
    bool any = false;
    while ((c = fgetc(in)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return any;
}

std::string name_of(int32_t language)
{
    d_string *s = init_d_string(32);
    std::string name;
    if (s != nullptr) {
        if (const char *text = id_to_str_lingp_language(s, static_cast<uint32_t>(language)); text != nullptr)
            name = text;
        free_d_string(s);
    }
    return name;
}

// The words of the document at path as text, lowered, first byte not a digit; at most 1000.
std::vector<std::string> document_words(const char *path, tokenizer_o *tk, const unsigned char *table,
                                        const unsigned char *lower)
{
    std::vector<std::string> words;
    FILE *file = path != nullptr && tk != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr)
        return words;
    std::string html;
    char chunk[4096];
    for (size_t got = 0; (got = fread(chunk, 1, sizeof chunk, file)) > 0;)
        html.append(chunk, got);
    fclose(file);
    html.erase(std::find(html.begin(), html.end(), '\0'), html.end());   // the converter reads a C string
    d_string *text = init_d_string(html.size() + 1);
    if (text == nullptr)
        return words;
    if (fast_html_to_text(text, html.c_str(), 0, table, 0) != nullptr) {
        held_token held(tk);
        token *t = held.get();
        for (token *got = t != nullptr ? first_token_tokenizer_o(tk, t, text->buff) : nullptr;
             got != nullptr && words.size() < kListingTokens; got = next_token_tokenizer_o(tk, t, text->buff)) {
            std::string word = got->text->buff;
            if (word.empty() || std::isdigit(static_cast<unsigned char>(word[0])))
                continue;
            if (lower != nullptr)
                for (char &c : word)
                    c = static_cast<char>(lower[static_cast<unsigned char>(c)]);
            words.push_back(word);
        }
    }
    free_d_string(text);
    return words;
}

}  // namespace

void identify_word_file_language_id(FILE *out, FILE *in, const language_id *lid)
{
    if (out == nullptr || in == nullptr || lid == nullptr)
        return;
    std::vector<int32_t> buffer(std::max<uint32_t>(lid->longest_set, 1));
    std::string line;
    while (read_line(in, line)) {
        const uint32_t n = identify_word_language_id(buffer.data(), line.c_str(), lid, nullptr);
        fprintf(out, "%s in %d languages:", line.c_str(), static_cast<int>(n));
        for (uint32_t i = 0; i < n; i++)
            fprintf(out, "%s,", name_of(buffer[i]).c_str());
        fprintf(out, "\n");
    }
}

void count_words_line_language_id(FILE *out, FILE *in, const language_id *lid)
{
    if (out == nullptr || in == nullptr || lid == nullptr)
        return;
    charset_tkize *classes = init_from_regset_charset_tkize("[A-Za-z0-9]");
    tokenizer_o *tk = classes != nullptr ? charset_tkize_to_tokenizer_o(classes) : nullptr;
    if (tk == nullptr)
        return;
    std::vector<int32_t> buffer(std::max<uint32_t>(lid->longest_set, 1));
    std::string line;
    while (read_line(in, line)) {
        std::array<uint32_t, LANGUAGE_ID_COUNTERS> counts{};
        {
            held_token held(tk);
            token *t = held.get();
            for (token *got = t != nullptr ? first_token_tokenizer_o(tk, t, line.c_str()) : nullptr; got != nullptr;
                 got = next_token_tokenizer_o(tk, t, line.c_str())) {
                const uint32_t n = identify_word_language_id(buffer.data(), got->text->buff, lid, nullptr);
                for (uint32_t i = 0; i < n; i++)
                    if (buffer[i] >= 0 && buffer[i] < static_cast<int32_t>(LANGUAGE_ID_COUNTERS))
                        counts[buffer[i]]++;
            }
        }
        std::vector<std::pair<uint32_t, int32_t>> listed;
        for (int32_t l = 0; l < static_cast<int32_t>(LANGUAGE_ID_COUNTERS); l++)
            if (counts[l] != 0)
                listed.emplace_back(counts[l], l);
        std::stable_sort(listed.begin(), listed.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        for (const auto &[count, l] : listed)
            fprintf(out, "(%s,%u)", name_of(l).c_str(), count);
        fprintf(out, "\n");
    }
    rm_tokenizer_o(tk, tk->owner);
}

void show_words_language_id(FILE *out, const char *path, const language_id *lid, tokenizer_o *tk,
                            const unsigned char *table, const unsigned char *lower)
{
    if (out == nullptr || lid == nullptr)
        return;
    std::vector<int32_t> buffer(std::max<uint32_t>(lid->longest_set, 1));
    for (const std::string &word : document_words(path, tk, table, lower)) {
        const uint32_t n = identify_word_language_id(buffer.data(), word.c_str(), lid, nullptr);
        fprintf(out, "[%s] (%u): ", word.c_str(), n);
        for (uint32_t i = 0; i < n; i++)
            fprintf(out, "%s ", name_of(buffer[i]).c_str());
        fprintf(out, "\n");
    }
}

void count_words_language_id(FILE *out, const char *path, const language_id *lid, tokenizer_o *tk,
                             const unsigned char *table, const unsigned char *lower)
{
    if (out == nullptr || lid == nullptr)
        return;
    std::vector<int32_t> buffer(std::max<uint32_t>(lid->longest_set, 1));
    std::array<uint32_t, LANGUAGE_ID_COUNTERS> counts{};
    uint32_t words = 0, unknown = 0;
    for (const std::string &word : document_words(path, tk, table, lower)) {
        words++;
        const uint32_t n = identify_word_language_id(buffer.data(), word.c_str(), lid, nullptr);
        if (n == 0)
            unknown++;
        if (n >= 1 && n <= kMaxCountedSet)
            for (uint32_t i = 0; i < n; i++)
                if (buffer[i] >= 0 && buffer[i] < static_cast<int32_t>(LANGUAGE_ID_COUNTERS))
                    counts[buffer[i]]++;
    }
    auto percent = [words](uint32_t count) { return words != 0 ? count * 100.0 / words : 0.0; };
    fprintf(out, "\n");
    fprintf(out, "   UNKNOWN %7u out of %7u words ", unknown, words);
    fprintf(out, "( %2.2f%% )\n", percent(unknown));
    auto line = [&](int32_t l) {
        const uint32_t count = l >= 0 && l < static_cast<int32_t>(LANGUAGE_ID_COUNTERS) ? counts[l] : 0;
        fprintf(out, "%10s %7u out of %7u words ", name_of(l).c_str(), count, words);
        fprintf(out, "( %2.2f%% )\n", percent(count));
    };
    for (int32_t l = 2; l <= static_cast<int32_t>(lid->nb_languages) + 2; l++)
        line(l);
    line(kUnknownLanguage);
    fprintf(out, "\n");
}
