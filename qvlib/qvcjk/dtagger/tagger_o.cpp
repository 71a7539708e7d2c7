// tagger_o: dispatch by the kind at the head of a member record. Each kind has one row of
// the member's operations; adapters cast the handle to the member's own record type, which
// they read off the member function itself, so the rows name only the members' functions.
#include "qvcjk/dtagger/tagger_o.h"

#include <cstddef>
#include <cstring>
#include <tuple>
#include <type_traits>

#include "qvcjk/dtagger/ar_tagger.h"
#include "qvcjk/dtagger/arabic_tagger.h"
#include "qvcjk/dtagger/def_tagger.h"
#include "qvcjk/dtagger/korean_tagger.h"
#include "qvcjk/dtagger/thai_tagger.h"
#include "qvcjk/dtagger_result.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

// The handle reads the head of every member record through its own fields.
template <class Member> constexpr bool head_matches()
{
    return offsetof(Member, kind) == offsetof(tagger_o, kind) && offsetof(Member, owner) == offsetof(tagger_o, owner) &&
           offsetof(Member, count) == offsetof(tagger_o, count) &&
           std::is_same_v<decltype(Member::kind), decltype(tagger_o::kind)> &&
           std::is_same_v<decltype(Member::owner), decltype(tagger_o::owner)> &&
           std::is_same_v<decltype(Member::count), decltype(tagger_o::count)>;
}
static_assert(head_matches<dtagger_head>() && head_matches<ar_tagger>() && head_matches<fa_tagger>() &&
              head_matches<kr_tagger>() && head_matches<arabic_tagger>() && head_matches<korean_tagger>() &&
              head_matches<def_tagger>() && head_matches<thai_tagger>());
static_assert(offsetof(tagger_engine_o, kind) == offsetof(dtagger_engine, kind));

// The parameter types of a member function, to cast the handle to the record it takes.
template <typename F> struct member_fn;
template <typename R, typename... A> struct member_fn<R (*)(A...)> {
    using result = R;
    template <size_t N> using arg = std::tuple_element_t<N, std::tuple<A...>>;
};
template <auto F, size_t N> using member_arg = typename member_fn<decltype(F)>::template arg<N>;

// A pointer to the member record the handle points at, of the type F takes.
template <auto F, size_t N> member_arg<F, N> as_member(const tagger_o *tagger)
{
    using record = std::remove_pointer_t<member_arg<F, N>>;
    return static_cast<record *>(const_cast<void *>(static_cast<const void *>(tagger)));
}

// Word and phrase counts come back as whatever integer the member gives; below 0 counts none.
template <typename N> uint32_t as_count(N n)
{
    if constexpr (std::is_signed_v<N>)
        return n > 0 ? static_cast<uint32_t>(n) : 0;
    else
        return static_cast<uint32_t>(n);
}

template <auto F> uint32_t tag_with(dtagger_result *result, const char *text, const tagger_o *tagger)
{
    return as_count(F(result, text, as_member<F, 2>(tagger)));
}
template <auto F> void rm_with(tagger_o *tagger, int32_t owner)
{
    F(as_member<F, 0>(tagger), owner);
}
template <auto F> void call_with(tagger_o *tagger)
{
    F(as_member<F, 0>(tagger));
}
template <auto F> int fwrite_with(const tagger_o *tagger, FILE *file)
{
    if constexpr (std::is_void_v<typename member_fn<decltype(F)>::result>) {
        F(as_member<F, 0>(tagger), file);
        return ferror(file) == 0;
    } else {
        return F(as_member<F, 0>(tagger), file) ? 1 : 0;
    }
}
template <auto F> tagger_o *fread_with(FILE *file)
{
    return reinterpret_cast<tagger_o *>(F(file));
}
template <auto F> mdic_o *mdic_o_with(const tagger_o *tagger)
{
    return F(as_member<F, 0>(tagger));
}
template <auto F> mdic *mdic_with(const tagger_o *tagger)
{
    return F(as_member<F, 0>(tagger));
}
// The Thai tagger keeps its dictionary where the default tagger does and has no accessor.
mdic *mdic_of_thai(const tagger_o *tagger)
{
    return as_member<get_mdic_o_thai_tagger, 0>(tagger)->mdic;
}
template <auto F> tagger_engine_o *engine_with()
{
    return reinterpret_cast<tagger_engine_o *>(F());
}
template <auto F> void free_engine_with(tagger_engine_o *engine)
{
    F(reinterpret_cast<member_arg<F, 0>>(engine));
}

// One row per kind: the member's operations, null where the union serves none.
struct tagger_o_member {
    uint32_t (*tag)(dtagger_result *, const char *, const tagger_o *);
    uint32_t (*extract_np)(dtagger_result *, const char *, const tagger_o *);   // null: 0 phrases
    void (*rm)(tagger_o *, int32_t);
    void (*free)(tagger_o *);
    void (*incrmnt)(tagger_o *);
    int (*fwrite)(const tagger_o *, FILE *);
    tagger_o *(*fread)(FILE *);
    mdic_o *(*get_mdic_o)(const tagger_o *);
    mdic *(*get_mdic)(const tagger_o *);
    tagger_engine_o *(*init_engine)();           // null: no engine through the union
    void (*free_engine)(tagger_engine_o *);
};

#define TAGGER_O_LIFE(member)                                                                   \
    .rm = rm_with<rm_##member##_tagger>, .free = call_with<free_##member##_tagger>,            \
    .incrmnt = call_with<set_incrmnt_count_##member##_tagger>,                                  \
    .fwrite = fwrite_with<fwrite_##member##_tagger>, .fread = fread_with<fread_##member##_tagger>, \
    .get_mdic_o = mdic_o_with<get_mdic_o_##member##_tagger>

#define TAGGER_O_ENGINE(member)                                                                 \
    .init_engine = engine_with<init_##member##_tagger_engine>,                                  \
    .free_engine = free_engine_with<free_##member##_tagger_engine>

// Indexed by kind; kind 0 is the default tagger, which also serves every kind outside 1..6.
const tagger_o_member members[] = {
    {.tag = tag_with<tag_string_def_tagger>, .extract_np = tag_with<extract_np_string_def_tagger>,
     TAGGER_O_LIFE(def), .get_mdic = mdic_with<get_mdic_def_tagger>, .init_engine = nullptr,
     .free_engine = nullptr},
    {.tag = tag_with<tag_string_arabic_tagger>, .extract_np = nullptr, TAGGER_O_LIFE(arabic),
     .get_mdic = mdic_with<get_mdic_arabic_tagger>, TAGGER_O_ENGINE(arabic)},
    {.tag = tag_with<tag_string_korean_tagger>, .extract_np = tag_with<extract_np_string_korean_tagger>,
     TAGGER_O_LIFE(korean), .get_mdic = mdic_with<get_mdic_korean_tagger>, TAGGER_O_ENGINE(korean)},
    {.tag = tag_with<tag_string_thai_tagger>, .extract_np = tag_with<extract_np_string_thai_tagger>,
     TAGGER_O_LIFE(thai), .get_mdic = mdic_of_thai, .init_engine = nullptr, .free_engine = nullptr},
    {.tag = tag_with<general_tag_string_kr_tagger>, .extract_np = tag_with<extract_np_string_kr_tagger>,
     TAGGER_O_LIFE(kr), .get_mdic = mdic_with<get_mdic_kr_tagger>, TAGGER_O_ENGINE(kr)},
    {.tag = tag_with<consolidate_tag_string_ar_tagger>, .extract_np = tag_with<extract_np_string_ar_tagger>,
     TAGGER_O_LIFE(ar), .get_mdic = mdic_with<get_mdic_ar_tagger>, TAGGER_O_ENGINE(ar)},
    {.tag = tag_with<tag_string_fa_tagger>, .extract_np = tag_with<extract_np_string_fa_tagger>,
     TAGGER_O_LIFE(fa), .get_mdic = mdic_with<get_mdic_fa_tagger>, .init_engine = nullptr,
     .free_engine = nullptr},
};

#undef TAGGER_O_LIFE
#undef TAGGER_O_ENGINE

bool is_member_kind(int32_t kind)
{
    return kind >= DTAGGER_ARABIC && kind <= DTAGGER_FA;
}

const tagger_o_member &member_of_kind(int32_t kind)
{
    return members[is_member_kind(kind) ? kind : DTAGGER_DEF];
}

const tagger_o_member &member_of(const tagger_o *tagger)
{
    return member_of_kind(tagger->kind);
}

// Which result kinds a getter serves.
bool serves(const tagger_result_o *result, int32_t lowest, int32_t highest)
{
    return result != nullptr && result->kind >= lowest && result->kind <= highest;
}
bool serves_words(const tagger_result_o *result)
{
    return serves(result, DTAGGER_ARABIC, DTAGGER_FA);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Kinds.

int32_t type_string_to_type_tagger_o(const char *word)
{
    static const struct {
        const char *word;
        int32_t kind;
    } words[] = {{"korean", DTAGGER_KOREAN}, {"arabic", DTAGGER_ARABIC}, {"thai", DTAGGER_THAI},
                 {"kr", DTAGGER_KR},         {"ar", DTAGGER_AR},         {"fa", DTAGGER_FA}};
    if (word == nullptr)
        return DTAGGER_DEF;
    for (const auto &row : words)
        if (std::strcmp(word, row.word) == 0)
            return row.kind;
    return DTAGGER_DEF;
}

int32_t get_type_tagger_o(const tagger_o *tagger)
{
    return tagger == nullptr ? DTAGGER_DEF : tagger->kind;
}

// ---------------------------------------------------------------------------------------
// Tagging.

uint32_t tag_string_tagger_o(tagger_result_o *result, const char *text, const tagger_o *tagger)
{
    if (result == nullptr || text == nullptr || tagger == nullptr)
        return 0;
    clear_tagger_result_o(result);
    return member_of(tagger).tag(result, text, tagger);
}

uint32_t extract_np_string_tagger_o(tagger_result_o *result, const char *text, const tagger_o *tagger)
{
    if (result == nullptr || text == nullptr || tagger == nullptr)
        return 0;
    clear_tagger_result_o(result);
    const tagger_o_member &member = member_of(tagger);
    return member.extract_np == nullptr ? 0 : member.extract_np(result, text, tagger);
}

// ---------------------------------------------------------------------------------------
// Life cycle and access.

void rm_tagger_o(tagger_o *tagger, int32_t owner)
{
    if (tagger != nullptr)
        member_of(tagger).rm(tagger, owner);
}

void free_tagger_o(tagger_o *tagger)
{
    if (tagger != nullptr)
        member_of(tagger).free(tagger);
}

void set_incrmnt_count_tagger_o(tagger_o *tagger)
{
    if (tagger != nullptr)
        member_of(tagger).incrmnt(tagger);
}

mdic_o *get_mdic_o_tagger_o(const tagger_o *tagger)
{
    return tagger == nullptr ? nullptr : member_of(tagger).get_mdic_o(tagger);
}

mdic *get_mdic_tagger_o(const tagger_o *tagger)
{
    return tagger == nullptr ? nullptr : member_of(tagger).get_mdic(tagger);
}

tagger_engine_o *init_tagger_engine_o(int32_t kind)
{
    if (!is_member_kind(kind))
        return nullptr;
    const tagger_o_member &member = member_of_kind(kind);
    return member.init_engine == nullptr ? nullptr : member.init_engine();
}

void free_tagger_engine_o(tagger_engine_o *engine)
{
    if (engine == nullptr || !is_member_kind(engine->kind))
        return;
    const tagger_o_member &member = member_of_kind(engine->kind);
    if (member.free_engine != nullptr)
        member.free_engine(engine);
}

// ---------------------------------------------------------------------------------------
// Results: every member fills the one record, so the kind only says which getters serve it.

tagger_result_o *init_tagger_result_o(int32_t kind)
{
    return is_member_kind(kind) ? init_dtagger_result(kind) : nullptr;
}

// The default tagger has no result kind of its own through the union; it tags into a record
// of kind 0, which its own tagging fills like any member's, rather than leave a tokenizer or
// a holder over a default-kind tagger with no result at all.
tagger_result_o *init_tagger_result_o_for_tagger(const tagger_o *tagger)
{
    if (tagger == nullptr)
        return nullptr;
    return init_dtagger_result(is_member_kind(tagger->kind) ? tagger->kind : DTAGGER_DEF);
}

void free_tagger_result_o(tagger_result_o *result)
{
    if (serves(result, DTAGGER_DEF, DTAGGER_FA))
        free_dtagger_result(result);
}

void clear_tagger_result_o(tagger_result_o *result)
{
    if (serves(result, DTAGGER_DEF, DTAGGER_FA))
        clear_dtagger_result(result);
}

uint32_t get_nb_results_tagger_result_o(const tagger_result_o *result)
{
    return serves_words(result) ? get_nb_results_dtagger_result(result) : 0;
}

void to_string_tagger_result_o(d_string *out, const tagger_result_o *result)
{
    if (out != nullptr && serves_words(result))
        to_string_dtagger_result(out, result);
}

int32_t get_char_start_pos_tagger_result_o(const tagger_result_o *result, uint32_t i)
{
    return serves_words(result) ? get_char_start_pos_dtagger_result(result, i) : static_cast<int32_t>(QV_NONE);
}

int32_t get_char_end_pos_tagger_result_o(const tagger_result_o *result, uint32_t i)
{
    return serves_words(result) ? get_char_end_pos_dtagger_result(result, i) : static_cast<int32_t>(QV_NONE);
}

const char *get_tag_name_tagger_result_o(const tagger_result_o *result, uint32_t i)
{
    return serves_words(result) ? get_tag_name_dtagger_result(result, i) : nullptr;
}

const char *get_root_tagger_result_o(const tagger_result_o *result, uint32_t i)
{
    return serves_words(result) ? get_root_dtagger_result(result, i) : nullptr;
}

const char *get_word_tagger_result_o(const tagger_result_o *result, uint32_t i)
{
    return serves_words(result) ? get_word_dtagger_result(result, i) : nullptr;
}

uint32_t get_word_pos_start_tagger_result_o(const tagger_result_o *result, uint32_t i)
{
    return serves(result, DTAGGER_KOREAN, DTAGGER_FA) ? get_word_pos_start_dtagger_result(result, i) : 0;
}

uint32_t get_word_pos_end_tagger_result_o(const tagger_result_o *result, uint32_t i)
{
    return serves(result, DTAGGER_KOREAN, DTAGGER_FA) ? get_word_pos_end_dtagger_result(result, i) : 0;
}

const char *get_np_tagger_result_o(const tagger_result_o *result, uint32_t i)
{
    return serves(result, DTAGGER_THAI, DTAGGER_FA) ? get_np_dtagger_result(result, i) : nullptr;
}

const char *get_root_np_tagger_result_o(const tagger_result_o *result, uint32_t i)
{
    return serves(result, DTAGGER_THAI, DTAGGER_FA) ? get_root_np_dtagger_result(result, i) : nullptr;
}

// The members' part of speech is their tag name.
const char *get_part_of_speech_tagger_result_o(const tagger_result_o *result, uint32_t i)
{
    return serves(result, DTAGGER_THAI, DTAGGER_FA) ? get_tag_name_dtagger_result(result, i) : nullptr;
}

void set_tag_mode_tagger_result_o(tagger_result_o *result, int32_t mode)
{
    if (serves(result, DTAGGER_KR, DTAGGER_KR))
        result->tag_mode = mode;
}

// ---------------------------------------------------------------------------------------
// Files.

// Layout (little-endian, no file header):
//   int32   kind      DTAGGER_ kind; outside 1..6 the default tagger's body follows
//   ...     body      the member's own body, as its writer lays it out
int fwrite_tagger_o(const tagger_o *tagger, FILE *file)
{
    if (tagger == nullptr || file == nullptr)
        return 0;
    return qv_write_int32_t(file, tagger->kind) && member_of(tagger).fwrite(tagger, file);
}

tagger_o *fread_tagger_o(FILE *file)
{
    if (file == nullptr || !qv_check_remaining_bytes(file, 4, "tagger_o"))
        return nullptr;
    int32_t kind = 0;
    if (!qv_try_read_int32_t(file, &kind)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated %s: %llu bytes announced, %lld bytes left", "tagger_o", 4ULL, 0LL);
        return nullptr;
    }
    const tagger_o_member &member = member_of_kind(kind);
    tagger_o *tagger = member.fread(file);
    if (tagger == nullptr)
        return nullptr;   // the member reported why
    member.incrmnt(tagger);
    // A kind outside 1..6 is served as the default tagger and kept, so that a rewrite
    // stores the number read.
    tagger->kind = kind;
    return tagger;
}

tagger_o *load_tagger_o(const char *path)
{
    FILE *file = path == nullptr ? nullptr : fopen(path, "rb");
    if (file == nullptr)
        return nullptr;
    tagger_o *tagger = fread_tagger_o(file);
    p_fclose(file);
    return tagger;
}

int save_tagger_o(const tagger_o *tagger, const char *path)
{
    FILE *file = path == nullptr ? nullptr : fopen(path, "wb");
    if (file == nullptr)
        return EOF;   // not 0: that is what a good close reports
    const int written = fwrite_tagger_o(tagger, file);
    const int closed = p_fclose(file);
    return written ? closed : EOF;
}

// ---------------------------------------------------------------------------------------
// Memory image: none (see the header).

uint64_t mem_tagger_o(const tagger_o *)
{
    return 0;
}

uint64_t serialize_tagger_o(void *, const tagger_o *)
{
    return 0;
}

tagger_o *offset_pointers_tagger_o(const void *, const image_extent *)
{
    return nullptr;
}

tagger_o *offset_pointers_tagger_o_with_plmr(const void *, const image_extent *, plmr *)
{
    return nullptr;
}
