// qql: life cycles of the question and answer records.
#include "qvqa/qql.h"

#include <cctype>
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string_view>

#include "qvqa/tis_fs.h"
#include "qvskt/skt.h"
#include "qvstd/qv_diag.h"

// Makes the graph together with the query, so a query from here has both or is null. ids starts
// with its end mark, which means an empty list is one element long, not zero.
qql_query *init_qql_query()
{
    auto *query = new (std::nothrow) qql_query{};
    if (query == nullptr)
        return nullptr;
    if ((query->graph = init_tis_fs()) == nullptr) {
        delete query;
        return nullptr;
    }
    query->ids.push_back(QA_END_OF_IDS);
    return query;
}

// Resets the query for reuse while keeping its graph object. query must not be null.
void clear_qql_query(qql_query *query)
{
    // The graph pointer is saved before the assignment, which would otherwise overwrite it with
    // null and lose the graph.
    tis_fs *graph = query->graph;
    *query = qql_query{};
    query->graph = graph;
    query->ids.push_back(QA_END_OF_IDS);
    if (graph != nullptr) {
        clear_tis_fs(graph);
        // The two texts and the flag are reset here in addition to clear_tis_fs, so nothing from
        // the previous question stays in the graph.
        graph->text.clear();
        graph->second_text.clear();
        graph->second_flag = 0;
    }
}

void rm_qql_query(qql_query *query)
{
    if (query == nullptr)
        return;
    rm_tis_fs(query->graph, 0);
    delete query;
}

// Levels move one way. QQL_INVALID sticks once set, until clear_qql_query; QQL_QUESTION replaces
// anything but that; QQL_GRAPH does not replace QQL_QUESTION. Any other level is ignored.
void set_type_qql_query(qql_query *query, int32_t level)
{
    if (query->level == QQL_INVALID)
        return;
    if (level == QQL_INVALID || level == QQL_QUESTION || (level == QQL_GRAPH && query->level != QQL_QUESTION))
        query->level = level;
}

qql_result *init_qql_result()
{
    return new (std::nothrow) qql_result{};
}

void clear_qql_result(qql_result *result)
{
    *result = qql_result{};
}

void rm_qql_result(qql_result *result)
{
    delete result;
}

namespace {

// Decimal with leading blanks and an optional sign, up to the first non-digit; saturates.
int32_t number_of(std::string_view t)
{
    size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        negative = t[i++] == '-';
    int64_t v = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
        if (v <= INT32_MAX)
            v = v * 10 + (t[i] - '0');
    if (negative)
        v = -v;
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

bool starts(std::string_view t, std::string_view key)
{
    return t.substr(0, key.size()) == key;
}

// Splits at the first dash, so "10-20" gives first 10 and second 20. Without a dash the line is
// refused and its kind stays 0. What second means, an end or a number of documents, is decided in
// parse_qql_query.
int range_of(qql_line *line, int32_t kind, std::string_view rest)
{
    const size_t dash = rest.find('-');
    if (dash == std::string_view::npos)
        return 0;
    line->kind = kind;
    line->first = number_of(rest.substr(0, dash));
    line->second = number_of(rest.substr(dash + 1));
    return 1;
}

int32_t saturated(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// Scales relevancy to 36ths of the best and places the result in bands starting at 1, 4, 9, 16 and
// 25. With best 360 one step is 10, so relevancy 90 gives 9 steps and level 3, and 360 gives 36
// steps and level 5 before the cap. A best or relevancy of 0 or less gives level 0, which also
// avoids dividing by zero.
int32_t level_of(int32_t relevancy, int32_t best, int32_t top)
{
    if (best <= 0 || relevancy <= 0)
        return 0;
    const double x = static_cast<double>(relevancy) / (best / 36.0);
    // The ratio may be huge when the best is small; compare before converting.
    const int64_t steps = x >= 25.0 ? 25 : static_cast<int64_t>(x);
    int32_t level = steps == 0 ? 0 : steps <= 3 ? 1 : steps <= 8 ? 2 : steps <= 15 ? 3 : steps <= 24 ? 4 : 5;
    // The cap is what separates the two public scales: 5 in relevancy_level_qql and 4 in
    // relevancy_level_xu_qql.
    return level > top ? top : level;
}

}  // namespace

// Recognises a line by its prefix and returns 0 for anything else, an empty line included. The
// line record is reset first, so values from the previous line cannot leak through when it is
// reused.
int parse_line_qql_query(qql_line *line, const char *text, size_t length, int32_t *end_flag)
{
    const std::string_view t(text, length);
    line->kind = 0;
    line->first = line->second = 0;
    line->text.clear();
    if (starts(t, "GSEARCH:")) {
        try {
            // The text is taken as it stands after the colon, with any leading blank kept.
            line->text.assign(t.substr(8));
        } catch (const std::bad_alloc &) {
            return 0;
        }
        line->kind = QQL_LINE_GSEARCH;
        return 1;
    }
    if (starts(t, "ANSWER_RANGE:"))
        return range_of(line, QQL_LINE_ANSWER_RANGE, t.substr(13));
    if (starts(t, "DOC_RANGE:"))
        return range_of(line, QQL_LINE_DOC_RANGE, t.substr(10));
    if (starts(t, "ENDQ")) {
        // The flag is set here but not cleared for other lines, so the caller must zero it before
        // each call. kind stays 0 for this line, which makes the flag the one sign of the end.
        if (end_flag != nullptr)
            *end_flag = 1;
        return 1;
    }
    return 0;
}

int parse_line_qql_query(qql_line *line, const char *text, int32_t *end_flag)
{
    return parse_line_qql_query(line, text, std::strlen(text), end_flag);
}

// Applies each line to the query as it is read, so when a later line is refused the fields set by
// earlier ones remain. A text that ends without ENDQ is accepted, and so is an empty one, which
// leaves the query as it was.
int parse_qql_query(qql_query *query, const char *text, size_t length)
{
    const std::string_view all(text, length);
    qql_line line{};
    size_t at = 0;
    while (at < all.size()) {
        size_t nl = all.find('\n', at);
        if (nl == std::string_view::npos)
            nl = all.size();
        const std::string_view l = all.substr(at, nl - at);
        // For a last line without a newline this goes one past the size, which ends the loop and
        // makes the test after ENDQ see nothing left.
        at = nl + 1;
        int32_t end = 0;
        if (parse_line_qql_query(&line, l.data(), l.size(), &end) == 0)
            return 0;
        if (end != 0) {
            // A single newline after ENDQ is allowed, since at then equals the size. Anything
            // beyond it marks the query invalid for good and fails the parse.
            if (at < all.size()) {
                set_type_qql_query(query, QQL_INVALID);
                return 0;
            }
            return 1;
        }
        switch (line.kind) {
        case QQL_LINE_GSEARCH:
            try {
                query->text = line.text;
                query->text2 = line.text;
            } catch (const std::bad_alloc &) {
                return 0;
            }
            set_type_qql_query(query, QQL_QUESTION);
            break;
        case QQL_LINE_ANSWER_RANGE:
            query->from_a = line.first;
            query->to_a = line.second;
            break;
        case QQL_LINE_DOC_RANGE:
            query->from_d = line.first;
            // The second number of a document range is a length, not an end: "DOC_RANGE:10-5"
            // gives from_d 10 and to_d 15. An answer range keeps its second number as written. The
            // sum is made in 64 bits and then clamped, as two int32 values can overflow.
            query->to_d = saturated(static_cast<int64_t>(line.first) + line.second);
            break;
        default:
            break;
        }
    }
    return 1;
}

int parse_qql_query(qql_query *query, const char *text)
{
    return parse_qql_query(query, text, std::strlen(text));
}

namespace {

// Byte sources for the readers: one char, or EOF at the end or on an error.
struct file_source {
    FILE *file;
    int next() { return std::fgetc(file); }
};

struct socket_source {
    int socket;
    // Reads one byte at a time, so nothing after the query's last line is taken from the socket.
    // The unsigned char keeps byte 255 apart from EOF.
    int next()
    {
        unsigned char c = 0;
        return read_skt(socket, &c, 1) == 1 ? c : EOF;
    }
};

// Collects lines until ENDQ or the end of the source, and gives 1 when there was at least one
// line, 0 for an empty source and -1 on an error. A lone empty line counts as a line. On an error
// out is emptied, and the message goes to the socket when there is one.
template <typename Source> int read_query(std::string *out, Source source, int socket)
{
    out->clear();
    int lines = 0;
    const char *error = nullptr;
    try {
        std::string line;
        for (;;) {
            line.clear();
            int c = 0;
            while ((c = source.next()) != EOF && c != '\n') {
                // Tested before the character is added, so a line of exactly QQL_MAX_LINE
                // characters still passes.
                if (line.size() >= QQL_MAX_LINE) {
                    error = "ERROR query line too long\n";
                    break;
                }
                line.push_back(static_cast<char>(c));
            }
            if (error != nullptr)
                break;
            // Tells the end of the source from an empty line: an empty line arrives with c set to
            // the newline.
            if (c == EOF && line.empty())
                break;
            // The extra 1 is the newline added below, which a last line ending at EOF gets too.
            if (out->size() + line.size() + 1 > QQL_MAX_QUERY) {
                error = "ERROR query too large\n";
                break;
            }
            out->append(line);
            out->push_back('\n');
            ++lines;
            if (c == EOF || starts(line, "ENDQ"))
                break;
        }
    } catch (const std::bad_alloc &) {
        error = "ERROR query too large\n";
    }
    if (error != nullptr) {
        out->clear();
        if (socket != 0 && socket != QQL_NO_SOCKET)
            skt_write(socket, error);
        return -1;
    }
    return lines > 0 ? 1 : 0;
}

}  // namespace

int get_tcx_query(std::string *out, FILE *file)
{
    if (file == nullptr) {
        out->clear();
        return 0;
    }
    return read_query(out, file_source{file}, 0);
}

// The file wins when both sources are given, and the socket is then not used even for error
// messages, since 0 is passed in its place. Without a file, a socket of 0 counts as none, like
// QQL_NO_SOCKET.
int get_skt_tcx_query(std::string *out, FILE *file, int socket)
{
    if (file != nullptr)
        return read_query(out, file_source{file}, 0);
    if (socket == 0 || socket == QQL_NO_SOCKET) {
        out->clear();
        return 0;
    }
    return read_query(out, socket_source{socket}, socket);
}

// Turns a requested range into one with 0 <= lo <= hi <= count, where hi is exclusive. With count
// 12, the range 5 to 100 becomes 5 to 12, and 20 to 30 becomes the empty 12 to 12. A negative
// count is taken as 0.
void clamp_range_qql(int32_t first, int32_t end, int32_t count, int32_t *lo, int32_t *hi)
{
    const int64_t n = count < 0 ? 0 : count;
    int64_t a = first < 0 ? 0 : first;
    int64_t b = end;
    if (a > n)
        a = n;
    if (b > n)
        b = n;
    // Must come after both bounds are cut to n; a reversed range such as 3 to 1 then becomes the
    // empty range at 3.
    if (b < a)
        b = a;
    *lo = static_cast<int32_t>(a);
    *hi = static_cast<int32_t>(b);
}

int32_t relevancy_level_qql(int32_t relevancy, int32_t best)
{
    return level_of(relevancy, best, 5);
}

int32_t relevancy_level_xu_qql(int32_t relevancy, int32_t best)
{
    // Scores from 1000000 up take the top level whatever the best is. The others stop at 4, so
    // level 5 is reached through this test alone.
    if (relevancy >= 1000000)
        return 5;
    return level_of(relevancy, best, 4);
}

// Fills the entries in order: alternative 0 opens an entry and higher values of k add to an
// existing one. An entry more than one past the end is refused.
int add_equi_qql_query_nbool(qql_nbool *b, int32_t entry, int32_t k, const std::string &text)
{
    if (entry < 0 || k < 0 || static_cast<size_t>(entry) > b->size())
        return 0;
    try {
        if (k == 0) {
            // entry may equal the size, which appends, or lie below it, which cuts off the entries
            // after it. With three entries, entry 1 and k 0 leave two, the second holding just
            // this text.
            b->resize(static_cast<size_t>(entry) + 1);
            (*b)[entry].assign(1, text);
            return 1;
        }
        if (static_cast<size_t>(entry) == b->size())
            return 0;
        std::vector<std::string> &alternatives = (*b)[entry];
        // Alternatives may arrive out of order. Those skipped are empty strings until they are
        // set.
        if (alternatives.size() < static_cast<size_t>(k) + 1)
            alternatives.resize(static_cast<size_t>(k) + 1);
        alternatives[k] = text;
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return 1;
}

// Writes one line per entry with a blank after each alternative, the last one included. bad_alloc
// is not caught here; display_qql_query_nbool catches it.
void to_string_qql_query_nbool(std::string *out, const qql_nbool &b)
{
    out->assign("QQL_QUERY_NBOOL " + std::to_string(b.size()) + " entries\n");
    for (const std::vector<std::string> &entry : b) {
        for (const std::string &s : entry) {
            out->append(s);
            out->push_back(' ');
        }
        out->push_back('\n');
    }
}

int display_qql_query_nbool(FILE *file, const qql_nbool &b)
{
    std::string text;
    try {
        to_string_qql_query_nbool(&text, b);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0 ? 1 : 0;
}

namespace {

// The characters after tag up to the next newline (or the end, at most limit); empty without tag.
std::string_view tagged(std::string_view info, std::string_view tag, size_t limit = std::string_view::npos)
{
    const size_t at = info.find(tag);
    if (at == std::string_view::npos)
        return {};
    std::string_view rest = info.substr(at + tag.size());
    rest = rest.substr(0, rest.find('\n'));
    return rest.substr(0, limit);
}

// Joins the index callbacks with the words of one context at a time. Each read_context replaces
// those words, so what written and context_text give depends on the latest read. A callback that
// is not set gives empty text or no words, and for folded the id itself.
struct reply {
    const qql_index_view *index;
    std::vector<uint32_t> words;

    std::string text(uint32_t id) const { return index->word ? index->word(id) : std::string(); }
    uint32_t folded(uint32_t id) const { return index->folded ? index->folded(id) : id; }
    void read_context(int32_t doc, int32_t context)
    {
        // Cleared again on failure, in case the callback had added some words before it gave up.
        words.clear();
        if (!index->context_words || !index->context_words(doc, context, &words))
            words.clear();
    }
    std::string info(int32_t doc) const { return index->info ? index->info(doc) : std::string(); }
    // The term as written in the words read last; *found false when no word folds to it.
    uint32_t written(uint32_t term, bool *found) const
    {
        for (const uint32_t w : words)
            if (folded(w) == term) {
                *found = true;
                return w;
            }
        *found = false;
        return term;
    }
    void context_text(std::string *out, const char *lead)
    {
        for (const uint32_t w : words)
            if (folded(w) < QQL_FIRST_MARKER) {
                out->append(lead);
                out->append(text(w));
            }
    }
};

// format must hold exactly one %lld. The whole piece has to fit in 63 characters, as longer output
// is cut by snprintf, so variable text is appended separately.
void put(std::string *out, const char *format, int64_t a)
{
    char b[64];
    std::snprintf(b, sizeof b, format, static_cast<long long>(a));
    out->append(b);
}

// Takes the smaller of the two, so the announced number and the loops over answers agree and no
// index passes the end of answers.
size_t listed(const qql_result *r)
{
    return std::min<size_t>(r->nb_answers, r->answers.size());
}

void head(std::string *out, const qql_result *r)
{
    out->append("ANSWER_RESULTS\nNB_ANSWERS ");
    put(out, "%lld ", static_cast<int64_t>(listed(r)));
    put(out, "%lld\n", r->nb_candidates);
}

// Joins the terms with commas and stops at the end mark if one is present. The caller must first
// load the words of the answer's first document, or terms appear in their own form.
void terms_of(std::string *out, reply *rp, const qql_answer &a, bool report)
{
    bool first = true;
    for (const uint32_t t : a.terms) {
        if (t == QQL_END_OF_TERMS)
            break;
        bool found = false;
        const uint32_t w = rp->written(t, &found);
        if (!found && report)
            qv_diag(QV_DIAG_WARNING, "No case map for %u %s\n", t, rp->text(t).c_str());
        if (!first)
            out->push_back(',');
        out->append(rp->text(w));
        first = false;
    }
}

// Tries both outputs: a failed socket write does not keep the text from the file, but either
// failure makes the result 0. With neither output given it returns 1.
int send(const std::string &text, FILE *file, int socket)
{
    int ok = 1;
    // A reply too long for one int32 write still goes whole, or the write is a failure.
    if (socket != QQL_NO_SOCKET && socket != 0 &&
        write_n_skt_size_t(socket, text.data(), text.size()) != static_cast<int64_t>(text.size()))
        ok = 0;
    if (file != nullptr && (std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fflush(file) != 0))
        ok = 0;
    return ok;
}

}  // namespace

// Builds the whole reply in memory. xu changes two things, the level scale and the tag the URL is
// taken from. On a memory failure 0 is returned and out may hold part of a reply.
int to_string_qql_result(std::string *out, const qql_result *r, const qql_index_view *index, int xu)
{
    try {
        out->clear();
        reply rp{index, {}};
        head(out, r);
        for (size_t i = 0; i < listed(r); ++i) {
            const qql_answer &a = r->answers[i];
            // Cleared so that an answer without documents does not borrow spellings from the
            // answer before it.
            rp.words.clear();
            if (!a.docs.empty())
                rp.read_context(a.docs[0].doc_id, a.docs[0].context_no);
            put(out, "ANSWER %lld\nSTR = ", a.candidate);
            terms_of(out, &rp, a, false);
            const int32_t level = xu != 0 ? relevancy_level_xu_qql(a.score, r->best_score)
                                          : relevancy_level_qql(a.score, r->best_score);
            put(out, "\nREL = %lld", level);
            put(out, "\nNB_DOCS = %lld", static_cast<int64_t>(a.docs.size()));
            // Two numbers stand on the NB_DOCS line: the documents listed below, then the
            // supporting count stored in the answer.
            put(out, " %lld", a.nb_supporting);
            for (size_t j = 0; j < a.docs.size(); ++j) {
                const qql_shown_doc &d = a.docs[j];
                put(out, "\nDOC %lld", static_cast<int64_t>(j));
                put(out, "\nID = %lld", d.doc_id);
                put(out, "\nDOC_REL = %lld\nURL = ", d.score);
                out->append(index->url_prefix);
                // Kept in a named string because tagged returns views into it for the URL, the
                // title and the date.
                const std::string info = rp.info(d.doc_id);
                out->append(tagged(info, xu != 0 ? "url=" : "PATH:"));
                out->append("\nTITLE = ");
                out->append(tagged(info, "TITLE:"));
                out->append("\nDATE = ");
                out->append(tagged(info, "PDATE:"));
                out->append("\nCONTEXT =");
                // Replaces the words that spelled the answer, which is why terms_of runs before
                // this loop.
                rp.read_context(d.doc_id, d.context_no);
                rp.context_text(out, " ");
                out->append("\nEND_DOC");
            }
            out->append("\nEND_ANSWER\n");
        }
        out->append("END_RESULTS\n");
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return 1;
}

namespace {

int newer_form(FILE *file, const qql_result *r, const qql_index_view *index, int socket, int xu)
{
    if (!index->url_prefix.empty())
        qv_diag(QV_DIAG_PROGRESS, "PATH: %s\n", index->url_prefix.c_str());
    std::string text;
    // Nothing is sent until the reply is complete, so a memory failure while building it leaves
    // both outputs untouched.
    return to_string_qql_result(&text, r, index, xu) == 1 ? send(text, file, socket) : 0;
}

}  // namespace

int display_skt_qql_result(FILE *file, const qql_result *r, const qql_index_view *index, int socket)
{
    return newer_form(file, r, index, socket, 0);
}

int display_skt_qql_result_xu(FILE *file, const qql_result *r, const qql_index_view *index, int socket)
{
    return newer_form(file, r, index, socket, 1);
}

int display_qql_result(FILE *file, const qql_result *r, const qql_index_view *index)
{
    return display_skt_qql_result(file, r, index, QQL_NO_SOCKET);
}

int display_qql_result_xu(FILE *file, const qql_result *r, const qql_index_view *index)
{
    return display_skt_qql_result_xu(file, r, index, QQL_NO_SOCKET);
}

// Follows the same path as to_string_qql_result with another layout. The URL and the date come
// from index callbacks instead of tags, the document score is labelled REL, the title has a length
// limit, and terms not found in the first document are reported as warnings.
int old_display_skt_qql_result(FILE *file, const qql_result *r, const qql_index_view *index, int socket)
{
    std::string out;
    try {
        reply rp{index, {}};
        head(&out, r);
        for (size_t i = 0; i < listed(r); ++i) {
            const qql_answer &a = r->answers[i];
            rp.words.clear();
            if (!a.docs.empty())
                rp.read_context(a.docs[0].doc_id, a.docs[0].context_no);
            put(&out, "ANSWER %lld\nSTR = ", a.candidate);
            // A term the first document does not spell is shown in its own form.
            terms_of(&out, &rp, a, true);
            put(&out, "\nREL = %lld", relevancy_level_qql(a.score, r->best_score));
            put(&out, "\nNB_DOCS = %lld", static_cast<int64_t>(a.docs.size()));
            put(&out, " %lld\n", a.nb_supporting);
            for (size_t j = 0; j < a.docs.size(); ++j) {
                const qql_shown_doc &d = a.docs[j];
                put(&out, "DOC %lld", static_cast<int64_t>(j));
                put(&out, "\nID = %lld", d.doc_id);
                put(&out, "\nREL = %lld\nURL = ", d.score);
                out.append(index->url ? index->url(d.doc_id) : std::string());
                out.append("\nTITLE = ");
                // The view from tagged points into the temporary that rp.info returns, which lasts
                // until this append is done.
                out.append(tagged(rp.info(d.doc_id), "TITLE:", 993));
                // Without a date callback the date is 0. The label ends in a blank and each word
                // brings its own, so two blanks come before the first word, where the newer form
                // has one.
                put(&out, "\nDATE = %lld\nCONTEXT = ", index->date ? index->date(d.doc_id) : 0);
                rp.read_context(d.doc_id, d.context_no);
                rp.context_text(&out, " ");
                out.append("\nEND_DOC\n");
            }
            out.append("END_ANSWER\n");
        }
        out.append("END_RESULTS\n");
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return send(out, file, socket);
}
