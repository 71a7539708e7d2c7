// The word-list extractor: parse the list, build the pattern data and the extractor tables
// over it, and the list's own record. Read records are rebuilt by the same build, so a
// written extractor and its read copy cannot differ.
#include "qvtcat/concepts/concepts_list.h"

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
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/static_d_strings.h"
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

namespace {

constexpr const char *kRecordName = "concepts record";
constexpr const char *kWordBytes = "[A-Za-z0-9]";

struct list_entry {
    std::string name;
    std::string text;
};

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0';
}

std::string trimmed(const char *at, size_t length)
{
    size_t start = 0, end = length;
    while (end > start && is_blank(at[end - 1]))
        end--;
    while (start < end && is_blank(at[start]))
        start++;
    return std::string(at + start, end - start);
}

// "[NAME] text" names its concept; a bracket with nothing after it is a plain text.
list_entry entry_of_line(std::string line)
{
    const size_t close = line.find(']');
    if (line[0] == '[' && close != std::string::npos && close > 1) {
        std::string text = trimmed(line.data() + close + 1, line.size() - close - 1);
        if (!text.empty())
            return {line.substr(1, close - 1), std::move(text)};
    }
    return {line, line};
}

std::vector<list_entry> entries_of_list(const char *text, uint64_t length)
{
    std::vector<list_entry> entries;
    uint64_t start = 0;
    while (start < length) {
        const void *newline = memchr(text + start, '\n', length - start);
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

std::string short_name_of(const std::string &full)
{
    const size_t slash = full.rfind('/');
    return slash == std::string::npos ? full : full.substr(slash + 1);
}

template <class T> T *array_of(const std::vector<T> &values)
{
    auto *out = static_cast<T *>(qv_alloc(sizeof(T) * (values.empty() ? 1 : values.size())));
    if (out != nullptr && !values.empty())
        memcpy(out, values.data(), sizeof(T) * values.size());
    return out;
}

// The classifier key of a text: its words, lower case, joined by "/" as the matcher's flat
// string joins them. Empty for a text without a word.
bool key_of_text(std::string &key, const std::string &text, tokenizer_o *tokenizer, token *t, d_string *lowered)
{
    key.clear();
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

// One line per distinct key, in key order, listing every concept id of that text.
classifier *build_text_classifier(const std::vector<list_entry> &entries, tokenizer_o *tokenizer)
{
    std::map<std::string, std::string> ids_by_key;
    token *t = getToken_tokenizer_o(tokenizer);
    d_string *lowered = init_d_string(64);
    bool sound = t != nullptr && lowered != nullptr;
    std::string key;
    for (size_t id = 0; sound && id < entries.size(); id++) {
        sound = key_of_text(key, entries[id].text, tokenizer, t, lowered);
        if (sound && !key.empty()) {
            std::string &ids = ids_by_key[key];
            ids += (ids.empty() ? "" : ",") + std::to_string(id);
        }
    }
    if (t != nullptr)
        rmToken_tokenizer_o(tokenizer, t, t->owner);
    free_d_string(lowered);
    if (!sound || ids_by_key.empty())
        return nullptr;
    d_string *path = init_d_string(64);
    FILE *out = nullptr;
    if (path == nullptr || qv_tempfile(path, &out, nullptr) != 0) {
        free_d_string(path);
        return nullptr;
    }
    bool written = true;
    for (const auto &[words, ids] : ids_by_key)
        written = written && fprintf(out, "%s,%s\n", words.c_str(), ids.c_str()) > 0;
    written = fclose(out) == 0 && written;
    classifier *cl = written ? build_classifier_with_exact_strings(get_buff_d_string(path), '/', ',', 1) : nullptr;
    remove(get_buff_d_string(path));
    free_d_string(path);
    if (cl != nullptr)
        inc_refcount_classifier(cl);
    return cl;
}

// The pattern alphabet knows "##", "WORD" and a letter "!" + short name per pattern.
bool add_pattern_letters(tx_data *tx, const std::vector<list_entry> &entries)
{
    hash_string *names = init_hash_string(64, 1);
    if (names == nullptr || set_id_mapping_hash_string(names) != 1) {
        free_hash_string(names);
        return false;
    }
    alph_o *alphabet = hash_string_to_alph_o(names);
    if (alphabet == nullptr) {
        free_hash_string(names);
        return false;
    }
    alphabet->type = ALPH_DICTIONARY;
    tx->lex_syntax = at_l44_to_fsobject(init_at_l44(4));
    if (tx->lex_syntax == nullptr) {
        rm_alph_o(alphabet, 0);
        return false;
    }
    tx->lex_syntax->slots.addState(tx->lex_syntax);
    tx->lex_syntax->slots.setAlph(tx->lex_syntax, 0, alphabet);
    inAddString_alph_o(alphabet, "##");
    inAddString_alph_o(alphabet, "WORD");
    std::vector<uint32_t> letters;
    for (const list_entry &e : entries)
        letters.push_back(inAddString_alph_o(alphabet, ("!" + short_name_of(e.name)).c_str()));
    if (alphabet->slots.lockO != nullptr)
        alphabet->slots.lockO(alphabet);
    tx->pattern_letters = array_of(letters);
    return tx->pattern_letters != nullptr;
}

bool fill_tx(tx_data *tx, const std::vector<list_entry> &entries)
{
    tx->tokenizer = regset_to_tokenizer_o(kWordBytes);
    if (tx->tokenizer == nullptr)
        return false;
    tx->tokenizer->count++;
    std::string names;
    std::vector<uint32_t> full, shorts;
    std::vector<int32_t> types;
    tx->pattern_ids = init_hash_string(64, 1);
    if (tx->pattern_ids == nullptr)
        return false;
    for (uint32_t id = 0; id < entries.size(); id++) {
        const std::string &name = entries[id].name;
        const std::string brief = short_name_of(name);
        full.push_back(static_cast<uint32_t>(names.size()));
        shorts.push_back(static_cast<uint32_t>(names.size() + name.size() - brief.size()));
        names += name;
        names.push_back('\0');
        types.push_back(TX_PATTERN_ICLASSIFIER);
        add_elt_hash_string(tx->pattern_ids, brief.c_str(), id);
    }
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
    tx->matching_iclassifier = build_text_classifier(entries, tx->tokenizer);
    return tx->matching_iclassifier != nullptr || entries.empty();
}

// Names, offsets, the name-to-id table (full name, then short name, later ids win), the
// direct children of each "/" path and every level 0. The texts go in the Query column:
// the text is what finds the concept, and the writer needs it back.
bool fill_extractor(concepts *c, const std::vector<list_entry> &entries)
{
    const auto n = static_cast<uint32_t>(entries.size());
    c->names = init_d_string(64);
    c->name_offsets = init_dl_tab(n);
    c->full_name_offsets = init_dl_tab(n);
    c->levels = init_hash_string(64, 0);
    hash_string *ids = init_hash_string(64, 0);
    d_strings *texts = init_d_strings(n + 1);
    bool sound = c->names != nullptr && c->name_offsets != nullptr && c->full_name_offsets != nullptr &&
                 c->levels != nullptr && ids != nullptr && texts != nullptr;
    std::map<std::string, std::vector<int32_t>> children;   // parent path -> child ids
    for (uint32_t id = 0; sound && id < n; id++) {
        const std::string &full = entries[id].name;
        const std::string brief = short_name_of(full);
        const auto at = static_cast<int32_t>(last_c_d_string(c->names));
        sound = set_at_dl_tab(c->full_name_offsets, id, at) != nullptr &&
                set_at_dl_tab(c->name_offsets, id, at + static_cast<int32_t>(full.size() - brief.size())) != nullptr &&
                memcat_d_string(c->names, full.c_str(), full.size() + 1) == 1 &&
                add_elt_hash_string(ids, full.c_str(), id) != QV_NONE &&
                add_elt_hash_string(ids, brief.c_str(), id) != QV_NONE &&
                add_elt_hash_string(c->levels, brief.c_str(), 0) != QV_NONE &&
                set_at_d_strings(texts, id, entries[id].text.c_str()) != 0;
        const size_t slash = full.rfind('/');
        if (sound && slash != std::string::npos)
            children[full.substr(0, slash)].push_back(static_cast<int32_t>(id));
    }
    c->nb_concepts = n;
    if (sound) {
        c->concept_ids = hash_string_to_static_hash_string(ids);
        c->concept_children = init_semi_static_dl2_tab(n + 1);
        sound = c->concept_ids != nullptr && c->concept_children != nullptr;
    }
    const int32_t none = static_cast<int32_t>(CONCEPTS_NO_CHILD);
    for (uint32_t id = 0; sound && id < n; id++) {
        const auto row = children.find(entries[id].name);
        sound = row != children.end()
                    ? add_row_static_dl2_tab(c->concept_children, row->second.data(),
                                             static_cast<uint32_t>(row->second.size())) != 0
                    : add_row_static_dl2_tab(c->concept_children, &none, 1) != 0;
    }
    sound = sound && freeze_static_dl2_tab(c->concept_children) != 0;
    if (sound && n > 0)
        sound = (c->meta_query = d_strings_to_static_d_strings(n, texts)) != nullptr;
    free_hash_string(ids);
    rm_d_strings(texts, 0);
    return sound;
}

concepts *build_list_concepts(const std::vector<list_entry> &entries)
{
    concepts *c = init_concepts();
    if (c == nullptr)
        return nullptr;
    c->ref_count = 1;
    c->tx = init_tx_data();
    if (c->tx == nullptr || !fill_tx(c->tx, entries) || !fill_extractor(c, entries)) {
        rm_concepts(c, 0);
        return nullptr;
    }
    return c;
}

bool corrupt_record()
{
    QV_RAISE(QV_ERR_ERROR, "Corrupt concepts record\n");
    return false;
}

bool read_counted_text(qv_file_source &source, std::string &out)
{
    uint32_t length = 0;
    if (!source.need(4, kRecordName) || !source.u32(&length) || !source.need(length, kRecordName))
        return false;
    out.resize(length);
    return length == 0 || source.bytes(out.data(), length);
}

// After the type code: version, count, then each name and text.
bool read_entries(qv_file_source &source, std::vector<list_entry> &entries)
{
    int32_t version = 0;
    uint32_t count = 0;
    if (!source.need(4, kRecordName) || !source.i32(&version))
        return false;
    if (version != CONCEPTS_LIST_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version (%u)\n", static_cast<uint32_t>(version));
        return false;
    }
    // Each concept takes at least its two length words.
    if (!source.need(4, kRecordName) || !source.u32(&count) || !source.need(uint64_t{count} * 8, kRecordName))
        return false;
    entries.reserve(count);
    for (uint32_t i = 0; i < count; i++) {
        list_entry e;
        if (!read_counted_text(source, e.name) || !read_counted_text(source, e.text))
            return false;
        // A name or text the list could not have given: empty, or with a NUL inside.
        if (e.name.empty() || e.text.empty() || e.name.find('\0') != std::string::npos ||
            e.text.find('\0') != std::string::npos)
            return corrupt_record();
        entries.push_back(std::move(e));
    }
    return true;
}

concepts *read_after_type(qv_file_source &source)
{
    try {
        std::vector<list_entry> entries;
        if (!read_entries(source, entries))
            return nullptr;
        return build_list_concepts(entries);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

}  // namespace

concepts *list_to_concepts(const char *text, uint64_t length)
{
    if (text == nullptr)
        return nullptr;
    try {
        return build_list_concepts(entries_of_list(text, length));
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

concepts *read_concepts(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    qv_file_source source(file);
    int32_t type = 0;
    if (!source.need(4, kRecordName) || !source.i32(&type))
        return nullptr;
    if (type != CONCEPTS_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type (%u)\n", static_cast<uint32_t>(type));
        return nullptr;
    }
    return read_after_type(source);
}

int write_concepts(FILE *file, const concepts *extractor)
{
    if (file == nullptr || extractor == nullptr)
        return 0;
    const uint32_t n = extractor->nb_concepts;
    qv_file_sink sink(file);
    sink.i32(CONCEPTS_TYPE);
    sink.i32(CONCEPTS_LIST_VERSION);
    sink.u32(n);
    d_string *name = init_d_string(64);
    if (name == nullptr)
        return 0;
    for (uint32_t id = 0; id < n && sink.ok; id++) {
        const char *text =
            extractor->meta_query != nullptr ? get_at_static_d_strings(id, extractor->meta_query) : nullptr;
        if (get_full_str_concepts(name, id, extractor) != 1 || text == nullptr) {
            free_d_string(name);
            return 0;   // not an extractor this format can hold
        }
        sink.u32(static_cast<uint32_t>(last_c_d_string(name)));
        sink.bytes(get_buff_d_string(name), last_c_d_string(name));
        sink.u32(static_cast<uint32_t>(strlen(text)));
        sink.bytes(text, strlen(text));
    }
    free_d_string(name);
    return sink.ok ? 1 : 0;
}

concepts *load_concepts(const char *path)
{
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path != nullptr ? path : "(null)");
        return nullptr;
    }
    // A stand-alone file announces itself by its header; anything else is a word list.
    unsigned char head[8];
    const size_t got = fread(head, 1, sizeof head, file);
    concepts *extractor = nullptr;
    if (got == sizeof head && static_cast<int32_t>(qv_decode_le(head, 4)) == CONCEPTS_FILE_VERSION &&
        static_cast<int32_t>(qv_decode_le(head + 4, 4)) == CONCEPTS_TYPE) {
        extractor = read_concepts(file);
    } else {
        try {
            std::string list(reinterpret_cast<const char *>(head), got);
            char chunk[4096];
            size_t n;
            while ((n = fread(chunk, 1, sizeof chunk, file)) > 0)
                list.append(chunk, n);
            if (ferror(file) == 0)
                extractor = list_to_concepts(list.data(), list.size());
        } catch (const std::bad_alloc &) {
            extractor = nullptr;
        }
    }
    fclose(file);
    return extractor;
}
