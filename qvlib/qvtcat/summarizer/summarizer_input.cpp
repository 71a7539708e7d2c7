// summarizer_input: the record, its settings and the preparation of the text by format.
#include "qvtcat/summarizer/summarizer_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/file_closer.h"
#include "qvstd/html_text.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_encoding.h"
#include "qvstd/shared_uses.h"
#include "qvstd/str_services.h"
#include "qvtcat/summarizer/summarizer_engine.h"
#include "qvtcat/summarizer/summarizer_prepare.h"
#include "zade/dt_engine.h"

namespace {

constexpr uint32_t kTextRoom = 1000;     // text and title
constexpr uint32_t kListRoom = 10;       // field, weighted field and ignore-pair lists
// Must stay at least 2: set_file_summarizer_input writes two NUL bytes after the last byte read,
// the second at index size + 1 when the whole file came in.
constexpr uint64_t kFileSlack = 100;     // room beyond a file's size when it is read whole

const char kIllegalFormat[] = "Illegal format.\n";
const char kIllegalEncoding[] = "Illegal encoding.\n";

// Also takes a half-built record from init_summarizer_input, whose list members may still be null,
// so each list is tested before its owner is read. The use count is not looked at here;
// rm_summarizer_input settles that first.
void free_parts_summarizer_input(summarizer_input *input)
{
    free_d_string(input->text);
    free_d_string(input->title);
    rm_d_strings(input->wts_field_names, input->wts_field_names != nullptr ? input->wts_field_names->owner : 0);
    free_df_tab(input->wts_field_weights);
    rm_d_strings(input->wts_field_texts, input->wts_field_texts != nullptr ? input->wts_field_texts->owner : 0);
    rm_d_strings(input->field_names, input->field_names != nullptr ? input->field_names->owner : 0);
    rm_d_strings(input->ignore_pairs, input->ignore_pairs != nullptr ? input->ignore_pairs->owner : 0);
    qv_free(input->control_char);
    qv_free(input);
}

// A scratch string from the engine's pool, or from the heap without an engine; given back
// when it goes out of scope.
class scratch_string {
  public:
    // Either source can fail and leave the string null, so callers test get() before they use it.
    explicit scratch_string(summarizer_engine *engine)
        : pool_(engine != nullptr ? engine->pool : nullptr),
          string_(pool_ != nullptr ? get_ds_dt_engine(pool_) : init_d_string(kTextRoom))
    {
    }
    ~scratch_string()
    {
        if (string_ == nullptr)
            return;
        // The string must go back where it came from, and pool_ is the only record of which source
        // that was.
        if (pool_ != nullptr)
            release_ds_dt_engine(pool_, string_);
        else
            free_d_string(string_);
    }
    // A copy would give the same string back twice.
    scratch_string(const scratch_string &) = delete;
    scratch_string &operator=(const scratch_string &) = delete;
    d_string *get() const { return string_; }

  private:
    // Must stay declared before string_: members are initialised in declaration order, and
    // string_'s initialiser reads pool_.
    dt_engine *pool_;
    d_string *string_;
};

// One input serves document after document, so its lists are replaced through the
// compacting form: a longer text than the last would otherwise leave the old bytes dead
// for good.

// Weighted field texts belong to the document they were taken from.
bool empty_wts_texts(summarizer_input *input)
{
    // Only the texts go; the fields keep their names, weights and slots. A failure part way leaves
    // the earlier slots already emptied.
    for (uint32_t f = 0; f < input->nb_wts_fields; f++)
        if (!compact_set_at_d_strings(input->wts_field_texts, f, ""))
            return false;
    return true;
}

// Blanking edits its string in place and the given text is const, so all the work is done on a
// scratch copy. Failure in a late step can leave input->text already replaced.
bool prepare_xml(summarizer_input *input, const char *text, summarizer_engine *engine)
{
    scratch_string copy(engine);
    if (copy.get() == nullptr || !strcpy_d_string(copy.get(), text))
        return false;
    // Both blanking steps come before any extraction, so what they blank reaches neither the
    // summarised text nor the weighted field texts.
    blank_ignore_pairs_summarizer_input(copy.get(), input->ignore_pairs, input->nb_ignore_pairs);
    blank_trailing_sections_summarizer_input(copy.get());
    const int extracted = input->fields_flag
                              ? extract_fields_summarizer_input(input->text, copy.get(), input->field_names,
                                                                input->nb_fields)
                              : extract_body_summarizer_input(input->text, copy.get());
    if (!extracted)
        return false;
    mark_paragraph_ends_summarizer_input(input->text, copy.get());
    return collect_wts_fields_summarizer_input(input->wts_field_texts, copy.get(), input->wts_field_names,
                                               input->nb_wts_fields) == 1;
}

// Tests the whole allocated buffer, not just its start, so a pointer into the middle of the text,
// say 10 bytes in, is caught too. The end is exclusive: b + capacity is already outside.
bool lies_in(const char *text, const d_string *s)
{
    const char *b = get_buff_d_string(s);
    return b != nullptr && text >= b && text < b + s->capacity;
}

}  // namespace

summarizer_input *init_summarizer_input()
{
    // Zeroed memory gives the use count, owner, flags and field counts their starting value of 0.
    auto *input = static_cast<summarizer_input *>(qv_alloc0(sizeof(summarizer_input)));
    if (input == nullptr)
        return nullptr;
    input->format = SUMMARIZER_FORMAT_TEXT;
    input->encoding = QV_ENCODING_ISO8859_1;
    input->text = init_d_string(kTextRoom);
    input->title = init_d_string(kTextRoom);
    input->wts_field_names = init_d_strings(kListRoom);
    input->wts_field_weights = init_df_tab(kListRoom);
    input->wts_field_texts = init_d_strings(kListRoom);
    input->field_names = init_d_strings(kListRoom);
    input->ignore_pairs = init_d_strings(kListRoom);
    input->control_char = create_control_char();
    // One test after all the allocations is enough, since members that failed are null and the
    // shared release takes the rest.
    if (input->text == nullptr || input->title == nullptr || input->wts_field_names == nullptr ||
        input->wts_field_weights == nullptr || input->wts_field_texts == nullptr || input->field_names == nullptr ||
        input->ignore_pairs == nullptr || input->control_char == nullptr) {
        free_parts_summarizer_input(input);
        return nullptr;
    }
    return input;
}

void rm_summarizer_input(summarizer_input *input, int32_t owner)
{
    if (input == nullptr || input->owner != owner)
        return;
    // A new input has count 0, so a single call frees it, just as at count 1. At count 2 the first
    // call lowers it to 1 and the second frees.
    if (drop_shared_use(input->count, true))
        free_parts_summarizer_input(input);
}

// The weighted field texts of the last document stay until set_text_summarizer_input empties or
// refills them.
void clear_summarizer_input(summarizer_input *input)
{
    if (input == nullptr)
        return;
    clear_d_string(input->text);
    clear_d_string(input->title);
    input->title_flag = 0;
}

int set_format_summarizer_input(summarizer_input *input, const char *name)
{
    if (input == nullptr)
        return 0;
    // Lies outside the format values, so a null name and an unknown one end in the same error
    // below.
    int32_t format = -1;
    if (name != nullptr) {
        // Only the prefix counts: "HTML5" is taken as HTML, while "htm" is refused because its
        // fourth character is the NUL.
        if (qv_strncasecmp(name, "text", 4) == 0 || qv_strncasecmp(name, "txt", 3) == 0)
            format = SUMMARIZER_FORMAT_TEXT;
        else if (qv_strncasecmp(name, "html", 4) == 0)
            format = SUMMARIZER_FORMAT_HTML;
        else if (qv_strncasecmp(name, "xml", 3) == 0)
            format = SUMMARIZER_FORMAT_XML;
    }
    if (format < 0) {
        QV_RAISE(QV_ERR_ERROR, "%s", kIllegalFormat);
        return 0;
    }
    input->format = format;
    return 1;
}

int set_encoding_summarizer_input(summarizer_input *input, const char *name)
{
    if (input == nullptr)
        return 0;
    const int32_t id = str_to_id_qv_encoding(name);
    if (id == QV_ENCODING_UNKNOWN) {
        QV_RAISE(QV_ERR_ERROR, "%s", kIllegalEncoding);
        return 0;
    }
    input->encoding = id;
    return 1;
}

int set_title_summarizer_input(summarizer_input *input, const char *title)
{
    if (input == nullptr || title == nullptr || !strcpy_d_string(input->title, title))
        return 0;
    // Set only after the copy succeeded. The flag and title then last through later texts until
    // clear_summarizer_input.
    input->title_flag = 1;
    return 1;
}

int set_field_summarizer_input(summarizer_input *input, const char *name)
{
    if (input == nullptr || name == nullptr || !compact_set_at_d_strings(input->field_names, 0, name))
        return 0;
    // Names past slot 0 stay stored but are out of use: after A, B, C, setting D leaves D, B, C
    // with a count of 1, so only D is read.
    input->nb_fields = 1;
    input->fields_flag = 1;
    input->format = SUMMARIZER_FORMAT_XML;
    return 1;
}

int add_field_summarizer_input(summarizer_input *input, const char *name)
{
    if (input == nullptr || name == nullptr ||
        !compact_set_at_d_strings(input->field_names, input->nb_fields, name))
        return 0;
    // Counted only once the name is stored, so a failed call adds nothing. Duplicates are not
    // looked for.
    input->nb_fields++;
    input->fields_flag = 1;
    input->format = SUMMARIZER_FORMAT_XML;
    return 1;
}

// The format stays XML, so the next text is reduced by the body extraction instead of the field
// list. The stored names are overwritten as new ones are added.
void clear_fields_summarizer_input(summarizer_input *input)
{
    if (input == nullptr)
        return;
    input->fields_flag = 0;
    input->nb_fields = 0;
}

int add_wts_field_summarizer_input(summarizer_input *input, const char *name, float weight)
{
    if (input == nullptr || name == nullptr)
        return 0;
    // Name, weight and text share this index across three lists. The count rises last, so a
    // failure between them leaves a slot that is not in use and that the next call overwrites.
    // Unlike the field setters, this leaves the format alone, and the texts are filled only under
    // XML.
    const uint32_t f = input->nb_wts_fields;
    if (!compact_set_at_d_strings(input->wts_field_names, f, name) ||
        set_at_df_tab(input->wts_field_weights, f, weight) == nullptr ||
        !compact_set_at_d_strings(input->wts_field_texts, f, ""))
        return 0;
    input->nb_wts_fields++;
    return 1;
}

void clear_wts_field_summarizer_input(summarizer_input *input)
{
    if (input != nullptr)
        input->nb_wts_fields = 0;
}

int add_ignore_text_summarizer_input(summarizer_input *input, const char *start, const char *end)
{
    if (input == nullptr || start == nullptr || end == nullptr)
        return 0;
    const uint32_t p = input->nb_ignore_pairs;
    // Pair p takes slots 2p and 2p + 1, so the third pair (p = 2) is stored at 4 and 5.
    if (!compact_set_at_d_strings(input->ignore_pairs, 2 * p, start) ||
        !compact_set_at_d_strings(input->ignore_pairs, 2 * p + 1, end))
        return 0;
    input->nb_ignore_pairs++;
    return 1;
}

int set_text_summarizer_input(summarizer_input *input, const char *text, summarizer_engine *engine)
{
    if (input == nullptr || text == nullptr)
        return 0;
    // The text may be the input's own prepared text: work from a copy of it then.
    std::optional<scratch_string> own;
    // The HTML and plain branches write input->text while reading text, which must not be the same
    // buffer.
    if (lies_in(text, input->text)) {
        own.emplace(engine);
        if (own->get() == nullptr || !strcpy_d_string(own->get(), text))
            return 0;
        // text now points into own, which is why own is declared outside this block: it has to
        // live until the switch returns.
        text = get_buff_d_string(own->get());
    }
    switch (input->format) {
    case SUMMARIZER_FORMAT_HTML:
        if (!empty_wts_texts(input))
            return 0;
        return fast_html_to_text(input->text, text, 0, input->control_char, 0) != nullptr ? 1 : 0;
    case SUMMARIZER_FORMAT_XML:
        return prepare_xml(input, text, engine) ? 1 : 0;
    default:
        if (!empty_wts_texts(input))
            return 0;
        return strcpy_d_string(input->text, text) ? 1 : 0;
    }
}

int set_file_summarizer_input(summarizer_input *input, const char *path, summarizer_engine *engine)
{
    if (input == nullptr || path == nullptr)
        return 0;
    // O_NONBLOCK: a FIFO under the name must not hold the open until a writer comes. Only a
    // regular file has a size to read by; a directory or a device opens but is refused.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat status {};
    // O_NONBLOCK served only the open, so it is cleared again before the reads.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0 ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        return 0;
    }
    // From here the stream owns the descriptor and closes it on each return. If fdopen fails,
    // ownership has not passed and fd is closed by hand.
    file_ptr file(fdopen(fd, "rb"));
    if (file == nullptr) {
        close(fd);
        return 0;
    }
    const uint64_t size = static_cast<uint64_t>(status.st_size);
    scratch_string whole(engine);
    if (whole.get() == nullptr || !d_string_adjust_size(whole.get(), size + kFileSlack))
        return 0;
    char *b = get_buff_d_string(whole.get());
    const size_t got = fread(b, 1, size, file.get());
    // A short read without an error is accepted, as when the file shrank after fstat: size 500
    // with 480 bytes read gives a text of 480. Bytes added after fstat are not read. An empty file
    // gives an empty text.
    if (got != size && ferror(file.get()))
        return 0;
    b[got] = '\0';
    b[got + 1] = '\0';
    set_last_char_pos_d_string(whole.get(), got);
    // The input is first touched here, so every earlier failure leaves it as it was. b belongs to
    // the scratch string, which outlives this call.
    return set_text_summarizer_input(input, b, engine);
}
