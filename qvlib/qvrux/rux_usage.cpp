// print_usage: the usage text of both editions, one write per line. The program is named _rux in
// every edition, as the lines were always written.
#include "qvrux/rux_usage.h"

namespace {

// clang-format off
const char *const kUsageLines[] = {
    "\n_rux -build -prefix foo [-list flist|-flatsite filename -doc_start DOC_START_TAG -doc_end DOC_END_TAG -url_start URL_START_TAG -url_end URL_END_TAG -type_start TYPE_START_TAG -type_end TYPE_END_TAG -default_type DEFAULT_TYPE -date_field DATE_FIELD -to_date_field TO_DATE_FIELD [-preserve_flatsite_tags 1]|-port 1234 [-connect_timeout 30000] [-reconnect_timeout 300000]] -ext txt txt sgml sgml xml xml [-preprocessor_plugin ext1 ext2 ext3 ; \"command line\"] -tkzo tkzo.bin -fields fields.txt -sent_tkzo stkzo.bin [-ctx 0] [-alph foo.alph] [-ccd 0] [-max_info 0] [-boolean_term_separator ;] [-character_normalizer latin1.cn] [-int_sorter sort_field] [-save_nb_doc_terms] -op -tqx [-chunk_size 10000000] [-x_coord_field x_coord] [-y_coord_field y_coord] [-z_coord_field z_coord] [-log_level 1 -log_prefix foo -log_resume 1 -log_flags 1 -log_max_files 2 -log_max_entries 9 ] [-parse_repository repository] [-mmap] [-builder foo.bdr] [-chunk_only]\n",
    "_rux -builder_server [-tbs_port 1222|-log_file foo.log] -ext xml xml -tkzo tkzo.bin -fields fields.txt -sent_tkzo english.stkzo [-ctx 0] [-ccd 0] [-max_info 0] -op [-thread 2] [-timeout 1000000] [-log_level 1] [-log_prefix foo -log_resume 1 -log_flags 1  -log_max_files 2 -log_max_entries 9] -max_vdocs_in_builder 2000 [max_index_size_byte_count 100] [max_index_size_doc_count 100] [-skt_queue_size] [-index_root dir] [-tbs_bind 0.0.0.0] [-tbs_allow 10.0.0.0/8,192.0.2.7] [-tbs_max_doc_len 67108864] [-tbs_max_nb_docs 100000] [-tbs_max_command_bytes 268435456] [-tbs_command_deadline 60000]\n",
    "_rux -virtual_builder_server -tbs_port 1222 [-server_policy policy][-segment_policy policy] [-cache_interval 2] [-bes [-bes_host name] [-bes_bs_port 1000] [-bes_qs_port 1001] [-bes_prefix foo] [-bes_max_segments 2] ...  -op [-thread 2] [-timeout 1000000] [-log_level 1] [-log_prefix foo -log_resume 1 -log_flags 1  -log_max_files 2 -log_max_entries 9] [-vid_prefix] [-skt_queue_size 10] [-index_root dir] [-tbs_bind 0.0.0.0] [-tbs_allow 10.0.0.0/8,192.0.2.7] [-tbs_max_doc_len 67108864] [-tbs_max_nb_docs 100000] [-tbs_max_command_bytes 268435456] [-tbs_command_deadline 60000]\n",
    "_rux -query [-prefix foo|-main_aux_prefix foo bar|-multi_prefix 2 foo bar | -builder_prefix foo [-load_ccd 0] [-use_ccd 0] [-alph bar.alph|-salph bar.salph] | -dynamic_vsvr | -vsvr 2 host1 port1 host2 port2 [-vsvr_conf vsconf.txt]] -protocol RUXP_SIMPLE -mmap 1 [-router foo.rtr] -port 2345 -thread 4 -close_socket 0 -timeout 10000 [-admin-port 2346] [-admin-bind 127.0.0.1] [-admin-allow 10.0.0.0/8,192.0.2.7] [-log_level 1 -log_prefix foo -log_resume 1 -log_flags 1  -log_max_files 2 -log_max_entries 9] [-query_mapping map.txt] [-tis_router router.conf] [-speller_config spell.conf] [-phrase_recognizer en phrase_recognizer.cm] [-concept_types foo.ct] [-debug] [-parse_repository repository] [-skt_queue_size 1024] [-index_root dir] [-get_doc_root docs] [-authenticator "
    "\"1 http://127.0.0.1:8090/auth 2 http://127.0.0.1:8091/access/check?realm=docs\"",
    " -authenticator_mode 0 -auth_proxy proxy.localdomain:80",
    "] [-return_all_result_in_fsearch|-acc_size 10] [-max_wildcard_expansions 50] [-wildcard_expansion_dist 0] [-bind 127.0.0.1] [-allow 10.0.0.0/8,192.0.2.7] [-request_timeout 5000000] [-max_query_depth 100] [-max_query_terms 1000] [-max_query_values 1000] [-max_query_expansions 100]_< test.in\n",
    "_rux -check [-prefix foo|-builder_prefix foo|-builder_prefix foo.aux] [-list flist -ext txt txt sgml sgml -tkzo tkzo.bin -fields fields.txt -sent_tkzo stkzo.bin] -load_ccd 0 -op\n",
    "_rux -union -prefix foo [-salph foo.salph -mmap 2] -prefix2 foo2  [-salph2 foo.aux.salph -mmap2 2] [-alph_merge] [-append_alph] -new_prefix foo3 -op\n",
    "_rux -delete_doc [-prefix foo -new_prefix foo2|-builder_prefix foo] -list flist -op\n",
    "_rux -create_router -prefix foo -router foo.rtr -op\n",
    "_rux -create_mmap -prefix foo [-sort -new_prefix foo2] -op\n",
    "_rux -create_alph_mmap -prefix foo -op\n",
    "_rux -list_urls [-prefix foo|-main_builder_prefix foo foo.aux] -op\n",
    "_rux -update_bool -prefix foo -new_prefix foo2 -bool bool.txt -op\n",
    "_rux -global_update -multi_prefix 2 foo foo2 ... -op\n",
    "_rux -build_patch -prefix foo -list doc_list -bool bool.txt -op\n",
    "_rux -apply_patch -prefix foo -new_prefix foo2 -op\n",
    "_rux -sort -prefix foo -new_prefix foo2\n",
    "_rux -check_sorted -prefix foo -load_ccd 0\n",
    "_rux -check_inclusive -prefix foo -prefix2 foo2 -op\n",
    "_rux -unindex -prefix foo [-chunk_size 100000] -op\n",
    "------------- INTERNAL ---------------------------------\n",
    "_rux -build_wildcard_expander -in IN -out OUT -op\n",
    "_rux -match_wildcard_expander test.expo -op < IN > OUT\n",
    "_rux -union_wildcard_expander expo1.expo expo2.expo -out new_expo.expo -op\n",
    "_rux -build_concept_types concept_types.txt -alph foo.alph -op >foo.concepts_types\n",
    "_rux -create_parse_repository > parse-repository\n",
    "_rux -list_words_in_alph -alph foo.alph -op\n",
};
// clang-format on

}  // namespace

int print_usage(FILE *stream)
{
    int written = 0;
    for (const char *line : kUsageLines)
        written = std::fputs(line, stream);
    return written;
}
