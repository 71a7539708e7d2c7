// tcalc: a calculator of arithmetic expressions written in symbols or English words, with
// physical units, rendered in SI base units or converted into a unit the expression asks
// for ("1 mile in km", "100 degrees C in F"). Its lexer and grammar are texts compiled by
// the toolkit; each reduction calls one evaluation action. A second small grammar tells
// whether a text holds an explicit arithmetic operator. The calculator is read-only once
// made and shared by threads; each thread evaluates with its own engine.
#pragma once

#include <cstdint>

struct d_string;
struct plmr;
struct ty;
struct ty_engine;
struct tcalc_units;

constexpr uint32_t TCALC_POOL_BLOCK = 1024;   // block size of an engine's quantity pool
// An engine's pool that grew past this many bytes (64 KiB) for a long text is replaced by a
// fresh one after the evaluation, so a worker does not keep its largest evaluation's blocks.
constexpr uint32_t TCALC_POOL_KEPT = 64 * 1024;
// Celsius zero in kelvin. Temperatures read and rendered with this offset, so that 0
// degrees C is 273.15 K, the freezing point of water.
constexpr double TCALC_CELSIUS_ZERO = 273.15;

struct tcalc {
    ty *expression_grammar;   // owned, the evaluation actions bound; its tables hold the lexer
    ty *operator_grammar;     // owned, without actions; its tables hold the lexer
    tcalc_units *units;       // owned
};

struct tcalc_engine {
    ty_engine *parser;   // owned
    plmr *pool;          // the quantities of one evaluation; cleared after each, renewed past TCALC_POOL_KEPT
};

// Life cycle. init_tcalc compiles both grammars with the built-in language repository
// (created for the call and deleted after; one that is current stays current) and fills
// the unit table; null after an error (raised, or the compile's reason in its parser).
tcalc *init_tcalc();
void free_tcalc(tcalc *calculator);             // null passes
tcalc_engine *init_tcalc_engine();              // null after a memory error
void free_tcalc_engine(tcalc_engine *engine);   // null passes

// Evaluation. Both calls leave the engine trimmed (its parser's stack and texts, its pool),
// so a long text's room is not kept. calculate_ clears output (when given), evaluates text;
// 0 with the rendered result in output, or -1 with output empty when the text does not
// parse or an evaluation condition fails (unknown unit, mismatched dimensions, division by
// zero, a power, root, logarithm or trigonometric condition, a result that is not finite).
// Reports no message.
int32_t calculate_tcalc(const tcalc *calculator, tcalc_engine *engine, const char *text, d_string *output);
// Non-zero when the text, read by the operator lexer, is one or more explicit operators
// with numbers, words, blanks and parentheses ignored; 0 otherwise, also when a character
// of the text matches no token (a comma) or an argument is null.
int expression_uses_an_explicit_operator_tcalc(const tcalc *calculator, tcalc_engine *engine, const char *text);
