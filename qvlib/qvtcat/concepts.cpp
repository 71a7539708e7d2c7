// Concept extraction, concepts from a fixed list for now: each listed text is looked for in
// the text, with case-blind ASCII and word edges.
#include "qvtcat/concepts.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

// Loads a list of concept texts, from plain lines or from a stored binary record, and reports
// which of them stand in a given text. Both ways of loading end in push_concept, which keeps the
// extractor's three parallel vectors in step. An extraction scans the text once per concept and
// stores just list indexes and byte spans in the result, so texts and names are read back through
// the extractor, which must stay alive meanwhile. The engine lends a reusable buffer, and the
// context decides whether the spelled or the lowered list is compared. Running out of memory while
// reading or extracting is caught and turned into a return value.
struct lst_concepts_context {
    std::string format = "text";
    int32_t match_type = 0;
    int32_t case_insensitive = 1;
    int32_t sort_by_relevancy = 0;
};

// One index runs through texts, lowered and names: concept i is described by the i-th entry of
// each, so an entry must be added to all three or to none.
struct lst_concepts {
    int32_t use_count = 0;
    std::vector<std::string> texts;    // as the file spells them
    // Folded once at load, so a case-blind extraction has only the searched text to fold.
    std::vector<std::string> lowered;  // ASCII letters in lower case, for matching
    std::vector<std::string> names;    // the concept name of each text
    // Null until options are saved. A stored record carries only the two flags of these options,
    // not the format or the match type.
    std::unique_ptr<lst_concepts_context> saved;
};

struct lst_concepts_engine {
    // A case-sensitive extraction puts the text here unchanged.
    std::string lowered;   // the text being searched, in lower case
};

struct lst_concepts_result {
    const lst_concepts *extractor;
    std::vector<uint32_t> found;   // indexes into the extractor's list
    // Two entries for each one in found: concept k of the result has its span at 2k and 2k + 1.
    std::vector<int32_t> spans;    // first and last byte of each found concept's first occurrence
};

namespace {

// Works on bytes and ignores the locale. Bytes above 0x7F pass unchanged and the length stays the
// same, so a position in the lowered text is also one in the original.
char lower_ascii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Bytes that continue a word: a concept's edge must not fall inside a word of the text.
bool is_word_byte(char c)
{
    // Where char is signed, bytes above 0x7F would compare as negative without this cast. Counting
    // them as word bytes keeps "caf" from being found inside a UTF-8 "café".
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x80 || (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// The line without its line end and surrounding blanks, NUL bytes read as spaces.
std::string concept_of_line(const char *line, size_t length)
{
    std::string text(line, length);
    for (char &c : text)
        if (c == '\0')
            c = ' ';
    size_t start = 0, end = text.size();
    // The end is trimmed first, so a line of blanks only gives end 0 and an empty text, which
    // read_list skips.
    while (end > 0 && (text[end - 1] == '\n' || is_blank(text[end - 1])))
        end--;
    while (start < end && is_blank(text[start]))
        start++;
    return text.substr(start, end - start);
}

// Where the concept first stands at an edge-respecting place of the text, or npos.
size_t occurs(const std::string &text, const std::string &concept_text)
{
    const size_t n = concept_text.size();
    // front() and back() need a non-empty concept; read_list skips empty texts and read_record
    // refuses them. An edge is tested only if the concept has a word byte there: "C++" is found in
    // "C++11", but "cat" is not found in "concatenate".
    const bool word_start = is_word_byte(concept_text.front()), word_end = is_word_byte(concept_text.back());
    // After a refused place the search resumes one byte on, not past the match, as places may
    // overlap: "a-a" in "xa-a-a" is refused at 1, after the "x", and found at 3.
    for (size_t at = text.find(concept_text); at != std::string::npos; at = text.find(concept_text, at + 1)) {
        if (word_start && at > 0 && is_word_byte(text[at - 1]))
            continue;
        if (word_end && at + n < text.size() && is_word_byte(text[at + n]))
            continue;
        return at;
    }
    return std::string::npos;
}

std::string lowered_of(std::string text)
{
    for (char &c : text)
        c = lower_ascii(c);
    return text;
}

void push_concept(lst_concepts *extractor, std::string text, std::string name)
{
    // The lowered copy has to be made before text is moved from on the next line.
    extractor->lowered.push_back(lowered_of(text));
    extractor->texts.push_back(std::move(text));
    extractor->names.push_back(std::move(name));
}

// A list line "[NAME] text" names its concept; other lines are named by their text.
void add_concept(lst_concepts *extractor, std::string text)
{
    std::string name = text;
    const size_t close = text.find(']');
    // The caller passes a non-empty text, so text[0] exists. close > 1 asks for at least one byte
    // between the brackets; "[] x" stays a plain text.
    if (text[0] == '[' && close != std::string::npos && close > 1) {
        size_t start = close + 1;
        while (start < text.size() && is_blank(text[start]))
            start++;
        // For "[CITY] New York" close is 5, the name becomes "CITY" and the text "New York". A
        // line "[CITY]" alone has nothing after the bracket and stays both text and name, so the
        // text never becomes empty.
        if (start < text.size()) {
            name = text.substr(1, close - 1);
            text = text.substr(start);
        }
    }
    push_concept(extractor, std::move(text), std::move(name));
}

constexpr int32_t kRecordVersion = 1;
constexpr const char *kRecordName = "concepts record";

bool read_counted_text(qv_file_source &source, std::string &out)
{
    uint32_t length = 0;
    // The length comes from the file, so it is put to need() before the resize: a length refused
    // there never reaches the allocation.
    if (!source.need(4, kRecordName) || !source.u32(&length) || !source.need(length, kRecordName))
        return false;
    out.resize(length);
    return length == 0 || source.bytes(out.data(), length);
}

bool corrupt_record()
{
    QV_RAISE(QV_ERR_ERROR, "Corrupt concepts record\n");
    return false;
}

// The stored record after its type code: version, saved options, count, then each
// concept's text and name as counted bytes.
bool read_record(qv_file_source &source, lst_concepts *extractor)
{
    int32_t version = 0;
    // count is widened to 64 bits before its multiplication by 8 below; in 32 bits a count of
    // 0x20000000 would wrap to 0 and ask for no bytes at all.
    uint32_t has_saved = 0, count = 0;
    if (!source.need(8, kRecordName) || !source.i32(&version) || !source.u32(&has_saved))
        return false;
    if (version != kRecordVersion || has_saved > 1)
        return corrupt_record();
    if (has_saved == 1) {
        // The format and match type keep their defaults here, since the record holds only the two
        // flags.
        auto saved = std::make_unique<lst_concepts_context>();
        uint32_t flags[2] = {0, 0};
        if (!source.need(8, kRecordName) || !source.u32(&flags[0]) || !source.u32(&flags[1]))
            return false;
        if (flags[0] > 1 || flags[1] > 1)
            return corrupt_record();
        saved->case_insensitive = static_cast<int32_t>(flags[0]);
        saved->sort_by_relevancy = static_cast<int32_t>(flags[1]);
        extractor->saved = std::move(saved);
    }
    // Each concept takes at least its two length words.
    if (!source.need(4, kRecordName) || !source.u32(&count) || !source.need(uint64_t{count} * 8, kRecordName))
        return false;
    for (uint32_t i = 0; i < count; i++) {
        std::string text, name;
        if (!read_counted_text(source, text) || !read_counted_text(source, name))
            return false;
        // An empty name is accepted, an empty text is not: occurs() reads its first and last byte.
        if (text.empty())
            return corrupt_record();
        // The lowered form is not stored; it is rebuilt here.
        push_concept(extractor, std::move(text), std::move(name));
    }
    return true;
}

bool read_list(const std::string &list, lst_concepts *extractor)
{
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find('\n', start);
        // A last line without a line end runs to the end of the list; start then passes size() and
        // the loop stops.
        if (end == std::string::npos)
            end = list.size();
        std::string text = concept_of_line(list.data() + start, end - start);
        if (!text.empty())
            add_concept(extractor, std::move(text));
        start = end + 1;
    }
    return true;
}

}  // namespace

lst_concepts *lst_read_concepts(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    auto *extractor = new (std::nothrow) lst_concepts;
    if (extractor == nullptr)
        return nullptr;
    bool sound = false;
    try {
        // A stored record announces itself by its type code; anything else is a list.
        unsigned char head[4];
        const size_t got = fread(head, 1, 4, file);
        // A file shorter than four bytes cannot hold the type code and is read as a list.
        if (got == 4 && static_cast<int32_t>(qv_decode_le(head, 4)) == LST_CONCEPTS_TYPE) {
            qv_file_source source(file);
            sound = read_record(source, extractor);
        } else {
            // The bytes read for the type test are the start of the list. Seeding it with them
            // avoids a rewind, so the stream need not be seekable.
            std::string list(reinterpret_cast<const char *>(head), got);
            char chunk[4096];
            size_t n;
            while ((n = fread(chunk, 1, sizeof chunk, file)) > 0)
                list.append(chunk, n);
            // fread gives 0 both at the end and on an error; ferror tells them apart, so a list
            // cut short by a read error is refused.
            sound = std::ferror(file) == 0 && read_list(list, extractor);
        }
    } catch (const std::bad_alloc &) {
        sound = false;
    }
    // A failure may leave a partly filled extractor, which is dropped whole rather than returned.
    if (!sound) {
        delete extractor;
        return nullptr;
    }
    return extractor;
}

int lst_write_concepts(FILE *file, const lst_concepts *extractor)
{
    if (file == nullptr || extractor == nullptr)
        return 0;
    qv_file_sink sink(file);
    sink.i32(LST_CONCEPTS_TYPE);
    sink.i32(kRecordVersion);
    sink.u32(extractor->saved != nullptr ? 1 : 0);
    if (extractor->saved != nullptr) {
        // Written as exactly 0 or 1, because read_record refuses any larger flag.
        sink.u32(extractor->saved->case_insensitive != 0 ? 1 : 0);
        sink.u32(extractor->saved->sort_by_relevancy != 0 ? 1 : 0);
    }
    sink.u32(static_cast<uint32_t>(extractor->texts.size()));
    for (size_t i = 0; i < extractor->texts.size() && sink.ok; i++) {
        // Text before name, the order in which read_record takes them back.
        for (const std::string *text : {&extractor->texts[i], &extractor->names[i]}) {
            sink.u32(static_cast<uint32_t>(text->size()));
            sink.bytes(text->data(), text->size());
        }
    }
    return sink.ok ? 1 : 0;
}

void lst_use_concepts(lst_concepts *extractor)
{
    if (extractor != nullptr)
        extractor->use_count++;
}

lst_concepts *lst_load_concepts(const char *path)
{
    FILE *file = path != nullptr ? std::fopen(path, "r") : nullptr;
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file", path != nullptr ? path : "(null)");
        return nullptr;
    }
    lst_concepts *extractor = lst_read_concepts(file);
    std::fclose(file);
    // A damaged record has already raised its own error in read_record; this one adds the path.
    // path is not null here, as a null path left file null above.
    if (extractor == nullptr)
        QV_RAISE(QV_ERR_ERROR, "%s: cannot read the concepts", path);
    return extractor;
}

void lst_rm_concepts(lst_concepts *extractor, int32_t)
{
    // Counts 0 and 1 both free: an extractor nobody took a use of goes at the first call, while
    // one with two uses drops to 1 and goes at the second.
    if (extractor != nullptr && extractor->use_count >= 2) {
        extractor->use_count--;
        return;
    }
    delete extractor;
}

uint32_t lst_nb_concepts(const lst_concepts *extractor)
{
    return extractor != nullptr ? static_cast<uint32_t>(extractor->texts.size()) : 0;
}

lst_concepts_context *lst_init_concepts_context()
{
    return new (std::nothrow) lst_concepts_context;
}

int lst_set_format_concepts_context(lst_concepts_context *context, const char *format)
{
    if (context == nullptr || format == nullptr || std::strcmp(format, "text") != 0)
        return 0;
    context->format = "text";
    return 1;
}

int lst_set_match_type_concepts_context(lst_concepts_context *context, int32_t match_type)
{
    if (context == nullptr || match_type != 0)
        return 0;
    context->match_type = match_type;
    return 1;
}

int lst_set_case_insensitive_concepts_context(lst_concepts_context *context, int32_t flag)
{
    if (context == nullptr)
        return 0;
    context->case_insensitive = flag != 0 ? 1 : 0;
    return 1;
}

int lst_set_sort_by_relevancy_concepts_context(lst_concepts_context *context, int32_t flag)
{
    if (context == nullptr)
        return 0;
    context->sort_by_relevancy = flag != 0 ? 1 : 0;
    return 1;
}

void lst_rm_concepts_context(lst_concepts_context *context, int32_t)
{
    delete context;
}

int lst_set_saved_concepts_context(lst_concepts *extractor, const lst_concepts_context *options)
{
    if (extractor == nullptr)
        return 0;
    if (options == nullptr) {
        extractor->saved.reset();
        return 1;
    }
    // The copy is made before the old options are released, so a failed allocation leaves them in
    // place, and options may be the extractor's own saved ones.
    auto *copy = new (std::nothrow) lst_concepts_context(*options);
    if (copy == nullptr)
        return 0;
    extractor->saved.reset(copy);
    return 1;
}

const lst_concepts_context *lst_get_saved_concepts_context(const lst_concepts *extractor)
{
    // The pointer is valid until the saved options are next replaced or dropped, or the extractor
    // is freed.
    return extractor != nullptr ? extractor->saved.get() : nullptr;
}

lst_concepts_engine *lst_init_concepts_engine()
{
    return new (std::nothrow) lst_concepts_engine;
}

void lst_rm_concepts_engine(lst_concepts_engine *engine, int32_t)
{
    delete engine;
}

lst_concepts_result *lst_init_concepts_result(const lst_concepts *extractor)
{
    auto *result = new (std::nothrow) lst_concepts_result;
    if (result != nullptr)
        result->extractor = extractor;
    return result;
}

void lst_rm_concepts_result(lst_concepts_result *result, int32_t)
{
    delete result;
}

int32_t lst_extract_concepts(lst_concepts_result *result, const char *text, const lst_concepts *extractor,
                         const lst_concepts_context *context, lst_concepts_engine *engine)
{
    if (result == nullptr)
        return -1;
    // Cleared before the other arguments are checked, so a call that returns 0 for a null one does
    // not leave the concepts of an earlier text behind.
    result->found.clear();
    result->spans.clear();
    result->extractor = extractor;
    if (text == nullptr || extractor == nullptr || engine == nullptr)
        return 0;
    // The extractor's saved options are not consulted here; a caller who wants them passes them as
    // context.
    const bool blind = context == nullptr || context->case_insensitive != 0;
    try {
        std::string &searched = engine->lowered;
        // The buffer keeps its capacity between calls, which is what reusing one engine saves. Two
        // threads must not share it, since each call overwrites it.
        searched.assign(text);
        if (blind)
            for (char &c : searched)
                c = lower_ascii(c);
        // Text and list must be folded alike: a lowered text against the spelled list would miss
        // every concept with a capital.
        const std::vector<std::string> &list = blind ? extractor->lowered : extractor->texts;
        for (size_t i = 0; i < list.size(); i++) {
            const size_t at = occurs(searched, list[i]);
            if (at == std::string::npos)
                continue;
            result->found.push_back(static_cast<uint32_t>(i));
            result->spans.push_back(static_cast<int32_t>(at));
            // The last byte is inclusive: "New York" in "in new york" starts at 3, has 8 bytes and
            // gives the span 3 to 10.
            result->spans.push_back(static_cast<int32_t>(at + list[i].size() - 1));
        }
    } catch (const std::bad_alloc &) {
        // Memory may run out between the pushes, leaving an index without its full span, so both
        // vectors are emptied together.
        result->found.clear();
        result->spans.clear();
        return -1;
    }
    return static_cast<int32_t>(result->found.size());
}

int32_t lst_extract_concepts_ignore_mcat(lst_concepts_result *result, const char *text, const lst_concepts *extractor,
                                     const lst_concepts_context *context, lst_concepts_engine *engine)
{
    return lst_extract_concepts(result, text, extractor, context, engine);
}

uint32_t lst_nb_concepts_result(const lst_concepts_result *result)
{
    return result != nullptr ? static_cast<uint32_t>(result->found.size()) : 0;
}

int lst_get_string_concepts_result(d_string *out, uint32_t index, const lst_concepts_result *result)
{
    if (out == nullptr || result == nullptr || result->extractor == nullptr || index >= result->found.size())
        return 0;
    // index counts the concepts found; found turns it into the place in the extractor's list. The
    // spelling comes from texts even when the match was made on lowered.
    const std::string &text = result->extractor->texts[result->found[index]];
    return memcpy_d_string(out, text.data(), text.size());
}

int lst_get_type_concepts_result(d_string *out, uint32_t index, const lst_concepts *extractor,
                             const lst_concepts_result *result)
{
    // The indexes in found mean something only in the list they were taken from, so a different
    // extractor is refused, even one loaded from the same file.
    if (out == nullptr || result == nullptr || extractor == nullptr || result->extractor != extractor ||
        index >= result->found.size())
        return 0;
    const std::string &name = extractor->names[result->found[index]];
    return memcpy_d_string(out, name.data(), name.size());
}

int lst_get_pos_concepts_result(int32_t *start, int32_t *end, uint32_t index, const lst_concepts_result *result)
{
    // On a refusal neither start nor end is written.
    if (start == nullptr || end == nullptr || result == nullptr || index >= result->found.size())
        return 0;
    *start = result->spans[2 * size_t{index}];
    *end = result->spans[2 * size_t{index} + 1];
    return 1;
}
