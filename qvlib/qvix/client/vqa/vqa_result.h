// vqa_result: one fusion run (process_vqa) and the merging of equal answers. The merged
// answers are held in the result's qa_client_result; one vqa_result per caller thread,
// reused across runs.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "qvix/client/vqa/vqa.h"

struct d_string;

struct vqa_result {
    std::unordered_map<std::string, uint32_t> answer_keys;   // normalised key -> merged answer
    std::vector<std::vector<int32_t>> supporting_spots;       // per merged answer, in order
    qa_client_result *result = nullptr;
    std::vector<vqa_spot_result *> spot_results;              // allocated; spot i at index i
    uint32_t nb_spot_results = 0;
    double start_time = 0;
    double end_time = 0;
};

vqa_result *init_vqa_result();
void clear_vqa_result(vqa_result *w);
void free_vqa_result(vqa_result *w);
vqa_spot_result *get_new_spot_result_vqa_result(vqa_result *w);
vqa_spot_result *get_spot_result_vqa_result(vqa_result *w, uint32_t n);   // null beyond the count

// Asks every spot, collects the replies within the vqa's time-out (one deadline for the
// whole run) and merges them into w's result. 0.
int process_vqa(vqa_result *w, const qa_client_request *request, vqa *v, vqa_engine *engine);

uint32_t add_spot_answer_vqa_result(vqa_result *w, int32_t spot, const char *text, uint32_t relevance, vqa *v,
                                    vqa_engine *engine);
uint32_t get_answer_id_from_string_vqa_result(vqa_result *w, const char *text, vqa *v, vqa_engine *engine);
uint32_t add_new_answer_vqa_result(vqa_result *w, const char *text, vqa *v, vqa_engine *engine);
void add_spot_to_answer_vqa_result(vqa_result *w, uint32_t answer, int32_t spot);

int normalize_answer_vqa_fusion(d_string *out, const char *text, const vqa_fusion *fusion, vqa_engine *engine);
int is_answer_better_vqa_fusion(const char *candidate, const char *held);
