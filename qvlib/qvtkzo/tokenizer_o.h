// tokenizer_o: the one interface through which text is cut into tokens. A record of
// operation slots around the object of one tokenizer kind; each kind's constructor fills
// the slots it offers in one assignment and leaves the others null. Files and images store
// only the kind tag: readers and relocation rebuild the record through the row that tag
// registered (register_tokenizer_o_kind; every library's kinds are added by one start-up
// call such as register_qvtkzo_kinds).
//
// A loaded tokenizer is read-only and may serve many threads, each with its own token
// records from getToken. Use counts and owners are plain integers: taking and releasing
// references and acquireThread happen on one thread or under the caller's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include "qvstd/kind_registry.h"

struct case_mapping;
struct case_semantic;
struct image_extent;
struct plmr;
struct token;
struct tokenizer_o;

// Kind tags, stored in files and images.
constexpr uint32_t TKZO_COMPOSED = 32983;
constexpr uint32_t TKZO_HTML_WORD = 41691;
constexpr uint32_t TKZO_QUESTION_ROUTING = 223498;
constexpr uint32_t TKZO_SPELLER = 234338;
constexpr uint32_t TKZO_GRAMMAR = 243359;
constexpr uint32_t TKZO_SPELLER_TEXT = 2343389;
constexpr uint32_t TKZO_PHRASE_MATCHER = 3402938;
constexpr uint32_t TKZO_CHARSET = 3837483;
constexpr uint32_t TKZO_LANGUAGE = 8265028;
constexpr uint32_t TKZO_AUTOMATON = 23987483;
constexpr uint32_t TKZO_UNICODE_WORD_OLD = 30922345;
constexpr uint32_t TKZO_TEXT_ANALYSIS = 39287383;
constexpr uint32_t TKZO_UNICODE_WORD = 58886189;
constexpr uint32_t TKZO_VIETNAMESE = 512343287;
constexpr uint32_t TKZO_CHINESE = 544590807;
constexpr uint32_t TKZO_TAGGER = 549043523;
constexpr uint32_t TKZO_BYTE = 564642352;
constexpr uint32_t TKZO_UTKIZE = 983542574;

// Operation slots, in record order. Null: the kind does not offer the operation, and it
// must not be called for that kind.
struct tokenizer_o_slots {
    // The first token of the NUL-terminated text into t (the kind's running state in t
    // reset); t, or null when the text holds none.
    token *(*first_token)(tokenizer_o *tk, token *t, const char *text) = nullptr;
    // The token after the one t holds, over the same text; t, or null at the end.
    token *(*next_token)(tokenizer_o *tk, token *t, const char *text) = nullptr;
    int (*write)(tokenizer_o *tk, FILE *file) = nullptr;   // the kind tag, then the body; 1, or 0 on a write error
    void *(*read)(tokenizer_o *tk, FILE *file) = nullptr;  // the body after the tag: sets object and kind; the object or null
    int (*assertO)(tokenizer_o *tk) = nullptr;             // checks the kind's object; 1
    void (*rm)(tokenizer_o *tk, int32_t owner) = nullptr;
    token *(*getToken)(tokenizer_o *tk) = nullptr;         // a new token record fit for the kind
    void (*rmToken)(tokenizer_o *tk, token *t, int32_t owner) = nullptr;
    case_semantic *(*caseSemantic)(tokenizer_o *tk) = nullptr;
    void (*setCaseSemantic)(tokenizer_o *tk, case_semantic *table) = nullptr;
    case_mapping *(*casemapping)(tokenizer_o *tk) = nullptr;
    token *(*set_case_type)(tokenizer_o *tk, token *t) = nullptr;
    void (*reserved)() = nullptr;                          // no kind fills it; keeps the image layout
    void (*acquireThread)(tokenizer_o *tk, int32_t thread, int force) = nullptr;
    void (*cpToken)(tokenizer_o *tk, token *dst, const token *src) = nullptr;
    uint64_t (*mem)(tokenizer_o *tk) = nullptr;                     // image bytes
    uint64_t (*serialize)(tokenizer_o *tk, void *dest) = nullptr;   // the image at dest; its bytes, 0 on failure
    uint64_t (*serialize_to_file)(tokenizer_o *tk, FILE *file) = nullptr;   // its bytes, 0 on failure
    void (*rm_client_shmem)(tokenizer_o *tk) = nullptr;   // frees headers rebuilt over an image
};

struct tokenizer_o {
    int32_t count;            // use count
    int32_t owner;            // owner tag (thread id); -1 on a record rebuilt over an image
    void *object;             // the kind's own object
    uint32_t kind;            // TKZO_ tag, 0 in an empty record
    tokenizer_o_slots slots;  // filled by one kind constructor
};

// The image opens with the record as one block of this size: count, owner, the place of the
// kind's image, the kind tag, then the slot area (written as zeros, ignored when read).
constexpr uint64_t TKZO_IMAGE_RECORD = 176;
static_assert(sizeof(tokenizer_o) == TKZO_IMAGE_RECORD);
static_assert(offsetof(tokenizer_o, object) == 8 && offsetof(tokenizer_o, kind) == 16);

// Empty records (count 0, owner 0, kind 0, no slots): from the region when one is given,
// else from the allocator. Null when memory ran out. A record from a region goes with the
// region: only relocation makes one there, and rm_client_shmem, not rm, lets it go.
tokenizer_o *init_tokenizer_o();
tokenizer_o *init_tokenizer_o_with_plmr(plmr *pool);
// An empty record of one kind, from the region when one is given: its tag and slots.
tokenizer_o *init_tokenizer_o_of_kind(uint32_t kind, const tokenizer_o_slots &slots, plmr *pool = nullptr);
// The release rule of records with fields count and owner: only the owner releases; while
// others hold the record it loses one use. True at the last use: the caller then frees what
// the record holds and the record itself. A null record: false. (Unlike fso.h's
// release_use_record, another owner never frees the record at its last use.)
template <typename Record> bool release_owned_use_record(Record *r, int32_t owner)
{
    if (r == nullptr || owner != r->owner)
        return false;
    if (r->count > 1) {
        r->count--;
        return false;
    }
    return true;
}
// The rule for the rm slot of most kinds: at true the slot frees its kind record and the record.
inline bool release_use_tokenizer_o(tokenizer_o *tk, int32_t owner)
{
    return release_owned_use_record(tk, owner);
}
// What every kind's _to_tokenizer_o does: a new record from init over the kind's record,
// taking one use of it when its owner is 0. Null when memory ran out.
template <typename Record>
tokenizer_o *wrap_tokenizer_o(tokenizer_o *(*init)(), Record *record)
{
    tokenizer_o *tk = init();
    if (tk == nullptr)
        return nullptr;
    tk->object = record;
    if (record->owner == 0)
        record->count++;
    return tk;
}

// Generic operations: each calls the slot of the same name.
token *first_token_tokenizer_o(tokenizer_o *tk, token *t, const char *text);
token *next_token_tokenizer_o(tokenizer_o *tk, token *t, const char *text);
// The write slot; 0 after "Tokenizer kind %u cannot be written." (nothing written) for a
// kind without one.
int write_tokenizer_o(tokenizer_o *tk, FILE *file);
// The int32 kind tag, then the write slot (which writes the tag once more); 1 or 0, as
// write_tokenizer_o.
int universal_write_tokenizer_o(tokenizer_o *tk, FILE *file);
void rm_tokenizer_o(tokenizer_o *tk, int32_t owner);   // nothing for null
token *getToken_tokenizer_o(tokenizer_o *tk);
void rmToken_tokenizer_o(tokenizer_o *tk, token *t, int32_t owner);
void cpToken_tokenizer_o(tokenizer_o *tk, token *dst, const token *src);
uint64_t mem_tokenizer_o(tokenizer_o *tk);
uint64_t serialize_tokenizer_o(void *dest, tokenizer_o *tk);   // destination first
// 0 after "Direct-to-file serialization is not available for this type of tokenizer."
// (nothing written) for a kind without the slot.
uint64_t serialize_to_file_tokenizer_o(FILE *file, tokenizer_o *tk);
void add_count_tokenizer_o(tokenizer_o *tk);
void set_object_tokenizer_o(tokenizer_o *tk, void *object);

// A token record of the tokenizer (getToken) for one scope, given back (rmToken with the
// token's own owner) on every way out; get() is null when memory ran out.
class held_token {
public:
    explicit held_token(tokenizer_o *tk);
    ~held_token();
    held_token(const held_token &) = delete;
    held_token &operator=(const held_token &) = delete;
    token *get() const { return t_; }

private:
    tokenizer_o *tk_;
    token *t_;
};

// Reading: the int32 kind tag, the empty record its row builds, then the read slot. Null
// after "[%s,%d,%s] error 0.\nUnknown tokenizer type.\n" (a tag the reader does not take;
// the stream stays after the tag) or the kind's own error. read_tokenizer_o takes the
// registered kinds of this subsystem that have files (grammar, character set, language,
// automaton, byte, character class); the universal reader also the phrase-matcher,
// Unicode word, Vietnamese, Chinese and tagger-based kinds. Neither reads the composed,
// HTML, question-routing, speller, speller-text, old Unicode word or text-analysis kinds,
// unless the kind's row asks the universal reader to take it (universal_reader); a tag of
// no known kind is read by both once registered.
tokenizer_o *read_tokenizer_o(FILE *file);
tokenizer_o *universal_read_tokenizer_o(FILE *file);

// Relocation of an image in the extent: a new record (from pool when given) with owner -1
// whose kind image is used in place. Null after "Unrecognized tokenizer type -- cannot
// offset pointers" (a kind without a relocator), the corruption error or no memory.
tokenizer_o *offset_pointers_tokenizer_o_with_plmr(const void *image, const image_extent *extent, plmr *pool);
tokenizer_o *offset_pointers_tokenizer_o(const void *image, const image_extent *extent);

// Helpers of the kinds' image slots. The record block at dest (the kind's image at
// kind_place, an address or a file position); TKZO_IMAGE_RECORD bytes.
void put_tokenizer_o_image_record(void *dest, const tokenizer_o *tk, uint64_t kind_place);
// The stored place of the kind's image in a record block checked to lie in the extent, or
// null after the corruption error (or for a block that does not lie there); the kind tag
// through kind when given.
const void *tokenizer_o_image_kind_place(const void *image, const image_extent *extent, uint32_t *kind);

// Kinds: one row per kind tag, every library's together, added at start-up before threads:
// the constructor of its empty record (whose read slot reads the body) and the relocator of
// its image, either null when the kind has none.
using tokenizer_o_constructor = tokenizer_o *(*)();
using tokenizer_o_relocator = tokenizer_o *(*)(const void *image, const image_extent *extent, plmr *pool);
// What the shell needs of a kind: for its tests, a small tokenizer of the kind (a kind built
// from configuration files writes them under scratch_dir, an existing folder; null on
// failure); and whether the universal reader takes the kind's files although its own list
// refuses the tag (a kind that gained a file form later joins by its row, not by an edit of
// the reader).
struct tokenizer_o_kind_facts {
    tokenizer_o *(*build)(const char *scratch_dir) = nullptr;
    bool universal_reader = false;
};
using tokenizer_o_kind = kind_row<tokenizer_o_constructor, tokenizer_o_relocator, tokenizer_o_kind_facts>;
int register_tokenizer_o_kind(const tokenizer_o_kind &kind);   // 1, or 0 after the registry's error
const tokenizer_o_kind *find_tokenizer_o_kind(uint32_t tag);   // the row, or null; raises nothing
std::span<const tokenizer_o_kind> tokenizer_o_kinds();         // every row, in order of registration
