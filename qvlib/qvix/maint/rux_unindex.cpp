// The unindexer: a loaded local index printed back as the documents it was built from.
#include "qvix/maint/rux_unindex.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "qvix/index/field_mapping.h"
#include "qvix/index/ig_doc_terms.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/index/rux_concordance.h"
#include "qvix/index/rux_context.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_error_log.h"
#include "qvix/index/rux_posting.h"
#include "qvix/index/rux_source.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "zade/g_hash_string.h"

namespace {

// One token of a document: its position and term. Two tokens equal in all three print alike,
// so no insertion order is kept to break their tie.
struct token {
    uint32_t doc;
    uint32_t position;
    uint32_t term;
};

// The tokens of every document, chunk by chunk of chunk-size virtual documents, each chunk
// sorted by document, position, then term.
struct token_tables {
    // Indexed by virtual document number divided by the chunk size. All chunks are held in memory
    // at once; chunking only keeps each sort smaller.
    std::vector<std::vector<token>> chunks;
    // Also 0 for a document without tokens, so a reader must check that the token found there
    // belongs to its document.
    std::vector<uint64_t> starts;   // per document: the index of its first token in its chunk
};

// A nonzero result means the word encodes a Boolean term. The shown form lands in scratch, which
// the caller lends so that no buffer is made per word.
bool is_boolean_word(const char *word, d_string *scratch)
{
    return get_boolean_string_ig_doc(scratch, word) != 0;
}

// Null, or why the tables could not be built.
const char *build_token_tables(token_tables *tables, const rux *index, uint32_t chunk_size)
{
    const rux_docs *docs = index->docs;
    const uint32_t D = docs->nb_docs;
    // The division rounds down, hence the extra chunk: 10 virtual documents in chunks of 4 need 3.
    // With 8 the third one simply stays empty.
    tables->chunks.assign(docs->nb_vdocs / chunk_size + 1, {});
    const int contexts = index->context_level >= RUX_CONTEXT_IN_POSTINGS ? 1 : 0;
    d_string *scratch = init_d_string(100);
    if (scratch == nullptr)
        return "running out of memory\n";
    std::vector<uint32_t> positions;
    const char *message = nullptr;
    const uint32_t T = index->nb_terms;
    for (uint32_t t = 0; t < T && message == nullptr; t++) {
        if (index->term_df[t] == 0)
            continue;
        const char *word = index->alph != nullptr ? get_string_rux_alph(index->alph, t) : nullptr;
        // Boolean terms have postings too but are no text tokens; add_boolean_entries prints them
        // from the virtual document's own list.
        if (word == nullptr || is_boolean_word(word, scratch))
            continue;
        const uint64_t begin = index->term_toc_offset[t];
        // The next term's offset closes this term's range; the last term ends at the length of the
        // whole posting data.
        const uint64_t stop = t + 1 < T ? index->term_toc_offset[t + 1] : index->toc_length;
        if (index->toc == nullptr || begin > stop || stop > index->toc_length) {
            message = "data corrupt\n";
            break;
        }
        const unsigned char *p = index->toc + begin;
        const unsigned char *const end = index->toc + stop;
        uint32_t doc = 0;
        for (uint32_t i = 0; i < index->term_df[t]; i++) {
            rux_posting read{};
            const char *reason = nullptr;
            // The order of the tests matters: the delta is added only after a successful read, and
            // the sum is checked before it indexes vdoc_of_doc. Deltas 3, 2, 4 mean documents 3,
            // 5, 9. A zero delta after the first posting would repeat a document.
            if (read_posting_rux(&read, p, end, contexts, &reason) == 0 || (i > 0 && read.delta == 0) ||
                (doc += read.delta) >= D) {
                message = "data corrupt\n";
                break;
            }
            positions.resize(read.tf);
            // Positions are stored as differences too; the end of the posting is passed as the
            // limit for decoding them.
            read_differences_bounded_rux(read.positions, read.tf, positions.data(), read.end);
            std::vector<token> &chunk = tables->chunks[docs->vdoc_of_doc[doc] / chunk_size];
            for (uint32_t k = 0; k < read.tf; k++)
                chunk.push_back({doc, positions[k], t});
            p = read.end;
        }
    }
    // Freed before the message is looked at, so that success and failure both release it.
    free_d_string(scratch);
    if (message != nullptr)
        return message;
    tables->starts.assign(D, 0);
    for (std::vector<token> &chunk : tables->chunks) {
        // Tokens arrived term by term, so a document's tokens are scattered until this sort.
        // Afterwards they are adjacent, and if a chunk's documents read 4, 4, 7, the backward walk
        // sets the start of 7 to 2 and that of 4 first to 1, then to 0.
        std::sort(chunk.begin(), chunk.end(), [](const token &a, const token &b) {
            if (a.doc != b.doc)
                return a.doc < b.doc;
            if (a.position != b.position)
                return a.position < b.position;
            return a.term < b.term;
        });
        // Walking backwards leaves each document its first token.
        for (size_t i = chunk.size(); i-- > 0;)
            tables->starts[chunk[i].doc] = i;
    }
    return nullptr;
}

// The names of a field-mapping table by number ("" where none is).
int add_name(const char *key, uint32_t length, uint32_t info, void *user)
{
    auto *names = static_cast<std::vector<std::string> *>(user);
    // QV_NONE marks a key without a number and is skipped. Keys may come in any order, so the
    // table grows on demand: number 3 in an empty table makes four entries, and 0 to 2 stay empty
    // until their keys come.
    if (info < QV_NONE) {
        if (info >= names->size())
            names->resize(info + 1);
        (*names)[info].assign(key, length);
    }
    return 1;
}

// Reads the editable form of the table if there is one, else the frozen one. A null table gives no
// names, which name_at turns into empty field names.
std::vector<std::string> names_of(const g_hash_string *table)
{
    std::vector<std::string> names;
    if (table == nullptr)
        return names;
    if (table->editable != nullptr)
        enumerate_hash_string(table->editable, add_name, &names);
    else if (table->frozen != nullptr)
        enumerate_static_hash_string(table->frozen, add_name, &names);
    return names;
}

std::string_view name_at(const std::vector<std::string> &names, uint32_t i)
{
    // The view points into names, so the table must not change while entries use it; both name
    // tables are filled before the first virtual document is printed.
    return i < names.size() ? std::string_view(names[i]) : std::string_view();
}

// Entry kinds, in the order that breaks a tie of field names.
constexpr uint32_t kConcordance = 0;
constexpr uint32_t kInfo = 1;
constexpr uint32_t kInt = 2;
constexpr uint32_t kBoolean = 3;
constexpr uint32_t kTokens = 4;

// Names and values point into the name tables, the info text or the Boolean text of the
// virtual document: nothing is copied per entry.
struct entry {
    uint32_t kind;
    uint32_t source;          // the document (kinds 0, 4), the integer field (2)
    std::string_view field;
    std::string_view value;   // info and Boolean values
};

// The state of one run. Names and token tables are built once, while entries, booleans and
// boolean_ends are refilled for each virtual document to reuse their memory. unindex_to_rux
// initialises the members by position, so their order must match its list.
struct unindexer {
    FILE *out;
    const rux *index;
    rux_engine *engine;
    token_tables tokens;
    std::vector<std::string> std_names, int_names;
    uint32_t chunk_size;
    d_string *text;                 // scratch for concordance texts and Boolean values
    std::vector<entry> entries;     // of the virtual document being printed
    std::string booleans;           // its Boolean terms as shown, one after another
    std::vector<size_t> boolean_ends;
};

void add_info_entries(std::vector<entry> *entries, const char *info)
{
    // An info line without '=' names no field, and one with an empty key or value nothing.
    while (*info != '\0') {
        // Works line by line, and the last line needs no newline. The views point into info
        // itself, which has to stay in place until the entries are printed.
        const char *end = strchr(info, '\n');
        const std::string_view line(info, end != nullptr ? static_cast<size_t>(end - info) : strlen(info));
        // Splits at the first equals sign, so a value may contain more of them: "title=a=b" gives
        // field "title" with value "a=b".
        const size_t equals = line.find('=');
        if (equals != std::string_view::npos && equals > 0 && equals + 1 < line.size())
            entries->push_back({kInfo, 0, line.substr(0, equals), line.substr(equals + 1)});
        if (end == nullptr)
            break;
        info = end + 1;
    }
}

void add_boolean_entries(unindexer *u, uint32_t v)
{
    const uint32_t *ids = nullptr;
    const uint32_t count = get_bool_terms_rux_docs(&ids, u->index->docs, v);
    // Works in two passes. u->text is overwritten by each term, so the texts are gathered in
    // booleans first with the end of each; appending may move that string, so views into it come
    // only afterwards.
    u->booleans.clear();
    u->boolean_ends.clear();
    for (uint32_t i = 0; i < count; i++) {
        const char *word = u->index->alph != nullptr ? get_string_rux_alph(u->index->alph, ids[i]) : nullptr;
        // Ids whose word is missing or is not a Boolean term are left out, and get no end either.
        if (word == nullptr || get_boolean_string_ig_doc(u->text, word) == 0)
            continue;
        u->booleans += get_buff_d_string(u->text);
        u->boolean_ends.push_back(u->booleans.size());
    }
    // Views are taken once the text has stopped growing.
    const std::string_view all(u->booleans);
    size_t start = 0;
    for (const size_t stop : u->boolean_ends) {
        const std::string_view shown = all.substr(start, stop - start);
        // The part before the first colon is the field. "lang:en" and "draft" are stored as
        // "lang:endraft" with ends 7 and 12, giving field "lang" with value "en", then field
        // "draft" with an empty value, as substr with npos takes the whole text.
        const size_t colon = shown.find(':');
        u->entries.push_back({kBoolean, 0, shown.substr(0, colon),
                              colon == std::string_view::npos ? std::string_view() : shown.substr(colon + 1)});
        start = stop;
    }
}

void print_tokens(unindexer *u, uint32_t doc)
{
    const std::vector<token> &chunk = u->tokens.chunks[u->index->docs->vdoc_of_doc[doc] / u->chunk_size];
    // The test on doc ends the walk at the next document. It also covers a document without
    // tokens, whose start of 0 points at another document's token or into an empty chunk.
    for (size_t i = u->tokens.starts[doc]; i < chunk.size() && chunk[i].doc == doc; i++) {
        const char *word = get_string_rux_alph(u->index->alph, chunk[i].term);
        fprintf(u->out, "token:%d:%s\n", static_cast<int>(chunk[i].position), word != nullptr ? word : "");
    }
}

// Prints the lines that belong to the whole virtual document first. Everything tied to a field is
// collected as entries, sorted by field name and kind, and then printed in groups.
void process_vdoc(unindexer *u, uint32_t v)
{
    const rux_docs *docs = u->index->docs;
    FILE *out = u->out;
    fprintf(out, "url:%s\n", get_url_rux_docs(docs, v));
    // An index without a dates column prints date 0.
    const int date = docs->dates != nullptr ? static_cast<int>(docs->dates[v]) : 0;
    if (docs->has_to_dates != 0 && docs->to_dates != nullptr) {
        fprintf(out, "from date:%d\n", date);
        fprintf(out, "to date:%d\n", static_cast<int>(docs->to_dates[v]));
    } else {
        fprintf(out, "date:%d\n", date);
    }
    if (docs->has_sort_keys != 0 && docs->sort_keys != nullptr)
        fprintf(out, "int sorter:%d\n", docs->sort_keys[v]);
    const struct {
        int32_t flag;
        const float *column;
        const char *name;
    } coordinates[] = {{docs->has_x, docs->x, "x"}, {docs->has_y, docs->y, "y"}, {docs->has_z, docs->z, "z"}};
    // A coordinate is printed only when its flag is set and its column is present.
    for (const auto &c : coordinates)
        if (c.flag != 0 && c.column != nullptr)
            fprintf(out, "%s coord:%f\n", c.name, static_cast<double>(c.column[v]));

    std::vector<entry> &entries = u->entries;
    entries.clear();
    // A virtual document's documents run up to the first document of the next one, or to the end
    // for the last. With first documents 0, 2, 5 and 6 documents in all, virtual document 1 holds
    // 2, 3 and 4.
    const uint32_t end = v + 1 < docs->nb_vdocs ? docs->first_doc[v + 1] : docs->nb_docs;
    const bool with_ccd = u->index->has_concordance != 0 && u->index->concordance != nullptr;
    for (uint32_t d = docs->first_doc[v]; d < end && d < docs->nb_docs; d++) {
        const std::string_view name = name_at(u->std_names, docs->field_of_doc[d]);
        // The entry only names the document; the text is fetched when it is printed, so just one
        // concordance text is held at a time.
        if (with_ccd)
            entries.push_back({kConcordance, d, name, {}});
        entries.push_back({kTokens, d, name, {}});
    }
    add_boolean_entries(u, v);
    add_info_entries(&entries, get_info_rux_docs(docs, v));
    // Every integer field gets an entry, zero values included; one without a name goes under the
    // empty field name.
    for (uint32_t f = 0; f < docs->nb_int_fields && docs->int_fields != nullptr; f++)
        entries.push_back({kInt, f, name_at(u->int_names, f), {}});
    // Grouping by name is what lets the loop below print each field line once. The sort is stable,
    // so entries of the same field and kind, such as two info lines, keep the order they were
    // added in.
    std::stable_sort(entries.begin(), entries.end(), [](const entry &a, const entry &b) {
        const int c = a.field.compare(b.field);   // bytes compared unsigned, as strcmp does
        return c != 0 ? c < 0 : a.kind < b.kind;
    });
    for (size_t i = 0; i < entries.size(); i++) {
        const entry &e = entries[i];
        // The test for i == 0 is needed because the first field name has no predecessor to differ
        // from, even when it is empty. Empty names sort first.
        if (i == 0 || e.field != entries[i - 1].field)
            fprintf(out, "field:%.*s\n", static_cast<int>(e.field.size()), e.field.data());
        switch (e.kind) {
        case kConcordance:
            // Overwrites u->text, which is fine here because the Boolean entries point into
            // u->booleans instead.
            get_text_rux_concordance(u->text, u->index->concordance, e.source, u->engine);
            fprintf(out, "ccd:%s\n", get_buff_d_string(u->text));
            break;
        case kInfo:
            fprintf(out, "info:%.*s\n", static_cast<int>(e.value.size()), e.value.data());
            break;
        case kInt:
            // The values lie row by row, one row per virtual document: with 3 fields, field 1 of
            // virtual document 2 is at 2 * 3 + 1 = 7. The product is taken in 64 bits, as it can
            // exceed 32 bits in a large index.
            fprintf(out, "int:%d\n", static_cast<int>(docs->int_fields[uint64_t{v} * docs->nb_int_fields + e.source]));
            break;
        case kBoolean:
            fprintf(out, "boolean:%.*s\n", static_cast<int>(e.value.size()), e.value.data());
            break;
        default:
            print_tokens(u, e.source);
            break;
        }
    }
}

}  // namespace

int unindex_to_rux(FILE *out, const rux *index, rux_engine *engine, const char *prefix, uint32_t chunk_size)
{
    (void)prefix;
    // The chunk size is used as a divisor, so 0 has to be refused before any table is built.
    if (chunk_size == 0) {
        write_to_error_log_rux("the chunk size of the unindexer must be at least 1\n");
        return 0;
    }
    // The word table is required here, because print_tokens looks words up in it without a check
    // of its own.
    if (index == nullptr || !is_stored_rux(index) || index->docs == nullptr || index->alph == nullptr) {
        write_to_error_log_rux("can't unindex this index type\n");
        return 0;
    }
    unindexer u{out, index, engine, {}, {}, {}, chunk_size, init_d_string(256), {}, {}, {}};
    qv_error_trap trap{};   // a damaged index or a failed read fails the call, never the caller
    set_qv_error_trap(&trap);
    // The token tables are complete before the first line is printed, so postings found corrupt
    // fail the call with no output.
    const char *message = u.text == nullptr ? "running out of memory\n"
                              : build_token_tables(&u.tokens, index, chunk_size);
    if (message == nullptr) {
        // Without a field mapping both name tables stay empty, and the documents print under an
        // empty field name.
        if (index->fields != nullptr) {
            u.std_names = names_of(index->fields->std_fields);
            u.int_names = names_of(index->fields->int_fields);
        }
        for (uint32_t v = 0; v < index->docs->nb_vdocs; v++)
            process_vdoc(&u, v);
        // Text cut short by a full device must not pass for the whole index.
        if (fflush(out) != 0 || ferror(out) != 0)
            message = "can't write the unindexed text\n";
    }
    unset_qv_error_trap(&trap);
    // A trapped error fails the call even if all text was printed. Its own text is logged first,
    // and the general message is added only when no other one was set. What already went to out
    // stays there.
    if (trap.nb_errors > 0) {
        write_to_error_log_rux("%s\n", trap.first);
        if (message == nullptr)
            message = "data corrupt\n";
    }
    if (message != nullptr) {
        write_to_error_log_rux("%s", message);
    }
    free_d_string(u.text);
    return message == nullptr ? 1 : 0;
}

int unindex_rux(const rux *index, rux_engine *engine, const char *prefix, uint32_t chunk_size)
{
    // The same run with the diagnostic output stream as its destination; refusals and results are
    // those of unindex_to_rux.
    return unindex_to_rux(qv_diag_stream(QV_DIAG_OUTPUT), index, engine, prefix, chunk_size);
}
