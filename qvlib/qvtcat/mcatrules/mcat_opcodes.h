// Operator codes of the rule language: the rule parser stores them in rule programs and the
// evaluator dispatches on them, so both share this one table. Codes outside 1..20 never hold.
#pragma once

#include <cstdint>

constexpr uint32_t MCAT_OP_AND = 1;
constexpr uint32_t MCAT_OP_OR = 2;
constexpr uint32_t MCAT_OP_NOT = 3;
constexpr uint32_t MCAT_OP_MIN = 4;         // MIN_n
constexpr uint32_t MCAT_OP_DIST = 5;        // DIST_n
constexpr uint32_t MCAT_OP_SENT = 6;
constexpr uint32_t MCAT_OP_PAR = 7;
constexpr uint32_t MCAT_OP_START = 8;       // START_n
constexpr uint32_t MCAT_OP_END = 9;         // END_n
constexpr uint32_t MCAT_OP_ORD = 10;
constexpr uint32_t MCAT_OP_MINOC = 11;      // MINOC_n
constexpr uint32_t MCAT_OP_MAXPAR = 12;     // MAXPAR_n
constexpr uint32_t MCAT_OP_MAXSENT = 13;    // MAXSENT_n
constexpr uint32_t MCAT_OP_NOTIN = 14;
constexpr uint32_t MCAT_OP_NOTINSENT = 15;
constexpr uint32_t MCAT_OP_NOTINPAR = 16;
constexpr uint32_t MCAT_OP_PARPOS = 17;     // PARPOS_n, stored as n - 1
constexpr uint32_t MCAT_OP_ORDDIST = 18;    // ORDDIST_n
constexpr uint32_t MCAT_OP_MAXOC = 19;      // MAXOC_n
constexpr uint32_t MCAT_OP_NOTINDIST = 20;  // NOTINDIST_n

constexpr uint32_t MCAT_OP_FIRST = MCAT_OP_AND;
constexpr uint32_t MCAT_OP_LAST = MCAT_OP_NOTINDIST;

// A term cell of a rule program holds its term number plus this offset.
constexpr int32_t MCAT_TERM_CELL_OFFSET = 1000;

// Weight kinds of a node (relevancy mode 4).
constexpr int32_t MCAT_WEIGHT_KIND_NONE = 0;
constexpr int32_t MCAT_WEIGHT_KIND_F = 1;           // frequency
constexpr int32_t MCAT_WEIGHT_KIND_DESCENDANT = 2;  // a weighted descendant
constexpr int32_t MCAT_WEIGHT_KIND_NW = 3;          // normalised child weights

// Operator numbers (MIN_n, DIST_n, ...) are always present in the program for these codes.
constexpr bool mcat_op_has_number(uint32_t code) {
  switch (code) {
    case MCAT_OP_MIN: case MCAT_OP_DIST: case MCAT_OP_START: case MCAT_OP_END:
    case MCAT_OP_MINOC: case MCAT_OP_MAXPAR: case MCAT_OP_MAXSENT: case MCAT_OP_PARPOS:
    case MCAT_OP_ORDDIST: case MCAT_OP_MAXOC: case MCAT_OP_NOTINDIST:
      return true;
    default:
      return false;
  }
}
