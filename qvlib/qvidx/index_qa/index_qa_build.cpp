// index_qa_build: the main pass (passages cut into contexts, the corpus written, list sizes
// counted), the second pass (occurrence lists filled in place), the staged output files and
// the two collection entry points.
#include "qvidx/index_qa/index_qa_build.h"

#include <cctype>
#include <cstring>
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "qvidx/collection_context/collection_context.h"
#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/document_o.h"
#include "qvidx/collection_context/latin1_words.h"
#include "qvidx/general_collection/general_collection.h"
#include "qvidx/general_collection/general_document.h"
#include "qvidx/general_collection/general_document_parsers.h"
#include "qvidx/gf_collection/gf_collection.h"
#include "qvidx/index_qa/index_qa.h"
#include "qvidx/index_qa/index_qa_build_struct.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"
#include "qvstd/staged_file.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvzp/xml_doc.h"
#include "qvzp/vbyte.h"
#include "zade/alph_o.h"

namespace {

constexpr const char MODULE[] = "index_qa_build.cpp";
constexpr uint32_t CODE_ROOM = 5;   // a 32-bit number's longest code

// dl_tab slots hold int32; the build's counts and numbers are unsigned.
uint32_t at(const dl_tab *t, uint32_t i)
{
    // The casts carry the slot's 32 bits over unchanged, so a value above INT32_MAX stored by put
    // comes back from at as the same unsigned number.
    return static_cast<uint32_t>(get_at_dl_tab(t, i));
}
bool put(dl_tab *t, uint32_t i, uint32_t v)
{
    return set_at_dl_tab(t, i, static_cast<int32_t>(v)) != nullptr;
}
bool add(dl_tab *t, uint32_t i, uint32_t delta)
{
    // Reads the slot, adds in unsigned arithmetic and stores it back. It is neither atomic nor
    // checked: a sum past 32 bits wraps, so totals that can grow that large are summed in 64 bits
    // elsewhere.
    return put(t, i, at(t, i) + delta);
}

// Bytes of a word character, from the collection's tokenizer when it is a byte-table one;
// otherwise letters, digits, "_" and every byte from 128 (what the default tokenizer takes).
void word_chars_of(collection_o *collection, unsigned char table[256])
{
    // Both the slot and the tokenizer it returns may be null. The table is copied, so later steps
    // read the caller's own 256 bytes whichever way they were filled.
    tokenizer_o *tk = collection->slots.getTokenizer != nullptr ? collection->slots.getTokenizer(collection) : nullptr;
    if (tk != nullptr && tk->kind == TKZO_CHARSET && tk->object != nullptr) {
        const charset_tkize *cs = static_cast<const charset_tkize *>(tk->object);
        if (cs->has_table && cs->table != nullptr) {
            memcpy(table, cs->table, 256);
            return;
        }
    }
    // Bytes from 128 are accepted before isalnum is reached, so the library is asked about ASCII
    // values alone and the upper half does not depend on the locale.
    for (int c = 0; c < 256; c++)
        table[c] = (c >= 128 || isalnum(c) || c == '_') ? 1 : 0;
}

// Separates real words from bare punctuation: one word character is enough, so "c++" counts as a
// word under the default table and "..." does not. An empty text gives false.
bool has_word_char(const char *text, const unsigned char *word_chars)
{
    // Read as unsigned, a byte from 128 up indexes the upper half of the table; a signed char
    // would give a negative index.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != 0; p++)
        if (word_chars[*p] != 0)
            return true;
    return false;
}

// Changes ASCII capitals only. Bytes from 128 keep their value and the length never changes, so
// the word can be rewritten inside the passage it was cut from.
void lower_in_place(char *text)
{
    for (char *p = text; *p != 0; p++)
        if (*p >= 'A' && *p <= 'Z')
            *p = static_cast<char>(*p - 'A' + 'a');
}

// State of the passage being cut: words written in the current context.
struct passage_state {
    // Zero means no context is open. It counts words written to the corpus, not words read:
    // punctuation dropped before a context starts leaves it at zero, so close_context is never
    // called on an empty context.
    uint32_t context_words = 0;
};

// Ends the open context by storing the offset where it stops, which is also where the next one
// starts. Context c therefore spans context_offsets[c] to context_offsets[c + 1].
bool close_context(index_qa_build_struct *b, passage_state &state)
{
    // The document's bytes are still in the buffer, so the offset is what was already written to
    // the file plus the place in the buffer: 1000 bytes on file and 40 buffered give 1040.
    if (!put(b->context_offsets, b->nb_contexts + 1, b->corpus_size + b->buffer_position))
        return false;
    b->nb_contexts++;
    // doc_context restarts at 0 in each passage, while nb_contexts runs over the whole collection.
    // The occurrence lists hold the local number, which keeps their gaps small.
    b->doc_context++;
    state.context_words = 0;
    return true;
}

// Appends w's code to the document's buffer. The buffer is emptied by index_qa_build_finish_doc
// alone, so it has to grow to the size of the largest document.
bool write_word(index_qa_build_struct *b, uint32_t w)
{
    // Room is checked for the longest possible code before the real size is known, so the write
    // below cannot run past the end.
    if (b->buffer == nullptr || b->buffer_position + CODE_ROOM >= b->buffer_size) {
        uint32_t size = b->buffer_size + INDEX_QA_BUFFER_GROWTH;
        void *grown = qv_realloc(b->buffer, size);
        if (grown == nullptr)
            return false;   // the allocator raised
        b->buffer = static_cast<unsigned char *>(grown);
        b->buffer_size = size;
    }
    b->buffer_position += compress_one_long_alpha_byte(b->buffer + b->buffer_position, w);
    // Counted under the number written, capitals included, whereas documents and contexts are
    // counted in build_word under the lower-case form.
    return add(b->occurrences, w, 1);
}

// One word of document d: its number, its class, its counts and its place in the corpus.
bool build_word(index_qa_build_struct *b, char *word, bool last, uint32_t d, const unsigned char *word_chars,
                passage_state &state)
{
    uint32_t w = in_add_word_index_qa_build_struct(b, word);
    if (w == INDEX_QA_NO_WORD)
        return false;
    // A number at or beyond nb_words is one not met before, so the word still has to be given its
    // class. Seeded tokens and repeated words skip this block.
    if (w >= b->nb_words) {
        b->nb_words = w + 1;
        // The original spelling already has its number, so the passage copy can be overwritten to
        // look up the lower-case form. With nb_words at 1000, a new "Paris" gets 1000 and a new
        // "paris" 1001; word_map[1000] becomes 1001 and word_map[1001] becomes 1001.
        lower_in_place(word);
        uint32_t l = in_add_word_index_qa_build_struct(b, word);
        if (l == INDEX_QA_NO_WORD)
            return false;
        if (l >= b->nb_words)
            b->nb_words = l + 1;
        if (!put(b->word_map, w, l))
            return false;
        // A lower-case form with a smaller number was classed earlier and keeps its class. One
        // that is new, or is the word itself, maps to itself when it has a word character and to
        // the punctuation class otherwise.
        if (l >= w && !put(b->word_map, l, has_word_char(word, word_chars) ? l : INDEX_MAP_PUNCTUATION))
            return false;
    }
    // Two steps are needed: the first goes from the spelling to its lower-case form, the second
    // from that form to its own entry. "The" reaches "the" first and then the class of "the".
    // Values from INDEX_QA_NO_WORD up are classes, not word numbers, and must not be looked up
    // again.
    uint32_t f = at(b->word_map, w);
    if (f < INDEX_QA_NO_WORD)
        f = at(b->word_map, f);
    if (f < INDEX_QA_NO_WORD) {
        // The first time the word is met in document d. The doc_freq test is needed because a
        // last_doc of 0 is also a real document number: without it, a word first met in document 0
        // would look already counted.
        if (at(b->doc_freq, f) == 0 || at(b->last_doc, f) != d) {
            if (!put(b->doc_words, b->nb_doc_words, f))
                return false;
            b->nb_doc_words++;
            // Counts the bytes of the document gap that the second pass will write. The gap has to
            // be measured before last_doc moves to d, so the order of these calls matters. The
            // size goes to entry f + 1, so that the sum at the end of the main pass turns sizes
            // into start offsets.
            if (!add(b->tocc_offsets, f + 1, size_long_alpha_byte(d - at(b->last_doc, f))) ||
                !put(b->last_doc, f, d) || !add(b->doc_freq, f, 1) || !put(b->doc_nb_contexts, f, 0) ||
                !put(b->context_bytes, f, 0) || !put(b->last_context, f, 0))
                return false;
        }
        // Counts a context once however often the word comes back in it. Only gap sizes are added
        // up here; the context count and the block length cannot be sized until the document ends,
        // in index_qa_build_finish_doc.
        if (at(b->doc_nb_contexts, f) == 0 || at(b->last_context, f) != b->doc_context) {
            if (!add(b->context_bytes, f, size_long_alpha_byte(b->doc_context - at(b->last_context, f))) ||
                !put(b->last_context, f, b->doc_context) || !add(b->doc_nb_contexts, f, 1))
                return false;
        }
    } else if (state.context_words == 0) {
        if (f == INDEX_MAP_PUNCTUATION || f == INDEX_MAP_FINAL_PUNCTUATION)
            return true;   // nothing opens a context
    } else if (f == INDEX_MAP_FINAL_PUNCTUATION) {
        // The sentence end closes the context and is not itself written to the corpus. Other
        // punctuation inside an open context falls through and is written like a word.
        return close_context(b, state);
    }
    // The corpus keeps w, the number of the original spelling, and not f, so capitals survive in
    // the stored text. The second pass finds f again through word_map.
    if (!write_word(b, w))
        return false;
    state.context_words++;
    // A passage that stops without a sentence end still has its context closed, so none stays open
    // into the next document.
    return !last || close_context(b, state);
}

// Cuts the passage into "/"-separated words; the tagged-file form also ends it at a line feed.
bool build_passage(index_qa_build_struct *b, char *passage, uint32_t d, index_qa_form form,
                   const unsigned char *word_chars)
{
    // Starts the document's list of indexed words and its local context numbers afresh;
    // index_qa_build_finish_doc reads the list before the next passage resets it.
    b->nb_doc_words = 0;
    b->doc_context = 0;
    passage_state state;
    char *p = passage;
    for (;;) {
        char *q = p;
        while (*q != 0 && *q != '/' && !(form == index_qa_form::tagged && *q == '\n'))
            q++;
        // Recorded before the separator is overwritten by the terminator. A closing "/" leaves one
        // more, empty word: "a/b/" gives "a", "b" and "", the last with last set.
        bool last = *q != '/';
        *q = 0;
        if (!build_word(b, p, last, d, word_chars, state))
            return false;
        if (last)
            return true;
        p = q + 1;
    }
}

// Adds n bytes and a terminating zero at idocs_size, the build's own count of bytes in use. The
// count moves only after both copies succeed and includes the zero, so the next identifiers start
// right behind it.
bool append_idocs(index_qa_build_struct *b, const char *bytes, uint32_t n)
{
    if (!memcpy_pos_d_string(b->idocs, b->idocs_size, bytes, n) ||
        !memcpy_pos_d_string(b->idocs, b->idocs_size + n, "", 1))
        return false;
    b->idocs_size += n + 1;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Preprocessing.

char *preprocess_document_for_index_qa_lun(char *text, uint32_t number, index_qa_build_struct *b)
{
    qv_diag(QV_DIAG_PROGRESS, "PROCESSING DOCUMENT %u", number);
    // The start offset is stored before any identifiers are appended and the end offset after the
    // scan. A document with several __IDOCS sections gets all their strings in one range, and one
    // with none gets an empty range.
    if (!put(b->idoc_offsets, number, b->idocs_size))
        return nullptr;
    char *passage = nullptr;
    for (char *p = text; *p != 0; p++) {
        if (*p != '_')
            continue;
        if (strncmp(p, "__TCXTEXT", 9) == 0) {
            // The marker, one separator byte, and an optional "/" before the first word.
            if (p[9] == 0) {
                passage = p + 9;
                break;
            }
            // p[10] can be read because p[9] was just found not to be the end. The scan goes on
            // after the marker, so identifiers that follow the passage are collected too, and a
            // later marker replaces an earlier one.
            passage = p[10] == '/' ? p + 11 : p + 10;
            p += 9;
        } else if (strncmp(p, "__IDOCS", 7) == 0) {
            // Skips the one separator byte after the seven of the marker. "__IDOCS 12__ENDIDOCS"
            // stores "12"; without a closing marker everything up to the end of the text is taken.
            const char *start = p[7] == 0 ? p + 7 : p + 8;
            const char *end = strstr(start, "__ENDIDOCS");
            uint32_t n = end != nullptr ? static_cast<uint32_t>(end - start) : static_cast<uint32_t>(strlen(start));
            if (!append_idocs(b, start, n))
                return nullptr;
            if (end == nullptr)
                break;
            // The closing marker has ten bytes. Moving to its last one lets the loop's own p++
            // step just beyond it.
            p = const_cast<char *>(end) + 9;
        }
    }
    if (!put(b->idoc_offsets, number + 1, b->idocs_size))
        return nullptr;
    if (passage == nullptr)
        qv_diag(QV_DIAG_PROGRESS, " EMPTY DOCUMENT: %u\n", number);
    return passage;
}

char *preprocess_document_for_index_qa_ves(document_o *document, char *text, uint32_t number,
                                           index_qa_build_struct *b)
{
    qv_diag(QV_DIAG_PROGRESS, "PROCESSING DOCUMENT %u\n", number);
    // In this form the identifiers come from the document object and not from markers in the text.
    // A document without a getInfo slot, or with null information, stores an empty string, so its
    // range still holds one zero byte.
    const char *info = document != nullptr && document->slots.getInfo != nullptr ? document->slots.getInfo(document)
                                                                                  : nullptr;
    if (info == nullptr)
        info = "";
    if (!put(b->idoc_offsets, number, b->idocs_size) ||
        !append_idocs(b, info, static_cast<uint32_t>(strlen(info))) ||
        !put(b->idoc_offsets, number + 1, b->idocs_size))
        return nullptr;
    // A text of exactly one space stands for a document with nothing to index. The caller gives it
    // no number, so the next document uses the same one and writes over these offsets.
    if (strcmp(text, " ") == 0) {
        // Not numbered: its identifiers must not stay in front of the next document's.
        b->idocs_size = at(b->idoc_offsets, number);
        put(b->idoc_offsets, number + 1, b->idocs_size);
        return nullptr;
    }
    // A leading "/" would make the first word an empty one.
    char *passage = text[0] == '/' ? text + 1 : text;
    size_t n = strlen(passage);
    size_t end = n;
    while (end > 0 && passage[end - 1] == ' ')
        end--;
    // At least one trailing space was found, so both bytes written here fall inside the existing
    // text and its terminator. "/a/b/  " becomes "a/b/" followed by a line feed, which
    // build_passage keeps as a word in this form because only the tagged form cuts there.
    if (end < n) {
        passage[end] = '\n';   // the sentence end of the built-in general list
        passage[end + 1] = 0;
    }
    return passage;
}

// Stores the date, the identifiers and one line of information for document d. Both strings use
// the layout of the preprocessing functions: the start offset at d, the end at d + 1, a zero after
// each string. Since d + 1 is overwritten by the next document's start, documents have to be
// stored in increasing order.
int store_info_qv_index_qa_docs(index_qa_build_struct *b, uint32_t d, document_o *document, const char *line)
{
    if (QV_FAILED(b != nullptr && document != nullptr))
        return 0;
    if (document->slots.getDate != nullptr &&
        !put(b->doc_values, d, static_cast<uint32_t>(document->slots.getDate(document))))
        return 0;
    const char *info = document->slots.getInfo != nullptr ? document->slots.getInfo(document) : nullptr;
    if (info == nullptr)
        info = "";
    if (!put(b->idoc_offsets, d, b->idocs_size) || !append_idocs(b, info, static_cast<uint32_t>(strlen(info))) ||
        !put(b->idoc_offsets, d + 1, b->idocs_size))
        return 0;
    if (line == nullptr)
        line = "";
    // Only the first line is kept, without its line feed; a null line is stored as an empty
    // string.
    const char *feed = strchr(line, '\n');
    uint32_t n = feed != nullptr ? static_cast<uint32_t>(feed - line) : static_cast<uint32_t>(strlen(line));
    if (!put(b->info_offsets, d, b->info_size) || !memcpy_pos_d_string(b->info, b->info_size, line, n) ||
        !memcpy_pos_d_string(b->info, b->info_size + n, "", 1))
        return 0;
    b->info_size += n + 1;
    return put(b->info_offsets, d + 1, b->info_size) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------
// Main pass.

int index_qa_build_finish_doc(index_qa_build_struct *b, FILE *corpus_file)
{
    for (uint32_t i = 0; i < b->nb_doc_words; i++) {
        uint32_t f = at(b->doc_words, i);
        // A block is the document gap, a length, a context count and the context gaps; build_word
        // has already counted the first. For a word in three contexts with one-byte gaps, count is
        // 1 and gaps is 3, so 1 + 3 and one byte for the length add 5, and 6 with a one-byte
        // document gap. These sizes must agree with what put_code and close_block write.
        uint32_t count = size_long_alpha_byte(at(b->doc_nb_contexts, f));
        uint32_t gaps = at(b->context_bytes, f);
        if (!add(b->tocc_offsets, f + 1, count + gaps + size_long_alpha_byte(count + gaps)))
            return 0;
    }
    // Entry nb_docs holds the document's first context, and this one the end of its range, which
    // is also the next document's start.
    if (!put(b->doc_contexts, b->nb_docs + 1, b->nb_contexts))
        return 0;
    if (b->buffer_position > 0) {
        // The sum is made in 64 bits because corpus_size and the context offsets have 32: a
        // wrapped sum would pass the test and the offsets would start again from zero.
        if (static_cast<uint64_t>(b->corpus_size) + b->buffer_position > UINT32_MAX) {
            QV_RAISE_AT(MODULE, __LINE__, __func__, "ERROR corpus larger than 4 GB at document %u\n", b->nb_docs);
            return 0;
        }
        if (fwrite(b->buffer, 1, b->buffer_position, corpus_file) != b->buffer_position) {
            QV_RAISE_AT(MODULE, __LINE__, __func__, "ERROR writing the corpus at document %u\n", b->nb_docs);
            return 0;
        }
    }
    // Both counts change together, so the sum used by close_context runs on without a jump from
    // one document to the next.
    b->corpus_size += b->buffer_position;
    b->buffer_position = 0;
    return 1;
}

// For each document: copies the text, finds its passage, cuts it into contexts, then lets
// index_qa_build_finish_doc write it out. When all are done, the list sizes become offsets. It
// must run once per build, since a second run would add sizes to entries that already hold
// offsets. The collection and the corpus file stay the caller's, whatever the result.
int run_main_pass_index_qa(index_qa_build_struct *b, collection_o *collection, index_qa_form form,
                           FILE *corpus_file)
{
    if (QV_FAILED(b != nullptr && collection != nullptr && corpus_file != nullptr))
        return 0;
    // These three slots are needed to walk the collection. The others are tested where they are
    // used and may be null.
    if (collection->slots.initDocument_o == nullptr || collection->slots.firstDoc == nullptr ||
        collection->slots.nextDoc == nullptr) {
        QV_RAISE_AT(MODULE, __LINE__, __func__, "ERROR the collection gives no documents\n");
        return 0;
    }
    unsigned char word_chars[256];
    word_chars_of(collection, word_chars);
    // The walk goes on with doc, while document keeps the object obtained here, which is the one
    // released after the loop.
    document_o *document = collection->slots.initDocument_o(collection);
    if (document == nullptr)
        return 0;
    d_string *text = init_d_string(256);   // the passage is cut and lower-cased in this copy
    int ok = text != nullptr ? 1 : 0;
    for (document_o *doc = ok ? collection->slots.firstDoc(collection, document) : nullptr; ok && doc != nullptr;
         doc = collection->slots.nextDoc(collection, doc)) {
        // A document without text is handled as an empty string.
        const char *source = doc->slots.getText != nullptr ? doc->slots.getText(doc) : nullptr;
        if (!strcpy_d_string(text, source != nullptr ? source : "")) {
            ok = 0;
            break;
        }
        uint32_t d = b->nb_docs;
        char *passage = form == index_qa_form::tagged
                            ? preprocess_document_for_index_qa_lun(get_buff_d_string(text), d, b)
                            : preprocess_document_for_index_qa_ves(doc, get_buff_d_string(text), d, b);
        // A tagged document without a passage keeps its number and gets an empty context range,
        // with doc_contexts[d + 1] equal to its start. A general one gets no number, so the next
        // document takes d.
        if (passage == nullptr) {
            if (form == index_qa_form::tagged) {
                if (!put(b->doc_contexts, d + 1, b->nb_contexts)) {
                    ok = 0;
                    break;
                }
                b->nb_docs++;
            }
            continue;
        }
        if (!build_passage(b, passage, d, form, word_chars) || !index_qa_build_finish_doc(b, corpus_file)) {
            ok = 0;
            break;
        }
        b->nb_docs++;
    }
    // A failure inside the loop breaks out instead of returning, so the text copy and the document
    // object are released on this path too.
    free_d_string(text);
    if (collection->slots.rmDocO != nullptr)
        collection->slots.rmDocO(collection, document);
    else if (document->slots.rmO != nullptr)
        document->slots.rmO(document);
    if (!ok)
        return 0;
    // List sizes become start offsets; the offsets are 32-bit in the index file.
    uint64_t total = 0;
    // Entry i + 1 holds the size of list i and becomes the place where it ends. Sizes 6, 0 and 4
    // turn the entries into 0, 6, 6, 10: list 1 is empty and list 2 takes bytes 6 to 10. Each size
    // is read before its entry is overwritten, so the sum can be made in place.
    for (uint32_t i = 0; i < b->nb_words; i++) {
        total += at(b->tocc_offsets, i + 1);
        if (total > UINT32_MAX) {
            QV_RAISE_AT(MODULE, __LINE__, __func__, "ERROR occurrence lists larger than 4 GB at word %u\n", i);
            return 0;
        }
        if (!put(b->tocc_offsets, i + 1, static_cast<uint32_t>(total)))
            return 0;
    }
    // Equal to the last offset, which the second pass checks before it writes anything.
    b->tocc_size = static_cast<uint32_t>(total);
    return 1;
}

// "ALPH text number class [lower-case text] documents occurrences" for every word.
static void dump_alph_index_qa(index_qa_build_struct *b)
{
    // The dump is a trace only: if a string cannot be allocated the function returns with nothing
    // printed, and the build goes on.
    d_string *text = init_d_string(64);
    d_string *form = init_d_string(64);
    if (text == nullptr || form == nullptr) {
        free_d_string(text);
        free_d_string(form);
        return;
    }
    std::string line;
    for (uint32_t i = 0; i < b->nb_words; i++) {
        clear_d_string(text);
        getDString_alph_o(b->alph, text, i);
        uint32_t m = at(b->word_map, i);
        line = "ALPH ";
        line += get_buff_d_string(text);
        line += " " + std::to_string(i) + " " + std::to_string(m);
        // Below INDEX_QA_NO_WORD the map holds the number of the lower-case form, whose text is
        // added; otherwise it holds a class code and the line has one field less.
        if (m < INDEX_QA_NO_WORD) {
            clear_d_string(form);
            getDString_alph_o(b->alph, form, m);
            line += " ";
            line += get_buff_d_string(form);
        }
        // Documents are counted under the lower-case form and occurrences under the spelling, so
        // "Paris" can show occurrences and no documents while "paris" shows the documents of both.
        line += " " + std::to_string(at(b->doc_freq, i)) + " " + std::to_string(at(b->occurrences, i)) + "\n";
        // The line holds words from the collection, which may contain "%", so it is not passed as
        // a format.
        qv_diag_text(QV_DIAG_PROGRESS, line.c_str());
    }
    free_d_string(text);
    free_d_string(form);
}

// ---------------------------------------------------------------------------------------
// The index file: the build's tables seen through a loaded record's fields.

static int write_stream_build_index_qa(FILE *file, index_qa_build_struct *b)
{
    // Every table reaches its last entry, so the record's arrays can point into them.
    if (!put(b->word_map, b->nb_words, at(b->word_map, b->nb_words)) ||
        !put(b->doc_freq, b->nb_words, at(b->doc_freq, b->nb_words)) ||
        !put(b->last_doc, b->nb_words, at(b->last_doc, b->nb_words)) ||
        !put(b->tocc_offsets, b->nb_words, at(b->tocc_offsets, b->nb_words)) ||
        !put(b->doc_contexts, b->nb_docs, at(b->doc_contexts, b->nb_docs)) ||
        !put(b->idoc_offsets, b->nb_docs, at(b->idoc_offsets, b->nb_docs)) ||
        !put(b->context_offsets, b->nb_contexts, at(b->context_offsets, b->nb_contexts)) ||
        !memcpy_pos_d_string(b->idocs, b->idocs_size, "", 1))
        return 0;
    // The pointers are taken only after the calls above, because a table that grows may move its
    // storage.
    auto values = [](dl_tab *t) { return reinterpret_cast<uint32_t *>(get_pointer_dl_tab(t)); };
    index_qa_docs docs{};
    docs.nb_docs = b->nb_docs;
    docs.idoc_offsets = values(b->idoc_offsets);
    docs.idocs_size = b->idocs_size;
    docs.idocs = get_buff_d_string(b->idocs);
    docs.description = b->description;
    // A record on the stack that borrows the build's arrays for the length of the write. Fields
    // not set below stay zero or null.
    index_qa qa{};
    qa.docs = &docs;
    qa.nb_words = b->nb_words;
    qa.word_map = values(b->word_map);
    qa.doc_freq = values(b->doc_freq);
    qa.last_doc = values(b->last_doc);
    qa.tocc_offsets = values(b->tocc_offsets);
    qa.tocc_size = b->tocc_size;
    qa.doc_contexts = values(b->doc_contexts);
    qa.nb_contexts = b->nb_contexts;
    qa.context_offsets = values(b->context_offsets);
    qa.corpus_size = b->corpus_size;
    return write_stream_index_qa(file, &qa);
}

// Writes the index file alone. The main pass must have finished, since tocc_offsets is stored as
// it stands and has to hold offsets by then, no longer sizes.
int make_index_qa_from_build_struct(index_qa_build_struct *b, const char *prefix)
{
    if (QV_FAILED(b != nullptr && prefix != nullptr))
        return 0;
    std::string path = std::string(prefix) + ".index_qa";
    qv_staged_file out;
    if (!out.open(path.c_str())) {
        QV_RAISE_AT(MODULE, __LINE__, __func__, "I can't open %s for writing.\n", path.c_str());
        return 0;
    }
    if (!write_stream_build_index_qa(out.stream(), b))
        return 0;
    // The file gets its final name here, so an error in the write above returns before anything is
    // placed under the prefix.
    if (!out.place()) {
        QV_RAISE_AT(MODULE, __LINE__, __func__, "ERROR writing %s\n", path.c_str());
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------------------
// Second pass: the occurrence lists, each written in place within its counted size.

namespace {

// count zero-filled values from the library allocator (which reports a refusal itself), freed
// at the end of the scope; null when refused.
template <class T> class qv_block {
  public:
    explicit qv_block(uint64_t count) : values_(static_cast<T *>(qv_alloc0(count * sizeof(T)))) {}
    ~qv_block() { qv_free(values_); }
    // A copy would free the same block twice.
    qv_block(const qv_block &) = delete;
    qv_block &operator=(const qv_block &) = delete;
    T *get() const { return values_; }
    T &operator[](size_t i) const { return values_[i]; }
    bool operator==(std::nullptr_t) const { return values_ == nullptr; }

  private:
    T *values_;
};

// Per indexed word while the corpus is read back (zero-filled is its start).
struct tocc_word {
    uint32_t cursor;          // where its next byte goes in the tocc bytes
    uint32_t header;          // its current block's two reserved bytes
    uint32_t last_doc;        // document of its previous block
    uint32_t doc_mark;        // 1 + the document of its current block, 0 before any
    uint32_t nb_contexts;     // contexts of the current document holding it
    uint32_t last_context;    // local context of its previous gap
};

// Raises with the word, the cursor that would have gone too far and the bounds of its list. The
// result is false in every case, so a caller can report and fail in one return.
bool overwrite(uint32_t f, uint32_t cursor, const index_qa_build_struct *b)
{
    QV_RAISE_AT(MODULE, __LINE__, "make_tocc_from_tcx_corpus", "OVERWRITE %u %u %u %u\n", f, cursor,
                at(b->tocc_offsets, f), at(b->tocc_offsets, f + 1));
    return false;
}

// Writes v's code at f's cursor, refusing to step into the next word's list.
bool put_code(unsigned char *tocc, tocc_word &word, uint32_t f, uint32_t v, const index_qa_build_struct *b)
{
    uint32_t n = size_long_alpha_byte(v);
    // The end offset itself is allowed: a list that exactly fills its counted size is the normal
    // case.
    if (word.cursor + n > at(b->tocc_offsets, f + 1))
        return overwrite(f, word.cursor + n, b);
    compress_one_long_alpha_byte(tocc + word.cursor, v);
    word.cursor += n;
    return true;
}

// Closes f's block: its length and context count go in front of its gaps, which move up when
// the two codes take more than the two bytes reserved.
bool close_block(unsigned char *tocc, tocc_word &word, uint32_t f, const index_qa_build_struct *b)
{
    // The cursor stands just after the last gap, so what lies between the two reserved bytes and
    // the cursor is the block's gaps.
    uint32_t gaps = word.cursor - (word.header + 2);
    uint32_t count_size = size_long_alpha_byte(word.nb_contexts);
    uint32_t length = count_size + gaps;
    // Zero when both codes take one byte. With 200 contexts, one-byte gaps and two-byte codes for
    // the count 200 and the length 202, it is 2 and the gaps move up by two bytes.
    uint32_t extra = (size_long_alpha_byte(length) - 1) + (count_size - 1);
    if (extra > 0) {
        if (word.cursor + extra > at(b->tocc_offsets, f + 1))
            return overwrite(f, word.cursor + extra, b);
        // The old and new places overlap as soon as there are more gap bytes than extra, hence
        // memmove. The cursor follows, so the word's next block starts after the moved gaps.
        memmove(tocc + word.header + 2 + extra, tocc + word.header + 2, gaps);
        word.cursor += extra;
    }
    uint32_t p = word.header;
    // The length covers the count and the gaps but not itself, so a reader that has decoded it can
    // jump to the next block.
    p += compress_one_long_alpha_byte(tocc + p, length);
    compress_one_long_alpha_byte(tocc + p, word.nb_contexts);
    word.nb_contexts = 0;
    word.last_context = 0;
    return true;
}

bool corpus_error(const char *what, uint32_t d)
{
    QV_RAISE_AT(MODULE, __LINE__, "make_tocc_from_tcx_corpus", "ERROR corpus %s at document %u\n", what, d);
    return false;
}

}  // namespace

// Reads the corpus one document at a time and fills every word's list in one array of tocc_size
// bytes, written out at the end. The corpus must be positioned at its start and the main pass must
// be complete. Words come up mixed in the text, but each has its own cursor inside its own range,
// so no sorting is needed.
int write_tocc_from_corpus_index_qa(index_qa_build_struct *b, FILE *corpus, FILE *tocc_file)
{
    if (QV_FAILED(b != nullptr && corpus != nullptr && tocc_file != nullptr))
        return 0;
    // Each list is written in place up to its end offset: every list must lie inside the bytes.
    for (uint32_t w = 0; w < b->nb_words; w++) {
        uint32_t from = at(b->tocc_offsets, w), to = at(b->tocc_offsets, w + 1);
        if ((w == 0 && from != 0) || to < from || to > b->tocc_size || (w + 1 == b->nb_words && to != b->tocc_size)) {
            QV_RAISE_AT(MODULE, __LINE__, "make_tocc_from_tcx_corpus",
                        "ERROR occurrence list offsets malformed at word %u\n", w);
            return 0;
        }
    }
    // The longest document decides the read buffer, because each one is read whole by a single
    // fread.
    uint32_t largest = 0;
    for (uint32_t d = 0; d < b->nb_docs; d++) {
        uint32_t from = at(b->context_offsets, at(b->doc_contexts, d));
        uint32_t to = at(b->context_offsets, at(b->doc_contexts, d + 1));
        if (to < from)
            return corpus_error("offsets decrease", d);
        largest = std::max(largest, to - from);
    }
    uint32_t buffer_size = std::max(b->buffer_size, largest);
    // The tocc bytes stay local: the build record's own tocc field is left to its owner.
    qv_block<unsigned char> buffer(buffer_size + 1);
    // The added element keeps each request above zero bytes even when the build has no words or no
    // lists.
    qv_block<unsigned char> tocc_bytes(static_cast<uint64_t>(b->tocc_size) + 1);
    qv_block<tocc_word> words(static_cast<uint64_t>(b->nb_words) + 1);
    qv_block<uint32_t> doc_list(static_cast<uint64_t>(b->nb_words) + 1);
    if (buffer == nullptr || tocc_bytes == nullptr || words == nullptr || doc_list == nullptr) {
        QV_RAISE_AT(MODULE, __LINE__, "make_tocc_from_tcx_corpus", "ERROR memory not allocated TCX_CORPUS %u TOCC %u\n",
                    b->corpus_size, b->tocc_size);
        return 0;
    }
    unsigned char *tocc = tocc_bytes.get();
    // A list is filled from its start offset. The other fields of tocc_word begin at zero, as
    // allocated.
    for (uint32_t w = 0; w < b->nb_words; w++)
        words[w].cursor = at(b->tocc_offsets, w);
    uint32_t position = 0;   // corpus bytes read so far
    for (uint32_t d = 0; d < b->nb_docs; d++) {
        uint32_t first = at(b->doc_contexts, d), end_context = at(b->doc_contexts, d + 1);
        // A document without contexts has no bytes in the corpus, so position need not move.
        if (first >= end_context)
            continue;
        uint32_t base = at(b->context_offsets, first);
        uint32_t length = at(b->context_offsets, end_context) - base;
        // The file is read straight through without seeking, so each document has to start where
        // the last one ended; otherwise the codes would be decoded at the wrong place.
        if (base != position)
            return corpus_error("offsets out of order", d);
        if (fread(buffer.get(), 1, length, corpus) != length)
            return corpus_error("short", d);
        position += length;
        uint32_t nb_listed = 0;
        // c runs over the whole collection and k restarts at 0 in each document. k equals the
        // doc_context that build_word used, which makes the gaps written here as long as those it
        // counted.
        for (uint32_t c = first, k = 0; c < end_context; c++, k++) {
            const unsigned char *p = buffer.get() + (at(b->context_offsets, c) - base);
            const unsigned char *end = buffer.get() + (at(b->context_offsets, c + 1) - base);
            if (end < p || end > buffer.get() + length)
                return corpus_error("offsets out of order", d);
            while (p < end) {
                uint32_t number;
                // Decoding is limited to the context's own bytes, and the number is checked before
                // it is used as an index into the tables.
                uint32_t n = decompress_one_long_alpha_byte_32_bounded(&number, p, end);
                if (n == 0 || number >= b->nb_words)
                    return corpus_error("code malformed", d);
                p += n;
                // Goes through the same two steps as build_word, because the lists were sized for
                // the word that they gave. Classes lead to no list and are passed over.
                uint32_t m = at(b->word_map, number);
                if (m >= INDEX_QA_NO_WORD)
                    continue;
                uint32_t f = at(b->word_map, m);
                if (f >= INDEX_QA_NO_WORD)
                    continue;
                if (f >= b->nb_words)
                    return corpus_error("word map malformed", d);
                tocc_word &word = words[f];
                // The mark holds d + 1 and not d, so that the zero-filled start cannot be taken
                // for document 0.
                if (word.doc_mark != d + 1) {
                    // The first gap is measured from 0: a word in documents 4 and 9 gets the gaps
                    // 4 and 5.
                    if (!put_code(tocc, word, f, d - word.last_doc, b))
                        return 0;
                    if (word.cursor + 2 > at(b->tocc_offsets, f + 1))
                        return overwrite(f, word.cursor + 2, b);
                    // The length and the count are known only at the end of the document, so two
                    // bytes are left for them and close_block moves the gaps if that is too few.
                    word.header = word.cursor;
                    word.cursor += 2;
                    word.last_doc = d;
                    word.doc_mark = d + 1;
                    word.nb_contexts = 0;
                    word.last_context = 0;
                    // Reached once per word and document, so the list cannot hold more than
                    // nb_words entries.
                    doc_list[nb_listed++] = f;
                }
                // A word found in local contexts 0, 2, 2 and 5 gets the gaps 0, 2 and 3 and a
                // count of 3. The count is tested first because last_context also starts at 0, and
                // a word in context 0 would otherwise be missed.
                if (word.nb_contexts == 0 || word.last_context != k) {
                    if (!put_code(tocc, word, f, k - word.last_context, b))
                        return 0;
                    word.last_context = k;
                    word.nb_contexts++;
                }
            }
        }
        // Blocks are closed only after the document's last context, and before the next document
        // can open a new block for the same word.
        for (uint32_t i = 0; i < nb_listed; i++)
            if (!close_block(tocc, words[doc_list[i]], doc_list[i], b))
                return 0;
    }
    size_t written = fwrite(tocc, 1, b->tocc_size, tocc_file);
    if (written != b->tocc_size) {
        QV_RAISE_AT(MODULE, __LINE__, "make_tocc_from_tcx_corpus", "ERROR writing the occurrence lists\n");
        return 0;
    }
    qv_diag(QV_DIAG_PROGRESS, "WROTE TOCC %u %u %zu\n", b->tocc_size, b->nb_words, written);
    return 1;
}

namespace {

// The four output files, staged until the whole build succeeded.
struct staged_index_files {
    qv_staged_file corpus, alph, index, tocc;

    bool open(qv_staged_file &file, const std::string &path)
    {
        if (file.open(path.c_str()))
            return true;
        QV_RAISE_AT(MODULE, __LINE__, "make_index_qa_from_doc_collection", "I can't open %s for writing.\n",
                    path.c_str());
        return false;
    }
    // Ends the writing but leaves the file at its staged path, where the corpus can be read back.
    // Giving it its final name is left to place.
    bool finish(qv_staged_file &file)
    {
        if (file.finish())
            return true;
        QV_RAISE_AT(MODULE, __LINE__, "make_index_qa_from_doc_collection", "ERROR writing %s\n", file.final_path());
        return false;
    }
    bool place(qv_staged_file &file)
    {
        if (file.place())
            return true;
        QV_RAISE_AT(MODULE, __LINE__, "make_index_qa_from_doc_collection", "ERROR placing %s\n", file.final_path());
        return false;
    }
};

// The corpus is not placed yet when the second pass needs it, so it is opened under its staged
// path, after finish.
FILE *open_corpus_for_reading(qv_staged_file &corpus)
{
    FILE *in = fopen(corpus.staged_path(), "rb");
    if (in == nullptr)
        QV_RAISE_AT(MODULE, __LINE__, "make_tocc_from_tcx_corpus", "Unable to open %s.\n", corpus.staged_path());
    return in;
}

}  // namespace

// Makes the occurrence lists again from a corpus already stored under the prefix. b must be the
// build whose numbers, offsets and word map belong to that corpus. The new file is placed only if
// the whole pass succeeds.
int make_tocc_from_tcx_corpus(index_qa_build_struct *b, const char *prefix)
{
    if (QV_FAILED(b != nullptr && prefix != nullptr))
        return 0;
    std::string corpus_path = std::string(prefix) + ".tcx_corpus";
    FILE *corpus = fopen(corpus_path.c_str(), "rb");
    if (corpus == nullptr) {
        QV_RAISE_AT(MODULE, __LINE__, __func__, "Unable to open %s.\n", corpus_path.c_str());
        return 0;
    }
    staged_index_files files;
    int ok = files.open(files.tocc, std::string(prefix) + ".tocc") &&
             write_tocc_from_corpus_index_qa(b, corpus, files.tocc.stream()) && files.place(files.tocc);
    fclose(corpus);
    return ok;
}

// The whole build over a collection: main pass, alphabet dump, the four files.
static int build_from_collection(collection_o *collection, const char *prefix, const char *alph_init_path,
                                 const char *description, index_qa_form form)
{
    // The collection belongs to this function from the moment of the call and is given back on
    // every path, the refused arguments included. Clearing the pointer makes a second call
    // harmless.
    auto release = [&] {
        if (collection != nullptr && collection->slots.rmO != nullptr)
            collection->slots.rmO(collection, 0);
        collection = nullptr;
    };
    if (QV_FAILED(collection != nullptr && prefix != nullptr)) {
        release();
        return 0;
    }
    index_qa_build_struct *b = form == index_qa_form::tagged ? init_index_qa_build_struct(alph_init_path)
                                                             : init_index_qa_build_struct_ves(alph_init_path);
    if (b == nullptr || !set_description_index_qa_build_struct(b, description)) {
        rm_index_qa_build_struct(b);
        release();
        return 0;
    }
    const std::string base(prefix);
    staged_index_files files;
    bool ok = files.open(files.corpus, base + ".tcx_corpus") &&
              run_main_pass_index_qa(b, collection, form, files.corpus.stream()) != 0;
    if (ok)
        dump_alph_index_qa(b);
    // The corpus has to be complete on disk before it is opened for reading below.
    ok = ok && files.finish(files.corpus);
    // The main pass was the last step to need the documents; from here on the build's tables and
    // the staged corpus are enough.
    release();
    qv_free(b->buffer);   // the second pass reads the corpus back into a buffer of its own
    b->buffer = nullptr;
    b->buffer_position = 0;
    if (ok && files.open(files.alph, base + ".alph")) {
        ok = write_alph_o(files.alph.stream(), b->alph) != 0;
        release_file_file_cookies(files.alph.stream());   // the staged file closes the stream itself
        if (!ok)
            QV_RAISE_AT(MODULE, __LINE__, "make_index_qa_from_doc_collection", "ERROR writing %s\n",
                        files.alph.final_path());
        ok = ok && files.finish(files.alph);
    } else {
        ok = false;
    }
    // The tagged form writes an index even for an empty collection, while the general form needs
    // at least one numbered document.
    bool with_index = form == index_qa_form::tagged || b->nb_docs > 0;
    if (ok && with_index) {
        ok = files.open(files.index, base + ".index_qa") && write_stream_build_index_qa(files.index.stream(), b) &&
             files.finish(files.index) && files.open(files.tocc, base + ".tocc");
        FILE *corpus = ok ? open_corpus_for_reading(files.corpus) : nullptr;
        ok = ok && corpus != nullptr && write_tocc_from_corpus_index_qa(b, corpus, files.tocc.stream()) &&
             files.finish(files.tocc);
        if (corpus != nullptr)
            fclose(corpus);
    }
    // The index file goes last: a reader that finds it finds its companions in place. A
    // general build that numbered no document places nothing, so an index already under the
    // prefix keeps its own corpus and alphabet.
    ok = ok && (!with_index || (files.place(files.corpus) && files.place(files.alph) && files.place(files.tocc) &&
                                files.place(files.index)));
    rm_index_qa_build_struct(b);
    return ok ? 1 : 0;
}

// Takes over the collection: it is released whether the build succeeds or fails, so the caller
// must not use it afterwards. In the tagged form, passages and identifiers are found by their
// markers, and a document without a passage still takes a number.
int make_index_qa_from_doc_collection(collection_o *collection, const char *prefix, const char *alph_init_path,
                                      const char *description)
{
    return build_from_collection(collection, prefix, alph_init_path, description, index_qa_form::tagged);
}

// Takes over the collection in the same way. In the general form the identifiers come from each
// document's getInfo, and a document whose text is a single space takes no number.
int make_index_qa_from_doc_collection_ves(collection_o *collection, const char *prefix, const char *alph_init_path,
                                          const char *description)
{
    return build_from_collection(collection, prefix, alph_init_path, description, index_qa_form::general);
}

// ---------------------------------------------------------------------------------------
// The two collection entry points.

int build_index_qa(const char *prefix, const char *tag_config_path, const char *collection_path,
                   const char *alph_init_path, int32_t, const char *description)
{
    // Checked before the collection is created, so a refusal here leaves nothing to release.
    if (QV_FAILED(prefix != nullptr && collection_path != nullptr))
        return 0;
    collection_o *collection = index_description_to_collection_o(collection_path, tag_config_path, nullptr, 0);
    if (collection == nullptr)
        return 0;   // the collection raised
    // The new collection is handed on and released by the build, so it is not released here.
    return make_index_qa_from_doc_collection(collection, prefix, alph_init_path, description);
}

namespace {

// Fits the time stamp function to the callback type expected by the context; the second argument
// is not used.
int32_t time_stamp_for_index_qa(general_document *document, const char *)
{
    return time_stamp_general_document(document, 0);
}

// Every info field, the standard fields of every index field's type and every Boolean field
// are the structure tags of the parse.
bool restrict_tags_for_index_qa(options_xml *options, const collection_context *context)
{
    // One string takes each field name in turn. A field whose name cannot be fetched is skipped
    // without an error, so false means only that this string could not be allocated.
    d_string *name = init_d_string(64);
    if (name == nullptr)
        return false;
    for (int32_t i = 0; i < get_nb_info_fields_collection_context(context); i++)
        if (get_info_field_collection_context(name, context, i) != nullptr)
            add_restrict_tags_options_xml(options, get_buff_d_string(name));
    for (int32_t type = 0; type < get_nb_index_field_collection_context(context); type++)
        for (int32_t j = 0; j < get_nb_std_fields_in_type_collection_context(context, type); j++)
            if (get_std_field_in_type_collection_context(name, context, type, j))
                add_restrict_tags_options_xml(options, get_buff_d_string(name));
    for (int32_t i = 0; i < get_nb_bln_fields_collection_context(context); i++)
        if (get_bln_field_collection_context(name, context, i) != nullptr)
            add_restrict_tags_options_xml(options, get_buff_d_string(name));
    free_d_string(name);
    return true;
}

}  // namespace

int build_qa_index(const char *prefix, const char *file_list_path, const d_strings *dirs, const d_strings *types,
                   const d_strings *extensions, collection_context *context)
{
    if (QV_FAILED(prefix != nullptr && context != nullptr))
        return 0;
    // Nothing else is held yet, so a failure here can return at once. After this point errors go
    // through ok, and control always reaches the clean-up at the end.
    tokenizer_o *tokenizer = init_latin1_word_tokenizer_o(1);
    if (tokenizer == nullptr)
        return 0;
    // A use of our own: the collection releases its use also when its creation fails.
    add_count_tokenizer_o(tokenizer);
    options_xml *options = init_options_xml();
    bool ok = options != nullptr;
    if (ok && file_list_path != nullptr)
        ok = set_file_list_collection_context(context, file_list_path) != 0;
    d_string *dir = ok ? init_d_string(256) : nullptr;
    ok = ok && dir != nullptr;
    // A null dirs adds no directory, and the context keeps those it already had.
    for (uint32_t i = 0; ok && dirs != nullptr && i < get_nb_strings_d_strings(dirs); i++)
        if (get_at_d_strings(dir, dirs, i) != nullptr)
            set_dir_collection_context(context, get_buff_d_string(dir));   // 0 also for a duplicate
    free_d_string(dir);
    ok = ok && restrict_tags_for_index_qa(options, context);
    // The two lists are used together: when either is null, the content types in the context stay
    // as they are.
    if (ok && types != nullptr && extensions != nullptr)
        set_content_type_collection_context(types, extensions, options, context);
    int built = 0;
    if (ok) {
        set_time_stamp_collection_context(context, time_stamp_for_index_qa);
        set_get_document_id_collection_context(context, get_document_id_general_document);
        collection_o *collection = create_collection_o_general_collection(context, tokenizer);
        if (collection != nullptr)
            built = make_index_qa_from_doc_collection_ves(collection, prefix, nullptr, nullptr);
    }
    // The configuration stays the caller's: it must not keep options freed here.
    for (uint32_t i = 0; options != nullptr && context->parser_options != nullptr && i < context->parser_capacity; i++)
        if (context->parser_options[i] == options)
            context->parser_options[i] = nullptr;
    free_options_xml(options);
    // Gives back the extra use taken above; the other one went to the collection.
    rm_tokenizer_o(tokenizer, 0);
    return built;
}
