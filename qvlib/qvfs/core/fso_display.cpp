// Listings and dot output of automata, generic over the fso slots and the band alphabets.
#include "qvfs/core/fso_display.h"

#include <cstdarg>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "zade/alph_o.h"

namespace {

// The error text in graphviz_fso spells out this number by hand, so the two must change together.
constexpr uint32_t kMaxDotBands = 16;

// C escaping of a label's text: the quote, the backslash and control bytes are written as
// a C string literal would hold them; other bytes (UTF-8 included) stay.
std::string c_escaped(const std::string &text)
{
    std::string out;
    // Read as unsigned, so bytes from 0x80 up do not turn negative and fall under the control-byte
    // test.
    for (unsigned char c : text) {
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\v': out += "\\v"; break;
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char octal[8];
                // Three digits are always written, because a C octal escape takes at most three:
                // byte 1 followed by the character 2 gives \0012 and stays unambiguous.
                snprintf(octal, sizeof octal, "\\%03o", c);
                out += octal;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

// The letter's text in its band's alphabet, or false when the band has none or the
// alphabet has no text for it.
bool letter_text(fso *f, uint32_t band, uint32_t letter, d_string *buffer, std::string *text)
{
    alph_o *a = f->slots.getAlph != nullptr ? f->slots.getAlph(f, band) : nullptr;
    if (a == nullptr || a->slots.getDString == nullptr)
        return false;
    // One buffer serves every letter of a listing, so the previous letter's text has to go first.
    clear_d_string(buffer);
    // Any result but 1 leaves *text untouched, and the callers then print the letter's number.
    if (getDString_alph_o(a, buffer, letter) != 1)
        return false;
    *text = get_buff_d_string(buffer);
    return true;
}

bool has_x_interface(const fso *f)
{
    const fso_slots &s = f->slots;
    // Covers the slots the breadth-first walk and its visitors call. Either label slot is enough,
    // because the walk fills its label array from whichever one is present.
    return s.getTransX != nullptr && s.freeTransX != nullptr && s.firstTransX != nullptr &&
           s.nextTransX != nullptr && s.arrStateX != nullptr && (s.labelsX != nullptr || s.labelX != nullptr) &&
           s.stateType != nullptr;
}

bool has_old_interface(const fso *f)
{
    const fso_slots &s = f->slots;
    return s.firstTrans != nullptr && s.nextTrans != nullptr && s.arrState != nullptr &&
           (s.labels != nullptr || s.label != nullptr) && s.stateType != nullptr;
}

uint32_t dimension_of(fso *f)
{
    return f->slots.spaceDim != nullptr ? f->slots.spaceDim(f) : 1;
}

// The states reachable from state 0 in breadth-first order, each once: visit_state(s),
// visit_trans(s, labels, target) for each of its transitions, then end_state().
template <typename State, typename Trans, typename End>
void walk_breadth_first(fso *f, State visit_state, Trans visit_trans, End end_state)
{
    const uint32_t dim = dimension_of(f);
    // At least one entry, so that the visitors get a usable pointer even for dimension 0.
    std::vector<uint32_t> labels(dim != 0 ? dim : 1);
    // The holder keeps the iterator for the whole walk; no exit below releases it by hand.
    fso_trans_iterator holder(f);
    void *t = holder.get();
    if (t == nullptr)
        return;   // memory error already raised
    // The tables follow the largest state reached: a listing cut short by memory says so.
    try {
        // State 0 is marked and queued without asking whether it exists, so callers must rule out
        // an empty automaton first.
        std::vector<bool> seen(1, true);
        std::vector<uint32_t> queue{0};
        // An index is used because push_back inside the loop may move the queue's storage.
        for (size_t head = 0; head < queue.size(); head++) {
            const uint32_t s = queue[head];
            visit_state(s);
            for (void *x = f->slots.firstTransX(f, t, s); x != nullptr; x = f->slots.nextTransX(f, x)) {
                if (f->slots.labelsX != nullptr) {
                    f->slots.labelsX(f, labels.data(), x);
                } else {
                    for (uint32_t b = 0; b < dim; b++)
                        labels[b] = f->slots.labelX(f, x, b);
                }
                const uint32_t target = f->slots.arrStateX(f, x);
                // Called for every transition, including those to states already seen; only the
                // queueing below depends on seen.
                visit_trans(s, labels.data(), target);
                // The table must grow before it is indexed. With one entry and target 5 it becomes
                // six entries, and 1 to 5 start as not seen.
                if (target >= seen.size())
                    seen.resize(static_cast<size_t>(target) + 1);
                if (!seen[target]) {
                    // Marking at queueing time, not at the visit, keeps a state reached by two
                    // transitions from entering the queue twice.
                    seen[target] = true;
                    queue.push_back(target);
                }
            }
            end_state();
        }
    } catch (const std::bad_alloc &) {
        // What the visitors have already printed or collected stays, so the output may stop
        // partway through a state.
        QV_RAISE(QV_ERR_MEMORY, "Out of memory walking the states of an fso\n");
    }
}

void list_states(text_sink &out, fso *f, bool naming, bool escape)
{
    const uint32_t dim = dimension_of(f);
    d_string *buffer = init_d_string(64);
    d_string *name = init_d_string(64);
    if (buffer == nullptr || name == nullptr) {
        free_d_string(buffer);
        free_d_string(name);
        return;
    }
    // A record without stateLabel has no names to print: the naming modes fall back.
    naming = naming && f->slots.stateLabel != nullptr;
    auto print_state = [&](uint32_t s) {
        const int type = f->slots.stateType(f, s);
        if (naming) {
            clear_d_string(name);
            f->slots.stateLabel(f, name, s);
            // State 3 of type 1 named x prints as [3,1]x: and without naming as [3,1]:
            out("[%d,%d]%s:", static_cast<int>(s), type, get_buff_d_string(name));
        } else {
            out("[%d,%d]:", static_cast<int>(s), type);
        }
    };
    auto print_trans = [&](uint32_t, const uint32_t *labels, uint32_t target) {
        out("- ");
        for (uint32_t b = 0; b < dim; b++) {
            // Parentheses set a bare number apart from text. With letter 97 shown as a, and letter
            // 5 without text, a transition to state 2 prints as "- a,(5) -> 2,".
            std::string text;
            std::string shown;
            if (letter_text(f, b, labels[b], buffer, &text))
                shown = escape ? c_escaped(text) : text;
            else
                shown = "(" + std::to_string(labels[b]) + ")";
            // The label goes in as an argument, never as the format, so a percent sign in a letter
            // is printed as it is.
            out(b == 0 ? "%s" : ",%s", shown.c_str());
        }
        out(" -> %d,", static_cast<int>(target));
    };

    if (has_x_interface(f)) {
        out("DYNAMIC OBJECT: The object is created while being displayed.\n");
        // The walk starts at state 0 regardless, hence the guard. A zero count means empty only
        // when consecutiveStates is filled; otherwise the walk runs anyway.
        if (f->nb_states != 0 || f->slots.consecutiveStates == nullptr)
            walk_breadth_first(f, print_state, print_trans, [&out] { out("\n"); });
    } else if (has_old_interface(f)) {
        std::vector<uint32_t> labels(dim != 0 ? dim : 1);
        // Lists every state in numeric order, so states unreachable from 0 appear here, while the
        // breadth-first listing above leaves them out.
        for (uint32_t s = 0; s < f->nb_states; s++) {
            print_state(s);
            for (uint32_t h = FSO_firstTrans(f, s); h != 0; h = FSO_nextTrans(f, h)) {
                if (f->slots.labels != nullptr) {
                    f->slots.labels(f, labels.data(), h);
                } else {
                    for (uint32_t b = 0; b < dim; b++)
                        labels[b] = f->slots.label(f, h, b);
                }
                print_trans(s, labels.data(), f->slots.arrState(f, h));
            }
            out("\n");
        }
    }
    free_d_string(buffer);
    free_d_string(name);
}

const char *listing_name(uint32_t type)
{
    const fso_kind *kind = find_fso_kind(type);
    // Null stands for an unknown kind as well as for one not marked as listed; display_to then
    // prints the type number.
    return kind != nullptr && kind->facts.listed ? kind->name : nullptr;
}

const char *dot_name(uint32_t type)
{
    const fso_kind *kind = find_fso_kind(type);
    // Always gives a printable string, since the result goes straight into a %s.
    return kind != nullptr && kind->facts.dot_named ? kind->name : "(unknown)";
}

void display_to(text_sink &out, fso *f, int mode, bool escape)
{
    // Adding 10 to a mode asks for state names: 11 is mode 1 with names. Mode 0 prints everything,
    // 1 the counts and the states, 2 the counts alone, 3 the kind and properties.
    const bool naming = mode >= 10;
    if (naming)
        mode -= 10;
    out("FSOBJECT of dimension: %d\n", static_cast<int>(dimension_of(f)));
    if (mode == 0 || mode == 3) {
        if (const char *name = listing_name(f->type))
            out("Underlying object: %s\n", name);
        else
            out("Unknown underlying object type: %d\n", static_cast<int>(f->type));
        out("--- PROPERTIES-----------.\n");
        if (f->slots.props != nullptr && f->slots.props(f) != nullptr) {
            // Properties have one writer for files and one for strings, so the sink's filled
            // member decides which is called.
            if (out.file != nullptr)
                display_props(out.file, f->slots.props(f));
            else
                sprint_props(out.ds, f->slots.props(f));
        }
    }
    if (mode == 0 || mode == 1 || mode == 2) {
        // These are the counters as they stand before the listing walks the automaton.
        out("\nNUMBER OF STATES  : %d.\n", static_cast<int>(f->nb_states));
        out("NUMBER OF TRANSITIONS : %d.\n", static_cast<int>(f->nb_transitions));
    }
    if (mode == 0 || mode == 1)
        list_states(out, f, naming, escape);
}

}  // namespace

void display_fso(FILE *file, fso *f, int mode)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(f != nullptr))
        return;
    if (plog)
        qv_diag(QV_DIAG_PROGRESS, "display_fso(FILE,FSO,%d)\n", mode);
    text_sink out{file, nullptr};
    // Escaping keeps a newline or other control byte in a letter from breaking the
    // one-line-per-state layout.
    display_to(out, f, mode, true);
}

void display_fso_std(fso *f)
{
    display_fso(qv_diag_stream(QV_DIAG_OUTPUT), f, 1);
}

void sprint_fso(d_string *ds, fso *f)
{
    if (QV_FAILED(ds != nullptr) || QV_FAILED(f != nullptr))
        return;
    if (plog)
        qv_diag(QV_DIAG_PROGRESS, "sprint_fso(FILE,FSO,%d)\n", 1);
    // Earlier contents of ds are dropped, not appended to.
    clear_d_string(ds);
    text_sink out{nullptr, ds};
    // Letters go in unescaped: a newline letter becomes a real line break here, where display_fso
    // writes a backslash and n.
    display_to(out, f, 1, false);
}

// ---------------------------------------------------------------------------------------
// Dot output.

void graphviz_fso(FILE *file, fso *f)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(f != nullptr))
        return;
    const uint32_t dim = dimension_of(f);
    if (dim > kMaxDotBands) {
        QV_RAISE(QV_ERR_ERROR, "Cannot show an fso of %u bands in dot (16 at most)\n", dim);
        return;
    }
    const props *p = f->slots.props != nullptr ? f->slots.props(f) : nullptr;
    // The walk meets states and transitions interleaved, but dot needs them grouped under
    // different defaults, so each group collects in its own string.
    std::string non_terminal, terminal, transitions, type_nodes, type_edges;
    d_string *buffer = init_d_string(64);
    if (buffer == nullptr)
        return;
    // Returns a copy because letter_text shares the buffer and the next call clears it.
    auto name_of = [&](uint32_t s) -> std::string {
        if (f->slots.stateLabel == nullptr)
            return std::to_string(s);
        clear_d_string(buffer);
        f->slots.stateLabel(f, buffer, s);
        return get_buff_d_string(buffer);
    };
    auto state = [&](uint32_t s) {
        const int32_t type = f->slots.stateType(f, s);
        const std::string line = "\tstate" + std::to_string(s) + " [label=\"" + name_of(s) + "\"];\n";
        // Type 0 means non-terminal. A state 3 of type 2 goes to the terminal group and also gets
        // a node state3_type labelled 2, with an edge to it.
        if (type == 0) {
            non_terminal += line;
            return;
        }
        terminal += line;
        type_nodes += "\tstate" + std::to_string(s) + "_type [label=\"" + std::to_string(static_cast<uint32_t>(type)) +
                      "\"];\n";
        type_edges += "\tstate" + std::to_string(s) + " -> state" + std::to_string(s) + "_type;\n";
    };
    auto transition = [&](uint32_t s, const uint32_t *labels, uint32_t target) {
        std::string label;
        for (uint32_t b = 0; b < dim; b++) {
            if (b != 0)
                label += "/";
            std::string text;
            // Epsilon is tested before the alphabet, so it shows as (e) even if the alphabet has a
            // text for it. The dimension test keeps the index within the properties' own bands.
            if (p != nullptr && b < p->dim && labels[b] == p->epsilon[b])
                label += "(e)";
            else if (letter_text(f, b, labels[b], buffer, &text))
                label += c_escaped("\"" + c_escaped(text) + "\"");
            else
                label += std::to_string(labels[b]);
        }
        transitions += "\tstate" + std::to_string(s) + " -> state" + std::to_string(target) + " [label=\"" + label +
                       "\"];\n";
    };
    // The same guard as in list_states, for the same reason: the walk would otherwise visit state
    // 0 of an empty automaton.
    if (has_x_interface(f) && (f->nb_states != 0 || f->slots.consecutiveStates == nullptr))
        walk_breadth_first(f, state, transition, [] {});
    // Both name_of and letter_text write into the buffer, so it can go only after the walk; the
    // collected strings hold their own copies.
    free_d_string(buffer);

    // Nothing is written before this point, so the early returns above leave the file untouched.
    fprintf(file, "// FSOBJECT representation for Graphviz\n");
    fprintf(file, "// Process with dot(1) to obtain a graphical representation\n");
    fprintf(file, "//\n");
    fprintf(file, "// Inner object type: %s\n", dot_name(f->type));
    // Read after the walk, unlike the counts in display_to, which come before it.
    fprintf(file, "// %u dimension(s), %u state(s), %u transition(s)\n", dim, f->nb_states, f->nb_transitions);
    fprintf(file, "//\n");
    // The object's address gives different graph names to automata that exist at the same time.
    fprintf(file, "digraph fsobject0x%lx {\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(f)));
    fprintf(file, "\tcenter=1;\n");
    fprintf(file, "\trankdir=LR;\n");
    fprintf(file, "\tsize=\"7.5,10\";  // fit letter-size paper\n");
    // In dot, a node default applies to nodes declared after it, so the order of sections matters.
    // Non-terminal states get one circle, terminal states two, and the transitions come once all
    // states exist, since an edge to an undeclared node would create it with the current default.
    fprintf(file, "\tnode [shape=circle];\n");
    fprintf(file, "\n\t// Non-terminal states\n\t//\n%s", non_terminal.c_str());
    fprintf(file, "\n\t// Terminal states\n\t//\n\tnode [peripheries=2];\n%s", terminal.c_str());
    fprintf(file, "\n\t// Transitions\n\t//\n%s", transitions.c_str());
    fprintf(file, "\n\t// Terminal state type annotations\n\t//\n");
    fprintf(file, "\tnode [fontsize=8, fontcolor=blue, shape=plaintext, peripheries=0];\n");
    // The edge default follows the transitions, so only the links to type nodes turn blue and lose
    // their arrowheads.
    fprintf(file, "%s\tedge [dir=none, color=blue];\n%s}\n", type_nodes.c_str(), type_edges.c_str());
}

int save_graphviz(const char *path, fso *f)
{
    if (QV_FAILED(path != nullptr))
        return -1;
    FILE *file = fopen(path, "w");
    if (file == nullptr)
        return -1;
    graphviz_fso(file, f);
    // Buffered text may reach the disk only now, so a failed final write shows up in this result:
    // 0 on success, EOF otherwise.
    return fclose(file);
}
