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
//   fso_union.h         Union of automata, the union of a stream of automata, joins and tree merges; alphabet unification.
//   fso_string.h        String automata: one input string as a read-only linear automaton (STR_FSO, STRING_FSO).
//   fso_det.h           Determinisation and epsilon removal.
//   fso_det_default.h   Determinisation of automata with default letters.
//   fso_det_core.h      (internal) the subset-construction core of both determinisations.
//   fso_traversal.h     Breadth-first levels, depth-first search, topological order.
//   fso_checks.h        Structural checks: slots filled, targets in range, trees, minimality, word counts.
//   word_count_sweeps.h (internal) word counts by sweeps, shared by AT_L13 and any fso.
//   fso_weights.h       A band's letters as costs or weights: letter costs, cheapest paths, best signed weight.
//   fso_default_letters.h Default letters of the bands: setting them and creating one unused by the automaton.
//   fso_loc_rule.h      Optional context rules compiled into a transducer with a mark band; the shared work context and result shell.
//   fso_loc_rule_core.h (internal) the pieces shared by the context-rule compilers.
//   fso_oblig_rule.h    Obligatory context rules compiled into a transducer with a mark band.
//   fso_rule_file.h     Simple rule files read rule by rule into small automata through the rule-set reader LOC_RS.
//   fso_failure.h       Failure-function determinisation: searching automata of pattern sets (Aho-Corasick).
//   fso_bim.h           Bimachines: a transducer split into a right automaton on its reverse and a left one.
//   fso_rule_set.h      Cascades of compiled local rules combined into one automaton; the rule-set file reader.
//   fso_engine.h        fso_engine: a thread's scratch pool of editable automata and transition iterators.
//   prune.h             Pruning: keeping the states both accessible and co-accessible.
//   fso_minimise.h      Minimisation in place by partition refinement.
//   minimise_work.h     (internal) a minimisation run's work arrays, from the caller's pool or the heap.
//   fso_expand.h        Expansion of recursive automata: networks named by letters inserted, one level or all, from files.
//   fso_word_query.h    Word queries on a dictionary: wildcard patterns, prefix completion, path counts, 16-bit words.
//   at_l44_minimise.h   Minimisation of AT_L44.
//   at_l13.h            at_l13: the editable one-band byte automaton (packed 24-bit targets), its file body and pools.
//   at_l13_fso.h        AT_L13 as an fso.
//   at_l13_paths.h      AT_L13 as a dictionary: membership, prefixes, path iterator, word counts and numbers.
//   at_l13_prune.h      Pruning and co-accessible reduction of AT_L13.
//   at_l13_codes.h      Codes of AT_L13 fields over the generic ones; byte Huffman codes of its labels.
//   at_l13_product.h    Cartesian product of two AT_L13 into a two-band transducer.
//   at_l13_inter.h      Intersection of AT_L13 automata.
//   at_l13_minimise.h   Minimisation of AT_L13: partition refinement over the cells (one state a class or
//                       transitions redirected), acyclic by heights.
//   at_l13_union.h      Union of AT_L13 automata by pairs of states over ordered lists; reversal.
//   at_l13_dict.h       Dictionaries from word lists in five line formats: block trees merged like a binary counter.
//   at_l13_algorithms.h AT_L13 entry points over the generic algorithms.
//   at_dir_13.h         at_dir_13: the read-only direct-access form compiled from AT_L13; look-ups, file body, image.
//   dir_placement.h     Placement of states in the direct-access tables: occupancy bits, first fitting base.
//   at_dir_13_fso.h     AT_DIR_13 as an fso, with its image.
//   at_tab_l13.h        at_tab_l13: the read-only table form of AT_L13 (cells of all states in one array); look-ups, file body, image, fso slots.
//   at_lt12.h           at_lt12: the editable lattice automaton with 16-bit targets and typed state values; words, file body, fso slots.
//   at_lt14.h           at_lt14: the compiled read-only table automaton (state ranges of one transition array); file body, image, fso slots.
//   at_lt44.h           at_lt44: pair lists of 32-bit letters and targets; appends, union with linear words, file body, fso slots, engine.
//   at_l44.h            at_l44: the editable one-band automaton with 32-bit letters and targets.
//   at_l44_fso.h        AT_L44 as an fso.
//   at_l44_paths.h      Listing the paths of an AT_L44.
//   at_l44_algorithms.h AT_L44 entry points over the generic algorithms: determinisation, cheapest paths.
//   at_l44_wordlist.h   Minimal AT_L44 dictionaries of 16-bit and byte word lists, built block by block; compound words.
//   at_l44_incmin.h     Minimal dictionaries built incrementally from sorted word lists.
//   tr_l143.h           tr_l143: the editable two-band transducer with byte input letters.
//   tr_l143_fso.h       TR_L143 as an fso.
//   tr_l143_transform.h Transformations of one TR_L143: union, minimisation, projection, band exchange, pruning, heights.
//   tr_l143_dict.h      Word numbering by a TR_L143; minimal dictionary transducers from list files.
//   tr_l143_strings.h   A TR_L143 applied to strings and files line by line; its path enumeration.
//   tr_l143_apply.h     A TR_L143 applied to an AT_L13 (the image of its language); composition of two.
//   tr_d143.h           tr_d143: the direct-access transducer that gives a word its number in one pass.
//   tr_d143_fso.h       TR_D143 as an fso.
//   tr_lt113.h          tr_lt113: the byte-table transducer, its applier of strings and files.
//   tr_lt113_fso.h      TR_LT113 as an fso.
//   tr_lt114.h          tr_lt114: the slot-table transducer, flat arrays of slots per state.
//   tr_lt114_fso.h      TR_LT114 as an fso.
//   tr_l143_rule.h      Optional context rules compiled into a TR_L143.
//   mul_l4.h            mul_l4: the editable automaton of any number of bands.
//   mul_l4_fso.h        MUL_L4 as an fso.
//   mul_dir_4.h         mul_dir_4: the read-only direct-access multi-band automaton; compilation, file body, image.
//   mul_dir_4_fso.h     MUL_DIR_4 as an fso, with its image.
//   mul_hf.h            mul_hf: the read-only Huffman-coded automaton of any number of bands; files, images.
//   mul_hf_fso.h        MUL_HF as an fso, with its image.
//   gene_map.h          Generalisation maps: letter rewriting by context, learned, compiled to MUL_HF, stored.
//   alph_kinds.h        The alphabet kinds CHAR, INT and FLOAT.
//   alp_dic_d143.h      The dictionary alphabet (kind 9977): strings numbered as first seen, over an optional base.
//   alp4.h              The word-sequence alphabet (kind 11112): sequences of dictionary words numbered as first seen.
//   alph_set.h          The alphabet set (kind 9988323): one numbering over a primary and secondary alphabets.
//   fso_transduce.h     Sequential transduction of strings: numbers of words and words of numbers.
//   fso_transduce_file.h Transduction of strings and text lines by intersection, sequential walk and bounded simulation.
//   fso_sequ.h          Sequentialisation of transducers on an input band, bounded; the sequential check.
//   fso_local_det.h     Local determinisation with default letters, carrying marks, for any representation.
//   tr_l143_local_det.h Local determinisation with default letters of TR_L143.
//   alph_dispatch.h     Alphabet operations that choose by kind: create, copy, read compressed, list, images.
//   qvfs_kinds.h        register_qvfs_kinds: the one start-up call that adds this library's kinds (and those below it).
// This header only maps the library: include the module headers themselves.
#pragma once
