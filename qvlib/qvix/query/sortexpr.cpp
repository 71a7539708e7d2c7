// sortexpr: compiling the texts, the parser's actions, the tree and its evaluation over the
// accumulator. See sortexpr.h.
#include "qvix/query/sortexpr.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "qvix/query/accumulator.h"
#include "qvix/query/bsearch_algorithm.h"
#include "qvix/query/proximity_info.h"
#include "qvix/qlang/query_syntax_compile.h"
#include "qvix/index/rux.h"
#include "qvix/query/rux_constraints.h"
#include "qvix/query/rux_result.h"
#include "qvix/query/rux_search_query.h"
#include "qvltk/gramtext.h"
#include "qvltk/lexspec.h"
#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvltk/ty_lri.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

// The included file supplies the string literal that completes this declaration, so the lexer
// rules are built into the program and need no file at run time. init_sortexpr_parser hands both
// texts to compile_query_syntax.
const char kLexerText[] =
#include "qvix/qlang/query_syntax/sortexpr_lexer.inc"
    ;

// The actions named in this text are bound through kActions, so a rule that names a new action
// needs an entry in that table as well.
const char kGrammarText[] =
#include "qvix/qlang/query_syntax/sortexpr_grammar.inc"
    ;

// These messages reach the caller by two routes: kTooDeep and kNoMemory stop a parse through
// set_parse_error_from_callback, while the others are raised by fail during evaluation or the
// index check.
const char kNotSupportedOperator[] = "not supported sort operator";
const char kWrongFormat[] = "wrong format sortexpr";
const char kArgumentsMismatch[] = "arguments mismatch";
const char kNotNumeric[] = "not support numeric operator";
const char kNoDistance[] = "ERROR CODE 9234560: this sort method is not supported for the index";
const char kTooDeep[] = "sortexpr nested too deeply";
const char kNoMemory[] = "sortexpr out of memory";

// Starting sizes of the tables, not limits on an expression: a range node appends six arguments to
// a table made with room for three.
constexpr uint32_t kArgsRoom = 3;
constexpr uint32_t kNodesRoom = 16;
constexpr double kRadiansPerDegree = 3.14 / 180;
// The radius sets the unit of the geographic distance, so constants that a sort expression
// compares with or adds to that distance are in miles.
constexpr double kEarthRadiusMiles = 3959.864;

// ---- Building nodes inside a parse ----------------------------------------------------

sortexpr_engine *pool_of(void *user) { return static_cast<sortexpr_engine *>(user); }
sortexpr *node_of(void *value) { return static_cast<sortexpr *>(value); }
// A missing token reads as an empty string, so the callers can pass the result on to strtod or to
// a string argument without a null test.
const char *text_of(void *value)
{
    return value != nullptr ? get_match_string_tlex_token(static_cast<tlex_token *>(value)) : "";
}

// A new node recorded in the pool, so that a failed parse can free it. Null after asking
// the parse to stop.
sortexpr *make_node(sortexpr_engine *pool, int32_t op)
{
    sortexpr *node = init_sortexpr();
    // The node counts as the pool's once it is stored and nb_nodes has moved past it. When storing
    // fails the pool does not know the node, so it is freed here; after that free_nodes is its one
    // owner.
    if (node == nullptr || call_set_at_dp_tab(pool->nodes, pool->nb_nodes, node) == nullptr) {
        free_sortexpr(node);
        set_parse_error_from_callback(kNoMemory);
        return nullptr;
    }
    pool->nb_nodes++;
    node->op = op;
    return node;
}

// Links a child under a node without taking ownership, since the child is already recorded in the
// pool. A null child is allowed and stands for the open bound of a range.
bool add_expr(sortexpr *node, sortexpr *child)
{
    if (append_arg_sortexpr(node, child, SORTEXPR_ARG_EXPR) == 0) {
        set_parse_error_from_callback(kNoMemory);
        return false;
    }
    // Depth is kept up as children are added, so no walk of the tree is needed to check it. A leaf
    // has depth 1, a sum of two leaves 2, and a sum of that sum and a leaf max(3, 2) = 3. A null
    // child adds nothing.
    if (child != nullptr)
        node->depth = std::max(node->depth, child->depth + 1);
    return true;
}

// The text is copied into the argument, so the node does not depend on the token it came from once
// the parse is over.
bool add_string(sortexpr_engine *pool, sortexpr *node, const char *text)
{
    if (append_arg_sortexpr(node, text, SORTEXPR_ARG_STRING) == 0) {
        set_parse_error_from_callback(kNoMemory);
        return false;
    }
    pool->nb_strings++;
    return true;
}

// The node when it may stand where it is, else null after stopping the parse: a deeper
// tree would let the evaluators' recursion run out of stack.
void *checked(sortexpr *node)
{
    // Each operator that takes child expressions passes through here, so the limit is met at the
    // first node that exceeds it and not after the whole tree is built. The refused node stays in
    // the pool and is freed with the others.
    if (node != nullptr && node->depth > SORTEXPR_MAX_DEPTH) {
        set_parse_error_from_callback(kTooDeep);
        return nullptr;
    }
    return node;
}

// The operator is a template parameter because a grammar action receives just the user pointer and
// the values, which leaves no room to pass it. Each instance is a separate function that kActions
// can name.
template <int32_t Op>
void *new_leaf(void *user, void **)
{
    return make_node(pool_of(user), Op);
}

// Builds an operator whose single argument is a field name. The name is taken from position 4 of
// the matched rule, so a change to the symbols of that rule in the grammar has to be matched here.
template <int32_t Op>
void *new_named(void *user, void **values)
{
    sortexpr_engine *pool = pool_of(user);
    sortexpr *node = make_node(pool, Op);
    if (node == nullptr || !add_string(pool, node, text_of(values[4])))
        return nullptr;
    return node;
}

// The two operands sit at positions 3 and 5 of the matched rule and are appended in that order,
// which minus, divide and tiebreaker depend on: argument 0 is the left operand or the first sort
// key.
template <int32_t Op>
void *new_binary(void *user, void **values)
{
    sortexpr *node = make_node(pool_of(user), Op);
    if (node == nullptr || !add_expr(node, node_of(values[3])) || !add_expr(node, node_of(values[5])))
        return nullptr;
    return checked(node);
}

// The number is converted once, while parsing, and stored as a double, so evaluating a document
// does no text conversion. append_arg_sortexpr copies it from the local variable, whose address
// need not outlive this call.
void *new_constant(void *user, void **values)
{
    sortexpr *node = make_node(pool_of(user), SORTEXPR_CONSTANT);
    const double number = std::strtod(text_of(values[0]), nullptr);
    if (node == nullptr || append_arg_sortexpr(node, &number, SORTEXPR_ARG_NUMBER) == 0) {
        set_parse_error_from_callback(kNoMemory);
        return nullptr;
    }
    return node;
}

// A tiebreaker has the shape of an arithmetic operator but holds two sort keys; compare gives it
// its meaning, and numeric_value refuses it.
void *new_tiebreaker(void *user, void **values)
{
    return new_binary<SORTEXPR_TIEBREAKER>(user, values);
}

void *new_reverse(void *user, void **values)
{
    sortexpr *node = make_node(pool_of(user), SORTEXPR_REVERSE);
    if (node == nullptr || !add_expr(node, node_of(values[3])))
        return nullptr;
    return checked(node);
}

// values: ( range , v , L lo , hi R , r ) with lo and hi present or not.
void *make_range(void *user, void *v, void *left, void *low, void *high, void *right, void *r)
{
    sortexpr_engine *pool = pool_of(user);
    sortexpr *node = make_node(pool, SORTEXPR_RANGE);
    // The six arguments are appended in a fixed order that range_value reads by index: 0 the
    // tested value, 1 the left bracket, 2 the low bound, 3 the high bound, 4 the right bracket, 5
    // the result. An absent bound is still appended, as a null expression, so that the later
    // indexes do not shift.
    if (node == nullptr || !add_expr(node, node_of(v)) || !add_string(pool, node, text_of(left)) ||
        !add_expr(node, node_of(low)) || !add_expr(node, node_of(high)) ||
        !add_string(pool, node, text_of(right)) || !add_expr(node, node_of(r)))
        return nullptr;
    return checked(node);
}

// Each of the four range actions maps the positions of its own rule to the same call. With both
// bounds present, the low one is value 6 and the high one value 8; leaving a bound out moves every
// later symbol down by one.
void *new_range(void *user, void **values)
{
    return make_range(user, values[3], values[5], values[6], values[8], values[9], values[11]);
}

// Without the low bound the comma takes position 6, so the high bound is found at 7, the right
// bracket at 8 and the result at 10.
void *new_range_without_low(void *user, void **values)
{
    return make_range(user, values[3], values[5], nullptr, values[7], values[8], values[10]);
}

// The low bound keeps position 6, and the right bracket follows the comma directly at 8.
void *new_range_without_high(void *user, void **values)
{
    return make_range(user, values[3], values[5], values[6], nullptr, values[8], values[10]);
}

// With both bounds left out the range accepts every value, so the node yields its result
// expression whatever the brackets are.
void *new_range_without_bounds(void *user, void **values)
{
    return make_range(user, values[3], values[5], nullptr, nullptr, values[7], values[9]);
}

// Runs for the root of the grammar and leaves the finished tree in the pool, where
// parse_sortexpr_parser picks it up. The parse status alone does not carry the tree.
void *accept_root(void *user, void **values)
{
    pool_of(user)->root = node_of(values[0]);
    return values[0];
}


// Binds the action names used in the grammar text to functions. accept_root is not listed because
// it is passed to compile_query_syntax as a separate argument.
const query_syntax_action kActions[] = {
    {"new_cosine", new_leaf<SORTEXPR_COSINE>},
    {"new_date", new_leaf<SORTEXPR_DATE>},
    {"new_cartesian_dist", new_leaf<SORTEXPR_CARTESIAN_DIST>},
    {"new_geo_dist", new_leaf<SORTEXPR_GEO_DIST>},
    {"new_nterm", new_leaf<SORTEXPR_NTERM>},
    {"new_nbfield", new_leaf<SORTEXPR_NBFIELD>},
    {"new_proximity", new_leaf<SORTEXPR_PROXIMITY>},
    {"new_position", new_leaf<SORTEXPR_POSITION>},
    {"new_density", new_leaf<SORTEXPR_DENSITY>},
    {"new_freshness", new_leaf<SORTEXPR_FRESHNESS>},
    {"new_nfield", new_named<SORTEXPR_NFIELD>},
    {"new_info_field", new_named<SORTEXPR_INFO_FIELD>},
    {"new_plus", new_binary<SORTEXPR_PLUS>},
    {"new_minus", new_binary<SORTEXPR_MINUS>},
    {"new_times", new_binary<SORTEXPR_TIMES>},
    {"new_divide", new_binary<SORTEXPR_DIVIDE>},
    {"new_constant", new_constant},
    {"new_tiebreaker", new_tiebreaker},
    {"new_reverse", new_reverse},
    {"new_range", new_range},
    {"new_range_without_low", new_range_without_low},
    {"new_range_without_high", new_range_without_high},
    {"new_range_without_bounds", new_range_without_bounds},
};

// Releases every node of the last parse, whether or not it was linked into a tree. This is a flat
// loop and not a walk from the root, because after a failed parse there may be loose pieces with
// no common root.
void free_nodes(sortexpr_engine *pool)
{
    for (uint32_t i = 0; i < pool->nb_nodes; ++i) {
        free_sortexpr(static_cast<sortexpr *>(get_at_dp_tab(pool->nodes, i)));
        // The slot is cleared because the table itself is reused by the next parse and must not
        // keep a pointer to a freed node.
        call_set_at_dp_tab(pool->nodes, i, nullptr);
    }
    pool->nb_nodes = 0;
    pool->nb_strings = 0;
    // Resetting the root lets the next parse tell a newly accepted tree from the previous one.
    pool->root = nullptr;
}

// ---- Evaluation -----------------------------------------------------------------------

const sortexpr_arg *arg_of(const sortexpr *node, uint32_t i) { return get_nth_arg_sortexpr(node, i); }

// The expression of argument i, or null when the argument is missing or of another kind.
const sortexpr *expr_arg(const sortexpr *node, uint32_t i, bool *well_formed)
{
    // The flag is only ever lowered, never raised, so a caller can start it with its check on the
    // argument count, fetch several arguments and test it once at the end.
    const sortexpr_arg *arg = arg_of(node, i);
    if (arg == nullptr || arg->kind != SORTEXPR_ARG_EXPR || arg->expr == nullptr) {
        *well_formed = false;
        return nullptr;
    }
    return arg->expr;
}

// Returns null for a missing argument or one of another kind, leaving it to the caller to choose
// the error. The pointer belongs to the node.
const char *string_arg(const sortexpr *node, uint32_t i)
{
    const sortexpr_arg *arg = arg_of(node, i);
    return arg != nullptr && arg->kind == SORTEXPR_ARG_STRING && arg->string != nullptr ? arg->string : nullptr;
}

// Returns 0, the failure value of the evaluators, so that a caller can raise and leave in one
// statement.
int fail(const char *text)
{
    QV_RAISE(QV_ERR_ERROR, "%s", text);
    return 0;
}

// Where the distance operators take their coordinates; null tables when the index or the
// request cannot give them.
struct location {
    // The tables are borrowed from the index, so a location must not outlive it. The evaluators
    // build one on the stack for each call and let the documents point to it.
    const float *xs = nullptr;
    const float *ys = nullptr;
    uint32_t nb_vdocs = 0;
    double loc_x = 0, loc_y = 0;

    location(const rux_search_query *query, const rux *index)
    {
        const rux_constraints *c = query != nullptr ? query->constraints : nullptr;
        // Both coordinates of the request are needed. Leaving early keeps the tables null, which
        // is how usable() learns that distances are not available; nothing is raised until a
        // distance is asked for.
        if (index == nullptr || c == nullptr || c->has_loc_x == 0 || c->has_loc_y == 0)
            return;
        xs = get_x_coord_rux(index);
        ys = get_y_coord_rux(index);
        nb_vdocs = get_nb_vdocs_rux(index);
        loc_x = c->loc_x;
        loc_y = c->loc_y;
    }
    bool usable() const { return xs != nullptr && ys != nullptr; }

    int distance(int32_t op, uint32_t vdoc, double *value) const
    {
        if (!usable())
            return fail(kNoDistance);
        // A document number beyond the coordinate tables is not an error: it gets distance 0, and
        // the tables are not read.
        if (vdoc >= nb_vdocs) {
            *value = 0;
            return 1;
        }
        const double x = xs[vdoc];
        const double y = ys[vdoc];
        // The Cartesian value is the squared distance, without a root: a document at (3, 4) seen
        // from (0, 0) gives 25, not 5. The order of documents is the same, but a range or a sum
        // over this operator has to be written for squares.
        if (op == SORTEXPR_CARTESIAN_DIST) {
            *value = (x - loc_x) * (x - loc_x) + (y - loc_y) * (y - loc_y);
            return 1;
        }
        // Great-circle distance, with x as the latitude and y as the longitude, both in degrees.
        // For a document at (1, 0) and a request at (0, 0), across is 0, along is sin(phi1) and
        // over is cos(phi1), so atan2 gives back phi1, about 0.01744, and the result is about
        // 69.08 miles.
        const double phi1 = x * kRadiansPerDegree;
        const double phi2 = loc_x * kRadiansPerDegree;
        const double dlambda = (y - loc_y) * kRadiansPerDegree;
        // across and along are the two parts of the sine of the angle between the points and over
        // is its cosine. Taking atan2 of them keeps precision for points close together, where an
        // arc cosine alone would lose it.
        const double across = std::cos(phi1) * std::sin(dlambda);
        const double along = std::sin(phi1) * std::cos(phi2) - std::cos(phi1) * std::sin(phi2) * std::cos(dlambda);
        const double over = std::sin(phi2) * std::sin(phi1) + std::cos(phi1) * std::cos(phi2) * std::cos(dlambda);
        *value = std::atan2(std::sqrt(across * across + along * along), over) * kEarthRadiusMiles;
        return 1;
    }
};

// One entry of the final accumulator, as the evaluators read documents.
struct accumulator_doc {
    // The pointers are borrowed and the structure is cheap to build, so an evaluator makes one per
    // entry on the stack. Two documents under comparison share one scratch string, which is why
    // info copies the text out.
    const accumulator *acc;
    uint32_t entry;
    const rux_search_query *query;
    const rux *index;
    d_string *scratch;
    const location *where;

    uint32_t vdoc() const { return acc->vdocs[entry]; }

    // The text of an info field of the document, into out.
    void info(const char *name, std::string *out) const
    {
        out->clear();
        // A field that cannot be read leaves the output empty, so it compares as an empty string
        // and counts as 0 when taken as a number.
        if (index != nullptr && scratch != nullptr && general_get_info_field_rux(scratch, index, vdoc(), name) == 1)
            out->assign(get_buff_d_string(scratch));
    }

    // The value of a leaf operator; 0 after raising for one this source lacks.
    int leaf(const sortexpr *node, double *value) const
    {
        const uint32_t v = vdoc();
        const proximity_info *prox = acc->prox_info;
        // Proximity scores live in slots of their own, reached through prox_slots and not by the
        // entry number. An entry whose slot is not below nb_score_slots has no scores, and
        // proximity, position and density then read 0.
        const uint32_t slot = acc->prox_slots != nullptr ? acc->prox_slots[entry] : QV_NONE;
        const bool has_slot = prox != nullptr && slot < prox->nb_score_slots;
        switch (node->op) {
        case SORTEXPR_COSINE: {
            // After post-processing the relevancy is the weighted mix: cosine means the
            // term-weight relevancy from before it.
            const bool mixed = prox != nullptr && query != nullptr && has_proximity_weights_rux_search_query(query);
            *value = mixed ? acc->base_relevancy[entry] : acc->relevancy[entry];
            return 1;
        }
        case SORTEXPR_DATE: {
            // Without a date table, or for a document beyond the index's count, the date is 0,
            // which ranks last because larger values come first.
            const uint32_t *dates = index != nullptr ? get_date_rux(index) : nullptr;
            *value = dates != nullptr && v < get_nb_vdocs_rux(index) ? dates[v] : 0;
            return 1;
        }
        case SORTEXPR_NFIELD: {
            const char *name = string_arg(node, 0);
            if (name == nullptr)
                return fail(kArgumentsMismatch);
            // The field is stored as text and converted at each evaluation. strtod reads the
            // leading number, so "12 kg" gives 12 and text that does not start with a number gives
            // 0.
            std::string text;
            info(name, &text);
            *value = std::strtod(text.c_str(), nullptr);
            return 1;
        }
        case SORTEXPR_NTERM:
            *value = acc->hits[entry];
            return 1;
        case SORTEXPR_NBFIELD: {
            // The rows form one long string with nb_types characters per entry, a '1' for each
            // type that counts. With four types, entry 2 covers characters 8 to 11, and "1010"
            // there gives 2. The offsets are widened to 64 bits before multiplying so that a large
            // entry number does not wrap.
            const char *row = acc->rows != nullptr ? get_buff_d_string(acc->rows) : nullptr;
            uint32_t n = 0;
            if (row != nullptr)
                n = static_cast<uint32_t>(std::count(row + static_cast<uint64_t>(entry) * acc->nb_types,
                                                     row + static_cast<uint64_t>(entry + 1) * acc->nb_types, '1'));
            *value = n;
            return 1;
        }
        case SORTEXPR_PROXIMITY:
            *value = has_slot ? prox->prox_buff[slot] : 0;
            return 1;
        case SORTEXPR_POSITION:
            *value = has_slot ? prox->pos_buff[slot] : 0;
            return 1;
        case SORTEXPR_DENSITY:
            *value = has_slot ? prox->density_buff[slot] : 0;
            return 1;
        case SORTEXPR_FRESHNESS:
            *value = acc->freshness[entry];
            return 1;
        default:
            return fail(kNotNumeric);
        }
    }

    int distance(int32_t op, double *value) const { return where->distance(op, vdoc(), value); }
};

// Evaluation is written once for any document source that offers info, leaf and distance. This
// declaration comes first because range_value and numeric_value call each other: the parts of a
// range may be any numeric expression, including another range.
template <class Doc>
int numeric_value(const sortexpr *node, const Doc &doc, double *value);

// Range value: r when v lies inside the brackets, else 0.
template <class Doc>
int range_value(const sortexpr *node, const Doc &doc, double *value)
{
    bool well_formed = node->nb_args == 6;
    const sortexpr *v_expr = expr_arg(node, 0, &well_formed);
    const sortexpr *r_expr = expr_arg(node, 5, &well_formed);
    const char *left = string_arg(node, 1);
    const char *right = string_arg(node, 4);
    // The bounds are fetched without expr_arg, which rejects a null expression: here a null one is
    // valid and means that this side is open. The argument itself must still be present and of the
    // expression kind.
    const sortexpr_arg *low = arg_of(node, 2);
    const sortexpr_arg *high = arg_of(node, 3);
    if (!well_formed || left == nullptr || right == nullptr || low == nullptr || high == nullptr ||
        low->kind != SORTEXPR_ARG_EXPR || high->kind != SORTEXPR_ARG_EXPR)
        return fail(kArgumentsMismatch);
    double v = 0;
    if (numeric_value(v_expr, doc, &v) == 0)
        return 0;
    bool inside = true;
    if (low->expr != nullptr) {
        double lo = 0;
        if (numeric_value(low->expr, doc, &lo) == 0)
            return 0;
        // '<' leaves the bound out and '[' takes it in. For a range written with '<', 2, 5 and
        // ']', the value 2 is outside since 2 <= 2, while 5 is inside since 5 > 5 is false.
        if ((left[0] == '<' && v <= lo) || (left[0] == '[' && v < lo))
            inside = false;
    }
    if (high->expr != nullptr) {
        double hi = 0;
        if (numeric_value(high->expr, doc, &hi) == 0)
            return 0;
        if ((right[0] == '>' && v >= hi) || (right[0] == ']' && v > hi))
            inside = false;
    }
    if (!inside) {
        *value = 0;
        return 1;
    }
    // The result expression is evaluated for values inside the range and skipped for the rest, so
    // an error in it shows up with the first document that falls inside.
    return numeric_value(r_expr, doc, value);
}

// Computes the number an expression gives for one document, recursing through arithmetic and
// ranges and handing the leaves to the document source. It returns 1 on success and 0 after
// raising; the value starts at 0, so it is set even when the call fails early.
template <class Doc>
int numeric_value(const sortexpr *node, const Doc &doc, double *value)
{
    *value = 0;
    if (node == nullptr)
        return fail(kArgumentsMismatch);
    switch (node->op) {
    case SORTEXPR_CARTESIAN_DIST:
    case SORTEXPR_GEO_DIST:
        return doc.distance(node->op, value);
    case SORTEXPR_PLUS:
    case SORTEXPR_MINUS:
    case SORTEXPR_TIMES:
    case SORTEXPR_DIVIDE: {
        bool well_formed = node->nb_args == 2;
        const sortexpr *left = expr_arg(node, 0, &well_formed);
        const sortexpr *right = expr_arg(node, 1, &well_formed);
        if (!well_formed)
            return fail(kArgumentsMismatch);
        double a = 0, b = 0;
        if (numeric_value(left, doc, &a) == 0 || numeric_value(right, doc, &b) == 0)
            return 0;
        switch (node->op) {
        case SORTEXPR_PLUS: *value = a + b; break;
        case SORTEXPR_MINUS: *value = a - b; break;
        case SORTEXPR_TIMES: *value = a * b; break;
        default: *value = a / b; break;   // IEEE: a zero divisor gives an infinity or a NaN
        }
        return 1;
    }
    case SORTEXPR_CONSTANT: {
        const sortexpr_arg *arg = arg_of(node, 0);
        if (node->nb_args != 1 || arg == nullptr || arg->kind != SORTEXPR_ARG_NUMBER)
            return fail(kArgumentsMismatch);
        *value = arg->number;
        return 1;
    }
    case SORTEXPR_RANGE:
        return range_value(node, doc, value);
    // These three define an order between two documents and have no number of their own. They are
    // therefore refused as operands of arithmetic or as parts of a range, though compare accepts
    // them.
    case SORTEXPR_INFO_FIELD:
    case SORTEXPR_TIEBREAKER:
    case SORTEXPR_REVERSE:
        return fail(kNotNumeric);
    default:
        // An operator code outside the known range is told apart from a known one that this source
        // cannot supply; the second case is reported by leaf.
        if (node->op < SORTEXPR_COSINE || node->op > SORTEXPR_FRESHNESS)
            return fail(kNotSupportedOperator);
        return doc.leaf(node, value);
    }
}

// Orders two documents: 1 puts a first, -1 puts b first and 0 is a tie. The return value says
// whether the comparison could be made, so it must be tested before the comparison is used.
template <class Doc>
int compare(const sortexpr *node, const Doc &a, const Doc &b, int32_t *comparison)
{
    *comparison = 0;
    if (node == nullptr)
        return fail(kWrongFormat);
    if (node->op < SORTEXPR_COSINE || node->op > SORTEXPR_FRESHNESS)
        return fail(kNotSupportedOperator);
    switch (node->op) {
    case SORTEXPR_INFO_FIELD: {
        const char *name = string_arg(node, 0);
        if (node->nb_args != 1 || name == nullptr)
            return fail(kWrongFormat);
        // Both texts are held in strings of their own because the two documents may write to the
        // same scratch buffer; reading b would otherwise overwrite the text of a.
        std::string text_a, text_b;
        a.info(name, &text_a);
        b.info(name, &text_b);
        *comparison = info_field_evaluate_sortexpr(text_a.c_str(), text_b.c_str());
        return 1;
    }
    case SORTEXPR_TIEBREAKER: {
        bool well_formed = node->nb_args == 2;
        const sortexpr *first = expr_arg(node, 0, &well_formed);
        const sortexpr *second = expr_arg(node, 1, &well_formed);
        if (!well_formed)
            return fail(kWrongFormat);
        // The second key is evaluated only when the first one ties. If the first gives -1, that is
        // the answer and the second expression is not looked at.
        if (compare(first, a, b, comparison) == 0)
            return 0;
        return *comparison != 0 ? 1 : compare(second, a, b, comparison);
    }
    case SORTEXPR_REVERSE: {
        bool well_formed = node->nb_args == 1;
        const sortexpr *inner = expr_arg(node, 0, &well_formed);
        if (!well_formed)
            return fail(kWrongFormat);
        // Negating turns 1 into -1 and leaves a tie a tie. Around a tiebreaker it reverses both
        // keys, and around a distance it puts the farthest document first.
        if (compare(inner, a, b, comparison) == 0)
            return 0;
        *comparison = -*comparison;
        return 1;
    }
    default:
        break;
    }
    // Whatever is left is ordered by its number, so arithmetic, ranges and constants can serve as
    // sort keys. A constant gives the same value on both sides and therefore always ties here
    // unless it is not a number.
    double value_a = 0, value_b = 0;
    if (numeric_value(node, a, &value_a) == 0 || numeric_value(node, b, &value_b) == 0)
        return 0;
    // The nearer document ranks first; for every other value the larger one does.
    const int32_t larger_first = value_a > value_b ? 1 : (value_a < value_b ? -1 : 0);
    // The reversal looks at the top operator alone. A distance inside a sum or a range is an
    // ordinary number, and the larger result then ranks first unless a reverse is put around it.
    const bool distance = node->op == SORTEXPR_CARTESIAN_DIST || node->op == SORTEXPR_GEO_DIST;
    *comparison = distance ? -larger_first : larger_first;
    return 1;
}

// Looks for either distance operator anywhere in the tree. String and number arguments are
// skipped, and the null expression of an open range bound counts as no operator.
bool needs_location(const sortexpr *node)
{
    if (node == nullptr)
        return false;
    if (node->op == SORTEXPR_CARTESIAN_DIST || node->op == SORTEXPR_GEO_DIST)
        return true;
    for (uint32_t i = 0; i < node->nb_args; ++i) {
        const sortexpr_arg *arg = arg_of(node, i);
        if (arg != nullptr && arg->kind == SORTEXPR_ARG_EXPR && needs_location(arg->expr))
            return true;
    }
    return false;
}

// The entry is used to index the accumulator's arrays, so it is held to their capacity. Whether
// the entry has been filled is not checked; the caller has to pass one that holds a document.
bool entry_in_range(const accumulator *acc, uint32_t entry)
{
    return acc != nullptr && entry < acc->capacity;
}

const char kNoEntry[] = "sortexpr entry out of range";

}   // namespace

// ---- Parser and pool ------------------------------------------------------------------

sortexpr_parser *init_sortexpr_parser()
{
    auto *parser = static_cast<sortexpr_parser *>(qv_alloc0(sizeof(sortexpr_parser)));
    if (parser == nullptr)
        return nullptr;
    // On failure the parser goes through the ordinary free function, which hands whatever lexer
    // and grammar it holds to free_query_syntax.
    if (compile_query_syntax(&parser->lexer, &parser->grammar, kLexerText, kGrammarText, kActions,
                             std::size(kActions), accept_root) == 0) {
        free_sortexpr_parser(parser);
        return nullptr;
    }
    return parser;
}

void free_sortexpr_parser(sortexpr_parser *parser)
{
    if (parser == nullptr)
        return;
    free_query_syntax(parser->lexer, parser->grammar);
    qv_free(parser);
}

sortexpr_engine *init_sortexpr_engine()
{
    auto *pool = static_cast<sortexpr_engine *>(qv_alloc0(sizeof(sortexpr_engine)));
    if (pool == nullptr)
        return nullptr;
    pool->parse_engine = init_ty_engine();
    pool->nodes = init_dp_tab(kNodesRoom);
    // The pool was allocated zeroed, so a member that could not be made is null and
    // free_sortexpr_engine can release a pool that is only half built.
    if (pool->parse_engine == nullptr || pool->nodes == nullptr) {
        free_sortexpr_engine(pool);
        return nullptr;
    }
    return pool;
}

void free_sortexpr_engine(sortexpr_engine *pool)
{
    if (pool == nullptr)
        return;
    // The nodes go before the table that lists them, since that table is the one complete record
    // of what was allocated.
    if (pool->nodes != nullptr)
        free_nodes(pool);
    free_dp_tab(pool->nodes);
    if (pool->parse_engine != nullptr)
        rm_ty_engine(pool->parse_engine, 0);
    qv_free(pool);
}

// Parses a text into a tree that belongs to the pool and stays valid until the next parse with
// that pool or until the pool is freed. The caller must not free the result. Parses that run at
// the same time each need a pool of their own.
sortexpr *parse_sortexpr_parser(sortexpr_parser *parser, sortexpr_engine *pool, const char *text,
                                const field_mapping *mapping)
{
    if (pool == nullptr)
        return nullptr;
    // The previous tree is dropped before the arguments are checked, so pointers from an earlier
    // parse are dead after this call even when it returns null.
    free_nodes(pool);
    // The mapping is set before parsing starts because the pool is what the parse receives as its
    // user pointer. It is borrowed, not copied.
    pool->mapping = mapping;
    if (parser == nullptr || parser->grammar == nullptr || text == nullptr)
        return nullptr;
    // Success takes both a complete parse and a root left by accept_root. In any other case the
    // nodes made on the way are released at once, and the pool can be used again.
    if (parse_str_ty(pool, text, parser->grammar, pool->parse_engine) != 1 || pool->root == nullptr) {
        free_nodes(pool);
        return nullptr;
    }
    return pool->root;
}

// ---- Nodes and arguments --------------------------------------------------------------

sortexpr *init_sortexpr()
{
    auto *node = static_cast<sortexpr *>(qv_alloc0(sizeof(sortexpr)));
    if (node == nullptr)
        return nullptr;
    node->args = init_dp_tab(kArgsRoom);
    if (node->args == nullptr) {
        qv_free(node);
        return nullptr;
    }
    // A node without children has depth 1, the base from which add_expr counts upwards.
    node->depth = 1;
    return node;
}

// Frees the node with its arguments but not the child expressions they point to. Freeing children
// here would release them twice, since free_nodes visits every node of the pool itself.
void free_sortexpr(sortexpr *node)
{
    if (node == nullptr)
        return;
    for (uint32_t i = 0; i < node->nb_args; ++i)
        free_sortexpr_arg(static_cast<sortexpr_arg *>(get_at_dp_tab(node->args, i)));
    free_dp_tab(node->args);
    qv_free(node);
}

// What value points to depends on the kind: a sortexpr that is borrowed, a text that is copied or
// a double that is copied. A null value gives a null expression, an empty string or 0 in turn, and
// an unknown kind gives null.
sortexpr_arg *init_sortexpr_arg(const void *value, int32_t kind)
{
    if (kind != SORTEXPR_ARG_EXPR && kind != SORTEXPR_ARG_STRING && kind != SORTEXPR_ARG_NUMBER)
        return nullptr;
    auto *arg = static_cast<sortexpr_arg *>(qv_alloc0(sizeof(sortexpr_arg)));
    if (arg == nullptr)
        return nullptr;
    arg->kind = kind;
    if (kind == SORTEXPR_ARG_EXPR) {
        arg->expr = static_cast<sortexpr *>(const_cast<void *>(value));
    } else if (kind == SORTEXPR_ARG_STRING) {
        arg->string = qv_strdup(value != nullptr ? static_cast<const char *>(value) : "");
        if (arg->string == nullptr) {
            qv_free(arg);
            return nullptr;
        }
    } else {
        arg->number = value != nullptr ? *static_cast<const double *>(value) : 0;
    }
    return arg;
}

void free_sortexpr_arg(sortexpr_arg *arg)
{
    if (arg == nullptr)
        return;
    // The argument was allocated zeroed, so string is null for the other kinds. An expression is
    // left alone because it belongs to the pool.
    qv_free(arg->string);
    qv_free(arg);
}

int append_arg_sortexpr(sortexpr *node, const void *value, int32_t kind)
{
    if (node == nullptr)
        return 0;
    sortexpr_arg *arg = init_sortexpr_arg(value, kind);
    // The count moves only after the argument is stored, so a failure leaves the node as it was
    // and the new argument is freed here.
    if (arg == nullptr || call_set_at_dp_tab(node->args, node->nb_args, arg) == nullptr) {
        free_sortexpr_arg(arg);
        return 0;
    }
    node->nb_args++;
    return 1;
}

uint32_t get_nb_args_sortexpr(const sortexpr *node) { return node != nullptr ? node->nb_args : 0; }

// Returns null past the last argument, which lets the evaluators look up an argument first and
// report a malformed node afterwards.
sortexpr_arg *get_nth_arg_sortexpr(const sortexpr *node, uint32_t i)
{
    if (node == nullptr || i >= node->nb_args)
        return nullptr;
    return static_cast<sortexpr_arg *>(get_at_dp_tab(node->args, i));
}

// Finds the Cartesian operator alone, at any depth. The geographic one does not count here, unlike
// in needs_location, which accepts either.
int has_cartesian_dist_operator_sortexpr(const sortexpr *node)
{
    if (node == nullptr)
        return 0;
    if (node->op == SORTEXPR_CARTESIAN_DIST)
        return 1;
    for (uint32_t i = 0; i < node->nb_args; ++i) {
        const sortexpr_arg *arg = get_nth_arg_sortexpr(node, i);
        if (arg != nullptr && arg->kind == SORTEXPR_ARG_EXPR && has_cartesian_dist_operator_sortexpr(arg->expr))
            return 1;
    }
    return 0;
}

// Lets a caller find out before sorting that the request or the index lacks the coordinates the
// expression needs, instead of failing at the first comparison. An expression without distance
// operators passes whatever the query and index are.
int check_index_sortexpr(const sortexpr *node, const rux_search_query *query, const rux *index)
{
    if (needs_location(node) && !location(query, index).usable())
        return fail(kNoDistance);
    return 1;
}

// ---- Evaluators -----------------------------------------------------------------------

int evaluate_by_accumulator_fsearch_sortexpr(int32_t *comparison, const sortexpr *node, uint32_t a, uint32_t b,
                                             const accumulator *acc, const rux_search_query *query,
                                             const rux *index, d_string *scratch)
{
    *comparison = 0;
    if (!entry_in_range(acc, a) || !entry_in_range(acc, b))
        return fail(kNoEntry);
    // One location serves both documents, since they come from the same index and are measured
    // from the same point of the request.
    const location where(query, index);
    const accumulator_doc doc_a{acc, a, query, index, scratch, &where};
    const accumulator_doc doc_b{acc, b, query, index, scratch, &where};
    return compare(node, doc_a, doc_b, comparison);
}

int numeric_evaluate_by_accumulator_fsearch_sortexpr(double *value, const sortexpr *node, uint32_t entry,
                                                     const accumulator *acc, const rux_search_query *query,
                                                     const rux *index, d_string *scratch)
{
    *value = 0;
    if (!entry_in_range(acc, entry))
        return fail(kNoEntry);
    const location where(query, index);
    const accumulator_doc doc{acc, entry, query, index, scratch, &where};
    return numeric_value(node, doc, value);
}

// ---- BSEARCH result records -------------------------------------------------------------

namespace {

// One record of a BSEARCH evaluation, as the evaluators read documents.
struct bsearch_record_doc {
    // The record supplies weight and date directly; field texts and coordinates are looked up in
    // the index under the record's document number.
    const bsearch_result *record;
    const rux *index;
    d_string *scratch;
    const location *where;

    void info(const char *name, std::string *out) const
    {
        out->clear();
        if (index != nullptr && scratch != nullptr &&
            general_get_info_field_rux(scratch, index, record->doc, name) == 1)
            out->assign(get_buff_d_string(scratch));
    }

    int leaf(const sortexpr *node, double *value) const
    {
        switch (node->op) {
        case SORTEXPR_COSINE:
            *value = record->weight;
            return 1;
        case SORTEXPR_DATE:
            *value = record->date;
            return 1;
        case SORTEXPR_NFIELD: {
            const char *name = string_arg(node, 0);
            if (name == nullptr)
                return fail(kArgumentsMismatch);
            std::string text;
            info(name, &text);
            *value = std::strtod(text.c_str(), nullptr);
            return 1;
        }
        default:   // hits, fields and proximity scores are never gathered by a BSEARCH
            return fail(kNotNumeric);
        }
    }

    int distance(int32_t op, double *value) const { return where->distance(op, record->doc, value); }
};

const char kNoRecord[] = "sortexpr record missing";

}   // namespace

int evaluate_sortexpr(int32_t *comparison, const sortexpr *node, const bsearch_result *a, const bsearch_result *b,
                      bsearch_result_engine *context)
{
    *comparison = 0;
    if (a == nullptr || b == nullptr || context == nullptr)
        return fail(kNoRecord);
    // Query, index and scratch string all come from the context, so evaluations that run at the
    // same time must not share one context.
    const location where(context->query, context->index);
    const bsearch_record_doc doc_a{a, context->index, context->scratch[0], &where};
    const bsearch_record_doc doc_b{b, context->index, context->scratch[0], &where};
    return compare(node, doc_a, doc_b, comparison);
}

int numeric_evaluate_sortexpr(double *value, const sortexpr *node, const bsearch_result *record,
                              bsearch_result_engine *context)
{
    *value = 0;
    if (record == nullptr || context == nullptr)
        return fail(kNoRecord);
    const location where(context->query, context->index);
    const bsearch_record_doc doc{record, context->index, context->scratch[0], &where};
    return numeric_value(node, doc, value);
}

int info_field_evaluate_sortexpr(const char *a, const char *b)
{
    // The sign is turned round so that the alphabetically earlier text ranks first: "apple"
    // against "pear" gives 1. A null text counts as empty and so comes before any other text. The
    // comparison is by bytes and depends on case.
    const int order = std::strcmp(a != nullptr ? a : "", b != nullptr ? b : "");
    return order < 0 ? 1 : (order > 0 ? -1 : 0);
}

// ---- Result-set source -----------------------------------------------------------------

namespace {

// One rank of a filled result set, as the evaluators read documents: what the collecting
// step kept of the document, so parts of other indexes compare without their accumulators.
struct result_doc {
    // Scores and dates are read from the result's tables by rank. The index is needed for
    // distances alone, through the location and the stored document number.
    const rux_result *result;
    uint32_t rank;
    d_string *scratch;
    const location *where;

    static double float_at(const df_tab *table, uint32_t rank)
    {
        // Starting from 0 gives a defined value when the lookup does not write one.
        float value = 0;
        get_df_tab(table, rank, &value);
        return value;
    }
    static double unsigned_at(const dl_tab *table, uint32_t rank)
    {
        // The table's entry is reduced to 32 unsigned bits, so a date or count stored as a
        // negative number comes back as a large one: -1 reads as 4294967295.
        return static_cast<uint32_t>(get_at_dl_tab(table, rank));
    }

    void info(const char *name, std::string *out) const
    {
        out->clear();
        if (scratch == nullptr)
            return;
        // The text comes from what the result set kept, not from the index, and is copied out
        // because both documents of a comparison share the scratch string.
        get_info_field_rux_result(scratch, result, rank, name);
        out->assign(get_buff_d_string(scratch));
    }

    int leaf(const sortexpr *node, double *value) const
    {
        switch (node->op) {
        case SORTEXPR_COSINE: *value = float_at(result->wt, rank); return 1;
        case SORTEXPR_DATE: *value = unsigned_at(result->date, rank); return 1;
        case SORTEXPR_NFIELD: {
            const char *name = string_arg(node, 0);
            if (name == nullptr)
                return fail(kArgumentsMismatch);
            std::string text;
            info(name, &text);
            *value = std::strtod(text.c_str(), nullptr);
            return 1;
        }
        case SORTEXPR_NTERM: *value = unsigned_at(result->word_count, rank); return 1;
        case SORTEXPR_NBFIELD: *value = unsigned_at(result->types_matched, rank); return 1;
        case SORTEXPR_PROXIMITY: *value = float_at(result->proximity, rank); return 1;
        case SORTEXPR_POSITION: *value = float_at(result->position, rank); return 1;
        case SORTEXPR_DENSITY: *value = float_at(result->density, rank); return 1;
        case SORTEXPR_FRESHNESS: *value = float_at(result->freshness, rank); return 1;
        default: return fail(kNotNumeric);
        }
    }

    int distance(int32_t op, double *value) const
    {
        return where->distance(op, static_cast<uint32_t>(get_at_dl_tab(result->doc_id, rank)), value);
    }
};

bool rank_in_range(const rux_result *result, uint32_t rank)
{
    // A rank is valid below the number of documents returned, so an empty result set has no valid
    // rank.
    return result != nullptr && rank < result->nb_doc_returned;
}

}   // namespace

int evaluate_by_rux_result_sortexpr(int32_t *comparison, const sortexpr *node, uint32_t a, const rux_result *result_a,
                                    const rux *index_a, uint32_t b, const rux_result *result_b, const rux *index_b,
                                    const rux_search_query *query, d_string *scratch)
{
    *comparison = 0;
    if (!rank_in_range(result_a, a) || !rank_in_range(result_b, b))
        return fail(kNoEntry);
    // Each side gets a location from its own index, because the two results may come from
    // different parts whose document numbers are unrelated. The request's point is the same for
    // both, so the distances can be compared.
    const location where_a(query, index_a);
    const location where_b(query, index_b);
    const result_doc doc_a{result_a, a, scratch, &where_a};
    const result_doc doc_b{result_b, b, scratch, &where_b};
    return compare(node, doc_a, doc_b, comparison);
}

int numeric_evaluate_by_rux_result_sortexpr(double *value, const sortexpr *node, uint32_t rank,
                                            const rux_result *result, const rux_search_query *query,
                                            const rux *index, d_string *scratch)
{
    *value = 0;
    if (!rank_in_range(result, rank))
        return fail(kNoEntry);
    const location where(query, index);
    const result_doc doc{result, rank, scratch, &where};
    return numeric_value(node, doc, value);
}
