// li_term_compile: terms into letters of the trigger alphabet, and the string-argument
// compilers of the operator grammar.
#include "qvkowa/li_build/li_term_compile.h"

#include <cstring>
#include <new>

#include "qvkowa/li_build/li_builder.h"
#include "qvkowa/li_build/li_builder_engine.h"
#include "qvkowa/li_build/li_deps.h"
#include "qvkowa/li_build/li_parse_rule.h"
#include "qvkowa/li_build/li_rule.h"
#include "qvkowa/li_classifier/li_classifier_builder.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/pup_exception.h"
#include "zade/dt_engine.h"

namespace {

constexpr const char *kModule = "VXQV.qvkowa.li_build.li_rule";

// Kept as a function pointer in engine->rm_terms beside the scratch itself, so whoever holds the
// engine can destroy the scratch without knowing its type.
void rm_scratch(li_term_scratch *scratch)
{
    delete scratch;
}

// Resets what belongs to one string argument. The params, term_lists, labels and markers are left
// alone because they gather over all strings of a rule; clear_rule_li_term_scratch empties those
// too.
void clear_string(li_term_scratch *s)
{
    s->tokens.clear();
    s->open_names.clear();
    s->open_starts.clear();
    s->nb_groups = 0;
    s->group_entries.clear();
    s->terms.clear();
}

const char *concept_name(const li_parse_rule_idata *parse)
{
    return parse != nullptr && parse->concept_name != nullptr ? get_buff_d_string(parse->concept_name) : nullptr;
}

// The rule's name counts only when the parse state says the rule has one.
const char *rule_name(const li_parse_rule_idata *parse)
{
    const char *name = concept_name(parse);
    return parse != nullptr && parse->named != 0 && name != nullptr && name[0] != 0 ? name : nullptr;
}

// A null text is looked up as "", so callers may pass the result of concept_name unchecked.
uint32_t letter_of(li_builder *builder, const char *text)
{
    return get_letter_li_builder(builder, text != nullptr ? text : "");
}

// Dependencies come from string arguments of plain and UNLESS rules only: a REMOVE_ITEM
// rule removes what it names and must not be levelled above it.
int adds_dependencies(const li_parse_rule_idata *parse)
{
    return parse != nullptr && (parse->kind == static_cast<int32_t>(LI_PARSE_RULE_KIND_PLAIN) ||
                                parse->kind == static_cast<int32_t>(LI_PARSE_RULE_KIND_UNLESS))
               ? 1
               : 0;
}

// Closers known to the plain compiler: "}", "}>" and a one-character label closer such as "}_X".
// The coreference compiler instead takes any token that begins with "}".
bool is_plain_closer(const std::string &token)
{
    return token == "}" || token == "}>" || is_label_closer_li_term(token.c_str(), nullptr) != 0;
}

// Positions are zero-based and inclusive. A group opened after one term and holding two has start
// 1; at its closer three terms are stored, so its end is 2.
uint32_t end_term(uint32_t nb_terms)
{
    // An empty group at the very start keeps its end at 0 rather than wrapping round.
    return nb_terms > 0 ? nb_terms - 1 : 0;
}

// Opens the match of one string argument: 2, the field, and 4.
uint32_t open_string(li_trigger *trigger, const char *fields, li_builder *builder)
{
    // The trigger is emptied first, so it holds one string argument at a time and the caller must
    // take its contents before compiling the next one.
    clear_li_trigger(trigger);
    uint32_t field_id = get_field_id_li_term(builder, fields);
    if (field_id == LI_BUILDER_NONE)
        field_id = builder->default_fields_id;
    start_match_li_term(trigger, field_id);
    return field_id;
}

// Appends the string's term count and then its letters, the layout walk_term_lists reads back: two
// terms a and b give 2, a, b. It must run after the last term is stored, since the count comes
// first.
void close_string(li_term_scratch *s)
{
    s->term_lists.push_back(static_cast<uint32_t>(s->terms.size()));
    s->term_lists.insert(s->term_lists.end(), s->terms.begin(), s->terms.end());
}

}  // namespace

// Creates the scratch on first use and returns the same object afterwards, so its rule-wide lists
// last until clear_rule_li_term_scratch is called. A failed allocation gives null and leaves the
// engine unchanged, so a later call tries again.
li_term_scratch *get_term_scratch_li_builder_engine(li_builder_engine *engine)
{
    if (engine == nullptr)
        return nullptr;
    if (engine->terms == nullptr) {
        engine->terms = new (std::nothrow) li_term_scratch{};
        if (engine->terms != nullptr)
            engine->rm_terms = rm_scratch;
    }
    return engine->terms;
}

// Needed between rules: without it the groups, labels, markers and term lists of the previous rule
// would run into the next one's program part.
int clear_rule_li_term_scratch(li_term_scratch *scratch)
{
    if (scratch == nullptr)
        return 0;
    clear_string(scratch);
    scratch->params.clear();
    scratch->term_lists.clear();
    scratch->labels.clear();
    scratch->markers.clear();
    return 1;
}

// Splits a string argument into tokens, replacing whatever out held. It returns 0 with out empty
// when the text, builder or classifier is missing.
uint32_t get_tokens_li_term(std::vector<std::string> &out, const char *text, li_builder *builder)
{
    out.clear();
    if (text == nullptr || builder == nullptr || builder->classifier == nullptr)
        return 0;
    const li_classifier_builder *c = builder->classifier;
    if (c->tokenizer == nullptr && c->u_tagger == nullptr) {
        // Without a splitter a rule's words would silently vanish: blanks separate them.
        for (const char *p = text; *p != 0;) {
            // Braces do not split words on this path: "_c{ cat }" gives three tokens, while
            // "_c{cat}" stays one and is not recognised as a group opener.
            while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
                p++;
            const char *start = p;
            while (*p != 0 && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r')
                p++;
            if (p > start)
                out.emplace_back(start, static_cast<size_t>(p - start));
        }
        return static_cast<uint32_t>(out.size());
    }
    d_strings *tokens = init_d_strings(16);
    if (tokens == nullptr)
        return 0;
    const uint32_t n = get_tokens_str_li_classifier_builder(tokens, text, builder->classifier);
    // Null entries are skipped, which is why the result is out.size() and not n. The texts are
    // copied into out before the token list is freed.
    for (uint32_t k = 0; k < n; k++)
        if (const char *t = get_at_d_strings(nullptr, tokens, k); t != nullptr)
            out.emplace_back(t);
    rm_d_strings(tokens, 0);
    return static_cast<uint32_t>(out.size());
}

// Turns one token into its alphabet letter. A token that is not an actual word keeps its own text;
// a word is tried as a stemming entry first, then as a case-insensitive form, and otherwise keeps
// its text. A null rule_name turns off both the dependency and the case-insensitive lookup. The
// result is LI_BUILDER_NONE when an argument or the alphabet is missing, or when a work string
// cannot be had.
uint32_t get_term_letter_li_term(li_builder *builder, li_builder_engine *engine, const char *token,
                                 const char *rule_name, int add_dependency)
{
    if (builder == nullptr || token == nullptr || builder->alphabet == nullptr)
        return LI_BUILDER_NONE;
    if (is_actual_word_token_li_builder(builder, token) == 0) {
        set_tagger_needed_li_builder(builder, token);   // only ":" tags
        // A dependency needs a named rule and a token that is already a symbol of the builder, so
        // plain tags and punctuation add none.
        if (add_dependency != 0 && rule_name != nullptr && is_symbol_li_builder(builder, token) != 0)
            add_dependancy_li_builder(builder, rule_name, token, nullptr);
        return letter_of(builder, token);
    }
    const int insensitive = rule_name != nullptr ? is_cis_concept_match_li_builder(builder, rule_name) : 0;
    // Work strings are borrowed from the engine's pool when there is one and allocated otherwise.
    // The loop at the end repeats the same test, because a borrowed string must go back to the
    // pool and not be freed.
    dt_engine *pool = engine != nullptr ? engine->pool : nullptr;
    d_string *word = pool != nullptr ? get_ds_dt_engine(pool) : init_d_string(32);
    d_string *tag = pool != nullptr ? get_ds_dt_engine(pool) : init_d_string(8);
    d_string *entry = pool != nullptr ? get_ds_dt_engine(pool) : init_d_string(32);
    uint32_t letter = LI_BUILDER_NONE;
    if (word != nullptr && tag != nullptr && entry != nullptr) {
        // Stemming is tested before case, and the insensitive flag is handed on to it, so a
        // stemmed word in a case-insensitive rule never reaches the suffix branch.
        if (is_stemming_word_li_builder(word, tag, token, builder) != 0) {
            update_stemming_entry_li_builder(entry, get_buff_d_string(word), get_buff_d_string(tag), insensitive,
                                             builder, engine);
            letter = letter_of(builder, get_buff_d_string(entry));
        } else if (insensitive != 0) {
            tolower_match_string_li_builder(entry, token, builder);
            // The suffix is added to a copy, and the letter belongs to the combined text, not to
            // the token as written.
            std::string text(get_buff_d_string(entry));
            text += builder->classifier->cis_suffix;
            letter = letter_of(builder, text.c_str());
        } else {
            letter = letter_of(builder, token);
        }
    }
    for (d_string *s : {word, tag, entry}) {
        if (s == nullptr)
            continue;
        if (pool != nullptr)
            release_ds_dt_engine(pool, s);
        else
            free_d_string(s);
    }
    return letter;
}

// Returns LI_BUILDER_NONE for a null or empty field list without touching the builder; the callers
// here then fall back to default_fields_id.
uint32_t get_field_id_li_term(li_builder *builder, const char *fields)
{
    if (builder == nullptr || fields == nullptr || fields[0] == 0)
        return LI_BUILDER_NONE;
    uint32_t id = LI_BUILDER_NONE;
    add_field_names_to_li_builder(builder, fields, &id);
    return id;
}

// Reads an optional "_fields:" prefix and returns where the remaining text starts, as a pointer
// into text itself. "_title:cat" looks up "title" and returns "cat"; text without a prefix comes
// back unchanged with the default field.
const char *get_field_prefix_li_term(const char *text, li_builder *builder, uint32_t *field_id)
{
    uint32_t id = LI_BUILDER_NONE;
    const char *rest = text;
    if (text != nullptr && text[0] == '_') {
        for (const char *p = text + 1;; p++) {
            // A blank or "{" before any colon means there is no prefix. This keeps a group opener
            // such as "_c{" from being read as a field name when a colon follows later.
            if (*p == 0 || *p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '{')
                break;
            if (*p == ':') {
                const std::string fields(text + 1, static_cast<size_t>(p - text - 1));
                id = get_field_id_li_term(builder, fields.c_str());
                rest = p + 1;
                break;
            }
        }
    }
    if (id == LI_BUILDER_NONE && builder != nullptr)
        id = builder->default_fields_id;
    if (field_id != nullptr)
        *field_id = id;
    return rest;
}

// With LI_BUILDER_NONE the match is opened without a field operation, since that value must not be
// stored as a field operand. Returns 0 as soon as a push fails.
int start_match_li_term(li_trigger *trigger, uint32_t field_id)
{
    if (trigger == nullptr || push_op_li_trigger(trigger, LI_TOP_START_MATCH) == 0)
        return 0;
    if (field_id == LI_BUILDER_NONE)
        return 1;
    return push_op_li_trigger(trigger, LI_START_FIELD) != 0 && push_op_li_trigger(trigger, field_id) != 0 ? 1 : 0;
}

// Accepts tokens from "_" to a final "{" and gives the text between as the marker: "_c{" gives
// "c", "_ref[X]{" gives "ref[X]" and "_{" gives an empty marker.
int is_group_opener_li_term(const char *token, std::string *marker)
{
    if (token == nullptr || token[0] != '_')
        return 0;
    const size_t n = std::strlen(token);
    if (n < 2 || token[n - 1] != '{')
        return 0;
    if (marker != nullptr)
        marker->assign(token + 1, static_cast<size_t>(std::strchr(token, '{') - token - 1));
    return 1;
}

// Accepts "}_" followed by exactly one UTF-8 character. The lead byte gives the expected length,
// which must use up the rest of the token: "}_A" passes, "}_AB" fails because two bytes remain
// where one is expected, and a character led by 0xC3 needs two bytes. The label is written only on
// success.
int is_label_closer_li_term(const char *token, std::string *label)
{
    if (token == nullptr || token[0] != '}' || token[1] != '_' || token[2] == 0)
        return 0;
    const auto lead = static_cast<unsigned char>(token[2]);
    size_t len = 1;
    if (lead >= 0xF0)
        len = 4;
    else if (lead >= 0xE0)
        len = 3;
    else if (lead >= 0xC0)
        len = 2;
    if (std::strlen(token + 2) != len)
        return 0;
    for (size_t k = 1; k < len; k++)
        if ((static_cast<unsigned char>(token[2 + k]) & 0xC0) != 0x80)
            return 0;
    if (label != nullptr)
        label->assign(token + 2, len);
    return 1;
}

int has_coref_markers_li_term(const char *text)
{
    if (text == nullptr)
        return 0;
    if (std::strstr(text, "_c{") != nullptr || std::strstr(text, "_ref{") != nullptr ||
        std::strstr(text, "_ref[") != nullptr)
        return 1;
    // Any other text also counts when its first "_" is followed somewhere by "{" and later by "}",
    // so an ordinary named group like "_x{ a }" takes the coreference path too.
    const char *u = std::strchr(text, '_');
    const char *open = u != nullptr ? std::strchr(u + 1, '{') : nullptr;
    return open != nullptr && std::strchr(open + 1, '}') != nullptr ? 1 : 0;
}

// Compiles one string in one of two modes. When recording, the whole string is a single push and
// groups become position records; otherwise each group becomes its own push in the match. For "the
// _c{ black cat }" in a rule PET without export, recording pushes the three terms, closes with PET
// and adds 1, 3, PET, 1, 2 to params: one group, three entries, its name, first and last term. The
// other mode pushes "the", then START_PUSH, "black", "cat", END_PUSH, PET.
int match_string_to_li_trigger(li_trigger *trigger, const char *text, const char *fields, li_builder *builder,
                               li_builder_engine *engine, li_parse_rule_idata *parse)
{
    li_term_scratch local{};
    // Without an engine the lists live in a local scratch and end with the call; what remains is
    // the trigger and the counters in parse.
    li_term_scratch *s = engine != nullptr ? get_term_scratch_li_builder_engine(engine) : &local;
    if (trigger == nullptr || text == nullptr || builder == nullptr || s == nullptr || parse == nullptr)
        return 0;
    const char *name = rule_name(parse);
    const int dependencies = adds_dependencies(parse);
    // An UNLESS rule's first string is the guarded match itself and carries no positions;
    // strings the coreference compiler kept count as earlier ones too.
    const bool first = parse->nb_strings == 0 && parse->nb_coref_strings == 0;
    const bool record = builder->debug_level == 2 &&
                        (parse->kind != static_cast<int32_t>(LI_PARSE_RULE_KIND_UNLESS) || !first);
    // For an exported rule every group is marked as if it had been closed with "}>".
    const bool exported = name != nullptr && do_export_concept_li_builder(builder, name) != 0;

    open_string(trigger, fields, builder);
    clear_string(s);
    if (record)
        push_op_li_trigger(trigger, LI_TOP_START_PUSH);
    get_tokens_li_term(s->tokens, text, builder);

    bool in_group = false;
    std::string group_name, marker, label;
    for (const std::string &token : s->tokens) {
        // Groups do not nest here: an opener met inside an open group falls through and is
        // compiled as an ordinary term.
        if (!in_group && is_group_opener_li_term(token.c_str(), &marker) != 0) {
            in_group = true;
            // "_c{" captures under the rule's own name, or under "c" when the rule has none; any
            // other marker is itself the group's name.
            group_name = marker == "c" && name != nullptr ? std::string(name) : marker;
            if (record) {
                s->open_names.push_back(group_name);
                s->open_starts.push_back(static_cast<uint32_t>(s->terms.size()));
            } else {
                push_op_li_trigger(trigger, LI_TOP_START_PUSH);
            }
            continue;
        }
        if (is_plain_closer(token)) {
            const bool export_mark = token == "}>" || exported;
            if (record) {
                // The error is raised, but the loop goes on with the next token and the function
                // still returns 1.
                if (s->open_names.empty()) {
                    QV_RAISE_AT(kModule, __LINE__, "update_string_to_li_trigger",
                                "Syntactically incorrect argument close");
                    continue;
                }
                const uint32_t group_letter = letter_of(builder, s->open_names.back().c_str());
                // The leading number counts the entries after it: name, start and end make 3, and
                // the export code makes 4. walk_parameters depends on it to find the next group.
                s->group_entries.push_back(export_mark ? 4 : 3);
                s->group_entries.push_back(group_letter);
                s->group_entries.push_back(s->open_starts.back());
                s->group_entries.push_back(end_term(static_cast<uint32_t>(s->terms.size())));
                if (export_mark)
                    s->group_entries.push_back(LI_TOP_EXPORT);
                s->nb_groups++;
                s->open_names.pop_back();
                s->open_starts.pop_back();
            } else {
                // A closer with nothing open would leave an unbalanced 5: it is left out.
                if (!in_group)
                    continue;
                push_op_li_trigger(trigger, LI_TOP_END_PUSH);
                push_op_li_trigger(trigger, letter_of(builder, group_name.c_str()));
                if (export_mark)
                    push_op_li_trigger(trigger, LI_TOP_EXPORT);
            }
            if (is_label_closer_li_term(token.c_str(), &label) != 0) {
                // Label first, then group name: the program part is read as pairs in this order.
                s->labels.push_back(letter_of(builder, label.c_str()));
                s->labels.push_back(letter_of(builder, group_name.c_str()));
            }
            in_group = false;
            continue;
        }
        // The same letter goes to the trigger and to terms. Group positions index terms, so
        // operation codes in the trigger do not shift them.
        const uint32_t letter = get_term_letter_li_term(builder, engine, token.c_str(), name, dependencies);
        push_op_li_trigger(trigger, letter);
        s->terms.push_back(letter);
    }
    if (record) {
        push_op_li_trigger(trigger, LI_TOP_END_PUSH);
        push_op_li_trigger(trigger, letter_of(builder, concept_name(parse)));
        // The group count must precede the entries but is known only now, which is why they were
        // held in group_entries.
        s->params.push_back(s->nb_groups);
        s->params.insert(s->params.end(), s->group_entries.begin(), s->group_entries.end());
    }
    parse->nb_strings++;
    close_string(s);
    push_op_li_trigger(trigger, LI_TOP_END_MATCH);
    return 1;
}

// Compiles a string whose groups are coreference markers. Braces leave nothing in the match, which
// is one push of all terms closed with the concept's letter; each marker becomes a record of term
// positions. As a rule's first string, "_c{ cat } saw _ref{ it }" records C_MARKER, 0, 0, 0 and
// then REF_MARKER, the concept, 0, 2, 2. A string without markers goes to
// match_string_to_li_trigger and advances both string counters.
int match_coref_string_to_li_trigger(li_trigger *trigger, const char *text, const char *fields, li_builder *builder,
                                     li_builder_engine *engine, li_parse_rule_idata *parse)
{
    if (parse == nullptr)
        return 0;
    if (has_coref_markers_li_term(text) == 0) {
        const int done = match_string_to_li_trigger(trigger, text, fields, builder, engine, parse);
        // Argument numbers of later markers count every string of the rule.
        if (done != 0)
            parse->nb_coref_strings++;
        return done;
    }
    li_term_scratch local{};
    li_term_scratch *s = engine != nullptr ? get_term_scratch_li_builder_engine(engine) : &local;
    if (trigger == nullptr || text == nullptr || builder == nullptr || s == nullptr)
        return 0;
    const char *name = rule_name(parse);
    const int dependencies = adds_dependencies(parse);
    // Taken before the counter moves, so arguments are numbered from 0.
    const uint32_t argument = parse->nb_coref_strings;
    const uint32_t concept_letter = letter_of(builder, concept_name(parse));

    open_string(trigger, fields, builder);
    clear_string(s);
    push_op_li_trigger(trigger, LI_TOP_START_PUSH);
    // This string's records join the rule's only once the string is complete, so a string
    // stopped at a stray closer leaves nothing half-made for the program part.
    std::vector<uint32_t> &records = s->group_entries;
    get_tokens_li_term(s->tokens, text, builder);

    for (const std::string &token : s->tokens) {
        if (is_group_opener_li_term(token.c_str(), nullptr) != 0) {
            // Openers are stacked, so markers may nest here: a closer ends the innermost one,
            // whose record comes before that of the marker around it.
            s->open_names.push_back(token);
            s->open_starts.push_back(static_cast<uint32_t>(s->terms.size()));
            continue;
        }
        if (token[0] == '}') {
            if (s->open_names.empty()) {
                // Compiled no further, but the match stays closed: an open 2 ... 4 would
                // run into the next argument's operations.
                push_op_li_trigger(trigger, LI_TOP_END_PUSH);
                push_op_li_trigger(trigger, concept_letter);
                push_op_li_trigger(trigger, LI_TOP_END_MATCH);
                // The argument counter has not moved and term_lists has gained nothing, so the
                // next string compiled takes this same number.
                return 0;
            }
            const std::string opener = s->open_names.back();
            const uint32_t start = s->open_starts.back();
            const uint32_t end = end_term(static_cast<uint32_t>(s->terms.size()));
            s->open_names.pop_back();
            s->open_starts.pop_back();
            // The closer selects the kind of reference; a "_c{" group ignores this choice.
            uint32_t code = LI_TOP_REF_MARKER;
            if (token == "}_F")
                code = LI_TOP_REF_FOLLOW_MARKER;
            else if (token == "}_P")
                code = LI_TOP_REF_PRECEDE_MARKER;
            else if (token == "}>")
                code = LI_TOP_REF_EXPORT_MARKER;
            if (opener == "_c{") {
                records.insert(records.end(), {LI_TOP_C_MARKER, argument, start, end});
            } else if (opener == "_ref{") {
                // The minimum of 7 is the length of "_ref[" plus "]{", so the two cannot overlap
                // and the subtraction cannot wrap. "_ref[X]{" has 8 characters and gives the
                // one-character name "X". An opener of any other form is popped without a record.
                records.insert(records.end(), {code, concept_letter, argument, start, end});
            } else if (opener.compare(0, 5, "_ref[") == 0 && opener.size() >= 7 &&
                       opener.compare(opener.size() - 2, 2, "]{") == 0) {
                const std::string target = opener.substr(5, opener.size() - 7);
                records.insert(records.end(), {code, letter_of(builder, target.c_str()), argument, start, end});
            }
            continue;
        }
        const uint32_t letter = get_term_letter_li_term(builder, engine, token.c_str(), name, dependencies);
        push_op_li_trigger(trigger, letter);
        s->terms.push_back(letter);
    }
    push_op_li_trigger(trigger, LI_TOP_END_PUSH);
    push_op_li_trigger(trigger, concept_letter);
    push_op_li_trigger(trigger, LI_TOP_END_MATCH);
    s->markers.insert(s->markers.end(), records.begin(), records.end());
    close_string(s);
    parse->nb_coref_strings++;
    return 1;
}
