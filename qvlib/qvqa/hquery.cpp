/*
 * Fills a question record in one of two ways. preprocess_hquery reads keyword lines, turns their
 * terms into ids through the alphabet and compiles the pattern; it needs set_alphabet_hquery
 * first, since without an alphabet no term is found. qql0_to_hquery instead starts from a parsed
 * query, builds a Boolean state of disjunctions from index terms, passes the query's automaton to
 * the pattern and writes the question's word ids back into the query. Both work on the pattern and
 * Boolean state that init_hquery makes and rm_hquery releases. Running out of memory is caught
 * inside and answered with 0 or null.
 */
#include "qvqa/hquery.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_display.h"
#include "qvidx/index_qa/index_qa.h"
#include "qvqa/qa_result_concepts.h"
#include "qvqa/qql.h"
#include "qvqa/tis_fs.h"
#include "qvqa/tis_state.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace {

constexpr size_t INITIAL_TERMS = 100;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Returns a view into the caller's text, valid only as long as that text; only spaces and tabs are
// dropped.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && is_blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back()))
        s.remove_suffix(1);
    return s;
}

uint32_t lookup(const hquery *q, std::string_view term)
{
    // Answers QV_NONE without asking the alphabet, so callers need a single test for not found.
    if (q->alphabet == nullptr || term.empty())
        return QV_NONE;
    // A view has no NUL at its end, hence the copy before the C-style call.
    return inString_alph_o(q->alphabet, std::string(term).c_str(), nullptr);
}

// Calls item for every ","-separated item of a line, blanks around it dropped, empty ones skipped.
template <typename Item> void for_each_item(std::string_view line, Item item)
{
    // "a, ,b" gives "a", then a blank item that is skipped, then "b", where no comma is left and
    // the loop ends.
    while (!line.empty()) {
        const size_t comma = line.find(',');
        const std::string_view one = trimmed(line.substr(0, comma));
        if (!one.empty())
            item(one);
        if (comma == std::string_view::npos)
            break;
        line.remove_prefix(comma + 1);
    }
}

// An unknown term is reported and marked in missing_term but does not stop the reading, so the
// caller has to look at that flag. missing_format must take exactly one string.
void read_plus_terms(hquery *q, std::string_view line, std::vector<uint32_t> *terms, const char *missing_format)
{
    for_each_item(line, [&](std::string_view term) {
        const uint32_t id = lookup(q, term);
        if (id == QV_NONE) {
            qv_diag(QV_DIAG_WARNING, missing_format, std::string(term).c_str());
            q->missing_term = 1;
        } else {
            terms->push_back(id);
        }
    });
}

// Text that starts with no number reads as 0. A value too large for a float, such as 1e99, becomes
// infinity in strtof and is replaced by HQUERY_MAX_WEIGHT.
float read_weight(std::string_view text)
{
    const float w = std::strtof(std::string(trimmed(text)).c_str(), nullptr);
    return std::isfinite(w) ? w : HQUERY_MAX_WEIGHT;
}

// Terms and weights grow in pairs, so entry i of one belongs to entry i of the other;
// display_hquery relies on it. Items without a colon and unknown terms are dropped silently,
// without setting missing_term.
void read_weight_terms(hquery *q, std::string_view line, std::vector<uint32_t> *terms, std::vector<float> *weights)
{
    for_each_item(line, [&](std::string_view item) {
        // The first colon splits the item: "a:b:2" looks up "a" and reads "b:2" as its weight,
        // which gives 0.
        const size_t colon = item.find(':');
        if (colon == std::string_view::npos)
            return;
        const uint32_t id = lookup(q, trimmed(item.substr(0, colon)));
        if (id == QV_NONE)
            return;
        terms->push_back(id);
        weights->push_back(read_weight(item.substr(colon + 1)));
    });
}

bool starts_with(std::string_view line, std::string_view keyword)
{
    return line.substr(0, keyword.size()) == keyword;
}

// The term's name, or its id when the alphabet has no text for it.
std::string term_name(const hquery *q, uint32_t id, d_string *scratch)
{
    // A null scratch is allowed and simply leads to the id, so the dump still works when the
    // string could not be made.
    if (q->alphabet != nullptr && scratch != nullptr && getDString_alph_o(q->alphabet, scratch, id) == 1)
        return get_buff_d_string(scratch);
    return std::to_string(id);
}

// ---- From the router's products ------------------------------------------------------------

constexpr int32_t KIND_NONE = -1;
// Only content words bring index terms into the Boolean state; a concept word just has to be
// present, and the other kind adds nothing.
constexpr int32_t KIND_CONTENT = 0;
constexpr int32_t KIND_CONCEPT = 1;
constexpr int32_t KIND_OTHER = 2;

// A word's kind by its case-folded id, and the indexed form of a content word.
int32_t word_kind(const index_qa *index, uint32_t word, uint32_t *form)
{
    uint32_t word_class = INDEX_QA_NO_WORD;
    *form = indexed_form_index_qa(index, word, &word_class);
    // INDEX_QA_NO_WORD is the upper bound of real forms, so a smaller number is an indexed term.
    if (*form < INDEX_QA_NO_WORD)
        return KIND_CONTENT;
    if (word_class == INDEX_MAP_CONCEPT)
        return KIND_CONCEPT;
    // The range test depends on the numeric order of the INDEX_MAP_ classes between these two
    // ends.
    if (word_class >= INDEX_MAP_STOPWORD && word_class <= INDEX_MAP_FINAL_PUNCTUATION)
        return KIND_OTHER;
    return KIND_NONE;
}

// A disjunction of the terms; false when no memory (nothing then handed over).
bool add_disjunction(tis_state_nrmbool *n, const std::vector<uint32_t> &terms)
{
    tis_dis_state *d = init_tis_dis_state();
    if (d == nullptr)
        return false;
    for (uint32_t term : terms) {
        tis_tstate *t = init_tis_tstate();
        if (t == nullptr || add_term_tis_dis_state(d, t) != 1) {
            // Until it is added, the term state is not part of the disjunction, so both are
            // released here. After that the disjunction carries its terms, and the failure below
            // releases it alone.
            rm_tis_tstate(t, 0);
            rm_tis_dis_state(d, 0);
            return false;
        }
        set_term_tis_tstate(t, static_cast<int32_t>(term));
    }
    if (add_member_tis_state_nrmbool(n, d) != 1) {
        rm_tis_dis_state(d, 0);
        return false;
    }
    return true;
}

// Step over the exact form: one disjunction per Boolean entry that has an indexed term.
bool bool_from_entries(tis_state_nrmbool *n, const qql_query *query, const index_qa *index)
{
    std::vector<uint32_t> terms;
    for (const std::vector<std::string> &entry : query->norm_bool) {
        terms.clear();
        for (const std::string &word : entry) {
            const uint32_t form = lookup_word_index_qa(index, word.c_str(), nullptr);
            if (form < INDEX_QA_NO_WORD)
                terms.push_back(form);
        }
        // An entry with no indexed word is left out instead of failing the question: with "car"
        // indexed and "zzz" not, the entries {car} and {zzz} give one disjunction.
        if (!terms.empty() && !add_disjunction(n, terms))
            return false;
    }
    return true;
}

// Step over the positions: each position's words must be of one kind; content positions
// give disjunctions, and a concept position must be there. 1, 0 with the diagnostic, -1
// when no memory.
int bool_from_positions(tis_state_nrmbool *n, const fsq_parsed &parsed, const index_qa *index)
{
    // Disjunctions are added as positions are read, so a 0 or -1 can leave n holding those of
    // earlier positions.
    bool concept_found = false;
    std::vector<uint32_t> terms;
    for (const std::vector<std::string> &position : parsed.positions) {
        terms.clear();
        int32_t kind = KIND_NONE;
        for (const std::string &word : position) {
            const uint32_t id = word_number_index_qa(index, word.c_str());
            if (id == INDEX_QA_NO_WORD)
                continue;   // a missing word; a position of missing words has no kind
            uint32_t form = INDEX_QA_NO_WORD;
            const int32_t k = word_kind(index, id, &form);
            if (k == KIND_NONE)
                continue;
            // The first word with a kind sets the position's kind, and later ones must agree;
            // words without a kind were passed over above and cannot clash.
            if (kind != KIND_NONE && k != kind) {
                qv_diag(QV_DIAG_WARNING, "Inconsistent term types: %s %d\n", word.c_str(), k);
                return 0;
            }
            kind = k;
            if (k == KIND_CONTENT)
                terms.push_back(form);
        }
        // An empty position ends here too, reported with an empty name.
        if (kind == KIND_NONE) {
            qv_diag(QV_DIAG_WARNING, "No exemplars of term found: %s\n",
                    position.empty() ? "" : position.front().c_str());
            return 0;
        }
        if (kind == KIND_CONCEPT)
            concept_found = true;
        if (kind == KIND_CONTENT && !add_disjunction(n, terms))
            return -1;
    }
    if (!concept_found) {
        qv_diag(QV_DIAG_WARNING, "No concept found\n");
        return 0;
    }
    return 1;
}

// Replaces the query's ids with one per token of text2, closed by QA_END_OF_IDS. Without a
// tokenizer the list is the end mark alone, which still counts as success.
bool store_question_ids(qql_query *query, const index_qa *index, tokenizer_o *tokenizer)
{
    query->ids.clear();
    if (tokenizer != nullptr) {
        token *t = getToken_tokenizer_o(tokenizer);
        if (t == nullptr)
            return false;
        const char *text = query->text2.c_str();
        // The same token record is refilled on each call, so its text is looked up before the next
        // one is fetched.
        for (token *got = first_token_tokenizer_o(tokenizer, t, text); got != nullptr;
             got = next_token_tokenizer_o(tokenizer, t, text))
            query->ids.push_back(word_number_index_qa(index, get_buff_d_string(got->text)));
        rmToken_tokenizer_o(tokenizer, t, 0);
    }
    query->ids.push_back(QA_END_OF_IDS);
    return true;
}

}  // namespace

hquery *init_hquery()
{
    auto *q = new (std::nothrow) hquery{};
    if (q == nullptr)
        return nullptr;
    try {
        // Reserving is only a head start; the lists can grow past INITIAL_TERMS.
        for (auto *v : {&q->plus_terms, &q->weight_terms, &q->dplus_terms, &q->dweight_terms})
            v->reserve(INITIAL_TERMS);
        q->weights.reserve(INITIAL_TERMS);
        q->dweights.reserve(INITIAL_TERMS);
    } catch (const std::bad_alloc &) {
        // A plain delete is enough, as neither the pattern nor the Boolean state has been made
        // yet.
        delete q;
        return nullptr;
    }
    std::memcpy(q->bounds, HQUERY_DEFAULT_BOUNDS, sizeof q->bounds);
    q->pattern = init_hquery_pattern();
    q->nbool = init_tis_state_nrmbool();
    if (q->pattern == nullptr || q->nbool == nullptr) {
        // From here one of the two parts may exist, so the release goes through rm_hquery.
        rm_hquery(q, 0);
        return nullptr;
    }
    return q;
}

void rm_hquery(hquery *q, int32_t owner)
{
    if (q == nullptr)
        return;
    // With count 2 and owner 0, a call with owner 0 lowers it to 1 and the next call frees the
    // record; a call with another owner leaves it at 2. At 1 or below the owner is not compared.
    if (q->count > 1) {
        if (q->owner == owner)
            q->count--;
        return;
    }
    rm_hquery_pattern(q->pattern);
    rm_tis_state_nrmbool(q->nbool, 0);
    // Gives back the use taken in set_alphabet_hquery.
    if (q->alphabet != nullptr)
        rm_alph_o(q->alphabet, 0);
    delete q;
}

// Empties what the keyword lines fill, each weight list together with its terms. Bounds, alphabet,
// pattern and Boolean state stay, and the vectors keep their room.
void clear_hquery(hquery *q)
{
    if (q == nullptr)
        return;
    q->missing_term = 0;
    q->plus_terms.clear();
    q->weight_terms.clear();
    q->weights.clear();
    q->dplus_terms.clear();
    q->dweight_terms.clear();
    q->dweights.clear();
    q->docs_mode = 0;
}

// Setting the same alphabet again takes no second use, and null just drops the current one. Ids
// already in the term lists are not looked up anew, so they keep the old alphabet's numbering.
void set_alphabet_hquery(hquery *q, alph_o *alphabet)
{
    if (q == nullptr || q->alphabet == alphabet)
        return;
    if (alphabet != nullptr)
        add_count_alph_o(alphabet);
    if (q->alphabet != nullptr)
        rm_alph_o(q->alphabet, 0);
    q->alphabet = alphabet;
}

int display_hquery(FILE *file, const hquery *q)
{
    if (file == nullptr || q == nullptr)
        return 0;
    // The first part of the dump is built in memory, so if memory runs out nothing of it reaches
    // the file.
    d_string *scratch = init_d_string(64);
    std::string out = "HQUERY\n";
    try {
        out += "BOUNDS: " + std::to_string(q->bounds[0]) + " " + std::to_string(q->bounds[1]) + " " +
               std::to_string(q->bounds[2]) + " " + std::to_string(q->bounds[3]) + "\n";
        out += std::to_string(q->plus_terms.size()) + " mandatory terms: ";
        for (size_t i = 0; i < q->plus_terms.size(); i++)
            out += (i == 0 ? "" : ",") + term_name(q, q->plus_terms[i], scratch);
        out += "\n" + std::to_string(q->weight_terms.size()) + " weight terms: ";
        // The longest float prints as colon, sign, 39 digits, point and 6 decimals, 48 characters,
        // so 64 holds every weight.
        char weight[64];
        for (size_t i = 0; i < q->weight_terms.size(); i++) {
            std::snprintf(weight, sizeof weight, ":%f", static_cast<double>(q->weights[i]));
            out += (i == 0 ? "" : ",") + term_name(q, q->weight_terms[i], scratch) + weight;
        }
        out += "\n";
    } catch (const std::bad_alloc &) {
        free_d_string(scratch);
        return 0;
    }
    free_d_string(scratch);
    fso *pattern = q->pattern != nullptr ? q->pattern->automaton : nullptr;
    if (std::fputs(out.c_str(), file) < 0)
        return 0;
    if (pattern == nullptr)
        return std::fputs("NO PATTERN\n", file) >= 0 ? 1 : 0;
    if (std::fputs("PATTERN:\n", file) < 0)
        return 0;
    display_fso(file, pattern, 1);
    // The automaton's dump is judged by the stream's error flag, which also reports an error left
    // from before.
    return std::ferror(file) == 0 ? 1 : 0;
}

// Gives 1 at ENDQ or at the end of the text, and 0 for null arguments, no memory or a pattern that
// does not compile. Lists read before such a failure stay filled.
int preprocess_hquery(hquery *q, const char *text)
{
    if (q == nullptr || text == nullptr)
        return 0;
    clear_hquery(q);
    qv_diag(QV_DIAG_PROGRESS, "RAW INPUT: %s\n", text);
    std::string_view rest(text);
    try {
        while (!rest.empty()) {
            // Skipping whole runs of line ends makes "\r\n" count as one break and drops empty
            // lines.
            while (!rest.empty() && (rest.front() == '\r' || rest.front() == '\n'))
                rest.remove_prefix(1);
            const size_t end = rest.find_first_of("\r\n");
            std::string_view line = rest.substr(0, end);
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
            auto after = [&line](std::string_view keyword) {
                std::string_view body = line.substr(keyword.size());
                while (!body.empty() && is_blank(body.front()))
                    body.remove_prefix(1);
                return body;
            };
            // Keywords are matched as case-sensitive prefixes at the line's very start, so an
            // indented keyword is passed over. "DPLUS_TERMS:" does not begin with "PLUS_TERMS:",
            // so the order of these tests does not matter.
            if (starts_with(line, "ENDQ"))
                return 1;
            if (starts_with(line, "DOCS:"))
                q->docs_mode = 1;
            else if (starts_with(line, "PLUS_TERMS:"))
                read_plus_terms(q, after("PLUS_TERMS:"), &q->plus_terms, "TERM_NOT_FOUND: %s\n");
            else if (starts_with(line, "WEIGHT_TERMS:"))
                read_weight_terms(q, after("WEIGHT_TERMS:"), &q->weight_terms, &q->weights);
            else if (starts_with(line, "DPLUS_TERMS:"))
                read_plus_terms(q, after("DPLUS_TERMS:"), &q->dplus_terms, "TERM_NOT_FOUND_HERE3: %s\n");
            else if (starts_with(line, "DWEIGHT_TERMS:"))
                read_weight_terms(q, after("DWEIGHT_TERMS:"), &q->dweight_terms, &q->dweights);
            else if (starts_with(line, "PAT:")) {
                if (compile_hquery_pattern(q->pattern, std::string(after("PAT:")).c_str(), q->alphabet) != 1)
                    return 0;
            }
            // Any other line is passed over, so that reading always moves on.
        }
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return 1;
}

int qql0_to_hquery(hquery *q, qql_query *query, const index_qa *index, tokenizer_o *tokenizer)
{
    if (q == nullptr || query == nullptr || index == nullptr || query->graph == nullptr)
        return 0;
    // A fresh Boolean state per question, so that an earlier one's members do not stay.
    tis_state_nrmbool *n = init_tis_state_nrmbool();
    if (n == nullptr)
        return 0;
    // The new state belongs to q before it is filled, so the failure returns below need no release
    // of their own.
    rm_tis_state_nrmbool(q->nbool, 0);
    q->nbool = n;
    const tis_fs *graph = query->graph;
    try {
        // The exact form takes its terms from norm_bool and requires no concept; the other forms
        // go by positions and fail without one.
        if (graph->parsed.kind == FSQ_EXACT) {
            if (!bool_from_entries(n, query, index))
                return 0;
        } else if (bool_from_positions(n, graph->parsed, index) != 1) {
            return 0;
        }
        // Reached only when the disjunctions are complete.
        q->bool_form = 1;
        set_automaton_hquery_pattern(q->pattern, graph->graph);
        // A failure here still gives 0, although the Boolean state and the automaton are already
        // in place.
        return store_question_ids(query, index, tokenizer) ? 1 : 0;
    } catch (const std::bad_alloc &) {
        return 0;
    }
}
