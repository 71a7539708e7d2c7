// weighted_topic_matcher_io: the weighted topic matcher's record (version 3 of the topic
// matcher's type), its file, and the inspection shell over a built matcher.
#include <cstdlib>
#include <cstring>
#include <string>

#include "qvcl/clmatcher.h"
#include "qvcl/text_lines.h"
#include "qvcl/weighted_topic_matcher.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/static_hash_string.h"
#include "zade/static_hash_string_io.h"

namespace {

// Record layout: see weighted_topic_matcher.h. Tables are 32-bit entries; the readers below
// check every count against the bytes left before allocating.
bool write_words(FILE *file, const void *values, uint32_t n)
{
    // Succeeds only when the number of entries written equals n, so a partial write fails and an
    // empty table, 0 of 0, passes.
    return qv_write_int32_array(file, static_cast<const int32_t *>(values), n) == n;
}

// For tables whose count stands directly before their entries. The document-info starts and
// entries go through write_words instead, because both of their counts are written earlier in the
// record.
bool write_table(FILE *file, const void *values, uint32_t n)
{
    return qv_write_int32_t(file, static_cast<int32_t>(n)) && write_words(file, values, n);
}

bool write_bytes(FILE *file, const char *bytes, uint32_t n)
{
    return qv_write_int32_t(file, static_cast<int32_t>(n)) && fwrite(bytes, 1, n, file) == n;
}

// The constant false lets a reader raise the error and fail in one return statement, which also
// ends the && chain it was called from.
bool corrupt(const char *reason)
{
    QV_RAISE(QV_ERR_ERROR, "Corrupt weighted topic matcher: %s", reason);
    return false;
}

// The count is read signed and kept unsigned, so a stored -1 becomes 4294967295 and has to pass
// the later size checks as that large number.
bool read_count(FILE *file, uint32_t *n, const char *what)
{
    int32_t value = 0;
    if (!qv_try_read_int32_t(file, &value))
        return corrupt(what);
    *n = static_cast<uint32_t>(value);
    return true;
}

// n entries of 4 bytes into a new array (at least one entry, so an empty table is not null).
template <class T>
bool read_words(FILE *file, T **values, uint32_t n, const char *what)
{
    // The product is formed in 64 bits. With n = 1073741824 a 32-bit product would wrap to 0 and
    // any file would seem long enough; here it is 4294967296 bytes.
    if (!qv_check_remaining_bytes(file, uint64_t{n} * 4, what))
        return false;
    *values = static_cast<T *>(qv_alloc0((n > 0 ? n : 1) * uint64_t{4}));
    if (*values == nullptr)
        return false;
    // The array already hangs on the caller's pointer here, so after a short read it is released
    // with the matcher by read_new_aclmatcher's failure path.
    if (qv_read_int32_array(file, reinterpret_cast<int32_t *>(*values), n) != n)
        return corrupt(what);
    return true;
}

template <class T>
bool read_table(FILE *file, T **values, uint32_t *n, const char *what)
{
    // The left side runs first and stores the count, which the right side then uses as the number
    // of entries.
    return read_count(file, n, what) && read_words(file, values, *n, what);
}

bool read_bytes(FILE *file, char **bytes, uint32_t *n, const char *what)
{
    // Entries are single bytes, so the count itself is the number of bytes that must remain.
    if (!read_count(file, n, what) || !qv_check_remaining_bytes(file, *n, what))
        return false;
    *bytes = static_cast<char *>(qv_alloc0(*n > 0 ? *n : 1));
    if (*bytes == nullptr)
        return false;
    if (fread(*bytes, 1, *n, file) != *n)
        return corrupt(what);
    return true;
}

// Every index and offset the matcher follows, checked once after reading.
bool check_tables(const new_aclmatcher *m)
{
    // With a byte 0 at the very end, every offset below the size starts a string that ends inside
    // the buffer. Later code can then print or copy from an offset without a length. An empty
    // buffer needs no such byte, since no offset is below 0.
    if (m->topic_text_size > 0 && m->topic_texts[m->topic_text_size - 1] != 0)
        return corrupt("topic texts not ended by a byte 0");
    if (m->full_size > 0 && m->full_strings[m->full_size - 1] != 0)
        return corrupt("full strings not ended by a byte 0");
    if (m->nb_full_offsets != m->nb_docs)
        return corrupt("full-string offsets and documents differ in number");
    for (uint32_t doc = 0; doc < m->nb_docs; doc++) {
        // With full_size 0 this rejects the first document, so phrases may be absent only when
        // there are no documents.
        if (m->full_offsets[doc] >= m->full_size)
            return corrupt("full-string offset outside the strings");
        uint32_t at = m->doc_info_starts[doc];
        // Steps over (code, offset) pairs. For a run 7, 0, 9, 4, end that starts at s, at takes s,
        // s + 2 and s + 4, where it stops. The cast turns a negative offset into a large one, so
        // one comparison covers both sides of the range.
        for (; at + 1 < m->doc_info_size && m->doc_info[at] != NEW_ACLMATCHER_TOPICS_END; at += 2)
            if (static_cast<uint32_t>(m->doc_info[at + 1]) >= m->topic_text_size)
                return corrupt("topic outside the topic texts");
        // The loop also stops when fewer than two entries are left. An end mark in the very last
        // entry is therefore accepted here, while a run that reaches the table's end without one
        // is refused.
        if (at >= m->doc_info_size || m->doc_info[at] != NEW_ACLMATCHER_TOPICS_END)
            return corrupt("document topics without their end");
    }
    if (m->nb_posting_counts < m->nb_terms || m->nb_posting_starts < m->nb_terms)
        return corrupt("fewer posting lists than terms");
    for (uint32_t term = 0; term < m->nb_terms; term++) {
        // The sum is taken in 64 bits: start 4294967295 with count 2 gives 4294967297, which is
        // refused, where 32 bits would give 1.
        const uint64_t start = m->posting_starts[term], end = start + m->posting_counts[term];
        if (end > m->nb_posting_docs || end > m->nb_relevancies)
            return corrupt("posting list outside the postings");
        // Documents must rise strictly within one term's list, so 3, 5, 5 fails as a duplicate.
        // The test p > start exempts the first posting, because each list begins afresh and may
        // start below the end of the previous one.
        for (uint64_t p = start; p < end; p++)
            if (m->posting_docs[p] >= m->nb_docs || (p > start && m->posting_docs[p] <= m->posting_docs[p - 1]))
                return corrupt("posting documents out of range or out of order");
    }
    return true;
}

// The decimal number after a command's prefix, read as atol does but without its overflow.
long number_after(const char *line, const char *prefix)
{
    // Without digits after the prefix strtol gives 0, so "DOC: x" looks up document 0.
    return strtol(line + strlen(prefix), nullptr, 10);
}

}  // namespace

// ---------------------------------------------------------------- files

int write_new_aclmatcher(FILE *file, const new_aclmatcher *m)
{
    if (file == nullptr || m == nullptr || m->matcher == nullptr || m->stop_list == nullptr)
        return 0;
    // The && chain runs left to right, so its order is the file's order and must stay in step with
    // read_new_aclmatcher. The first failed write stops the rest.
    return qv_write_int32_t(file, ACLMATCHER_TYPE) && qv_write_int32_t(file, NEW_ACLMATCHER_VERSION) &&
           write_static_hash_string(file, m->stop_list) &&
           qv_write_int32_t(file, static_cast<int32_t>(m->doc_info_size)) &&
           qv_write_int32_t(file, static_cast<int32_t>(m->nb_docs)) &&
           write_words(file, m->doc_info_starts, m->nb_docs) && write_words(file, m->doc_info, m->doc_info_size) &&
           write_bytes(file, m->topic_texts, m->topic_text_size) &&
           write_table(file, m->full_offsets, m->nb_full_offsets) &&
           write_bytes(file, m->full_strings, m->full_size) &&
           qv_write_int32_t(file, static_cast<int32_t>(m->nb_terms)) && write_clmatcher(file, m->matcher) &&
           write_table(file, m->posting_counts, m->nb_posting_counts) &&
           write_table(file, m->posting_starts, m->nb_posting_starts) &&
           write_table(file, m->relevancies, m->nb_relevancies) &&
           write_table(file, m->posting_docs, m->nb_posting_docs);
}

new_aclmatcher *read_new_aclmatcher(FILE *file)
{
    int32_t type = 0, version = 0;
    // The record carries its own type besides the one in the file header, so it is tested here
    // even when load_new_aclmatcher has already checked the header.
    if (!qv_try_read_int32_t(file, &type) || type != ACLMATCHER_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "%s", "Unknown type");
        return nullptr;
    }
    if (!qv_try_read_int32_t(file, &version) || version != NEW_ACLMATCHER_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "%s", "Unknown version");
        return nullptr;
    }
    // The record starts zeroed, so whichever read fails below, the parts not yet reached are still
    // null when rm_new_aclmatcher gets it.
    new_aclmatcher *m = init_new_aclmatcher();
    if (m == nullptr)
        return nullptr;
    bool ok = (m->stop_list = read_static_hash_string(file)) != nullptr;
    // Once one read fails the file position no longer matches the layout, so ok keeps all later
    // reads from running.
    ok = ok && read_count(file, &m->doc_info_size, "document-info size") &&
         read_count(file, &m->nb_docs, "number of documents") &&
         read_words(file, &m->doc_info_starts, m->nb_docs, "document-info starts") &&
         read_words(file, &m->doc_info, m->doc_info_size, "document-info table") &&
         read_bytes(file, &m->topic_texts, &m->topic_text_size, "topic texts") &&
         read_table(file, &m->full_offsets, &m->nb_full_offsets, "full-string offsets") &&
         read_bytes(file, &m->full_strings, &m->full_size, "full strings") &&
         read_count(file, &m->nb_terms, "number of terms");
    if (ok) {
        // The use counted here is the one reference the new matcher holds on its classifier, to be
        // given up in rm_new_aclmatcher.
        ok = (m->matcher = read_clmatcher(file)) != nullptr;
        if (ok)
            m->matcher->count++;
    }
    ok = ok && read_table(file, &m->posting_counts, &m->nb_posting_counts, "posting counts") &&
         read_table(file, &m->posting_starts, &m->nb_posting_starts, "posting starts") &&
         read_table(file, &m->relevancies, &m->nb_relevancies, "posting relevancies") &&
         read_table(file, &m->posting_docs, &m->nb_posting_docs, "posting documents");
    // Has to come before check_tables, which indexes doc_info from these starts. A start of
    // 4294967295 would make its at + 1 wrap to 0 and pass the bound. The loop ends at the first
    // bad start, so one error is raised.
    for (uint32_t doc = 0; ok && doc < m->nb_docs; doc++)
        if (m->doc_info_starts[doc] >= m->doc_info_size)
            ok = corrupt("document-info start outside the table");
    ok = ok && check_tables(m);
    if (!ok) {
        // Passing the matcher's own owner makes the owner test match, and with count 0 the record
        // is freed, not just reduced by one use.
        rm_new_aclmatcher(m, m->owner);
        return nullptr;
    }
    return m;
}

int save_new_aclmatcher(const char *path, const new_aclmatcher *m)
{
    FILE *file = path != nullptr ? fopen(path, "wb") : nullptr;
    if (file == nullptr)
        return 0;
    const int ok = write_file_type(file, 1, ACLMATCHER_TYPE) && write_new_aclmatcher(file, m);
    // The close comes first in the expression so that it happens after a failed write too. Its
    // result counts because buffered data may reach the disk only then.
    return p_fclose(file) == 0 && ok;
}

new_aclmatcher *load_new_aclmatcher(const char *path)
{
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s", path != nullptr ? path : "(null)");
        return nullptr;
    }
    new_aclmatcher *m = nullptr;
    // The header type alone does not settle the form: a file with this type but another version
    // passes here and is refused by read_new_aclmatcher.
    if (read_file_type(file, nullptr) != ACLMATCHER_TYPE)
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type in %s.", path);
    else
        m = read_new_aclmatcher(file);
    p_fclose(file);
    return m;
}

// ---------------------------------------------------------------- inspection

void debug_struct_new_aclmatcher(FILE *output, FILE *input, const new_aclmatcher *m)
{
    if (output == nullptr || input == nullptr || m == nullptr)
        return;
    aclmatcher_engine *engine = init_aclmatcher_engine();
    if (engine == nullptr)
        return;
    qvcl_detail::Lines lines(input);
    while (lines.next()) {
        const char *line = lines.line;
        if (strcmp(line, "q") == 0)
            break;
        if (strncmp(line, "MATCH: ", 7) == 0) {
            fprintf(output, "Matching %s.\n", line + 7);
            // Fills the engine's three tables in parallel: two entries per match in each bounds
            // table and one text per match in infos.
            const uint32_t n = match_string_clmatcher(engine->word_bounds, engine->char_bounds, engine->infos,
                                                      line + 7, 0, m->matcher);
            fprintf(output, "%d matches:\n", static_cast<int>(n));
            clmatcher_info_cursor info(engine->infos);
            for (uint32_t i = 0; i < n; i++) {
                // The cursor moves forward by one text per call, so it must be called exactly once
                // per match to stay in step with i. For i = 1 the bounds are entries 2 and 3.
                const char *text = info.next();
                fprintf(output, "[%d(%d)-%d(%d)] %s\n", get_at_dl_tab(engine->word_bounds, 2 * i),
                        get_at_dl_tab(engine->char_bounds, 2 * i), get_at_dl_tab(engine->word_bounds, 2 * i + 1),
                        get_at_dl_tab(engine->char_bounds, 2 * i + 1), text);
            }
        } else if (strcmp(line, "help") == 0) {
            fputs("MATCH: string\nhelp\nq\n", output);
        } else if (strncmp(line, "TERM: ", 6) == 0) {
            const long term = number_after(line, "TERM: ");
            // The sign is tested before the cast, and the comparison is made in 64 bits so that no
            // high bits of the typed number are lost. Only then is it narrowed to 32 bits.
            if (term < 0 || static_cast<uint64_t>(term) >= m->nb_terms) {
                fprintf(output, "No term %ld.\n", term);
                continue;
            }
            const auto t = static_cast<uint32_t>(term);
            fprintf(output, "Looking up term %d.\n", static_cast<int>(t));
            fprintf(output, "ft=%d tdpos=%d\n", static_cast<int>(m->posting_counts[t]),
                    static_cast<int>(m->posting_starts[t]));
            // Counts and starts are looked up by term number, and p then indexes documents and
            // relevancies alike. With start 4 and count 3, postings 4, 5 and 6 are printed; the 0
            // after the list is not.
            for (uint32_t p = m->posting_starts[t]; p < m->posting_starts[t] + m->posting_counts[t]; p++)
                fprintf(output, "(doc=%d relevancy=%d) ", static_cast<int>(m->posting_docs[p]), m->relevancies[p]);
            fputs("\nEND OF DOCUMENTS\n", output);
        } else if (strncmp(line, "DOC: ", 5) == 0) {
            const long doc = number_after(line, "DOC: ");
            if (doc < 0 || static_cast<uint64_t>(doc) >= m->nb_docs) {
                fprintf(output, "No document %ld.\n", doc);
                continue;
            }
            const uint32_t start = m->doc_info_starts[doc];
            fprintf(output, "Looking up doc %d (doc_info=%d).\n", static_cast<int>(doc), static_cast<int>(start));
            // The same walk over pairs as in check_tables, ending at the end mark, so a document
            // without topics prints just its heading.
            for (uint32_t at = start; at + 1 < m->doc_info_size && m->doc_info[at] != NEW_ACLMATCHER_TOPICS_END;
                 at += 2) {
                fprintf(output, "(topic=%d,infopos=%d)\n", m->doc_info[at], m->doc_info[at + 1]);
                fprintf(output, "doc info=%s\n", m->topic_texts + m->doc_info[at + 1]);
            }
        } else if (strncmp(line, "STRING: ", 8) == 0) {
            const long doc = number_after(line, "STRING: ");
            if (doc < 0 || static_cast<uint64_t>(doc) >= m->nb_docs) {
                fprintf(output, "No document %ld.\n", doc);
                continue;
            }
            // The number is a document's, not a string's: each document has one phrase, found
            // through its own offset.
            fprintf(output, "Full string was: %s\n", m->full_strings + m->full_offsets[doc]);
        }
    }
    // Reached both at the end of input and after "q", since the break leaves only the loop.
    rm_aclmatcher_engine(engine, engine->owner);
}
