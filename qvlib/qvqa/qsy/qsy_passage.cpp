/*
 * Reduces a question to its terms and writes them as query text. The question is lowered, its
 * pattern matches are cut out or the first replaced by a concept name, and the remaining tokens
 * that are not noise are packed into the result. On top of this, the query writers borrow a result
 * from the engine for one call, join its terms and, in the keyword form, add the value that a
 * concepts file gives for the first matched concept. Positions and tables pass through the
 * engine's scratch buffers, so what must last is copied into the result.
 */
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "qvcl/clmatcher.h"
#include "qvqa/hquery.h"
#include "qvqa/qa_lines.h"
#include "qvqa/qsy/qsy.h"
#include "qvqa/qsy/qsy_text.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"

namespace {

// The question with the pattern matches cut out; with the concept, the first match's
// concept name where that match began.
int analyze(qsy_result *result, const char *question, const qsy *q, qsy_engine *engine, bool with_concept)
{
    if (result == nullptr || question == nullptr || q == nullptr || engine == nullptr)
        return 0;
    // A result can be used again: everything an earlier question left is dropped before the first
    // step that can fail.
    result->nb_terms = 0;
    result->terms.clear();
    result->nb_patterns = 0;
    result->pattern_positions.clear();
    result->pattern_infos.clear();
    qsy_text::lower(result->lowered, question);
    const std::string &text = result->lowered;

    uint32_t n = 0;
    if (q->has_patterns && q->patterns != nullptr)
        n = match_string_clmatcher(engine->word_bounds, engine->char_bounds, engine->infos, text.c_str(), 1,
                                   q->patterns);
    result->nb_patterns = static_cast<int32_t>(n);
    std::string reduced;
    if (n == 0) {
        reduced = text;
    } else {
        const int32_t size = static_cast<int32_t>(text.size());
        // Two values for each match, its first and its last byte, both counted in the lowered
        // text.
        for (uint32_t i = 0; i < 2 * n; i++)
            result->pattern_positions.push_back(get_at_dl_tab(engine->char_bounds, i));
        // Copied by length, as the infos are separated by zero bytes that a plain string copy
        // would stop at.
        result->pattern_infos.assign(get_buff_d_string(engine->infos), last_c_d_string(engine->infos));
        std::string concept_name;
        if (with_concept) {
            concept_name = clmatcher_info_cursor(engine->infos).current();
            // Only the part before the first comma is the name; an info without a comma is taken
            // whole.
            concept_name = concept_name.substr(0, concept_name.find(','));
        }
        // A byte is kept when it lies outside every matched span (first and last byte included).
        uint32_t next = 0;
        // For "rent in paris now" with a match on bytes 8 to 12 and the info "city,3", byte 8 adds
        // "city" and bytes 8 to 12 are dropped, leaving "rent in city now".
        for (int32_t p = 0; p < size; p++) {
            if (with_concept && p == result->pattern_positions[0])
                reduced += concept_name;
            // The span index only moves forward, so this walk relies on spans in ascending text
            // order.
            while (next < n && p > result->pattern_positions[2 * next + 1])
                next++;
            const bool inside = next < n && p >= result->pattern_positions[2 * next];
            if (!inside)
                reduced.push_back(text[p]);
        }
    }

    std::vector<std::string> &tokens = engine->tokens;
    if (q->tokenizer == nullptr || !qsy_text::tokenize(tokens, reduced.c_str(), q->tokenizer))
        return 0;
    // Terms are packed with a zero byte after each. Repeated words are kept and counted each time.
    for (const std::string &t : tokens) {
        if (q->noise_loaded && q->noise.count(t) != 0)
            continue;
        result->terms += t;
        result->terms.push_back('\0');
        result->nb_terms++;
    }
    return 1;
}

// The terms of result joined by separator.
std::string joined_terms(const qsy_result *result, char separator)
{
    std::string out;
    for (size_t at = 0; at < result->terms.size();) {
        const char *term = result->terms.c_str() + at;
        if (at != 0)
            out.push_back(separator);
        out += term;
        // Steps over the term and its zero byte, so the offset is 0 only for the first term, the
        // one that gets no separator before it.
        at += std::strlen(term) + 1;
    }
    return out;
}

// Holds a borrowed result for one scope, so that every early return gives it back. Copying is off
// because two copies would release the same result twice.
struct result_of_engine {
    qsy_engine *engine;
    qsy_result *result;
    explicit result_of_engine(qsy_engine *e) : engine(e), result(get_result_qsy_engine(e)) {}
    // The result may be null when none could be made; the release accepts that.
    ~result_of_engine() { release_result_qsy_engine(engine, result); }
    result_of_engine(const result_of_engine &) = delete;
    result_of_engine &operator=(const result_of_engine &) = delete;
};

}  // namespace

// The matched text leaves no term here; the concept survives only in pattern_infos, which
// match_qpattern reads.
int keyword_analyze_qsy(qsy_result *result, const char *question, const qsy *q, qsy_engine *engine)
{
    return analyze(result, question, q, engine, false);
}

int analyze_qsy(qsy_result *result, const char *question, const qsy *q, qsy_engine *engine)
{
    return analyze(result, question, q, engine, true);
}

size_t match_qpattern(void *, std::string &out, const qsy_result *result, size_t pos, const char *concepts_dir,
                      const char *concepts_name)
{
    // Cuts the text back to pos and appends from there; a pos beyond the end changes nothing. Each
    // return gives the resulting length, so an unchanged length means no value was added.
    if (pos < out.size())
        out.resize(pos);
    if (result == nullptr || result->nb_patterns == 0 || concepts_dir == nullptr || concepts_name == nullptr)
        return out.size();
    const std::string path = std::string(concepts_dir) + "/" + concepts_name + ".concepts";
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file)
        return out.size();
    // c_str() ends at the first zero byte, which leaves out the infos of later matches.
    const std::string first = result->pattern_infos.c_str();   // the first info
    const std::string wanted = first.substr(0, first.find(','));
    std::string line;
    // The file is read to its end: each line with the wanted key adds its value directly after the
    // previous one. Only the first comma splits, so "city,a,b" gives "a,b".
    while (read_line_qa(file.get(), line)) {
        const size_t comma = line.find(',');
        const std::string key = line.substr(0, comma);
        if (key == wanted)
            out += comma == std::string::npos ? std::string() : line.substr(comma + 1);
    }
    return out.size();
}

int32_t to_tcx_txt_qsy(std::string &out, const char *question, const qsy *q, qsy_engine *engine,
                       const char *concepts_dir, const char *concepts_name, int mode)
{
    out.clear();
    if (engine == nullptr)
        return 0;
    result_of_engine held(engine);
    if (held.result == nullptr)
        return 0;
    // Mode 0 writes the three-line query form; any other mode writes the terms alone, separated by
    // spaces and with the concept name among them.
    if (mode == 0) {
        if (!keyword_analyze_qsy(held.result, question, q, engine))
            return 0;
        // Terms "rent" and "now" give "PLUS_TERMS:rent,now", an empty WEIGHT_TERMS line and "PAT:
        // ", which match_qpattern then completes at the end.
        out = "PLUS_TERMS:" + joined_terms(held.result, ',') + "\nWEIGHT_TERMS:\nPAT: ";
        match_qpattern(nullptr, out, held.result, out.size(), concepts_dir, concepts_name);
    } else {
        if (!analyze_qsy(held.result, question, q, engine))
            return 0;
        out = joined_terms(held.result, ' ');
    }
    // 0 can also mean that the question held nothing but noise; in mode 0 the text is then still
    // written, while after a failure it is empty.
    return held.result->nb_terms;
}

int32_t to_tcx_qsy(hquery *query, const char *question, const qsy *q, qsy_engine *engine, const char *concepts_dir,
                   const char *concepts_name)
{
    std::string text;
    const int32_t n = to_tcx_txt_qsy(text, question, q, engine, concepts_dir, concepts_name, 0);
    // Without a concepts value the pattern line is empty, which the query reader refuses:
    // such a query has no pattern rather than a broken one.
    static constexpr char kEmptyPattern[] = "\nPAT: ";
    // sizeof counts the closing zero byte, so 1 is taken off to compare the 6 visible bytes.
    const size_t tail = sizeof kEmptyPattern - 1;
    if (text.size() >= tail && text.compare(text.size() - tail, tail, kEmptyPattern) == 0)
        text.resize(text.size() - tail);
    // Also runs when the analysis failed; the query then receives an empty text.
    if (query != nullptr)
        preprocess_hquery(query, text.c_str());
    return n;
}
