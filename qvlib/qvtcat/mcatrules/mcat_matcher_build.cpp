/*
 * Builds the term matcher of one field from a text file whose lines are a key, a comma and an
 * action number. build_mcat_matcher has the lines split into one temporary file per class, then
 * runs the builder of each class that received lines. The builders for plain, wildcard and literal
 * terms work in stages: normalised keys (.m1), sorted lines (.m2), keys with the number of their
 * action set (.m3), then the matcher itself. The counters pass from class to class, so the
 * building order decides the set numbers. Uses of the sub-matchers are taken at the end, once at
 * least one exists.
 */
#include "qvtcat/mcatrules/mcat_matcher_build.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qvcl/classifier.h"
#include "qvcl/clmatcher.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_build_tokenised.h"
#include "qvltk/fpat_dicnum.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_closer.h"
#include "qvstd/pup_exception.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_file.h"
#include "qvtcat/mcatrules/mcat_concept_matcher.h"
#include "qvtcat/mcatrules/mcat_matcher.h"
#include "qvtcat/mcatrules/mcat_matcher_quest.h"
#include "qvtcat/mcatrules/mcat_numeric_matcher.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "qvtcat/mcatrules/mcat_term_match.h"
#include "qvtkzo/case.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

struct d_string_deleter {
    void operator()(d_string *s) const { free_d_string(s); }
};
using d_string_ptr = std::unique_ptr<d_string, d_string_deleter>;

file_ptr open_out(const std::string &path)
{
    // Opening truncates an existing file, so a function that rewrites its own input must have read
    // all of it first. On failure the error is raised here and callers only test for null.
    FILE *f = fopen(path.c_str(), "w");
    if (f == nullptr)
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file for writing\n", path.c_str());
    return file_ptr(f);
}

bool close_out(file_ptr &f, const std::string &path)
{
    // Buffered write errors may show up only at the flush, which is why the unchecked fprintf
    // calls elsewhere rely on this function. The fclose stands first in the condition so that the
    // file is closed even when the flush failed.
    const bool ok = fflush(f.get()) == 0 && ferror(f.get()) == 0;
    if (fclose(f.release()) != 0 || !ok) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file for writing\n", path.c_str());
        return false;
    }
    return true;
}

// Calls line(text) for every line of file, end-of-line characters cut.
template <class Fn>
bool for_each_line(FILE *file, Fn line)
{
    d_string_ptr buffer(init_d_string(1024));
    if (buffer == nullptr)
        return false;
    // The text handed to the callback lives in a buffer that the next line reuses, so a callback
    // that keeps it must copy it. A callback cannot stop the loop either; it can only ignore the
    // remaining lines.
    while (d_string_fgets(buffer.get(), file) == 1)
        line(static_cast<const char *>(get_buff_d_string(buffer.get())));
    return true;
}

bool starts_with(const char *s, const char *prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

// The sort and action-set steps shared by every class builder: m2 sorted from
// m1, m3 the "key,set" lines.
bool sort_and_group(const std::string &m1, const std::string &m2, const std::string &m3,
                    mcat_action_counters *counters)
{
    // Sorting comes first because the grouping step reads the sorted file. The counters supply the
    // numbers for the new sets, which keeps them apart from those of the classes built before.
    return sort_entry_lines_mcat_matcher(m1.c_str(), m2.c_str()) == 1 &&
           build_action_sets_mcat_matcher(m3.c_str(), counters, m2.c_str(), nullptr, 0) == 1;
}

// True when the file holds at least one byte: a class whose entries all normalised away
// gets no sub-matcher, as a field without terms gets no matcher.
bool has_lines(const std::string &path)
{
    file_ptr f(fopen(path.c_str(), "r"));
    return f != nullptr && fgetc(f.get()) != EOF;
}

void append_escaped(std::string &out, const char *text, size_t n)
{
    // In a normalised key "/" separates tokens and "," ends the key, so neither may appear inside
    // a token: "1,000" becomes "1\c000" and "a/b" becomes "a sb".
    for (size_t i = 0; i < n; i++) {
        if (text[i] == '/')
            out += " s";
        else if (text[i] == ',')
            out += "\\c";
        else
            out.push_back(text[i]);
    }
}

// The entry normaliser marks a "?" with byte 31; the phrase-matcher build expands "?".
bool question_marks_back(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "r+b");
    if (f == nullptr)
        return false;
    std::string bytes;
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;)
        bytes.append(chunk, n);
    std::replace(bytes.begin(), bytes.end(), FPAT_ECL_WILDCARD, '?');
    // One byte replaces one byte, so writing from the start covers the old content exactly and the
    // file needs no truncation.
    rewind(f);
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

// Terms that match whatever their case are matched against the folded token string, so their
// keys (the text before the last comma of each normalised line) are folded the same way.
bool fold_entry_keys(const std::string &path)
{
    // All lines are held in memory and the input is closed before the same path is opened for
    // writing, which empties it.
    std::vector<std::string> lines;
    {
        file_ptr in(fopen(path.c_str(), "r"));
        if (in == nullptr || !for_each_line(in.get(), [&](const char *line) { lines.emplace_back(line); }))
            return false;
    }
    file_ptr out = open_out(path);
    if (out == nullptr)
        return false;
    std::string folded;
    for (const std::string &line : lines) {
        // Only the key is folded; the comma and the action number are copied unchanged. For
        // "Big/Dog,12" the folded part is "Big/Dog" and ",12" is appended as it stands. A line
        // without a comma is folded whole.
        const size_t comma = line.rfind(',');
        const size_t key = comma == std::string::npos ? line.size() : comma;
        folded.clear();
        fold_text_mcat_matcher(folded, std::string_view(line).substr(0, key));
        folded.append(line, key, std::string::npos);
        fprintf(out.get(), "%s\n", folded.c_str());
    }
    return close_out(out, path);
}

}  // namespace

int split_entry_mcat_matcher(d_string *entry, const char *line, int alternate, int concepts_available,
                             const char *wildcard)
{
    strcpy_d_string(entry, "");
    // These prefixes are tested before any term syntax, and only all-lower or all-upper spellings
    // count. The line is kept whole, since the class builders read the action number from it
    // themselves.
    if (starts_with(line, "fieldexist") || starts_with(line, "FIELDEXIST")) {
        strcpy_d_string(entry, line);
        return 6;
    }
    if (starts_with(line, "fieldnotexist") || starts_with(line, "FIELDNOTEXIST")) {
        strcpy_d_string(entry, line);
        return 7;
    }
    for (const char *prefix : {"qvnumgt", "qvnumlt", "QVNUMGT", "QVNUMLT"})
        if (starts_with(line, prefix)) {
            strcpy_d_string(entry, line);
            return 10;
        }
    // Without concepts a line starting with "[" is not special and goes on to be classed as an
    // ordinary term.
    if (concepts_available && line[0] == '[') {
        strcpy_d_string(entry, line);
        return 4;
    }
    if (line[0] == '\0')
        return 0;
    // With alternate spellings no term goes to the classifier classes 1 and 2: plain terms become
    // wildcard terms (3) and case-sensitive ones class 5.
    const int plain = alternate ? 3 : 1;
    const char *last_comma = strrchr(line, ',');
    // The entry stays empty in this case although a class is returned.
    if (last_comma == nullptr)
        return plain;
    const char *marker = wildcard != nullptr && wildcard[0] != '\0' ? wildcard : "*";
    const size_t marker_length = strlen(marker);
    // The first marker or "?" fixes the mode for the rest of the key; later ones are copied like
    // other characters. So "a*b?,4" is class 3 and "a?b*,4" is class 8, with the key unchanged in
    // both.
    enum { PLAIN, WILDCARD, QUESTION } mode = PLAIN;
    int cls = plain;
    std::string out;
    const char *p = line;
    while (p < last_comma) {
        if (mode == PLAIN && strncmp(p, marker, marker_length) == 0) {
            mode = WILDCARD;
            cls = 3;
            // A marker running past the last comma is not one: copy what precedes the comma.
            const size_t n = std::min<size_t>(marker_length, static_cast<size_t>(last_comma - p));
            out.append(p, n);
            p += n;
            continue;
        }
        if (mode == PLAIN && *p == '?') {
            mode = QUESTION;
            cls = 8;
            out.push_back(*p++);
            continue;
        }
        // The suffix is cut and the comma after it left for the normal copy. "Big*_C,12" turns to
        // class 3 at the "*", then to class 5 here, and comes out as "Big*,12"; "wh?t_C,7" gives
        // class 9 and "wh?t,7".
        if (p[0] == '_' && p[1] == 'C' && p[2] == ',') {
            cls = mode == PLAIN ? (alternate ? 5 : 2) : mode == WILDCARD ? 5 : 9;
            p += 2;
            continue;
        }
        // The literal suffix overrides whatever a marker or "?" before it had chosen: "a*b_L,5" is
        // class 11 with the entry "a*b,5".
        if (p[0] == '_' && p[1] == 'L' && p[2] == ',') {
            cls = 11;
            p += 2;
            continue;
        }
        out.push_back(*p++);
    }
    // The loop stops at the last comma, so the action number is never searched for markers or
    // suffixes.
    out += last_comma;
    strcpy_d_string(entry, out.c_str());
    return cls;
}

int split_input_mcat_matcher(d_string *names[MCAT_MATCHER_CLASSES], uint32_t *concept_entries,
                             const char *entry_file, int alternate, int concepts_available, const char *wildcard)
{
    if (QV_FAILED(names != nullptr && concept_entries != nullptr && entry_file != nullptr))
        return 0;
    FILE *in = fopen(entry_file, "r");
    if (in == nullptr)
        return 0;
    file_ptr input(in);
    std::vector<std::string> paths(MCAT_MATCHER_CLASSES);
    std::vector<file_ptr> outputs(MCAT_MATCHER_CLASSES);
    for (int c = 1; c < MCAT_MATCHER_CLASSES; c++)
        paths[c] = std::string(entry_file) + ".cl" + std::to_string(c) + ".tmp";
    d_string_ptr entry(init_d_string(256));
    if (entry == nullptr)
        return 0;
    bool ok = true;
    // After a failed open the remaining lines are still read but ignored, as the loop has no early
    // exit.
    for_each_line(input.get(), [&](const char *line) {
        if (!ok)
            return;
        const int c = split_entry_mcat_matcher(entry.get(), line, alternate, concepts_available, wildcard);
        if (c == 0)
            return;
        // A class file is created at its first entry, so a class without entries has none and its
        // name is returned empty. An entry file "x" with only wildcard terms yields just
        // "x.cl3.tmp".
        if (outputs[c] == nullptr && (outputs[c] = open_out(paths[c])) == nullptr) {
            ok = false;
            return;
        }
        fprintf(outputs[c].get(), "%s\n", get_buff_d_string(entry.get()));
        // The caller's count is added to, not reset.
        if (c == 4)
            ++*concept_entries;
    });
    for (int c = 0; c < MCAT_MATCHER_CLASSES; c++) {
        if (names[c] != nullptr)
            strcpy_d_string(names[c], "");
        if (outputs[c] == nullptr)
            continue;
        // close_out stands before ok so that every opened file is closed even after an earlier
        // failure.
        ok = close_out(outputs[c], paths[c]) && ok;
        if (names[c] != nullptr)
            strcpy_d_string(names[c], paths[c].c_str());
    }
    return ok ? 1 : 0;
}

// Both kinds of existence entry are handled alike, so the second parameter is unused; the caller
// tells the two sets apart by the result it stores. Without a usable line no set number is spent.
uint32_t add_fieldexist_action_set_mcatrules(const char *class_file, int, mcat_action_counters *counters)
{
    FILE *in = fopen(class_file, "r");
    if (in == nullptr)
        return MCAT_RULES_NONE;
    file_ptr input(in);
    std::vector<int32_t> actions;
    for_each_line(input.get(), [&](const char *line) {
        const char *comma = strchr(line, ',');
        if (comma != nullptr)
            actions.push_back(static_cast<int32_t>(atol(comma + 1)));
    });
    if (actions.empty())
        return MCAT_RULES_NONE;
    std::sort(actions.begin(), actions.end());
    // With next_set 5, next_position 40 and actions 9 and 3, the positions 40 to 42 receive 3, 9
    // and the end mark, and set 5 starts at 40. The counters then become 6 and 43. They move only
    // after all entries are stored, so a failure leaves both as they were.
    const uint32_t set = *counters->next_set;
    uint32_t position = *counters->next_position;
    if (set_at_dl_tab(counters->set_starts, set, static_cast<int32_t>(position)) == nullptr)
        return MCAT_RULES_NONE;
    // Added after the sort, so that it stays last whatever its value.
    actions.push_back(static_cast<int32_t>(MCAT_RULES_LIST_END));
    for (int32_t a : actions)
        if (set_at_dl_tab(counters->actions, position++, a) == nullptr)
            return MCAT_RULES_NONE;
    *counters->next_set = set + 1;
    *counters->next_position = position;
    return set;
}

int normalizes_entries_clmatcher_mcat_matcher(const char *output, const char *input, tokenizer_o *tokenizer)
{
    file_ptr in(fopen(input, "r"));
    if (in == nullptr)
        return 0;
    if (QV_FAILED(tokenizer != nullptr && tokenizer->slots.getToken != nullptr))
        return 0;
    file_ptr out = open_out(output);
    if (out == nullptr)
        return 0;
    token *t = getToken_tokenizer_o(tokenizer);
    if (t == nullptr)
        return 0;
    std::string term;
    std::string normal;
    for_each_line(in.get(), [&](const char *line) {
        // The last comma separates the action number, so a term may contain commas itself.
        const char *comma = strrchr(line, ',');
        if (comma == nullptr || comma == line)
            return;
        term.assign(line, static_cast<size_t>(comma - line));
        normal.clear();
        // One token object serves all lines. If the tokenizer cuts "New York" into two tokens,
        // "New York,12" becomes "New/York,12".
        for (token *cur = first_token_tokenizer_o(tokenizer, t, term.c_str()); cur != nullptr;
             cur = next_token_tokenizer_o(tokenizer, t, term.c_str())) {
            if (!normal.empty())
                normal.push_back('/');
            append_escaped(normal, get_buff_d_string(cur->text), last_c_d_string(cur->text));
        }
        // A term that yields no token is dropped, which can leave the whole output empty;
        // has_lines catches that later.
        if (!normal.empty())
            fprintf(out.get(), "%s,%s\n", normal.c_str(), comma + 1);
    });
    rmToken_tokenizer_o(tokenizer, t, t->owner);
    return close_out(out, output) ? 1 : 0;
}

int normalizes_entries_literal_fpat(const char *output, const char *input)
{
    file_ptr in(fopen(input, "r"));
    if (in == nullptr)
        return 0;
    file_ptr out = open_out(output);
    if (out == nullptr)
        return 0;
    std::string normal;
    for_each_line(in.get(), [&](const char *line) {
        const char *comma = strrchr(line, ',');
        if (comma == nullptr)
            return;
        normal.clear();
        for (const char *p = line; p < comma; p++) {
            // Literals are not cut into tokens, so "/" stays as it is; only commas are escaped and
            // runs of spaces reduced to one. "a  b, c,5" becomes "a b\c c,5".
            if (*p == ',')
                normal += "\\c";
            else if (*p != ' ' || normal.empty() || normal.back() != ' ')
                normal.push_back(*p);
        }
        fprintf(out.get(), "%s,%s\n", normal.c_str(), comma + 1);
    });
    return close_out(out, output) ? 1 : 0;
}

clmatcher *build_clmatcher_mcat_matcher(const char *class_file, tokenizer_o *tokenizer, case_semantic *cases,
                                        mcat_action_counters *counters, int fold_case)
{
    const std::string base(class_file);
    const std::string m1 = base + ".m1.tmp", m2 = base + ".m2.tmp", m3 = base + ".m3.tmp";
    if (!normalizes_entries_clmatcher_mcat_matcher(m1.c_str(), class_file, tokenizer)) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", class_file);
        return nullptr;
    }
    // Null without an error raised here also covers a class whose terms all normalised away.
    // Folding follows normalising, so the tokenizer still sees the original case.
    if ((fold_case && !fold_entry_keys(m1)) || !sort_and_group(m1, m2, m3, counters) || !has_lines(m3))
        return nullptr;
    // The separators must be those written by the normaliser: "/" between tokens and "," before
    // the set number.
    classifier *cl = build_classifier_with_exact_strings(m3.c_str(), '/', ',', 1);
    if (cl == nullptr)
        return nullptr;
    clmatcher *cm = build_clmatcher(tokenizer, cl, cases);
    // The classifier is released here only when no matcher was made to hold it.
    if (cm == nullptr)
        rm_classifier(cl, 0);
    return cm;
}

fpat *build_fpat_mcat_matcher(const char *class_file, tokenizer_o *tokenizer, case_semantic *cases,
                              mcat_action_counters *counters, int question, const char *wildcard, int fold_case)
{
    const std::string base(class_file);
    const std::string m1 = base + ".m1.tmp", m2 = base + ".m2.tmp", m3 = base + ".m3.tmp";
    const char *marker = wildcard != nullptr && wildcard[0] != '\0' ? wildcard : "*";
    // The case semantics are passed on for case-sensitive classes as well; what sets those apart
    // is that their keys are not folded.
    if (!normalizes_entries_ecl_fpat(m1.c_str(), class_file, tokenizer, cases, marker) ||
        (fold_case && !fold_entry_keys(m1)))
        return nullptr;
    fpat *fp = nullptr;
    if (question) {
        // Terms with "?" skip the grouping stage: the sorted lines go straight to a builder that
        // receives the counters itself, so no .m3 file is made.
        if (sort_entry_lines_mcat_matcher(m1.c_str(), m2.c_str()) == 0)
            return nullptr;
        fp = build_fpat_action_sets_mcat_matcher(counters, m2.c_str());
    } else {
        // The "?" bytes are restored before sorting, so that the sorted and grouped files already
        // hold the final keys.
        if (!question_marks_back(m1) || !sort_and_group(m1, m2, m3, counters) || !has_lines(m3))
            return nullptr;
        fp = build_dicnum_fpat(m3.c_str(), 1, 0, 0);
    }
    if (fp == nullptr)
        return nullptr;
    // A use is counted only for what is attached here; anything the build has already set is left
    // alone.
    if (cases != nullptr && fp->case_semantic == nullptr) {
        fp->case_semantic = cases;
        cases->count++;
    }
    if (fp->tokenizer == nullptr) {
        fp->tokenizer = tokenizer;
        tokenizer->count++;
    }
    return fp;
}

fpat *build_literal_fpat_mcat_matcher(const char *class_file, mcat_action_counters *counters)
{
    const std::string base(class_file);
    const std::string m1 = base + ".m1.tmp", m2 = base + ".m2.tmp", m3 = base + ".m3.tmp";
    if (!normalizes_entries_literal_fpat(m1.c_str(), class_file)) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", class_file);
        return nullptr;
    }
    if (!sort_and_group(m1, m2, m3, counters))
        return nullptr;
    file_ptr grouped(fopen(m3.c_str(), "r"));
    if (grouped == nullptr)
        return nullptr;
    std::vector<std::pair<std::string, uint32_t>> keys;
    for_each_line(grouped.get(), [&](const char *line) {
        const char *comma = strrchr(line, ',');
        // An empty key passes the literal normaliser as ",5" and is dropped at this point.
        if (comma != nullptr && comma != line)
            keys.emplace_back(std::string(line, static_cast<size_t>(comma - line)),
                              static_cast<uint32_t>(atol(comma + 1)));
    });
    return keys.empty() ? nullptr : keyed_fpat_mcat_matcher(m3, keys, nullptr);
}

int attach_concept_extractor_mcat_matcher(mcat_concept_matcher *matcher, concepts *object, const char *path,
                                          int case_sensitive)
{
    // A given object takes precedence over the path, which is then not loaded. The two branches
    // differ in counting: a loaded object brings the use that the matcher keeps, while the
    // caller's object needs an extra one.
    concepts *extractor = object;
    if (extractor == nullptr && path != nullptr)
        extractor = load_concepts(path);   // its one use is the matcher's
    else if (extractor != nullptr)
        use_concepts(extractor);           // the caller keeps its own
    // Also reached when a path was given but loading it returned null.
    if (extractor == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "No concepts specified, yet some rules are using concepts\n");
        return 0;
    }
    // Stored before the options are made, so the matcher holds the extractor even if a later step
    // fails.
    matcher->concept_extractor = extractor;
    concepts_context *options = init_concepts_context();
    if (options == nullptr)
        return 0;
    set_case_insensitive_concepts_context(options, case_sensitive ? 0 : 1);
    set_match_type_concepts_context(options, 0);
    const int saved = set_saved_concepts_context(extractor, options);
    rm_concepts_context(options, 0);
    return saved != 0 ? 1 : 0;
}

mcat_matcher *build_mcat_matcher(const char *entry_file, mcat_action_counters *counters, uint32_t *field_exists,
                                 uint32_t *field_not_exists, uint32_t *concept_entries,
                                 const mcat_matcher_build_options &o)
{
    *field_exists = MCAT_RULES_NONE;
    *field_not_exists = MCAT_RULES_NONE;
    if (QV_FAILED(entry_file != nullptr && counters != nullptr && o.tokenizer != nullptr))
        return nullptr;
    std::vector<d_string_ptr> owned;
    d_string *names[MCAT_MATCHER_CLASSES];
    for (auto &name : names) {
        owned.emplace_back(init_d_string(64));
        name = owned.back().get();
        if (name == nullptr)
            return nullptr;
    }
    // Decides whether lines starting with "[" are concept entries at all, so class 4 has lines
    // only when a path or an object was supplied.
    const int concepts_available = o.concepts_path != nullptr || o.concept_object != nullptr;
    uint32_t no_count = 0;
    if (!split_input_mcat_matcher(names, concept_entries != nullptr ? concept_entries : &no_count, entry_file,
                                  o.alternate_spellings, concepts_available, o.wildcard))
        return nullptr;
    // Null means that the class received no entries, and its builder is then not called.
    auto file_of = [&](int c) -> const char * {
        const char *path = get_buff_d_string(names[c]);
        return path[0] != '\0' ? path : nullptr;
    };
    // A builder that returns null leaves its class absent and the remaining classes are still
    // built.
    mcat_matcher *m = init_mcat_matcher();
    if (m == nullptr)
        return nullptr;
    // The order fixes the numbering of the action sets.
    if (const char *f = file_of(1))
        m->term_clmatcher = build_clmatcher_mcat_matcher(f, o.tokenizer, o.cases, counters, 1);
    // Exact-case terms get neither case semantics nor folding, unlike class 1.
    if (const char *f = file_of(2))
        m->case_term_clmatcher = build_clmatcher_mcat_matcher(f, o.tokenizer, nullptr, counters, 0);
    if (const char *f = file_of(3))
        m->term_fpat = build_fpat_mcat_matcher(f, o.tokenizer, o.cases, counters, 0, o.wildcard, 1);
    if (const char *f = file_of(5))
        m->case_term_fpat = build_fpat_mcat_matcher(f, o.tokenizer, o.cases, counters, 0, o.wildcard, 0);
    if (const char *f = file_of(8))
        m->quest_fpat = build_fpat_mcat_matcher(f, o.tokenizer, o.cases, counters, 1, o.wildcard, 1);
    if (const char *f = file_of(9))
        m->case_quest_fpat = build_fpat_mcat_matcher(f, o.tokenizer, o.cases, counters, 1, o.wildcard, 0);
    if (const char *f = file_of(4))
        m->concept_matcher = build_mcat_concept_matcher(f, o.tokenizer, o.cases, counters, o.nb_terms,
                                                           o.case_sensitive_concepts, o.all_concepts, o.field);
    // Existence entries create no sub-matcher; their set numbers go straight to the caller.
    if (const char *f = file_of(6))
        *field_exists = add_fieldexist_action_set_mcatrules(f, 1, counters);
    if (const char *f = file_of(7))
        *field_not_exists = add_fieldexist_action_set_mcatrules(f, 0, counters);
    if (const char *f = file_of(10))
        m->numeric_matcher = build_mcat_numeric_matcher(f, o.tokenizer, o.cases, counters, o.nb_terms);
    if (const char *f = file_of(11))
        m->literal_fpat = build_literal_fpat_mcat_matcher(f, counters);

    const bool any = m->term_clmatcher || m->case_term_clmatcher || m->term_fpat || m->case_term_fpat ||
                     m->quest_fpat || m->case_quest_fpat || m->concept_matcher || m->numeric_matcher ||
                     m->literal_fpat;
    // Null is also the normal result for a field with nothing but existence entries. The two
    // existence results are already filled in by then, so callers need to look at them even
    // without a matcher.
    if (!any) {
        rm_mcat_matcher(m, 0);
        return nullptr;
    }
    // From here on the matcher holds one use of each sub-matcher. Its own use count stays 0 for
    // the caller to raise.
    if (m->term_clmatcher) m->term_clmatcher->count++;
    if (m->case_term_clmatcher) m->case_term_clmatcher->count++;
    for (fpat *fp : {m->term_fpat, m->case_term_fpat, m->quest_fpat, m->case_quest_fpat, m->literal_fpat})
        if (fp != nullptr)
            fp->top.count++;
    if (m->concept_matcher) m->concept_matcher->use_count++;
    if (m->numeric_matcher) m->numeric_matcher->use_count++;
    m->tokenizer = o.tokenizer;
    // The matcher's use is separate from the caller's, who still has to release the tokenizer
    // passed in.
    o.tokenizer->count++;
    if (m->concept_matcher != nullptr)
        attach_concept_extractor_mcat_matcher(m->concept_matcher, o.concept_object, o.concepts_path,
                                              o.case_sensitive_concepts);
    return m;
}
