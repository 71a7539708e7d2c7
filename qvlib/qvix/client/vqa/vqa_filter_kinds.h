// Every answer-filter kind built from word lists (classifier, attribute combination, list
// set) joins the filter reader here, with the tokenizer kinds their phrase matchers hold.
// Programs call it once at start-up, before threads, to read any filter file; calling it
// again does nothing. 1, or 0 after the registry's error.
#pragma once

int register_vqa_filter_kinds();
