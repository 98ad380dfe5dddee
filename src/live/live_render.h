// One render for the live page: the description made into a bank exactly
// as kalvox makes it, in a fresh folder of its own, and everything the
// page shows read back from that bank.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

// {status, output, log, diagnostics: [{line, column, severity, message,
// notes}], waves: [{name, samples: [index]}], samples: [{name, center,
// low, high, frequency, points}]}. Renders one at a time: a run works in
// the process's current folder.
nlohmann::json render_description(const std::string& description);
