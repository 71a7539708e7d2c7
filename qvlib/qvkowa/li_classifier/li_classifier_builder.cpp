// The classifier builder: concepts, the four phrase sets, the two regex sets and the
// entries with their exports, filled line by line from rule and field-classifier files.
#include "qvkowa/li_classifier/li_classifier_builder.h"

#include <cstring>

#include "qvcjk/u_htagger/u_htagger.h"
#include "qvcjk/u_htagger/u_htagger_result.h"
#include "qvcjk/u_htagger/u_htagger_tag.h"
#include "qvkowa/li/eli.h"
#include "qvkowa/li_build/li_builder.h"
#include "qvkowa/li_classifier/li_classifier.h"
#include "qvstd/qv_encoding.h"
#include "qvltk/sentence_tkzo.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "zade/dt_engine.h"
#include "qvstd/qv_defs.h"
#include "qvtag/htagger/htagger.h"
#include "qvtkzo/accent_char.h"
#include "qvtkzo/case.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/case_mapping.h"
#include "zade/alph_o.h"

// The pool is made at once, while u_result and u_engine wait until
// get_tokens_str_li_classifier_builder first needs them for a u_tagger.
li_classifier_builder_engine *init_li_classifier_builder_engine()
{
    auto *e = new li_classifier_builder_engine{};
    e->pool = init_dt_engine();
    return e;
}

// A call whose owner differs from the stored one does nothing. With a count of 2 or more one use
// is given back; below that the engine and its parts are released.
void rm_li_classifier_builder_engine(li_classifier_builder_engine *e, int32_t owner)
{
    if (e == nullptr || e->owner != owner)
        return;
    if (e->count >= 2) {
        e->count--;
        return;
    }
    rm_dt_engine(e->pool, 0);
    rm_u_htagger_result(e->u_result, 0);
    rm_u_htagger_engine(e->u_engine, 0);
    delete e;
}

void clear_li_classifier_builder_engine(li_classifier_builder_engine *) {}

// The builder starts with the default flags and its own scratch engine, which
// rm_li_classifier_builder releases along with it.
li_classifier_builder *init_li_classifier_builder()
{
    auto *b = new li_classifier_builder{};
    b->cis_suffix = "_I";
    b->scratch = init_li_classifier_builder_engine();
    init_lqv_binary_flags_li_classifier_builder(b);
    return b;
}

void rm_li_classifier_builder(li_classifier_builder *b, int32_t owner)
{
    if (b == nullptr || b->owner != owner)
        return;
    if (b->count >= 2) {
        b->count--;
        return;
    }
    // Each resource has its own use count, so a classifier that took a use of the tokenizer or
    // tagger in the build keeps it after this.
    rm_tokenizer_o(b->tokenizer, 0);
    rm_htagger(b->tagger, 0);
    rm_u_htagger(b->u_tagger, 0);
    rm_sentence_tkzo(b->sentence_tokenizer, 0);
    rm_sentence_tkzo(b->paragraph_tokenizer, 0);
    if (b->labels != nullptr)
        rm_alph_o(b->labels, 0);
    rm_case_semantic(b->semantic, 0);
    rm_case_mapping(b->mapping, 0);
    rm_li_classifier_builder_engine(b->scratch, 0);
    delete b;
}

// Empties what was read from the rule files and what a build derived from it. The tokenizers,
// taggers, flags, the suffix and the labels marked case-insensitive stay in place for the next
// filling.
void clear_li_classifier_builder(li_classifier_builder *b)
{
    if (b == nullptr)
        return;
    b->concept_names.clear();
    b->concept_ids.clear();
    b->priorities_by_name.clear();
    b->priorities_by_label.clear();
    for (li_classifier_pattern_set *s : {&b->plain, &b->exports, &b->cis_plain, &b->cis_exports, &b->regex, &b->cis_regex})
        *s = {};
    b->entry_concepts.clear();
    b->entry_export_counts.clear();
    b->entry_export_starts.clear();
    b->entry_kind_starts.clear();
    b->entry_regex_infos.clear();
    b->export_list.clear();
    b->token_text.clear();
    b->kinds.clear();
    // Must go together with concept_sets, since it maps member lists to positions there; a
    // leftover entry would give out the number of a set that is gone.
    b->concept_set_ids.clear();
    b->concept_sets.clear();
    b->entry_sets.clear();
    b->regex_info.clear();
    b->regex_info_starts.clear();
    b->mode = 0;
}

// The use is taken before the pointer is stored, and rm_li_classifier_builder gives it back. Null
// is accepted and leaves the builder without a tokenizer.
int set_tkzo_li_classifier_builder(li_classifier_builder *b, tokenizer_o *t)
{
    if (t != nullptr)
        t->count++;
    b->tokenizer = t;
    return 1;
}
int set_sentence_stkzo_li_classifier_builder(li_classifier_builder *b, sentence_tkzo *t)
{
    if (t != nullptr)
        t->count++;
    b->sentence_tokenizer = t;
    return 1;
}
int set_tagger_li_classifier_builder(li_classifier_builder *b, htagger *t)
{
    if (t != nullptr)
        t->count++;
    b->tagger = t;
    return 1;
}
// This type keeps its uses in use_count, unlike the other resources, which use count.
int set_uhtagger_li_classifier_builder(li_classifier_builder *b, u_htagger *t)
{
    if (t != nullptr)
        t->use_count++;
    b->u_tagger = t;
    return 1;
}
int set_case_semantic_li_classifier_builder(li_classifier_builder *b, case_semantic *s)
{
    if (s != nullptr)
        s->count++;
    b->semantic = s;
    return 1;
}
int set_case_mapping_li_classifier_builder(li_classifier_builder *b, case_mapping *m)
{
    if (m != nullptr)
        m->count++;
    b->mapping = m;
    return 1;
}
// Builds the tokenizer from a configuration string with "," as the separator. Setting it does not
// make a classifier carry it: flag_paragraph starts at 0 and is set separately.
int set_para_stkzo_li_classifier_builder(li_classifier_builder *b, const char *config)
{
    b->paragraph_tokenizer = config != nullptr ? build_from_config_str_sentence_tkzo(config, ",") : nullptr;
    // The builder holds a use like any other holder, so a classifier built from it keeps
    // the tokenizer once the builder goes.
    if (b->paragraph_tokenizer != nullptr)
        b->paragraph_tokenizer->count++;
    return 1;
}
void set_para_flag_li_classifier_builder(li_classifier_builder *b, int32_t flag) { b->flag_paragraph = flag; }
void set_labels_li_classifier_builder(li_classifier_builder *b, alph_o *labels)
{
    if (labels != nullptr)
        add_count_alph_o(labels);
    b->labels = labels;
}

// The flags decide which resources a build attaches to the classifier. Tagger and paragraph
// tokenizer are off at first: tokenising with a u_tagger turns the first on,
// set_para_flag_li_classifier_builder the second.
void init_lqv_binary_flags_li_classifier_builder(li_classifier_builder *b)
{
    b->flag_tokenizer = b->flag_sentence = b->flag_case_semantic = b->flag_case_mapping = 1;
    b->flag_tagger = b->flag_paragraph = 0;
}
void reset_lqv_binary_flags_li_classifier_builder(li_classifier_builder *b)
{
    b->flag_tokenizer = b->flag_sentence = b->flag_case_semantic = b->flag_case_mapping = 0;
    b->flag_tagger = b->flag_paragraph = 0;
}
// Turns off the flag of each resource that a classifier included in the rules already carries, so
// that the new classifier does not carry it again. Flags are cleared here and never set, so
// calling it after entries are read also undoes a flag_tagger set by tokenising.
void set_lqv_binary_flags_li_classifier_builder(li_classifier_builder *b, const li_builder *rules)
{
    if (b == nullptr)
        return;
    for (uint32_t i = 0; i < get_nb_included_eli_li_builder(rules); i++) {
        const eli *set = get_included_eli_li_builder(rules, i);
        for (uint32_t k = 0; k < get_nb_classifiers_eli(set); k++) {
            const li_classifier *c = get_classifier_eli(set, k);
            if (c == nullptr)
                continue;
            if (c->tokenizer != nullptr)
                b->flag_tokenizer = 0;
            // One flag covers both kinds of tagger, so finding either in an included classifier
            // turns it off.
            if (c->tagger != nullptr || c->u_tagger != nullptr)
                b->flag_tagger = 0;
            if (c->sentence_tokenizer != nullptr)
                b->flag_sentence = 0;
            if (c->paragraph_tokenizer != nullptr)
                b->flag_paragraph = 0;
            if (c->case_semantic != nullptr)
                b->flag_case_semantic = 0;
            if (c->case_mapping != nullptr)
                b->flag_case_mapping = 0;
        }
    }
}

namespace {

// A missing alphabet, an empty name and a failed lookup give the same marker, so callers have one
// value to test. The QV_NONE of the alphabet is translated for this reason.
uint32_t label_of(const li_classifier_builder *b, const char *name)
{
    if (b->labels == nullptr || b->labels->slots.inAddString == nullptr || name == nullptr || name[0] == 0)
        return LI_CLASSIFIER_BUILDER_NONE;
    const uint32_t l = b->labels->slots.inAddString(b->labels, name);
    return l == QV_NONE ? LI_CLASSIFIER_BUILDER_NONE : l;
}

// The concept_id of a name, registered when new.
uint32_t concept_of(li_classifier_builder *b, const char *name)
{
    // The lookup has to come first, because add_concept_li_classifier_builder gives a new id
    // without checking whether the name is known.
    const uint32_t id = get_concept_id_from_name_li_classifier_builder(b, name);
    return id != LI_CLASSIFIER_BUILDER_NONE ? id : add_concept_li_classifier_builder(b, name);
}

// The id must be a valid position in concept_names, as returned by concept_of.
bool is_cis_id(const li_classifier_builder *b, uint32_t id)
{
    return is_cis_concept_match_li_classifier_builder(b, b->concept_names[id].c_str()) != 0;
}

bool blank(const char *s)
{
    for (; *s != 0; s++)
        if (*s != ' ' && *s != '\t' && *s != '\n' && *s != '\r')
            return false;
    return true;
}

// The tokens of text, after lower-casing when asked.
std::vector<std::string> tokens_of(li_classifier_builder *b, const std::string &text, bool lower)
{
    std::vector<std::string> out;
    std::string t = text;
    // Lower-casing comes before tokenising, so the tokenizer or tagger sees the lowered text and
    // the token borders are those of that text.
    if (lower) {
        d_string *ds = init_d_string(static_cast<uint32_t>(text.size()) + 1);
        tolower_match_string_li_classifier_builder(ds, text.c_str(), b);
        t = get_buff_d_string(ds);
        free_d_string(ds);
    }
    d_strings *v = init_d_strings(16);
    const uint32_t n = get_tokens_str_li_classifier_builder(v, t.c_str(), b);
    for (uint32_t k = 0; k < n; k++)
        out.emplace_back(get_at_d_strings(nullptr, v, k));
    rm_d_strings(v, 0);
    return out;
}

// The five tables grow together, so the entry number is an index into each of them. The entry
// starts without exports and without kinds; read_exports fills those in if there is a block.
uint32_t new_entry(li_classifier_builder *b, uint32_t concept_id)
{
    const auto e = static_cast<uint32_t>(b->entry_concepts.size());
    b->entry_concepts.push_back(static_cast<int32_t>(concept_id));
    b->entry_export_counts.push_back(0);
    b->entry_export_starts.push_back(0);
    b->entry_kind_starts.push_back(static_cast<int32_t>(LI_CLASSIFIER_BUILDER_NONE));
    b->entry_regex_infos.emplace_back();
    return e;
}

// Reads an export block from just after its '[' (prefix included for CLASSIFIER entries)
// up to and past ']' plus the one character after it; the rest of the text. Every scan
// stops at the end of the text: an unclosed block simply ends there.
const char *read_exports(li_classifier_builder *b, uint32_t entry, const char *p, bool with_kinds)
{
    // Items without a concept prefix are exported under the concept of the entry itself.
    const uint32_t own = static_cast<uint32_t>(b->entry_concepts[entry]);
    const auto list_start = static_cast<int32_t>(b->export_list.size());
    const auto kind_start = static_cast<int32_t>(b->kinds.size());
    int32_t items = 0;
    // The kind holds until another prefix changes it: in "coref=a;b;export=c]" the items get 1, 1
    // and 0.
    char kind = '0';
    bool closed = false;
    while (*p != 0 && !closed) {
        if (with_kinds) {
            if (strncmp(p, "export=", 7) == 0) {
                kind = '0';
                p += 7;
            } else if (strncmp(p, "coref=", 6) == 0) {
                kind = '1';
                p += 6;
            }
        }
        // A ':' found before the other separators ends a concept name. In "A:x,y;z]" the first
        // item goes to A with the alternatives x and y, and z goes to the entry's own concept.
        const char *stop = p + strcspn(p, "];,:");
        uint32_t target = own;
        if (*stop == ':') {
            target = concept_of(b, std::string(p, stop).c_str());
            p = stop + 1;
        }
        // Whether tokens are lowered depends on the concept the item is exported to, which can
        // differ from the entry's own.
        const bool lower = is_cis_id(b, target);
        b->export_list.push_back(target);
        b->export_list.push_back(static_cast<uint32_t>(b->token_text.size()));
        // The number of alternatives is known after they are read, so its place is kept as an
        // index. A pointer would not survive the list growing.
        const size_t count_at = b->export_list.size();
        b->export_list.push_back(0);
        uint32_t alternatives = 0;
        for (;;) {
            const char *end = p + strcspn(p, ",;]");
            uint32_t n = 0;
            // Tokens are stored one after another, each closed by a NUL, and the list records how
            // many belong to the alternative. With x split into two tokens and y into one, "x,y"
            // adds the counts 2 and 1.
            for (const std::string &t : tokens_of(b, std::string(p, end), lower)) {
                b->token_text += t;
                b->token_text.push_back('\0');
                n++;
            }
            b->export_list.push_back(n);
            alternatives++;
            p = end;
            // ',' goes on with another alternative of the same item, ';' ends the item, and ']'
            // ends the item and the block.
            if (*p == ',') {
                p++;
                continue;
            }
            if (*p == ']')
                closed = true;
            if (*p != 0)
                p++;
            break;
        }
        b->export_list[count_at] = alternatives;
        if (with_kinds)
            b->kinds.push_back(kind);
        items++;
    }
    // A marker closes the entry's records. Each item takes concept, text offset, number of
    // alternatives and then one token count per alternative, so items differ in length and are
    // read in sequence.
    b->export_list.push_back(LI_CLASSIFIER_BUILDER_NONE);
    b->entry_export_counts[entry] = items;
    b->entry_export_starts[entry] = list_start;
    if (with_kinds)
        b->entry_kind_starts[entry] = kind_start;
    // The character after ']' may be the end of the text, which must not be stepped over.
    if (closed && *p != 0)
        p++;   // the character after ']'
    return p;
}

}  // namespace

// A null name is looked up as the empty name, the same way add_concept_li_classifier_builder
// registers it.
uint32_t get_concept_id_from_name_li_classifier_builder(const li_classifier_builder *b, const char *name)
{
    const auto it = b->concept_ids.find(name != nullptr ? name : "");
    return it == b->concept_ids.end() ? LI_CLASSIFIER_BUILDER_NONE : it->second;
}

uint32_t add_concept_li_classifier_builder(li_classifier_builder *b, const char *name)
{
    const std::string n = name != nullptr ? name : "";
    const auto id = static_cast<uint32_t>(b->concept_names.size());
    b->concept_names.push_back(n);
    // If the name is already there, emplace keeps the first id, although the name list has grown
    // by one.
    b->concept_ids.emplace(n, id);
    if (!n.empty())
        add_concept_label_li_classfier_builder(b, label_of(b, n.c_str()));
    return id;
}

// Lists each label once, in the order of first appearance; the position table is what detects
// repeats. The marker for no label is accepted and ignored.
int add_concept_label_li_classfier_builder(li_classifier_builder *b, uint32_t label)
{
    if (label == LI_CLASSIFIER_BUILDER_NONE || b->concept_label_positions.count(label) != 0)
        return 1;
    b->concept_label_positions.emplace(label, static_cast<uint32_t>(b->concept_labels.size()));
    b->concept_labels.push_back(label);
    return 1;
}

// Must come before the entries of the concept are added, because they choose their pattern set and
// lower-case their text when they are read.
int set_cis_match_concept_li_classifier_builder(li_classifier_builder *b, const char *name)
{
    const uint32_t l = label_of(b, name);
    if (l != LI_CLASSIFIER_BUILDER_NONE)
        b->cis_labels.emplace(l, 1);
    return 1;
}

int is_cis_concept_match_li_classifier_builder(const li_classifier_builder *b, const char *name)
{
    // With no concept marked, this answers without asking the alphabet. The marker for no label is
    // never stored in cis_labels, so a name without a label counts as case-sensitive.
    if (name == nullptr || name[0] == 0 || b->cis_labels.empty())
        return 0;
    return b->cis_labels.count(label_of(b, name)) != 0 ? 1 : 0;
}

int set_priority_val_li_classifier_builder(li_classifier_builder *b, const char *name, int32_t priority)
{
    b->priorities_by_name[name != nullptr ? name : ""] = priority;
    return 1;
}

// 0 stands for no priority, so a priority set to 0 cannot be told from one never set.
int32_t get_priority_val_li_classifier_builder(const li_classifier_builder *b, const char *name)
{
    const auto it = b->priorities_by_name.find(name != nullptr ? name : "");
    return it == b->priorities_by_name.end() ? 0 : it->second;
}

// Appends the non-blank tokens to the list and returns how many were added. A u_tagger takes
// precedence and cuts the text with the builder's tokenizer set on its result; otherwise the
// tokenizer is used alone.
uint32_t get_tokens_str_li_classifier_builder(d_strings *tokens, const char *text, li_classifier_builder *b)
{
    uint32_t n = 0;
    if (b->u_tagger != nullptr && text != nullptr && b->scratch != nullptr) {
        li_classifier_builder_engine *e = b->scratch;
        if (e->u_result == nullptr)
            e->u_result = init_u_htagger_result(b->u_tagger);
        if (e->u_engine == nullptr)
            e->u_engine = init_u_htagger_engine();
        if (e->u_result == nullptr || e->u_engine == nullptr)
            return 0;
        // The result is kept between calls, so the tokenizer is set again each time in case it was
        // replaced meanwhile.
        set_tkzo_u_htagger_result(e->u_result, b->tokenizer);
        // Patterns cut by the tagger can match only if text is cut the same way, so the build is
        // told to attach it to the classifier.
        b->flag_tagger = 1;
        const uint32_t words = tag_string_u_htagger(e->u_result, text, QV_ENCODING_UTF8, b->u_tagger, e->u_engine, nullptr);
        for (uint32_t k = 0; k < words; k++)
            if (const char *w = get_word_u_htagger_result(e->u_result, k); w != nullptr && !blank(w)) {
                d_strings_add_str(tokens, w);
                n++;
            }
        return n;
    }
    tokenizer_o *tk = b->tokenizer;
    if (tk == nullptr || tk->slots.getToken == nullptr || text == nullptr)
        return 0;
    token *t = tk->slots.getToken(tk);
    if (t == nullptr)
        return 0;
    // Blank tokens separate words; they never take part in a pattern.
    for (token *at = first_token_tokenizer_o(tk, t, text); at != nullptr; at = next_token_tokenizer_o(tk, t, text)) {
        const char *s = get_buff_d_string(at->text);
        if (blank(s))
            continue;
        d_strings_add_str(tokens, s);
        n++;
    }
    if (tk->slots.rmToken != nullptr)
        tk->slots.rmToken(tk, t, 0);
    return n;
}

// Uses the case mapping if there is one, then the table of the case semantic, and otherwise lowers
// A to Z and leaves other bytes alone, so UTF-8 sequences stay intact.
void tolower_match_string_li_classifier_builder(d_string *out, const char *text, const li_classifier_builder *b)
{
    if (b->mapping != nullptr) {
        tolower_all_utf8_char_case_mapping(out, text, b->mapping);
        return;
    }
    if (b->semantic != nullptr && b->semantic->table != nullptr) {
        tolower_all_brute_acc_char(out, text, b->semantic->table);
        return;
    }
    strcpy_d_string(out, text);
    for (char *p = get_buff_d_string(out); *p != 0; p++)
        if (*p >= 'A' && *p <= 'Z')
            *p = static_cast<char>(*p - 'A' + 'a');
}

// Splits "CLASSIFIER:name:text" or "REGEX:name:text" and returns 1 on success. "REGEX:City:a:b"
// gives kind 2, name "City" and text "a:b", since the name ends at the first ':' after the prefix.
int parse_conf_file_line_li_classifier(int32_t *kind, d_string *name, d_string *text, const char *line)
{
    *kind = 0;
    if (line == nullptr)
        return 0;
    const char *p = nullptr;
    if (strncmp(line, "CLASSIFIER:", 11) == 0) {
        *kind = 1;
        p = line + 11;
    } else if (strncmp(line, "REGEX:", 6) == 0) {
        *kind = 2;
        p = line + 6;
    } else {
        return 0;
    }
    const char *colon = strchr(p, ':');
    // An empty text is refused, and name and text are then left untouched, though the kind has
    // already been set.
    if (colon == nullptr || colon[1] == 0)
        return 0;
    strncpy_d_string(name, p, static_cast<uint64_t>(colon - p));
    strcpy_d_string(text, colon + 1);
    return 1;
}

int add_classifier_entry_li_classifier_builder(li_classifier_builder *b, const char *name, char *text)
{
    // The concept is registered before the text is looked at, so a name with an empty text still
    // gets an id.
    const uint32_t concept_id = concept_of(b, name);
    if (text == nullptr || text[0] == 0)
        return 0;
    const bool lower = is_cis_id(b, concept_id);
    const char *p = text;
    uint32_t entry = LI_CLASSIFIER_BUILDER_NONE;
    if (strncmp(p, "[export=", 8) == 0 || strncmp(p, "[coref=", 7) == 0) {
        entry = new_entry(b, concept_id);
        // Passes the text after '[' with the prefix still in place, because read_exports takes the
        // kind of the first item from it.
        p = read_exports(b, entry, p + 1, true);
    }
    // The match text ends at the first ','; "\c" in it stands for a comma.
    std::string match;
    const char *q = p;
    for (; *q != 0 && *q != ','; q++) {
        if (q[0] == '\\' && q[1] == 'c') {
            match.push_back(',');
            q++;
        } else {
            match.push_back(*q);
        }
    }
    const std::string info_part = *q == ',' ? std::string(q + 1) : std::string();
    // A pattern with an export block reports its entry, a plain one its concept. The pattern set
    // chosen below must follow the same choice, since the build reads the values of the two as
    // different numbers.
    const uint32_t number = entry != LI_CLASSIFIER_BUILDER_NONE ? entry : concept_id;
    const std::string info = std::to_string(number) + ":" + info_part;
    const std::vector<std::string> tokens = tokens_of(b, match, lower);
    // A text that yields no tokens adds no pattern, though an entry made for its export block
    // remains.
    if (!tokens.empty()) {
        // Tokens are enclosed in '/', so the tokens "new" and "york" give "/new/york/". The
        // borders are part of the pattern, which keeps "/new/" from being a prefix of "/news/".
        std::string pattern = "/";
        for (const std::string &t : tokens)
            pattern += t + "/";
        li_classifier_pattern_set &set = entry != LI_CLASSIFIER_BUILDER_NONE ? (lower ? b->cis_exports : b->exports)
                                                                             : (lower ? b->cis_plain : b->plain);
        set.patterns.push_back(pattern);
        set.infos.push_back(info);
        set.values.push_back(static_cast<int32_t>(number));
    }
    // The caller's copy is cut as the entry is read.
    text[p - text] = 0;
    return 1;
}

int add_regex_entry_li_classifier_builder(li_classifier_builder *b, const char *name, char *text)
{
    const uint32_t concept_id = concept_of(b, name);
    if (text == nullptr)
        return 1;
    const uint32_t entry = new_entry(b, concept_id);
    std::string info = std::to_string(entry) + ":";
    // The info is taken off before the exports are read, so the text already ends at the marker.
    // For entry 4, "ab+,INFO,x" gives the info "4:x" and the regex "ab+".
    char *marker = strstr(text, ",INFO,");
    if (marker != nullptr) {
        info += marker + 6;
        *marker = 0;
    }
    const char *p = text;
    // The whole prefix is skipped here, unlike for phrase entries, because without kinds
    // read_exports does not look for it and would take it as part of the first item.
    if (strncmp(p, "[export=", 8) == 0)
        p = read_exports(b, entry, p + 8, false);
    li_classifier_pattern_set &set = is_cis_id(b, concept_id) ? b->cis_regex : b->regex;
    // The regex is stored as written, neither tokenised nor lowered; for a case-insensitive
    // concept the set it goes into selects the insensitive regex compiler.
    set.patterns.emplace_back(p);
    set.infos.push_back(info);
    set.values.push_back(static_cast<int32_t>(entry));
    // Kept by entry number as well, because the build collects the texts from the members of an
    // entry set, which are entry numbers.
    b->entry_regex_infos[entry] = info;
    return 1;
}
