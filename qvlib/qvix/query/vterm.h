// vterm: the query-term iterator. A query is evaluated by a tree of iterators, each of one
// kind (a word, a phrase of consecutive words, or an operator over children); this module
// holds the shell record, the match position and its flags, the pool a query takes its
// iterators from, and the dispatch of every operation to the kind's own routine through
// one constant slot record per kind.
//
// Documents: a doc is a posting unit (one field part of a collection document); a vdoc is
// the collection document that groups consecutive docs. Matches are ordered by doc, then
// context ordinal (when asked), then position (when asked); the cid and pos bounds of a
// start only hold inside the starting doc. QV_NONE stands for no document, no position,
// not started and exhausted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <tuple>
#include <type_traits>
#include <utility>

struct dp_tab;
struct rux;
struct rux_alph;
struct rux_constraints;
struct rux_engine;
struct rux_router;
struct rux_search_query;
struct vterm_word;
struct vterm_phrase;
struct vterm_bool;

// Kinds.
constexpr int32_t VTERM_WORD = 0;
constexpr int32_t VTERM_PHRASE = 1;
constexpr int32_t VTERM_BOOL = 2;
constexpr int32_t VTERM_NB_KINDS = 3;

constexpr uint32_t VTERM_SET_CAPACITY = 100;   // first room of a pool
// Positions a word's cursor decodes ahead in one run when eight or more are still due: a
// long posting's occurrences then go through the SIMD run decoder instead of one at a time.
constexpr uint32_t VTERM_POSITION_BATCH = 64;

// Where a match lies. Fields not asked for are 0 in a result.
struct match_pos {
    uint32_t vdoc;
    uint32_t doc;
    uint32_t pid;   // paragraph: carried along, never set by the iterators
    uint32_t cid;   // context (sentence) ordinal inside the doc
    uint32_t pos;   // word position inside the doc; a phrase's first word
};

// Non-zero: the same field of the start is a bound (lower for min, upper for max operations).
struct match_flags {
    unsigned char vdoc;
    unsigned char doc;
    unsigned char pid;   // acted upon by no kind; NOT refuses it with cid and pos
    unsigned char cid;
    unsigned char pos;
};

struct vterm {
    int32_t id;           // number in its pool
    int32_t type;         // TYPE group when the query weighs it as an OR term, else 0
    int32_t kind;         // VTERM_WORD, VTERM_PHRASE or VTERM_BOOL
    vterm_word *word;     // all three parts always exist; kind picks the one in use
    vterm_phrase *phrase;
    vterm_bool *op;
};

// The pool of one query: it owns every iterator it handed out, children included.
struct vterm_set {
    uint32_t nb_vterms;
    dp_tab *vterms;       // vterm *
};

// Two counters per query term, kept for the query statistics; nothing here writes them.
struct vterm_stat {
    uint64_t counts[2];
};

// One row per kind, slots in the order of the operations below. Each row lives in its
// kind's file (vterm_word_slots, vterm_phrase_slots, vterm_bool_slots); the shell's empty
// answers are given for a kind outside the table, never for an empty slot: rows are full.
struct vterm_kind_slots {
    int (*init)(vterm *v);                               // creates v's part of this kind; 1, or 0 when no memory
    void (*rm)(vterm *v, int32_t owner);                 // releases that part (constraints with owner)
    void (*clear)(vterm *v);                             // that part as init made it, its tables kept
    int (*parse)(vterm *v, const char *text, rux_search_query *query, rux_router *router, rux_engine *engine);
    int (*set_constraints)(vterm *v, const rux_constraints *constraints);
    rux_constraints *(*get_constraints)(const vterm *v);
    int (*set_field_constraint)(vterm *v, uint32_t field);
    int (*add_field_constraint)(vterm *v, uint32_t field);
    void (*initiate)(vterm *v, rux *index, rux_engine *engine);
    void (*initiate_reverse)(vterm *v, rux *index, rux_engine *engine);
    uint32_t (*next_doc_min)(uint32_t *vdoc, vterm *v, rux *index, uint32_t doc, int32_t unconstrained,
                             rux_engine *engine);
    uint32_t (*next_doc_max)(uint32_t *vdoc, vterm *v, rux *index, uint32_t doc, int32_t unconstrained,
                             rux_engine *engine);
    uint32_t (*next_doc_min_date)(uint32_t *vdoc, vterm *v, rux *index, uint32_t date, int32_t unconstrained,
                                  rux_engine *engine);
    uint32_t (*next_doc_max_date)(uint32_t *vdoc, vterm *v, rux *index, uint32_t date, int32_t unconstrained,
                                  rux_engine *engine);
    uint32_t (*next_min_match)(match_pos *match, vterm *v, rux *index, const match_pos *start,
                               const match_flags *flags, int32_t unconstrained, rux_engine *engine);
    uint32_t (*next_max_match)(match_pos *match, vterm *v, rux *index, const match_pos *start,
                               const match_flags *flags, int32_t unconstrained, rux_engine *engine);
    uint32_t (*next_hoc)(vterm *v, rux *index);
    void (*get_weight)(float *weight, vterm *v, uint32_t doc, uint32_t df, const rux_search_query *query,
                       const rux *index);
    uint32_t (*get_match_count)(vterm *v, uint32_t doc, const rux_search_query *query);
    uint32_t (*get_ft)(vterm *v, const rux *index);
    uint64_t (*get_current_tocpos)(const vterm *v);
    uint32_t (*first_doc)(uint32_t *ignored, uint64_t *offset, vterm *v, const rux *index);
    uint32_t (*last_doc)(uint32_t *vdoc, uint64_t *offset, vterm *v, const rux *index);
    uint32_t (*add_to_ccd)(vterm *v, rux_search_query *query);   // paths added
    void (*display)(const vterm *v, const rux_alph *alph, FILE *file, uint32_t depth);
};

// A slot made from a kind's own function over its part of the iterator (Part, such as
// &vterm::word): the slot's arguments in order, the iterator replaced by its part, trailing
// ones the function does not take dropped. A template, so the compiler makes the same direct
// slot function a hand-written forwarder was.
//   .initiate = vterm_on_part<&vterm::word, initiate_vterm_word>
namespace vterm_adapter_detail {
template <typename Fn> struct function_arity;
template <typename R, typename... A> struct function_arity<R (*)(A...)> {
    static constexpr size_t value = sizeof...(A);
};
template <typename R, typename... A> using slot = R (*)(A...);
template <auto Part, typename Arg> auto part_or_argument(Arg arg)
{
    if constexpr (std::is_same_v<Arg, vterm *> || std::is_same_v<Arg, const vterm *>)
        return arg->*Part;
    else
        return arg;
}
}  // namespace vterm_adapter_detail
template <auto Part, auto Fn> struct vterm_on_part_slot {
    template <typename R, typename... Args> constexpr operator vterm_adapter_detail::slot<R, Args...>() const
    {
        return [](Args... args) -> R {
            const auto mapped = std::make_tuple(vterm_adapter_detail::part_or_argument<Part>(args)...);
            return [&]<size_t... I>(std::index_sequence<I...>) -> R {
                return static_cast<R>(Fn(std::get<I>(mapped)...));
            }(std::make_index_sequence<vterm_adapter_detail::function_arity<decltype(Fn)>::value>{});
        };
    }
};
template <auto Part, auto Fn> inline constexpr vterm_on_part_slot<Part, Fn> vterm_on_part{};

// Life and parsing.
// A new iterator of kind word with its three parts; null when memory ran out.
vterm *init_vterm(int32_t id);
void rm_vterm(vterm *v, int32_t owner);   // null passes
// Sets the kind, then parses text as that kind against the router's word table and
// tokenizer. Non-zero on success. A word missing from the table gives term QV_NONE, which
// parses and never matches.
int parse_vterm(vterm *v, const char *text, int32_t kind, rux_search_query *query, rux_router *router,
                rux_engine *engine);
// Copies the query constraints into the part in use (1, or 0 when memory ran out).
int set_constraints_vterm(vterm *v, const rux_constraints *constraints);
rux_constraints *get_constraints_vterm(const vterm *v);   // the part's copy; null for no kind
// Words and phrases replace (set) or extend (add) the fields they accept; operators leave it
// to their children. 1, or 0 when memory ran out.
int set_field_constraint_vterm(vterm *v, uint32_t field);
int add_field_constraint_vterm(vterm *v, uint32_t field);
// Once per query and index before any movement: before the first posting (forward) or
// after the last (backward). Movement afterwards goes only that way.
void initiate_vterm(vterm *v, rux *index, rux_engine *engine);
void initiate_reverse_vterm(vterm *v, rux *index, rux_engine *engine);

// Movement by document: the doc found (its vdoc in *vdoc), or QV_NONE. unconstrained
// non-zero accepts every doc without asking the constraints.
// The first matching doc not before doc, asked as a match with the vdoc and doc bytes set.
uint32_t next_doc_min_vterm(uint32_t *vdoc, vterm *v, rux *index, uint32_t doc, int32_t unconstrained,
                            rux_engine *engine);
// The same question through the kind's document-level routine.
uint32_t next_doc_min_vterm_old(uint32_t *vdoc, vterm *v, rux *index, uint32_t doc, int32_t unconstrained,
                                rux_engine *engine);
// The last matching doc not after doc.
uint32_t next_doc_max_vterm(uint32_t *vdoc, vterm *v, rux *index, uint32_t doc, int32_t unconstrained,
                            rux_engine *engine);
// From the first vdoc (in number order) with a non-zero date not before date.
uint32_t next_doc_min_date_vterm(uint32_t *vdoc, vterm *v, rux *index, uint32_t date, int32_t unconstrained,
                                 rux_engine *engine);
// From the last vdoc (scanning down) with a non-zero date not after date.
uint32_t next_doc_max_date_vterm(uint32_t *vdoc, vterm *v, rux *index, uint32_t date, int32_t unconstrained,
                                 rux_engine *engine);

// Movement by match: the doc of the first match not before start under flags (the last
// not after it for max), or QV_NONE; match gets vdoc, doc and, as flags ask, cid and pos.
uint32_t next_min_match_vterm(match_pos *match, vterm *v, rux *index, const match_pos *start,
                              const match_flags *flags, int32_t unconstrained, rux_engine *engine);
uint32_t next_max_match_vterm(match_pos *match, vterm *v, rux *index, const match_pos *start,
                              const match_flags *flags, int32_t unconstrained, rux_engine *engine);
// The first vdoc whose date is not before date (dates not tested for 0), then a min match
// from it; the doc, its vdoc in *vdoc.
uint32_t next_min_date_match_vterm(uint32_t *vdoc, vterm *v, rux *index, uint32_t date, int32_t unconstrained,
                                   rux_engine *engine);
// The last vdoc above 0 with a non-zero date not after date (else vdoc 0), then a max match
// bounded by that vdoc alone.
uint32_t next_max_date_match_vterm(uint32_t *vdoc, vterm *v, rux *index, uint32_t date, int32_t unconstrained,
                                   rux_engine *engine);
// The next phrase start in the current doc; a word answers 0, an operator QV_NONE.
uint32_t next_hoc_vterm(vterm *v, rux *index);

// Scores and counts.
// 1.0 while the query's authorisation pass runs, else the kind's weight for doc. df > 0 is a
// document frequency given for global weighting.
void get_weight_vterm(float *weight, vterm *v, uint32_t doc, uint32_t df, const rux_search_query *query,
                      const rux *index);
uint32_t get_match_count_vterm(vterm *v, uint32_t doc, const rux_search_query *query);
uint32_t get_ft_vterm(vterm *v, const rux *index);
uint64_t get_current_tocpos_vterm(const vterm *v);
// Stores where the term's postings begin in *offset (when given); QV_NONE for a word, 0 for
// a phrase.
uint32_t first_doc_vterm(uint32_t *ignored, uint64_t *offset, vterm *v, const rux *index);
// The term's last doc, its vdoc and the offset where its postings end (outputs optional).
uint32_t last_doc_vterm(uint32_t *vdoc, uint64_t *offset, vterm *v, const rux *index);
// Appends the term's concordance paths to the query's; the number of paths added.
uint32_t add_to_ccd_vterm(vterm *v, rux_search_query *query);
// Debugging print, depth × "   " before each line; a null record prints its header only.
void display_vterm(const vterm *v, const rux_alph *alph, FILE *file, uint32_t depth);

// Pool.
vterm_set *init_vterm_set();                         // null when no memory
void rm_vterm_set(vterm_set *set, int32_t owner);    // every iterator, then the pool; null passes
// Every iterator released, count 0; the pool keeps them, each as init_vterm made it, for the
// next query's get_new_ (a query takes dozens, each part with tables of its own).
void clear_vterm_set(vterm_set *set);
// A new iterator numbered by the current count, appended; null when memory ran out.
vterm *get_new_vterm_vterm_set(vterm_set *set, rux_router *router);
vterm *get_vterm_vterm_set(const vterm_set *set, uint32_t n);   // null past the count

vterm_stat *init_vterm_stat();                       // zeroed; null when no memory
void clear_vterm_stat(vterm_stat *stat);
void rm_vterm_stat(vterm_stat *stat, int32_t owner); // null passes

// Shared by the kinds.
// The lower doc bound a min operation starts from: first_doc_id[start.vdoc] with the vdoc
// byte, raised to start.doc with the doc byte, else 0. QV_NONE for a start vdoc at or past
// the index's vdocs.
uint32_t min_doc_bound_vterm(const rux *index, const match_pos *start, const match_flags *flags);
// The upper doc bound of a max operation: the start vdoc's last doc with the vdoc byte (the
// index's doc count when that vdoc does not exist), lowered to start.doc with the doc byte;
// QV_NONE (no bound) without either.
uint32_t max_doc_bound_vterm(const rux *index, const match_pos *start, const match_flags *flags);
// The last doc of vdoc v in a document table (first doc column, vdoc and doc counts): the
// doc before the next vdoc's first, the table's last doc for the last vdoc. A first-doc
// column that does not increase gives a doc within the table, never one that wrapped past
// 0. Meaningless when the table has no doc.
inline uint32_t last_doc_of_table_vterm(const uint32_t *first, uint32_t nb_vdocs, uint32_t nb_docs, uint32_t v)
{
    uint32_t end = v + 1 < nb_vdocs ? first[v + 1] : nb_docs;
    if (end > nb_docs)
        end = nb_docs;
    return end == 0 ? 0 : end - 1;
}
// The doc the date operations start from: the first doc of the first vdoc with a non-zero
// date not before date (min), or the last doc of the last vdoc with a non-zero date not
// after date (max); QV_NONE when none qualifies.
uint32_t min_date_start_doc_vterm(const rux *index, uint32_t date);
uint32_t max_date_start_doc_vterm(const rux *index, uint32_t date);
// The index's date-sorted boundary as a doc: QV_NONE for a live builder, or when every doc
// of the index is in date order.
uint32_t sorted_boundary_vterm(const rux *index);
