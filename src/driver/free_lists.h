// Release of a voice's records once it has been written: every record and
// data array once, each counted in d_free.
#pragma once

struct run_context;

// Releases the voice's wave sets and waves with everything they own, and
// clears ws_list, w_list and w_cur.
void free_lists(run_context& m);
