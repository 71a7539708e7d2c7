// The lexical rules of the rule-based tagger: the compiler of the lexical file and the
// record's life cycle. The pipeline stage is in hntagger_lexical_match.cpp, the file form
// in hntagger_lexical_io.cpp.
#include "qvtag/hntagger/hntagger_lexical.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "qvltk/fpat.h"
#include "qvltk/fpat_build.h"
#include "qvltk/fpat_dicnum.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/file_closer.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvstd/static_dl2_tab.h"
#include "qvstd/temp_files.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_dic.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace {

constexpr char kPhraseFile[] = "tmp.hntagger_lexical.txt";   // the phrase list's name in the private directory

// One line's reading: what the pattern key is made of.
struct lexical_line {
    // Holds the text before the line's first comma, unchanged, so its words are expected to be
    // joined by "/" already.
    std::string phrase;
    std::vector<int32_t> outputs;
    bool has_outputs = false;
    bool has_weight = false;      // a ":" part follows the outputs
    // Stays 0 when no weight is given. The key still tells "no weight" from "weight 0" through
    // has_weight, so two such lines get separate patterns with equal stored values.
    int32_t weight = 0;
    int32_t equivalent = static_cast<int32_t>(QV_NONE);
    bool has_equivalent = false;
    bool has_concept = false;
    std::string concept_name;
};

// The code of ":" + name in the alphabet, or QV_NONE.
int32_t tag_code(alph_o *tags, const char *name, size_t length, std::string &scratch)
{
    // Tags are stored in the alphabet with a leading ":". The full name stays in scratch after the
    // lookup, and the callers print it in their error messages.
    scratch.assign(":");
    scratch.append(name, length);
    return static_cast<int32_t>(inString_alph_o(tags, scratch.c_str(), nullptr));
}

// Reads the description after the phrase's comma. False when the line attaches nothing.
bool parse_description(lexical_line &out, const char *d, alph_o *tags, std::string &scratch)
{
    // A description that opens with ";" has no outputs and no weight: everything after the ";" is
    // the concept name.
    if (*d == ';') {
        out.has_concept = true;
        out.concept_name = d + 1;
        return true;
    }
    if (*d != ':' && *d != '\0') {
        out.has_outputs = true;
        // Cuts the list at "/" and stops at ":" or the end. For "N/V:12:NP;city" it collects the
        // codes of ":N" and ":V" and leaves d at ":12". A ";" does not end a tag here, so a
        // concept straight after the list needs the closing "/", as in "N/V/;city".
        for (;;) {
            const char *end = d;
            while (*end != '\0' && *end != '/' && *end != ':')
                end++;
            int32_t code = tag_code(tags, d, static_cast<size_t>(end - d), scratch);
            if (static_cast<uint32_t>(code) == QV_NONE)
                QV_RAISE(QV_ERR_ERROR, "error: tag \"%s\" does not occur in tagger dictionary", scratch.c_str());
            out.outputs.push_back(code);
            d = end;
            if (*d != '/')
                break;
            d++;
            // A list that ends with "/" may be followed by a concept name.
            if (*d == ';' || *d == '\0')
                break;
        }
    }
    if (*d == ':') {
        out.has_weight = true;
        d++;
        const char *end = std::strchr(d, ':');
        if (end == nullptr)
            end = d + std::strlen(d);
        // Any weight that starts with "-" selects the forced weight, whatever follows the sign, so
        // a negative number never reaches the rule.
        if (*d == '-') {
            out.weight = static_cast<int32_t>(HNTAGGER_FORCED_WEIGHT);
        } else {
            // The number is copied out so that strtol sees only the characters before the next
            // ":". Text without leading digits gives 0.
            const std::string number(d, end);
            out.weight = static_cast<int32_t>(std::strtol(number.c_str(), nullptr, 10));
        }
        d = end;
        if (*d == ':') {
            d++;
            // The equivalent tag runs to the ";" that opens a concept or to the end of the line,
            // so in "N/V:12:NP;city" it is ":NP" and d is left at ";city".
            const char *stop = std::strchr(d, ';');
            if (stop == nullptr)
                stop = d + std::strlen(d);
            out.has_equivalent = true;
            out.equivalent = tag_code(tags, d, static_cast<size_t>(stop - d), scratch);
            if (static_cast<uint32_t>(out.equivalent) == QV_NONE)
                QV_RAISE(QV_ERR_ERROR, "Incorrect tag in lexical rules: %s.", scratch.c_str());
            d = stop;
        }
    }
    if (*d == ';') {
        out.has_concept = true;
        out.concept_name = d + 1;
    }
    // A line with neither outputs nor concept would be a pattern without rule, which the
    // matcher could not tell from a rule number.
    return out.has_outputs || out.has_concept;
}

// The pattern key: output codes, 0, weight and equivalent tag when given, then QV_NONE and
// the concept symbol when one is attached.
std::string pattern_key(const lexical_line &line, int32_t concept_symbol)
{
    // Two lines share a pattern exactly when these words are equal. Outputs 5 and 7 with weight 3
    // and no equivalent tag give 5, 7, 0, 3, QV_NONE; without a weight they give 5, 7, 0.
    std::vector<int32_t> key(line.outputs);
    key.push_back(0);
    if (line.has_weight) {
        key.push_back(line.weight);
        key.push_back(line.equivalent);
    }
    if (line.has_concept) {
        key.push_back(static_cast<int32_t>(QV_NONE));
        key.push_back(concept_symbol);
    }
    // The words are taken as raw bytes with an explicit length, because the key contains zero
    // bytes that would end a C string early.
    return std::string(reinterpret_cast<const char *>(key.data()), key.size() * sizeof(int32_t));
}

// A heap copy of the values, or null for none; false when memory ran out.
bool copy_array(int32_t **to, const std::vector<int32_t> &from)
{
    *to = nullptr;
    if (from.empty())
        return true;
    *to = static_cast<int32_t *>(qv_alloc(from.size() * sizeof(int32_t)));
    if (*to == nullptr)
        return false;
    std::memcpy(*to, from.data(), from.size() * sizeof(int32_t));
    return true;
}

// The private directory of one build, removed with it whatever way the build ends.
struct private_dir {
    // Receives the directory's path in make and is read again by the destructor. While it is empty
    // no directory was made, and none is removed.
    d_string *name = init_d_string(256);
    ~private_dir()
    {
        if (name != nullptr) {
            const char *dir = get_buff_d_string(name);
            if (dir != nullptr && *dir != '\0')
                qv_remove_tempdir(dir);
            free_d_string(name);
        }
    }
    const char *make(const char *parent)
    {
        if (name == nullptr)
            return nullptr;
        const char *dir = qv_tempdir_in(parent, name);
        return dir != nullptr && *dir != '\0' ? dir : nullptr;
    }
};

}  // namespace

hntagger_lexical *init_hntagger_lexical()
{
    // The zeroed record matters to the builder: owner 0 lets its error path release the record
    // with owner 0, and arrays not yet filled are null.
    return static_cast<hntagger_lexical *>(qv_alloc0(sizeof(hntagger_lexical)));
}

void rm_hntagger_lexical(hntagger_lexical *lexical, int32_t owner)
{
    // The record's use count and owner decide here whether anything is freed. The table and the
    // matcher below are released with owner 0, since add_lexical_hntagger puts the tagger's owner
    // on the record alone.
    if (!release_owned_use_record(lexical, owner))
        return;
    qv_free(lexical->pattern_rule);
    qv_free(lexical->pattern_concept);
    qv_free(lexical->lex_lengths);
    qv_free(lexical->lex_weights);
    qv_free(lexical->lex_equivalents);
    rm_static_dl2_tab(lexical->lex_outputs, 0);
    qv_free(lexical->lex_concept_symbols);
    rm_fpat(lexical->phrase_matcher, 0);
    qv_free(lexical);
}

hntagger_lexical *build_hntagger_lexical_alph(const char *path, alph_o *tags, const char *tmp_parent)
{
    if (QV_FAILED(path != nullptr && tags != nullptr))
        return nullptr;
    file_ptr in{fopen(path, "rb")};
    if (in == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path);
        return nullptr;
    }
    // Declared before the output stream, so it is destroyed after it: on an early return the
    // phrase file is closed before its directory is removed.
    private_dir dir;
    d_string *phrase_path = init_d_string(256);
    if (phrase_path == nullptr)
        return nullptr;
    struct path_holder {
        d_string *s;
        ~path_holder() { free_d_string(s); }
    } phrase_path_holder{phrase_path};
    const char *dir_name = dir.make(tmp_parent);
    file_ptr out{dir_name != nullptr ? qv_fopen_new_in(dir_name, kPhraseFile, phrase_path) : nullptr};
    if (out == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file for writing\n", kPhraseFile);
        return nullptr;
    }

    // Maps each key to its pattern number. Numbers run from 0 without gaps, in order of first
    // appearance, so they index pattern_rule and pattern_concept directly.
    std::unordered_map<std::string, int32_t> patterns;
    std::vector<int32_t> pattern_rule, pattern_concept, lengths, weights, equivalents, concept_symbols;
    static_dl2_tab *outputs = init_semi_static_dl2_tab(64);
    if (outputs == nullptr)
        return nullptr;
    // Owns the output table until the record takes it over, so that every early return in between
    // releases it.
    struct table_holder {
        static_dl2_tab *t;
        ~table_holder() { rm_static_dl2_tab(t, 0); }
    } outputs_holder{outputs};

    std::string scratch;
    line_reader lines(in.get());
    bool written = true;
    while (lines.next()) {
        const char *text = lines.text();
        if (*text == '\0')
            continue;
        // The first comma ends the phrase, so a phrase cannot contain one itself.
        const char *comma = std::strchr(text, ',');
        if (comma == nullptr) {
            qv_diag(QV_DIAG_WARNING, "Incorrect lexical line: [%s]\n", text);
            continue;
        }
        lexical_line line;
        line.phrase.assign(text, comma);
        if (!parse_description(line, comma + 1, tags, scratch))
            continue;
        int32_t concept_symbol = static_cast<int32_t>(QV_NONE);
        if (line.has_concept) {
            // The "_" keeps concept names apart from the ":" tags in the same alphabet. The symbol
            // is added to the caller's alphabet and is not taken back if the build fails later.
            scratch.assign("_");
            scratch.append(line.concept_name);
            concept_symbol = static_cast<int32_t>(inAddString_alph_o(tags, scratch.c_str()));
            if (static_cast<uint32_t>(concept_symbol) == QV_NONE)
                return nullptr;
        }
        const std::string key = pattern_key(line, concept_symbol);
        auto found = patterns.find(key);
        int32_t number;
        // A description seen before reuses its number and adds no rule, but its phrase is still
        // written below, so many phrases can lead to one pattern.
        if (found != patterns.end()) {
            number = found->second;
        } else {
            number = static_cast<int32_t>(patterns.size());
            patterns.emplace(key, number);
            int32_t rule = static_cast<int32_t>(QV_NONE), concept_index = static_cast<int32_t>(QV_NONE);
            if (line.has_outputs) {
                rule = static_cast<int32_t>(lengths.size());
                // Each rule adds one row here and one entry to each of the three vectors below, so
                // the row number equals the rule number. They must grow together.
                if (add_row_static_dl2_tab(outputs, line.outputs.data(), static_cast<uint32_t>(line.outputs.size())) == 0)
                    return nullptr;
                lengths.push_back(static_cast<int32_t>(line.outputs.size()));
                weights.push_back(line.weight);
                equivalents.push_back(line.equivalent);
            }
            if (line.has_concept) {
                // Concepts are numbered per pattern, not per name: two patterns that attach the
                // same name get two indexes holding the same symbol.
                concept_index = static_cast<int32_t>(concept_symbols.size());
                concept_symbols.push_back(concept_symbol);
            }
            pattern_rule.push_back(rule);
            pattern_concept.push_back(concept_index);
        }
        // One matcher entry per accepted line: phrase "new/york" with pattern 3 becomes
        // "/new/york/,3", with a slash at both ends. After a failed write nothing more is printed.
        written = written && std::fprintf(out.get(), "/%s/,%d\n", line.phrase.c_str(), number) > 0;
    }
    // Closing flushes the buffered lines, which the matcher's builder then reads back by path, and
    // a late write error shows up only here. release() keeps the holder from closing the stream a
    // second time.
    const bool closed = std::fclose(out.release()) == 0;
    if (!written || !closed) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file for writing\n", kPhraseFile);
        return nullptr;
    }

    hntagger_lexical *lexical = init_hntagger_lexical();
    // On failure the table still belongs to its holder, so only the bare record is freed here.
    if (lexical == nullptr || freeze_static_dl2_tab(outputs) == 0) {
        qv_free(lexical);
        return nullptr;
    }
    lexical->lex_outputs = outputs;
    // The record owns the table from here on; clearing the holder prevents a double release.
    outputs_holder.t = nullptr;
    lexical->lex_count = static_cast<uint32_t>(lengths.size());
    lexical->lex_concept_count = static_cast<uint32_t>(concept_symbols.size());
    bool ok = copy_array(&lexical->lex_lengths, lengths) && copy_array(&lexical->lex_weights, weights) &&
              copy_array(&lexical->lex_equivalents, equivalents) &&
              copy_array(&lexical->lex_concept_symbols, concept_symbols);
    // Without concepts every pattern has outputs and so creates exactly one rule, which makes
    // pattern and rule numbers equal. The two mapping arrays are then left out and pattern_count
    // stays 0.
    if (ok && !concept_symbols.empty()) {
        lexical->pattern_count = static_cast<uint32_t>(pattern_rule.size());
        ok = copy_array(&lexical->pattern_rule, pattern_rule) && copy_array(&lexical->pattern_concept, pattern_concept);
    }
    // With no accepted line the matcher stays null and the build still succeeds with an empty
    // record.
    if (ok && !patterns.empty()) {
        lexical->phrase_matcher = build_dicnum_fpat(get_buff_d_string(phrase_path), 0, 0, 0);
        ok = lexical->phrase_matcher != nullptr;
        if (ok) {
            // Counts this record's own use of the matcher, which rm_hntagger_lexical gives back.
            lexical->phrase_matcher->top.count++;
            atd_fpat(lexical->phrase_matcher);
        }
    }
    if (!ok) {
        rm_hntagger_lexical(lexical, 0);
        return nullptr;
    }
    return lexical;
}

void display_rule_hntagger_lexical(FILE *file, uint32_t rule, const hntagger_lexical *lexical, alph_o *tags)
{
    if (file == nullptr || lexical == nullptr || rule >= lexical->lex_count)
        return;
    d_string *name = init_d_string(64);
    if (name == nullptr)
        return;
    // Every call writes into the same buffer, so a returned name holds only until the next call;
    // each print below therefore uses one name at a time. An absent or unknown code prints as "?".
    auto name_of = [&](int32_t code) -> const char * {
        if (tags != nullptr && static_cast<uint32_t>(code) != QV_NONE &&
            getDString_alph_o(tags, name, static_cast<uint32_t>(code)) == 1)
            return get_buff_d_string(name);
        return "?";
    };
    std::fprintf(file, "LEXICAL RULE %d. WEIGHT=%d. LEN=%d\n", static_cast<int>(rule), lexical->lex_weights[rule],
                 lexical->lex_lengths[rule]);
    if (static_cast<uint32_t>(lexical->lex_equivalents[rule]) == QV_NONE)
        std::fprintf(file, "-- NO EQUIVALENT TAG --\n");
    else
        std::fprintf(file, "-- EQUIVALENT TAG: << %s >> --\n", name_of(lexical->lex_equivalents[rule]));
    std::fprintf(file, "OUTPUTS: ");
    const uint32_t n = get_row_size_static_dl2_tab(lexical->lex_outputs, rule);
    for (uint32_t i = 0; i < n; i++)
        std::fprintf(file, "/%s", name_of(get_at_static_dl2_tab(lexical->lex_outputs, rule, i)));
    std::fprintf(file, "\n");
    free_d_string(name);
}

hntagger_lexical *build_hntagger_lexical(const char *path, hntagger *tagger)
{
    if (QV_FAILED(tagger != nullptr))
        return nullptr;
    if (tagger->dictionary == nullptr || tagger->dictionary->tag_alphabet == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "The dictionary needs to be built before lexical rules");
        return nullptr;
    }
    // The null parent selects the environment's temporary directory. Concept names of the rules
    // end up in the dictionary's own tag alphabet.
    return build_hntagger_lexical_alph(path, tagger->dictionary->tag_alphabet, nullptr);
}

hntagger_lexical *add_lexical_hntagger(hntagger *tagger, const char *path)
{
    // Built before the old rules are released, so a failed build leaves the tagger as it was. A
    // null tagger is turned away inside this call, before it is used below.
    hntagger_lexical *lexical = build_hntagger_lexical(path, tagger);
    if (lexical == nullptr)
        return nullptr;
    rm_hntagger_lexical(tagger->lexical, tagger->owner);
    // The record takes the tagger's owner because a later release passes that owner and does
    // nothing when the two differ. The count of 1 stands for the tagger's hold.
    lexical->owner = tagger->owner;
    lexical->count++;
    tagger->lexical = lexical;
    return lexical;
}
