// at_l44 files: the body's writer and reader side by side (layout in at_l44.h).
//
// The end mark 100000001 closes a state's pairs, so a label equal to it cannot be stored:
// the writer refuses such an automaton rather than write a body that reads back wrong.
#include <algorithm>

#include "qvfs/repr/at_l44.h"
#include "qvfs/core/body_io.h"
#include "qvfs/core/props.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

const char body_name[] = "AT_L44 body";
constexpr uint64_t STATE_MIN_BYTES = 8;   // a type and the end mark
// A stored capacity is kept up to this many entries beyond what the states need; more is
// nothing the body vouches for, and a damaged word must not cost gigabytes.
constexpr uint64_t SPARE_CAPACITY = 10000;

// Raises the corruption error, giving back what was read; always null, for `return corrupt(...)`.
template <typename... Args>
at_l44 *corrupt(at_l44 *a, const char *format, Args... args)
{
    free_at_l44(a);
    raise_corrupt_body(body_name, format, args...);
    return nullptr;
}

uint32_t table_size_for(uint32_t nb_states, uint32_t stored)
{
    const uint64_t least = static_cast<uint64_t>(nb_states) + 1;
    const uint64_t most = std::max<uint64_t>(2 * least, SPARE_CAPACITY);
    return static_cast<uint32_t>(std::min<uint64_t>(std::max<uint64_t>(stored, least), std::min<uint64_t>(most, UINT32_MAX)));
}

void give_back_alph(alph_o *alph)
{
    if (alph != nullptr)
        rm_alph_o(alph, 0);
}

}   // namespace

int write_at_l44(FILE *file, const at_l44 *a)
{
    // Checked before the first byte, so a refused automaton leaves no half body behind.
    for (uint32_t s = 0; s < a->nb_states; s++)
        for (const at_l44_trans *t = a->states[s]->trans; t != nullptr; t = t->next)
            if (t->label == AT_L44_END_MARK) {
                QV_RAISE(QV_ERR_ERROR,
                         "The transition of state %u to state %u cannot be stored in an AT_L44 body: its label "
                         "equals the end mark %u.\n",
                         s, t->target, AT_L44_END_MARK);
                return 0;
            }
    qv_file_sink sink(file);
    sink.i32(AT_L44_OBJECT_HEADER);
    sink.i32(AT_L44_TYPE);
    sink.i32(a->alph != nullptr ? ALPH_O_MARKER : 0);
    if (!sink.ok || (a->alph != nullptr && !write_alph_o(file, a->alph)) || !write_props(file, a->props))
        return 0;
    sink.u32(a->nb_states);
    sink.u32(a->nb_trans);
    sink.u32(a->capacity);
    body_word_writer words(sink);
    for (uint32_t s = 0; s < a->nb_states && sink.ok; s++) {
        words.put(a->states[s]->type);
        for (const at_l44_trans *t = a->states[s]->trans; t != nullptr; t = t->next) {
            words.put(t->label);
            words.put(t->target);
        }
        words.put(AT_L44_END_MARK);
    }
    words.flush();
    return sink.ok ? 1 : 0;
}

at_l44 *read_at_l44(FILE *file)
{
    int32_t marker = 0;
    {
        qv_file_source head(file);
        if (!read_body_head(head, body_name, AT_L44_TYPE))
            return nullptr;
        if (!head.need(4, body_name))
            return nullptr;
        head.i32(&marker);
    }
    alph_o *alph = nullptr;
    if (marker == ALPH_O_MARKER) {
        if ((alph = read_alph_o(file)) == nullptr)
            return nullptr;
        if (alph->owner == 0)
            add_count_alph_o(alph);
    } else if (marker != 0) {
        return corrupt(nullptr, "alphabet marker %d", marker);
    }
    props *p = read_props(file);
    if (p == nullptr) {
        give_back_alph(alph);
        return nullptr;
    }
    auto fail = [p, alph]() -> at_l44 * {
        free_props(p);
        give_back_alph(alph);
        return nullptr;
    };
    qv_file_source in(file);   // measured again: the alphabet and props readers moved the stream
    uint32_t nb_states = 0, nb_trans = 0, capacity = 0;
    if (!in.need(12, body_name))
        return fail();
    in.u32(&nb_states);
    in.u32(&nb_trans);   // counted again below; the stored count is not trusted
    in.u32(&capacity);
    if (p->dim != 1) {
        const uint32_t dim = p->dim;
        fail();
        return corrupt(nullptr, "property record of %u bands", dim);
    }
    // Counts come from the file: check them against what is left before allocating.
    if (!in.need(STATE_MIN_BYTES * nb_states, body_name))
        return fail();
    at_l44 *a = init_at_l44(table_size_for(nb_states, capacity));
    if (a == nullptr)
        return fail();
    free_props(a->props);
    a->props = p;
    a->alph = alph;   // its use taken above, given back with the automaton
    uint64_t count = 0;
    for (uint32_t s = 0; s < nb_states; s++) {
        uint32_t state_type = 0;
        // A stream that cannot tell its size passes need(): the read itself tells the end.
        if (!in.need(4) || !in.u32(&state_type))   // one error, the corruption's, for a body cut short
            return corrupt(a, "stream ends at state %u", s);
        a->states[s]->type = state_type;
        at_l44_trans **tail = &a->states[s]->trans;
        for (;;) {
            uint32_t label = 0, target = 0;
            if (!in.need(4) || !in.u32(&label))
                return corrupt(a, "stream ends inside state %u", s);
            if (label == AT_L44_END_MARK)
                break;
            if (!in.need(4) || !in.u32(&target))
                return corrupt(a, "stream ends inside state %u", s);
            if (target >= nb_states)
                return corrupt(a, "transition of state %u to state %u of %u", s, target, nb_states);
            if (++count > UINT32_MAX)
                return corrupt(a, "more than %u transitions", UINT32_MAX);
            // Appended, then the list is sorted stably: the order ordered insertion would
            // give, without its quadratic cost on a long list.
            at_l44_trans *t = new_tr_at_l44(a, label, target);
            if (t == nullptr) {
                free_at_l44(a);
                return nullptr;
            }
            *tail = t;
            tail = &t->next;
            a->nb_trans++;
        }
    }
    a->nb_states = nb_states;
    order_transitions_at_l44(a);
    return a;
}
