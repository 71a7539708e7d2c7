// The synonym tokenizer: bracketed tags as single tokens, everything else by the wrapped kind.
#include "qvqa/syndic/syndic_tkzo.h"

#include <cstring>
#include <new>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Makes each bracketed tag one token and leaves all other text to a wrapped tokenizer, offering
// the pair as an ordinary tokenizer_o through a slot table. The tokenizer_o shell holds a record,
// and the record holds the wrapped tokenizer; releasing the last use of one level releases its use
// of the next. Progress through a text lives in the token, so a first-token call must come before
// next-token calls on that same token. Writing and reading nest in the same order: shell tag,
// record header, wrapped tokenizer.
constexpr const char *kModule = "VXQV.qvqa.syndic.syndic_tkzo";
constexpr int32_t kVersion = 1;

// The bracketed token starting at from: up to the first ">" or the end of the text.
token *bracketed(token *t, const char *text, int32_t from, bool first)
{
    const char *close = std::strchr(text + from, '>');
    // end is inclusive. In "<b> x" the tag runs from 0 to 2, three bytes; an unclosed "<ab" also
    // ends at 2, its last byte.
    int32_t end = close != nullptr ? static_cast<int32_t>(close - text)
                                   : static_cast<int32_t>(std::strlen(text)) - 1;
    t->start = from;
    t->end = end;
    // Read from the previous token's word_start before that field is overwritten. A tag counts as
    // one word, so a tag after word 4 is word 5.
    int32_t word = first ? 0 : t->word_start + 1;
    t->word_start = word;
    t->word_end = word;
    t->length_is_variable = 1;
    t->type = TOKEN_FILE;
    // Lets a wrapped kind that keeps its next byte in progress go on after the tag.
    t->progress = end + 1;
    if (t->text != nullptr)
        strncpy_d_string(t->text, text + from, static_cast<uint64_t>(end - from + 1));
    return t;
}

syndic_tokenizer *record_of(const tokenizer_o *tk)
{
    return static_cast<syndic_tokenizer *>(tk->object);
}

token *first_token_slot(tokenizer_o *tk, token *t, const char *text)
{
    return first_token_syndic_tokenizer(t, record_of(tk), text);
}

token *next_token_slot(tokenizer_o *tk, token *t, const char *text)
{
    return next_token_syndic_tokenizer(t, record_of(tk), text);
}

int write_slot(tokenizer_o *tk, FILE *file)
{
    // This tag is for read_syndic_tokenizer_o, which picks the shell by it. The record then writes
    // the same tag again for its own reader, so a file starts with the tag twice and then the
    // version; both writes must stay.
    return qv_write_int32_t(file, static_cast<int32_t>(TKZO_QUESTION_ROUTING)) &&
           write_syndic_tokenizer(file, record_of(tk));
}

// Counts a use only on a record with owner 0; a record that belongs to a thread is held without
// counting.
void attach(tokenizer_o *tk, syndic_tokenizer *record)
{
    tk->object = record;
    tk->kind = TKZO_QUESTION_ROUTING;
    if (record->owner == 0)
        record->count++;
}

void *read_slot(tokenizer_o *tk, FILE *file)
{
    // The new record is read in full before the old one is released, so a failed read leaves the
    // shell as it was.
    syndic_tokenizer *record = read_syndic_tokenizer(file);
    if (record == nullptr)
        return nullptr;
    if (record_of(tk) != nullptr)
        rm_syndic_tokenizer(record_of(tk), record_of(tk)->owner);
    attach(tk, record);
    return record;
}

int assert_slot(tokenizer_o *)
{
    return 1;
}

void rm_slot(tokenizer_o *tk, int32_t owner)
{
    // The owner matters only while the shell is shared. At the last use the shell is freed
    // whatever owner the caller passes.
    if (tk->count <= 1) {
        // The record's use is the shell's own: a thread tag set on the shell must not keep it.
        if (record_of(tk) != nullptr)
            rm_syndic_tokenizer(record_of(tk), record_of(tk)->owner);
        qv_free(tk);
    } else if (tk->owner == owner) {
        tk->count--;
    }
}

tokenizer_o *wrapped_of(tokenizer_o *tk)
{
    syndic_tokenizer *record = record_of(tk);
    return record != nullptr ? record->wrapped : nullptr;
}

// Tokens come from the wrapped tokenizer when there is one, since its kind will fill them.
// rm_token_slot makes the same choice, so a token goes back to the side that made it.
token *get_token_slot(tokenizer_o *tk)
{
    tokenizer_o *wrapped = wrapped_of(tk);
    return wrapped != nullptr ? getToken_tokenizer_o(wrapped) : init_token();
}

void rm_token_slot(tokenizer_o *tk, token *t, int32_t owner)
{
    if (t == nullptr || t->owner != owner)
        return;
    tokenizer_o *wrapped = wrapped_of(tk);
    if (wrapped != nullptr)
        rmToken_tokenizer_o(wrapped, t, owner);
    else
        rm_token(t, owner);
}

case_semantic *case_semantic_slot(tokenizer_o *tk)
{
    tokenizer_o *wrapped = wrapped_of(tk);
    // A wrapped kind may leave this slot empty; the caller then gets null, as it does with no
    // wrapped tokenizer.
    return wrapped != nullptr && wrapped->slots.caseSemantic != nullptr ? wrapped->slots.caseSemantic(wrapped)
                                                                        : nullptr;
}

void set_case_semantic_slot(tokenizer_o *tk, case_semantic *table)
{
    tokenizer_o *wrapped = wrapped_of(tk);
    if (wrapped != nullptr && wrapped->slots.setCaseSemantic != nullptr)
        wrapped->slots.setCaseSemantic(wrapped, table);
}

void acquire_thread_slot(tokenizer_o *tk, int32_t thread, int force)
{
    // Without force only an unowned shell is taken. The record and wrapped tokenizer keep their
    // own owners, which is why releases pass each object's stored owner.
    if (force || tk->owner == 0)
        tk->owner = thread;
}

void cp_token_slot(tokenizer_o *, token *dst, const token *src)
{
    cp_token(dst, src);
}

const tokenizer_o_slots syndic_tokenizer_slots = {
    .first_token = first_token_slot,
    .next_token = next_token_slot,
    .write = write_slot,
    .read = read_slot,
    .assertO = assert_slot,
    .rm = rm_slot,
    .getToken = get_token_slot,
    .rmToken = rm_token_slot,
    .caseSemantic = case_semantic_slot,
    .setCaseSemantic = set_case_semantic_slot,
    .acquireThread = acquire_thread_slot,
    .cpToken = cp_token_slot,
};

}  // namespace

syndic_tokenizer *init_syndic_tokenizer(tokenizer_o *wrapped)
{
    syndic_tokenizer *object = new (std::nothrow) syndic_tokenizer();
    if (object == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Out of memory.");
        return nullptr;
    }
    object->wrapped = wrapped;
    // The caller keeps its own use of wrapped, so the record adds one that rm_syndic_tokenizer
    // later gives back.
    if (wrapped != nullptr)
        add_count_tokenizer_o(wrapped);
    return object;
}

tokenizer_o *init_tokenizer_o_syndic_tokenizer()
{
    return init_tokenizer_o_of_kind(TKZO_QUESTION_ROUTING, syndic_tokenizer_slots);
}

tokenizer_o *syndic_tokenizer_to_tokenizer_o(syndic_tokenizer *object)
{
    tokenizer_o *tk = init_tokenizer_o_syndic_tokenizer();
    if (tk == nullptr)
        return nullptr;
    attach(tk, object);
    return tk;
}

token *first_token_syndic_tokenizer(token *t, syndic_tokenizer *object, const char *text)
{
    if (t == nullptr || text == nullptr)
        return nullptr;
    // Only a "<" at byte 0 makes a tag here; blanks are skipped in next_token_syndic_tokenizer,
    // not in this method.
    if (text[0] != '<')
        return object->wrapped != nullptr ? first_token_tokenizer_o(object->wrapped, t, text) : nullptr;
    return bracketed(t, text, 0, true);
}

token *next_token_syndic_tokenizer(token *t, syndic_tokenizer *object, const char *text)
{
    if (t == nullptr || text == nullptr)
        return nullptr;
    size_t length = std::strlen(text);
    // Resumes after the inclusive end, or at 0 if the token has no end yet. After the tag of "<b>
    // x", end is 2, so the scan starts at 3, skips the blank and stops at the x.
    size_t at = t->end >= 0 ? static_cast<size_t>(t->end) + 1 : 0;
    while (at < length && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
        at++;
    if (at >= length)
        return nullptr;
    if (text[at] != '<')
        return object->wrapped != nullptr ? next_token_tokenizer_o(object->wrapped, t, text) : nullptr;
    return bracketed(t, text, static_cast<int32_t>(at), false);
}

int write_syndic_tokenizer(FILE *file, const syndic_tokenizer *object)
{
    if (!qv_write_int32_t(file, static_cast<int32_t>(TKZO_QUESTION_ROUTING)) || !qv_write_int32_t(file, kVersion))
        return 0;
    // A record with nothing wrapped cannot be written, in keeping with the reader, which needs a
    // wrapped tokenizer to follow the header.
    return object->wrapped != nullptr ? write_tokenizer_o(object->wrapped, file) : 0;
}

syndic_tokenizer *read_syndic_tokenizer(FILE *file)
{
    int32_t type = 0, version = 0;
    if (!qv_try_read_int32_t(file, &type) || type != static_cast<int32_t>(TKZO_QUESTION_ROUTING)) {
        QV_RAISE_AT(kModule, __LINE__, "read_syndic_tokenizer", "Incorrect file type.");
        return nullptr;
    }
    if (!qv_try_read_int32_t(file, &version) || version != kVersion) {
        QV_RAISE_AT(kModule, __LINE__, "read_syndic_tokenizer", "Unknown version.");
        return nullptr;
    }
    // The wrapped tokenizer comes with its own type tag, so the general reader can choose its
    // kind.
    tokenizer_o *wrapped = read_tokenizer_o(file);
    if (wrapped == nullptr)
        return nullptr;
    syndic_tokenizer *object = new (std::nothrow) syndic_tokenizer();
    if (object == nullptr) {
        // The use just obtained has no record to hold it, so it is given back here.
        rm_tokenizer_o(wrapped, wrapped->owner);
        QV_RAISE(QV_ERR_ERROR, "Out of memory.");
        return nullptr;
    }
    object->wrapped = wrapped;   // the reader's use becomes ours
    return object;
}

void rm_syndic_tokenizer(syndic_tokenizer *object, int32_t owner)
{
    if (object == nullptr || object->owner != owner)
        return;
    if (object->count > 1) {
        object->count--;
        return;
    }
    if (object->wrapped != nullptr)
        rm_tokenizer_o(object->wrapped, object->wrapped->owner);
    delete object;
}

tokenizer_o *read_syndic_tokenizer_o(FILE *file)
{
    int32_t tag = 0;
    if (!qv_try_read_int32_t(file, &tag)) {
        QV_RAISE_AT(kModule, __LINE__, "read_tokenizer_o", "Unknown tokenizer type.");
        return nullptr;
    }
    tokenizer_o *tk = nullptr;
    // This kind is built directly and so does not depend on having been registered; the two other
    // accepted tags go through the table of kinds, and every other tag is refused.
    if (tag == static_cast<int32_t>(TKZO_QUESTION_ROUTING)) {
        tk = init_tokenizer_o_syndic_tokenizer();
    } else if (tag == static_cast<int32_t>(TKZO_GRAMMAR) || tag == static_cast<int32_t>(TKZO_CHARSET)) {
        const tokenizer_o_kind *row = find_tokenizer_o_kind(static_cast<uint32_t>(tag));
        if (row == nullptr || row->reader == nullptr) {
            QV_RAISE_AT(kModule, __LINE__, "read_tokenizer_o", "Unknown tokenizer type.");
            return nullptr;
        }
        tk = row->reader();
    } else {
        QV_RAISE_AT(kModule, __LINE__, "read_tokenizer_o", "Unknown tokenizer type.");
        return nullptr;
    }
    if (tk == nullptr)
        return nullptr;
    // Until this call the shell has a kind but no content. The tag is already consumed, so the
    // slot reads on from just after it, and a failure releases the shell.
    if (tk->slots.read == nullptr || tk->slots.read(tk, file) == nullptr) {
        rm_tokenizer_o(tk, tk->owner);
        return nullptr;
    }
    return tk;
}

int register_syndic_tokenizer_kind()
{
    // Makes repeated calls harmless: a kind already in the table counts as success and is not
    // added twice.
    if (find_tokenizer_o_kind(TKZO_QUESTION_ROUTING) != nullptr)
        return 1;
    return register_tokenizer_o_kind(
        {TKZO_QUESTION_ROUTING, "syndic_tokenizer", init_tokenizer_o_syndic_tokenizer, nullptr, {}});
}
