// The mixed-script tokenizer: its record, the token stream over ASCII runs and other
// characters, its body, its memory image and the tokenizer object of kind 58886189.
#include "qvcjk/unitok/unitok.h"

#include <cstring>
#include <new>

#include "qvcjk/unitkzo/unitkzo.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/token.h"

namespace {

// Cuts mixed-script text into tokens: runs of ASCII bytes go to an inner English tokenizer, and a
// byte of 0x80 or above starts a one-character token measured by utf8_char_length_unitkzo. The
// scan state hangs on the token as unitok_data, not on the record, so first_token_unitok must run
// before next_token_unitok and both need the same text. There advance chooses between going on
// with a run, starting one and giving a character. The record owns its English tokenizer, which is
// released, written and imaged together with it. The slot functions unwrap the shell and forward
// to the plain ones.
const char kModule[] = "qvcjk/unitok/unitok";

// A record rebuilt over an image (owner -1) owns only what relocation made.
void release_english(tokenizer_o *english)
{
    if (english == nullptr)
        return;
    // Owner -1 marks a tokenizer rebuilt from an image. It is not released by use count but
    // through its kind's rm_client_shmem slot, and when the kind has none nothing is done.
    if (english->owner != -1)
        rm_tokenizer_o(english, english->owner);
    else if (english->slots.rm_client_shmem != nullptr)
        english->slots.rm_client_shmem(english);
}

}  // namespace

// ---------------------------------------------------------------- life cycle

unitok *init_unitok()
{
    void *memory = qv_alloc(sizeof(unitok));
    if (memory == nullptr)
        return nullptr;   // memory error already raised
    return new (memory) unitok{};
}

void rm_unitok(unitok *tokenizer, int32_t owner)
{
    if (!release_owned_use_record(tokenizer, owner))
        return;
    release_english(tokenizer->english);
    tokenizer->english = nullptr;
    // A record made in a region is not a block of its own to free. Its English tokenizer has been
    // let go above in either case.
    if (tokenizer->in_region == 0)
        qv_free(tokenizer);
}

// Takes english over without raising its use count, so the caller must not release it afterwards.
// Null is accepted, but such a record passes over ASCII text and can be neither written nor
// imaged.
void set_english_tkzo_unitok(unitok *tokenizer, tokenizer_o *english)
{
    if (tokenizer == nullptr)
        return;
    // The record owns its English tokenizer, so the one it gives up is nobody else's: the
    // same one set again keeps its use.
    if (tokenizer->english != english)
        release_english(tokenizer->english);
    tokenizer->english = english;
}

// For a shell of another kind get_unitok gives null and nothing is set, so english then stays with
// the caller.
void set_english_tkzo_tokenizer_o_unitok(tokenizer_o *tk, tokenizer_o *english)
{
    set_english_tkzo_unitok(get_unitok(tk), english);
}

// ---------------------------------------------------------------- tokens

unitok_data *init_unitok_data()
{
    void *memory = qv_alloc(sizeof(unitok_data));
    if (memory == nullptr)
        return nullptr;
    auto *data = new (memory) unitok_data{};
    data->run = init_d_string(UNITOK_RUN_ROOM);
    // clear_unitok_data writes to run without a test, so data without its run buffer is never
    // handed out.
    if (data->run == nullptr) {
        qv_free(data);
        return nullptr;
    }
    clear_unitok_data(data);
    return data;
}

// Resets the scan for a new text but keeps the run buffer and the English token, so one token can
// walk many texts without making them again.
void clear_unitok_data(unitok_data *data)
{
    data->position = 0;
    data->run_start = QV_NONE;
    data->run_end = QV_NONE;
    data->length = 0;
    set_last_char_pos_d_string(data->run, 0);
    set_at_d_string(data->run, 0, 0);
}

void rm_unitok_data(unitok_data *data)
{
    if (data == nullptr)
        return;
    // The English token goes back through the tokenizer that made it, so that tokenizer must still
    // exist here: release the tokens before the unitok they were used with.
    if (data->english_token != nullptr && data->english != nullptr)
        rmToken_tokenizer_o(data->english, data->english_token, data->english_token->owner);
    free_d_string(data->run);
    qv_free(data);
}

namespace {

unitok_data *data_of(token *t)
{
    return t != nullptr ? static_cast<unitok_data *>(t->kind_data) : nullptr;
}

// Closes the run and puts the scan on the byte after it, whether or not the run gave a word: with
// run_end 5 the scan goes on at 6. That byte is non-ASCII or lies at the end of the text.
void end_run(unitok_data *d)
{
    d->position = static_cast<uint32_t>(d->run_end) + 1;
    d->run_start = QV_NONE;
    d->run_end = QV_NONE;
}

// The English word e of the current run as t, its offsets moved into the whole text; false
// when e lies outside the run (a tokenizer fault: the run is then given up) or memory ran out.
bool give_english_word(token *t, const unitok_data *d, const token *e, const char *text)
{
    // The offsets of e count from the start of the run and its end is inclusive. A run at 3..5 has
    // length 3 and accepts an e->end of at most 2; the word 0..1 in it becomes 3..4 in the text.
    const int32_t run_length = d->run_end - static_cast<int32_t>(d->run_start) + 1;
    if (e->start < 0 || e->end < e->start || e->end >= run_length)
        return false;
    t->start = static_cast<int32_t>(d->run_start) + e->start;
    t->end = static_cast<int32_t>(d->run_start) + e->end;
    t->type = e->type;
    // The bytes are taken from text and not from e, so the token keeps the source spelling even
    // where the English tokenizer changed the word it gave.
    return memcpy_d_string(t->text, text + t->start, static_cast<uint64_t>(t->end - t->start + 1)) != 0;
}

// Starts the ASCII run at the scan position and gives its first English word; null when it
// holds none (the run is then over).
token *start_run(tokenizer_o *english, token *t, unitok_data *d, const char *text)
{
    // The caller has already found the byte at position to be ASCII, so the scan looks from the
    // next one on. In a 9-byte text made of a 3-byte character, "ab " and another 3-byte
    // character, position 3 gives end 5.
    uint32_t end = d->position;
    while (end + 1 < d->length && static_cast<unsigned char>(text[end + 1]) < 0x80)
        end++;
    d->run_start = d->position;
    d->run_end = static_cast<int32_t>(end);
    // The run is copied because the English tokenizer gets a text without a length and would
    // otherwise read on into the characters after the run. With no English tokenizer, or when the
    // copy fails, the whole run is passed over and the walk continues behind it.
    if (english == nullptr || memcpy_d_string(d->run, text + d->position, end - d->position + 1) == 0) {
        end_run(d);
        return nullptr;
    }
    // A cached token fits only the tokenizer that made it, so it is replaced when english is not
    // the one remembered with it.
    if (d->english_token == nullptr || d->english != english) {
        if (d->english_token != nullptr && d->english != nullptr)
            rmToken_tokenizer_o(d->english, d->english_token, d->english_token->owner);
        // One English token serves every run of every text of this token.
        d->english_token = getToken_tokenizer_o(english);
        // The tokenizer is remembered only together with a token, so a failed call leaves no half
        // pair for rm_unitok_data to act on.
        d->english = d->english_token != nullptr ? english : nullptr;
        if (d->english_token == nullptr) {
            end_run(d);
            return nullptr;
        }
    }
    const token *e = first_token_tokenizer_o(english, d->english_token, get_buff_d_string(d->run));
    if (e != nullptr && give_english_word(t, d, e, text))
        return t;
    end_run(d);
    return nullptr;
}

// The one character at the scan position as t; null at the end of the text.
token *give_character(token *t, unitok_data *d, const char *text)
{
    if (d->position >= d->length)
        return nullptr;
    const auto *at = reinterpret_cast<const unsigned char *>(text) + d->position;
    // The length is limited to the bytes left, so a character cut off by the end gives a shorter
    // token: E4 B8 as the last two bytes gives one token of 2 bytes. position moves only after the
    // copy, so a failed copy leaves the scan where it was.
    const uint32_t length = utf8_char_length_unitkzo(at, d->length - d->position);
    if (memcpy_d_string(t->text, at, length) == 0)
        return nullptr;
    t->start = static_cast<int32_t>(d->position);
    t->end = static_cast<int32_t>(d->position + length - 1);
    t->type = TOKEN_UNKNOWN;
    d->position += length;
    return t;
}

// The next token from the state in d: the current run's next word, a new run's first word,
// or a character. Each pass of the loop moves the scan past one run.
token *advance(const unitok *tokenizer, token *t, unitok_data *d, const char *text)
{
    tokenizer_o *english = tokenizer != nullptr ? tokenizer->english : nullptr;
    for (;;) {
        if (d->run_start != QV_NONE) {
            // If the record was given another English tokenizer in mid-run, the cached token does
            // not belong to the new one. No further word is asked for then, and the rest of the
            // run is dropped.
            const token *e = english != nullptr && d->english == english
                                 ? next_token_tokenizer_o(english, d->english_token, get_buff_d_string(d->run))
                                 : nullptr;
            if (e != nullptr && give_english_word(t, d, e, text))
                return t;
            end_run(d);
        }
        if (d->position >= d->length)
            return nullptr;
        if (static_cast<unsigned char>(text[d->position]) >= 0x80)
            return give_character(t, d, text);
        // Null here is not the end of the text. A run in which the English tokenizer finds no word
        // has already been closed by start_run, so the loop looks at what follows it.
        if (start_run(english, t, d, text) != nullptr)
            return t;
    }
}

}  // namespace

token *first_token_unitok(unitok *tokenizer, token *t, const char *text)
{
    unitok_data *d = data_of(t);
    if (d == nullptr || text == nullptr)
        return nullptr;
    clear_unitok_data(d);
    // The length is measured once for the walk. Later calls compare position with the stored value
    // instead of looking for the NUL, so the text must not get shorter between calls.
    const size_t length = strlen(text);
    // Token offsets are int32: a longer text is cut there.
    d->length = static_cast<uint32_t>(length < INT32_MAX ? length : INT32_MAX);
    return advance(tokenizer, t, d, text);
}

token *next_token_unitok(unitok *tokenizer, token *t, const char *text)
{
    unitok_data *d = data_of(t);
    if (d == nullptr || text == nullptr)
        return nullptr;
    return advance(tokenizer, t, d, text);
}

token *get_token_unitok(unitok *)
{
    // The walk functions give null for a token without kind_data, so a plain token from init_token
    // cannot be used with this kind.
    return init_token_with_kind_data(init_unitok_data);
}

void rm_token_unitok(unitok *, token *t, int32_t owner)
{
    rm_token_with_kind_data(t, owner, rm_unitok_data);
}

// ---------------------------------------------------------------- files

// Body layout (little-endian):
//   int32   type      58886189
//   int32   version   1
//   int32   value     the stored value
//   ...     the English tokenizer: its kind tag, then its body (its write slot)
int write_unitok(FILE *file, const unitok *tokenizer)
{
    // A record without an English tokenizer is refused before the first byte, as read_unitok
    // cannot build one without it. A later failure gives 0 too, but what was written by then stays
    // in the file.
    if (file == nullptr || tokenizer == nullptr || tokenizer->english == nullptr)
        return 0;
    return qv_write_int32_t(file, static_cast<int32_t>(UNITOK_TAG)) != 0 &&
           qv_write_int32_t(file, UNITOK_VERSION) != 0 &&
           qv_write_int32_t(file, static_cast<int32_t>(tokenizer->value)) != 0 &&
           write_tokenizer_o(tokenizer->english, file) == 1;
}

unitok *read_unitok(FILE *file)
{
    int32_t type = 0;
    if (file == nullptr || qv_try_read_int32_t(file, &type) == 0 || static_cast<uint32_t>(type) != UNITOK_TAG) {
        pup_throw_exception_format(QV_ERR_ERROR, kModule, __LINE__, "read_unitok", "Incorrect file type (%u)\n",
                                   static_cast<uint32_t>(type));
        return nullptr;
    }
    int32_t version = 0;
    int32_t value = 0;
    // One message serves a wrong version and a cut value: when the stream ends right after version
    // 1, the error shows 1.
    if (qv_try_read_int32_t(file, &version) == 0 || version != UNITOK_VERSION ||
        qv_try_read_int32_t(file, &value) == 0) {
        pup_throw_exception_format(QV_ERR_ERROR, kModule, __LINE__, "read_unitok", "Unknown version (%u)\n",
                                   static_cast<uint32_t>(version));
        return nullptr;
    }
    tokenizer_o *english = read_tokenizer_o(file);
    if (english == nullptr)
        return nullptr;   // the reader's error already raised
    unitok *tokenizer = init_unitok();
    // The English tokenizer was read first and has no holder yet, so it must be released here when
    // the record cannot be made.
    if (tokenizer == nullptr) {
        rm_tokenizer_o(english, english->owner);
        return nullptr;
    }
    tokenizer->count = 1;
    tokenizer->english = english;
    tokenizer->value = static_cast<uint32_t>(value);
    return tokenizer;
}

// ---------------------------------------------------------------- memory images

namespace {

// The image table takes functions over const objects, while the tokenizer_o calls take a plain
// pointer. This wrapper and the next two only bridge that difference.
uint64_t mem_english(const tokenizer_o *tk)
{
    return mem_tokenizer_o(const_cast<tokenizer_o *>(tk));
}
uint64_t serialize_english(void *buffer, const tokenizer_o *tk)
{
    return serialize_tokenizer_o(buffer, const_cast<tokenizer_o *>(tk));
}
uint64_t serialize_to_file_english(FILE *file, const tokenizer_o *tk)
{
    return serialize_to_file_tokenizer_o(file, const_cast<tokenizer_o *>(tk));
}
tokenizer_o *relocate_english(const tokenizer_o *image, const image_extent *extent, plmr *region)
{
    return offset_pointers_tokenizer_o_with_plmr(image, extent, region);
}

constexpr image_nested_ops kEnglishOps =
    nested_image_ops<tokenizer_o, mem_english, serialize_english, serialize_to_file_english, relocate_english>;

// Sizing, writing and relocating all run from this table, so another pointer member would need its
// own row here to be carried into an image.
const image_field<unitok> kImageFields[] = {
    image_nested<unitok>(offsetof(unitok, english), kEnglishOps),
};

// Owner -1 and in_region 0 in every image: a record rebuilt there is nobody's to free whole.
void fill_unitok(unitok *record, const unitok *object)
{
    // Only the plain fields are set here; the english pointer is left to the field table. The
    // count copied does not survive a rebuild, which sets it to 1.
    record->count = object->count;
    record->owner = -1;
    record->value = object->value;
    record->in_region = 0;
}

const image_record_fill<unitok> kImageFill = {fill_unitok};

}  // namespace

uint64_t mem_unitok(const unitok *tokenizer)
{
    // 0 means that no image can be made, also when the English tokenizer reports a size of 0 for
    // itself. Both serialize functions turn it into their own 0.
    if (tokenizer == nullptr || tokenizer->english == nullptr || mem_english(tokenizer->english) == 0)
        return 0;
    return mem_image_fields(tokenizer, kImageFields);
}

uint64_t serialize_unitok(void *buffer, const unitok *tokenizer)
{
    // buffer must have room for this many bytes. The count written is compared with it, so a
    // mismatch between sizing and writing is reported as 0.
    const uint64_t size = mem_unitok(tokenizer);
    if (buffer == nullptr || size == 0)
        return 0;
    return serialize_image_fields(buffer, tokenizer, kImageFields, kImageFill) == size ? size : 0;
}

// Built twice in memory and compared, so that the English tokenizer's places become file
// offsets whatever its kind's direct writer (some kinds have none).
uint64_t serialize_to_file_unitok(FILE *file, const unitok *tokenizer)
{
    // The image may start only at a multiple of 8 in the file: position 24 is accepted, while 20
    // gives 0 with nothing written. A null file or a failed ftell counts as -1 and ends the same
    // way.
    const long position = file != nullptr ? ftell(file) : -1;
    const uint64_t size = position >= 0 && position % 8 == 0 ? mem_unitok(tokenizer) : 0;
    if (size == 0)
        return 0;
    // The two buffers lie at different addresses, so words that point into them differ while plain
    // values agree. They start zeroed so that bytes nothing writes, such as padding, are equal in
    // both and do not pass for addresses.
    auto *first = static_cast<uint64_t *>(qv_alloc0(size));
    auto *second = static_cast<uint64_t *>(qv_alloc0(size));
    const bool built = first != nullptr && second != nullptr && serialize_unitok(first, tokenizer) == size &&
                       serialize_unitok(second, tokenizer) == size &&
                       pointers_to_file_form_image(first, second, size / 8, static_cast<uint64_t>(position));
    const bool written = built && fwrite(first, 1, size, file) == size;
    qv_free(first);
    qv_free(second);
    return written ? size : 0;
}

unitok *offset_pointers_unitok_with_plmr(const unitok *image, const image_extent *extent, plmr *region)
{
    if (extent == nullptr || !image_holds(extent, image, sizeof(unitok), 8))
        return nullptr;   // the corruption error already raised
    auto *made = static_cast<unitok *>(image_copy_alloc(region, 1, sizeof(unitok)));
    if (made == nullptr)
        return nullptr;
    // The image itself stays unchanged. The copy still holds the image's form of the english
    // pointer, which must not be followed before the field relocation below has replaced it.
    std::memcpy(static_cast<void *>(made), image, sizeof(unitok));
    // These fields are set before the relocation can fail: the release on the failure path passes
    // owner -1 and must find it here, with a single use left. in_region tells that release whether
    // the block may be freed.
    made->count = 1;
    made->owner = -1;
    made->in_region = region != nullptr ? 1 : 0;
    const bool relocated = relocate_image_fields(extent, image, made, region, kImageFields) != 0;
    if (!relocated || made->english == nullptr) {
        if (relocated)
            image_corrupt(extent);   // a unitok always holds its English tokenizer
        rm_unitok(made, -1);
        return nullptr;
    }
    return made;
}

unitok *offset_pointers_unitok(const unitok *image, const image_extent *extent)
{
    return offset_pointers_unitok_with_plmr(image, extent, nullptr);
}

// ---------------------------------------------------------------- tokenizer object

unitok *get_unitok(const tokenizer_o *tk)
{
    // The callers below pass a null on. The writers then give 0, while the walk functions treat it
    // as having no English tokenizer and give only the non-ASCII characters.
    if (tk == nullptr || tk->kind != UNITOK_TAG)
        return nullptr;
    return static_cast<unitok *>(tk->object);
}

token *first_token_tokenizer_o_unitok(tokenizer_o *tk, token *t, const char *text)
{
    return first_token_unitok(get_unitok(tk), t, text);
}

token *next_token_tokenizer_o_unitok(tokenizer_o *tk, token *t, const char *text)
{
    return next_token_unitok(get_unitok(tk), t, text);
}

int write_tokenizer_o_unitok(tokenizer_o *tk, FILE *file)
{
    const unitok *record = get_unitok(tk);
    return record != nullptr && qv_write_int32_t(file, static_cast<int32_t>(UNITOK_TAG)) != 0 &&
           write_unitok(file, record) == 1;
}

// Five int32, 20 bytes, stand before the English tokenizer: 58886189 as the kind for the holder,
// again for the read slot and again as the body's type, then version 1 and the stored value.
int universal_write_tokenizer_o_unitok(tokenizer_o *tk, FILE *file)
{
    return get_unitok(tk) != nullptr && qv_write_int32_t(file, static_cast<int32_t>(UNITOK_TAG)) != 0 &&
           write_tokenizer_o_unitok(tk, file) == 1;
}

void *read_tokenizer_o_unitok(tokenizer_o *tk, FILE *file)
{
    int32_t kind = 0;
    if (tk == nullptr || file == nullptr || qv_try_read_int32_t(file, &kind) == 0 ||
        static_cast<uint32_t>(kind) != UNITOK_TAG) {
        // The shell's kind decides its slots: another tag here is a damaged file.
        pup_throw_exception_format(QV_ERR_ERROR, kModule, __LINE__, "read_unitok", "Incorrect file type (%u)\n",
                                   static_cast<uint32_t>(kind));
        return nullptr;
    }
    tk->kind = UNITOK_TAG;
    unitok *record = read_unitok(file);
    if (record == nullptr)
        return nullptr;
    // Releasing the old record can take its English tokenizer with it, so this waits until the new
    // one is complete. After a failed read the shell still holds the old record.
    auto *previous = static_cast<unitok *>(tk->object);
    if (previous != nullptr)
        rm_unitok(previous, previous->owner);
    tk->object = record;
    return record;
}

// The caller's owner applies to the shell only. The record is released under its own tag, and its
// English tokenizer goes when that was the record's last use.
void rm_tokenizer_o_unitok(tokenizer_o *tk, int32_t owner)
{
    if (!release_use_tokenizer_o(tk, owner))
        return;
    auto *record = static_cast<unitok *>(tk->object);
    if (record != nullptr)
        rm_unitok(record, record->owner);
    qv_free(tk);
}

token *get_token_tokenizer_o_unitok(tokenizer_o *tk)
{
    return get_token_unitok(get_unitok(tk));
}

void rm_token_tokenizer_o_unitok(tokenizer_o *tk, token *t, int32_t owner)
{
    rm_token_unitok(get_unitok(tk), t, owner);
}

case_semantic *case_semantic_tokenizer_o_unitok(tokenizer_o *)
{
    return nullptr;
}

case_mapping *case_mapping_tokenizer_o_unitok(tokenizer_o *)
{
    return nullptr;
}

void cp_token_tokenizer_o_unitok(tokenizer_o *, token *dst, const token *src)
{
    if (dst != nullptr && src != nullptr)
        cp_token(dst, src);
}

namespace {

// The write slot is the universal form because the read slot expects a kind tag of its own after
// the one the holder has used. Unlike unitkzo this kind fills no set_case_type, which keeps its
// default.
const tokenizer_o_slots unitok_slots = {
    .first_token = first_token_tokenizer_o_unitok,
    .next_token = next_token_tokenizer_o_unitok,
    .write = universal_write_tokenizer_o_unitok,
    .read = read_tokenizer_o_unitok,
    .rm = rm_tokenizer_o_unitok,
    .getToken = get_token_tokenizer_o_unitok,
    .rmToken = rm_token_tokenizer_o_unitok,
    .caseSemantic = case_semantic_tokenizer_o_unitok,
    .casemapping = case_mapping_tokenizer_o_unitok,
    .cpToken = cp_token_tokenizer_o_unitok,
};

// A unitok over the registry's sample of the automaton word tokenizer.
tokenizer_o *sample_unitok(const char *scratch_dir)
{
    // Works only once the automaton word kind is registered with a sample builder; otherwise there
    // is no sample.
    const tokenizer_o_kind *word_kind = find_tokenizer_o_kind(TKZO_AUTOMATON);
    if (word_kind == nullptr || word_kind->facts.build == nullptr)
        return nullptr;
    tokenizer_o *english = word_kind->facts.build(scratch_dir);
    unitok *record = english != nullptr ? init_unitok() : nullptr;
    tokenizer_o *tk = record != nullptr ? unitok_to_tokenizer_o(record) : nullptr;
    // This one branch undoes each partial result. The record has not taken english over yet, so
    // the two are released apart, and english may be null, hence the test before its owner is
    // read.
    if (tk == nullptr) {
        qv_free(record);
        rm_tokenizer_o(english, english != nullptr ? english->owner : 0);
        return nullptr;
    }
    // From here on the record owns english, so releasing the shell is enough to release all three.
    set_english_tkzo_unitok(record, english);
    return tk;
}

}  // namespace

tokenizer_o *init_tokenizer_o_unitok()
{
    return init_tokenizer_o_of_kind(UNITOK_TAG, unitok_slots);
}

tokenizer_o *unitok_to_tokenizer_o(unitok *tokenizer)
{
    if (tokenizer == nullptr)
        return nullptr;
    return wrap_tokenizer_o(init_tokenizer_o_unitok, tokenizer);
}

int register_unitok_kind()
{
    return register_tokenizer_o_kind({UNITOK_TAG, "unitok", init_tokenizer_o_unitok, nullptr, {sample_unitok}});
}
