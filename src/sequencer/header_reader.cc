/*
 * Clears the voice, wave and harmonic counts and every current record, then hands each header
 * statement to the `file` or `option` handler until `advance` reaches the first voice.
 */
#include "sequencer/header_reader.h"

#include "core/run_context.h"
#include "reader/line_reader.h"
#include "sequencer/transitions.h"
#include "statements/header_statements.h"

void get_opts_fname(run_context& m, char* name) {
  set_argsv();
  m.v_waves = 0;
  m.w_samples = 0;
  m.s_lastharm = 0;
  clear_current(m, every_current);
  m.w_cur = nullptr;
  while (!advance(m)) {
    if (m.state == at_file)
      file_proc(m, name);
    else
      option_proc(m);
  }
}

