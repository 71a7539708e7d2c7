// qvfs: finite-state objects and the algorithms over them. Start with fso.h. The modules, one concern each:
//   fso.h               fso: the finite-state object, one record of operation slots over a representation; kinds registry.
//   props.h             props: the property record every automaton owns (graph and transducer facts, per-band letters).
//   fso_file.h          Automata in streams and files, the reader chosen by the stored tag.
//   body_io.h           (internal) the pieces shared by the automaton bodies' readers and writers.
//   fso_image.h         Memory images of automata: writing, mapping and relocating by tag.
//   fso_display.h       Listings and dot output of any automaton.
//   fso_model.h         Empty editable automata made for a result from a list of band alphabets or a model automaton.
//   fso_copy.h          Copies, projections, band edits and path insertion over the slots alone.
//   fso_epsilon.h       Epsilon letters of the bands: reading, setting and creating them.
//   fso_reverse.h       The mirror image of an automaton; the extension of L into A*LA*.
//   fso_membership.h    Membership tests: letter sequences, byte words, texts by fields.
//   fso_match.h         String matching inside a text: longest, every or shortest, with capture groups.
//   fso_product.h       Cartesian product and concatenation.
//   fso_paths.h         The accepted paths of any automaton: cursor and handle iterators, printers, listings.
//   fso_codes.h         Integer codes for the fields of a compressed automaton (offsets, state types, bands).
//   fso_inter.h         Intersection: synchronised product on one band of each object.
//   fso_det.h           Determinisation and epsilon removal.
//   fso_det_default.h   Determinisation of automata with default letters.
//   fso_det_core.h      (internal) the subset-construction core of both determinisations.
//   fso_traversal.h     Breadth-first levels, depth-first search, topological order.
//   fso_checks.h        Structural checks: slots filled, targets in range, trees, minimality, word counts.
//   word_count_sweeps.h (internal) word counts by sweeps, shared by AT_L13 and any fso.
//   fso_weights.h       A band's letters as costs or weights: letter costs, cheapest paths, best signed weight.
//   fso_engine.h        fso_engine: a thread's scratch pool of editable automata and transition iterators.
//   prune.h             Pruning: keeping the states both accessible and co-accessible.
//   fso_minimise.h      Minimisation in place by partition refinement.
//   at_l44_minimise.h   Minimisation of AT_L44.
//   at_l13.h            at_l13: the editable one-band byte automaton (packed 24-bit targets), its file body and pools.
//   at_l13_fso.h        AT_L13 as an fso.
//   at_l13_paths.h      AT_L13 as a dictionary: membership, prefixes, path iterator, word counts and numbers.
//   at_l13_prune.h      Pruning and co-accessible reduction of AT_L13.
//   at_l13_codes.h      Codes of AT_L13 fields over the generic ones.
//   at_l13_product.h    Cartesian product of two AT_L13 into a two-band transducer.
//   at_l13_inter.h      Intersection of AT_L13 automata.
//   at_dir_13.h         at_dir_13: the read-only direct-access form compiled from AT_L13; look-ups, file body, image.
//   at_dir_13_fso.h     AT_DIR_13 as an fso, with its image.
//   at_l44.h            at_l44: the editable one-band automaton with 32-bit letters and targets.
//   at_l44_fso.h        AT_L44 as an fso.
//   at_l44_paths.h      Listing the paths of an AT_L44.
//   tr_l143.h           tr_l143: the editable two-band transducer with byte input letters.
//   tr_l143_fso.h       TR_L143 as an fso.
//   mul_l4.h            mul_l4: the editable automaton of any number of bands.
//   mul_l4_fso.h        MUL_L4 as an fso.
//   alph_kinds.h        The alphabet kinds CHAR, INT and FLOAT.
//   alp_dic_d143.h      The dictionary alphabet of byte strings, with the string algebra of transducer outputs.
//   fso_sequ.h          Sequentialisation of transducers on an input band, bounded; the sequential check.
//   fso_local_det.h     Local determinisation with default letters, carrying marks, for any representation.
//   tr_l143_local_det.h Local determinisation with default letters of TR_L143.
//   alph_dispatch.h     Alphabet operations that choose by kind: create, copy, read compressed, list, images.
//   qvfs_kinds.h        register_qvfs_kinds: the one start-up call that adds this library's kinds (and those below it).
// This header only maps the library: include the module headers themselves.
#pragma once
