// A TR_L143 applied to a one-band AT_L13: the image of the automaton's language, read on
// one band of the transducer and written with the letters of the other band, and the
// composition of two transducers. String transduction runs the image on the linear
// automaton of one string, so the pair queue is lent by the caller and reused.
#pragma once

#include <cstdint>

struct at_l13;
struct slp;
struct tr_l143;

// A new automaton (room 100) holding the image of aut through tr: aut is read on tr's band
// `band`, the result carries tr's band `other` (whose epsilon and default letters it takes).
// aut and tr are not changed. Null without memory or for a band other than 0 and 1.
at_l13 *inter_tr_l143_at_l13(tr_l143 *tr, at_l13 *aut, uint32_t band, uint32_t other);

// The image into result (emptied first). The result's state i is the i-th pair (transducer
// state, automaton state) met from (0, 0), numbered through pool (emptied before and after).
// A cell whose matched letter is the band's epsilon letter moves the transducer alone; a
// cell of aut labelled with that letter moves the automaton alone and writes the other
// band's epsilon letter (followed only when the other band has one). Matched letters are
// compared with the automaton's labels by their low byte; written letters are stored as
// bytes. The result is marked neither deterministic, nor a tree, nor minimal.
// Returns the type of aut's state in the last final pair met, QV_NONE when none was met (no
// match; the result holds the explored pairs, none final), and 0 with result untouched when
// both tr's band and aut have a default letter. A default letter on tr's band alone hands the
// call to the version below. QV_NONE too when memory ran out or the pairs outgrew 24-bit
// targets (after the error), or when band or other is not 0 or 1 (after "A TR_L143 has
// bands 0 and 1 only (band %u, other band %u).\n"; result untouched). A transducer or an
// automaton without states gives a result of one state and QV_NONE.
uint32_t inter_tr_l143_at_l13_buff(at_l13 *result, tr_l143 *tr, at_l13 *aut, uint32_t band, uint32_t other,
                                   slp *pool);

// The same where tr's band has a default letter d: at each pair, d's cells stand for every
// letter of the automaton's state that no explicit cell of the transducer's state takes (the
// epsilon letter excepted); a default cell whose other letter is the other band's default
// letter writes the automaton's letter, else its own. An automaton with a default letter
// is warned of ("The automaton should have no default character in this function.\n") and
// the work goes on.
uint32_t inter_tr_l143_at_l13_buff_with_default_trans(at_l13 *result, tr_l143 *tr, at_l13 *aut, uint32_t band,
                                                      uint32_t other, slp *pool);

// The composition of first and second (first's outputs read as second's inputs) as a new
// transducer, or null after "The resulting transducer is not of correct type\n" (or after
// the error of the generic composition). The first transducer should have byte outputs;
// other output kinds are reported ("The output type of the first transducer should be
// letters\n") and composed all the same.
tr_l143 *compose_tr_l143(tr_l143 *first, tr_l143 *second);
