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
  m.s_type = 0;
  m.ws_cur = nullptr;
  m.o_cur = nullptr;
  m.fi_cur = nullptr;
  m.sc_cur = nullptr;
  m.gp_cur = nullptr;
  m.fo_cur = nullptr;
  m.wp_cur = nullptr;
  m.note_cur = nullptr;
  m.wpc_cur = nullptr;
  m.w_cur = nullptr;
  m.s_cur = nullptr;
  m.h_cur = nullptr;
  while (!advance(m)) {
    if (m.state == 1)
      file_proc(m, name);
    else
      option_proc(m);
  }
}

