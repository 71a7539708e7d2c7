// topic_matcher: building the topic and keyword matcher from its phrase list, the offsets
// form, matching and ranking, the result rows, life cycle and the file record. Phrase lists
// are sorted in process (byte order), never through an outside program.
#include "qvcl/topic_matcher.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "qvcl/classifier.h"
#include "qvcl/clmatcher.h"
#include "qvcl/work_dir.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/accent_char.h"
#include "qvtkzo/case.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"
#include "zade/static_hash_string_io.h"

namespace {

// Starting room only: kInfosRoom goes to init_d_string for both info buffers of an engine,
// kBlockRoom for the data block that build_from_file_aclmatcher fills.
constexpr uint32_t kInfosRoom = 10000;
constexpr uint32_t kBlockRoom = 1000000;

// Both parts come from a split at the first comma, so data may hold further commas: "big cat,12,x"
// gives phrase "big cat" and data "12,x".
struct Entry {
    std::string phrase;
    std::string data;
};

// Lines of a source: phrase before the first comma, data after it; empty lines skipped,
// trailing CR and LF removed. With case semantics the phrase is lowered and lines without
// a comma dropped silently; without, they are reported.
bool read_entries(const char *path, const case_semantic *cs, std::vector<Entry> &entries)
{
    // Only a file that cannot be opened or a failed allocation makes this return false. A line
    // without a comma is passed over and reading goes on, with or without a report.
    FILE *in = fopen(path, "r");
    if (in == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s", path);
        return false;
    }
    d_string *line = init_d_string(1024), *lowered = init_d_string(256);
    bool ok = line != nullptr && lowered != nullptr;
    while (ok && d_string_fgets(line, in)) {
        const std::string text = get_buff_d_string(line);
        if (text.empty())
            continue;
        const size_t comma = text.find(',');
        if (comma == std::string::npos) {
            if (cs == nullptr)
                QV_RAISE(QV_ERR_ERROR, "Incorrect syntax on line %s", text.c_str());
            continue;
        }
        Entry e{text.substr(0, comma), text.substr(comma + 1)};
        // Only the phrase is lowered; data keeps its case. Case semantics without a table leave
        // the phrase as it stands, yet still silence the report on lines without a comma.
        if (cs != nullptr && cs->table != nullptr) {
            tolower_all_brute_acc_char(lowered, e.phrase.c_str(), cs->table);
            e.phrase = get_buff_d_string(lowered);
        }
        entries.push_back(std::move(e));
    }
    free_d_string(line);
    free_d_string(lowered);
    fclose(in);
    return ok;
}

// Each word is copied out before the next call, because the same token t is handed back to the
// tokenizer for every step.
std::vector<std::string> tokens_of(const std::string &phrase, tokenizer_o *tk, token *t)
{
    std::vector<std::string> words;
    for (token *k = first_token_tokenizer_o(tk, t, phrase.c_str()); k != nullptr;
         k = next_token_tokenizer_o(tk, t, phrase.c_str()))
        words.emplace_back(f_token_word(k));
    return words;
}

// Without a comma, find gives npos and the whole line is returned. The result is a view, so it
// must not outlive the line.
std::string_view before_comma(std::string_view line)
{
    return line.substr(0, line.find(','));
}

// The classifier's source lines, one per canonical phrase: phrases of several words with
// their data; single words with their references to longer phrases and their data.
bool classifier_lines(const std::vector<Entry> &entries, tokenizer_o *tk, const static_hash_string *stop_list,
                      std::vector<std::string> &lines)
{
    token *t = getToken_tokenizer_o(tk);
    if (t == nullptr)
        return false;
    // Collects "word,rest" strings, where rest is either the word's own data or "fn=" plus the
    // canonical form of a longer phrase. Sorting later brings the strings of one word together.
    std::vector<std::string> simple;
    for (const Entry &e : entries) {
        const std::vector<std::string> words = tokens_of(e.phrase, tk, t);
        std::string canonical;
        uint32_t n = 0;
        for (const std::string &w : words)
            if (w.find('/') == std::string::npos) {
                // Words that themselves contain '/' are left out, since '/' separates the words of
                // a canonical phrase and words_in counts it. A phrase left with no words yields no
                // line at all.
                canonical += (n++ > 0 ? "/" : "") + w;
            }
        if (n >= 2) {
            // For "new york,12" this writes "new/york,new/york&|12", and the loop below adds
            // "new,fn=new/york" and "york,fn=new/york". Those references let a single word in a
            // text point to the phrase.
            lines.push_back(canonical + "," + canonical + "&|" + e.data);
            for (const std::string &w : words)
                if (is_good_partial_word(w.c_str(), stop_list))
                    simple.push_back(w + ",fn=" + canonical);
        } else if (n == 1) {
            simple.push_back(words[0] + "," + e.data);
        }
    }
    // The token goes back to the tokenizer once all phrases are cut; nothing below tokenizes any
    // more.
    rmToken_tokenizer_o(tk, t, t->owner);

    // Strings that start with the same "word," are neighbours after the sort, which the grouping
    // loop relies on. Removing duplicates keeps a word that occurs twice in one phrase from
    // referring to it twice.
    std::sort(simple.begin(), simple.end());
    simple.erase(std::unique(simple.begin(), simple.end()), simple.end());
    for (size_t i = 0; i < simple.size();) {
        if (simple[i].find(',') == std::string::npos) {
            i++;
            continue;
        }
        const std::string word(before_comma(simple[i]));
        std::string references, data;
        bool has_data = false;
        // The inner loop moves i past the whole group, so the outer loop has no step of its own.
        for (; i < simple.size() && simple[i].find(',') != std::string::npos && before_comma(simple[i]) == word; i++) {
            const std::string rest = simple[i].substr(word.size() + 1);
            if (rest.rfind("fn=", 0) == 0) {
                references += (references.empty() ? "" : "||") + rest;
            } else {
                // When a word has several data strings, the last in byte order wins: "cat,1" and
                // "cat,2" leave "2". Phrases of several words go the other way and keep the first
                // line.
                data = rest;
                has_data = true;
            }
        }
        // References come first and the word's own entry last, as in "york,fn=new/york||york&|5".
        // afind_aclmatcher splits this at "||" and tells the two kinds apart by the "fn=" prefix.
        if (!references.empty() && has_data)
            lines.push_back(word + "," + references + "||" + word + "&|" + data);
        else if (!references.empty())
            lines.push_back(word + "," + references);
        else
            lines.push_back(word + "," + word + "&|" + data);
    }

    // One line per phrase, the first in byte order.
    std::sort(lines.begin(), lines.end());
    // Comparing with the last kept line is enough, because lines with the same "phrase," prefix
    // are adjacent after the sort.
    std::vector<std::string> kept;
    for (const std::string &line : lines)
        if (kept.empty() || before_comma(kept.back()) != before_comma(line))
            kept.push_back(line);
    lines.swap(kept);
    return true;
}

// The data of an info string: after its first "&|", or "".
std::string data_of_info(const char *info)
{
    // Works for single words with references too: "fn=new/york||york&|5" gives "5". An info made
    // only of references has no mark and gives "".
    const char *mark = strstr(info, "&|");
    return mark != nullptr ? mark + 2 : "";
}

// The string a reference "offset_length" names in the data block; "" for a reference without
// '_' after its digits or one outside the block.
std::string resolve_reference(const char *reference, const aclmatcher *m)
{
    // Only the offset is used; the length after '_' is not read. For "12_8" the string starts at
    // byte 12 and runs to its terminating zero.
    const char *p = reference;
    uint64_t offset = 0;
    while (*p >= '0' && *p <= '9')
        offset = offset * 10 + static_cast<uint64_t>(*p++ - '0');
    // Also rejects a reference without leading digits, and any reference into an empty block, as
    // offset 0 is then already out of range.
    if (*p != '_' || p == reference || offset >= m->data_length)
        return "";
    const char *start = m->data + offset;
    // strnlen stops at the end of the block, so a last string without a terminating zero is not
    // read past it.
    return std::string(start, strnlen(start, m->data_length - offset));
}

// What one call of afind_aclmatcher gathers about a phrase. Its index in the vector is the number
// stored for it in engine->phrases.
struct Phrase {
    std::string text;
    // Set once the phrase itself was matched; from then on further single word matches are no
    // longer counted.
    int full = 0;
    uint32_t word_count = 0;
    // Counts matches, not distinct words, so a word repeated in the text can push it above
    // word_count. It stays 0 for a phrase first seen as a full match.
    uint32_t matched = 0;
    std::string pieces;
    // One byte per piece, so its size equals matched: 0 for a piece found through the classifier,
    // 1 for a stop word of the phrase that the text also holds.
    std::string word_flags;
    // Needed because a filled word_flags starts with a zero byte and, read as a C string, looks
    // the same as an empty one.
    bool has_flags = false;
};

// Counts slashes plus one: "bank/of/england" gives 3. An empty phrase counts as 1.
uint32_t words_in(std::string_view phrase)
{
    return static_cast<uint32_t>(std::count(phrase.begin(), phrase.end(), '/')) + 1;
}

}  // namespace

// ---------------------------------------------------------------- building

int is_good_partial_word(const char *word, const static_hash_string *stop_list)
{
    // The test covers ASCII letters and digits whatever the locale, so a word that starts with a
    // byte of 0x80 or more, or an empty word, is refused. A null stop list refuses no further
    // words.
    const unsigned char c = static_cast<unsigned char>(word[0]);
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return alnum && (stop_list == nullptr || get_info_static_hash_string(word, stop_list) == QV_NONE);
}

// Moves each info into block with its terminating zero and writes a reference in its place. Infos
// "ab" and "xyz" become "0_2" and "3_3", and *length ends at 7. When either file cannot be opened,
// *length is left unset.
int transforms_into_offsets(d_string *block, uint32_t *length, const char *output_path, const char *input_path)
{
    FILE *in = fopen(input_path, "r");
    if (in == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", input_path);
        return 0;
    }
    FILE *out = fopen(output_path, "w");
    if (out == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", output_path);
        fclose(in);
        return 0;
    }
    clear_d_string(block);
    d_string *line = init_d_string(1024);
    uint32_t offset = 0;
    bool ok = line != nullptr;
    while (ok && d_string_fgets(line, in)) {
        const char *text = get_buff_d_string(line);
        const char *comma = strchr(text, ',');
        // Lines without a comma carry no info and do not reach the output.
        if (comma == nullptr)
            continue;
        const auto info_length = static_cast<uint32_t>(strlen(comma + 1));
        // The extra byte copies the terminating zero, which resolve_reference needs to find where
        // the string ends.
        ok = fprintf(out, "%.*s,%u_%u\n", static_cast<int>(comma - text), text, offset, info_length) > 0 &&
             memcpy_pos_d_string(block, offset, comma + 1, uint64_t{info_length} + 1);
        offset += info_length + 1;
    }
    if (ok)
        set_last_char_pos_d_string(block, offset);
    free_d_string(line);
    fclose(in);
    // fclose comes first in the expression so that the file is closed even after an earlier
    // failure; its result also reveals buffered writes that did not get through.
    ok = fclose(out) == 0 && ok;
    *length = offset;
    return ok;
}

// Turns n zero-terminated references into as many zero-terminated strings, in the same order.
// infos is cleared first, so it must not be the same buffer as raw_infos.
void offsets_to_infos_aclmatch(d_string *infos, const d_string *raw_infos, uint32_t n, const aclmatcher *m)
{
    clear_d_string(infos);
    const char *reference = get_buff_d_string(raw_infos);
    const char *end = reference + last_c_d_string(raw_infos);
    for (uint32_t i = 0; i < n && reference < end; i++) {
        const std::string text = resolve_reference(reference, m);
        // A reference that resolves to nothing still adds its zero byte. Otherwise later strings
        // would slip out of step with the match bounds, which go by index.
        memcat_d_string(infos, text.c_str(), text.size() + 1);
        reference += strlen(reference) + 1;
    }
}

aclmatcher *build_from_file_aclmatcher(const char *source, tokenizer_o *tokenizer, const char *stop_list_path,
                                       const char *case_semantics_path, int offsets)
{
    if (source == nullptr || tokenizer == nullptr || stop_list_path == nullptr)
        return nullptr;
    // The hash table serves only to build the static stop list and is released right after the
    // conversion.
    hash_string *stop_words = build_membership_from_file_hash_string(stop_list_path);
    static_hash_string *stop_list = stop_words != nullptr ? hash_string_to_static_hash_string(stop_words) : nullptr;
    free_hash_string(stop_words);
    case_semantic *cs = case_semantics_path != nullptr ? load_case_semantic(case_semantics_path) : nullptr;
    std::vector<Entry> entries;
    std::vector<std::string> lines;
    // Case semantics that were asked for but could not be loaded stop the build, rather than give
    // a matcher that compares differently.
    bool ok = stop_list != nullptr && (case_semantics_path == nullptr || cs != nullptr) &&
              read_entries(source, cs, entries) && classifier_lines(entries, tokenizer, stop_list, lines);

    // The classifier reads its source from a file: one in a private directory of our own.
    private_work_dir work;
    d_string *block = init_d_string(kBlockRoom);
    uint32_t block_length = 0;
    FILE *phrases = ok && block != nullptr && work.make() ? work.create("phrases.txt", "w") : nullptr;
    if (ok && phrases == nullptr)
        QV_RAISE(QV_ERR_ERROR, "Unable to create the temporary file %s", work.path("phrases.txt").c_str());
    ok = ok && phrases != nullptr;
    for (size_t i = 0; ok && i < lines.size(); i++)
        ok = fprintf(phrases, "%s\n", lines[i].c_str()) > 0;
    // Closing flushes the lines to disk before they are read back by name, and a failed flush
    // counts as a failed build.
    if (phrases != nullptr)
        ok = fclose(phrases) == 0 && ok;
    std::string classifier_source = work.path("phrases.txt");
    if (ok && offsets) {
        // Made exclusively first; the conversion then writes into our own file.
        FILE *references = work.create("references.txt", "w");
        // transforms_into_offsets opens the path itself, so the handle that made the file is
        // closed first.
        ok = references != nullptr && fclose(references) == 0 &&
             transforms_into_offsets(block, &block_length, work.path("references.txt").c_str(),
                                     work.path("phrases.txt").c_str());
        classifier_source = work.path("references.txt");
    }
    // '/' and ',' match what classifier_lines wrote: slashes between the words of a phrase, a
    // comma before its info.
    classifier *cl = ok ? build_classifier_with_exact_strings(classifier_source.c_str(), '/', ',', 1) : nullptr;

    // The matcher takes over the classifier, case semantics and stop list; they go only
    // when it could not be made.
    aclmatcher *m = cl != nullptr ? init_aclmatcher() : nullptr;
    if (m != nullptr) {
        m->matcher = build_clmatcher(tokenizer, cl, cs);
        if (offsets && m->matcher != nullptr) {
            m->offsets = 1;
            m->data_length = block_length;
            // At least one byte is asked for, so a null pointer means a failed allocation and not
            // an empty block. The copy is needed because block is freed below.
            m->data = static_cast<char *>(qv_alloc(block_length > 0 ? block_length : 1));
            if (m->data != nullptr)
                memcpy(m->data, get_buff_d_string(block), block_length);
        }
        if (m->matcher == nullptr || (offsets && m->data == nullptr)) {
            // Reached when the matcher was built but the data copy failed. Classifier and case
            // semantics are detached so that rm_aclmatcher does not release them a first time. The
            // stop list is not attached yet, so it too is left to the release below.
            if (m->matcher != nullptr) {
                m->matcher->cl = nullptr;            // released below with the others
                m->matcher->case_semantics = nullptr;
                if (cs != nullptr)
                    cs->count--;
            }
            rm_aclmatcher(m, 0);
            m = nullptr;
        } else {
            // Counts this aclmatcher as a holder of the inner matcher, as read_aclmatcher does
            // after loading one.
            m->matcher->count++;
            m->stop_list = stop_list;
        }
    }
    free_d_string(block);
    if (m == nullptr) {
        if (cl != nullptr)
            rm_classifier(cl, 0);
        rm_case_semantic(cs, 0);
        rm_static_hash_string(stop_list, 0);
    }
    return m;
}

// ---------------------------------------------------------------- matching

int32_t compute_relevancy_aclm(int full, uint32_t word_count, uint32_t matched, const char *, const char *,
                               const char *, const char *, const char *, void *)
{
    // A full match scores 20 for one word, 40 for two and 100 from three on. Partial matches score
    // 15 each up to 60 for four, then 100. Three partial matches (45) thus rank above a full
    // phrase of two words (40).
    if (full)
        return word_count < 3 ? static_cast<int32_t>(20 * word_count) : 100;
    return matched <= 4 ? static_cast<int32_t>(15 * matched) : 100;
}

// Returns the number of rows written to result. The engine's tables and buffers are overwritten by
// each call, so one engine must not serve two calls at the same time.
uint32_t afind_aclmatcher(aclm_result *result, const char *text, const aclmatcher *m, aclmatcher_engine *engine,
                          uint32_t max_rows, aclm_relevancy_function relevancy, void *user)
{
    clear_aclm_result(result);
    if (m == nullptr || m->matcher == nullptr || engine == nullptr || text == nullptr)
        return 0;
    const clmatcher *cm = m->matcher;
    // Matching runs on this copy. Character bounds refer to it, and the pieces cut out below are
    // therefore in lowered form.
    std::string lowered(text);
    if (cm->case_semantics != nullptr && cm->case_semantics->table != nullptr)
        tolower_all_brute_str_acc_char(lowered.data(), lowered.c_str(), cm->case_semantics->table);

    // Left over entries would give phrase numbers that do not exist in this call's vector and stop
    // words from an earlier text.
    clear_hash_string(engine->phrases);
    clear_hash_string(engine->text_stop_words);
    if (token *t = getToken_tokenizer_o(cm->tokenizer)) {
        uint32_t number = 0;
        // Notes each stop word of the text once. classifier_lines gives stop words no references,
        // so they cannot be matched as parts of a phrase and are credited from this table instead.
        for (token *k = first_token_tokenizer_o(cm->tokenizer, t, lowered.c_str()); k != nullptr;
             k = next_token_tokenizer_o(cm->tokenizer, t, lowered.c_str()))
            if (get_info_static_hash_string(f_token_word(k), m->stop_list) != QV_NONE &&
                get_info_hash_string(f_token_word(k), engine->text_stop_words) == QV_NONE)
                add_elt_hash_string(engine->text_stop_words, f_token_word(k), number++);
        rmToken_tokenizer_o(cm->tokenizer, t, t->owner);
    }

    // In the offsets form the classifier's infos are references. They land in raw_infos and are
    // resolved into infos, so the code below reads the same kind of string in both forms.
    const uint32_t n = match_string_clmatcher(engine->word_bounds, engine->char_bounds,
                                              m->offsets ? engine->raw_infos : engine->infos, lowered.c_str(), 0, cm);
    if (m->offsets)
        offsets_to_infos_aclmatch(engine->infos, engine->raw_infos, n, m);

    std::vector<Phrase> phrases;
    // Gives a phrase its index in phrases and adds it when it is new. Adding may move the vector's
    // elements, so a reference to a Phrase must not be kept across a call.
    const auto number_of = [&](std::string_view name, bool &fresh) {
        const std::string key(name);
        uint32_t number = get_info_hash_string(key.c_str(), engine->phrases);
        fresh = number == QV_NONE;
        if (fresh) {
            number = static_cast<uint32_t>(phrases.size());
            add_elt_hash_string(engine->phrases, key.c_str(), number);
            phrases.push_back(Phrase{key, 0, words_in(name), 0, "", "", false});
        }
        return number;
    };
    const char *info = get_buff_d_string(engine->infos);
    const char *infos_end = info + last_c_d_string(engine->infos);
    const auto length = static_cast<int32_t>(lowered.size());
    // The step to the next info sits in the loop header so that the continue below also moves on,
    // keeping info i paired with bounds 2i and 2i+1.
    for (uint32_t i = 0; i < n && info < infos_end; i++, info += strlen(info) + 1) {
        // The end bound is inclusive: 4 and 7 cut out four characters. Bounds outside the text
        // give an empty piece instead of an exception from substr.
        const int32_t a = get_at_dl_tab(engine->char_bounds, 2 * i), e = get_at_dl_tab(engine->char_bounds, 2 * i + 1);
        const std::string match_text =
            a >= 0 && a <= e && e < length ? lowered.substr(static_cast<size_t>(a), static_cast<size_t>(e - a + 1)) : "";
        if (info[0] == 0)
            continue;
        std::string_view rest(info);
        // Takes one item per round: "fn=new/york||york&|5" gives "fn=new/york", a partial match of
        // the longer phrase, then "york&|5", a full match of the word itself.
        for (;;) {
            const size_t bar = rest.find("||");
            const std::string_view item = rest.substr(0, bar);
            rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 2);
            bool fresh = false;
            if (item.substr(0, 3) == "fn=") {
                const std::string_view name = item.substr(3);
                Phrase &p = phrases[number_of(name, fresh)];
                // The phrase's stop words are credited once, at its first partial match. If a text
                // has "england", "of" and "bank" apart, phrase "bank/of/england" gets pieces
                // "england,of" here; "bank" then raises matched to 3, for a default score of 45.
                if (fresh) {
                    p.matched = 1;
                    p.pieces = match_text;
                    p.word_flags.assign(1, '\0');
                    p.has_flags = true;
                    // min turns a missing slash into the end of the name, so the last word is
                    // handled too and start then passes the end, which stops the loop.
                    for (size_t start = 0; start <= name.size();) {
                        const size_t slash = std::min(name.find('/', start), name.size());
                        const std::string word(name.substr(start, slash - start));
                        if (get_info_hash_string(word.c_str(), engine->text_stop_words) != QV_NONE) {
                            p.pieces += "," + word;
                            p.word_flags += '\1';
                            p.matched++;
                        }
                        start = slash + 1;
                    }
                } else if (!p.full) {
                    p.pieces += "," + match_text;
                    p.word_flags += '\0';
                    p.matched++;
                }
            } else {
                // The name before "&|" is the canonical phrase. Pieces gathered earlier stay, but
                // compute_relevancy_aclm looks at full first.
                phrases[number_of(item.substr(0, item.find("&|")), fresh)].full = 1;
            }
            if (bar == std::string_view::npos)
                break;
        }
    }

    struct Ranked {
        int32_t relevancy;
        uint32_t number;
        std::string data;
        bool known;
    };
    std::vector<Ranked> ranked;
    d_string *found = init_d_string(100);
    for (uint32_t i = 0; found != nullptr && i < phrases.size(); i++) {
        const Phrase &p = phrases[i];
        // The phrase is looked up again because a partial match only brought its name, not its
        // data. In the offsets form the answer is a reference and has to be resolved before the
        // data is cut out.
        const bool known = lookup_string_entry_classifier(found, p.text.c_str(), '/', cm->cl, engine->cl_engine) != 0;
        std::string data;
        if (known)
            data = m->offsets ? data_of_info(resolve_reference(get_buff_d_string(found), m).c_str())
                              : data_of_info(get_buff_d_string(found));
        // A caller's function must take the length of the flags from matched, not from strlen,
        // since they contain zero bytes. The strings are temporaries here, so it must copy what it
        // wants to keep.
        const int32_t r =
            relevancy != nullptr
                ? relevancy(p.full, p.word_count, p.matched, p.has_flags ? p.word_flags.c_str() : nullptr,
                            p.text.c_str(), lowered.c_str(), p.pieces.c_str(), data.c_str(), user)
                : compute_relevancy_aclm(p.full, p.word_count, p.matched, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr);
        ranked.push_back({r, i, data, known});
    }
    free_d_string(found);
    // A stable sort keeps phrases of equal relevancy in the order in which they were first found.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Ranked &x, const Ranked &y) { return x.relevancy > y.relevancy; });
    for (const Ranked &row : ranked) {
        if (result->nb_rows >= max_rows)
            break;
        const std::string &phrase = phrases[row.number].text;
        // Such a row is still returned, with empty data; the report covers only rows that fit into
        // max_rows.
        if (!row.known)
            QV_RAISE(QV_ERR_ERROR, "Unknown information for %s.", phrase.c_str());
        const uint32_t k = result->nb_rows;
        set_at_dl_tab(result->relevancies, k, row.relevancy);
        // Strings are packed one after another with their zeros, and the offset table says where
        // each begins: "cat" and "dog" start at 0 and 4, leaving full_length at 8.
        set_at_dl_tab(result->full_offsets, k, static_cast<int32_t>(result->full_length));
        memcpy_pos_d_string(result->full_strings, result->full_length, phrase.c_str(), phrase.size() + 1);
        result->full_length += static_cast<uint32_t>(phrase.size() + 1);
        set_at_dl_tab(result->data_offsets, k, static_cast<int32_t>(result->data_length));
        memcpy_pos_d_string(result->data, result->data_length, row.data.c_str(), row.data.size() + 1);
        result->data_length += static_cast<uint32_t>(row.data.size() + 1);
        result->nb_rows++;
    }
    return result->nb_rows;
}

// ---------------------------------------------------------------- life cycle

aclmatcher *init_aclmatcher()
{
    // Zeroed memory matters: rm_aclmatcher may meet a half-built matcher and reads its owner,
    // count and pointers.
    return static_cast<aclmatcher *>(qv_alloc0(sizeof(aclmatcher)));
}

void rm_aclmatcher(aclmatcher *m, int32_t owner)
{
    // A call with another owner does nothing. With a count of 2 or more one holder is taken off;
    // at 0 or 1 the matcher and its parts are released.
    if (m == nullptr || owner != m->owner)
        return;
    if (m->count >= 2) {
        m->count--;
        return;
    }
    rm_clmatcher(m->matcher, owner);
    rm_static_hash_string(m->stop_list, owner);
    qv_free(m->data);
    qv_free(m);
}

aclmatcher_engine *init_aclmatcher_engine()
{
    auto *engine = static_cast<aclmatcher_engine *>(qv_alloc0(sizeof(aclmatcher_engine)));
    if (engine == nullptr)
        return nullptr;
    engine->phrases = init_hash_string(ACLMATCHER_PHRASE_BUCKETS, 0);
    engine->text_stop_words = init_hash_string(ACLMATCHER_STOP_BUCKETS, 0);
    engine->word_bounds = init_dl_tab(100);
    engine->char_bounds = init_dl_tab(100);
    engine->infos = init_d_string(kInfosRoom);
    engine->raw_infos = init_d_string(kInfosRoom);
    engine->cl_engine = init_classifier_engine();
    // All parts are checked together at the end. The zeroed struct lets one removal call deal with
    // whichever of them were made.
    if (engine->phrases == nullptr || engine->text_stop_words == nullptr || engine->word_bounds == nullptr ||
        engine->char_bounds == nullptr || engine->infos == nullptr || engine->raw_infos == nullptr ||
        engine->cl_engine == nullptr) {
        rm_aclmatcher_engine(engine, engine->owner);
        return nullptr;
    }
    engine->cl_engine->count++;
    return engine;
}

void rm_aclmatcher_engine(aclmatcher_engine *engine, int32_t owner)
{
    if (engine == nullptr || owner != engine->owner)
        return;
    if (engine->count >= 2) {
        engine->count--;
        return;
    }
    free_hash_string(engine->phrases);
    free_hash_string(engine->text_stop_words);
    free_dl_tab(engine->word_bounds);
    free_dl_tab(engine->char_bounds);
    free_d_string(engine->infos);
    free_d_string(engine->raw_infos);
    if (engine->cl_engine != nullptr) {
        // The count is cleared so that the removal is not held back by the hold taken in
        // init_aclmatcher_engine.
        engine->cl_engine->count = 0;
        rm_classifier_engine(engine->cl_engine, engine->cl_engine->owner);
    }
    qv_free(engine);
}

aclm_result *init_aclm_result(uint32_t n)
{
    auto *result = static_cast<aclm_result *>(qv_alloc0(sizeof(aclm_result)));
    if (result == nullptr)
        return nullptr;
    // n sizes the starting room, 100 bytes of phrase and 1000 of data per row; 0 is treated as 1.
    const uint32_t rows = n > 0 ? n : 1;
    result->relevancies = init_dl_tab(rows);
    result->full_offsets = init_dl_tab(rows);
    result->full_strings = init_d_string(100ULL * rows);
    result->data_offsets = init_dl_tab(rows);
    result->data = init_d_string(1000ULL * rows);
    if (result->relevancies == nullptr || result->full_offsets == nullptr || result->full_strings == nullptr ||
        result->data_offsets == nullptr || result->data == nullptr) {
        rm_aclm_result(result, result->owner);
        return nullptr;
    }
    return result;
}

void clear_aclm_result(aclm_result *result)
{
    if (result == nullptr)
        return;
    // Only the counters go back to zero. Old bytes stay in the buffers but cannot be reached,
    // because the getters check the index against nb_rows.
    result->nb_rows = 0;
    result->full_length = 0;
    result->data_length = 0;
}

void rm_aclm_result(aclm_result *result, int32_t owner)
{
    if (result == nullptr || owner != result->owner)
        return;
    if (result->count >= 2) {
        result->count--;
        return;
    }
    free_dl_tab(result->relevancies);
    free_dl_tab(result->full_offsets);
    free_d_string(result->full_strings);
    free_dl_tab(result->data_offsets);
    free_d_string(result->data);
    qv_free(result);
}

uint32_t get_nb_elt_aclm_result(const aclm_result *result)
{
    return result != nullptr ? result->nb_rows : 0;
}

int32_t get_relevancy_aclm_result(uint32_t index, const aclm_result *result)
{
    if (result == nullptr || index >= result->nb_rows)
        return static_cast<int32_t>(QV_NONE);
    return get_at_dl_tab(result->relevancies, index);
}

int get_fullstring_aclm_result(d_string *out, uint32_t index, const aclm_result *result)
{
    // An index out of range returns 0 and leaves out untouched.
    if (result == nullptr || index >= result->nb_rows)
        return 0;
    // The copy ends at the row's own terminating zero, so the strings packed behind it are not
    // included.
    return strcpy_d_string(out, get_buff_d_string(result->full_strings) + get_at_dl_tab(result->full_offsets, index));
}

int get_data_aclm_result(d_string *out, uint32_t index, const aclm_result *result)
{
    if (result == nullptr || index >= result->nb_rows)
        return 0;
    return strcpy_d_string(out, get_buff_d_string(result->data) + get_at_dl_tab(result->data_offsets, index));
}

// ---------------------------------------------------------------- files

int write_aclmatcher(FILE *file, const aclmatcher *m)
{
    // A matcher without its classifier part or stop list is refused before any byte is written.
    if (m == nullptr || m->matcher == nullptr || m->stop_list == nullptr)
        return 0;
    // The order is type, version, matcher, stop list, offsets flag, data length, then the data in
    // the offsets form. read_aclmatcher takes the fields in this same order, and the first failed
    // write ends the chain.
    const bool ok = qv_write_int32_t(file, ACLMATCHER_TYPE) && qv_write_int32_t(file, ACLMATCHER_VERSION) &&
                    write_clmatcher(file, m->matcher) && write_static_hash_string(file, m->stop_list) &&
                    qv_write_int32_t(file, m->offsets) &&
                    qv_write_int32_t(file, static_cast<int32_t>(m->offsets ? m->data_length : 0));
    return ok && (!m->offsets || fwrite(m->data, 1, m->data_length, file) == m->data_length);
}

aclmatcher *read_aclmatcher(FILE *file)
{
    int32_t type = 0, version = 0;
    if (!qv_try_read_int32_t(file, &type) || type != ACLMATCHER_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "%s", "Unknown type");
        return nullptr;
    }
    if (!qv_try_read_int32_t(file, &version) || (version != 1 && version != ACLMATCHER_VERSION)) {
        QV_RAISE(QV_ERR_ERROR, "%s", "Unknown version");
        return nullptr;
    }
    aclmatcher *m = init_aclmatcher();
    if (m == nullptr)
        return nullptr;
    // Parts are stored in m as soon as they are read, so the single failure exit below releases
    // whatever has been loaded.
    bool ok = (m->matcher = read_clmatcher(file)) != nullptr;
    if (ok)
        m->matcher->count++;
    ok = ok && (m->stop_list = read_static_hash_string(file)) != nullptr;
    if (ok)
        m->stop_list->count++;
    // A version 1 record ends after the stop list; its matcher keeps the zeroed offsets flag and
    // holds its infos directly.
    if (ok && version == ACLMATCHER_VERSION) {
        int32_t flag = 0, length = 0;
        // The length is read even with flag 0, since write_aclmatcher writes it in both forms.
        if (!qv_try_read_int32_t(file, &flag) || !qv_try_read_int32_t(file, &length) || (flag != 0 && flag != 1) ||
            length < 0) {
            QV_RAISE(QV_ERR_ERROR, "%s", "Corrupt topic matcher: bad offsets form");
            ok = false;
        } else if (flag == 1) {
            const auto n = static_cast<uint32_t>(length);
            // The length comes from the file, so it is held against the bytes that remain before
            // memory of that size is asked for.
            ok = qv_check_remaining_bytes(file, n, "topic matcher data") &&
                 (m->data = static_cast<char *>(qv_alloc(n > 0 ? n : 1))) != nullptr;
            if (ok && fread(m->data, 1, n, file) != n) {
                QV_RAISE(QV_ERR_ERROR, "%s", "Corrupt topic matcher: the stream ends inside the data");
                ok = false;
            }
            m->offsets = 1;
            m->data_length = n;
        }
    }
    if (!ok) {
        // Passing the matcher's own owner makes the owner test in rm_aclmatcher succeed.
        rm_aclmatcher(m, m->owner);
        return nullptr;
    }
    return m;
}

int save_aclmatcher(const char *path, const aclmatcher *m)
{
    FILE *file = fopen(path, "wb");
    if (file == nullptr)
        return 0;
    // The type is written twice, once in the file header and once in the record, because
    // read_aclmatcher checks its own copy after load_aclmatcher has used up the header.
    const int ok = write_file_type(file, 1, ACLMATCHER_TYPE) && write_aclmatcher(file, m);
    // The file is closed whether or not writing worked, and a failed close makes the save fail. A
    // failed save leaves what was written at the path.
    return p_fclose(file) == 0 && ok;
}

aclmatcher *load_aclmatcher(const char *path)
{
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path);
        return nullptr;
    }
    // Filled from the header but not tested here; the version that decides the layout is the one
    // inside the record.
    int32_t version = 0;
    aclmatcher *m = nullptr;
    if (read_file_type(file, &version) != ACLMATCHER_TYPE)
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type in %s.", path);
    else
        m = read_aclmatcher(file);
    p_fclose(file);
    return m;
}
