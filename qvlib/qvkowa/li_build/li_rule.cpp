// li_rule: trigger records, the code table and the trigger printer.
#include "qvkowa/li_build/li_rule.h"

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "zade/alph_o.h"

namespace {

// Assembles a rule's trigger as a flat table of letters plus a side table of nested triggers, and
// answers questions about the operation codes among those letters. A nested trigger is never
// expanded in place: a LONG_END letter marks its position and the side table holds the reference.
// Appending writes at the current count and then raises it, and clearing resets only the counts,
// so one trigger can be refilled many times. The code predicates tell a reader of the letters
// which ones open a bracket and which are followed by an operand.
constexpr const char *kModule = "VXQV.qvkowa.li_build.li_rule";

// The position is the code, so the order must follow the enum: entry 32 is "Q" for LI_TOP_Q. A
// name left out in the middle would shift all later ones, and the last entry would become null
// without a compile error.
constexpr const char *kCodeNames[LI_TOP_NB_CODES] = {
    "LI_TOP_EPSILON",
    "LI_TOP_UNKNOWN",
    "LI_TOP_START_MATCH",
    "LI_TOP_END_MATCH",
    "LI_TOP_START_PUSH",
    "LI_TOP_END_PUSH",
    "LI_TOP_SET_STACK",
    "LI_TOP_SET_PROG_POINTER",
    "LI_TOP_SET_WEIGHT",
    "LI_PUSH_SIGNATURE",
    "LI_TOP_PUSH_STACK",
    "LI_TOP_START_AND",
    "LI_TOP_END_AND",
    "LI_TOP_START_DIST",
    "LI_TOP_END_DIST",
    "LI_TOP_START_ORDDIST",
    "LI_TOP_END_ORDDIST",
    "LI_TOP_START_RTN",
    "LI_TOP_CF_RTN_HEAD",
    "LI_TOP_CF_RTN_TAIL",
    "LI_TOP_EXPORT",
    "LI_TOP_START_ALIGNED",
    "LI_TOP_END_ALIGNED",
    "LI_TOP_START_SENT",
    "LI_TOP_END_SENT",
    "LI_TOP_START_ORD",
    "LI_TOP_END_ORD",
    "LI_TOP_REMOVE_ITEM",
    "LIT_PROGT_PREDICATE_SEQUENCE",
    "LIT_PROGT_CONCEPT_SEQUENCE",
    "LIT_PROGT_REMOVE_ITEM",
    "LIT_PROGT_NO_BREAK",
    "Q",
    "LIT_PROGT_PREDICATE_SEQUENCE_UNIQ",
    "LIT_PROGT_COREF_SEQUENCE",
    "LIT_PROGT_COREF_RULE",
    "LI_TOP_C_MARKER",
    "LI_TOP_REF_MARKER",
    "LI_TOP_CANONICAL_ITEM",
    "LI_TOP_REF_FOLLOW_MARKER",
    "LI_TOP_REF_PRECEDE_MARKER",
    "LI_TOP_REF_EXPORT_MARKER",
    "LI_TOP_START_PARA",
    "LI_TOP_END_PARA",
    "LI_TOP_START_SENTN",
    "LI_TOP_END_SENTN",
    "LI_TOP_START_SENTSTART",
    "LI_TOP_END_SENTSTART",
    "LI_TOP_START_SENTEND",
    "LI_TOP_END_SENTEND",
    "LI_START_FIELD",
    "LI_START_BEFORE",
    "LI_END_BEFORE",
    "LI_START_AFTER",
    "LI_END_AFTER",
    "LI_START_NOT",
    "LI_END_NOT",
    "LIT_PROGT_INTERNAL_CONCEPT",
    "LI_TOP_RULEID",
    "LI_START_UNLESS",
    "LI_END_UNLESS",
    "LI_TOP_RULE_PARAMS",
    "LI_TOP_RULE_START_PARAMS",
    "LI_TOP_RULE_END_PARAMS",
    "LI_TOP_RULE_PARAM_POS",
    "LI_TOP_START_OR_UNLESS_TYPE",
    "LI_TOP_END_OR_UNLESS_TYPE",
    "O",
};

}  // namespace

li_trigger *init_li_trigger()
{
    // Zeroed memory supplies the starting state: count, owner and both lengths are 0.
    auto *t = static_cast<li_trigger *>(qv_alloc0(sizeof(li_trigger)));
    if (t == nullptr)
        return nullptr;
    t->ops = init_dl_tab(LI_TRIGGER_FIRST_CAPACITY);
    t->nested = init_dp_tab(LI_TRIGGER_FIRST_CAPACITY);
    // One table may exist when the other failed, so both are handed back before the record.
    if (t->ops == nullptr || t->nested == nullptr) {
        free_dl_tab(t->ops);
        free_dp_tab(t->nested);
        qv_free(t);
        return nullptr;
    }
    return t;
}

void rm_li_trigger(li_trigger *trigger, uint32_t owner)
{
    if (trigger == nullptr || trigger->owner != owner)
        return;
    // Counts 0 and 1 both lead to freeing, so a trigger that nobody counted goes at its first
    // release.
    if (trigger->count >= 2) {
        trigger->count--;
        return;
    }
    free_dl_tab(trigger->ops);
    free_dp_tab(trigger->nested);
    qv_free(trigger);
}

int clear_li_trigger(li_trigger *trigger)
{
    if (QV_FAILED(trigger != nullptr))
        return 0;
    // Only the lengths change; old entries stay in the tables, ignored, until later pushes
    // overwrite them.
    trigger->nb_ops = 0;
    trigger->nb_nested = 0;
    return 1;
}

int push_op_li_trigger(li_trigger *trigger, uint32_t letter)
{
    if (QV_FAILED(trigger != nullptr))
        return 0;
    // The table is signed, so letters are cast on the way in and cast back on reading; LONG_END,
    // 100000001, fits in 32 signed bits. The length rises only after the store succeeds.
    if (set_at_dl_tab(trigger->ops, trigger->nb_ops, static_cast<int32_t>(letter)) == nullptr)
        return 0;
    trigger->nb_ops++;
    return 1;
}

// Pushing 11, then a nested trigger, then 12 gives the letters 11, 100000001, 12 and one nested
// reference. The reference is stored as it is, so the nested trigger must outlive its use here.
int push_trigger_li_trigger(li_trigger *trigger, li_trigger *nested)
{
    if (QV_FAILED(trigger != nullptr))
        return 0;
    // Room for both first, so that a refused growth leaves the pair unbroken.
    if (call_set_at_dp_tab(trigger->nested, trigger->nb_nested, nested) == nullptr && nested != nullptr)
        return 0;
    // If this push fails, the reference already stored lies beyond nb_nested and is ignored.
    if (push_op_li_trigger(trigger, LI_TRIGGER_LONG_END) == 0)
        return 0;
    trigger->nb_nested++;
    return 1;
}

int cp_trigger_li_trigger(li_trigger *target, const li_trigger *source)
{
    if (QV_FAILED(target != nullptr && source != nullptr))
        return 0;
    // With 3 letters in target and 2 in source, the table is sized for 5, the copy starts at index
    // 3 and nb_ops becomes 5.
    if (source->nb_ops > 0) {
        if (dl_tab_adjust_size(target->ops, target->nb_ops + source->nb_ops) == 0 ||
            lcpy_from_to_dl_tab(target->ops, target->nb_ops, source->nb_ops, get_pointer_dl_tab(source->ops)) == 0)
            return 0;
        target->nb_ops += source->nb_ops;
    }
    // The nested list is written from index 0, not appended. The k-th LONG_END therefore matches
    // the k-th reference only if target held no LONG_END before the call.
    if (source->nb_nested > 0 &&
        lcpy_from_to_dp_tab(target->nested, 0, source->nb_nested, get_pointer_dp_tab(source->nested)) == 0)
        return 0;
    // Set even when source has no nested triggers, which empties target's list.
    target->nb_nested = source->nb_nested;
    return 1;
}

li_rule *init_li_rule() { return static_cast<li_rule *>(qv_alloc0(sizeof(li_rule))); }

int clear_li_rule(li_rule *rule)
{
    if (rule != nullptr && rule->trigger != nullptr)
        clear_li_trigger(rule->trigger);
    return 1;
}

// The trigger is not released here, so whoever holds it must do that separately.
void rm_li_rule(li_rule *rule) { qv_free(rule); }

const char *li_top_to_string(uint32_t code)
{
    // Letters from 68 up, LONG_END included, are not codes and end here. The names returned
    // otherwise are constants that the caller must not free.
    if (code >= LI_TOP_NB_CODES) {
        QV_RAISE_AT(kModule, __LINE__, __func__, "Incorrect LI_TOP type\n");
        return nullptr;
    }
    return kCodeNames[code];
}

// A reader that did not step over the operand could mistake its value for a code: an operand of 12
// after LI_TOP_START_DIST would look like LI_TOP_END_AND. Codes 7 and 8 also carry a value but are
// not listed, and the printer below handles them itself.
int li_top_takes_operand(uint32_t code)
{
    switch (code) {
    case LI_TOP_END_PUSH:
    case LI_TOP_PUSH_STACK:
    case LI_TOP_START_DIST:
    case LI_TOP_START_ORDDIST:
    case LI_TOP_START_RTN:
    case LI_TOP_CF_RTN_HEAD:
    case LI_TOP_CF_RTN_TAIL:
    case LI_TOP_REMOVE_ITEM:
    case LI_TOP_START_SENTN:
    case LI_TOP_START_SENTSTART:
    case LI_TOP_START_SENTEND:
    case LI_START_FIELD:
        return 1;
    default:
        return 0;
    }
}

// Each code listed is closed by its successor, as 11 by 12 or 59 by 60, so a reader can find the
// end as code + 1. LI_TOP_START_RTN must stay out, since 18 is LI_TOP_CF_RTN_HEAD and not its end.
int is_li_operator(uint32_t code)
{
    switch (code) {
    case LI_TOP_START_AND:
    case LI_TOP_START_DIST:
    case LI_TOP_START_ORDDIST:
    case LI_TOP_START_ALIGNED:
    case LI_TOP_START_SENT:
    case LI_TOP_START_ORD:
    case LI_TOP_START_PARA:
    case LI_TOP_START_SENTN:
    case LI_TOP_START_SENTSTART:
    case LI_TOP_START_SENTEND:
    case LI_START_BEFORE:
    case LI_START_AFTER:
    case LI_START_NOT:
    case LI_START_UNLESS:
        return 1;
    default:
        return 0;
    }
}

int display_li_trigger_std(FILE *out, const li_trigger *trigger, alph_o *alphabet)
{
    if (QV_FAILED(out != nullptr && trigger != nullptr))
        return 0;
    d_string *name = init_d_string(64);
    if (name == nullptr)
        return 0;
    const int32_t *ops = get_pointer_dl_tab(trigger->ops);
    bool ok = true;
    for (uint32_t i = 0; i < trigger->nb_ops && ok; i++) {
        const auto letter = static_cast<uint32_t>(ops[i]);
        const char *text = "LONG_END";
        // Without an alphabet, or when it has no string for the letter, the name stays empty and
        // letter 11 prints as "/OP_11 ".
        if (letter != LI_TRIGGER_LONG_END) {
            text = "";
            if (alphabet != nullptr && getDString_alph_o(alphabet, name, letter) == 1)
                text = get_buff_d_string(name);
        }
        ok = fprintf(out, "%s/OP_%u ", text, letter) >= 0;
        // The value after 7 or 8 is consumed here so that it is not printed as a letter: 8
        // followed by 3 ends in "/OP_8 3 ". The bound keeps a trailing 7 or 8 from reading past
        // the last letter.
        if ((letter == LI_TOP_SET_PROG_POINTER || letter == LI_TOP_SET_WEIGHT) && i + 1 < trigger->nb_ops) {
            i++;
            ok = ok && fprintf(out, "%d ", ops[i]) >= 0;
        }
    }
    free_d_string(name);
    // The conditional applies to the whole && expression, so the newline is skipped after an
    // earlier write error and the result is 0.
    return ok && fputc('\n', out) != EOF ? 1 : 0;
}
