/*
 * Turns an extractor's configuration text into an info_concepts: resource paths with their flags,
 * dictionary lists, and one pattern row for each accepted CONCEPT= or RELATION= line.
 * parse_config_concepts hands each line to parse_line_ccfg, whose outcome decides whether the
 * reading goes on or the whole configuration is dropped. Matcher and grammar patterns get a level
 * one above the highest concept they refer to through "!", or 0 without references. References are
 * looked up in info->levels, filled by the lines taken so far, so a concept must stand in the file
 * before the pattern that uses it.
 */
#include "qvtcat/concepts/concepts_config.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_closer.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/tx/tx_data.h"
#include "zade/alph_o.h"
#include "zade/hash_string.h"

namespace {

constexpr uint32_t CONFIG_HASH_BUCKETS = 251;

static const char concept_syntax_error[] = "Syntax error in concept definition: %s...\n";
static const char relation_syntax_error[] = "Syntax error in relation definition: %s...\n";
static const char config_open_error[] = "%s: cannot open configuration file\n";
static const char no_root_error[] = "%s: grammar does not specify a root\n";

// The part after the last "/": grammars refer to concepts by it.
std::string_view short_name_ccfg(std::string_view name)
{
    // "Top/Mid/Leaf" gives "Leaf" and a name without a slash is returned whole. "Top/" gives an
    // empty name, which note_level_ccfg accepts without entering it.
    const size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

bool starts_with_ccfg(const char *text, const char *prefix)
{
    // A text shorter than the prefix differs at its terminating zero, so the comparison never
    // reads past its end.
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

// A hash holding the one use free_info_concepts gives back.
hash_string *init_held_hash_ccfg()
{
    hash_string *table = init_hash_string(CONFIG_HASH_BUCKETS, 0);
    if (table != nullptr)
        table->count = 1;
    return table;
}

// Enters a level under the short name, the key by which grammars and matchers look concepts up,
// and keeps max_level at the highest level entered. Returns 0 only when the table refuses the
// entry.
uint32_t note_level_ccfg(info_concepts *info, std::string_view short_name, uint32_t level)
{
    // The view may end in the middle of a line, and the hash functions take a zero-terminated key,
    // hence the copy.
    const std::string key(short_name);
    if (key.empty())
        return 1;   // a nameless concept cannot be referred to
    if (add_elt_hash_string(info->levels, key.c_str(), level) == HASH_STRING_ADD_FAILED)
        return 0;
    info->max_level = std::max(info->max_level, level);
    return 1;
}

// One resource value into its path and flag.
void set_path_ccfg(d_string *path, int32_t *flag, const char *value)
{
    strcpy_d_string(path, value);
    if (flag != nullptr)
        *flag = 1;
}

// Reads a leading decimal number and clamps it to the int32_t range: 3000000000 gives 2147483647,
// and a text that does not begin with a number gives 0. Text after the digits is not looked at.
int32_t decimal_ccfg(const char *text)
{
    // strtol sets errno on overflow but never clears it, so an old ERANGE would otherwise pass for
    // one of this call. The errno test matters where long has 32 bits; with a wider long the
    // comparisons with the int32_t limits do the clamping.
    errno = 0;
    const long value = strtol(text, nullptr, 10);
    if (errno == ERANGE || value > INT32_MAX)
        return value < 0 ? INT32_MIN : INT32_MAX;
    return value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
}

// Gives each name of a comma-separated list level 0, so that later lines can refer to it. "Top/A,
// B" enters "A" and "B". Empty items are passed over, and blanks are dropped only after a comma,
// so one standing before a comma stays part of the name.
void register_precompiled_ccfg(info_concepts *info, const char *list)
{
    std::string_view rest(list);
    while (true) {
        const size_t comma = rest.find(',');
        // Without a further comma the length is npos, which makes substr take the whole rest as
        // the last name.
        const std::string_view name = rest.substr(0, comma);
        if (!name.empty())
            note_level_ccfg(info, short_name_ccfg(name), 0);
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
        while (!rest.empty() && rest.front() == ' ')
            rest.remove_prefix(1);
    }
}

// A CLASSIFIER file whose first line begins with "__REGEX__" holds regular expressions;
// one that cannot be read is taken as a word list, whose own loader reports it.
bool is_regex_file_ccfg(const char *path, d_string *line)
{
    // The first line is read into the caller's scratch buffer and not into the buffer of the
    // configuration line, which the caller still needs for its messages and views.
    const file_ptr file(fopen(path, "r"));
    return file != nullptr && d_string_fgets(line, file.get()) != 0 && starts_with_ccfg(get_buff_d_string(line), "__REGEX__");
}

// Maps the kind word to its code, opening the pattern file only for CLASSIFIER. An unknown word
// raises nothing and gives TX_PATTERN_NONE: without "/I" such a line is still entered as a
// pattern, but no level is noted for it. For MATCHER, GRAMMAR and NORMALIZER the insensitive flag
// has no effect here; parse_concept_line_ccfg refuses that combination afterwards.
int32_t kind_code_ccfg(std::string_view word, bool insensitive, const char *path, d_string *line)
{
    if (word == "MATCHER")
        return TX_PATTERN_MATCHER;
    if (word == "GRAMMAR")
        return TX_PATTERN_GRAMMAR;
    if (word == "NORMALIZER")
        return TX_PATTERN_NORMALIZER;
    if (word == "REGEX")
        return insensitive ? TX_PATTERN_IREGEX : TX_PATTERN_REGEX;
    if (word == "CLASSIFIER") {
        if (is_regex_file_ccfg(path, line))
            return insensitive ? TX_PATTERN_IREGEX : TX_PATTERN_REGEX;
        return insensitive ? TX_PATTERN_ICLASSIFIER : TX_PATTERN_CLASSIFIER;
    }
    return TX_PATTERN_NONE;
}

// One pattern line taken apart; nothing enters the configuration until the whole line
// proved sound, so that every per-pattern table stays aligned with nb_patterns.
struct pattern_line_ccfg {
    // The views point into the buffer of the current line and hold only until the next line is
    // read, so whatever is kept must be copied before then.
    std::string_view name;
    int32_t kind = TX_PATTERN_NONE;
    std::string_view path;
    std::string_view arguments;   // relations only
};

// The level of a pattern of this kind (QV_NONE after a raised error; true in *leveled when
// the kind has one), its root into root.
uint32_t level_of_kind_ccfg(int32_t kind, const std::string &path, d_string *root, d_string *scratch,
                            const hash_string *levels, bool *leveled)
{
    *leveled = kind != TX_PATTERN_NONE;
    // A matcher has no root: its references come from the transition labels of the compiled
    // object, read through scratch. Only a grammar fills root.
    if (kind == TX_PATTERN_MATCHER)
        return get_level_of_this_fso_concept(scratch, path.c_str(), levels);
    if (kind == TX_PATTERN_GRAMMAR)
        return get_level_of_this_concept(root, path.c_str(), levels);
    // No references are read from the remaining kinds, so they sit at the bottom level.
    return 0;
}

// Two buffers reused for every line. root keeps a grammar's root until the pattern is committed,
// while label is overwritten by classifier first lines and matcher labels, so the two must stay
// separate.
struct parse_scratch_ccfg {
    d_string *root;
    d_string *label;
};

// Enters a sound pattern; 0 when memory ran out (the tables then may disagree, and the
// configuration is dropped by the caller).
int commit_pattern_ccfg(info_concepts *info, const pattern_line_ccfg &p, const char *root, bool leveled,
                        uint32_t level)
{
    // The row being filled. Names, texts, roots and kinds must each gain exactly one entry per
    // pattern, because they are read by the same index.
    const uint32_t n = info->nb_patterns;
    const std::string name(p.name), path(p.path);
    if (d_strings_add_str(info->pattern_names, name.c_str()) == 0 ||
        d_strings_add_str(info->pattern_texts, path.c_str()) == 0 ||
        d_strings_add_str(info->pattern_roots, root) == 0 || set_at_dl_tab(info->pattern_kinds, n, p.kind) == nullptr)
        return 0;
    // The level is noted only now, after the pattern's own references were resolved. A pattern
    // that names itself is therefore undefined unless an earlier line already gave that name a
    // level.
    if (leveled && note_level_ccfg(info, short_name_ccfg(p.name), level) == 0)
        return 0;
    // Raised last, so that the count never covers a row whose entries are incomplete.
    info->nb_patterns = n + 1;
    return 1;
}

// skipped covers comments, unknown keys and lines with a syntax error, after which the reading
// goes on. failed ends the reading and discards everything read so far.
enum class line_outcome_ccfg { taken, skipped, failed };

// The name, up to the first ":", into p; the rest after it into rest. Raises message
// with the line when there is no ":".
bool split_name_ccfg(std::string_view body, const char *line, const char *message, pattern_line_ccfg *p,
                     std::string_view *rest)
{
    // The first colon ends the name, so a concept name cannot contain one, while the rest may.
    const size_t colon = body.find(':');
    if (colon == std::string_view::npos) {
        QV_RAISE(QV_ERR_ERROR, message, line);
        return false;
    }
    p->name = body.substr(0, colon);
    *rest = body.substr(colon + 1);
    return true;
}

// Takes "name:KIND:path" or "name:KIND/I:path". For "Top/City:CLASSIFIER/I:lists/city.txt" the
// name is "Top/City", the rest has its first ":" or "/" at 10, the three characters there are
// "/I:", and the path starts at 13: "lists/city.txt".
line_outcome_ccfg parse_concept_line_ccfg(info_concepts *info, const char *line, std::string_view body,
                                          parse_scratch_ccfg &s)
{
    pattern_line_ccfg p;
    std::string_view rest;
    if (!split_name_ccfg(body, line, concept_syntax_error, &p, &rest))
        return line_outcome_ccfg::skipped;
    // Whichever of the two comes first ends the kind word. A slash inside the path does no harm,
    // since the colon before it is found first.
    const size_t end = rest.find_first_of(":/");
    if (end == std::string_view::npos) {
        QV_RAISE(QV_ERR_ERROR, concept_syntax_error, line);
        return line_outcome_ccfg::skipped;
    }
    const std::string_view word = rest.substr(0, end);
    bool insensitive = false;
    size_t path_at = end + 1;
    if (rest[end] == '/') {
        // Near the end of the line substr returns fewer than three characters; the comparison then
        // fails and the line is refused.
        if (rest.substr(end, 3) != "/I:") {
            QV_RAISE(QV_ERR_ERROR, concept_syntax_error, line);
            return line_outcome_ccfg::skipped;
        }
        insensitive = true;
        path_at = end + 3;
    }
    p.path = rest.substr(path_at);
    const std::string path(p.path);
    p.kind = kind_code_ccfg(word, insensitive, path.c_str(), s.label);
    clear_d_string(s.root);
    bool leveled = false;
    // This runs before the check for "/I" below, so a GRAMMAR/I line whose grammar cannot be read
    // fails the whole configuration, while one with a sound grammar is merely skipped.
    const uint32_t level = level_of_kind_ccfg(p.kind, path, s.root, s.label, info->levels, &leveled);
    if (leveled && level == QV_NONE)
        return line_outcome_ccfg::failed;
    if (insensitive && p.kind != TX_PATTERN_ICLASSIFIER && p.kind != TX_PATTERN_IREGEX) {
        QV_RAISE(QV_ERR_ERROR,
                 "Syntax error in relation definition: %s...\nOnly classifier concepts can be case insensitive.\n",
                 line);
        return line_outcome_ccfg::skipped;
    }
    // Other kinds store an empty root, which keeps pattern_roots in step with the other pattern
    // tables.
    const char *root = p.kind == TX_PATTERN_GRAMMAR ? get_buff_d_string(s.root) : "";
    return commit_pattern_ccfg(info, p, root, leveled, level) ? line_outcome_ccfg::taken : line_outcome_ccfg::failed;
}

// Appends the arguments, without blanks and with a closing zero, to one shared buffer and notes
// their offset under the relation's short name. "a, b" followed by "c" stores "a,b" at offset 0
// and "c" at offset 4, leaving a size of 6.
int add_relation_arguments_ccfg(info_concepts *info, std::string_view short_name, std::string_view arguments)
{
    std::string packed;
    for (char c : arguments)
        if (c != ' ')
            packed.push_back(c);
    packed.push_back('\0');
    const uint32_t offset = info->relation_arguments_size;
    // Keeps offset plus size below UINT32_MAX, so the 32-bit sum further down cannot wrap and make
    // a later relation overwrite earlier arguments.
    if (packed.size() > UINT32_MAX - offset - 1)
        return 0;
    if (memcpy_pos_d_string(info->relation_arguments, offset, packed.data(), packed.size()) == 0)
        return 0;
    // A relation with an empty short name still has its arguments stored, but no key leads to
    // them.
    const std::string key(short_name);
    if (!key.empty() && add_elt_hash_string(info->relations, key.c_str(), offset) == HASH_STRING_ADD_FAILED)
        return 0;
    info->relation_arguments_size = offset + static_cast<uint32_t>(packed.size());
    set_last_char_pos_d_string(info->relation_arguments, info->relation_arguments_size);
    return 1;
}

// Takes "name:GRAMMAR:path:arguments". Unlike a concept line, the path ends at the next colon and
// so cannot contain one; the arguments run to the end and may.
line_outcome_ccfg parse_relation_line_ccfg(info_concepts *info, const char *line, std::string_view body,
                                           parse_scratch_ccfg &s)
{
    pattern_line_ccfg p;
    std::string_view rest;
    if (!split_name_ccfg(body, line, relation_syntax_error, &p, &rest))
        return line_outcome_ccfg::skipped;
    const size_t kind_end = rest.find(':');
    // A missing first colon is carried over as npos, so the single test below covers both
    // separators.
    const size_t path_end = kind_end == std::string_view::npos ? kind_end : rest.find(':', kind_end + 1);
    if (path_end == std::string_view::npos) {
        QV_RAISE(QV_ERR_ERROR, concept_syntax_error, line);
        return line_outcome_ccfg::skipped;
    }
    p.path = rest.substr(kind_end + 1, path_end - kind_end - 1);
    p.arguments = rest.substr(path_end + 1);
    if (rest.substr(0, kind_end) != "GRAMMAR") {
        QV_RAISE(QV_ERR_ERROR, relation_syntax_error, line);
        return line_outcome_ccfg::skipped;
    }
    p.kind = TX_PATTERN_GRAMMAR;
    clear_d_string(s.root);
    const uint32_t level = get_level_of_this_concept(s.root, std::string(p.path).c_str(), info->levels);
    if (level == QV_NONE)
        return line_outcome_ccfg::failed;
    // The arguments go in before the pattern row. If the row then fails, the failed outcome
    // discards the configuration, so arguments without a pattern never reach a caller.
    if (add_relation_arguments_ccfg(info, short_name_ccfg(p.name), p.arguments) == 0 ||
        commit_pattern_ccfg(info, p, get_buff_d_string(s.root), true, level) == 0)
        return line_outcome_ccfg::failed;
    return line_outcome_ccfg::taken;
}

// One line of the file; failed when the configuration cannot be trusted any more (a level
// that could not be computed, or memory).
line_outcome_ccfg parse_line_ccfg(info_concepts *info, const char *line, parse_scratch_ccfg &s)
{
    if (line[0] == '#')
        return line_outcome_ccfg::skipped;
    // One resource key with the members its value goes to, held as pointers to members so that the
    // static tables serve any info_concepts. A null flag means that the key only sets a path.
    struct path_key {
        const char *key;
        d_string *info_concepts::*path;
        int32_t info_concepts::*flag;
    };
    // In the order the keys are tried: the first prefix that matches decides.
    static const path_key head_keys[] = {
        {"PARAGRAPH_FPAT=", &info_concepts::paragraph_fpat_path, &info_concepts::has_paragraph_fpat},
    };
    static const path_key resource_keys[] = {
        {"TAGGER=", &info_concepts::tagger_path, nullptr},
        {"LEXSYNTAX=", &info_concepts::lexsyntax_path, nullptr},
        {"CASE_SEMANTIC=", &info_concepts::case_semantic_path, &info_concepts::has_case_semantic},
        {"CASE_MAPPING=", &info_concepts::case_mapping_path, &info_concepts::has_case_mapping},
        {"CHARACTER_MAP=", &info_concepts::character_map_path, &info_concepts::has_character_map},
        {"UTF8_TOKENIZER=", &info_concepts::utf8_tokenizer_path, &info_concepts::has_utf8_tokenizer},
        {"TOKENIZER=", &info_concepts::tokenizer_path, &info_concepts::has_tokenizer},
        {"SENT_TOK=", &info_concepts::sentence_tokenizer_path, nullptr},
    };
    // STKZO= writes the same path as SENT_TOK= above, but it alone also sets has_stkzo.
    static const path_key late_keys[] = {
        {"RESTRICTED_CONCEPTS=", &info_concepts::restricted_concepts_path, &info_concepts::has_restricted_concepts},
        {"MCAT_RELATIONS=", &info_concepts::mcat_relations_path, &info_concepts::has_mcat_relations},
        {"STKZO=", &info_concepts::sentence_tokenizer_path, &info_concepts::has_stkzo},
    };
    auto try_keys = [&](const auto &keys) {
        for (const path_key &k : keys)
            if (starts_with_ccfg(line, k.key)) {
                set_path_ccfg(info->*k.path, k.flag == nullptr ? nullptr : &(info->*k.flag), line + strlen(k.key));
                return true;
            }
        return false;
    };
    // The text after the key, which may be empty, or null when the line has another key. An empty
    // value therefore still counts as given.
    auto value_of = [line](const char *key) { return starts_with_ccfg(line, key) ? line + strlen(key) : nullptr; };

    if (try_keys(head_keys))
        return line_outcome_ccfg::taken;
    // The bare word at the start of the line is enough, and whatever follows it is not read.
    // DO_STEMMING below works the same way.
    if (starts_with_ccfg(line, "INDIVIDUAL_ANCHORS")) {
        info->individual_anchors = 1;
        return line_outcome_ccfg::taken;
    }
    if (try_keys(resource_keys))
        return line_outcome_ccfg::taken;
    if (const char *v = value_of("SEMANTIC_DICTIONARY=")) {
        if (d_strings_add_str(info->semantic_dictionaries, v) == 0)
            return line_outcome_ccfg::failed;
        info->nb_semantic_dictionaries++;
        return line_outcome_ccfg::taken;
    }
    if (const char *v = value_of("USER_SEMANTIC_DICTIONARY=")) {
        if (d_strings_add_str(info->user_semantic_dictionaries, v) == 0)
            return line_outcome_ccfg::failed;
        info->nb_user_semantic_dictionaries++;
        return line_outcome_ccfg::taken;
    }
    if (const char *v = value_of("PRECOMPILED_DATA=")) {
        set_path_ccfg(info->precompiled_data_path, nullptr, v);
        return line_outcome_ccfg::taken;
    }
    // The list is kept as text and its names are also entered at level 0. Patterns that refer to
    // them must come after this line.
    if (const char *v = value_of("PRECOMPILED_CONCEPTS=")) {
        set_path_ccfg(info->precompiled_concepts, &info->has_precompiled_concepts, v);
        register_precompiled_ccfg(info, v);
        return line_outcome_ccfg::taken;
    }
    if (try_keys(late_keys))
        return line_outcome_ccfg::taken;
    if (starts_with_ccfg(line, "DO_STEMMING")) {
        info->do_stemming = 1;
        return line_outcome_ccfg::taken;
    }
    if (const char *v = value_of("SYNONYM_LIST=")) {
        set_path_ccfg(info->synonym_list_path, &info->has_synonym_list, v);
        return line_outcome_ccfg::taken;
    }
    // An empty concept gets no level, so a "!" reference to it is undefined unless another line
    // gives that name one.
    if (const char *v = value_of("EMPTY_CONCEPT=")) {
        if (d_strings_add_str(info->empty_concepts, v) == 0)
            return line_outcome_ccfg::failed;
        info->nb_empty_concepts++;
        return line_outcome_ccfg::taken;
    }
    if (const char *v = value_of("CONCEPT="))
        return parse_concept_line_ccfg(info, line, v, s);
    if (const char *v = value_of("RELATION="))
        return parse_relation_line_ccfg(info, line, v, s);
    if (const char *v = value_of("FULL_FPAT=")) {
        info->full_fpat = decimal_ccfg(v);
        return line_outcome_ccfg::taken;
    }
    // Blank lines and unknown keys end up here and are passed over without a message.
    return line_outcome_ccfg::skipped;
}

// Raises the undefined-concept error unless name has a level; the level otherwise.
uint32_t referenced_level_ccfg(const char *path, const std::string &name, const hash_string *levels)
{
    // An empty name, as from a "!" followed by a blank, is treated as undefined without a lookup.
    const uint32_t level = name.empty() ? QV_NONE : get_info_hash_string(name.c_str(), levels);
    if (level == QV_NONE)
        QV_RAISE(QV_ERR_ERROR, "%s: undefined concept \"%s\"\n", path, name.c_str());
    return level;
}

// Raises level to one above every concept the grammar line refers to; 0 after an error.
int scan_grammar_references_ccfg(const char *path, const char *line, const hash_string *levels, uint32_t *level)
{
    std::string name;
    // Each "!" on the line starts a reference. With City at level 0 and Region at 2, a line
    // holding "!City" and "!{Region}" raises level from 0 to 1 and then to 3.
    for (const char *bang = strchr(line, '!'); bang != nullptr; bang = strchr(bang + 1, '!')) {
        const char *start = bang + 1;
        if (*start == '{') {
            const char *close = strchr(start + 1, '}');
            const char *end = close == nullptr ? start + strlen(start) : close;
            // A braced name needs its closing brace and may hold neither slash nor backslash,
            // since concepts are entered by short name and a path could not be found.
            if (close == nullptr || std::find_if(start + 1, end, [](char c) { return c == '/' || c == '\\'; }) != end) {
                QV_RAISE(QV_ERR_ERROR, "%s: illegal concept name \"%s\"\n", path, start);
                return 0;
            }
            name.assign(start + 1, close);
        } else {
            // A bare name ends at a blank, slash, backslash, closing brace or the end of the text:
            // "!City/x" refers to "City". Other punctuation and digits stay in the name.
            name.assign(start, start + strcspn(start, " /\\}"));
        }
        const uint32_t referenced = referenced_level_ccfg(path, name, levels);
        if (referenced == QV_NONE)
            return 0;
        *level = std::max(*level, referenced + 1);
    }
    return 1;
}

// The root of a "# ROOT"/"#ROOT" line: from the first "*" past the key to the first blank.
int read_root_ccfg(const char *path, const char *line, d_string *root)
{
    // "#ROOT" alone is five characters long, so the length test leaves something to search from
    // offset 5. For "# ROOT" the search begins at its last letter, which makes no difference to
    // finding the star. "#ROOT *main x" gives "*main", star included.
    const char *star = strlen(line) > 5 ? strchr(line + 5, '*') : nullptr;
    if (star == nullptr) {
        QV_RAISE(QV_ERR_ERROR, no_root_error, path);
        return 0;
    }
    size_t n = 0;
    while (star[n] != '\0' && star[n] != ' ' && star[n] != '\t' && star[n] != '\n' && star[n] != '\r' &&
           star[n] != '\v' && star[n] != '\f')
        n++;
    return strncpy_d_string(root, star, n);
}

}  // namespace

// Returns an empty configuration owned by the caller, to be released with free_info_concepts, or
// null when any part could not be allocated.
info_concepts *init_info_concepts()
{
    auto *info = static_cast<info_concepts *>(qv_alloc(sizeof(info_concepts)));
    if (info == nullptr)
        return nullptr;
    *info = info_concepts{};
    d_string **paths[] = {&info->tagger_path,          &info->lexsyntax_path,       &info->case_semantic_path,
                          &info->case_mapping_path,    &info->precompiled_data_path, &info->precompiled_concepts,
                          &info->character_map_path,   &info->utf8_tokenizer_path,  &info->tokenizer_path,
                          &info->restricted_concepts_path, &info->mcat_relations_path, &info->sentence_tokenizer_path,
                          &info->paragraph_fpat_path,  &info->synonym_list_path};
    bool ok = true;
    // The allocation stands left of "&& ok" here and below, so it runs even after an earlier
    // failure. Each field then holds either its own object or null when free_info_concepts takes
    // the partly built structure apart.
    for (d_string **p : paths)
        ok = (*p = init_d_string(100)) != nullptr && ok;
    ok = (info->semantic_dictionaries = init_d_strings(10)) != nullptr && ok;
    ok = (info->user_semantic_dictionaries = init_d_strings(10)) != nullptr && ok;
    ok = (info->pattern_names = init_d_strings(100)) != nullptr && ok;
    ok = (info->empty_concepts = init_d_strings(100)) != nullptr && ok;
    ok = (info->pattern_texts = init_d_strings(100)) != nullptr && ok;
    ok = (info->pattern_roots = init_d_strings(100)) != nullptr && ok;
    ok = (info->relation_arguments = init_d_string(1000)) != nullptr && ok;
    ok = (info->pattern_kinds = init_dl_tab(100)) != nullptr && ok;
    ok = (info->relations = init_held_hash_ccfg()) != nullptr && ok;
    ok = (info->levels = init_held_hash_ccfg()) != nullptr && ok;
    if (!ok) {
        free_info_concepts(info);
        return nullptr;
    }
    return info;
}

// Releases the structure with everything it owns, including one that init_info_concepts could only
// build in part. Null is accepted.
void free_info_concepts(info_concepts *info)
{
    if (info == nullptr)
        return;
    for (d_string *p : {info->tagger_path, info->lexsyntax_path, info->case_semantic_path, info->case_mapping_path,
                        info->precompiled_data_path, info->precompiled_concepts, info->character_map_path,
                        info->utf8_tokenizer_path, info->tokenizer_path, info->restricted_concepts_path,
                        info->mcat_relations_path, info->sentence_tokenizer_path, info->paragraph_fpat_path,
                        info->synonym_list_path, info->relation_arguments})
        free_d_string(p);
    for (d_strings *v : {info->semantic_dictionaries, info->user_semantic_dictionaries, info->pattern_names,
                         info->empty_concepts, info->pattern_texts, info->pattern_roots})
        if (v != nullptr)
            rm_d_strings(v, 0);
    free_dl_tab(info->pattern_kinds);
    if (info->relations != nullptr)
        rm_hash_string(info->relations, 0);
    if (info->levels != nullptr)
        rm_hash_string(info->levels, 0);
    // The structure goes last, because its fields are still read by the releases above.
    qv_free(info);
}

// Returns a configuration owned by the caller, or null after an open or read error, a failed line
// or lack of memory. Lines with a syntax error are left out after their message and do not by
// themselves make the result null.
info_concepts *parse_config_concepts(const char *path)
{
    FILE *file = path == nullptr ? nullptr : fopen(path, "r");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, config_open_error, path == nullptr ? "(null)" : path);
        return nullptr;
    }
    const file_ptr closer(file);
    info_concepts *info = init_info_concepts();
    d_string *line = init_d_string(1024);
    parse_scratch_ccfg scratch{init_d_string(100), init_d_string(100)};
    bool ok = info != nullptr && line != nullptr && scratch.root != nullptr && scratch.label != nullptr;
    // The buffer is overwritten by each read, so a line has to be fully processed and its parts
    // copied before the next one.
    while (ok && d_string_fgets(line, file) != 0)
        ok = parse_line_ccfg(info, get_buff_d_string(line), scratch) != line_outcome_ccfg::failed;
    // A stream that opens but cannot be read (a directory) is no empty configuration.
    if (ok && ferror(file)) {
        QV_RAISE(QV_ERR_ERROR, config_open_error, path);
        ok = false;
    }
    free_d_string(line);
    free_d_string(scratch.root);
    free_d_string(scratch.label);
    if (!ok) {
        free_info_concepts(info);
        return nullptr;
    }
    return info;
}

// Prints a partial dump for reading, not for parsing back: the tagger appears under a key that
// parse_line_ccfg does not know, patterns show the number of their kind, and tokenizers, empty
// concepts and relation arguments are left out.
void display_info_concepts(FILE *file, const info_concepts *info)
{
    if (file == nullptr || info == nullptr)
        return;
    fprintf(file, "INFO_CONCEPTS:\n");
    fprintf(file, "WTAGGER=%s\n", get_buff_d_string(info->tagger_path));
    fprintf(file, "LEXSYNTAX=%s\n", get_buff_d_string(info->lexsyntax_path));
    if (info->has_case_semantic)
        fprintf(file, "CASE_SEMANTIC=%s\n", get_buff_d_string(info->case_semantic_path));
    if (info->has_case_mapping)
        fprintf(file, "CASE_MAPPING=%s\n", get_buff_d_string(info->case_mapping_path));
    fprintf(file, "NB_SEMANTIC_DICTIONARIES=%d\n", static_cast<int>(info->nb_semantic_dictionaries));
    for (uint32_t i = 0; i < info->nb_semantic_dictionaries; i++)
        fprintf(file, "SEMANTIC_DICTIONARY=%s\n", get_at_d_strings(nullptr, info->semantic_dictionaries, i));
    fprintf(file, "NB_USER_SEMANTIC_DICTIONARIES=%d\n", static_cast<int>(info->nb_user_semantic_dictionaries));
    for (uint32_t i = 0; i < info->nb_user_semantic_dictionaries; i++)
        fprintf(file, "USER_SEMANTIC_DICTIONARY=%s\n", get_at_d_strings(nullptr, info->user_semantic_dictionaries, i));
    if (info->has_restricted_concepts)
        fprintf(file, "RESTRICTED_CONCEPTS=%s", get_buff_d_string(info->restricted_concepts_path));
    if (info->has_mcat_relations)
        fprintf(file, "MCAT_RELATIONS=%s", get_buff_d_string(info->mcat_relations_path));
    fprintf(file, "NB_CONCEPTS=%d\n", static_cast<int>(info->nb_patterns));
    for (uint32_t i = 0; i < info->nb_patterns; i++) {
        const char *name = get_at_d_strings(nullptr, info->pattern_names, i);
        fprintf(file, "CONCEPT=%s: %d: %s: %d\n", name, get_at_dl_tab(info->pattern_kinds, i),
                get_at_d_strings(nullptr, info->pattern_texts, i),
                static_cast<int>(get_info_hash_string(name, info->levels)));
    }
}

// Reads the grammar text once, storing its root in root and returning its level. QV_NONE stands
// for any failure: an unreadable file, a missing or malformed root line, an illegal or undefined
// reference, or lack of memory.
uint32_t get_level_of_this_concept(d_string *root, const char *grammar_path, const hash_string *levels)
{
    // A grammar without a root line must not inherit the root of the grammar read before.
    clear_d_string(root);
    FILE *file = grammar_path == nullptr ? nullptr : fopen(grammar_path, "r");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", grammar_path == nullptr ? "(null)" : grammar_path);
        return QV_NONE;
    }
    const file_ptr closer(file);
    d_string *line = init_d_string(1024);
    if (line == nullptr)
        return QV_NONE;
    uint32_t level = 0;
    bool has_root = false;
    bool ok = true;
    while (ok && d_string_fgets(line, file) != 0) {
        const char *text = get_buff_d_string(line);
        // The root forms begin with "#" themselves, so they must be tested before the comment test
        // below or they would be passed over as comments.
        if (starts_with_ccfg(text, "# ROOT") || starts_with_ccfg(text, "#ROOT")) {
            ok = read_root_ccfg(grammar_path, text, root) != 0;
            has_root = ok;
        } else if (text[0] == '#') {
            continue;
        }
        // A root line reaches this scan as well, so references on it count towards the level.
        // After a bad root the scan is not run.
        ok = ok && scan_grammar_references_ccfg(grammar_path, text, levels, &level) != 0;
    }
    free_d_string(line);
    // The test of ok keeps a grammar that already failed from raising a second message about its
    // root.
    if (ok && !has_root) {
        QV_RAISE(QV_ERR_ERROR, no_root_error, grammar_path);
        ok = false;
    }
    return ok ? level : QV_NONE;
}

// Finds a matcher's level from its compiled object by visiting the transitions of every state and
// treating labels that begin with "!" as references. scratch is overwritten with label after label
// and holds nothing useful afterwards. Returns QV_NONE when the object cannot be loaded or a
// reference has no level.
uint32_t get_level_of_this_fso_concept(d_string *scratch, const char *fso_path, const hash_string *levels)
{
    fso *f = fso_path == nullptr ? nullptr : load_fsobject(fso_path);
    if (f == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot load FSO file\n", fso_path == nullptr ? "(null)" : fso_path);
        return QV_NONE;
    }
    uint32_t level = 0;
    bool ok = true;
    // An object without an alphabet or without the two slots tested next has no labels to read
    // here, and its level stays 0.
    alph_o *alph = f->slots.getAlph == nullptr ? nullptr : f->slots.getAlph(f, 0);
    if (alph != nullptr && f->slots.getTransX != nullptr && f->slots.labelX != nullptr) {
        fso_trans_iterator it(f);
        std::string name;
        for (uint32_t s = 0; ok && it.ok() && s < f->nb_states; s++)
            for (void *t = it.first(s); ok && t != nullptr; t = it.next()) {
                // Labels that cannot be turned into text are passed over and do not count as
                // errors.
                if (getDString_alph_o(alph, scratch, f->slots.labelX(f, t, 0)) != 1)
                    continue;
                const char *label = get_buff_d_string(scratch);
                if (label[0] != '!')
                    continue;
                size_t n = 1;
                // Only ASCII letters and underscores belong to the name, so "!City2" refers to
                // "City". In grammar text the digit would be part of the name.
                while ((label[n] >= 'A' && label[n] <= 'Z') || (label[n] >= 'a' && label[n] <= 'z') || label[n] == '_')
                    n++;
                name.assign(label + 1, n - 1);
                const uint32_t referenced = referenced_level_ccfg(fso_path, name, levels);
                ok = referenced != QV_NONE;
                if (ok)
                    level = std::max(level, referenced + 1);
            }
    }
    // Reached after an undefined reference too, since the loops end through ok and do not return
    // early.
    rm_fsobject(f);
    return ok ? level : QV_NONE;
}
