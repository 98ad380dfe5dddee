/*
 * Loads libfluidsynth at run time with dlopen and looks up by name each function a render calls,
 * keeping the pointers together in one synthesizer_calls. open_library runs only once, as the
 * initialiser of a function-local static, and every later call to synthesizer reuses its result. A
 * failure is kept beside the pointers and thrown on every call, not only the first.
 */
#include "kalvox_bank/synthesizer.h"

#include <dlfcn.h>

#include <string>

#include "kalvox_bank/bank_reader.h"

namespace {

// What went wrong, or empty when every function was found.
struct opened {
  synthesizer_calls calls{};
  std::string failure;
};

// Keeps only the first name dlsym cannot find, so when several functions are absent the error
// names the first of them.
template <typename F>
void find(void* library, const char* name, F& to, std::string& failure) {
  to = reinterpret_cast<F>(dlsym(library, name));
  if (to == nullptr && failure.empty()) failure = std::string("it has no ") + name;
}

opened open_library() {
  opened o;
  // Never closed: its threads and its settings' registry live as long as
  // the process.
  void* library = dlopen(KALVOX_FLUIDSYNTH, RTLD_NOW | RTLD_LOCAL);
  // When dlopen fails, dlerror's text is used if it gives any.
  if (library == nullptr) {
    const char* why = dlerror();
    o.failure = why != nullptr ? why : "it cannot be opened";
    return o;
  }
  synthesizer_calls& c = o.calls;
  find(library, "new_fluid_settings", c.new_settings, o.failure);
  find(library, "delete_fluid_settings", c.delete_settings, o.failure);
  find(library, "fluid_settings_setnum", c.setnum, o.failure);
  find(library, "fluid_settings_setint", c.setint, o.failure);
  find(library, "new_fluid_synth", c.new_synth, o.failure);
  find(library, "delete_fluid_synth", c.delete_synth, o.failure);
  find(library, "fluid_synth_sfload", c.sfload, o.failure);
  find(library, "fluid_synth_write_s16", c.write_s16, o.failure);
  find(library, "fluid_synth_program_select", c.program_select, o.failure);
  find(library, "fluid_synth_noteon", c.noteon, o.failure);
  find(library, "fluid_synth_noteoff", c.noteoff, o.failure);
  return o;
}

}  // namespace

// Nothing retries the open: a failed open stays in the static, so each call throws the same error
// again.
const synthesizer_calls& synthesizer() {
  static const opened library = open_library();
  if (!library.failure.empty())
    throw bank_error("cannot start the synthesizer: " KALVOX_FLUIDSYNTH ": " + library.failure);
  return library.calls;
}
