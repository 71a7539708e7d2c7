// A concept extractor made from a word list, for the fuzz targets and benchmarks that need
// one without a test framework: one concept a line, found case-blind at word edges through
// a real pattern data (an ICLASSIFIER classifier of the tokenized texts). Header only.
#pragma once

#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "qvcl/classifier.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvltk/tokenizer_o_2.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/static_dl2_tab.h"
#include "qvstd/temp_files.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtkzo/case.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"

namespace concepts_word_list {

// Turns a word list into a working extractor. The text becomes list_entry values, and the position
// of an entry is its id from then on: in the pattern arrays, the classifier lines and the concept
// tables. build_list_concepts() first has fill_tx() make the tokenizer, pattern tables, letters
// and classifier, then fill_extractor() the names and children. Both store what they make in the
// object they fill and answer false on failure, so a single release of the extractor drops the
// partial work.
inline constexpr const char *kWordBytes = "[A-Za-z0-9]";

// name may be a "/" path such as place/CITY, whose last part serves as the short name; text is
// what gets matched. A plain line has the same string in both.
struct list_entry {
    std::string name;
    std::string text;
};

inline bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0';
}

inline std::string trimmed(const char *at, size_t length)
{
    size_t start = 0, end = length;
    // The end is cut first, so a wholly blank range stops at end = 0 and gives an empty string.
    // For "  a b " the end goes from 6 to 5 and the start from 0 to 2, which leaves "a b".
    while (end > start && is_blank(at[end - 1]))
        end--;
    while (start < end && is_blank(at[start]))
        start++;
    return std::string(at + start, end - start);
}

// "[NAME] text" names its concept; a bracket with nothing after it is a plain text.
inline list_entry entry_of_line(std::string line)
{
    const size_t close = line.find(']');
    // close > 1 asks for at least one character between the brackets, so "[] x" is a plain text.
    // In "[CITY] new york" close is 5: the name is the 4 characters from 1 on, and the text starts
    // after position 5.
    if (line[0] == '[' && close != std::string::npos && close > 1) {
        std::string text = trimmed(line.data() + close + 1, line.size() - close - 1);
        if (!text.empty())
            return {line.substr(1, close - 1), std::move(text)};
    }
    return {line, line};
}

inline std::vector<list_entry> entries_of_list(const char *text, uint64_t length)
{
    std::vector<list_entry> entries;
    uint64_t start = 0;
    while (start < length) {
        const void *newline = memchr(text + start, '\n', length - start);
        // A last line without a newline ends at length, and start then becomes length + 1, which
        // stops the loop. "ab\n\ncd" gives the ranges 0-2, 3-3 and 4-6; the empty one is skipped
        // and takes no id, so cd is entry 1.
        const uint64_t end = newline != nullptr ? static_cast<uint64_t>(static_cast<const char *>(newline) - text)
                                                : length;
        std::string line = trimmed(text + start, end - start);
        for (char &c : line)
            if (c == '\0')
                c = ' ';   // a NUL would cut the text short in every table it goes to
        if (!line.empty())
            entries.push_back(entry_of_line(std::move(line)));
        start = end + 1;
    }
    return entries;
}

inline std::string short_name_of(const std::string &full)
{
    const size_t slash = full.rfind('/');
    return slash == std::string::npos ? full : full.substr(slash + 1);
}

template <class T> inline T *array_of(const std::vector<T> &values)
{
    // Room for one element is asked for even when the list is empty, so callers can read null as a
    // failed allocation and nothing else. The bytes are copied with memcpy, so T must be trivially
    // copyable.
    auto *out = static_cast<T *>(qv_alloc(sizeof(T) * (values.empty() ? 1 : values.size())));
    if (out != nullptr && !values.empty())
        memcpy(out, values.data(), sizeof(T) * values.size());
    return out;
}

// The classifier key of a text: its words, lower case, joined by "/" as the matcher's flat
// string joins them. Empty for a text without a word.
inline bool key_of_text(std::string &key, const std::string &text, tokenizer_o *tokenizer, token *t, d_string *lowered)
{
    key.clear();
    // The one token is filled again at each step, so a word has to be lowered and added to the key
    // before the next is fetched. "New York" gives "new/york".
    for (token *cur = first_token_tokenizer_o(tokenizer, t, text.c_str()); cur != nullptr;
         cur = next_token_tokenizer_o(tokenizer, t, text.c_str())) {
        if (tolower_all_brute_std(lowered, get_buff_d_string(cur->text)) != 1)
            return false;
        if (!key.empty())
            key.push_back('/');
        key.append(get_buff_d_string(lowered), last_c_d_string(lowered));
    }
    return true;
}

// One line per distinct key, in key order, listing every concept id of that text. True
// with no classifier when no text has a word.
inline bool build_text_classifier(const std::vector<list_entry> &entries, tokenizer_o *tokenizer, classifier **made)
{
    *made = nullptr;
    std::map<std::string, std::string> ids_by_key;
    token *t = getToken_tokenizer_o(tokenizer);
    d_string *lowered = init_d_string(64);
    bool sound = t != nullptr && lowered != nullptr;
    std::string key;
    for (size_t id = 0; sound && id < entries.size(); id++) {
        sound = key_of_text(key, entries[id].text, tokenizer, t, lowered);
        if (sound && !key.empty()) {
            // Texts that differ only in case or in what stands between the words share a key. With
            // "Paris" as entry 0 and "paris" as entry 2, the list for paris becomes "0,2". An
            // entry without a word is left out but keeps its id.
            std::string &ids = ids_by_key[key];
            ids += (ids.empty() ? "" : ",") + std::to_string(id);
        }
    }
    if (t != nullptr)
        rmToken_tokenizer_o(tokenizer, t, t->owner);
    free_d_string(lowered);
    // Reached after the token and buffer are released, on success and failure alike. A list
    // without any word answers true while *made stays null, so callers must not take a null
    // classifier for a failure.
    if (!sound || ids_by_key.empty())
        return sound;
    d_string *path = init_d_string(64);
    FILE *out = nullptr;
    if (path == nullptr || qv_tempfile(path, &out, nullptr) != 0) {
        free_d_string(path);
        return false;
    }
    bool written = true;
    for (const auto &[words, ids] : ids_by_key)
        written = written && fprintf(out, "%s,%s\n", words.c_str(), ids.c_str()) > 0;
    // fclose stands first in the condition so that the stream is closed even after a failed write.
    // It also reports errors of data still buffered, and the file must be complete before the
    // classifier is built from its name.
    written = fclose(out) == 0 && written;
    classifier *cl = written ? build_classifier_with_exact_strings(get_buff_d_string(path), '/', ',', 1) : nullptr;
    remove(get_buff_d_string(path));
    free_d_string(path);
    if (cl != nullptr)
        inc_refcount_classifier(cl);
    *made = cl;
    return cl != nullptr;
}

// The pattern alphabet knows "##", "WORD" and a letter "!" + short name per pattern.
inline bool add_pattern_letters(tx_data *tx, const std::vector<list_entry> &entries)
{
    hash_string *names = init_hash_string(64, 1);
    if (names == nullptr || set_id_mapping_hash_string(names) != 1) {
        free_hash_string(names);
        return false;
    }
    alph_o *alphabet = hash_string_to_alph_o(names);
    // Until the alphabet exists the name table is released here; once it does, the table goes with
    // it, and the later failure releases only the alphabet.
    if (alphabet == nullptr) {
        free_hash_string(names);
        return false;
    }
    alphabet->type = ALPH_DICTIONARY;
    at_l44 *automaton = init_at_l44(4);
    tx->lex_syntax = automaton != nullptr ? at_l44_to_fsobject(automaton) : nullptr;
    if (tx->lex_syntax == nullptr) {
        free_at_l44(automaton);
        rm_alph_o(alphabet, 0);
        return false;
    }
    tx->lex_syntax->slots.addState(tx->lex_syntax);
    tx->lex_syntax->slots.setAlph(tx->lex_syntax, 0, alphabet);
    bool sound = inAddString_alph_o(alphabet, "##") != QV_NONE && inAddString_alph_o(alphabet, "WORD") != QV_NONE;
    std::vector<uint32_t> letters;
    for (size_t id = 0; sound && id < entries.size(); id++) {
        // letters is indexed by pattern id: place/CITY puts the number of "!CITY" at its own
        // position.
        letters.push_back(inAddString_alph_o(alphabet, ("!" + short_name_of(entries[id].name)).c_str()));
        sound = letters.back() != QV_NONE;
    }
    // Nothing is released here: the automaton object hangs on tx and the alphabet was attached to
    // it above, so both go with tx.
    if (!sound)
        return false;
    // The lock is an optional slot, and it is called only after the last letter has been added.
    if (alphabet->slots.lockO != nullptr)
        alphabet->slots.lockO(alphabet);
    tx->pattern_letters = array_of(letters);
    return tx->pattern_letters != nullptr;
}

inline bool fill_tx(tx_data *tx, const std::vector<list_entry> &entries)
{
    tx->tokenizer = regset_to_tokenizer_o(kWordBytes);
    if (tx->tokenizer == nullptr)
        return false;
    // Counts the use that tx holds.
    tx->tokenizer->count++;
    std::string names;
    std::vector<uint32_t> full, shorts;
    std::vector<int32_t> types;
    tx->pattern_ids = init_hash_string(64, 1);
    if (tx->pattern_ids == nullptr)
        return false;
    bool sound = true;
    for (uint32_t id = 0; sound && id < entries.size(); id++) {
        const std::string &name = entries[id].name;
        const std::string brief = short_name_of(name);
        full.push_back(static_cast<uint32_t>(names.size()));
        // The short name is the tail of the full one, so it needs no bytes of its own. With
        // place/CITY and then who/PERSON, the full names start at 0 and 11, the second after 10
        // characters and a NUL, and the short ones at 6 and 15.
        shorts.push_back(static_cast<uint32_t>(names.size() + name.size() - brief.size()));
        names += name;
        names.push_back('\0');
        types.push_back(TX_PATTERN_ICLASSIFIER);
        sound = add_elt_hash_string(tx->pattern_ids, brief.c_str(), id) != HASH_STRING_ADD_FAILED;
    }
    if (!sound)
        return false;
    tx->names_size = static_cast<uint32_t>(names.size());
    tx->names = array_of(std::vector<char>(names.begin(), names.end()));
    tx->full_name_offsets = array_of(full);
    tx->name_offsets = array_of(shorts);
    tx->pattern_types = array_of(types);
    tx->has_rtn = array_of(std::vector<uint8_t>(entries.size(), 0));
    tx->nb_patterns = static_cast<uint32_t>(entries.size());
    if (tx->names == nullptr || tx->full_name_offsets == nullptr || tx->name_offsets == nullptr ||
        tx->pattern_types == nullptr || tx->has_rtn == nullptr || !add_pattern_letters(tx, entries))
        return false;
    return build_text_classifier(entries, tx->tokenizer, &tx->matching_iclassifier);
}

// Names, offsets, the name-to-id table (full name, then short name, later ids win), the
// direct children of each "/" path and every level 0.
inline bool fill_extractor(concepts *c, const std::vector<list_entry> &entries)
{
    const auto n = static_cast<uint32_t>(entries.size());
    c->names = init_d_string(64);
    c->name_offsets = init_dl_tab(n);
    c->full_name_offsets = init_dl_tab(n);
    c->levels = init_hash_string(64, 0);
    hash_string *ids = init_hash_string(64, 0);
    bool sound = c->names != nullptr && c->name_offsets != nullptr && c->full_name_offsets != nullptr &&
                 c->levels != nullptr && ids != nullptr;
    std::map<std::string, std::vector<int32_t>> children;   // parent path -> child ids
    for (uint32_t id = 0; sound && id < n; id++) {
        const std::string &full = entries[id].name;
        const std::string brief = short_name_of(full);
        const auto at = static_cast<int32_t>(last_c_d_string(c->names));
        // at is the length of names before this entry is added, so the offsets must be set before
        // the append. The copy takes full.size() + 1 bytes to include the NUL that ends each name.
        sound = set_at_dl_tab(c->full_name_offsets, id, at) != nullptr &&
                set_at_dl_tab(c->name_offsets, id, at + static_cast<int32_t>(full.size() - brief.size())) != nullptr &&
                memcat_d_string(c->names, full.c_str(), full.size() + 1) == 1 &&
                add_elt_hash_string(ids, full.c_str(), id) != HASH_STRING_ADD_FAILED &&
                add_elt_hash_string(ids, brief.c_str(), id) != HASH_STRING_ADD_FAILED &&
                add_elt_hash_string(c->levels, brief.c_str(), 0) != HASH_STRING_ADD_FAILED;
        const size_t slash = full.rfind('/');
        // Only the direct parent is recorded: a/b/c is a child of a/b and not of a. The parent
        // need not be in the list; its children then simply get no row below.
        if (sound && slash != std::string::npos)
            children[full.substr(0, slash)].push_back(static_cast<int32_t>(id));
    }
    c->nb_concepts = n;
    if (sound) {
        // The children first: the release takes the name table only along with them.
        c->concept_children = init_semi_static_dl2_tab(n + 1);
        if (c->concept_children != nullptr)
            c->concept_ids = hash_string_to_static_hash_string(ids);
        sound = c->concept_ids != nullptr && c->concept_children != nullptr;
    }
    const int32_t none = static_cast<int32_t>(CONCEPTS_NO_CHILD);
    // Rows are added in id order, so the row number is the concept id, and a concept without
    // children needs a row holding just the no-child mark. For place, place/CITY and place/RIVER
    // the rows are {1, 2}, {none} and {none}. The table is frozen after the last row.
    for (uint32_t id = 0; sound && id < n; id++) {
        const auto row = children.find(entries[id].name);
        sound = row != children.end()
                    ? add_row_static_dl2_tab(c->concept_children, row->second.data(),
                                             static_cast<uint32_t>(row->second.size())) != 0
                    : add_row_static_dl2_tab(c->concept_children, &none, 1) != 0;
    }
    sound = sound && freeze_static_dl2_tab(c->concept_children) != 0;
    free_hash_string(ids);
    return sound;
}

inline concepts *build_list_concepts(const std::vector<list_entry> &entries)
{
    concepts *c = init_concepts();
    if (c == nullptr)
        return nullptr;
    c->ref_count = 1;
    c->tx = init_tx_data();
    // The tokenizer and tables of tx come first, and a failure in either step skips the rest.
    // rm_concepts() has to cope with the half-filled object, whose tx is already attached.
    if (c->tx == nullptr || !fill_tx(c->tx, entries) || !fill_extractor(c, entries)) {
        rm_concepts(c, 0);
        return nullptr;
    }
    return c;
}


// "[NAME] text" names the concept NAME, any other line is named by its text; blanks around
// a line are dropped and empty lines skipped. Concept i is pattern i. New extractor (one
// use), or null.
inline concepts *make_extractor(const char *text, uint64_t length)
{
    if (text == nullptr)
        return nullptr;
    try {
        // Strings, vectors and maps throw when memory runs out, while the library calls report it
        // by their result; the catch turns both into the same null for the caller.
        return build_list_concepts(entries_of_list(text, length));
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

}  // namespace concepts_word_list
