// qa_client_result: accessors, ordering, copies, the raw form and the XML forms.
#include "qvix/client/qa_client_result.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "qvstd/d_string.h"

namespace {

using std::string_view;

// Looks an answer up by the table size, not by nb_answers. The two can differ: setters grow the
// table without counting, and a parsed answer without stored lines is counted but has no slot.
// Callers have to handle null, and the pointer goes stale as soon as the table grows.
const qa_client_answer *answer_at(const qa_client_result *r, uint32_t a)
{
    return a < r->answers.size() ? &r->answers[a] : nullptr;
}

// Grows the table up to index a and leaves nb_answers as it was, so a slot made here by a setter
// is not yet a counted answer. Growing may move the entries, which ends references taken earlier.
// The sum is done in size_t so that the highest uint32_t index does not wrap to 0.
qa_client_answer &answer_slot(qa_client_result *r, uint32_t a)
{
    if (a >= r->answers.size())
        r->answers.resize(static_cast<size_t>(a) + 1);
    return r->answers[a];
}

// Null covers both a missing answer and a missing document. Like answer_at it goes by the table
// size and not by nb_docs.
const qa_client_doc *doc_at(const qa_client_result *r, uint32_t a, uint32_t d)
{
    const qa_client_answer *ans = answer_at(r, a);
    return ans != nullptr && d < ans->docs.size() ? &ans->docs[d] : nullptr;
}

// Makes the answer slot as well when it is missing. The document count stays untouched;
// add_doc_to_answer_qa_client_result and the parser set it themselves.
qa_client_doc &doc_slot(qa_client_result *r, uint32_t a, uint32_t d)
{
    qa_client_answer &ans = answer_slot(r, a);
    if (d >= ans.docs.size())
        ans.docs.resize(static_cast<size_t>(d) + 1);
    return ans.docs[d];
}

// A missing text and an empty one look the same to the caller: out ends up cleared in both cases.
void copy_out(const std::string *text, d_string *out)
{
    if (text == nullptr || text->empty())
        clear_d_string(out);
    else
        strcpy_d_string(out, text->c_str());
}

// A view into an info text has no terminating zero of its own, so it goes through a temporary
// string before the C-style copy.
void copy_out(string_view text, d_string *out)
{
    clear_d_string(out);
    if (!text.empty())
        strcpy_d_string(out, std::string(text).c_str());
}

// The non-empty lines of an info text.
std::vector<string_view> info_lines(const std::string &info)
{
    // The views point into info itself: they hold as long as that string lives unchanged, so
    // callers must not set the info while using them.
    std::vector<string_view> lines;
    string_view rest(info);
    while (!rest.empty()) {
        // Without a further newline nl is npos and substr takes the whole remainder, so a last
        // line without its newline still counts. "A=1\n\nB=2" gives "A=1" and "B=2".
        const size_t nl = rest.find('\n');
        const string_view line = rest.substr(0, nl);
        if (!line.empty())
            lines.push_back(line);
        if (nl == string_view::npos)
            break;
        rest.remove_prefix(nl + 1);
    }
    return lines;
}

// A line without "=" is all name, because substr with npos keeps the full line.
string_view name_of(string_view line)
{
    return line.substr(0, line.find('='));
}

// Splits at the first "=", so later ones belong to the value: "K=a=b" gives "a=b". A line without
// "=" has an empty value.
string_view value_of(string_view line)
{
    const size_t eq = line.find('=');
    return eq == string_view::npos ? string_view() : line.substr(eq + 1);
}

// Blank lines do not count, which keeps this number in step with the index n that field_name and
// field_value take.
uint32_t nb_fields(const std::string *info)
{
    return info != nullptr ? static_cast<uint32_t>(info_lines(*info).size()) : 0;
}

// Returns 1 when field n exists and 0 otherwise, the reverse of field_value and
// field_value_by_name. out is cleared first, so a miss leaves it empty.
int field_name(const std::string *info, uint32_t n, d_string *out)
{
    clear_d_string(out);
    if (info == nullptr)
        return 0;
    const auto lines = info_lines(*info);
    if (n >= lines.size())
        return 0;
    copy_out(name_of(lines[n]), out);
    return 1;
}

// Returns 0 when field n exists and 1 when it does not. A field with an empty value also returns
// 0, so the return code and not an empty out tells a miss.
int field_value(const std::string *info, uint32_t n, d_string *out)
{
    clear_d_string(out);
    if (info == nullptr)
        return 1;
    const auto lines = info_lines(*info);
    if (n >= lines.size())
        return 1;
    copy_out(value_of(lines[n]), out);
    return 0;
}

// The first line with the name wins, unlike url_and_context, where the last one does. Returns 0
// when found, 1 for a miss or a null name.
int field_value_by_name(const std::string *info, const char *name, d_string *out)
{
    clear_d_string(out);
    if (info == nullptr || name == nullptr)
        return 1;
    const string_view wanted(name);
    // The size test comes first so that the index after the name stays inside the line. Requiring
    // "=" right there keeps "URL" from matching "URLX=1", and a line without "=" does not match at
    // all.
    for (string_view line : info_lines(*info))
        if (line.size() > wanted.size() && line.substr(0, wanted.size()) == wanted && line[wanted.size()] == '=') {
            copy_out(line.substr(wanted.size() + 1), out);
            return 0;
        }
    return 1;
}

// Clamping shared by the copy and the raw writer: a negative or too large end is the last
// index, a start of 0 or below the first.
void clamp(int64_t &from, int64_t &to, uint32_t count)
{
    // With a count of 5, the range 2 to 9 becomes 2 to 4, and 7 to -1 becomes 7 to 4, which
    // callers take as empty. A count of 0 gives an end of -1, below any start. The signed 64-bit
    // type is what lets the end be -1 and still hold every uint32_t count.
    if (to < 0 || to >= static_cast<int64_t>(count))
        to = static_cast<int64_t>(count) - 1;
    if (from <= 0)
        from = 0;
}

// Escaping for element text and attribute values.
void append_escaped(std::string &out, string_view text)
{
    // Works character by character on the source text, so an ampersand produced by one replacement
    // is not escaped again.
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
}

// A CDATA section cannot hold "]]>": it is closed and reopened around the ">".
void append_cdata(std::string &out, string_view text)
{
    out += "<![CDATA[";
    size_t at;
    // The cut falls after the two brackets. "a]]>b" puts "a]]" into the first section and ">b"
    // into the second, so neither holds the closing mark and a reader joining them gets the text
    // back.
    while ((at = text.find("]]>")) != string_view::npos) {
        out.append(text.substr(0, at + 2));
        out += "]]><![CDATA[";
        text.remove_prefix(at + 2);
    }
    out.append(text);
    out += "]]>";
}

// One element per info line, the name as its id attribute and the value as its text. Both are
// escaped, while tag is written as it is and must be a valid element name. skip_url_context is for
// document infos, whose URL and CONTEXT the callers write as elements of their own.
void append_info_elements(std::string &out, const char *tag, const std::vector<string_view> &lines,
                          bool skip_url_context)
{
    for (string_view line : lines) {
        const string_view name = name_of(line);
        if (skip_url_context && (name == "URL" || name == "CONTEXT"))
            continue;
        out += '<';
        out += tag;
        out += " id=\"";
        append_escaped(out, name);
        out += "\">";
        append_escaped(out, value_of(line));
        out += "</";
        out += tag;
        out += ">\n";
    }
}

// The values of the last URL and CONTEXT lines.
void url_and_context(const std::vector<string_view> &lines, string_view &url, string_view &context)
{
    // Both start empty, so a document without these lines gets empty elements. The results are
    // views into the info text behind lines and share its lifetime.
    url = context = string_view();
    for (string_view line : lines) {
        const string_view name = name_of(line);
        if (name == "URL")
            url = value_of(line);
        else if (name == "CONTEXT")
            context = value_of(line);
    }
}

std::string number(uint64_t n)
{
    return std::to_string(n);
}

// Entries in a clamped range; a start past its end holds none.
uint32_t span(int64_t from, int64_t to)
{
    return from > to ? 0 : static_cast<uint32_t>(to - from + 1);
}

// A document number read from outside text is used as a table index: beyond this it is
// taken for garbage and that document's lines are dropped.
constexpr uint32_t kMaxReadDocIndex = 1u << 16;

const char *const kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";

}  // namespace

// Returns null when the object itself cannot be allocated. The caller owns the result and hands it
// to free_qa_client_result.
qa_client_result *init_qa_client_result()
{
    auto *result = new (std::nothrow) qa_client_result;
    if (result == nullptr)
        return nullptr;
    result->nb_answers = 0;
    result->total = 0;
    // Room for the first ten answers without moving the table; its size stays 0.
    result->answers.reserve(10);
    return result;
}

void clear_qa_client_result(qa_client_result *result)
{
    result->nb_answers = 0;
    result->total = 0;
    // Drops uncounted slots as well, so values set ahead of an add do not reach the next use of
    // the object.
    result->answers.clear();
}

void free_qa_client_result(qa_client_result *result)
{
    delete result;
}

// The variant without duplicates: a text already held keeps its index and at most has its
// relevance raised.
int32_t add_answer_qa_client_result(qa_client_result *result, const char *text, uint32_t relevance)
{
    return add_answer_ex_qa_client_result(result, text, relevance, 0);
}

// Returns the index of the answer, new or found, or -1 for a null text. With duplicates refused,
// adding "x" with relevance 3 and then 7 leaves one answer with relevance 7 and returns the same
// index twice. A merge changes neither count and leaves weight, info and documents alone.
int32_t add_answer_ex_qa_client_result(qa_client_result *result, const char *text, uint32_t relevance,
                                       int allow_duplicates)
{
    if (text == nullptr)
        return -1;
    if (allow_duplicates == 0) {
        const int32_t found = answer_exists_qa_client_result(result, text);
        if (found >= 0) {
            qa_client_answer &ans = result->answers[static_cast<uint32_t>(found)];
            ans.relevance = std::max(ans.relevance, relevance);
            return found;
        }
    }
    // The next index comes from nb_answers and not from the table size, as the table may already
    // hold uncounted slots.
    const uint32_t index = result->nb_answers;
    qa_client_answer &ans = answer_slot(result, index);
    // The slot may have been filled by a setter before it was counted; resetting it keeps an old
    // weight, info or document list out of the new answer.
    ans = qa_client_answer();
    ans.text = text;
    ans.relevance = relevance;
    result->nb_answers = index + 1;
    // The total may have been set higher than the held count, for answers that exist elsewhere, so
    // it is raised when needed and not simply counted up.
    result->total = std::max(result->total, result->nb_answers);
    return static_cast<int32_t>(index);
}

int32_t answer_exists_qa_client_result(const qa_client_result *result, const char *text)
{
    if (text == nullptr)
        return -1;
    // The count can exceed the table after a parse, so the smaller of the two bounds the scan.
    // Uncounted slots are left out, and a text set ahead of its add is not reported as existing.
    const uint32_t n = std::min<size_t>(result->nb_answers, result->answers.size());
    // An exact, case-sensitive comparison in index order; the first match is returned. Each add
    // without duplicates pays for this linear scan.
    for (uint32_t i = 0; i < n; ++i)
        if (result->answers[i].text == text)
            return static_cast<int32_t>(i);
    return -1;
}

uint32_t get_number_of_answers_qa_client_result(const qa_client_result *result)
{
    return result->nb_answers;
}

uint32_t get_total_number_of_answers_qa_client_result(const qa_client_result *result)
{
    return result->total;
}

void set_total_nb_answers_qa_client_result(qa_client_result *result, uint32_t total)
{
    // A total below the held answers is raised to their number: with 5 answers held, setting 3
    // stores 5.
    result->total = std::max(total, result->nb_answers);
}

const char *get_answer_text_qa_client_result(const qa_client_result *result, uint32_t a)
{
    const qa_client_answer *ans = answer_at(result, a);
    // Null stands for a missing answer and for an empty text. The pointer is borrowed from the
    // result and ends when that text changes or the answer table moves or is cleared.
    return ans != nullptr && !ans->text.empty() ? ans->text.c_str() : nullptr;
}

void set_answer_text_qa_client_result(qa_client_result *result, uint32_t a, const char *text)
{
    // Creates the slot when it is missing but does not count it: the answer total and the writers
    // do not see it until nb_answers covers its index.
    answer_slot(result, a).text = text != nullptr ? text : "";
}

uint32_t get_answer_relevancy_qa_client_result(const qa_client_result *result, uint32_t a)
{
    const qa_client_answer *ans = answer_at(result, a);
    return ans != nullptr ? ans->relevance : 0;
}

void set_answer_relevancy_qa_client_result(qa_client_result *result, uint32_t a, uint32_t relevance)
{
    answer_slot(result, a).relevance = relevance;
}

uint32_t get_answer_weight_qa_client_result(const qa_client_result *result, uint32_t a)
{
    const qa_client_answer *ans = answer_at(result, a);
    return ans != nullptr ? ans->weight : 0;
}

void set_answer_weight_qa_client_result(qa_client_result *result, uint32_t a, uint32_t weight)
{
    answer_slot(result, a).weight = weight;
}

void get_answer_info_qa_client_result(const qa_client_result *result, uint32_t a, d_string *out)
{
    const qa_client_answer *ans = answer_at(result, a);
    copy_out(ans != nullptr ? &ans->info : nullptr, out);
}

void set_answer_info_qa_client_result(qa_client_result *result, uint32_t a, const char *text)
{
    answer_slot(result, a).info = text != nullptr ? text : "";
}

uint32_t get_answer_number_of_docs_qa_client_result(const qa_client_result *result, uint32_t a)
{
    const qa_client_answer *ans = answer_at(result, a);
    return ans != nullptr ? ans->nb_docs : 0;
}

uint32_t get_answer_total_number_of_docs_qa_client_result(const qa_client_result *result, uint32_t a)
{
    // No separate document total is kept for an answer, so this equals the held count, and the
    // setter below has no effect.
    return get_answer_number_of_docs_qa_client_result(result, a);
}

void set_answer_total_number_of_docs_qa_client_result(qa_client_result *, uint32_t, uint32_t) {}

// Appends at index nb_docs and returns that index; the same id may be added more than once. The
// answer slot is created when missing, without being counted in nb_answers.
uint32_t add_doc_to_answer_qa_client_result(qa_client_result *result, uint32_t a, uint32_t id, uint32_t relevance,
                                            const char *info)
{
    qa_client_answer &ans = answer_slot(result, a);
    const uint32_t d = ans.nb_docs;
    qa_client_doc &doc = doc_slot(result, a, d);
    doc.id = id;
    doc.relevance = relevance;
    doc.info = info != nullptr ? info : "";
    // The count moves after the slot is filled. Fields not written here, such as a weight set on
    // this slot beforehand, stay as they were.
    result->answers[a].nb_docs = d + 1;
    return d;
}

uint32_t get_answer_doc_id_qa_client_result(const qa_client_result *result, uint32_t a, uint32_t d)
{
    const qa_client_doc *doc = doc_at(result, a, d);
    return doc != nullptr ? doc->id : 0;
}

uint32_t get_answer_doc_relevancy_qa_client_result(const qa_client_result *result, uint32_t a, uint32_t d)
{
    const qa_client_doc *doc = doc_at(result, a, d);
    return doc != nullptr ? doc->relevance : 0;
}

void set_answer_doc_relevancy_qa_client_result(qa_client_result *result, uint32_t a, uint32_t d, uint32_t relevance)
{
    doc_slot(result, a, d).relevance = relevance;
}

uint32_t get_answer_doc_weight_qa_client_result(const qa_client_result *result, uint32_t a, uint32_t d)
{
    const qa_client_doc *doc = doc_at(result, a, d);
    return doc != nullptr ? doc->weight : 0;
}

void set_answer_doc_weight_qa_client_result(qa_client_result *result, uint32_t a, uint32_t d, uint32_t weight)
{
    doc_slot(result, a, d).weight = weight;
}

void get_answer_doc_info_qa_client_result(const qa_client_result *result, uint32_t a, uint32_t d, d_string *out)
{
    const qa_client_doc *doc = doc_at(result, a, d);
    copy_out(doc != nullptr ? &doc->info : nullptr, out);
}

void set_answer_doc_info_qa_client_result(qa_client_result *result, uint32_t a, uint32_t d, const char *text)
{
    doc_slot(result, a, d).info = text != nullptr ? text : "";
}

namespace {

// Passes the null of a missing answer on, so that the shared field helpers treat it as having no
// fields instead of reading through it.
const std::string *answer_info(const qa_client_result *r, uint32_t a)
{
    const qa_client_answer *ans = answer_at(r, a);
    return ans != nullptr ? &ans->info : nullptr;
}

const std::string *doc_info(const qa_client_result *r, uint32_t a, uint32_t d)
{
    const qa_client_doc *doc = doc_at(r, a, d);
    return doc != nullptr ? &doc->info : nullptr;
}

}  // namespace

uint32_t get_answer_nb_info_fields_qa_client_result(const qa_client_result *result, uint32_t a)
{
    return nb_fields(answer_info(result, a));
}

// Gives the name of field n and returns 1 on success, whereas the two value getters below return 0
// on success.
int get_answer_info_field_qa_client_result(const qa_client_result *result, uint32_t a, uint32_t n, d_string *out)
{
    return field_name(answer_info(result, a), n, out);
}

int get_answer_info_field_value_qa_client_result(const qa_client_result *result, uint32_t a, uint32_t n,
                                                 d_string *out)
{
    return field_value(answer_info(result, a), n, out);
}

int get_answer_info_field_value_by_name_qa_client_result(const qa_client_result *result, uint32_t a,
                                                         const char *name, d_string *out)
{
    return field_value_by_name(answer_info(result, a), name, out);
}

uint32_t get_answer_doc_nb_info_fields_qa_client_result(const qa_client_result *result, uint32_t a, uint32_t d)
{
    return nb_fields(doc_info(result, a, d));
}

int get_answer_doc_info_field_qa_client_result(const qa_client_result *result, uint32_t a, uint32_t d, uint32_t n,
                                               d_string *out)
{
    return field_name(doc_info(result, a, d), n, out);
}

int get_answer_doc_info_field_value_qa_client_result(const qa_client_result *result, uint32_t a, uint32_t d,
                                                     uint32_t n, d_string *out)
{
    return field_value(doc_info(result, a, d), n, out);
}

int get_answer_doc_info_field_value_by_name_qa_client_result(const qa_client_result *result, uint32_t a,
                                                             uint32_t d, const char *name, d_string *out)
{
    return field_value_by_name(doc_info(result, a, d), name, out);
}

void copy_qa_client_result(const qa_client_result *source, qa_client_result *target)
{
    // The -1 ends stand for the last index, so this takes every counted answer with every counted
    // document.
    copy_range_qa_client_result(source, target, 0, -1, 0, -1);
}

// Copies the chosen answers and documents into target, renumbered from 0. Taking answers 5 to 9
// out of 20 gives a target with 5 answers at 0 to 4.
void copy_range_qa_client_result(const qa_client_result *source, qa_client_result *target, int32_t from_a,
                                 int32_t to_a, int32_t from_d, int32_t to_d)
{
    // Needed because the target is cleared next: copying a result onto itself would otherwise wipe
    // the source before it is read.
    if (source == target)
        return;
    clear_qa_client_result(target);
    int64_t fa = from_a, ta = to_a;
    clamp(fa, ta, source->nb_answers);
    // The total is that of the source and not of the range, so a page of answers still tells how
    // many there are. It is set before the early return, so an empty range carries it too.
    target->total = source->total;
    if (fa > ta)
        return;   // an empty range copies no answer
    target->nb_answers = static_cast<uint32_t>(ta - fa + 1);
    target->answers.resize(target->nb_answers);
    for (int64_t i = fa; i <= ta; ++i) {
        qa_client_answer &to = target->answers[static_cast<size_t>(i - fa)];
        const qa_client_answer *from = answer_at(source, static_cast<uint32_t>(i));
        // A counted answer without a slot stays in the copy as an empty answer, which keeps the
        // positions of those after it.
        if (from == nullptr)
            continue;
        to.text = from->text;
        to.relevance = from->relevance;
        to.weight = from->weight;
        to.info = from->info;
        // The ends are taken afresh from the arguments for each answer, because clamp changes them
        // to fit that answer's own document count.
        int64_t fd = from_d, td = to_d;
        clamp(fd, td, from->nb_docs);
        if (fd > td)
            continue;   // no document in range
        to.nb_docs = static_cast<uint32_t>(td - fd + 1);
        to.docs.resize(to.nb_docs);
        for (int64_t j = fd; j <= td; ++j)
            if (static_cast<size_t>(j) < from->docs.size())
                to.docs[static_cast<size_t>(j - fd)] = from->docs[static_cast<size_t>(j)];
    }
}

// Higher relevance first, then higher weight; equal entries keep their order because the sort is
// stable. Relevance and weight of 5/1, 7/0, 5/3 become 7/0, 5/3, 5/1. Indexes returned by earlier
// adds may refer to other entries afterwards.
void sort_qa_client_result(qa_client_result *result, dt_engine *)
{
    // Sorting stops at the counted answers, so an uncounted slot with a high relevance cannot move
    // in among them; the same holds for the documents below.
    const size_t n = std::min<size_t>(result->nb_answers, result->answers.size());
    std::stable_sort(result->answers.begin(), result->answers.begin() + static_cast<std::ptrdiff_t>(n),
                     [](const qa_client_answer &x, const qa_client_answer &y) {
                         return x.relevance != y.relevance ? x.relevance > y.relevance : x.weight > y.weight;
                     });
    for (size_t i = 0; i < n; ++i) {
        qa_client_answer &ans = result->answers[i];
        const size_t m = std::min<size_t>(ans.nb_docs, ans.docs.size());
        std::stable_sort(ans.docs.begin(), ans.docs.begin() + static_cast<std::ptrdiff_t>(m),
                         [](const qa_client_doc &x, const qa_client_doc &y) {
                             return x.relevance != y.relevance ? x.relevance > y.relevance : x.weight > y.weight;
                         });
    }
}

void get_raw_qa_client_result(const qa_client_result *result, d_string *out)
{
    get_raw_range_qa_client_result(result, 0, -1, 0, -1, out);
}

// Writes the line form that parse_qa_client_result reads. Head counts give the number in the range
// and then the overall number, while the ANSWER and DOC lines keep the original indexes: answers 5
// to 9 of 20 start with "NB_ANSWERS 5 20" and "ANSWER 5".
void get_raw_range_qa_client_result(const qa_client_result *result, int32_t from_a, int32_t to_a, int32_t from_d,
                                    int32_t to_d, d_string *out)
{
    int64_t fa = from_a, ta = to_a;
    clamp(fa, ta, result->nb_answers);
    std::string o = "NB_ANSWERS " + number(span(fa, ta)) + " " + number(result->total) + "\n";
    static const qa_client_answer kEmpty;
    for (int64_t i = fa; i <= ta; ++i) {
        const qa_client_answer *ans = answer_at(result, static_cast<uint32_t>(i));
        // The head has already promised this answer, so one without a slot is written with empty
        // values instead of being skipped.
        if (ans == nullptr)
            ans = &kEmpty;
        int64_t fd = from_d, td = to_d;
        clamp(fd, td, ans->nb_docs);
        o += "ANSWER " + number(static_cast<uint64_t>(i)) + "\nANS=" + ans->text + "\nREL=" + number(ans->relevance) +
             "\nNB_DOCS " + number(span(fd, td)) + " " + number(ans->nb_docs) + "\n";
        for (int64_t j = fd; j <= td; ++j) {
            const qa_client_doc *doc = doc_at(result, static_cast<uint32_t>(i), static_cast<uint32_t>(j));
            static const qa_client_doc kNoDoc;
            if (doc == nullptr)
                doc = &kNoDoc;
            o += "DOC " + number(static_cast<uint64_t>(j)) + "\nID=" + number(doc->id) + "\nDOC_REL=" +
                 number(doc->relevance) + "\n" + doc->info;
            // An info without its last newline would otherwise run into END_DOC, and the parser
            // would not recognise that line. An empty info needs nothing, as the text then ends
            // with the newline of the DOC_REL line.
            if (o.back() != '\n')
                o += '\n';
            o += "END_DOC\n";
        }
        o += ans->info;
        if (o.back() != '\n')
            o += '\n';   // an info set without its last newline must not swallow END_ANSWER
        o += "END_ANSWER\n";
    }
    // out is touched after the whole text has been built, so it does not hold a half-written form
    // in between.
    clear_d_string(out);
    strcpy_d_string(out, o.c_str());
}

// Reads the raw form line by line, replacing what result held. Known keys fill the current answer
// or document, and other lines gather in acc until END_DOC or END_ANSWER says whose info they are.
// Returns 0 when an answer was read or the head states none, otherwise -1.
int parse_qa_client_result(qa_client_result *result, const char *text)
{
    clear_qa_client_result(result);
    if (text == nullptr)
        return -1;
    // a counts the ANSWER lines seen, so the current answer sits at a - 1 and 0 means that none
    // has started; that is why most branches test a > 0 first.
    uint32_t a = 0, doc = 0;
    bool success = false;
    std::string acc;
    // Each answer's table grows up to its highest DOC number; over the whole text the slots
    // stay within a bound of its length, so that a short text naming high DOC numbers under
    // many answers cannot claim gigabytes.
    const size_t slot_budget = kMaxReadDocIndex + std::strlen(text);
    // Document slots handed out so far, summed over all answers and measured against slot_budget.
    size_t slots = 0;
    // Finds or makes the slot of the current document, or returns null when its number or the
    // budget is exceeded. For a text of 100 bytes the budget is 65636: a first answer naming DOC
    // 65535 takes 65536 slots, and a second naming DOC 200 would need 201 with 100 left, so its
    // lines are dropped. Callers make sure that a is above 0.
    auto read_doc = [&]() -> qa_client_doc * {
        if (doc >= kMaxReadDocIndex)
            return nullptr;
        qa_client_answer &ans = answer_slot(result, a - 1);
        if (doc >= ans.docs.size()) {
            const size_t grow = static_cast<size_t>(doc) + 1 - ans.docs.size();
            if (slots + grow > slot_budget)
                return nullptr;
            slots += grow;
        }
        return &doc_slot(result, a - 1, doc);
    };
    string_view rest(text);
    while (!rest.empty()) {
        const size_t nl = rest.find('\n');
        // The line is copied so that sscanf sees a terminated string. On the full text %u would
        // skip a newline and could take its number from the following line.
        const std::string line(rest.substr(0, nl));
        rest.remove_prefix(nl == string_view::npos ? rest.size() : nl + 1);
        if (line.empty())
            continue;
        const char *l = line.c_str();
        unsigned x = 0, y = 0;
        if (std::sscanf(l, "NB_ANSWERS %u %u", &x, &y) == 2) {
            // Holds the stated count for the time being, to recognise the last END_ANSWER; after
            // the loop the number of answers really seen replaces it.
            result->nb_answers = x;
            result->total = y;
            if (x == 0)
                success = true;
        } else if (line.rfind("ANSWER", 0) == 0) {
            // The number on the line is ignored and answers are placed in order of appearance, so
            // a raw range starting at "ANSWER 5" reads back from index 0.
            ++a;
        } else if (a > 0 && line.rfind("ANS=", 0) == 0) {
            answer_slot(result, a - 1).text = line.substr(4);
        } else if (a > 0 && std::sscanf(l, "REL=%u", &x) == 1) {
            answer_slot(result, a - 1).relevance = x;
        } else if (a > 0 && std::sscanf(l, "NB_DOCS %u %u", &x, &y) == 2) {
            answer_slot(result, a - 1).nb_docs = x;
        } else if (std::sscanf(l, "DOC %u", &x) == 1) {
            doc = x;
        } else if (a > 0 && std::sscanf(l, "ID=%u", &x) == 1) {
            if (qa_client_doc *d = read_doc())
                d->id = x;
        } else if (a > 0 && std::sscanf(l, "DOC_REL=%u", &x) == 1) {
            if (qa_client_doc *d = read_doc())
                d->relevance = x;
        } else if (a > 0 && line == "END_DOC") {
            if (qa_client_doc *d = read_doc())
                d->info = acc;
            // Cleared even when the document was dropped, as its info lines would otherwise end up
            // in the next document or in the answer.
            acc.clear();
        } else if (a > 0 && line == "END_ANSWER") {
            // With nothing gathered no slot is made here, which is one way an answer can be
            // counted without having one.
            if (!acc.empty())
                answer_slot(result, a - 1).info = acc;
            acc.clear();
            // Once the stated number of answers is complete, the rest of the text is ignored.
            if (a == result->nb_answers) {
                success = true;
                break;
            }
        } else {
            // The newline cut off above is put back, so the info keeps one field per line as
            // info_lines expects.
            acc += line;
            acc += '\n';
        }
    }
    // A text cut short keeps the answers it did carry, including a last one without END_ANSWER.
    result->nb_answers = a;
    // A stated document count claims no more documents than the text carried, so that the
    // writers never walk billions of empty slots on a forged count.
    for (qa_client_answer &ans : result->answers)
        ans.nb_docs = std::min<uint32_t>(ans.nb_docs, static_cast<uint32_t>(ans.docs.size()));
    // The stated total never falls below what was read.
    result->total = std::max(result->total, result->nb_answers);
    // "NB_ANSWERS 3 3" with nothing after it gives -1, while "NB_ANSWERS 0 0" gives 0, since an
    // empty result is a valid one.
    return success || a > 0 ? 0 : -1;
}

// Writes the counted answers in table order with their counted documents; call
// sort_qa_client_result first when the order matters. Answer text and document context go into
// CDATA sections, the remaining texts are escaped.
void get_xml_qa_client_result(d_string *out, const qa_client_result *result)
{
    std::string o = kXmlHead;
    o += "<qaresultset>\n";
    if (result->nb_answers == 0) {
        o += "<total_number_of_results>0</total_number_of_results>\n"
             "<current_number_of_results>0</current_number_of_results>\n</qaresultset>";
    } else {
        o += "<total_number_of_results>" + number(result->total) + "</total_number_of_results>\n";
        o += "<current_number_of_results>" + number(result->nb_answers) + "</current_number_of_results>\n";
        static const qa_client_answer kEmpty;
        for (uint32_t w = 0; w < result->nb_answers; ++w) {
            const qa_client_answer *ans = answer_at(result, w);
            if (ans == nullptr)
                ans = &kEmpty;
            o += "<qaresult result_index=\"" + number(w) + "\">\n";
            o += "<qaresult_relevancy>" + number(ans->relevance) + "</qaresult_relevancy>\n";
            o += "<qaresult_text>";
            append_cdata(o, ans->text);
            o += "</qaresult_text>\n";
            append_info_elements(o, "qaresult_info", info_lines(ans->info), false);
            // One number serves both the total and the current count, because an answer keeps no
            // separate document total.
            const std::string docs = number(ans->nb_docs);
            o += "<total_number_of_supporting_documents>" + docs + "</total_number_of_supporting_documents>\n" +
                 "<current_number_of_supporting_documents>" + docs +
                 "</current_number_of_supporting_documents>\n<qaresultdocumentset>\n";
            for (uint32_t d = 0; d < ans->nb_docs; ++d) {
                static const qa_client_doc kNoDoc;
                const qa_client_doc *doc = doc_at(result, w, d);
                if (doc == nullptr)
                    doc = &kNoDoc;
                const auto lines = info_lines(doc->info);
                string_view url, context;
                // Picked out ahead of the element loop because they have fixed places in the
                // document element; the loop below then skips them so that they do not appear
                // twice.
                url_and_context(lines, url, context);
                o += "<qaresultdocument document_index=\"" + number(d) + "\">\n<qadocument_id>" + number(doc->id) +
                     "</qadocument_id>\n<qadocument_relevancy>" + number(doc->relevance) +
                     "</qadocument_relevancy>\n<qadocument_url>";
                append_escaped(o, url);
                o += "</qadocument_url>\n<qadocument_context>";
                append_cdata(o, context);
                o += "</qadocument_context>\n";
                append_info_elements(o, "qadocument_info", lines, true);
                o += "</qaresultdocument>\n";
            }
            o += "</qaresultdocumentset>\n</qaresult>";
        }
        o += "\n</qaresultset>";
    }
    clear_d_string(out);
    strcpy_d_string(out, o.c_str());
}

// A short form with the first counted answer and that answer's first document. A result without
// answers gives an empty root element.
void get_xml_simple_qa_client_result(d_string *out, const qa_client_result *result)
{
    std::string o = kXmlHead;
    o += "<qaresult>";
    const qa_client_answer *ans = result->nb_answers > 0 ? answer_at(result, 0) : nullptr;
    static const qa_client_answer kEmpty;
    // Keeps two cases apart: null now means that there is no answer at all, while a counted answer
    // without a slot is still written, with empty values.
    if (result->nb_answers > 0 && ans == nullptr)
        ans = &kEmpty;
    if (ans != nullptr) {
        o += "<qaresult_relevancy>" + number(ans->relevance) + "</qaresult_relevancy>\n<qaresult_text>";
        append_cdata(o, ans->text);
        o += "</qaresult_text>\n";
        append_info_elements(o, "qaresult_info", info_lines(ans->info), false);
        if (ans->nb_docs > 0) {
            static const qa_client_doc kNoDoc;
            const qa_client_doc *doc = doc_at(result, 0, 0);
            if (doc == nullptr)
                doc = &kNoDoc;
            const auto lines = info_lines(doc->info);
            string_view url, context;
            url_and_context(lines, url, context);
            o += "<qaresult_id>" + number(doc->id) + "</qaresult_id>\n<qaresult_url>";
            append_escaped(o, url);
            o += "</qaresult_url>\n<qaresult_context>";
            append_cdata(o, context);
            o += "</qaresult_context>\n";
            // The document's fields use the same element name as the answer's fields above, so a
            // reader can tell them apart by position but not by tag.
            append_info_elements(o, "qaresult_info", lines, true);
        }
    }
    o += "</qaresult>";
    clear_d_string(out);
    strcpy_d_string(out, o.c_str());
}
