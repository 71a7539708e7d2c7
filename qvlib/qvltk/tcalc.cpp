// tcalc: the calculator's lexer and grammar texts, its thirty evaluation actions, the
// operator grammar, and the life cycle of calculators and engines.
#include "qvltk/tcalc.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "qvltk/gramtext.h"
#include "qvltk/lang_support.h"
#include "qvltk/lexspec.h"
#include "qvltk/parse_repository.h"
#include "qvltk/tcalc_units.h"
#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvltk/ty_lri.h"
#include "qvmemd/mem.h"
#include "qvstd/c_numbers.h"
#include "qvstd/d_string.h"
#include "qvstd/plmr.h"

namespace {

// One state; longest match, an equal length goes to the earlier rule, so the words with a
// meaning of their own win over WORD.
const char kExpressionLexer[] = R"LEXER(
[0,/\s+/,"__ignore",0]
[0,/[0-9.]+/,"NUMBER",0]
[0,"+","PLUS_SIGN",0]
[0,"-","MINUS_SIGN",0]
[0,"*","STAR",0]
[0,"/","SLASH",0]
[0,"^","CARET",0]
[0,"(","LPAREN",0]
[0,")","RPAREN",0]
[0,"plus","PLUS",0]
[0,"minus","MINUS",0]
[0,"times","TIMES",0]
[0,/divided\s+by/,"DIVIDED_BY",0]
[0,/to\s+the\s+power\s+of/,"TO_THE_POWER_OF",0]
[0,/(?:deg(?:ree)?s?\s+)?(?:C|(?:[Cc]el(?:c|s)ius)|(?:[Cc]entigrade))/,"CELCIUS",0]
[0,/(?:deg(?:ree)?s?\s+)?(?:F|(?:[Ff]ahrenheit))/,"FAHRENHEIT",0]
[0,/in\s+(?:deg(?:ree)?s?\s+)?(?:C|(?:[Cc]el(?:c|s)ius)|(?:[Cc]entigrade))/,"IN_CELCIUS",0]
[0,/in\s+(?:deg(?:ree)?s?\s+)?(?:F|(?:[Ff]ahrenheit))/,"IN_FAHRENHEIT",0]
[0,/in(?:(?:to)|(?:\s+a(?:n)?))?/,"IN",0]
[0,"and","AND",0]
[0,"per","PER",0]
[0,"of","OF",0]
[0,/(?:the\s+)?square\s+root(?:\s+of)?/,"SQUARE_ROOT_OF",0]
[0,"square","SQUARE",0]
[0,"squared","SQUARED",0]
[0,"cubic","CUBIC",0]
[0,"cubed","CUBED",0]
[0,/sine?/,"SINE",0]
[0,/cos(?:ine)?/,"COSINE",0]
[0,/tan(?:gent)?/,"TANGENT",0]
[0,/(?:arcsine?)|(?:asin)/,"ARCSINE",0]
[0,/(?:arccos(?:ine)?)|(?:acos)/,"ARCCOSINE",0]
[0,/(?:arctan(?:gent)?)|(?:atan)/,"ARCTANGENT",0]
[0,"ln","LN",0]
[0,"log2","LOG2",0]
[0,"log","LOG",0]
[0,/(?:[a-zA-Z]+)|(?:astronomical units?)|(?:absolute zero)|(?:electron charge)|(?:metric tons?)|(?:nautical miles?)|(?:fl(?:uid)? (?:(?:ounces)|(?:oz))?)|(?:baker's dozen)|(?:(?:the )?speed of light)|(?:light years?)|(?:the answer to life,? the universe,? and everything)/,"WORD",0]
)LEXER";

// Two-operand operators are left-associative; a prefix function takes everything up to
// the next additive operator; a power binds looser than juxtaposition and takes a unary
// exponent; juxtaposition multiplies.
const char kExpressionGrammar[] = R"GRAMMAR(#ROOT ::= top_level_expression
top_level_expression ::= expression {reduce_rendering_callback_tcalc}
top_level_expression ::= expression IN expression {reduce_rendering_with_conversion_callback_tcalc}
top_level_expression ::= expression IN_CELCIUS {reduce_rendering_in_celcius_callback_tcalc}
top_level_expression ::= expression IN_FAHRENHEIT {reduce_rendering_in_fahrenheit_callback_tcalc}
expression ::= additive_expression
additive_expression ::= functional_expression
additive_expression ::= additive_expression PLUS_SIGN functional_expression {reduce_addition_callback_tcalc}
additive_expression ::= additive_expression PLUS functional_expression {reduce_addition_callback_tcalc}
additive_expression ::= additive_expression AND functional_expression {reduce_addition_callback_tcalc}
additive_expression ::= additive_expression MINUS functional_expression {reduce_subtraction_callback_tcalc}
additive_expression ::= additive_expression MINUS_SIGN functional_expression {reduce_subtraction_callback_tcalc}
functional_expression ::= multiplicative_expression
functional_expression ::= SINE functional_expression {reduce_sine_callback_tcalc}
functional_expression ::= COSINE functional_expression {reduce_cosine_callback_tcalc}
functional_expression ::= TANGENT functional_expression {reduce_tangent_callback_tcalc}
functional_expression ::= ARCSINE functional_expression {reduce_arcsine_callback_tcalc}
functional_expression ::= ARCCOSINE functional_expression {reduce_arccosine_callback_tcalc}
functional_expression ::= ARCTANGENT functional_expression {reduce_arctangent_callback_tcalc}
functional_expression ::= LN functional_expression {reduce_natural_logarithm_callback_tcalc}
functional_expression ::= LOG functional_expression {reduce_base_ten_logarithm_callback_tcalc}
functional_expression ::= LOG2 functional_expression {reduce_base_two_logarithm_callback_tcalc}
multiplicative_expression ::= power_expression
multiplicative_expression ::= multiplicative_expression STAR power_expression {reduce_multiplication_callback_tcalc}
multiplicative_expression ::= multiplicative_expression TIMES power_expression {reduce_multiplication_callback_tcalc}
multiplicative_expression ::= multiplicative_expression OF power_expression {reduce_multiplication_callback_tcalc}
multiplicative_expression ::= multiplicative_expression SLASH power_expression {reduce_division_callback_tcalc}
multiplicative_expression ::= multiplicative_expression DIVIDED_BY power_expression {reduce_division_callback_tcalc}
multiplicative_expression ::= multiplicative_expression PER power_expression {reduce_division_callback_tcalc}
power_expression ::= juxtapositive_expression
power_expression ::= power_expression CARET unary_expression {reduce_power_callback_tcalc}
power_expression ::= power_expression TO_THE_POWER_OF unary_expression {reduce_power_callback_tcalc}
juxtapositive_expression ::= unary_expression
juxtapositive_expression ::= juxtapositive_expression primary_expression {reduce_juxtaposition_callback_tcalc}
juxtapositive_expression ::= juxtapositive_expression CELCIUS {reduce_celcius_quantity_callback_tcalc}
juxtapositive_expression ::= juxtapositive_expression FAHRENHEIT {reduce_fahrenheit_quantity_callback_tcalc}
unary_expression ::= primary_expression
unary_expression ::= MINUS_SIGN unary_expression {reduce_negation_callback_tcalc}
unary_expression ::= SQUARE unary_expression {reduce_prefix_squaring_callback_tcalc}
unary_expression ::= unary_expression SQUARED {reduce_postfix_squaring_callback_tcalc}
unary_expression ::= CUBIC unary_expression {reduce_prefix_cubing_callback_tcalc}
unary_expression ::= unary_expression CUBED {reduce_postfix_cubing_callback_tcalc}
unary_expression ::= SQUARE_ROOT_OF unary_expression {reduce_prefix_square_rooting_callback_tcalc}
primary_expression ::= NUMBER {reduce_number_callback_tcalc}
primary_expression ::= WORD {reduce_unit_callback_tcalc}
primary_expression ::= LPAREN expression RPAREN {reduce_parens_callback_tcalc}
)GRAMMAR";

// Maps the operator texts to one token and drops spaces, numbers, parentheses and plain words, so
// the grammar below sees operators alone. Longest match lets `sink` go to the word rule although
// `sin` is an operator. `and`, `per`, `of` and a bare `square` have no rule here, so they too fall
// to the word rule and do not count.
const char kOperatorLexer[] = R"LEXER(
[0,"+","EXPLICIT_OPERATOR",0]
[0,"-","EXPLICIT_OPERATOR",0]
[0,"*","EXPLICIT_OPERATOR",0]
[0,"/","EXPLICIT_OPERATOR",0]
[0,"^","EXPLICIT_OPERATOR",0]
[0,"(","__ignore",0]
[0,")","__ignore",0]
[0,"plus","EXPLICIT_OPERATOR",0]
[0,"minus","EXPLICIT_OPERATOR",0]
[0,"times","EXPLICIT_OPERATOR",0]
[0,/divided\s+by/,"EXPLICIT_OPERATOR",0]
[0,/to\s+the\s+power\s+of/,"EXPLICIT_OPERATOR",0]
[0,/in(?:(?:to)|(?:\s+a(?:n)?))?/,"EXPLICIT_OPERATOR",0]
[0,/(?:the\s+)?square\s+root(?:\s+of)?/,"EXPLICIT_OPERATOR",0]
[0,"squared","EXPLICIT_OPERATOR",0]
[0,"cubed","EXPLICIT_OPERATOR",0]
[0,/sine?/,"EXPLICIT_OPERATOR",0]
[0,/cos(?:ine)?/,"EXPLICIT_OPERATOR",0]
[0,/tan(?:gent)?/,"EXPLICIT_OPERATOR",0]
[0,/(?:arcsine?)|(?:asin)/,"EXPLICIT_OPERATOR",0]
[0,/(?:arccos(?:ine)?)|(?:acos)/,"EXPLICIT_OPERATOR",0]
[0,/(?:arctan(?:gent)?)|(?:atan)/,"EXPLICIT_OPERATOR",0]
[0,"ln","EXPLICIT_OPERATOR",0]
[0,"log2","EXPLICIT_OPERATOR",0]
[0,"log","EXPLICIT_OPERATOR",0]
[0,/\s+/,"__ignore",0]
[0,/[0-9.]+/,"__ignore",0]
[0,/[a-zA-Z]+/,"__ignore",0]
)LEXER";

// No rule has an action: the parse serves as a yes or no. The list must be nonempty, so `5 km`,
// which leaves no token after the ignored ones, does not match, while `5 + 3` leaves one and does.
const char kOperatorGrammar[] = R"GRAMMAR(#ROOT ::= nonempty_list_of_explicit_operators
nonempty_list_of_explicit_operators ::= EXPLICIT_OPERATOR
nonempty_list_of_explicit_operators ::= nonempty_list_of_explicit_operators EXPLICIT_OPERATOR
)GRAMMAR";

// The natural logarithm of 2, the divisor in log_two.
constexpr double kLnTwo = 0.6931471805599453;

// An amount in base units with one integer power per dimension: 9.8 m/s^2 is value 9.8 with
// exponents 1, 0, -2, 0, 0. The exponent order is that of the TCALC_ indexes and of kSymbols, and
// the literal arrays below rely on it. Quantities come from the engine's pool and are not freed
// one by one.
struct quantity {
    double value;
    int32_t exponents[TCALC_NB_BASE_DIMENSIONS];   // m, kg, s, K, A
};

// The state of one calculate_tcalc call. It lives on that function's stack and reaches the actions
// as their user pointer; the quantities themselves travel through the parser's value slots.
struct evaluation {
    const tcalc *calculator;
    tcalc_engine *engine;
    d_string *output;   // or null
    int error;          // once set, every later action does nothing
};

evaluation *context_of(void *user) { return static_cast<evaluation *>(user); }
// The cast is unchecked, so an action must pick the right slot: for `a + b` the quantities are
// v[0] and v[2], while v[1] belongs to the operator's token.
quantity *quantity_of(void *value) { return static_cast<quantity *>(value); }

// Returns null so that an action can end with `return fail(c)`. The flag, not the null, carries
// the failure to the end: calculate_tcalc reads it after the parse.
void *fail(evaluation *c)
{
    c->error = 1;
    return nullptr;
}

// Holds for plain numbers and also for ratios whose units cancelled, as in m / m, where the
// exponents come to 1 - 1 = 0.
bool dimensionless(const quantity *q)
{
    for (int32_t e : q->exponents)
        if (e != 0)
            return false;
    return true;
}

// Comparing bytes is enough, as the exponents are plain 32-bit integers in an array without
// padding.
bool same_dimension(const quantity *a, const quantity *b)
{
    return memcmp(a->exponents, b->exponents, sizeof a->exponents) == 0;
}

// True for kelvin to the first power and nothing else: K^2 or m K is not a temperature here.
bool is_kelvin(const quantity *q)
{
    for (uint32_t i = 0; i < TCALC_NB_BASE_DIMENSIONS; i++)
        if (q->exponents[i] != (i == TCALC_KELVIN ? 1 : 0))
            return false;
    return true;
}

// A new quantity from the pool; a value that is not finite (an overflow, a huge power) is
// an evaluation error rather than "inf" in the output.
void *make(evaluation *c, double value, const int32_t *exponents)
{
    if (!std::isfinite(value))
        return fail(c);
    // The quantity stays valid until calculate_tcalc clears the pool after the parse, so actions
    // may hand the pointer on freely within one calculation.
    auto *q = static_cast<quantity *>(plmr_alloc(c->engine->pool, sizeof(quantity)));
    if (q == nullptr)
        return fail(c);
    q->value = value;
    // The size is that of the whole array in the quantity, while the parameter is a bare pointer:
    // callers must pass all the dimensions. The copy also means that the source, an operand or an
    // entry of the unit table, is not shared with the result.
    memcpy(q->exponents, exponents, sizeof q->exponents);
    return q;
}

// Exponents a * scale + b * sign, refused when one leaves the 32-bit range.
bool combine(int32_t *out, const quantity *a, int64_t scale, const quantity *b, int64_t sign)
{
    for (uint32_t i = 0; i < TCALC_NB_BASE_DIMENSIONS; i++) {
        // The sum is made in 64 bits so that the range test sees the true value. For (m/s) / s the
        // seconds give -1 * 1 + 1 * -1 = -2. A null b leaves only the scaling, which is what the
        // powers need.
        const int64_t e = static_cast<int64_t>(a->exponents[i]) * scale + (b != nullptr ? b->exponents[i] * sign : 0);
        if (e > INT32_MAX || e < INT32_MIN)
            return false;
        // After a refusal the earlier entries of out are already written, so a caller must drop
        // the array when the result is false.
        out[i] = static_cast<int32_t>(e);
    }
    return true;
}

// Whether an action may go on: not once the flag is set; a missing value (a refused
// allocation) sets it.
bool operands_ready(evaluation *c, const void *a, const void *b)
{
    // The flag is tested first: after an error a null operand is just its consequence, and there
    // is nothing more to record.
    if (c->error)
        return false;
    if (a == nullptr || b == nullptr) {
        c->error = 1;
        return false;
    }
    return true;
}

// Passing the same pointer twice makes the two-operand test serve for one.
bool operand_ready(evaluation *c, const void *a) { return operands_ready(c, a, a); }

// Multiplies for sign 1 and divides for sign -1; the same sign adds or subtracts the right side's
// exponents, so value and dimension cannot drift apart.
void *multiply(evaluation *c, void *left, void *right, int64_t sign)
{
    if (!operands_ready(c, left, right))
        return nullptr;
    const quantity *a = quantity_of(left);
    const quantity *b = quantity_of(right);
    int32_t e[TCALC_NB_BASE_DIMENSIONS];
    if (!combine(e, a, 1, b, sign))
        return fail(c);
    if (sign < 0) {
        // Tested before the division, so a zero divisor, negative zero included, is an error
        // whatever the dividend.
        if (b->value == 0)
            return fail(c);
        return make(c, a->value / b->value, e);
    }
    return make(c, a->value * b->value, e);
}

// Adds for sign 1, subtracts for -1. Both values are already in base units, so equal dimensions
// are all that is needed to combine them, and the left side's exponents serve for the result.
void *add(evaluation *c, void *left, void *right, double sign)
{
    if (!operands_ready(c, left, right))
        return nullptr;
    const quantity *a = quantity_of(left);
    const quantity *b = quantity_of(right);
    if (!same_dimension(a, b))
        return fail(c);
    return make(c, a->value + sign * b->value, a->exponents);
}

// Raises value and dimension together: for n = 2 a quantity of 2 m becomes 4 with the metre
// exponent 1 * 2 = 2.
void *integer_power(evaluation *c, void *operand, int n)
{
    if (!operand_ready(c, operand))
        return nullptr;
    const quantity *q = quantity_of(operand);
    int32_t e[TCALC_NB_BASE_DIMENSIONS];
    if (!combine(e, q, n, nullptr, 0))
        return fail(c);
    return make(c, std::pow(q->value, n), e);
}

// Functions of a dimensionless value; inside tells whether the value is in the domain.
template <double (*Function)(double)>
void *dimensionless_function(evaluation *c, void *operand, bool (*inside)(double))
{
    if (!operand_ready(c, operand))
        return nullptr;
    const quantity *q = quantity_of(operand);
    // A null inside means that the function takes every finite value. The dimension is tested
    // first, so a length under a sine fails whatever its size.
    if (!dimensionless(q) || (inside != nullptr && !inside(q->value)))
        return fail(c);
    // The operand passed the dimension test, so its exponents are all zero and serve as the
    // result's. A result that is not finite is still refused by make.
    return make(c, Function(q->value), q->exponents);
}

// Both ends belong to the domain: the arcsine of 1 is defined, just above it there is none.
bool unit_interval(double v) { return v >= -1 && v <= 1; }
// Zero is outside, as its logarithm is minus infinity.
bool positive(double v) { return v > 0; }
// For 8 this is 2.0794 / 0.6931, about 3.
double log_two(double v) { return std::log(v) / kLnTwo; }
// These wrappers give the template one plain function of a double each; the names in std are
// overloaded for several types. Angles are in radians, as in the C library.
double sine(double v) { return std::sin(v); }
double cosine(double v) { return std::cos(v); }
double tangent(double v) { return std::tan(v); }
double arcsine(double v) { return std::asin(v); }
double arccosine(double v) { return std::acos(v); }
double arctangent(double v) { return std::atan(v); }
double natural_log(double v) { return std::log(v); }
double log_ten(double v) { return std::log10(v); }

// The values are numbered from 0 along the right side of the rule: v[0] is the function's keyword
// and v[1] its operand. The eight actions that follow use the same layout.
void *sine_action(void *u, void **v) { return dimensionless_function<sine>(context_of(u), v[1], nullptr); }
void *cosine_action(void *u, void **v) { return dimensionless_function<cosine>(context_of(u), v[1], nullptr); }
void *tangent_action(void *u, void **v) { return dimensionless_function<tangent>(context_of(u), v[1], nullptr); }
void *arcsine_action(void *u, void **v) { return dimensionless_function<arcsine>(context_of(u), v[1], unit_interval); }
void *arccosine_action(void *u, void **v)
{
    return dimensionless_function<arccosine>(context_of(u), v[1], unit_interval);
}
void *arctangent_action(void *u, void **v)
{
    return dimensionless_function<arctangent>(context_of(u), v[1], nullptr);
}
void *natural_log_action(void *u, void **v) { return dimensionless_function<natural_log>(context_of(u), v[1], positive); }
void *log_ten_action(void *u, void **v) { return dimensionless_function<log_ten>(context_of(u), v[1], positive); }
void *log_two_action(void *u, void **v) { return dimensionless_function<log_two>(context_of(u), v[1], positive); }

// Serves the rules for `+`, `plus` and `and` alike, since all three put their operands in slots 0
// and 2.
void *addition_action(void *u, void **v) { return add(context_of(u), v[0], v[2], 1); }
void *subtraction_action(void *u, void **v) { return add(context_of(u), v[0], v[2], -1); }
void *multiplication_action(void *u, void **v) { return multiply(context_of(u), v[0], v[2], 1); }
void *division_action(void *u, void **v) { return multiply(context_of(u), v[0], v[2], -1); }
// No operator token stands between the operands, so the right one is v[1]. This is how `5 km` gets
// its value: the number 5 times the quantity that unit_action made for the word.
void *juxtaposition_action(void *u, void **v) { return multiply(context_of(u), v[0], v[1], 1); }
// Hands on the inner quantity itself, without a copy. A null inside is passed on too, and the next
// action's operand test turns it into an error.
void *parens_action(void *u, void **v) { return context_of(u)->error ? nullptr : v[1]; }
void *prefix_squaring_action(void *u, void **v) { return integer_power(context_of(u), v[1], 2); }
// A postfix word comes after its operand, so the operand is v[0] here and v[1] in the prefix form.
void *postfix_squaring_action(void *u, void **v) { return integer_power(context_of(u), v[0], 2); }
void *prefix_cubing_action(void *u, void **v) { return integer_power(context_of(u), v[1], 3); }
void *postfix_cubing_action(void *u, void **v) { return integer_power(context_of(u), v[0], 3); }

// The grammar binds this minus tighter than a power, so `-2^2` negates first and gives 4.
void *negation_action(void *u, void **v)
{
    evaluation *c = context_of(u);
    if (!operand_ready(c, v[1]))
        return nullptr;
    return make(c, -quantity_of(v[1])->value, quantity_of(v[1])->exponents);
}

// The base is a whole juxtaposition: `2 m^2` arrives as 2 m raised to 2 and gives 4 m^2. Powers
// group to the left, so `2^3^2` is 8^2 = 64.
void *power_action(void *u, void **v)
{
    evaluation *c = context_of(u);
    if (!operands_ready(c, v[0], v[2]))
        return nullptr;
    const quantity *base = quantity_of(v[0]);
    const quantity *exponent = quantity_of(v[2]);
    const double n = exponent->value;
    const bool integral = std::floor(n) == n;
    // The exponent must be a pure number. Zero to a power of zero or less is refused, 0^0
    // included, and so is a negative base with a fractional exponent, which has no real result.
    if (!dimensionless(exponent) || (base->value == 0 && n <= 0) || (base->value < 0 && !integral))
        return fail(c);
    // The zeros stay for a dimensionless base, which may therefore take a fractional exponent:
    // 2^0.5 is fine.
    int32_t e[TCALC_NB_BASE_DIMENSIONS] = {0, 0, 0, 0, 0};
    if (!dimensionless(base)) {
        // A base with a dimension needs a nonzero whole power, because exponents are integers. The
        // order of the tests matters: the size is checked before the cast, as converting a double
        // beyond the integer's range is undefined, and the same bound keeps the product in combine
        // within 64 bits.
        if (n == 0 || !integral || std::fabs(n) > INT32_MAX || !combine(e, base, static_cast<int64_t>(n), nullptr, 0))
            return fail(c);
    }
    return make(c, std::pow(base->value, n), e);
}

void *square_rooting_action(void *u, void **v)
{
    evaluation *c = context_of(u);
    if (!operand_ready(c, v[1]))
        return nullptr;
    const quantity *q = quantity_of(v[1]);
    if (q->value < 0)
        return fail(c);
    int32_t e[TCALC_NB_BASE_DIMENSIONS];
    for (uint32_t i = 0; i < TCALC_NB_BASE_DIMENSIONS; i++) {
        // Each exponent must be even, or the root would need a fractional one: m^2 gives m, m^3 is
        // an error. Comparing with zero covers negative exponents as well, since -1 % 2 is -1 in
        // C++, and the halving below is then exact.
        if (q->exponents[i] % 2 != 0)
            return fail(c);
        e[i] = q->exponents[i] / 2;
    }
    return make(c, std::sqrt(q->value), e);
}

// Celsius and Fahrenheit quantities become kelvin with the 273.15 offset.
void *temperature(evaluation *c, void *operand, double scale, double zero)
{
    if (!operand_ready(c, operand))
        return nullptr;
    const quantity *q = quantity_of(operand);
    // Only a bare number can take a temperature word; a quantity that is already kelvin, or a
    // length, is refused.
    if (!dimensionless(q))
        return fail(c);
    // The 1 stands at the kelvin place of the m, kg, s, K, A order, the same place that is_kelvin
    // tests through TCALC_KELVIN.
    const int32_t kelvin[TCALC_NB_BASE_DIMENSIONS] = {0, 0, 0, 1, 0};
    // For 212 Fahrenheit: (212 - 32) / 1.8 + 273.15 = 373.15. The zero is taken off before
    // scaling, the reverse of the order in rendering_in_temperature.
    return make(c, (q->value - zero) / scale + TCALC_CELSIUS_ZERO, kelvin);
}

void *celcius_quantity_action(void *u, void **v) { return temperature(context_of(u), v[0], 1, 0); }
// The scale and zero must match those in rendering_in_fahrenheit_action, or `212 F in F` would not
// give 212 back.
void *fahrenheit_quantity_action(void *u, void **v) { return temperature(context_of(u), v[0], 1.8, 32); }

// Only for the slots of NUMBER and WORD, which hold tokens; the cast is not checked.
const char *text_of(void *token) { return get_match_string_tlex_token(static_cast<tlex_token *>(token)); }

void *number_action(void *u, void **v)
{
    evaluation *c = context_of(u);
    if (!operand_ready(c, v[0]))
        return nullptr;
    // The NUMBER rule takes any mix of digits and points, so `1.2.3` arrives as one token and
    // reads as 1.2. A sign is not part of the token; negation_action applies it.
    const char *text = text_of(v[0]);
    const int32_t none[TCALC_NB_BASE_DIMENSIONS] = {0, 0, 0, 0, 0};
    // The longest prefix that reads as a number; "." alone reads as 0, as in the C library.
    return make(c, text != nullptr ? c_strtod(text, nullptr) : 0, none);
}

void *unit_action(void *u, void **v)
{
    evaluation *c = context_of(u);
    if (!operand_ready(c, v[0]))
        return nullptr;
    // The factor is the unit's size in base units, so a word alone is a quantity of one such unit.
    // An unknown word fails the whole calculation.
    const tcalc_unit *unit = get_tcalc_units(c->calculator->units, text_of(v[0]));
    if (unit == nullptr)
        return fail(c);
    return make(c, unit->factor, unit->exponents);
}

// Writes the text when the evaluation holds no error and an output is given.
void emit(evaluation *c, const char *text)
{
    // With a null output the calculation still runs and reports its errors, it just writes
    // nothing. A failed copy counts as an evaluation error, so the caller does not take a missing
    // result for a good one.
    if (c->output != nullptr && strcpy_d_string(c->output, text) == 0)
        c->error = 1;
}

// Writes a bare number: the conversions name their unit in the question, so the answer carries
// none.
void emit_number(evaluation *c, double value, int precision)
{
    char text[64];
    c_format_g(text, sizeof text, value, precision);
    emit(c, text);
}

void *rendering_action(void *u, void **v)
{
    evaluation *c = context_of(u);
    if (!operand_ready(c, v[0]))
        return nullptr;
    const quantity *q = quantity_of(v[0]);
    // The printing order puts kilograms before metres, while kSymbols below follows the exponent
    // order. Both are indexed by the same TCALC_ value, so changing the printing order needs no
    // change to the symbols.
    static const uint32_t kOrder[] = {TCALC_KILOGRAM, TCALC_METRE, TCALC_SECOND, TCALC_KELVIN, TCALC_AMPERE};
    static const char *const kSymbols[] = {"m", "kg", "s", "K", "A"};
    // At most 24 bytes of number and five units of at most 15 bytes each, plus " /".
    char text[160];
    size_t length = static_cast<size_t>(c_format_g(text, 64, q->value, 10));
    bool negatives = false;
    // Two passes: positive exponents first, then the negative ones after a slash with their sign
    // turned. With value 1 and exponents 1, 1, -2 for m, kg, s the first pass writes `1 kg m` and
    // notes a negative, the second adds ` / s^2`.
    for (int sign = 1; sign >= -1; sign -= 2) {
        // Without a negative exponent there is no second pass, so no slash is left hanging.
        if (sign < 0 && !negatives)
            break;
        if (sign < 0)
            length += static_cast<size_t>(snprintf(text + length, sizeof text - length, " /"));
        for (uint32_t i : kOrder) {
            // Widened before the sign is turned, as the negative of the smallest 32-bit integer
            // does not fit in 32 bits.
            const int64_t e = static_cast<int64_t>(q->exponents[i]) * sign;
            negatives = negatives || e < 0;
            if (e <= 0)
                continue;
            // An exponent of 1 is written as the symbol alone. The added length moves the write
            // position on, so each unit lands after the previous one.
            length += static_cast<size_t>(
                e == 1 ? snprintf(text + length, sizeof text - length, " %s", kSymbols[i])
                       : snprintf(text + length, sizeof text - length, " %s^%lld", kSymbols[i],
                                  static_cast<long long>(e)));
        }
    }
    emit(c, text);
    // Returns the operand as a non-null value of the rule; the answer itself is the text.
    return v[0];
}

void *rendering_with_conversion_action(void *u, void **v)
{
    evaluation *c = context_of(u);
    if (!operands_ready(c, v[0], v[2]))
        return nullptr;
    const quantity *a = quantity_of(v[0]);
    const quantity *b = quantity_of(v[2]);
    // The 0 only avoids the division; the test below refuses a zero divisor before the quotient is
    // used.
    const double quotient = b->value != 0 ? a->value / b->value : 0;
    // The right side may be any expression of the same dimension: 3000 m in 2 m gives 1500. This
    // quotient does not pass through make, so it needs its own test for an overflow.
    if (!same_dimension(a, b) || b->value == 0 || !std::isfinite(quotient))
        return fail(c);
    emit_number(c, quotient, 6);
    return v[0];
}

void *rendering_in_temperature(evaluation *c, void *operand, double scale, double zero)
{
    if (!operand_ready(c, operand))
        return nullptr;
    const quantity *q = quantity_of(operand);
    // Undoes temperature: 373.15 K gives (373.15 - 273.15) * 1.8 + 32 = 212 Fahrenheit.
    const double degrees = (q->value - TCALC_CELSIUS_ZERO) * scale + zero;
    // A plain number is refused here, as it holds no temperature to convert. The finite test is
    // needed because scaling a huge value can overflow outside make.
    if (!is_kelvin(q) || !std::isfinite(degrees))
        return fail(c);
    emit_number(c, degrees, 6);
    return operand;
}

void *rendering_in_celcius_action(void *u, void **v) { return rendering_in_temperature(context_of(u), v[0], 1, 0); }
void *rendering_in_fahrenheit_action(void *u, void **v)
{
    return rendering_in_temperature(context_of(u), v[0], 1.8, 32);
}

// Joins the names in braces in kExpressionGrammar to their functions. A renamed action must change
// in both places; several rules may share one entry, as the three additions do.
const lang_action kActions[] = {
    {"reduce_rendering_callback_tcalc", rendering_action},
    {"reduce_rendering_with_conversion_callback_tcalc", rendering_with_conversion_action},
    {"reduce_rendering_in_celcius_callback_tcalc", rendering_in_celcius_action},
    {"reduce_rendering_in_fahrenheit_callback_tcalc", rendering_in_fahrenheit_action},
    {"reduce_addition_callback_tcalc", addition_action},
    {"reduce_subtraction_callback_tcalc", subtraction_action},
    {"reduce_sine_callback_tcalc", sine_action},
    {"reduce_cosine_callback_tcalc", cosine_action},
    {"reduce_tangent_callback_tcalc", tangent_action},
    {"reduce_arcsine_callback_tcalc", arcsine_action},
    {"reduce_arccosine_callback_tcalc", arccosine_action},
    {"reduce_arctangent_callback_tcalc", arctangent_action},
    {"reduce_natural_logarithm_callback_tcalc", natural_log_action},
    {"reduce_base_ten_logarithm_callback_tcalc", log_ten_action},
    {"reduce_base_two_logarithm_callback_tcalc", log_two_action},
    {"reduce_multiplication_callback_tcalc", multiplication_action},
    {"reduce_division_callback_tcalc", division_action},
    {"reduce_power_callback_tcalc", power_action},
    {"reduce_juxtaposition_callback_tcalc", juxtaposition_action},
    {"reduce_celcius_quantity_callback_tcalc", celcius_quantity_action},
    {"reduce_fahrenheit_quantity_callback_tcalc", fahrenheit_quantity_action},
    {"reduce_negation_callback_tcalc", negation_action},
    {"reduce_prefix_squaring_callback_tcalc", prefix_squaring_action},
    {"reduce_postfix_squaring_callback_tcalc", postfix_squaring_action},
    {"reduce_prefix_cubing_callback_tcalc", prefix_cubing_action},
    {"reduce_postfix_cubing_callback_tcalc", postfix_cubing_action},
    {"reduce_prefix_square_rooting_callback_tcalc", square_rooting_action},
    {"reduce_number_callback_tcalc", number_action},
    {"reduce_unit_callback_tcalc", unit_action},
    {"reduce_parens_callback_tcalc", parens_action},
};
// Catches an entry added or dropped by accident; a misspelled name keeps the count and is caught
// by all_bound instead.
static_assert(std::size(kActions) == 30);

// Every rule written with an action has its function: the binding raised for any that has
// none, or could not be made.
bool all_bound(const ty *grammar)
{
    const ty_lri *t = grammar->tables;
    // Rules without an action, such as those that pass a single symbol up, are exempt. Checking at
    // creation makes a missing function fail init_tcalc instead of a later calculation.
    for (uint32_t rule = 0; rule < t->nb_rules; rule++)
        if (t->no_action[rule] == 0 && t->functions[rule] == nullptr)
            return false;
    return true;
}

bool compile(tcalc *calculator, treg_engine *regex)
{
    // Needs the parse repository that init_tcalc opens around this call. Each result goes straight
    // into the calculator, so after a failure free_tcalc finds whatever was built.
    calculator->expression_grammar =
        lang_compile_grammar(kExpressionGrammar, string_to_tlex_obj(kExpressionLexer, regex), regex);
    calculator->operator_grammar =
        lang_compile_grammar(kOperatorGrammar, string_to_tlex_obj(kOperatorLexer, regex), regex);
    if (calculator->expression_grammar == nullptr || calculator->operator_grammar == nullptr)
        return false;
    // Only the expression grammar is bound; the operator grammar has no actions.
    lang_bind_actions(calculator->expression_grammar, kActions, std::size(kActions), nullptr);
    return all_bound(calculator->expression_grammar);
}

}  // namespace

tcalc *init_tcalc()
{
    // Zeroed memory lets free_tcalc run on a half-built calculator: a grammar that was not made is
    // null and is skipped.
    auto *calculator = static_cast<tcalc *>(qv_alloc0(sizeof(tcalc)));
    if (calculator == nullptr)
        return nullptr;
    bool ok = false;
    // The repository and the regex engine are needed only while the grammars are compiled, and
    // both are released here whether or not that succeeded.
    if (create_parse_repository() == 1) {
        treg_engine *regex = init_treg_engine();
        ok = regex != nullptr && compile(calculator, regex);
        rm_treg_engine(regex, 0);
        delete_parse_repository();
    }
    // The units come last, and their null pointer stands for every failure so far, so one test
    // covers the grammars and the unit table.
    calculator->units = ok ? init_tcalc_units() : nullptr;
    if (calculator->units == nullptr) {
        free_tcalc(calculator);
        return nullptr;
    }
    return calculator;
}

// Takes a null or partly built calculator. Engines are separate objects and have to be freed on
// their own.
void free_tcalc(tcalc *calculator)
{
    if (calculator == nullptr)
        return;
    free_tcalc_units(calculator->units);
    if (calculator->expression_grammar != nullptr)
        rm_ty(calculator->expression_grammar, 0);
    if (calculator->operator_grammar != nullptr)
        rm_ty(calculator->operator_grammar, 0);
    qv_free(calculator);
}

// Holds what changes during a calculation: the parser's state and the pool of quantities. The
// calculator is only read, but an engine serves one calculation at a time, since each one clears
// the pool when it ends.
tcalc_engine *init_tcalc_engine()
{
    auto *engine = static_cast<tcalc_engine *>(qv_alloc0(sizeof(tcalc_engine)));
    if (engine == nullptr)
        return nullptr;
    engine->parser = init_ty_engine();
    engine->pool = init_plmr(TCALC_POOL_BLOCK);
    // Either part may be missing; free_tcalc_engine releases the one that was made.
    if (engine->parser == nullptr || engine->pool == nullptr) {
        free_tcalc_engine(engine);
        return nullptr;
    }
    return engine;
}

void free_tcalc_engine(tcalc_engine *engine)
{
    if (engine == nullptr)
        return;
    if (engine->parser != nullptr)
        rm_ty_engine(engine->parser, 0);
    free_plmr(engine->pool);
    qv_free(engine);
}

int32_t calculate_tcalc(const tcalc *calculator, tcalc_engine *engine, const char *text, d_string *output)
{
    // Cleared before the arguments are tested, so even a call with a null text leaves no earlier
    // answer in the output.
    if (output != nullptr)
        clear_d_string(output);
    if (calculator == nullptr || engine == nullptr || text == nullptr)
        return -1;
    evaluation c{calculator, engine, output, 0};
    // The evaluation happens inside the parse: the actions run as rules are reduced, and a
    // top-level rule writes the output.
    const int parsed = parse_str_ty(&c, text, calculator->expression_grammar, engine->parser);
    // Every quantity ends here. Nothing below needs one: the answer is already text in the output
    // and the error flag is in c.
    clear_plmr(engine->pool);
    // Measured after the clear, so it weighs what the pool holds on to between calculations. One
    // that grew past the limit is replaced, so a single huge expression does not keep its memory
    // for the engine's whole life.
    if (mem_plmr(engine->pool) > TCALC_POOL_KEPT) {
        // The old pool stays when no fresh one can be had: it still serves.
        if (plmr *fresh = init_plmr(TCALC_POOL_BLOCK); fresh != nullptr) {
            free_plmr(engine->pool);
            engine->pool = fresh;
        }
    }
    trim_ty_engine(engine->parser);   // a long text leaves no large stack behind
    // Both tests are needed: `1 / 0` is a correct sentence of the grammar and only sets the flag,
    // while `1 +` fails in the parse.
    if (parsed == 1 && c.error == 0)
        return 0;
    // Removes anything written before the failure was known, so -1 comes with an empty output.
    if (output != nullptr)
        clear_d_string(output);
    return -1;
}

int expression_uses_an_explicit_operator_tcalc(const tcalc *calculator, tcalc_engine *engine, const char *text)
{
    if (calculator == nullptr || engine == nullptr || text == nullptr)
        return 0;
    // No action runs in this grammar, so there is no evaluation to pass and the engine's pool is
    // not touched. The parser's result is the answer: 1 when at least one operator was found, as
    // in `2 plus 3`.
    const int parsed = parse_str_ty(nullptr, text, calculator->operator_grammar, engine->parser);
    trim_ty_engine(engine->parser);   // a long text's error text is not kept
    return parsed;
}
