// The line document: tqx lines into words and annotations, and its contexts.
#include "qvix/build/tqx_doc.h"

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "qvix/build/coll_context.h"
#include "qvix/build/ig_doc.h"
#include "qvix/index/rux_alph.h"
#include "qvix/build/rux_coll.h"
#include "qvix/index/rux_context.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

const char kCorrupted[] = "the tqx output is corrupted";

// A token "SKIP" and one or more digits, nothing after; their value through length.
bool is_skip(const char *token, size_t size, int32_t *length)
{
    // At least five characters are needed, so a bare "SKIP" is an ordinary word. The size is
    // tested first because token is a slice of the line without a NUL of its own.
    if (size <= 4 || strncmp(token, "SKIP", 4) != 0)
        return false;
    int64_t value = 0;
    for (size_t i = 4; i < size; i++) {
        if (!isdigit(static_cast<unsigned char>(token[i])))
            return false;
        // Adding stops once the value reaches INT32_MAX, so no run of digits can overflow the
        // 64-bit sum: "SKIP99999999999" stops at 9999999999 and gives INT32_MAX. Later digits are
        // still checked, so a letter among them rejects the token.
        if (value < INT32_MAX)
            value = value * 10 + (token[i] - '0');
    }
    *length = value < INT32_MAX ? static_cast<int32_t>(value) : INT32_MAX;
    return true;
}

// Copies the token into doc->written because the word type test is handed a terminated string and
// the token is a slice of the line. This overwrites the scratch buffer, so nothing in written
// survives a parse. An empty token or a failed copy counts as no tag.
bool is_tag(tqx_doc *doc, const char *token, size_t size)
{
    if (size == 0 || strncpy_d_string(doc->written, token, size) != 1)
        return false;
    return get_word_type_rux_alph(get_buff_d_string(doc->written)) == 1;
}

// Leaves doc->line alone, since parse_line_tqx_doc calls this just before reading that line.
void clear_line(tqx_doc *doc)
{
    doc->nb_words = 0;
    doc->nb_annotations = 0;
    clear_d_strings(doc->words);
    clear_d_strings(doc->annotation_tags);
    clear_dl_tab(doc->annotation_positions);
    clear_dl_tab(doc->annotation_lengths);
}

// Copies the line starting at offset of the unit text (without its line end, blanks
// trimmed at both ends: a field value ends with one) and returns the offset after it. A CR
// ends a line as an LF does, a CR LF pair ending one.
uint32_t take_line(tqx_doc *doc, uint32_t offset)
{
    const char *text = get_buff_d_string(doc->doc->text);
    const uint32_t end = static_cast<uint32_t>(last_c_d_string(doc->doc->text));
    uint32_t stop = offset;
    while (stop < end && text[stop] != '\n' && text[stop] != '\r')
        stop++;
    uint32_t first = offset, last = stop;
    while (first < last && text[first] == ' ')
        first++;
    while (last > first && text[last - 1] == ' ')
        last--;
    strncpy_d_string(doc->line, text + first, last - first);
    if (stop == end)
        return stop;
    // With the text "a/b \r\nc ", offset 0 stops at the CR at 4, copies "a/b" and returns 6, past
    // the pair; offset 6 copies "c" and returns 8, the end of the text.
    return text[stop] == '\r' && stop + 1 < end && text[stop + 1] == '\n' ? stop + 2 : stop + 1;
}

// Whether only blanks remain of the unit text: the blank that follows every field value
// after the last line feed is no line.
bool at_text_end(const tqx_doc *doc)
{
    const char *text = get_buff_d_string(doc->doc->text);
    const uint64_t end = last_c_d_string(doc->doc->text);
    // Line ends are not passed over, so an empty line before the last line end still counts as a
    // line and goes on to a context with no words.
    for (uint64_t i = doc->next_line; i < end; i++)
        if (text[i] != ' ')
            return false;
    return true;
}

// The context of the current line: words with their ids (and case classes at level 4 and
// up), annotations as concepts.
rux_context *fill_line_context(tqx_doc *doc, rux_context *context, rux_engine *engine)
{
    ig_doc *inner = doc->doc;
    if (inner->alph == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "The document has no word table.");
        return nullptr;
    }
    // Parsing has to finish before the loop below, as both use doc->written. Its result is not
    // tested: after an error the counts cover just what was stored completely, and the context is
    // made from that.
    parse_line_tqx_doc(doc);
    if (set_text_rux_context(context, get_buff_d_string(doc->line)) != 1)
        return nullptr;
    const bool cases = context->level >= RUX_CONTEXT_CASES;
    for (int32_t i = 0; i < doc->nb_words; i++) {
        const char *word = get_at_d_strings(doc->written, doc->words, static_cast<uint32_t>(i));
        // The word is held twice: written stays as read for the case comparison and the token,
        // while the copy in inner->word goes to the word table.
        if (word == nullptr || strcpy_d_string(inner->word, word) != 1)
            return nullptr;
        const uint32_t id = get_id_rux_alph(inner->alph, get_buff_d_string(inner->word), 1, 1, 1, engine);
        if (id == QV_NONE)
            return nullptr;
        int32_t case_class = RUX_CASE_AS_STORED;
        const char *written = get_buff_d_string(doc->written);
        if (cases) {
            const char *stored = get_string_rux_alph(inner->alph, id);
            if (stored == nullptr)
                stored = get_buff_d_string(inner->word);
            // With "paris" stored, "Paris" is capitalized and "PARIS" is written. The test for a
            // non-empty word keeps written + 1 inside its string; as toupper of NUL is NUL, a
            // matching first character means stored + 1 is inside its string too.
            if (strcmp(written, stored) == 0)
                case_class = RUX_CASE_AS_STORED;
            else if (written[0] != '\0' &&
                     static_cast<unsigned char>(written[0]) == toupper(static_cast<unsigned char>(stored[0])) &&
                     strcmp(written + 1, stored + 1) == 0)
                case_class = RUX_CASE_CAPITALIZED;
            else
                case_class = RUX_CASE_WRITTEN;
        }
        if (add_token_rux_context(context, id, 0, case_class, written) != 1)
            return nullptr;
    }
    for (int32_t k = 0; k < doc->nb_annotations; k++) {
        const char *tag = get_at_d_strings(inner->word, doc->annotation_tags, static_cast<uint32_t>(k));
        if (tag == nullptr)
            return nullptr;
        const uint32_t id = get_id_rux_alph(inner->alph, get_buff_d_string(inner->word), 1, 0, 1, engine);
        if (id == QV_NONE ||
            add_concept_rux_context(context, static_cast<uint32_t>(get_at_dl_tab(doc->annotation_positions, k)),
                                    static_cast<uint32_t>(get_at_dl_tab(doc->annotation_lengths, k)), id) != 1)
            return nullptr;
    }
    return context;
}

// The cast is unchecked, so the slots below may be used only on a doc_o whose object is a tqx_doc.
tqx_doc *inner(doc_o *doc)
{
    return static_cast<tqx_doc *>(doc->object);
}

}  // namespace

tqx_doc *init_tqx_doc(tokenizer_o *tokenizer)
{
    auto *doc = static_cast<tqx_doc *>(qv_alloc0(sizeof(tqx_doc)));
    if (doc == nullptr)
        return nullptr;
    // The chain stops at the first failure, and the zeroed allocation leaves the members not yet
    // made null for rm_tqx_doc. The inner document comes last, so an earlier failure never reaches
    // the tokenizer.
    const bool made = (doc->line = init_d_string(100)) != nullptr && (doc->written = init_d_string(100)) != nullptr &&
                      (doc->words = init_d_strings(100)) != nullptr &&
                      (doc->annotation_tags = init_d_strings(10)) != nullptr &&
                      (doc->annotation_positions = init_dl_tab(10)) != nullptr &&
                      (doc->annotation_lengths = init_dl_tab(10)) != nullptr &&
                      (doc->doc = init_ig_doc(tokenizer)) != nullptr;
    if (!made) {
        rm_tqx_doc(doc, 0);
        return nullptr;
    }
    return doc;
}

void rm_tqx_doc(tqx_doc *doc, int32_t owner)
{
    if (doc == nullptr)
        return;
    rm_ig_doc(doc->doc, owner);
    rm_d_strings(doc->words, owner);
    rm_d_strings(doc->annotation_tags, owner);
    free_dl_tab(doc->annotation_positions);
    free_dl_tab(doc->annotation_lengths);
    free_d_string(doc->line);
    free_d_string(doc->written);
    qv_free(doc);
}

// line_mode is not reset here: it holds until the next call of set_line_mode_tqx_doc.
void clear_content_tqx_doc(tqx_doc *doc)
{
    initialize_content_ig_doc(doc->doc);
    clear_line(doc);
    clear_d_string(doc->line);
    doc->next_line = 0;
}

// An inner document without a configuration, a negative type and a type past the end of std_types
// all give 0, which sends the unit through the ig_doc's contexts.
void set_line_mode_tqx_doc(tqx_doc *doc, int32_t type)
{
    const coll_context *context = doc->doc->context;
    doc->line_mode = context != nullptr && type >= 0 && static_cast<size_t>(type) < context->std_types.size() &&
                             context->std_types[static_cast<size_t>(type)].line_type
                         ? 1
                         : 0;
}

// Cuts the line into slices before walking them, because recognising an annotation takes a look at
// the token after it. "/the/SKIP2/PERSON_/John/Smith/sleeps" gives the words the, John, Smith and
// sleeps, and one annotation with position 1, length 2 and tag PERSON_.
int parse_line_tqx_doc(tqx_doc *doc)
{
    clear_line(doc);
    const char *p = get_buff_d_string(doc->line);
    const char *end = p + last_c_d_string(doc->line);
    if (p < end && *p == '/')
        p++;
    // The views point into doc->line, which must not change until the loop below ends; is_tag
    // writes only to doc->written.
    std::vector<std::string_view> tokens;
    for (;;) {
        const char *slash = static_cast<const char *>(memchr(p, '/', static_cast<size_t>(end - p)));
        tokens.emplace_back(p, static_cast<size_t>((slash != nullptr ? slash : end) - p));
        if (slash == nullptr)
            break;
        p = slash + 1;
    }
    bool pending = false;
    int32_t words_at_annotation = 0;
    for (size_t i = 0; i < tokens.size(); i++) {
        const std::string_view token = tokens[i];
        int32_t length = 0;
        // SKIP with digits is an annotation only when a tag comes right after it; in "SKIP2/hello"
        // both tokens are stored as words.
        if (!pending && is_skip(token.data(), token.size(), &length) && i + 1 < tokens.size() &&
            is_tag(doc, tokens[i + 1].data(), tokens[i + 1].size())) {
            const auto k = static_cast<uint32_t>(doc->nb_annotations);
            // The position is a gap, so an annotation directly following another gets 0.
            // nb_annotations rises only once the tag is stored, so an entry left here without its
            // tag stays outside the count.
            if (set_at_dl_tab(doc->annotation_positions, k, doc->nb_words - words_at_annotation) == nullptr ||
                set_at_dl_tab(doc->annotation_lengths, k, length) == nullptr)
                return 1;   // memory: the line keeps what was read
            words_at_annotation = doc->nb_words;
            pending = true;
        } else if (pending) {
            if (!is_tag(doc, token.data(), token.size())) {
                QV_RAISE(QV_ERR_ERROR, "%s", kCorrupted);
                return 1;
            }
            if (d_strings_add_str_with_length(doc->annotation_tags, token.data(),
                                              static_cast<uint32_t>(token.size())) != 1)
                return 1;
            doc->nb_annotations++;
            pending = false;
        } else if (!token.empty()) {
            // Empty tokens (two "/" in a row, an empty line) carry no word.
            if (d_strings_add_str_with_length(doc->words, token.data(), static_cast<uint32_t>(token.size())) != 1)
                return 1;
            doc->nb_words++;
        }
    }
    return 1;
}

// Unlike getNextContext_tqx_doc this makes no end test, so a unit with empty text still goes on to
// a context with no words. In line mode it also sets next_line, from which the later calls go on.
rux_context *getFirstContext_tqx_doc(doc_o *doc, rux_context *context, rux_engine *engine)
{
    tqx_doc *d = inner(doc);
    if (d->line_mode == 0)
        return first_context_ig_doc(d->doc, context, engine, 0);
    clear_rux_context(context);
    d->next_line = take_line(d, 0);
    return fill_line_context(d, context, engine);
}

rux_context *getNextContext_tqx_doc(doc_o *doc, rux_context *context, rux_engine *engine)
{
    tqx_doc *d = inner(doc);
    if (d->line_mode == 0)
        return next_context_ig_doc(d->doc, context, engine, 0);
    // Emptied ahead of the end test, so the context keeps nothing of the last line when null is
    // returned.
    clear_rux_context(context);
    if (at_text_end(d))
        return nullptr;
    d->next_line = take_line(d, d->next_line);
    return fill_line_context(d, context, engine);
}

void rmO_tqx_doc(doc_o *doc)
{
    if (doc == nullptr)
        return;
    // The inner document is reached through doc->object, so it goes before the wrapper that holds
    // the pointer.
    rm_tqx_doc(inner(doc), 0);
    free_doc_o(doc);
}

const char *getUrl_tqx_doc(doc_o *doc)
{
    return get_buff_d_string(inner(doc)->doc->url);
}

const char *getInfo_tqx_doc(doc_o *doc)
{
    return get_buff_d_string(inner(doc)->doc->info);
}

int32_t getType_tqx_doc(doc_o *doc)
{
    return inner(doc)->doc->current_type;
}

int32_t getDate_tqx_doc(doc_o *doc)
{
    return inner(doc)->doc->date;
}

int32_t getToDate_tqx_doc(doc_o *doc)
{
    return inner(doc)->doc->to_date;
}

const char *getConcordance_tqx_doc(doc_o *doc)
{
    return get_concordance_ig_doc(inner(doc)->doc);
}

// object is not set here; tqx_doc_to_doc_o fills it in, and the getters must not be called before
// that.
doc_o *init_doc_o_tqx_doc()
{
    doc_o *doc = init_doc_o();
    if (doc == nullptr)
        return nullptr;
    doc->kind = QV_TQX_DOC_KIND;
    doc->rmO = rmO_tqx_doc;
    doc->getFirstContext = getFirstContext_tqx_doc;
    doc->getNextContext = getNextContext_tqx_doc;
    doc->getUrl = getUrl_tqx_doc;
    doc->getInfo = getInfo_tqx_doc;
    doc->getType = getType_tqx_doc;
    doc->getDate = getDate_tqx_doc;
    doc->getToDate = getToDate_tqx_doc;
    doc->getConcordance = getConcordance_tqx_doc;
    return doc;
}

doc_o *tqx_doc_to_doc_o(tqx_doc *doc)
{
    doc_o *wrapped = init_doc_o_tqx_doc();
    if (wrapped != nullptr)
        wrapped->object = doc;
    return wrapped;
}
