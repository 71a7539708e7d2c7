// lrt_index: the result file, the documents made of it, their salvos and the Boolean
// questions about them.
#include "qvix/client/lrt_index/lrt_index.h"

#include <sys/stat.h>

#include <algorithm>
#include <new>

#include "qvix/build/rux_builder_server_command.h"
#include "qvix/client/rux_client_handle.h"
#include "qvix/qlang/parsed_bsearch.h"
#include "qvix/serve/rux_client_query.h"
#include "qvix/serve/rux_client_query_result.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/lrt/lrt.h"

namespace {

const char kDocumentType[] = "xml";
// build_document writes these two words into the "has" fields and question_text asks for them, so
// both sides must keep using the same constants.
const char kYes[] = "yes";
const char kNo[] = "no";
constexpr int32_t kLastDate = 99999999;   // the last date a new query admits

void default_score_to_string(d_string *out, void * /*user*/, double score)
{
    // A score of exactly 0 is neutral, and so is a NaN, for which both comparisons are false. A
    // score of 0.3 gives "positive".
    strcpy_d_string(out, score > 0 ? "positive" : score < 0 ? "negative" : "neutral");
}

void set_name(std::string &field, const char *name)
{
    try {
        // A null name is stored as the empty string, so the getters have text to return in either
        // case.
        field = name != nullptr ? name : "";
    } catch (const std::bad_alloc &) {
        // the old name stays: the field is never left half written
    }
}

// Values come from outside text (the result file): one holding "&", "<" or ">" goes into a
// CDATA section, so that it can neither end its field early nor leave the document
// unreadable. Entity references would not do: the index keeps them as written, and their
// ";" would cut the value into Boolean terms. A "]]>" inside closes the section and opens
// another after its "]]".
void append_text(std::string &out, const std::string &text)
{
    // Plain values are copied as they are; only those with one of the three characters pay for a
    // section.
    if (text.find_first_of("&<>") == std::string::npos) {
        out += text;
        return;
    }
    out += "<![CDATA[";
    size_t from = 0;
    // The value a]]>b is written in two pieces: "a]]" in the first section and ">b" in the second.
    // Neither piece holds the three closing characters together, and a reader that joins the
    // sections gets the value back unchanged.
    for (size_t at = text.find("]]>"); at != std::string::npos; at = text.find("]]>", from)) {
        out.append(text, from, at + 2 - from);
        out += "]]><![CDATA[";
        // The next search starts at the ">" that was held back, so that character opens the new
        // section and is not lost.
        from = at + 2;
    }
    out.append(text, from, std::string::npos);
    out += "]]>";
}

void append_field(std::string &out, const std::string &field, const std::string &value)
{
    out += '<';
    out += field;
    out += '>';
    // Only the value goes through append_text; the field name is written as it was set.
    append_text(out, value);
    out += "</";
    out += field;
    out += ">\n";
}

// The document of one file name into text and its id (the file name as its first entry
// left gives it); false when no entry of the name is left. By number, id is the file-name
// id and name is unused. May throw std::bad_alloc: its callers catch.
bool build_document(lrt_index *index, const char *name, bool by_number, uint32_t id, std::string &document_id,
                    std::string &text)
{
    // Both calls fill index->numbers, a table shared by the whole index, with the entry numbers of
    // the file name. Another lookup into the same table during the loop below would change what is
    // being walked.
    const uint32_t count = by_number ? get_filename_entries_by_number_lrt_file(index->file, id, index->numbers)
                                     : get_filename_entries_lrt_file(index->file, name, index->numbers);
    // Only the low byte of the setting is used; set_field_separator_lrt_index keeps that byte from
    // being zero.
    const char separator = static_cast<char>(index->field_separator & 0xff);
    // The values of the four kinds; the separator goes before each value but the first of
    // its field, so an empty first value still leaves its place.
    std::string values[4];
    // Kept apart from values because an empty string cannot tell "no value yet" from "an empty
    // first value". The values "" and "x" give the separator followed by x, not x alone.
    bool started[4] = {false, false, false, false};
    // Appends one value to the text of its kind. A null value is skipped and takes no place, while
    // an empty one does take its place.
    auto add = [&](int kind, const char *value) {
        if (value == nullptr)
            return;
        if (started[kind])
            values[kind] += separator;
        started[kind] = true;
        values[kind] += value;
    };
    bool found = false;
    for (uint32_t k = 0; k < count; k++) {
        const uint32_t n = static_cast<uint32_t>(get_at_dl_tab(index->numbers, k));
        // index->entry is overwritten on each round, so what is needed from it is copied into
        // values or document_id before the next one.
        if (get_entry_lrt_file(index->file, n, index->entry) != 1)
            continue;   // removed
        // The first entry still present settles the id, whatever its type. A name with only a FILE
        // entry therefore still gets a document, with "no" in its four "has" fields.
        if (!found) {
            document_id = index->entry->filename;   // whole, a NUL included
            found = true;
        }
        switch (get_type_lrt_file_entry(index->entry)) {
        case LRT_CONCEPT: add(0, get_concept_lrt_file_entry(index->entry)); break;
        case LRT_CATEGORY: add(1, get_category_lrt_file_entry(index->entry)); break;
        case LRT_FACT: add(2, get_fact_predicate_lrt_file_entry(index->entry)); break;
        case LRT_SENTIMENT_ANALYSIS:
            // The buffer still holds the text of its last use, and the callback may append instead
            // of replacing.
            clear_d_string(index->scratch);
            index->score_to_string(index->scratch, index->score_user,
                                   get_sentiment_analysis_score_lrt_file_entry(index->entry));
            add(3, get_buff_d_string(index->scratch));
            break;
        default: break;   // FILE entries name the document only
        }
    }
    if (!found)
        return false;
    // The rows stand in the order of the numbers passed to add: 0 concept, 1 category, 2
    // predicate, 3 sentiment. A new kind needs a row here, a larger size for values and started,
    // and a case in field_of and has_field_of.
    const std::string *fields[4][2] = {{&index->concept_field, &index->has_concept_field},
                                       {&index->category_field, &index->has_category_field},
                                       {&index->predicate_field, &index->has_predicate_field},
                                       {&index->sentiment_field, &index->has_sentiment_field}};
    text.clear();
    text += '<';
    text += index->document_tag;
    text += ">\n";
    // Each kind gives two fields, even when it has no values. With the default names, the concepts
    // a and b give "concept" holding a, the separator and b, and "hasconcept" holding "yes";
    // without concepts the first is empty and the second is "no".
    for (int kind = 0; kind < 4; kind++) {
        append_field(text, *fields[kind][0], values[kind]);
        append_field(text, *fields[kind][1], values[kind].empty() ? kNo : kYes);
    }
    // The same field and value go into each document, which gives the "without" questions a term
    // that matches them all.
    append_field(text, index->everything_field, index->everything_value);
    text += "</";
    text += index->document_tag;
    text += ">\n";
    return true;
}

// Sends the waiting additions, if any, and empties the salvo whatever the reply.
void send_salvo(lrt_index *index)
{
    // Zero is usual at the end of a save, when the last full salvo has just gone or nothing was
    // left to add; no request is made then.
    const size_t n = index->salvo_ids.size();
    if (n > 0) {
        try {
            // The arrays hold pointers into the salvo's own strings, so the three lists must not
            // change until the request has returned.
            std::vector<const char *> ids(n), types(n), texts(n);
            for (size_t i = 0; i < n; i++) {
                ids[i] = index->salvo_ids[i].c_str();
                types[i] = index->salvo_types[i].c_str();
                texts[i] = index->salvo_texts[i].c_str();
            }
            // A negative reply only lowers status. It is not raised again here, so one failed
            // salvo marks the whole save or rebuild as failed even if later ones succeed.
            if (add_docs_rux_builder_server_client(index->builder, index->index_name.c_str(), ids.data(),
                                                   types.data(), texts.data(), static_cast<int32_t>(n)) < 0)
                index->status = 0;
        } catch (const std::bad_alloc &) {
            index->status = 0;
        }
    }
    // Emptied after a failure too: the same documents are not sent again with the next salvo.
    index->salvo_ids.clear();
    index->salvo_types.clear();
    index->salvo_texts.clear();
}

// Builds the document of one file name into the salvo and sends the salvo once it is full.
void add_document_to_salvo(lrt_index *index, const char *name, bool by_number, uint32_t id)
{
    try {
        std::string document_id, text;
        if (!build_document(index, name, by_number, id, document_id, text))
            return;   // nothing left of it: its document stays deleted
        if (document_id.find('\0') != std::string::npos) {
            // cut at the NUL on the wire, it would stand as another file's document
            QV_RAISE(QV_ERR_WARNING, "lrt_index: a file name holding a NUL cannot be sent; its document is left out");
            index->status = 0;
            return;
        }
        // An id, a type and a text at the same position make one document, so the three lists must
        // grow together.
        index->salvo_ids.push_back(std::move(document_id));
        index->salvo_types.emplace_back(kDocumentType);
        index->salvo_texts.push_back(std::move(text));
    } catch (const std::bad_alloc &) {
        // the three lists stay parallel: what the others took is given back
        const size_t kept = std::min(index->salvo_ids.size(), index->salvo_texts.size());
        // If four documents wait and adding the fifth type runs out of memory, the lists hold 5, 4
        // and 4 items; the smaller of ids and texts is 4, and all three end at 4. Types need no
        // part in the minimum because they are added before texts, so that list is never the
        // shortest.
        index->salvo_ids.resize(kept);
        index->salvo_types.resize(kept);
        index->salvo_texts.resize(kept);
        index->status = 0;
        return;
    }
    // Compared as signed 64-bit numbers so that a zero or negative salvo_size works: each document
    // is then sent as soon as it is added. With a size of 100 the salvo goes when the hundredth is
    // in.
    if (static_cast<int64_t>(index->salvo_ids.size()) >= static_cast<int64_t>(index->salvo_size))
        send_salvo(index);
}

int mark_modified(lrt_index *index, const char *name)
{
    try {
        // The set tells whether the name is already marked and the list keeps the order of
        // marking. Marking a name again changes nothing and still gives 1.
        if (index->modified_names.insert(name).second)
            index->modified.emplace_back(name);
    } catch (const std::bad_alloc &) {
        // The name may be in the set without having reached the list. Left there, it would make a
        // later mark look like a repeat, and the save, which walks the list, would pass the file
        // over.
        index->modified_names.erase(name);
        return 0;
    }
    return 1;
}

// The kinds of question: the field of the values and the field that says whether there are any.
enum class Kind { CONCEPT, CATEGORY, PREDICATE, SENTIMENT };

// Names the field that holds the values of a kind. The pairing must agree with the table in
// build_document, or questions would look in another field than the one written.
const std::string &field_of(const lrt_index *index, Kind kind)
{
    switch (kind) {
    case Kind::CONCEPT: return index->concept_field;
    case Kind::CATEGORY: return index->category_field;
    case Kind::PREDICATE: return index->predicate_field;
    default: return index->sentiment_field;
    }
}

// The same pairing for the "yes" or "no" field, used when a question gives no name.
const std::string &has_field_of(const lrt_index *index, Kind kind)
{
    switch (kind) {
    case Kind::CONCEPT: return index->has_concept_field;
    case Kind::CATEGORY: return index->has_category_field;
    case Kind::PREDICATE: return index->has_predicate_field;
    default: return index->has_sentiment_field;
    }
}

// The nodes of one question, all given back when it has been written out.
class QuestionNodes {
  public:
    // The pool is borrowed from the index and outlives this object; only the nodes taken from it
    // are given back.
    explicit QuestionNodes(parsed_bsearch_engine *pool) : pool_(pool) {}
    ~QuestionNodes()
    {
        // Runs as well when take or link throws halfway through a question, so a half-built tree
        // does not keep its nodes.
        for (parsed_bsearch *node : taken_)
            release_parsed_bsearch_parsed_bsearch_engine(pool_, node);
    }
    QuestionNodes(const QuestionNodes &) = delete;
    QuestionNodes &operator=(const QuestionNodes &) = delete;

    // A node of type; terms get their field and text. Throws std::bad_alloc when the pool
    // has no node to give.
    parsed_bsearch *take(int32_t type, const std::string *field = nullptr, const char *term = nullptr)
    {
        // Room is made before the node is taken: the push_back below then cannot throw, which
        // would leave a node that the destructor does not know of.
        taken_.reserve(taken_.size() + 1);
        parsed_bsearch *node = get_parsed_bsearch_parsed_bsearch_engine(pool_);
        if (node == nullptr)
            throw std::bad_alloc();
        taken_.push_back(node);
        set_type_parsed_bsearch(node, type);
        // AND and NOT nodes come without a field; a term passes its field and its text together.
        if (field != nullptr) {
            set_field_parsed_bsearch(node, field->c_str());
            set_term_parsed_bsearch(node, term);
        }
        return node;
    }

  private:
    parsed_bsearch_engine *pool_;
    std::vector<parsed_bsearch *> taken_;
};

void link(parsed_bsearch *parent, parsed_bsearch *child)
{
    // Any result but 1 is turned into the exception take uses, so question_text has a single way
    // to fail.
    if (add_child_parsed_bsearch(parent, child) != 1)
        throw std::bad_alloc();
}

// The Boolean query text of one question; false when memory ran out.
bool question_text(lrt_index *index, Kind kind, bool with, const char *name, std::string &text)
{
    try {
        QuestionNodes nodes(index->nodes);
        parsed_bsearch *root = nullptr;
        // No name means "any value at all". With the default names, asking for files with a
        // concept searches "hasconcept" for "yes", and asking for files without one searches it
        // for "no".
        if (name == nullptr) {
            root = nodes.take(PARSED_BSEARCH_BOOLEAN_TERM, &has_field_of(index, kind), with ? kYes : kNo);
        } else if (with) {
            root = nodes.take(PARSED_BSEARCH_BOOLEAN_TERM, &field_of(index, kind), name);
        } else {
            // every document but those with the value: NOT alone selects nothing
            root = nodes.take(PARSED_BSEARCH_AND);
            // For files without the concept paris the tree is AND of two children: the everything
            // term, and a NOT over the Boolean term paris in the concept field. The first child
            // selects all documents and the second takes away those with the value.
            link(root, nodes.take(PARSED_BSEARCH_TERM, &index->everything_field, index->everything_value.c_str()));
            parsed_bsearch *negation = nodes.take(PARSED_BSEARCH_NOT);
            link(negation, nodes.take(PARSED_BSEARCH_BOOLEAN_TERM, &field_of(index, kind), name));
            link(root, negation);
        }
        // The text has to be written while nodes is alive, since its destructor gives the tree
        // back at the end of this block.
        to_string_parsed_bsearch(root, text);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// All eight question functions end here. The result is the number of names put in the list, 0 when
// nothing matched, and QV_NONE when the question could not be asked or its answer not kept.
uint32_t ask(lrt_index *index, Kind kind, bool with, const char *name, d_strings *names)
{
    if (QV_FAILED(index != nullptr) || QV_FAILED(names != nullptr))
        return QV_NONE;
    // Emptied before anything can fail, so a QV_NONE from below comes with an empty list and not
    // with the names of an earlier question.
    clear_d_strings(names);
    std::string text;
    uint32_t found = QV_NONE;
    // Each step runs only if the one before it worked; a failure at any of them leaves found at
    // QV_NONE and goes straight to the clean-up.
    if (question_text(index, kind, with, name, text) &&
        set_index_prefix_rux_client_query(index->query, index->index_name.c_str()) == 1 &&
        set_bsearch_rux_client_query(index->query, text.c_str()) == 1) {
        const uint32_t files = get_number_of_filenames_lrt_file(index->file);
        // A file name has at most one document, so the number of file names is enough room for all
        // results. The range is a signed 32-bit number, so a count of 3000000000 is cut to
        // 2147483647.
        set_range_rux_client_query(index->query, 0, static_cast<int32_t>(files < 0x7fffffffu ? files : 0x7fffffffu));
        // a cleared query narrows its dates to 30000000: every question asks as a new query
        set_date_range_rux_client_query(index->query, 0, kLastDate);
        if (query_rux_client_handle(index->result, index->query, index->handle) >= 0) {
            found = 0;
            for (int32_t i = 0; i < get_nb_results_rux_client_query_result(index->result); i++) {
                clear_d_string(index->scratch);
                // A result without a "url" value is passed over and not counted, which keeps found
                // equal to the number of names added.
                if (get_info_field_value_rux_client_query_result(index->result, i, "url", index->scratch) != 1)
                    continue;
                if (d_strings_add_str(names, get_buff_d_string(index->scratch)) != 1) {
                    // A partial list is not handed out: it would look like a complete answer.
                    clear_d_strings(names);
                    found = QV_NONE;
                    break;
                }
                found++;
            }
        }
    }
    // The query and the result belong to the index and serve every question, so they are emptied
    // on success and failure alike.
    clear_query_rux_client_query(index->query);
    clear_rux_client_query_result(index->result);
    return found;
}

}  // namespace

// ---------------------------------------------------------------- life cycle

lrt_index *open_lrt_index(const char *path, const char *builder_host, int32_t builder_port, const char *query_host,
                          int32_t query_port, const char *index_name)
{
    if (QV_FAILED(path != nullptr) || QV_FAILED(index_name != nullptr))
        return nullptr;
    lrt_index *index = new (std::nothrow) lrt_index{};
    if (index == nullptr)
        return nullptr;
    try {
        index->path = path;
        index->index_name = index_name;
        index->document_tag = "doc";
        index->concept_field = "concept";
        index->has_concept_field = "hasconcept";
        index->category_field = "category";
        index->has_category_field = "hascategory";
        index->predicate_field = "predicate";
        index->has_predicate_field = "haspredicate";
        index->sentiment_field = "sentiment";
        index->has_sentiment_field = "hassentiment";
        index->everything_field = "everything";
        index->everything_value = "everything";
    } catch (const std::bad_alloc &) {
        // Only the structure exists at this point, so delete is enough; later failures go through
        // close_lrt_index.
        delete index;
        return nullptr;
    }
    index->score_to_string = default_score_to_string;
    index->field_separator = LRT_INDEX_DEFAULT_SEPARATOR;
    index->salvo_size = LRT_INDEX_DEFAULT_SALVO_SIZE;
    index->status = 1;
    // All the helpers are made first and tested together below. The null tests stand before the
    // two add_server calls, which need the builder and the handle.
    index->builder = init_rux_builder_server_client();
    index->handle = init_rux_client_handle();
    index->query = init_rux_client_query();
    index->result = init_rux_client_query_result();
    index->file = init_lrt_file();
    index->entry = init_lrt_file_entry();
    index->numbers = init_dl_tab(16);
    index->scratch = init_d_string(64);
    index->nodes = init_parsed_bsearch_engine();
    if (index->builder == nullptr || index->handle == nullptr || index->query == nullptr || index->result == nullptr ||
        index->file == nullptr || index->entry == nullptr || index->numbers == nullptr || index->scratch == nullptr ||
        index->nodes == nullptr ||
        add_server_rux_builder_server_client(index->builder, builder_host != nullptr ? builder_host : "",
                                             builder_port) != 1 ||
        add_server_rux_client_handle(index->handle, query_host != nullptr ? query_host : "", query_port) != 1) {
        close_lrt_index(index);
        return nullptr;
    }
    set_reply_timeout_rux_builder_server_client(index->builder, LRT_INDEX_BUILDER_REPLY_TIMEOUT);
    // A missing file starts empty; one that is there but unreadable is refused, or the next
    // save would replace it with the entries added since.
    struct stat status {};
    if (load_lrt_file(index->file, path) != 1 && stat(path, &status) == 0) {
        QV_RAISE(QV_ERR_ERROR, "Unable to read %s", path);
        close_lrt_index(index);
        return nullptr;
    }
    return index;
}

void close_lrt_index(lrt_index *index)
{
    if (index == nullptr)
        return;
    // Nothing is saved or sent on closing: names still marked as modified do not reach the builder
    // unless save_lrt_index was called before.
    free_rux_builder_server_client(index->builder);
    rm_rux_client_handle(index->handle, 0);
    rm_rux_client_query(index->query);
    rm_rux_client_query_result(index->result, 0);
    free_lrt_file(index->file);
    free_lrt_file_entry(index->entry);
    free_dl_tab(index->numbers);
    free_d_string(index->scratch);
    free_parsed_bsearch_engine(index->nodes);
    delete index;
}

// ---------------------------------------------------------------- settings

void set_document_tag_lrt_index(lrt_index *index, const char *name) { set_name(index->document_tag, name); }
// The getters return a pointer into the index's own string, which a later set of the same name may
// make invalid.
const char *get_document_tag_lrt_index(const lrt_index *index) { return index->document_tag.c_str(); }
// A changed name counts for the documents built and the questions asked from then on. Documents
// already on the server keep the old field names, so questions miss them until rebuild_lrt_index
// has sent them again.
void set_concept_field_lrt_index(lrt_index *index, const char *name) { set_name(index->concept_field, name); }
const char *get_concept_field_lrt_index(const lrt_index *index) { return index->concept_field.c_str(); }
void set_has_concept_field_lrt_index(lrt_index *index, const char *name) { set_name(index->has_concept_field, name); }
const char *get_has_concept_field_lrt_index(const lrt_index *index) { return index->has_concept_field.c_str(); }
void set_category_field_lrt_index(lrt_index *index, const char *name) { set_name(index->category_field, name); }
const char *get_category_field_lrt_index(const lrt_index *index) { return index->category_field.c_str(); }
void set_has_category_field_lrt_index(lrt_index *index, const char *name)
{
    set_name(index->has_category_field, name);
}
const char *get_has_category_field_lrt_index(const lrt_index *index) { return index->has_category_field.c_str(); }
void set_predicate_field_lrt_index(lrt_index *index, const char *name) { set_name(index->predicate_field, name); }
const char *get_predicate_field_lrt_index(const lrt_index *index) { return index->predicate_field.c_str(); }
void set_has_predicate_field_lrt_index(lrt_index *index, const char *name)
{
    set_name(index->has_predicate_field, name);
}
const char *get_has_predicate_field_lrt_index(const lrt_index *index) { return index->has_predicate_field.c_str(); }
void set_sentiment_field_lrt_index(lrt_index *index, const char *name) { set_name(index->sentiment_field, name); }
const char *get_sentiment_field_lrt_index(const lrt_index *index) { return index->sentiment_field.c_str(); }
void set_has_sentiment_field_lrt_index(lrt_index *index, const char *name)
{
    set_name(index->has_sentiment_field, name);
}
const char *get_has_sentiment_field_lrt_index(const lrt_index *index) { return index->has_sentiment_field.c_str(); }
void set_everything_field_lrt_index(lrt_index *index, const char *name) { set_name(index->everything_field, name); }
const char *get_everything_field_lrt_index(const lrt_index *index) { return index->everything_field.c_str(); }
// Question and document must agree on this value as well: after a change, the "without" questions
// that give a name find only documents sent since.
void set_everything_value_lrt_index(lrt_index *index, const char *value) { set_name(index->everything_value, value); }
const char *get_everything_value_lrt_index(const lrt_index *index) { return index->everything_value.c_str(); }

void set_sentiment_score_to_string_callback_lrt_index(lrt_index *index, lrt_index_score_to_string function,
                                                      void *user)
{
    index->score_to_string = function != nullptr ? function : default_score_to_string;
    // The user pointer belongs to the callback it came with, so it is dropped when a null function
    // brings the default back.
    index->score_user = function != nullptr ? user : nullptr;
}

void set_field_separator_lrt_index(lrt_index *index, int32_t separator)
{
    // The test is on the low byte, the part build_document uses. 256 is not zero but its low byte
    // is, so it is ignored and the old separator stays.
    if ((separator & 0xff) != 0)   // a NUL would end the document text on the wire
        index->field_separator = separator;
}
int32_t get_field_separator_lrt_index(const lrt_index *index) { return index->field_separator; }
// Any number is accepted; 1 or less sends each document by itself.
void set_salvo_size_lrt_index(lrt_index *index, int32_t size) { index->salvo_size = size; }
int32_t get_salvo_size_lrt_index(const lrt_index *index) { return index->salvo_size; }

// ---------------------------------------------------------------- entries

uint32_t get_number_of_entries_lrt_index(const lrt_index *index)
{
    return get_number_of_entries_lrt_file(index->file);
}

int get_entry_lrt_index(lrt_index *index, uint32_t n, lrt_file_entry *entry)
{
    return get_entry_lrt_file(index->file, n, entry);
}

uint32_t get_filename_entries_lrt_index(lrt_index *index, const char *name, dl_tab *table)
{
    return get_filename_entries_lrt_file(index->file, name, table);
}

uint32_t get_number_of_filenames_lrt_index(const lrt_index *index)
{
    return get_number_of_filenames_lrt_file(index->file);
}

// Numbers run from 0 to get_number_of_filenames_lrt_index minus 1, the range rebuild_lrt_index
// walks.
uint32_t get_filename_entries_by_number_lrt_index(lrt_index *index, uint32_t id, dl_tab *table)
{
    return get_filename_entries_by_number_lrt_file(index->file, id, table);
}

int add_entry_lrt_index(lrt_index *index, lrt_file_entry *entry)
{
    if (QV_FAILED(index != nullptr) || QV_FAILED(entry != nullptr))
        return 0;
    // The entry goes into the file held in memory only. The disk and the server see it at the next
    // save, which finds it through the mark made below.
    if (add_entry_lrt_file(index->file, entry) != 1)
        return 0;
    return mark_modified(index, get_filename_lrt_file_entry(entry));
}

int remove_entry_lrt_index(lrt_index *index, uint32_t n)
{
    if (QV_FAILED(index != nullptr))
        return 0;
    // Read before the removal because the file name, needed for the mark, comes from the entry
    // itself.
    if (get_entry_lrt_file(index->file, n, index->entry) != 1)
        return 0;
    // marked first: a removal whose name could not be kept would never reach the server
    if (mark_modified(index, get_filename_lrt_file_entry(index->entry)) != 1)
        return 0;
    remove_entry_lrt_file(index->file, n);
    return 1;
}

int get_document_lrt_index(lrt_index *index, const char *name, d_string *text)
{
    if (QV_FAILED(index != nullptr) || QV_FAILED(name != nullptr) || QV_FAILED(text != nullptr))
        return 0;
    // A name with no entries left gives 0 and leaves the text empty. Otherwise the text is built
    // from the entries in memory, so it shows changes that have not been saved yet.
    clear_d_string(text);
    try {
        std::string document_id, document;
        if (!build_document(index, name, false, 0, document_id, document) ||
            memcpy_d_string(text, document.data(), document.size()) != 1)
            return 0;
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------- saving

int save_lrt_index(lrt_index *index)
{
    if (QV_FAILED(index != nullptr))
        return 0;
    // The result file is written before the server is touched, so the server is not sent changes
    // that the file failed to keep.
    if (save_lrt_file(index->file, index->path.c_str()) != 1)
        return 0;   // the changes stay marked for the next save
    // Starts each save afresh; the steps below can only lower it.
    index->status = 1;
    // All deletions go before the first addition. The other way round, the deletion of a name
    // would take away the document just sent for it. A name whose entries are all gone is deleted
    // here and gets nothing in the next loop.
    for (const std::string &name : index->modified) {
        const char *ids[] = {name.c_str()};
        if (del_docs_rux_builder_server_client(index->builder, index->index_name.c_str(), ids, 1) < 0)
            index->status = 0;
    }
    for (const std::string &name : index->modified)
        add_document_to_salvo(index, name.c_str(), false, 0);
    // Sends what the loop left over. With a salvo size of 100 and 250 documents, the loop sends
    // two salvos and this call the remaining 50.
    send_salvo(index);
    // Cleared even when status is 0, so the next save sends only newer changes. After a failed
    // save, rebuild_lrt_index is the call that sends every file again.
    index->modified.clear();
    index->modified_names.clear();
    return index->status;
}

int rebuild_lrt_index(lrt_index *index)
{
    if (QV_FAILED(index != nullptr))
        return 0;
    // Saved first, as in save_lrt_index, so that the rebuilt index matches the file on disk.
    if (save_lrt_file(index->file, index->path.c_str()) != 1)
        return 0;
    index->status = 1;
    // an index that is not there yet fails to go, which is as good
    del_index_rux_builder_server_client(index->builder, index->index_name.c_str());
    const uint32_t files = get_number_of_filenames_lrt_file(index->file);
    // Goes by number, which needs no name. A number whose entries have all been removed adds no
    // document. The list of modified names is left alone: the next save deletes and adds those
    // documents once more, with the same outcome.
    for (uint32_t id = 0; id < files; id++)
        add_document_to_salvo(index, nullptr, true, id);
    send_salvo(index);
    return index->status;
}

int delete_lrt_index(lrt_index *index)
{
    if (QV_FAILED(index != nullptr))
        return 0;
    // Only the index on the server goes. The entries, the result file and the marks stay, so
    // rebuild_lrt_index can bring the index back.
    return del_index_rux_builder_server_client(index->builder, index->index_name.c_str()) == 0 ? 1 : 0;
}

// ---------------------------------------------------------------- questions

uint32_t get_filenames_with_concept_lrt_index(lrt_index *index, const char *name, d_strings *names)
{
    // The answer comes from the server's index, not from the entries in memory, so unsaved changes
    // do not show. A null name asks for files with any concept.
    return ask(index, Kind::CONCEPT, true, name, names);
}
uint32_t get_filenames_without_concept_lrt_index(lrt_index *index, const char *name, d_strings *names)
{
    // With a null name this gives the files that have no concept at all; with a name, also those
    // that have other concepts.
    return ask(index, Kind::CONCEPT, false, name, names);
}
uint32_t get_filenames_with_category_lrt_index(lrt_index *index, const char *name, d_strings *names)
{
    return ask(index, Kind::CATEGORY, true, name, names);
}
uint32_t get_filenames_without_category_lrt_index(lrt_index *index, const char *name, d_strings *names)
{
    return ask(index, Kind::CATEGORY, false, name, names);
}
uint32_t get_filenames_with_predicate_lrt_index(lrt_index *index, const char *name, d_strings *names)
{
    return ask(index, Kind::PREDICATE, true, name, names);
}
uint32_t get_filenames_without_predicate_lrt_index(lrt_index *index, const char *name, d_strings *names)
{
    return ask(index, Kind::PREDICATE, false, name, names);
}
uint32_t get_filenames_with_sentiment_lrt_index(lrt_index *index, const char *name, d_strings *names)
{
    // The name is the text the score callback produced when the document was built, "positive",
    // "negative" or "neutral" by default, and not a number.
    return ask(index, Kind::SENTIMENT, true, name, names);
}
uint32_t get_filenames_without_sentiment_lrt_index(lrt_index *index, const char *name, d_strings *names)
{
    // A file can hold several sentiments, so one with both "positive" and "negative" is left out
    // when either is the name given.
    return ask(index, Kind::SENTIMENT, false, name, names);
}
