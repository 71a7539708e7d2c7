// The hash-table alphabet kinds: one slot row and one constructor per kind, the readers
// that read_alph_o dispatches to, and hash_alph with its extendable copies of any alphabet.
#include "zade/hash_alph.h"

#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shared_uses.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"
#include "zade/static_hash_string.h"
#include "zade/static_hash_string_io.h"

static const char alphabet_locked[] = "Operation not permitted, alphabet locked.";

// A text copied into destination; 1, or QV_NONE when it could not grow.
static int copy_text(d_string *destination, const char *text)
{
    return strcpy_d_string(destination, text) ? 1 : static_cast<int>(QV_NONE);
}

// ---------------------------------------------------------------------------------------
// hash_string: letters are the keys' infos; inAddString numbers new keys by the key count.

static hash_string *table_of(alph_o *a)
{
    return static_cast<hash_string *>(a->object);
}

uint32_t nbStrings_hash_string(alph_o *a)
{
    return nb_elt_hash_string(table_of(a));
}

uint32_t inAddString_hash_string(alph_o *a, const char *text)
{
    uint32_t letter = add_if_absent_hash_string_id(text, table_of(a));
    return letter == HASH_STRING_ADD_FAILED ? QV_NONE : letter;
}

uint32_t inString_hash_string(alph_o *a, const char *text, void *)
{
    return get_info_hash_string(text, table_of(a));
}

int getDString_hash_string(alph_o *a, d_string *destination, uint32_t letter)
{
    return get_elt_hash_string(destination, letter, table_of(a)) == 1 ? 1 : static_cast<int>(QV_NONE);
}

int writeO_hash_string(alph_o *a, FILE *file)
{
    return write_file_type(file, ALPH_O_KIND_HEADER, static_cast<int32_t>(ALPH_HASH_STRING)) != 0 &&
                   write_hash_string(file, table_of(a)) != 0
               ? 1
               : 0;
}

void rmO_hash_string(alph_o *a, int32_t owner)
{
    release_alph_o(a, owner, [](alph_o *shell) { rm_hash_string(table_of(shell), 0); });
}

int setO_threadid_hash_string(alph_o *a, int32_t owner)
{
    a->owner = owner;
    return 1;
}

void freeFSO_hash_string(alph_o *a)
{
    free_hash_string(table_of(a));
    free_alph_o(a);
}

void clearO_hash_string(alph_o *a)
{
    clear_hash_string(table_of(a));
}

static const alph_o_slots hash_string_slots = {
    .nbStrings = nbStrings_hash_string,
    .inAddString = inAddString_hash_string,
    .inString = inString_hash_string,          // QV_NONE when absent
    .getDString = getDString_hash_string,      // through the id mapping
    .writeO = writeO_hash_string,
    .rmO = rmO_hash_string,
    .setO_threadid = setO_threadid_hash_string,
    .freeFSO = freeFSO_hash_string,
    .clearO = clearO_hash_string,
};

alph_o *hash_string_to_alph_o(hash_string *table)
{
    return wrap_alph_o(table, ALPH_HASH_STRING, hash_string_slots);
}

alph_o *read_alph_o_hash_string(FILE *file)
{
    hash_string *table = read_hash_string(file);
    if (table == nullptr)
        return nullptr;   // the table reader raised its error
    alph_o *a = hash_string_to_alph_o(table);
    if (a == nullptr)
        free_hash_string(table);
    return a;
}

// ---------------------------------------------------------------------------------------
// static_hash_string: frozen, so no inAddString; it may sit in a read-only mapped image.

static static_hash_string *frozen_of(alph_o *a)
{
    return static_cast<static_hash_string *>(a->object);
}

uint32_t nbStrings_static_hash_string(alph_o *a)
{
    return frozen_of(a)->nb_keys;
}

uint32_t inString_static_hash_string(alph_o *a, const char *text, void *)
{
    return text != nullptr ? get_info_static_hash_string(text, frozen_of(a)) : QV_NONE;
}

int getDString_static_hash_string(alph_o *a, d_string *destination, uint32_t letter)
{
    return get_nth_key_static_hash_string(destination, letter, frozen_of(a)) == 0 ? 1 : static_cast<int>(QV_NONE);
}

int writeO_static_hash_string(alph_o *a, FILE *file)
{
    return write_file_type(file, ALPH_O_KIND_HEADER, static_cast<int32_t>(ALPH_STATIC_HASH_STRING)) != 0 &&
                   write_static_hash_string(file, frozen_of(a)) != 0
               ? 1
               : 0;
}

void rmO_static_hash_string(alph_o *a, int32_t owner)
{
    release_alph_o(a, owner, [](alph_o *shell) { rm_static_hash_string(frozen_of(shell), 0); });
}

uint64_t memO_static_hash_string(alph_o *a)
{
    return mem_static_hash_string(frozen_of(a));
}

uint64_t serializeO_static_hash_string(alph_o *a, void *buffer)
{
    return serialize_static_hash_string(buffer, frozen_of(a));
}

static const alph_o_slots static_hash_string_slots = {
    .nbStrings = nbStrings_static_hash_string,
    .inString = inString_static_hash_string,         // QV_NONE when absent
    .getDString = getDString_static_hash_string,     // through the id table
    .writeO = writeO_static_hash_string,
    .rmO = rmO_static_hash_string,
    .memO = memO_static_hash_string,
    .serializeO = serializeO_static_hash_string,     // no inAddString, no clearO: frozen
};

alph_o *static_hash_string_to_alph_o(static_hash_string *table)
{
    return wrap_alph_o(table, ALPH_STATIC_HASH_STRING, static_hash_string_slots);
}

alph_o *read_alph_o_static_hash_string(FILE *file)
{
    static_hash_string *table = read_static_hash_string(file);
    if (table == nullptr)
        return nullptr;   // the table reader raised its error
    alph_o *a = static_hash_string_to_alph_o(table);
    if (a == nullptr)
        free_static_hash_string(table);
    return a;
}

// ---------------------------------------------------------------------------------------
// hash_alph. Numbers are positions: the base part's strings first, then the extension's,
// so a number names the string added at that position.

static void free_part(hash_alph_part *part)
{
    free_hash_string(part->table);   // private to the alphabet, never shared
    free_dl_tab(part->ids);
    free_d_string(part->texts);
}

static bool init_part(hash_alph_part *part)
{
    part->table = init_hash_string(HASH_ALPH_TABLE_SIZE, 0);
    part->nb_strings = 0;
    part->texts_length = 0;
    part->ids = init_dl_tab(HASH_ALPH_FIRST_IDS);
    part->texts = init_d_string(HASH_ALPH_FIRST_TEXTS);
    return part->table != nullptr && part->ids != nullptr && part->texts != nullptr;
}

hash_alph *init_hash_alph()
{
    auto *alph = static_cast<hash_alph *>(qv_alloc0(sizeof(hash_alph)));
    if (alph == nullptr)
        return nullptr;
    if (!init_part(&alph->base) || !init_part(&alph->ext)) {
        free_part(&alph->base);
        free_part(&alph->ext);
        qv_free(alph);
        return nullptr;
    }
    return alph;
}

// Appends text to the part under number. Nothing changes when memory runs out.
static int add_to_part(hash_alph_part *part, const char *text, uint32_t number)
{
    const uint64_t length = strlen(text);
    if (uint64_t{part->texts_length} + length + 1 > UINT32_MAX) {
        QV_RAISE(QV_ERR_ERROR, "Alphabet texts exceed 4 GB.");
        return 0;
    }
    // Room first, so that the table never holds a text the id table cannot give back.
    if (set_at_dl_tab(part->ids, part->nb_strings, static_cast<int32_t>(part->texts_length)) == nullptr ||
        !memcpy_pos_d_string(part->texts, part->texts_length, text, length + 1))
        return 0;
    if (add_elt_hash_string(part->table, text, number) == HASH_STRING_ADD_FAILED)
        return 0;
    part->texts_length += static_cast<uint32_t>(length + 1);
    part->nb_strings++;
    return 1;
}

int add_elt_hash_alph(hash_alph *alph, const char *text, uint32_t number)
{
    if (QV_FAILED(alph != nullptr) || QV_FAILED(text != nullptr))
        return 0;
    if (alph->locked) {
        QV_RAISE(QV_ERR_ERROR, "%s", alphabet_locked);
        return 0;
    }
    return add_to_part(alph->extension ? &alph->ext : &alph->base, text, number);
}

uint32_t get_info_hash_alph(const char *text, const hash_alph *alph)
{
    if (QV_FAILED(alph != nullptr))
        return QV_NONE;
    uint32_t number = get_info_hash_string(text, alph->base.table);
    return number != QV_NONE ? number : get_info_hash_string(text, alph->ext.table);
}

static int copy_part_text(d_string *destination, uint32_t position, const hash_alph_part *part)
{
    const auto offset = static_cast<uint32_t>(get_at_dl_tab(part->ids, position));
    return copy_text(destination, get_buff_d_string(part->texts) + offset);
}

int get_dstr_hash_alph(d_string *destination, uint32_t number, const hash_alph *alph)
{
    if (QV_FAILED(destination != nullptr) || QV_FAILED(alph != nullptr))
        return static_cast<int>(QV_NONE);
    if (number < alph->base.nb_strings)
        return copy_part_text(destination, number, &alph->base);
    if (number - alph->base.nb_strings < alph->ext.nb_strings)
        return copy_part_text(destination, number - alph->base.nb_strings, &alph->ext);
    return static_cast<int>(QV_NONE);
}

void reset_alph_alph(hash_alph *alph)
{
    if (QV_FAILED(alph != nullptr))
        return;
    clear_hash_string(alph->ext.table);
    alph->ext.nb_strings = 0;
    alph->ext.texts_length = 0;
}

void rm_hash_alph(hash_alph *alph, int32_t owner)
{
    if (alph == nullptr || alph->owner != owner)
        return;
    if (!drop_shared_use(alph->count, true))
        return;
    free_part(&alph->base);
    free_part(&alph->ext);
    qv_free(alph);
}

static hash_alph *hash_alph_of(alph_o *a)
{
    return static_cast<hash_alph *>(a->object);
}

uint32_t nbStrings_hash_alph(alph_o *a)
{
    return hash_alph_of(a)->base.nb_strings + hash_alph_of(a)->ext.nb_strings;
}

uint32_t inAddString_hash_alph(alph_o *a, const char *text)
{
    if (text == nullptr)
        return QV_NONE;
    uint32_t number = get_info_hash_alph(text, hash_alph_of(a));
    if (number != QV_NONE)
        return number;
    number = nbStrings_hash_alph(a);
    return add_elt_hash_alph(hash_alph_of(a), text, number) ? number : QV_NONE;
}

uint32_t inString_hash_alph(alph_o *a, const char *text, void *)
{
    return get_info_hash_alph(text, hash_alph_of(a));
}

int getDString_hash_alph(alph_o *a, d_string *destination, uint32_t letter)
{
    return get_dstr_hash_alph(destination, letter, hash_alph_of(a));
}

void rmO_hash_alph(alph_o *a, int32_t owner)
{
    release_alph_o(a, owner, [](alph_o *shell) { rm_hash_alph(hash_alph_of(shell), 0); });
}

void freeFSO_hash_alph(alph_o *a)
{
    rm_hash_alph(hash_alph_of(a), 0);
    free_alph_o(a);
}

static const alph_o_slots hash_alph_slots = {
    .nbStrings = nbStrings_hash_alph,
    .inAddString = inAddString_hash_alph,
    .inString = inString_hash_alph,            // base, then extension
    .getDString = getDString_hash_alph,
    .rmO = rmO_hash_alph,
    .freeFSO = freeFSO_hash_alph,              // no writeO: a copy lives and dies with its user
};

alph_o *hash_alph_to_alph_o(hash_alph *alph)
{
    return wrap_alph_o(alph, ALPH_HASH_ALPH, hash_alph_slots);
}

// Adds every letter of source to the base part under its number; 1, or 0 after an error.
static int copy_letters(hash_alph *alph, alph_o *source, uint32_t nb_letters)
{
    d_string *text = init_d_string(100);
    if (text == nullptr)
        return 0;
    int ok = 1;
    for (uint32_t letter = 0; ok && letter < nb_letters; letter++) {
        if (source->slots.getDString(source, text, letter) != 1) {
            QV_RAISE(QV_ERR_ERROR, "Alphabet kind %u gives no text for letter %u.", source->type, letter);
            ok = 0;
        } else {
            ok = add_elt_hash_alph(alph, get_buff_d_string(text), letter);
        }
    }
    free_d_string(text);
    return ok;
}

alph_o *create_extandable_alph_o(alph_o *source)
{
    if (QV_FAILED(source != nullptr))
        return nullptr;
    const uint32_t nb_letters = nbStrings_alph_o(source);
    if (nb_letters == QV_NONE || source->slots.getDString == nullptr) {
        // Integer and float kinds have no letter list to copy.
        QV_RAISE(QV_ERR_ERROR, "Alphabet kind %u has no letter list.", source->type);
        return nullptr;
    }
    hash_alph *alph = init_hash_alph();
    if (alph == nullptr)
        return nullptr;
    alph_o *copy = nullptr;
    if (copy_letters(alph, source, nb_letters)) {
        alph->extension = 1;
        copy = hash_alph_to_alph_o(alph);
    }
    if (copy == nullptr) {
        rm_hash_alph(alph, 0);
        return nullptr;
    }
    copy->source = source;
    return copy;
}
